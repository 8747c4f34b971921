#pragma once

#include <QApplication>
#include <QPointer>

#include "ui/FinestraGrafica.h"

class Dialogs;


// The application object: start-up order, the About command, and the last word on any
// error that escapes an event handler.
class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);
    ~App() override;

    // Fills the global state, creates and shows the main window, and lets it open.
    // dialogs answers every message box; it must outlive the application object.
    void start(Dialogs& dialogs);

    FinestraGrafica* mainWindow() const { return m_window; }

    bool _FileAboutVantrel_Action();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void reportUnexpected(const QString& what);

    Dialogs* m_dialogs = nullptr;
    QPointer<FinestraGrafica> m_window;
    bool m_reporting = false;
};

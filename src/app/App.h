#pragma once

#include <QApplication>
#include <QPointer>
#include <QStringList>

#include "ui/FinestraGrafica.h"

class Dialogs;

// The application object: start-up order, the About command, and the last word on any
// error that escapes an event handler.
class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);
    ~App() override;

    // The name of the installed desktop entry, icon and metainfo.
    static constexpr char kDesktopFileName[] = "com.tervix.Vantrel";

    // What the command line asks for, after Qt has taken its own options: the first
    // argument that is not an option is a test data file to open (made absolute), every
    // other argument is ignored.
    struct StartupArguments {
        QString file;
        QStringList ignored;
    };
    static StartupArguments parseArguments(const QStringList& arguments);

    // Fills the global state, creates and shows the main window, and lets it open; then
    // opens the test data file named on the command line, if any, as "Open data" would.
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

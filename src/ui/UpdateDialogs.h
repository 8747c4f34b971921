#pragma once

#include "update/UpdateUi.h"

class Dialogs;
class QWidget;

// The version check's messages and questions, shown over the window through its dialogs.
class UpdateDialogs : public UpdateUi {
public:
    UpdateDialogs(QWidget* window, Dialogs& dialogs);

    void showUpdateMessage(const QString& text) override;
    UpdateAnswer showUpdateAlert(const UpdateAlert& alert) override;
    void openDownload(const QUrl& url) override;
    void quitApplication() override;

private:
    QWidget* m_window;
    Dialogs& m_dialogs;
};

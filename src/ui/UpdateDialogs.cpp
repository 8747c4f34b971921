/*
 * Passes update messages and alerts to the shared dialogs over one window, and hands download
 * links to the desktop.
 */
#include "ui/UpdateDialogs.h"

#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>

UpdateDialogs::UpdateDialogs(QWidget* window, Dialogs& dialogs)
    : m_window(window)
    , m_dialogs(dialogs)
{
}

void UpdateDialogs::showUpdateMessage(const QString& text)
{
    m_dialogs.message(m_window, text);
}

UpdateAnswer UpdateDialogs::showUpdateAlert(const UpdateAlert& alert)
{
    return m_dialogs.updateAlert(m_window, alert);
}

void UpdateDialogs::openDownload(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void UpdateDialogs::quitApplication()
{
    // Queued, so the exit runs from the event loop after the caller has returned.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

#include "app/App.h"

#include "core/AppInfo.h"
#include "core/Globali.h"
#include "ui/AboutWindow.h"
#include "ui/Dialogs.h"
#include "ui/FinestraGrafica.h"
#include "ui/MainMenuBar.h"

#include <QAction>
#include <exception>

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // High-resolution and dark-mode support are Qt 6's own defaults.
    setApplicationVersion(QString::fromLatin1(AppInfo::kVersion));
}

App::~App()
{
    delete m_window.data();
}

void App::start(Dialogs& dialogs)
{
    m_dialogs = &dialogs;
    setQuitOnLastWindowClosed(true);
    Globali::initLossPhrases();

    m_window = new FinestraGrafica(dialogs);
    connect(m_window->menu()->item(QStringLiteral("FileAboutVantrel")), &QAction::triggered, this,
            [this] { _FileAboutVantrel_Action(); });
    m_window->show();
    m_window->Event_Opening();
}

bool App::_FileAboutVantrel_Action()
{
    AboutWindow::showShared();
    return true;
}

bool App::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportUnexpected(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportUnexpected(QStringLiteral("unknown error"));
    }
    return false;
}

void App::reportUnexpected(const QString& what)
{
    // One box at a time: an error raised while it shows is not stacked on top of it.
    if (m_reporting || !m_dialogs)
        return;
    m_reporting = true;
    m_dialogs->message(m_window, QStringLiteral("Unexpected error: ") + what);
    m_reporting = false;
}

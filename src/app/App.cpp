#include "app/App.h"

#include "core/AppInfo.h"
#include "ui/AboutWindow.h"
#include "ui/Dialogs.h"
#include "ui/FinestraGrafica.h"
#include "ui/MainMenuBar.h"

#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <exception>

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // High-resolution and dark-mode support are Qt 6's own defaults.
    setApplicationVersion(QString::fromLatin1(AppInfo::kVersion));
    // Lets the desktop match the windows to the launcher's entry and icon (Wayland app id).
    setDesktopFileName(QString::fromLatin1(kDesktopFileName));
}

App::~App()
{
    delete m_window.data();
}

App::StartupArguments App::parseArguments(const QStringList& arguments)
{
    StartupArguments result;
    for (const QString& argument : arguments) {
        const bool isPath = !argument.isEmpty() && !argument.startsWith(QLatin1Char('-'));
        if (isPath && result.file.isEmpty())
            result.file = QFileInfo(argument).absoluteFilePath();
        else
            result.ignored.append(argument);
    }
    return result;
}

void App::start(Dialogs& dialogs)
{
    m_dialogs = &dialogs;
    setQuitOnLastWindowClosed(true);

    const StartupArguments startup = parseArguments(arguments().mid(1));
    const QString ignoredText = QStringLiteral("%1: ignored argument \"%2\": the only argument is "
                                               "a test data file to open");
    for (const QString& argument : startup.ignored)
        qWarning().noquote() << ignoredText.arg(QLatin1String(AppInfo::kProductName), argument);

    m_window = new FinestraGrafica(dialogs);
    connect(m_window->menu()->item(MenuCommand::AboutVantrel), &QAction::triggered, this,
            [this] { _FileAboutVantrel_Action(); });
    m_window->show();
    m_window->Event_Opening();

    // Without a gateway the program is already on its way out: nothing more to show.
    if (startup.file.isEmpty() || m_window->AddressLocalRouter.isEmpty())
        return;
    // Queued, so the file opens from the running event loop with the window up, as after
    // the dialog of "Open data".
    QMetaObject::invokeMethod(
        m_window, [this, file = startup.file] { m_window->OpenDataFile(file); },
        Qt::QueuedConnection);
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

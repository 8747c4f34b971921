#include "ui/MainMenuBar.h"

#include <QApplication>
#include <QMenu>
#include <QWindow>

MainMenuBar::MainMenuBar(QWidget* mainWindow)
    : QMenuBar(mainWindow)
    , m_mainWindow(mainWindow)
{
    m_fileMenu = addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("FileMenu"));

    QAction* about = add(m_fileMenu, MenuCommand::AboutVantrel, QStringLiteral("About Vantrel"));
    about->setMenuRole(QAction::AboutRole);

    m_levelMenu = m_fileMenu->addMenu(QStringLiteral("Test level"));
    m_levelMenu->setObjectName(MenuCommands::name(MenuCommand::TestLevelMenu));
    keep(MenuCommand::TestLevelMenu, m_levelMenu->menuAction());
    for (const TestLevelInfo& level : TestLevels::kAll)
        add(m_levelMenu, MenuCommands::forLevel(level.level), TestLevels::caption(level.level));

    // Ctrl here is the primary modifier: Qt shows and handles it as Cmd on macOS.
    add(m_fileMenu, MenuCommand::StartTest, QStringLiteral("Start test"),
        QKeySequence(Qt::CTRL | Qt::Key_G));
    add(m_fileMenu, MenuCommand::Save, QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    add(m_fileMenu, MenuCommand::Open, QStringLiteral("Open"), QKeySequence(Qt::CTRL | Qt::Key_O));
    keep(MenuCommand::Separator, m_fileMenu->addSeparator());
    QAction* quit = add(m_fileMenu, MenuCommand::Quit, QStringLiteral("&Quit"),
                        QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &MainMenuBar::quitRequested);

    // The later commands, each with its own mnemonic, in menus beside File.
    m_testMenu = addMenu(QStringLiteral("&Test"));
    m_testMenu->setObjectName(QStringLiteral("TestMenu"));
    add(m_testMenu, MenuCommand::StopTest, QStringLiteral("&Stop test"),
        QKeySequence(Qt::Key_Escape));
    add(m_testMenu, MenuCommand::StartLoadTest, QStringLiteral("Start test under &load"),
        QKeySequence(Qt::CTRL | Qt::Key_L));
    add(m_testMenu, MenuCommand::WatchConnection, QStringLiteral("&Watch connection"));
    m_testMenu->addSeparator();
    add(m_testMenu, MenuCommand::LoadServer, QStringLiteral("Load se&rver..."));

    m_viewMenu = addMenu(QStringLiteral("&View"));
    m_viewMenu->setObjectName(QStringLiteral("ViewMenu"));
    add(m_viewMenu, MenuCommand::History, QStringLiteral("&History"),
        QKeySequence(Qt::CTRL | Qt::Key_H));
    add(m_viewMenu, MenuCommand::CompareWith, QStringLiteral("&Compare with..."));
    m_viewMenu->addSeparator();
    add(m_viewMenu, MenuCommand::ResetZoom, QStringLiteral("&Reset zoom"),
        QKeySequence(Qt::CTRL | Qt::Key_0));
    // Off by default: the chart keeps its two series unless asked for the third.
    add(m_viewMenu, MenuCommand::ShowProviderHop, QStringLiteral("Show &provider hop in chart"))
        ->setCheckable(true);

    m_exportMenu = addMenu(QStringLiteral("&Export"));
    m_exportMenu->setObjectName(QStringLiteral("ExportMenu"));
    add(m_exportMenu, MenuCommand::ExportCsv, QStringLiteral("Export &CSV..."));
    add(m_exportMenu, MenuCommand::ExportChartImage, QStringLiteral("Export chart &image..."));
    add(m_exportMenu, MenuCommand::ExportReport, QStringLiteral("Export &report..."));

    for (const QMenu* menu : {m_fileMenu, m_levelMenu, m_testMenu, m_viewMenu, m_exportMenu})
        connect(menu, &QMenu::aboutToShow, this, &MainMenuBar::updateEnabling);
    connect(qApp, &QApplication::focusChanged, this, &MainMenuBar::updateEnabling);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainMenuBar::updateEnabling);
}

QStringList MainMenuBar::windowCommandNames()
{
    QStringList names;
    for (const MenuCommand command : MenuCommands::windowCommands())
        names.append(MenuCommands::name(command));
    return names;
}

void MainMenuBar::updateEnabling()
{
    // With no active window at all (nothing of ours focused) there is nothing to protect.
    const QWidget* active = QApplication::activeWindow();
    const bool enabled = active == nullptr || active == m_mainWindow;
    for (const MenuCommand command : MenuCommands::windowCommands())
        item(command)->setEnabled(enabled);
    item(MenuCommand::StopTest)->setEnabled(enabled && m_testRunning);
}

void MainMenuBar::setTestRunning(bool running)
{
    m_testRunning = running;
    updateEnabling();
}

QAction* MainMenuBar::add(QMenu* menu, MenuCommand command, const QString& text,
                          const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(text);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    keep(command, action);
    return action;
}

void MainMenuBar::keep(MenuCommand command, QAction* action)
{
    const QString name = MenuCommands::name(command);
    action->setObjectName(name);
    m_items[std::size_t(command)] = action;
    m_byName.insert(name, action);
}

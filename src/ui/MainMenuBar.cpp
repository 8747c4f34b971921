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

    QAction* about = add(m_fileMenu, QStringLiteral("FileAboutVantrel"), QStringLiteral("About Vantrel"));
    about->setMenuRole(QAction::AboutRole);

    m_levelMenu = m_fileMenu->addMenu(QStringLiteral("Test level"));
    m_levelMenu->setObjectName(QStringLiteral("FileTestlevel"));
    m_levelMenu->menuAction()->setObjectName(QStringLiteral("FileTestlevel"));
    m_items.insert(QStringLiteral("FileTestlevel"), m_levelMenu->menuAction());
    add(m_levelMenu, QStringLiteral("TestlevelVeryfast"), QStringLiteral("Very fast"));
    add(m_levelMenu, QStringLiteral("TestlevelFast"), QStringLiteral("Fast"));
    add(m_levelMenu, QStringLiteral("TestlevelAccurate"), QStringLiteral("Accurate"));
    add(m_levelMenu, QStringLiteral("TestlevelHeavy"), QStringLiteral("Heavy"));

    // Ctrl here is the primary modifier: Qt shows and handles it as Cmd on macOS.
    add(m_fileMenu, QStringLiteral("FileStarttest"), QStringLiteral("Start test"),
        QKeySequence(Qt::CTRL | Qt::Key_G));
    add(m_fileMenu, QStringLiteral("FileSave"), QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    add(m_fileMenu, QStringLiteral("FileOpen"), QStringLiteral("Open"), QKeySequence(Qt::CTRL | Qt::Key_O));
    add(m_fileMenu, QStringLiteral("FileExportcsv"), QStringLiteral("Export CSV..."));
    add(m_fileMenu, QStringLiteral("FileExportchartimage"),
        QStringLiteral("Export chart image..."));
    QAction* separator = m_fileMenu->addSeparator();
    separator->setObjectName(QStringLiteral("UntitledSeparator"));
    m_items.insert(QStringLiteral("UntitledSeparator"), separator);
    QAction* quit = add(m_fileMenu, QStringLiteral("FileQuit"), QStringLiteral("&Quit"),
                        QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    connect(m_fileMenu, &QMenu::aboutToShow, this, &MainMenuBar::updateEnabling);
    connect(m_levelMenu, &QMenu::aboutToShow, this, &MainMenuBar::updateEnabling);
    connect(qApp, &QApplication::focusChanged, this, &MainMenuBar::updateEnabling);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainMenuBar::updateEnabling);
}

QStringList MainMenuBar::windowCommandNames()
{
    return {QStringLiteral("TestlevelVeryfast"), QStringLiteral("TestlevelFast"),
            QStringLiteral("TestlevelAccurate"), QStringLiteral("TestlevelHeavy"),
            QStringLiteral("FileStarttest"),     QStringLiteral("FileSave"),
            QStringLiteral("FileOpen"),          QStringLiteral("FileExportcsv"),
            QStringLiteral("FileExportchartimage")};
}

void MainMenuBar::updateEnabling()
{
    // With no active window at all (nothing of ours focused) there is nothing to protect.
    const QWidget* active = QApplication::activeWindow();
    const bool enabled = active == nullptr || active == m_mainWindow;
    for (const QString& name : windowCommandNames())
        m_items.value(name)->setEnabled(enabled);
}

QAction* MainMenuBar::add(QMenu* menu, const QString& name, const QString& text,
                          const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    m_items.insert(name, action);
    return action;
}

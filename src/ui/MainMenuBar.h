#pragma once

#include "ui/MenuCommand.h"

#include <QHash>
#include <QMenuBar>

#include <array>

class QAction;
class QMenu;
class QWidget;

// The File menu, and beside it Test, View and Export for the later commands. Items are found
// by their command, or by their names (FileStarttest, TestlevelHeavy, FileHistory, ...). The
// window commands are enabled exactly while the main window is the active window; About and
// Quit always.
class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit MainMenuBar(QWidget* mainWindow);

    // Never null: every command has its item.
    QAction* item(MenuCommand command) const { return m_items[std::size_t(command)]; }
    // Null for a name that is no item's.
    QAction* item(const QString& name) const { return m_byName.value(name); }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* testLevelMenu() const { return m_levelMenu; }
    QMenu* testMenu() const { return m_testMenu; }
    QMenu* viewMenu() const { return m_viewMenu; }
    QMenu* exportMenu() const { return m_exportMenu; }
    // Names of the window commands, whose enabling follows the active window.
    static QStringList windowCommandNames();

    void updateEnabling();
    // Stop test is enabled only while a test runs (and the main window is active).
    void setTestRunning(bool running);

Q_SIGNALS:
    // Quit was chosen; the main window decides, since a running test must be asked about.
    void quitRequested();

private:
    QAction* add(QMenu* menu, MenuCommand command, const QString& text,
                 const QKeySequence& shortcut = {});
    void keep(MenuCommand command, QAction* action);

    QWidget* m_mainWindow;
    bool m_testRunning = false;
    QMenu* m_fileMenu;
    QMenu* m_levelMenu;
    QMenu* m_testMenu;
    QMenu* m_viewMenu;
    QMenu* m_exportMenu;
    std::array<QAction*, MenuCommands::kNames.size()> m_items{};
    QHash<QString, QAction*> m_byName;
};

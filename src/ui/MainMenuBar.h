#pragma once

#include <QHash>
#include <QMenuBar>

class QAction;
class QMenu;
class QWidget;

// The File menu. Items are found by their names (FileStarttest, TestlevelHeavy, ...).
// The window commands are enabled exactly while the main window is the active window;
// About and Quit always.
class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit MainMenuBar(QWidget* mainWindow);

    QAction* item(const QString& name) const { return m_items.value(name); }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* testLevelMenu() const { return m_levelMenu; }
    // Names of the window commands, whose enabling follows the active window.
    static QStringList windowCommandNames();

    void updateEnabling();

private:
    QAction* add(QMenu* menu, const QString& name, const QString& text,
                 const QKeySequence& shortcut = {});

    QWidget* m_mainWindow;
    QMenu* m_fileMenu;
    QMenu* m_levelMenu;
    QHash<QString, QAction*> m_items;
};

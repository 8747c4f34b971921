/*
 * Drives the running program through its menu bar and keyboard, and checks the result in the
 * window, in the About window and in what the fake ping recorded. main() sets up the fixture's
 * environment, starts the application with answered dialogs, and hands all three to one test
 * object by reference. Each test then works on the same window, so a selected level, a scenario
 * file or an open About window carries over to the next. Test runs are checked from two sides: the
 * window's signal and data, and the .args and .pid files the fake ping leaves in the fixture's
 * folder.
 */
#include "WindowFixture.h"

#include "app/App.h"
#include "ui/AboutWindow.h"
#include "ui/MainMenuBar.h"
#include "ui/RadioGroup.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QSet>
#include <QTimer>

// The menus, the keyboard's first place and the About window, on the real application object.
class TestMenu : public QObject {
    Q_OBJECT
public:
    TestMenu(App& app, FakeDialogs& dialogs, WindowFixture& fixture)
        : m_app(app)
        , m_dialogs(dialogs)
        , m_fixture(fixture)
    {
    }

private Q_SLOTS:
    // Qt Test runs these slots in the order declared, and the order counts. firstFocus expects
    // level 2 to be checked, which levelFromMenuAppliesToNextStart changes to 0, and
    // closingMainWindowWaitsForAbout closes the window the others work on, so it stays last.
    void initTestCase();
    void structure_data();
    void structure();
    void mnemonics();
    void firstFocus();
    void testLevelSubmenu();
    void levelFromMenuAppliesToNextStart();
    void startShortcutWorksDuringATest();
    void aboutWindow();
    void enablingFollowsActiveWindow();
    void closingMainWindowWaitsForAbout();

private:
    // Dereferenced without a check, so App::start() must have run before any test calls this or
    // menu().
    FinestraGrafica& window() { return *m_app.mainWindow(); }
    MainMenuBar& menu() { return *window().menu(); }
    // References only: main() owns all three, and they outlive the test object.
    App& m_app;
    FakeDialogs& m_dialogs;
    WindowFixture& m_fixture;
};

void TestMenu::initTestCase()
{
    QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
    // Scenarios are files named after the ping target, so each side gets its own. They stay in
    // force until a test overwrites them.
    m_fixture.setScenario(QString::fromLatin1(kTestGateway), QStringLiteral("replies count 1\n"));
    m_fixture.setScenario(QString::fromLatin1(kTestRemote), QStringLiteral("replies count 20\n"));
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
    window().activateWindow();
    // Key presses and the enabling of commands depend on which window is active, and activation
    // arrives through the event loop, so being exposed is not enough.
    QVERIFY(QTest::qWaitForWindowActive(&window()));
}

// Row labels count from 1 and positions from 0: "Test 5" is position 4. Position 3 of TestMenu and
// position 2 of ViewMenu have no row, so nothing is checked there. A command inserted in the
// middle of a menu shifts the position of every row after it.
void TestMenu::structure_data()
{
    QTest::addColumn<QString>("menuName");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");

    // File as the first version had it, texts without mnemonics but Quit's.
    QTest::newRow("File 1") << "FileMenu" << 0 << "FileAboutVantrel"
                            << "About Vantrel" << QKeySequence();
    QTest::newRow("File 2") << "FileMenu" << 1 << "FileTestlevel"
                            << "Test level" << QKeySequence();
    QTest::newRow("File 3") << "FileMenu" << 2 << "FileStarttest"
                            << "Start test" << QKeySequence(Qt::CTRL | Qt::Key_G);
    QTest::newRow("File 4") << "FileMenu" << 3 << "FileSave"
                            << "Save" << QKeySequence(Qt::CTRL | Qt::Key_S);
    QTest::newRow("File 5") << "FileMenu" << 4 << "FileOpen"
                            << "Open" << QKeySequence(Qt::CTRL | Qt::Key_O);
    QTest::newRow("File 6") << "FileMenu" << 5 << "UntitledSeparator"
                            << "" << QKeySequence();
    QTest::newRow("File 7") << "FileMenu" << 6 << "FileQuit"
                            << "&Quit" << QKeySequence(Qt::CTRL | Qt::Key_Q);
    // The later commands beside it, each with a mnemonic.
    QTest::newRow("Test 1") << "TestMenu" << 0 << "FileStoptest"
                            << "&Stop test" << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Test 2") << "TestMenu" << 1 << "FileStarttestunderload"
                            << "Start test under &load" << QKeySequence(Qt::CTRL | Qt::Key_L);
    QTest::newRow("Test 3") << "TestMenu" << 2 << "FileWatchconnection"
                            << "&Watch connection" << QKeySequence();
    QTest::newRow("Test 5") << "TestMenu" << 4 << "TestLoadserver"
                            << "Load se&rver..." << QKeySequence();
    QTest::newRow("View 1") << "ViewMenu" << 0 << "FileHistory"
                            << "&History" << QKeySequence(Qt::CTRL | Qt::Key_H);
    QTest::newRow("View 2") << "ViewMenu" << 1 << "FileComparewith"
                            << "&Compare with..." << QKeySequence();
    QTest::newRow("View 4") << "ViewMenu" << 3 << "FileResetzoom"
                            << "&Reset zoom" << QKeySequence(Qt::CTRL | Qt::Key_0);
    QTest::newRow("View 5") << "ViewMenu" << 4 << "FileShowproviderhopinchart"
                            << "Show &provider hop in chart" << QKeySequence();
    QTest::newRow("Export 1") << "ExportMenu" << 0 << "FileExportcsv"
                              << "Export &CSV..." << QKeySequence();
    QTest::newRow("Export 2") << "ExportMenu" << 1 << "FileExportchartimage"
                              << "Export chart &image..." << QKeySequence();
    QTest::newRow("Export 3") << "ExportMenu" << 2 << "FileExportreport"
                              << "Export &report..." << QKeySequence();
}

void TestMenu::structure()
{
    QFETCH(QString, menuName);
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    QStringList titles;
    for (const QAction* top : menu().actions())
        titles.append(top->text());
    QCOMPARE(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Test"),
                                  QStringLiteral("&View"), QStringLiteral("&Export")}));
    const auto* container = menu().findChild<QMenu*>(menuName);
    QVERIFY(container);
    // value() gives a null pointer when the position is past the end, so a menu that is too short
    // fails the next check instead of reading outside the list.
    QAction* action = container->actions().value(position);
    QVERIFY(action);
    // The lookup by name has to return the very object shown at this position, not another action
    // with equal text.
    QCOMPARE(action, menu().item(name));
    QCOMPARE(action->text(), text);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->isSeparator(), name == QStringLiteral("UntitledSeparator"));
    // Only the chart's choice of a third series is a switch, and it starts off.
    QCOMPARE(action->isCheckable(), name == QStringLiteral("FileShowproviderhopinchart"));
    QCOMPARE(action->isChecked(), false);
    if (name == QStringLiteral("FileAboutVantrel"))
        QCOMPARE(action->menuRole(), QAction::AboutRole);
    if (name == QStringLiteral("FileQuit"))
        QCOMPARE(action->menuRole(), QAction::QuitRole);
    // Rows cover positions 0 to 6 of File, so a size of 7 means nothing was added after Quit. The
    // other menus may grow at their end without failing here.
    if (menuName == QStringLiteral("FileMenu"))
        QCOMPARE(container->actions().size(), 7);
}

// Every menu's mnemonics differ, and every command but the first version's has one; those
// keep their texts exactly.
void TestMenu::mnemonics()
{
    const QStringList plain = {
        QStringLiteral("About Vantrel"), QStringLiteral("Test level"), QStringLiteral("Start test"),
        QStringLiteral("Save"),          QStringLiteral("Open"),       QStringLiteral("Very fast"),
        QStringLiteral("Fast"),          QStringLiteral("Accurate"),   QStringLiteral("Heavy")};
    // The titles in the bar form a group of their own. findChildren() searches recursively, so the
    // Test level submenu is a group too. The same letter may appear in two groups, but not twice
    // in one.
    QList<QList<QAction*>> menus{menu().actions()};
    for (QMenu* each : menu().findChildren<QMenu*>())
        menus.append(each->actions());
    QStringList seenPlain;
    for (const QList<QAction*>& actions : menus) {
        QSet<QChar> keys;
        for (const QAction* action : actions) {
            if (action->isSeparator())
                continue;
            const QString text = action->text();
            const qsizetype at = text.indexOf(u'&');
            if (plain.contains(text)) {
                seenPlain.append(text);
                continue;
            }
            // There must be a character after the ampersand. For "Load se&rver..." the ampersand
            // is at 7 and the key is the character at 8, "r".
            QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
            // Mnemonics ignore case, so "&Stop test" and a text with "&s" would clash. Both are
            // compared as "s".
            const QChar key = text.at(at + 1).toLower();
            QVERIFY2(!keys.contains(key), qPrintable(text));
            keys.insert(key);
        }
    }
    // Comparing sorted lists proves that each plain text turned up exactly once: one missing,
    // renamed, given a mnemonic or present twice makes the lists differ.
    seenPlain.sort();
    QStringList all = plain;
    all.sort();
    QCOMPARE(seenPlain, all);
}

// The window opens with the keyboard on the level that is checked, and Tab then follows the
// group box's order to the status line's two links.
void TestMenu::firstFocus()
{
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    QCOMPARE(window().SelezionePing->SelectedIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), window().SelezionePing->button(2));
    QStringList order;
    for (int i = 0; i < 6; ++i) {
        // The focus widget is asked for again before each key, because the previous Tab has moved
        // it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(order,
             (QStringList{QStringLiteral("Button1"), QStringLiteral("Button2"),
                          QStringLiteral("Button3"), QStringLiteral("CheckRemoteOnly"),
                          QStringLiteral("ButtonUnderLoad"), QStringLiteral("ButtonWatch")}));
    WindowFixture::screenshot(window(), QStringLiteral("focus-on-status-link"));
    // And back to the checked level.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), window().SelezionePing->button(2));
}

void TestMenu::testLevelSubmenu()
{
    QStringList texts;
    for (QAction* a : menu().testLevelMenu()->actions()) {
        // Name and text are joined so that one comparison covers order, names and texts, and a
        // failure prints them together.
        texts.append(a->objectName() + QLatin1Char('=') + a->text());
        QVERIFY(!a->isCheckable());
        QVERIFY(a->shortcut().isEmpty());
    }
    QCOMPARE(texts, (QStringList{QStringLiteral("TestlevelVeryfast=Very fast"),
                                 QStringLiteral("TestlevelFast=Fast"),
                                 QStringLiteral("TestlevelAccurate=Accurate"),
                                 QStringLiteral("TestlevelHeavy=Heavy")}));
}

void TestMenu::levelFromMenuAppliesToNextStart()
{
    // Calls left by earlier tests would break both the check that nothing has started and the
    // exact list after the run.
    m_fixture.clearCalls();
    menu().item(QStringLiteral("TestlevelHeavy"))->trigger();
    QCOMPARE(window().SelezionePing->selectedText(), QStringLiteral("Heavy"));
    QVERIFY(m_fixture.calls(QString::fromLatin1(kTestRemote)).isEmpty()); // selecting starts nothing
    menu().item(QStringLiteral("FileStarttest"))->trigger();
    // The signal spy is attached only now, after the trigger, so this relies on completion
    // arriving later through the event loop.
    QVERIFY(WindowFixture::waitForCompletion(window()));
    // One entry means the remote was pinged once. Heavy shows up as "-c 1000", and the window must
    // then hold 1000 values.
    QCOMPARE(m_fixture.calls(QString::fromLatin1(kTestRemote)),
             QStringList{QStringLiteral("-D -n -O -c 1000 www.google.com")});
    QCOMPARE(window().ElencoDati1.size(), 1000);
    // Leaves level 0 selected, which the next test's runs start with.
    menu().item(QStringLiteral("TestlevelVeryfast"))->trigger();
    QCOMPARE(window().SelezionePing->SelectedIndex(), 0);
}

// The first run is made to hang, so it can't finish by itself. The second Ctrl+G must therefore
// replace it, which shows as a second pid, a completed test and the first process gone.
void TestMenu::startShortcutWorksDuringATest()
{
    m_fixture.setScenario(QString::fromLatin1(kTestRemote), QStringLiteral("replies 1\nhang\n"));
    m_fixture.clearCalls();
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    QTest::keyClick(&window(), Qt::Key_G, Qt::ControlModifier);
    // The scenario may be replaced only after the first ping has recorded its pid, so that the
    // hanging run is the one already started.
    QTRY_COMPARE(m_fixture.pids(QString::fromLatin1(kTestRemote)).size(), 1);
    QVERIFY(!window().GroupBox1->isEnabled());
    m_fixture.setScenario(QString::fromLatin1(kTestRemote), QStringLiteral("replies count 20\n"));
    QTest::keyClick(&window(), Qt::Key_G, Qt::ControlModifier);
    QTRY_COMPARE(m_fixture.pids(QString::fromLatin1(kTestRemote)).size(), 2);
    QVERIFY(WindowFixture::waitForCompletion(window()));
    // An ended process keeps its /proc entry until its parent collects it, so this asks for the
    // old ping to be both stopped and reaped by the time the new test completes.
    QVERIFY(!WindowFixture::processAlive(m_fixture.pids(QString::fromLatin1(kTestRemote)).first()));
}

void TestMenu::aboutWindow()
{
    menu().item(QStringLiteral("FileAboutVantrel"))->trigger();
    AboutWindow* about = AboutWindow::current();
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // Written out in full, so this text has to change together with the version the window shows.
    QCOMPARE(about->LabelVersion->text(), QStringLiteral("Version 2026.4.1 build 50"));
    QCOMPARE(about->Label1->text(), QStringLiteral("Tervix Vantrel"));
    QVERIFY(about->Label1->font().bold());
    QCOMPARE(about->size(), QSize(280, 200));
    // Equal minimum and maximum sizes mean the user can't resize the window.
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QVERIFY(!(about->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(about->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!about->parentWidget());
    WindowFixture::screenshot(*about, QStringLiteral("about"));

    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    menu().item(QStringLiteral("FileAboutVantrel"))->trigger();
    QCOMPARE(AboutWindow::current(), about);
    QVERIFY(QTest::qWaitForWindowActive(about));
    // Top-level widgets include hidden ones, so a count of 1 also rules out an earlier About
    // window left over unseen. The list is kept in a variable so that begin() and end() belong to
    // the same one.
    const QWidgetList tops = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(tops.begin(), tops.end(),
                           [](QWidget* w) { return qobject_cast<AboutWindow*>(w) != nullptr; }),
             1);

    // Closed from the keyboard as a dialog is.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        // The first round gets the window already open; the later rounds get a new one, since the
        // key before closed and deleted the old. Return is the main key, Enter the keypad's.
        AboutWindow* shown = AboutWindow::showShared();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        // The QPointer turns null when the window is deleted, which happens some time after the
        // key, so it is polled. The plain pointer must not be used from then on.
        QPointer<AboutWindow> watched(shown);
        QTest::keyClick(shown, key);
        QTRY_VERIFY(watched.isNull()); // closed and deleted
    }
}

void TestMenu::enablingFollowsActiveWindow()
{
    AboutWindow* about = AboutWindow::showShared();
    QVERIFY(QTest::qWaitForWindowActive(about));
    for (const QString& name : MainMenuBar::windowCommandNames())
        QVERIFY2(!menu().item(name)->isEnabled(), qPrintable(name));
    // About and Quit belong to the whole application and stay available while the main window is
    // inactive.
    QVERIFY(menu().item(QStringLiteral("FileAboutVantrel"))->isEnabled());
    QVERIFY(menu().item(QStringLiteral("FileQuit"))->isEnabled());

    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    for (const QString& name : MainMenuBar::windowCommandNames())
        QVERIFY2(menu().item(name)->isEnabled(), qPrintable(name));

    // Each menu opens under its title for a screenshot, with its commands available.
    const std::pair<QMenu*, const char*> shots[] = {{menu().fileMenu(), "file-menu"},
                                                    {menu().testMenu(), "test-menu"},
                                                    {menu().viewMenu(), "view-menu"},
                                                    {menu().exportMenu(), "export-menu"}};
    for (const auto& [shown, name] : shots) {
        const QRect title = menu().actionGeometry(shown->menuAction());
        // popup() returns at once, where exec() would block the test. bottomLeft() is still inside
        // the title: with a top of 0 and a height of 22 it gives y 21, so one more pixel puts the
        // menu just below.
        shown->popup(menu().mapToGlobal(title.bottomLeft() + QPoint(0, 1)));
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QImage shot = window().grab().toImage();
        {
            // A menu is a window of its own and is missing from the main window's grab, so it is
            // painted in at the distance between the two: window at (100, 50) and menu at (100,
            // 72) gives (0, 22). The inner block ends the painter before the image is saved.
            QPainter painter(&shot);
            painter.drawPixmap(shown->geometry().topLeft() - window().geometry().topLeft(),
                               shown->grab());
        }
        QDir().mkpath(QStringLiteral(VANTREL_SCREENSHOTS));
        shot.save(QStringLiteral(VANTREL_SCREENSHOTS "/") + QLatin1String(name) +
                  QStringLiteral(".png"));
        shown->close();
    }
}

void TestMenu::closingMainWindowWaitsForAbout()
{
    AboutWindow* about = AboutWindow::showShared();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // Quitting on the last closed window happens inside the application's own event loop.
    bool runningAfterMainClosed = false;
    // Both closings are queued as timers because exec() has to be running first. The About window
    // has no parent, so Qt counts it as a window still open and doesn't quit when the main one
    // closes.
    QTimer::singleShot(0, &window(), [this] { window().close(); });
    QTimer::singleShot(500, about, [&runningAfterMainClosed, about] {
        runningAfterMainClosed = true;
        about->close();
    });
    // If closing the About window doesn't end the loop, this does after ten seconds, and the code
    // 99 fails the comparison with 0 instead of hanging the run.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
    QCOMPARE(qApp->exec(), 0);
    // An early quit would also return 0. Only the flag, set half a second after the main window
    // was asked to close, shows that the loop was still running.
    QVERIFY(runningAfterMainClosed);
    QTRY_VERIFY(!AboutWindow::current()); // deleted once closed: the next About makes a new one
}

int main(int argc, char** argv)
{
    // The fixture comes first because its constructor sets PATH and the XDG folders, which must be
    // in place before the application reads them. Being declared first, it is also destroyed last,
    // so its temporary folder outlasts the application.
    WindowFixture fixture;
    App app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    FakeDialogs dialogs;
    app.start(dialogs);
    TestMenu test(app, dialogs, fixture);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menu.moc"

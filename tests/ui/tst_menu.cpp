#include "WindowFixture.h"

#include "app/App.h"
#include "ui/AboutWindow.h"
#include "ui/MainMenuBar.h"
#include "ui/RadioGroup.h"

#include <QAction>
#include <QGroupBox>
#include <QPainter>
#include <QTimer>
#include <QLabel>
#include <QMenu>

// The File menu and the About window, on the real application object.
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
    void initTestCase();
    void structure_data();
    void structure();
    void testLevelSubmenu();
    void levelFromMenuAppliesToNextStart();
    void startShortcutWorksDuringATest();
    void aboutWindow();
    void enablingFollowsActiveWindow();
    void closingMainWindowWaitsForAbout();

private:
    FinestraGrafica& window() { return *m_app.mainWindow(); }
    MainMenuBar& menu() { return *window().menu(); }
    App& m_app;
    FakeDialogs& m_dialogs;
    WindowFixture& m_fixture;
};

void TestMenu::initTestCase()
{
    QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
    m_fixture.setScenario(QString::fromLatin1(kTestGateway), QStringLiteral("replies count 1\n"));
    m_fixture.setScenario(QString::fromLatin1(kTestRemote), QStringLiteral("replies count 20\n"));
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
}

void TestMenu::structure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");

    QTest::newRow("1") << "FileAboutVantrel" << "About Vantrel" << QKeySequence();
    QTest::newRow("2") << "FileTestlevel" << "Test level" << QKeySequence();
    QTest::newRow("3") << "FileStarttest" << "Start test" << QKeySequence(Qt::CTRL | Qt::Key_G);
    QTest::newRow("4") << "FileSave" << "Save" << QKeySequence(Qt::CTRL | Qt::Key_S);
    QTest::newRow("5") << "FileOpen" << "Open" << QKeySequence(Qt::CTRL | Qt::Key_O);
    QTest::newRow("6") << "FileExportcsv" << "Export CSV..." << QKeySequence();
    QTest::newRow("7") << "FileExportchartimage" << "Export chart image..." << QKeySequence();
    QTest::newRow("8") << "FileStoptest" << "Stop test" << QKeySequence(Qt::Key_Escape);
    QTest::newRow("9") << "FileResetzoom" << "Reset zoom" << QKeySequence(Qt::CTRL | Qt::Key_0);
    QTest::newRow("10") << "FileStarttestunderload" << "Start test under load"
                        << QKeySequence(Qt::CTRL | Qt::Key_L);
    QTest::newRow("11") << "FileWatchconnection" << "Watch connection" << QKeySequence();
    QTest::newRow("12") << "FileHistory" << "History" << QKeySequence(Qt::CTRL | Qt::Key_H);
    QTest::newRow("13") << "FileComparewith" << "Compare with..." << QKeySequence();
    QTest::newRow("14") << "FileExportreport" << "Export report..." << QKeySequence();
    QTest::newRow("15") << "FileShowproviderhopinchart" << "Show provider hop in chart"
                        << QKeySequence();
    QTest::newRow("16") << "UntitledSeparator" << "" << QKeySequence();
    QTest::newRow("17") << "FileQuit" << "&Quit" << QKeySequence(Qt::CTRL | Qt::Key_Q);
}

void TestMenu::structure()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    QCOMPARE(menu().actions().size(), 1);
    QCOMPARE(menu().actions().first()->text(), QStringLiteral("&File"));
    const int position = QString::fromLatin1(QTest::currentDataTag()).toInt() - 1;
    QAction* action = menu().fileMenu()->actions().value(position);
    QVERIFY(action);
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
}

void TestMenu::testLevelSubmenu()
{
    QStringList texts;
    for (QAction* a : menu().testLevelMenu()->actions()) {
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
    m_fixture.clearCalls();
    menu().item(QStringLiteral("TestlevelHeavy"))->trigger();
    QCOMPARE(window().SelezionePing->selectedText(), QStringLiteral("Heavy"));
    QVERIFY(m_fixture.calls(QString::fromLatin1(kTestRemote)).isEmpty()); // selecting starts nothing
    menu().item(QStringLiteral("FileStarttest"))->trigger();
    QVERIFY(WindowFixture::waitForCompletion(window()));
    QCOMPARE(m_fixture.calls(QString::fromLatin1(kTestRemote)),
             QStringList{QStringLiteral("-D -n -O -c 1000 www.google.com")});
    QCOMPARE(window().ElencoDati1.size(), 1000);
    menu().item(QStringLiteral("TestlevelVeryfast"))->trigger();
    QCOMPARE(window().SelezionePing->SelectedIndex(), 0);
}

void TestMenu::startShortcutWorksDuringATest()
{
    m_fixture.setScenario(QString::fromLatin1(kTestRemote), QStringLiteral("replies 1\nhang\n"));
    m_fixture.clearCalls();
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    QTest::keyClick(&window(), Qt::Key_G, Qt::ControlModifier);
    QTRY_COMPARE(m_fixture.pids(QString::fromLatin1(kTestRemote)).size(), 1);
    QVERIFY(!window().GroupBox1->isEnabled());
    m_fixture.setScenario(QString::fromLatin1(kTestRemote), QStringLiteral("replies count 20\n"));
    QTest::keyClick(&window(), Qt::Key_G, Qt::ControlModifier);
    QTRY_COMPARE(m_fixture.pids(QString::fromLatin1(kTestRemote)).size(), 2);
    QVERIFY(WindowFixture::waitForCompletion(window()));
    QVERIFY(!WindowFixture::processAlive(m_fixture.pids(QString::fromLatin1(kTestRemote)).first()));
}

void TestMenu::aboutWindow()
{
    menu().item(QStringLiteral("FileAboutVantrel"))->trigger();
    AboutWindow* about = AboutWindow::current();
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->LabelVersion->text(), QStringLiteral("Version 2026.4.1 build 50"));
    QCOMPARE(about->Label1->text(), QStringLiteral("Tervix Vantrel"));
    QVERIFY(about->Label1->font().bold());
    QCOMPARE(about->size(), QSize(280, 200));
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
    const QWidgetList tops = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(tops.begin(), tops.end(),
                           [](QWidget* w) { return qobject_cast<AboutWindow*>(w) != nullptr; }),
             1);

    // Closed from the keyboard as a dialog is.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        AboutWindow* shown = AboutWindow::showShared();
        QVERIFY(QTest::qWaitForWindowActive(shown));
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
    QVERIFY(menu().item(QStringLiteral("FileAboutVantrel"))->isEnabled());
    QVERIFY(menu().item(QStringLiteral("FileQuit"))->isEnabled());

    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    for (const QString& name : MainMenuBar::windowCommandNames())
        QVERIFY2(menu().item(name)->isEnabled(), qPrintable(name));

    // The menu opens over the window for the screenshot, with its commands available.
    menu().fileMenu()->popup(window().mapToGlobal(QPoint(0, menu().height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu().fileMenu()));
    QImage shot = window().grab().toImage();
    {
        QPainter painter(&shot);
        painter.drawPixmap(menu().fileMenu()->geometry().topLeft() - window().geometry().topLeft(),
                           menu().fileMenu()->grab());
    }
    QDir().mkpath(QStringLiteral(VANTREL_SCREENSHOTS));
    shot.save(QStringLiteral(VANTREL_SCREENSHOTS "/file-menu.png"));
    menu().fileMenu()->close();
}

void TestMenu::closingMainWindowWaitsForAbout()
{
    AboutWindow* about = AboutWindow::showShared();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // Quitting on the last closed window happens inside the application's own event loop.
    bool runningAfterMainClosed = false;
    QTimer::singleShot(0, &window(), [this] { window().close(); });
    QTimer::singleShot(500, about, [&runningAfterMainClosed, about] {
        runningAfterMainClosed = true;
        about->close();
    });
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
    QCOMPARE(qApp->exec(), 0);
    QVERIFY(runningAfterMainClosed);
    QTRY_VERIFY(!AboutWindow::current()); // deleted once closed: the next About makes a new one
}

int main(int argc, char** argv)
{
    WindowFixture fixture;
    App app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    FakeDialogs dialogs;
    app.start(dialogs);
    TestMenu test(app, dialogs, fixture);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menu.moc"

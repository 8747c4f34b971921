#include "WindowFixture.h"
#include "../support/FakeScenarios.h"

#include "engine/PingLine.h"
#include "results/TestSummary.h"
#include "storage/HistoryStore.h"
#include "storage/TestDataFile.h"
#include "ui/InsightPanel.h"
#include "ui/MainMenuBar.h"
#include "ui/FitLabel.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolTip>
#include <QtCharts/QChart>
#include <QtCharts/QAbstractSeries>

#include <csignal>

// Tests run through the window against the fake ping: what is started, what fills, and
// how a test ends.
class TestWindowRuns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void levelsPassTheirCount_data();
    void levelsPassTheirCount();
    void testFillsListsAndChart();
    void remoteOnlyStartsOneRun();
    void blankGatewayMeansRemoteOnly();
    void secondStartEndsFirstRuns();
    void missingPingToolIsReported();
    void shortRemoteRunCompletes();
    void runningLanRunDelaysCompletion();
    void closingTheWindowEndsRuns();
    void killedRunIsReported();
    void openingDuringATestEndsIt();
    void routeWithoutGatewayTestsRemoteOnly();
    void stopTestShowsWhatWasCollected();
    void throwingARunningTestAwayAsksFirst_data();
    void throwingARunningTestAwayAsksFirst();
    void finishedTestIsLeftWithoutAQuestion();
    void heavyChartZoomsAndNamesPings();

private:
    std::unique_ptr<FinestraGrafica> openWindow();
    std::unique_ptr<WindowFixture> m_fixture;
    FakeDialogs m_dialogs;
};

namespace {

const QString kGateway = QString::fromLatin1(kTestGateway);
const QString kRemote = QString::fromLatin1(kTestRemote);


} // namespace

void TestWindowRuns::initTestCase()
{
    m_fixture = std::make_unique<WindowFixture>();
    QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
}

void TestWindowRuns::init()
{
    m_fixture->clearCalls();
    m_dialogs.messages.clear();
    m_fixture->setScenario(kGateway, QStringLiteral("replies count 0.4\n"));
    m_fixture->setScenario(kRemote, QStringLiteral("replies count 21.5\n"));
}

std::unique_ptr<FinestraGrafica> TestWindowRuns::openWindow()
{
    auto w = std::make_unique<FinestraGrafica>(m_dialogs);
    w->show();
    w->Event_Opening();
    return w;
}

void TestWindowRuns::levelsPassTheirCount_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("count");
    QTest::newRow("Very fast") << 0 << 10;
    QTest::newRow("Fast") << 1 << 100;
    QTest::newRow("Accurate") << 2 << 500;
    QTest::newRow("Heavy") << 3 << 1000;
}

void TestWindowRuns::levelsPassTheirCount()
{
    QFETCH(int, level);
    QFETCH(int, count);
    auto w = openWindow();
    w->SelezionePing->setSelectedIndex(level);
    w->Button1->click();
    QCOMPARE(w->BarraProgresso->maximum(), count);
    QVERIFY(WindowFixture::waitForCompletion(*w));
    QCOMPARE(m_fixture->calls(kGateway), QStringList{QStringLiteral("-D -n -O -c %1 %2").arg(count).arg(kGateway)});
    QCOMPARE(m_fixture->calls(kRemote), QStringList{QStringLiteral("-D -n -O -c %1 %2").arg(count).arg(kRemote)});
    QCOMPARE(w->ElencoDati.size(), count);
    QCOMPARE(w->ElencoDati1.size(), count);
    QCOMPARE(w->BarraProgresso->value(), count);
}

void TestWindowRuns::testFillsListsAndChart()
{
    m_fixture->setScenario(kGateway, fakescenario::tenWithLoss(QStringLiteral("0.512")));
    m_fixture->setScenario(kRemote, QStringLiteral("err ping: a warning on error output\n") +
                                         fakescenario::tenWithLoss(QStringLiteral("23.4")));
    auto w = openWindow();
    w->SelezionePing->setSelectedIndex(0);
    w->Button1->click();
    QVERIFY(!w->GroupBox1->isEnabled());
    QCOMPARE(w->LabelStatus->text(), QStringLiteral("Please wait"));
    QVERIFY(!w->Grafico->isVisible());
    QVERIFY(WindowFixture::waitForCompletion(*w));

    const QStringList expected = {QStringLiteral("23.4"), QStringLiteral("23.4"), QStringLiteral("23.4"),
                                  QStringLiteral("23.4"), QString::fromLatin1(kLossRowText),
                                  QStringLiteral("23.4"), QStringLiteral("23.4"), QStringLiteral("23.4"),
                                  QStringLiteral("23.4"), QStringLiteral("23.4")};
    QCOMPARE(w->ElencoDati1, expected);
    QCOMPARE(w->ElencoDati.size(), 10);
    // Error output follows the standard output in the collected text.
    QVERIFY(w->Risultato1.text().endsWith(QStringLiteral("ping: a warning on error output\n")));
    QVERIFY(w->GroupBox1->isEnabled());
    QVERIFY(w->Grafico->isVisible());
    const TestSummary summary = summarize(w->ElencoDati, w->ElencoDati1);
    QCOMPARE(w->Grafico->titleText(), summary.text);
    QCOMPARE(summary.text, QStringLiteral("LAN: 10 (PL:1-MAX:0.512-MIN:-100-MED:-9.5392) - Remote: 10 "
                                          "(PL:1-MAX:23.4-MIN:-100-MED:11.06)"));
    QCOMPARE(w->Grafico->seriesNames(), (QStringList{QStringLiteral("LAN"), QStringLiteral("Remote")}));
    QCOMPARE(w->PingRemote.size(), 10);
    QCOMPARE(w->PingRemote.at(4), -100.0);
    QCOMPARE(w->PingLoc.at(0), 0.512);
    QCOMPARE(w->BarraProgresso->value(), 10);
    QVERIFY(w->StatusLabel->isVisible());
    QVERIFY(m_dialogs.messages.isEmpty());
    WindowFixture::screenshot(*w, QStringLiteral("finished-with-losses"));
}

void TestWindowRuns::remoteOnlyStartsOneRun()
{
    auto w = openWindow();
    w->SelezionePing->setSelectedIndex(0);
    w->Button1->click();
    QVERIFY(WindowFixture::waitForCompletion(*w));
    MyShellMBS* lanRun = w->sh.get();
    const QStringList lanRows = w->ElencoDati;
    m_fixture->clearCalls();

    w->CheckRemoteOnly->setChecked(true);
    w->Button1->click();
    QCOMPARE(w->LabelStatus->text(), QStringLiteral("Please wait - Remote test only"));
    QVERIFY(WindowFixture::waitForCompletion(*w));
    QCOMPARE(m_fixture->calls(kGateway), QStringList());
    QCOMPARE(m_fixture->calls(kRemote).size(), 1);
    QCOMPARE(w->sh.get(), lanRun);
    QVERIFY(w->ElencoDati.isEmpty());
    QVERIFY(w->Grafico->titleText().startsWith(
        QStringLiteral("LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 10 (PL:0")));
    QCOMPARE(w->Grafico->seriesNames(), (QStringList{QStringLiteral("LAN"), QStringLiteral("Remote")}));
    QVERIFY(!lanRows.isEmpty());
    WindowFixture::screenshot(*w, QStringLiteral("finished-remote-only"));
}

void TestWindowRuns::blankGatewayMeansRemoteOnly()
{
    auto w = openWindow();
    w->AddressLocalRouter = QStringLiteral("  ");
    w->SelezionePing->setSelectedIndex(0);
    w->Button1->click();
    QCOMPARE(w->LabelStatus->text(), QStringLiteral("Please wait - Remote test only"));
    QVERIFY(WindowFixture::waitForCompletion(*w));
    QVERIFY(!w->sh);
    QCOMPARE(m_fixture->calls(kRemote).size(), 1);
}

void TestWindowRuns::secondStartEndsFirstRuns()
{
    m_fixture->setScenario(kGateway, QStringLiteral("replies 2\nhang\n"));
    m_fixture->setScenario(kRemote, QStringLiteral("replies 2\nhang\n"));
    auto w = openWindow();
    w->SelezionePing->setSelectedIndex(0);
    w->Button1->click();
    QTRY_COMPARE(m_fixture->pids(kRemote).size(), 1);
    QTRY_COMPARE(m_fixture->pids(kGateway).size(), 1);
    QTRY_VERIFY(w->Risultato1.fieldCount() > 2);
    const qint64 firstLan = m_fixture->pids(kGateway).first();
    const qint64 firstRemote = m_fixture->pids(kRemote).first();

    m_fixture->setScenario(kGateway, QStringLiteral("replies count\n"));
    m_fixture->setScenario(kRemote, QStringLiteral("replies count\n"));
    w->StartTest(); // the menu command works while a test runs
    QVERIFY(!WindowFixture::processAlive(firstLan));
    QVERIFY(!WindowFixture::processAlive(firstRemote));
    QVERIFY(WindowFixture::waitForCompletion(*w));
    QCOMPARE(w->ElencoDati1.size(), 10);
    QCOMPARE(w->ElencoDati.size(), 10);
}

void TestWindowRuns::missingPingToolIsReported()
{
    auto w = openWindow();
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toLocal8Bit());
    w->SelezionePing->setSelectedIndex(1);
    w->Button1->click();
    qputenv("PATH", path);
    QCOMPARE(m_dialogs.messages,
             (QStringList{QStringLiteral("Failed to run -1 ping /n 100 192.0.2.1"),
                          QStringLiteral("Failed to run -1 ping /n 100 www.google.com")}));
    // Nothing will ever arrive: the test ends instead of leaving the controls disabled.
    QVERIFY(WindowFixture::waitForCompletion(*w));
    QVERIFY(w->GroupBox1->isEnabled());
    QCOMPARE(w->Grafico->titleText(),
             QStringLiteral("LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 0 "
                            "(PL:0-MAX:0-MIN:999999-MED:NaN)"));
}

void TestWindowRuns::shortRemoteRunCompletes()
{
    m_fixture->setScenario(kRemote, QStringLiteral("replies 3 9.9\nerr ping: sendmsg: Network is unreachable\n"
                                                   "out 4 packets transmitted, 3 received, +1 errors\nexit 1\n"));
    auto w = openWindow();
    w->SelezionePing->setSelectedIndex(0);
    w->Button1->click();
    QVERIFY(WindowFixture::waitForCompletion(*w));
    // Four requests sent, as the statistics say; the fourth was never answered.
    QCOMPARE(w->ElencoDati1.size(), 4);
    QVERIFY(w->GroupBox1->isEnabled());
    QVERIFY(w->Grafico->titleText().endsWith(QStringLiteral("Remote: 4 (PL:1-MAX:9.9-MIN:-100-MED:-17.575)")));
    QCOMPARE(w->Figures->notesText(),
             QStringLiteral("Remote run ended early: the ping tool sent 4 of 10 pings."));
}

void TestWindowRuns::runningLanRunDelaysCompletion()
{
    m_fixture->setScenario(kGateway, QStringLiteral("sleep 2.5\nreplies count 1\n"));
    auto w = openWindow();
    w->SelezionePing->setSelectedIndex(0);
    QSignalSpy completed(w.get(), &FinestraGrafica::testCompleted);
    w->Button1->click();
    QTRY_COMPARE(w->ElencoDati1.size(), 10);
    QTest::qWait(1200); // a tick has passed with the Remote list complete
    QCOMPARE(completed.size(), 0);
    QVERIFY(completed.wait(10000));
    QVERIFY(w->Grafico->titleText().startsWith(QStringLiteral("LAN: 10 (PL:0-MAX:1-MIN:1-MED:1)")));
}

void TestWindowRuns::closingTheWindowEndsRuns()
{
    m_fixture->setScenario(kGateway, QStringLiteral("hang\n"));
    m_fixture->setScenario(kRemote, QStringLiteral("hang\n"));
    auto w = openWindow();
    w->Button1->click();
    QTRY_COMPARE(m_fixture->pids(kRemote).size(), 1);
    QTRY_COMPARE(m_fixture->pids(kGateway).size(), 1);
    w->close();
    QVERIFY(!WindowFixture::processAlive(m_fixture->pids(kRemote).first()));
    QVERIFY(!WindowFixture::processAlive(m_fixture->pids(kGateway).first()));
    QVERIFY(!w->TimerControlloTabelle->isActive());
}

void TestWindowRuns::killedRunIsReported()
{
    m_fixture->setScenario(kRemote, QStringLiteral("replies 3 5.5\nhang\n"));
    auto w = openWindow();
    w->SelezionePing->setSelectedIndex(1);
    QSignalSpy completed(w.get(), &FinestraGrafica::testCompleted);
    w->Button1->click();
    QTRY_COMPARE(w->Risultato1.fieldCount(), 4);
    QTRY_COMPARE(m_fixture->pids(kRemote).size(), 1);
    // Killed from outside, as an out-of-memory killer or a user's kill -9 would.
    QCOMPARE(::kill(pid_t(m_fixture->pids(kRemote).first()), SIGKILL), 0);
    QVERIFY(completed.wait(10000));
    QCOMPARE(w->ElencoDati1.size(), 3);
    QVERIFY(w->Grafico->titleText().endsWith(QStringLiteral("Remote: 3 (PL:0-MAX:5.5-MIN:5.5-MED:5.5)")));
    QCOMPARE(w->Figures->notesText(),
             QStringLiteral("Remote run ended early: the ping tool was killed after 3 of 100 pings."));
    QVERIFY(w->Figures->isVisible());
    WindowFixture::screenshot(*w, QStringLiteral("finished-remote-killed"));
}

void TestWindowRuns::openingDuringATestEndsIt()
{
    // A saved test: two replies a side.
    const QString file = m_fixture->path(QStringLiteral("earlier.vnq"));
    const QString lan = QStringLiteral("64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=1.5 ms\n"
                                       "64 bytes from 192.0.2.1: icmp_seq=2 ttl=64 time=1.6 ms");
    const QString remote = QStringLiteral("64 bytes from 192.0.2.9: icmp_seq=1 ttl=64 time=30 ms\n"
                                          "64 bytes from 192.0.2.9: icmp_seq=2 ttl=64 time=31 ms");
    QVERIFY(TestDataFile::save(file, lan, remote, TestDataFile::fileKey()).ok());

    // A test that keeps printing while the file is opened.
    m_fixture->setScenario(kGateway, QStringLiteral("replies 2 0.4\nsleep 0.5\nreplies 50 0.4\n"));
    m_fixture->setScenario(kRemote, QStringLiteral("replies 2 21.5\nsleep 0.5\nreplies 50 21.5\n"));
    auto w = openWindow();
    w->SelezionePing->setSelectedIndex(1);
    w->Button1->click();
    QTRY_VERIFY(w->Risultato1.fieldCount() > 2);
    QTRY_COMPARE(m_fixture->pids(kGateway).size(), 1);
    const qint64 lanPing = m_fixture->pids(kGateway).first();
    const qint64 remotePing = m_fixture->pids(kRemote).first();

    w->OpenDataFile(file);
    QVERIFY(!WindowFixture::processAlive(lanPing));
    QVERIFY(!WindowFixture::processAlive(remotePing));
    QVERIFY(WindowFixture::waitForCompletion(*w));
    QTest::qWait(1500); // what the pings would have printed by now
    QCOMPARE(w->Risultato.text(), lan);
    QCOMPARE(w->Risultato1.text(), remote);
    QCOMPARE(w->ElencoDati1, (QStringList{QStringLiteral("30"), QStringLiteral("31")}));

    // Saved again, the file holds the opened test and nothing of the one that ran.
    const QString again = m_fixture->path(QStringLiteral("again.vnq"));
    m_dialogs.saveAnswers = {again};
    w->Button2->click();
    const TestDataFile::OpenResult reread = TestDataFile::open(again, TestDataFile::fileKey());
    QCOMPARE(reread.status, TestDataFile::OpenResult::Status::Ok);
    QCOMPARE(reread.lan, lan);
    QCOMPARE(reread.wan, remote);
}

void TestWindowRuns::routeWithoutGatewayTestsRemoteOnly()
{
    m_fixture->setRoute(QStringLiteral("default dev ppp0 scope link \n"));
    auto w = openWindow();
    m_fixture->setRoute(QStringLiteral("default via %1 dev eth0 \n").arg(kGateway));
    // No gateway to ping is no reason to quit: the test runs against the remote host.
    QVERIFY(m_dialogs.messages.isEmpty());
    QCOMPARE(w->StatusLabel->text(),
             QStringLiteral("Remote test only: ppp0 has no gateway to ping - Wan address: ") + kRemote);
    w->SelezionePing->setSelectedIndex(0);
    w->Button1->click();
    QCOMPARE(w->LabelStatus->text(), QStringLiteral("Please wait - Remote test only"));
    QVERIFY(WindowFixture::waitForCompletion(*w));
    QCOMPARE(m_fixture->calls(kGateway), QStringList());
    QCOMPARE(w->ElencoDati1.size(), 10);
    QCOMPARE(w->Figures->notesText(), QStringLiteral("Remote test only: ppp0 has no gateway to ping."));
    WindowFixture::screenshot(*w, QStringLiteral("finished-point-to-point"));
}

void TestWindowRuns::stopTestShowsWhatWasCollected()
{
    m_fixture->setScenario(kGateway, QStringLiteral("replies 4 0.4\nhang\n"));
    m_fixture->setScenario(kRemote, QStringLiteral("replies 2 21.5\nlosses 1\nhang\n"));
    auto w = openWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QAction* stop = w->menu()->item(MenuCommand::StopTest);
    w->menu()->updateEnabling();
    QVERIFY(!stop->isEnabled()); // nothing runs yet
    w->SelezionePing->setSelectedIndex(1);
    w->Button1->click();
    QVERIFY(stop->isEnabled());
    QTRY_COMPARE(w->Risultato1.fieldCount(), 4);
    QTRY_COMPARE(w->Risultato.fieldCount(), 5);
    const qint64 lanPing = m_fixture->pids(kGateway).first();
    const qint64 remotePing = m_fixture->pids(kRemote).first();

    QSignalSpy completed(w.get(), &FinestraGrafica::testCompleted);
    QTest::keyClick(w.get(), Qt::Key_Escape);
    // At once: both pings ended, the result on show, the controls back.
    QCOMPARE(completed.size(), 1);
    QVERIFY(!WindowFixture::processAlive(lanPing));
    QVERIFY(!WindowFixture::processAlive(remotePing));
    QVERIFY(w->GroupBox1->isEnabled());
    QVERIFY(!stop->isEnabled());
    QCOMPARE(w->Grafico->titleText(),
             QStringLiteral("LAN: 4 (PL:0-MAX:0.4-MIN:0.4-MED:0.4) - Remote: 3 "
                            "(PL:1-MAX:21.5-MIN:-100-MED:-19)"));
    QCOMPARE(w->Figures->notesText(),
             QStringLiteral("LAN run stopped after 4 of 100 pings.\n"
                            "Remote run stopped after 3 of 100 pings."));
    WindowFixture::screenshot(*w, QStringLiteral("finished-stopped"));

    // Saved like any test, and opened again it shows the same rows.
    const QString file = m_fixture->path(QStringLiteral("stopped.vnq"));
    m_dialogs.saveAnswers = {file};
    w->Button2->click();
    QCOMPARE(m_dialogs.messages.last(), QStringLiteral("All done"));
    FinestraGrafica reopened(m_dialogs);
    reopened.show();
    reopened.OpenDataFile(file);
    QVERIFY(WindowFixture::waitForCompletion(reopened));
    QCOMPARE(reopened.ElencoDati1, w->ElencoDati1);
    QCOMPARE(reopened.ElencoDati, w->ElencoDati);
    // It still says it was stopped, from the file and from the history alike.
    QCOMPARE(reopened.Figures->notesText(), w->Figures->notesText());
    HistoryStore store;
    const QList<HistoryEntry> kept = store.list();
    QVERIFY2(!kept.isEmpty(), qPrintable(store.errorMessage()));
    QVERIFY(kept.first().stopped);
    reopened.OpenHistoryEntry(kept.first().id);
    QVERIFY(WindowFixture::waitForCompletion(reopened));
    QCOMPARE(reopened.Figures->notesText(), w->Figures->notesText());
}

enum class Discard { StartTest, OpenData, CloseWindow, Quit };
Q_DECLARE_METATYPE(Discard)

void TestWindowRuns::throwingARunningTestAwayAsksFirst_data()
{
    QTest::addColumn<Discard>("discard");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("action");

    const struct {
        const char* name;
        Discard discard;
        const char* then;
        const char* action;
    } cases[] = {
        {"Start test", Discard::StartTest, "start a new one", "Start new test"},
        {"Open data", Discard::OpenData, "open a file", "Open"},
        {"closing the window", Discard::CloseWindow, "quit", "Quit"},
        {"Quit", Discard::Quit, "quit", "Quit"},
    };
    for (const auto& c : cases) {
        for (const bool answer : {true, false}) {
            QTest::addRow("%s, %s", c.name, answer ? "stopped" : "cancelled")
                << c.discard << answer << QString::fromLatin1(c.then)
                << QString::fromLatin1(c.action);
        }
    }
}

void TestWindowRuns::throwingARunningTestAwayAsksFirst()
{
    QFETCH(Discard, discard);
    QFETCH(bool, answer);
    QFETCH(QString, then);
    QFETCH(QString, action);

    // A saved test to open, made before the running one.
    const QString file = m_fixture->path(QStringLiteral("earlier.vnq"));
    const auto output = [](const QString& ms) {
        QString text = QStringLiteral("PING 192.0.2.9 (192.0.2.9) 56(84) bytes of data.\n");
        for (int seq = 1; seq <= 10; ++seq)
            text += QStringLiteral("64 bytes from 192.0.2.9: icmp_seq=%1 ttl=64 time=%2 ms\n")
                        .arg(QString::number(seq), ms);
        return text;
    };
    QVERIFY(TestDataFile::save(file, output(QStringLiteral("0.5")), output(QStringLiteral("20")),
                               TestDataFile::fileKey())
                .ok());

    m_fixture->setScenario(kGateway, QStringLiteral("replies 3 0.4\nhang\n"));
    m_fixture->setScenario(kRemote, QStringLiteral("replies 3 21.5\nhang\n"));
    auto w = openWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->SelezionePing->setSelectedIndex(1);
    w->Button1->click();
    QTRY_COMPARE(w->Risultato1.fieldCount(), 4);
    const qint64 remotePing = m_fixture->pids(kRemote).first();
    m_dialogs.questions.clear();
    m_dialogs.actions.clear();
    m_dialogs.confirmAnswers = {answer};
    m_dialogs.openAnswers = {file};

    switch (discard) {
    case Discard::StartTest:
        w->menu()->item(MenuCommand::StartTest)->trigger();
        break;
    case Discard::OpenData:
        // The buttons are disabled while a test runs; the menu item is not.
        w->menu()->item(MenuCommand::Open)->trigger();
        break;
    case Discard::CloseWindow:
        w->close();
        break;
    case Discard::Quit:
        w->menu()->item(MenuCommand::Quit)->trigger();
        break;
    }
    QCOMPARE(m_dialogs.questions,
             QStringList{QStringLiteral("A test is running (3 of 100 pings). Stop it and ") + then +
                         u'?'});
    QCOMPARE(m_dialogs.actions, QStringList{action});

    if (!answer) {
        // Nothing happened: the same pings go on, the window stays, no file was asked for.
        QVERIFY(w->isVisible());
        QVERIFY(w->isTestRunning());
        QVERIFY(WindowFixture::processAlive(remotePing));
        QCOMPARE(m_dialogs.openAnswers, QStringList{file});
        QCOMPARE(m_fixture->pids(kRemote).size(), 1);
        w->StopTest();
        return;
    }
    QTRY_VERIFY(!WindowFixture::processAlive(remotePing));
    switch (discard) {
    case Discard::StartTest:
        QTRY_COMPARE(m_fixture->pids(kRemote).size(), 2); // a new test runs
        QVERIFY(w->isTestRunning());
        w->StopTest();
        break;
    case Discard::OpenData:
        QVERIFY(WindowFixture::waitForCompletion(*w));
        QCOMPARE(w->Figures->sourceText(), QStringLiteral("File: earlier.vnq"));
        break;
    case Discard::CloseWindow:
        QVERIFY(!w->isVisible());
        break;
    case Discard::Quit:
        // Quitting itself is left to the application's event loop, which tests do not run.
        QVERIFY(!w->isTestRunning());
        break;
    }
}

void TestWindowRuns::finishedTestIsLeftWithoutAQuestion()
{
    auto w = openWindow();
    w->Button1->click();
    QVERIFY(WindowFixture::waitForCompletion(*w));
    m_dialogs.questions.clear();
    w->menu()->item(MenuCommand::StartTest)->trigger();
    QVERIFY(w->isTestRunning());
    QVERIFY(WindowFixture::waitForCompletion(*w));
    w->close();
    QVERIFY(!w->isVisible());
    QCOMPARE(m_dialogs.questions, QStringList());
}

void TestWindowRuns::heavyChartZoomsAndNamesPings()
{
    // A Heavy test of an evening line: a wandering Remote time, a burst of losses, a LAN
    // loss now and then.
    QString lan;
    QString remote;
    for (int i = 1; i <= 1000; ++i) {
        lan += i % 211 == 0 ? QStringLiteral("losses 1\n")
                            : QStringLiteral("replies 1 %1\n").arg(0.6 + (i % 5) * 0.15);
        const bool burst = i > 620 && i <= 640;
        remote += burst || i % 97 == 0
                      ? QStringLiteral("losses 1\n")
                      : QStringLiteral("replies 1 %1\n").arg(18.0 + (i % 23) * 1.1 + (i / 50) % 4 * 6.0);
    }
    m_fixture->setScenario(kGateway, lan);
    m_fixture->setScenario(kRemote, remote);
    auto w = openWindow();
    w->resize(1100, 800);
    w->SelezionePing->setSelectedIndex(3);
    w->Button1->click();
    QVERIFY(WindowFixture::waitForCompletion(*w, 60000));
    ResultChart* chart = w->Grafico;
    QCOMPARE(chart->axisRange(Qt::Horizontal), QPointF(1.0, 1000.0));
    QTest::qWait(50);

    // Zoom into the burst with the mouse, then look at one ping.
    const auto at = [chart](double ping, double ms) {
        const QPointF inChart =
            chart->chart()->mapToPosition(QPointF(ping, ms), chart->chart()->series().first());
        return chart->mapFromScene(chart->chart()->mapToScene(inChart));
    };
    QWidget* viewport = chart->viewport();
    const QPoint from = at(580.0, 60.0);
    const QPoint to = at(680.0, -110.0);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QMouseEvent drag(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    QTest::qWait(50);
    QVERIFY(chart->isZoomed());
    const QPointF range = chart->axisRange(Qt::Horizontal);
    QVERIFY2(range.x() > 570.0 && range.y() < 690.0,
             qPrintable(QStringLiteral("%1 to %2").arg(range.x()).arg(range.y())));
    // ping -D gave each row its time, shown in local time.
    const QRegularExpression ping630(
        QStringLiteral("^Ping 630 at [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\nLAN: 0.6 ms\nRemote: lost$"));
    QVERIFY2(ping630.match(chart->pointText(at(630.0, 20.0))).hasMatch(),
             qPrintable(chart->pointText(at(630.0, 20.0))));
    QTest::mouseMove(viewport, at(634.0, 20.0));
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().startsWith(QStringLiteral("Ping 634 at ")) &&
                 QToolTip::text().endsWith(QStringLiteral("\nLAN: 1.2 ms\nRemote: lost")),
             qPrintable(QToolTip::text()));
    // The window with its tooltip, as the user sees them.
    QPixmap shot = w->grab();
    {
        QPainter painter(&shot);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel") && top->isVisible())
                painter.drawPixmap(w->mapFromGlobal(top->pos()), top->grab());
        }
    }
    QVERIFY(shot.save(QStringLiteral(VANTREL_SCREENSHOTS "/finished-heavy-zoomed.png")));

    // Reset zoom from the menu shows the whole test again.
    w->menu()->item(MenuCommand::ResetZoom)->trigger();
    QVERIFY(!chart->isZoomed());
    QCOMPARE(chart->axisRange(Qt::Horizontal), QPointF(1.0, 1000.0));
}

QTEST_MAIN(TestWindowRuns)
#include "tst_window_runs.moc"

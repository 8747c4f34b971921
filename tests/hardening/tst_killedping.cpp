/*
 * Runs the real window against fake ping tools and kills one or both ping processes while they
 * hang. A row's scenarios decide what each fake prints; the test clicks the start button, waits
 * until the expected text is on screen, sends the signal and waits for testCompleted. It then
 * compares the window's row lists, chart and title with the rows that the printed text should
 * give. The fixture is created once and shared by the rows, while init() clears its recorded calls
 * and the dialogs before each of them.
 */
#include "HardeningFixture.h"

#include "engine/PingLine.h"
#include "results/TestSummary.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"

#include <QGroupBox>
#include <QPushButton>

#include <csignal>
#include <sys/types.h>

// A ping process killed halfway through a test, as the system or the user may do: the
// rows it printed so far are classified, and the test completes with them.
class TestKilledPing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void killedRunCompletesTheTest_data();
    void killedRunCompletesTheTest();

private:
    std::unique_ptr<HardeningFixture> m_fixture;
    FakeDialogs m_dialogs;
};

namespace {

const QString kGateway = QString::fromLatin1(kTestGateway);
const QString kRemote = QString::fromLatin1(kTestRemote);
const QString kLoss = QString::fromLatin1(kLossRowText);

QStringList repeated(const QString& row, int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows.append(row);
    return rows;
}

} // namespace

void TestKilledPing::initTestCase()
{
    m_fixture = std::make_unique<HardeningFixture>();
    // A failure here keeps the test function from running, so no real ping is started or killed.
    QVERIFY2(HardeningFixture::toolsAreFake(), "the fake tools must come first on PATH");
}

void TestKilledPing::init()
{
    m_fixture->clearCalls();
    // The window is given this object and the test reads its messages at the end, so those of an
    // earlier row must not remain.
    m_dialogs = FakeDialogs();
}

void TestKilledPing::killedRunCompletesTheTest_data()
{
    QTest::addColumn<QString>("lanScenario");
    QTest::addColumn<QString>("remoteScenario");
    QTest::addColumn<bool>("killLan");
    QTest::addColumn<bool>("killRemote");
    QTest::addColumn<int>("signal");
    // What the killed run printed before it hangs, to be waited for.
    QTest::addColumn<QString>("lanPrinted");
    QTest::addColumn<QString>("remotePrinted");
    QTest::addColumn<QStringList>("lanRows");
    QTest::addColumn<QStringList>("remoteRows");

    // Gives five rows: four replies of 21.5 and one loss. The PING and "ping half done" lines add
    // none; the latter only marks that everything before it has arrived.
    const QString halfway = QStringLiteral("out PING\nreplies 4 21.5\nlosses 1\nout ping half done\nhang\n");
    QTest::newRow("Remote killed")
        << "replies count 0.4\n" << halfway << false << true << SIGKILL << "" << "ping half done\n"
        << repeated(QStringLiteral("0.4"), 10) << repeated(QStringLiteral("21.5"), 4) + QStringList{kLoss};
    QTest::newRow("Remote terminated")
        << "replies count 0.4\n" << halfway << false << true << SIGTERM << "" << "ping half done\n"
        << repeated(QStringLiteral("0.4"), 10) << repeated(QStringLiteral("21.5"), 4) + QStringList{kLoss};
    // The Remote list is complete first; the test waits for the LAN run, then takes its rows.
    QTest::newRow("LAN killed")
        << "replies 3 0.6\nout ping half done\nhang\n" << "replies count 20\n" << true << false << SIGKILL
        << "ping half done\n" << "" << repeated(QStringLiteral("0.6"), 3) << repeated(QStringLiteral("20"), 10);
    // A reply cut off before its line feed is a line too.
    QTest::newRow("both killed in the middle of a line")
        << "replies 2 0.5\noutn 64 bytes from gw: icmp_seq=3 ttl=64 time=0.75 ms\nhang\n"
        << "losses 2\noutn 64 bytes from remote: icmp_seq=3 ttl=64 time=33 ms\nhang\n" << true << true
        << SIGKILL << "time=0.75 ms" << "time=33 ms"
        << QStringList{QStringLiteral("0.5"), QStringLiteral("0.5"), QStringLiteral("0.75")}
        << QStringList{kLoss, kLoss, QStringLiteral("33")};
    // With no text to wait for, the kill follows as soon as the process is known, and the Remote
    // side must end with an empty list.
    QTest::newRow("Remote killed before printing anything")
        << "replies count 0.4\n" << "hang\n" << false << true << SIGKILL << "" << ""
        << repeated(QStringLiteral("0.4"), 10) << QStringList();
}

void TestKilledPing::killedRunCompletesTheTest()
{
    QFETCH(QString, lanScenario);
    QFETCH(QString, remoteScenario);
    QFETCH(bool, killLan);
    QFETCH(bool, killRemote);
    QFETCH(int, signal);
    QFETCH(QString, lanPrinted);
    QFETCH(QString, remotePrinted);
    QFETCH(QStringList, lanRows);
    QFETCH(QStringList, remoteRows);
    m_fixture->setScenario(kGateway, lanScenario);
    m_fixture->setScenario(kRemote, remoteScenario);

    FinestraGrafica w(m_dialogs);
    w.show();
    w.Event_Opening();
    w.SelezionePing->setSelectedIndex(0);
    // Connected before the click, so that no completion can be missed.
    QSignalSpy completed(&w, &FinestraGrafica::testCompleted);
    w.Button1->click();
    QTRY_COMPARE(m_fixture->pids(kGateway).size(), 1);
    QTRY_COMPARE(m_fixture->pids(kRemote).size(), 1);

    if (killLan) {
        // Killing before the text has reached the window could lose rows that the comparison
        // expects.
        if (!lanPrinted.isEmpty())
            QTRY_VERIFY(w.Risultato.text().endsWith(lanPrinted));
        // A result of 0 shows that the process still existed when it was signalled.
        QCOMPARE(::kill(pid_t(m_fixture->pids(kGateway).first()), signal), 0);
    }
    // When both are to die, Remote is still hanging at this point, so the test cannot have
    // completed yet.
    if (killRemote) {
        if (!remotePrinted.isEmpty())
            QTRY_VERIFY(w.Risultato1.text().endsWith(remotePrinted));
        QCOMPARE(::kill(pid_t(m_fixture->pids(kRemote).first()), signal), 0);
    }
    // wait() needs a new emission after it starts. No events are processed between the last kill
    // and this line, so the signal cannot have come too early.
    QVERIFY(completed.wait(15000));
    QCOMPARE(completed.size(), 1);

    // In the row cut off in the middle of a line, LAN printed two replies and an unfinished third,
    // so 0.5, 0.5 and 0.75 are expected.
    QCOMPARE(w.ElencoDati, lanRows);
    QCOMPARE(w.ElencoDati1, remoteRows);
    QVERIFY(w.GroupBox1->isEnabled());
    QVERIFY(w.Grafico->isVisible());
    QCOMPARE(w.Grafico->titleText(), summarize(lanRows, remoteRows).text);
    // Each row gives one chart value, losses included, and the two sides may differ in length: 3
    // and 10 when only LAN is killed.
    QCOMPARE(w.PingLoc.size(), lanRows.size());
    QCOMPARE(w.PingRemote.size(), remoteRows.size());
    // A killed ping must not bring up a message to the user.
    QVERIFY(m_dialogs.messages.isEmpty());
}

QTEST_MAIN(TestKilledPing)
#include "tst_killedping.moc"

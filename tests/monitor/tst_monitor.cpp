// The monitor in process, with the fake ping and ip: each line read as it arrives with the
// rules of a test, the sliding window, pings that die, and a gateway that changes.

#include "RecordingSink.h"
#include "../support/FakeTools.h"

#include "core/PingSample.h"
#include "engine/ContinuousPing.h"
#include "metrics/MonitorMetrics.h"
#include "monitor/Monitor.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

// The fake tools keep scenarios, calls and pids by target address, so these constants also serve
// as the keys for setting up a ping and for asking about it.
const QString kGateway = QLatin1String(kFakeGateway);
const QString kOtherGateway = QStringLiteral("192.0.2.9");
const QString kRemote = QStringLiteral("198.51.100.7");
// Generous: CI machines are shared and noisy.
constexpr int kWaitMs = 30000;
// Stands in a window for a request without a reply. Expected lists are compared with it and losses
// counted by it, so it has to compare equal to itself.
constexpr double kLoss = kLossSample;

// A scenario line that makes the fake ping print one reply from kRemote. The time is passed as
// text so that a row fixes the exact digits printed; tail follows the unit, as in " (DUP!)".
QString reply(int sequence, const QString& ms, const QString& tail = {})
{
    return QStringLiteral("out 64 bytes from %1: icmp_seq=%2 ttl=64 time=%3 ms%4\n")
        .arg(kRemote)
        .arg(sequence)
        .arg(ms, tail);
}

} // namespace

class TestMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void readsLinesAsATestDoes_data();
    void readsLinesAsATestDoes();
    void firstRequestLostWithItsRunStart();
    void dyingPingWaitsLongerEachTime();
    void changedGatewayMovesTheLanPing();
    void remoteHostThatIsTheGatewayKeepsItsSeries();
    void providerHopIsAThirdTarget();

private:
    // Names the gateway outright. Tests that want it looked up from the route clear it first, and
    // the interval of 0.2 comes back as "-i 0.2" in the recorded calls.
    MonitorSettings settings() const
    {
        MonitorSettings s;
        s.remoteHost = kRemote;
        s.gateway = kGateway;
        s.intervalSeconds = 0.2;
        return s;
    }

    // Shared by all tests, so whatever a test changes here lasts until init() or the test itself
    // sets it back.
    std::unique_ptr<FakeTools> m_tools;
};

void TestMonitor::initTestCase()
{
    m_tools = std::make_unique<FakeTools>();
    QVERIFY2(FakeTools::fakeToolsFirst(), "the fake ping and ip must come first on PATH");
}

// Runs before every test and every data row. Forgetting earlier calls matters because tests wait
// for exact numbers of pids, and the quiet, endless pings let a test script just the address it is
// about.
void TestMonitor::init()
{
    m_tools->clearCalls();
    m_tools->setRoute(QStringLiteral("default via %1 dev eth0 \n").arg(kGateway));
    m_tools->setScenario(kGateway, QStringLiteral("hang\n"));
    m_tools->setScenario(kOtherGateway, QStringLiteral("hang\n"));
    m_tools->setScenario(kRemote, QStringLiteral("hang\n"));
}

void TestMonitor::readsLinesAsATestDoes_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<qint64>("requests");
    QTest::addColumn<qint64>("replies");
    QTest::addColumn<qint64>("duplicates");
    // Oldest first, with kLoss where a request has no reply. The counts before it cover the whole
    // run, so they can exceed the window's length.
    QTest::addColumn<QList<double>>("window"); // of the last 4 requests

    // The LL suffixes are needed: a value must have exactly the type of its column, here qint64,
    // or the row is refused.
    QTest::newRow("replies") << QStringLiteral("replies 3 1.5\n") << 3LL << 3LL << 0LL
                             << QList<double>{1.5, 1.5, 1.5};
    // A reply after its "no answer yet" line answers its request: no loss, no extra request.
    QTest::newRow("late reply") << QStringLiteral("replies 1 2\nlosses 1\n") + reply(2, "1200")
                                << 2LL << 2LL << 0LL << QList<double>{2, 1200};
    // Requests 2 and 3 are never answered, and reply 4 does not make up for them: 4 sent, 2
    // replies.
    QTest::newRow("lost for good") << QStringLiteral("replies 1 2\nlosses 2\nreplies 1 3\n") << 4LL
                                   << 2LL << 0LL << QList<double>{2, kLoss, kLoss, 3};
    // Request 2 is answered after 3 ms and again after 3.5 ms. The second answer raises only the
    // duplicates, and the window keeps the first time.
    QTest::newRow("duplicate") << QStringLiteral("replies 2 3\n") + reply(2, "3.5", " (DUP!)")
                               << 2LL << 2LL << 1LL << QList<double>{3, 3};
    // Requests that printed nothing between two that did were sent, and lost.
    QTest::newRow("unprinted requests") << reply(1, "1") + reply(4, "1") << 4LL << 2LL << 0LL
                                        << QList<double>{1, kLoss, kLoss, 1};
    // The error line names request 1, which proves it was sent; an answer from another machine is
    // still a loss.
    QTest::newRow("ICMP error")
        << QStringLiteral("out From 192.0.2.1 icmp_seq=1 Destination Host Unreachable\n") << 1LL
        << 0LL << 0LL << QList<double>{kLoss};
    // A run that starts at 0 has sent 2 requests by number 1, where a run starting at 1 would have
    // sent one.
    QTest::newRow("numbered from 0") << reply(0, "4") + reply(1, "5") << 2LL << 2LL << 0LL
                                     << QList<double>{4, 5};
    // The two oldest of six replies leave the window but stay in the totals.
    QTest::newRow("window keeps the last") << QStringLiteral("replies 5 1\nreplies 1 2\n") << 6LL
                                           << 6LL << 0LL << QList<double>{1, 1, 1, 2};
    // Requests are numbered in 16 bits: after 65535 comes 0, and counting goes on.
    QTest::newRow("numbers wrap after 65535")
        << reply(65534, "1") + reply(65535, "1") + reply(0, "2") + reply(1, "3") << 65537LL << 4LL
        << 0LL << QList<double>{1, 1, 2, 3};
    // The reply to 65535 comes after that to 0 and must still find its own place. The window holds
    // 65533, which printed nothing, then 65534, 65535 and 0; counted from 1, number 0 is request
    // 65536.
    QTest::newRow("late reply across the wrap")
        << reply(65534, "1") + QStringLiteral("out no answer yet for icmp_seq=65535\n") +
               reply(0, "2") + reply(65535, "1200")
        << 65536LL << 3LL << 0LL << QList<double>{kLoss, 1, 1200, 2};
    // Neither the header nor the error text carries a sequence number, so nothing may be counted.
    QTest::newRow("no request named") << QStringLiteral("out PING x (198.51.100.7) 56(84) bytes of "
                                                        "data.\nerr ping: something odd\n")
                                      << 0LL << 0LL << 0LL << QList<double>{};
}

void TestMonitor::readsLinesAsATestDoes()
{
    QFETCH(QString, scenario);
    QFETCH(qint64, requests);
    QFETCH(qint64, replies);
    QFETCH(qint64, duplicates);
    QFETCH(QList<double>, window);

    // The closing hang keeps the ping alive after its lines; if it ended, the monitor would start
    // it again and the restarts would not be 0.
    m_tools->setScenario(kRemote, scenario + QStringLiteral("hang\n"));
    // Declared before the monitor, which is given its address, so that it is destroyed after it.
    // The other tests keep this order too.
    RecordingSink sink;
    MonitorSettings s = settings();
    // 4 seconds at one request a second make the window of 4 requests that the rows expect.
    s.windowSeconds = 4;
    s.intervalSeconds = 1;
    Monitor monitor(s, &sink);
    monitor.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_tools->pids(kRemote).size(), 1, kWaitMs);
    // In the late reply row the request count can already be 2 before the reply arrives, so it is
    // the window {2, 1200} that shows the last line has been read.
    QTRY_COMPARE_WITH_TIMEOUT(monitor.windowSamples(ConnectionTest::Side::Remote), window, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(sink.remote.requests, requests, kWaitMs);
    QCOMPARE(sink.remote.replies, replies);
    QCOMPARE(sink.remote.duplicates, duplicates);
    QCOMPARE(sink.remote.restarts, 0);
    QCOMPARE(sink.remote.host, kRemote);
    // The verdict's figures are the window's.
    QCOMPARE(monitor.windowInsight().remote.sent, int(window.size()));
    QCOMPARE(monitor.windowInsight().remote.losses, int(window.count(kLoss)));
}

void TestMonitor::firstRequestLostWithItsRunStart()
{
    // ping -l 2 sends a run's first two requests together, so the first one's "no answer
    // yet" comes at once: it was sent then, not an interval before, when no ping ran. Later
    // loss lines still come an interval after their request.
    m_tools->setScenario(kRemote,
                         QStringLiteral("out [1797200000.500000] no answer yet for icmp_seq=1\n"
                                        "out [1797200000.500300] 64 bytes from 198.51.100.7: "
                                        "icmp_seq=1 ttl=64 time=0.250 ms\n"
                                        "out [1797200001.500000] no answer yet for icmp_seq=2\n"
                                        "hang\n"));
    RecordingSink sink;
    MonitorSettings s = settings();
    // The expected send times below are worked out with this interval of one second.
    s.intervalSeconds = 1;
    Monitor monitor(s, &sink);
    monitor.start();
    QTRY_COMPARE_WITH_TIMEOUT(sink.remote.requests, 2LL, kWaitMs);
    // The first loss line is stamped 1797200000.5 and taken as it is; the second is stamped
    // 1797200001.5, less the interval of 1 s. Both give 1797200000500 ms, as fits two requests
    // sent together.
    QCOMPARE(sink.remote.sentAtMs,
             (QList<std::optional<qint64>>{1797200000500LL, 1797200000500LL}));
    // The reply to request 1 follows its loss line, so it adds a reply but neither a request nor a
    // send time.
    QCOMPARE(sink.remote.replies, 1LL);
}

void TestMonitor::dyingPingWaitsLongerEachTime()
{
    // The scenario holds for every run, so each new ping dies like the one before.
    m_tools->setScenario(kRemote, QStringLiteral("err ping: sendmsg: Network is unreachable\nexit 2\n"));
    RecordingSink sink;
    Monitor monitor(settings(), &sink);
    // Set up before start() so that no line logged during the start is missed.
    QSignalSpy logged(&monitor, &Monitor::logged);
    monitor.start();
    // 1 s, then 2 s: three runs within about three seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_tools->pids(kRemote).size(), 3, kWaitMs);
    QStringList lines;
    for (const QList<QVariant>& args : logged) {
        if (args.first().toString().startsWith(QStringLiteral("Remote ")))
            lines.append(args.first().toString());
    }
    const QString said = QStringLiteral(
        "Remote ping of 198.51.100.7 ended with exit code 2: ping: sendmsg: Network is "
        "unreachable; starting it again in %1 s");
    // The third run may have died as well by now, so there can be more than two lines; the first
    // two carry the waits of 1 s and 2 s.
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines[0], said.arg(1));
    QCOMPARE(lines[1], said.arg(2));
    // No events are handled between collecting the lines and reading the count, so the two match
    // however many runs have died.
    QCOMPARE(sink.remote.restarts, lines.size());
    QCOMPARE(sink.lan.restarts, 0);
    // It never ends the monitor: the LAN side goes on.
    QVERIFY(monitor.ping(ConnectionTest::Side::Lan).isRunning());
}

void TestMonitor::changedGatewayMovesTheLanPing()
{
    RecordingSink sink;
    MonitorSettings s = settings();
    // With no gateway named, the monitor takes it from the default route that init() set, and
    // keeps looking every 200 ms.
    s.gateway.clear();
    s.gatewayRecheckMs = 200;
    Monitor monitor(s, &sink);
    QSignalSpy logged(&monitor, &Monitor::logged);
    monitor.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_tools->pids(kGateway).size(), 1, kWaitMs);
    const qint64 first = m_tools->pids(kGateway).first();
    QCOMPARE(sink.lan.host, kGateway);
    // Finding the first gateway is not a change.
    QCOMPARE(sink.gatewayChanges, 0);

    m_tools->setRoute(QStringLiteral("default via %1 dev wlan0 \n").arg(kOtherGateway));
    QTRY_COMPARE_WITH_TIMEOUT(m_tools->pids(kOtherGateway).size(), 1, kWaitMs);
    // The old ping has to be gone, not just joined by a new one, or both gateways would be pinged
    // at once.
    QTRY_VERIFY_WITH_TIMEOUT(!FakeTools::processAlive(first), kWaitMs);
    QCOMPARE(sink.lan.host, kOtherGateway);
    QCOMPARE(sink.gatewayChanges, 1);
    // Exactly one run, with the interval from the settings: -D stamps each line, -n keeps
    // addresses numeric, -O prints the "no answer yet" lines, and -l 2 lets two requests go out at
    // once.
    QCOMPARE(m_tools->calls(kOtherGateway), QStringList{"-D -n -O -l 2 -i 0.2 192.0.2.9"});
    // A change is no death.
    QCOMPARE(sink.lan.restarts, 0);
    // Searches all lines, since other messages may come before or after this one.
    bool saidChange = false;
    for (const QList<QVariant>& args : logged)
        saidChange |= args.first().toString() ==
                      "gateway changed from 192.0.2.1 to 192.0.2.9; the LAN ping starts again";
    QVERIFY(saidChange);

    // No default route any more: the LAN side rests, the remote side goes on.
    const qint64 second = m_tools->pids(kOtherGateway).first();
    m_tools->removeRoute();
    QTRY_VERIFY_WITH_TIMEOUT(sink.lan.dropped, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!FakeTools::processAlive(second), kWaitMs);
    // Losing the gateway counts as a change too: one for the move, one for the loss.
    QCOMPARE(sink.gatewayChanges, 2);
    QVERIFY(monitor.ping(ConnectionTest::Side::Remote).isRunning());
    QCOMPARE(logged.last().first().toString(),
             QStringLiteral("no gateway to ping (no default route): the LAN side waits; looking "
                            "again in 0.2 s"));

    // The pids are then checked without waiting, so stop() must not return before its pings have
    // ended.
    monitor.stop();
    for (const qint64 pid : m_tools->pids(kRemote))
        QVERIFY(!FakeTools::processAlive(pid));
}

void TestMonitor::remoteHostThatIsTheGatewayKeepsItsSeries()
{
    // Both sides ping one address, each counting its own; the gateway then moves away.
    const QString header = QStringLiteral("out PING %1 (%1) 56(84) bytes of data.\n");
    // Scenarios go by address, so the LAN ping and the remote ping both play this one, and each
    // side should count its own 3 requests.
    m_tools->setScenario(kGateway, header.arg(kGateway) + QStringLiteral("replies 3 1\nhang\n"));
    m_tools->setScenario(kOtherGateway,
                         header.arg(kOtherGateway) + QStringLiteral("replies 2 1\nhang\n"));
    MonitorMetrics metrics;
    MonitorSettings s = settings();
    s.remoteHost = kGateway;
    s.gateway.clear();
    s.gatewayRecheckMs = 200;
    Monitor monitor(s, &metrics);
    monitor.start();
    // Only the role label tells the two series apart. The line break after the value belongs to
    // the match: without it, a count of 3 would also be found in 30.
    const QString series =
        QStringLiteral("smokeping_requests_total{host=\"%1\",ip=\"%1\",role=\"%2\","
                       "source=\"\"} %3\n");
    const QString lanBefore = series.arg(kGateway, QStringLiteral("gateway")).arg(3);
    const QString remote = series.arg(kGateway, QStringLiteral("remote")).arg(3);
    // Reads the metrics anew at each call, so the waiting checks below see fresh text every time
    // they try.
    const auto text = [&metrics] { return QString::fromStdString(metrics.exposition()); };
    QTRY_VERIFY2_WITH_TIMEOUT(text().contains(lanBefore) && text().contains(remote),
                              qPrintable(text()), kWaitMs);

    m_tools->setRoute(QStringLiteral("default via %1 dev wlan0 \n").arg(kOtherGateway));
    // The new gateway's scenario has 2 replies, and its series starts from nothing; carried over
    // from the old one it would read 5.
    const QString lanAfter = series.arg(kOtherGateway, QStringLiteral("gateway")).arg(2);
    QTRY_VERIFY2_WITH_TIMEOUT(text().contains(lanAfter), qPrintable(text()), kWaitMs);
    // Still 3: removing the old gateway's series must not take the remote one with the same host
    // and ip, and a restarted remote ping would have counted past 3.
    QVERIFY2(text().contains(remote), qPrintable(text()));
    QVERIFY2(!text().contains(lanBefore), qPrintable(text()));
    QVERIFY2(text().contains(
                 QStringLiteral("vantrel_target_info{host=\"%1\",ip=\"%1\",role=\"remote\"} 1")
                     .arg(kGateway)),
             qPrintable(text()));
    monitor.stop();
}

void TestMonitor::providerHopIsAThirdTarget()
{
    // The hop beyond the gateway is found once the gateway is known, pinged without end
    // beside the others, and judged with them.
    const QString hop = QStringLiteral("203.0.113.2");
    m_tools->setProviderHop(true);
    // init() does not reset this switch, and a failed check returns early, so a guard turns it off
    // for the tests that follow.
    const auto restore = qScopeGuard([this] { m_tools->setProviderHop(false); });
    // Hop 1 is the gateway and hop 3 the remote host itself, which leaves hop 2 as the provider's.
    m_tools->setTrace(QStringLiteral(" 1:  %1  0.1ms\n 2:  %2  8.1ms\n 3:  %3  20.0ms reached\n")
                          .arg(kGateway, hop, kRemote));
    QString hopRun;
    // Written out here because reply() names kRemote as the sender.
    for (int i = 1; i <= 30; ++i)
        hopRun += QStringLiteral("out 64 bytes from %1: icmp_seq=%2 ttl=64 time=8.5 ms\n").arg(hop).arg(i);
    m_tools->setScenario(hop, hopRun + QStringLiteral("hang\n"));
    RecordingSink sink;
    Monitor monitor(settings(), &sink);
    QSignalSpy logged(&monitor, &Monitor::logged);
    monitor.start();
    QTRY_COMPARE_WITH_TIMEOUT(sink.provider.host, hop, kWaitMs);
    QCOMPARE(Monitor::roleName(ConnectionTest::Side::Provider), QStringLiteral("provider"));
    QTRY_COMPARE_WITH_TIMEOUT(sink.provider.requests, 30, kWaitMs);
    QCOMPARE(sink.provider.replies, 30);
    QCOMPARE(m_tools->calls(hop), QStringList{"-D -n -O -l 2 -i 0.2 203.0.113.2"});
    // The verdict is told apart from the counts and may follow them, so it is waited for even
    // though all 30 requests are in.
    QTRY_VERIFY_WITH_TIMEOUT(sink.last.providerTested, kWaitMs);
    QCOMPARE(sink.last.providerHop, hop);
    bool said = false;
    for (const QList<QVariant>& args : logged)
        said |= args.first().toString() == "provider's first hop: 203.0.113.2; its ping starts";
    QVERIFY(said);
    monitor.stop();
    for (const qint64 pid : m_tools->pids(hop))
        QVERIFY(!FakeTools::processAlive(pid));
}

// Provides an event loop without needing a display; the monitor's processes and the waiting checks
// depend on it.
QTEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"

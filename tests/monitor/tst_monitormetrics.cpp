// The metrics of a monitor: smokeping_prober's series with its exact names, types, label
// keys and buckets, the vantrel_ series, and how a changed target replaces its series.

#include "../storage/SpecialFiles.h"
#include "../support/HttpGet.h"

#include "metrics/MetricsListener.h"
#include "metrics/MonitorMetrics.h"
#include "metrics/TextfileWriter.h"
#include "results/Insight.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <vector>

namespace {

using Side = ConnectionTest::Side;

// Hands the page over as a QString, so the tests can search it as text and with regular
// expressions.
QString exposition(const MonitorMetrics& metrics)
{
    return QString::fromStdString(metrics.exposition());
}

// The "le" bounds of a histogram's series, in order.
QStringList bucketBounds(const QString& text, const QString& series)
{
    // With more than one target on the page the bounds of each would follow one another in this
    // list, so a caller sets up a single target first.
    QStringList bounds;
    // The series name is escaped to be taken literally. "[^}]*" keeps a match inside one label
    // set, and the closing brace right after the captured value means "le" has to be the last
    // label.
    const QRegularExpression bucket(QRegularExpression::escape(series) +
                                    QStringLiteral("_bucket\\{[^}]*le=\"([^\"]+)\"\\}"));
    for (auto it = bucket.globalMatch(text); it.hasNext();)
        bounds.append(it.next().captured(1));
    return bounds;
}

} // namespace

// Checks the metrics page and the two ways it leaves the process, over HTTP and as a text file, by
// comparing text, status lines and file modes with literal expectations. Qt Test runs a function
// once for each row of the slot with the same name plus "_data", and QFETCH reads that row's
// columns by name. Each test builds its own metrics, listener or writer, so no test depends on
// another having run. A failed QVERIFY or QCOMPARE returns from the function at once, which is why
// sockets and threads here are released by guards, destructors or a join placed before the check.
class TestMonitorMetrics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seriesTypes_data();
    void seriesTypes();
    void bucketsAreSmokepingProbers();
    void pingSeriesCarryItsLabels();
    void changedTargetReplacesItsSeries();
    void oneAddressInTwoRolesKeepsTwoSeries();
    void scrapeNeverSplitsARequestFromItsReply();
    void windowVerdictIsOneGaugePerKind();
    void listenAddresses_data();
    void listenAddresses();
    void pageHoldsTheMonitorsSeriesOnly();
    void idleConnectionsNeverHoldUpAScrape();
    void slowClientsNeverHoldUpAScrape_data();
    void oddRequestsGetAPlainAnswer_data();
    void oddRequestsGetAPlainAnswer();
    void slowClientsNeverHoldUpAScrape();
    void textfileReplacesLinksAndKeepsNarrowModes_data();
    void textfileReplacesLinksAndKeepsNarrowModes();
    void textfileRefusesWhatIsNotARegularFile_data();
    void textfileRefusesWhatIsNotARegularFile();
};

void TestMonitorMetrics::seriesTypes_data()
{
    // The column names have to match the QFETCH names in seriesTypes(), since Qt Test looks them
    // up by text while the test runs.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    // smokeping_prober's own, so its dashboards and rules work unchanged.
    QTest::newRow("requests") << "smokeping_requests_total"
                              << "counter";
    QTest::newRow("responses") << "smokeping_response_duration_seconds"
                               << "histogram";
    QTest::newRow("duplicates") << "smokeping_response_duplicates_total"
                                << "counter";
    // What only Vantrel knows.
    QTest::newRow("targets") << "vantrel_target_info"
                             << "gauge";
    QTest::newRow("verdict") << "vantrel_verdict"
                             << "gauge";
    QTest::newRow("loss run") << "vantrel_longest_loss_run"
                              << "gauge";
    QTest::newRow("restarts") << "vantrel_ping_restarts_total"
                              << "counter";
    QTest::newRow("gateway changes") << "vantrel_gateway_changes_total"
                                     << "counter";
    QTest::newRow("build") << "vantrel_build_info"
                           << "gauge";
}

void TestMonitorMetrics::seriesTypes()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    MonitorMetrics metrics;
    // One target is set first, so the families labelled by target have a series to show.
    metrics.targetChanged(Side::Remote, QStringLiteral("example.net"), QStringLiteral("192.0.2.7"));
    const QString text = exposition(metrics);
    // The line feed ends the match at the end of the type, and on failure the whole page is
    // printed.
    QVERIFY2(text.contains(QStringLiteral("# TYPE %1 %2\n").arg(name, type)), qPrintable(text));
}

void TestMonitorMetrics::bucketsAreSmokepingProbers()
{
    MonitorMetrics metrics;
    // A single target, so bucketBounds() returns one histogram's bounds and the count below holds.
    metrics.targetChanged(Side::Lan, QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.1"));
    // As its documentation lists them.
    const QStringList documented =
        QStringLiteral("5e-05,0.0001,0.0002,0.0004,0.0008,0.0016,0.0032,0.0064,0.0128,0.0256,"
                       "0.0512,0.1024,0.2048,0.4096,0.8192,1.6384,3.2768,6.5536,13.1072,26.2144")
            .split(u',');
    const QStringList bounds =
        bucketBounds(exposition(metrics), QStringLiteral("smokeping_response_duration_seconds"));
    // Each documented bound is twice the one before, from 0.00005 s up to 0.00005 * 2^19 = 26.2144
    // s, which makes 20, and +Inf is the 21st. The size is compared first because the loop indexes
    // bounds by the documented list.
    QCOMPARE(bounds.size(), documented.size() + 1);
    QCOMPARE(bounds.last(), QStringLiteral("+Inf"));
    // Compared as numbers, since one value can be spelled two ways, such as 5e-05 and 0.00005.
    for (qsizetype i = 0; i < documented.size(); ++i)
        QCOMPARE(bounds[i].toDouble(), documented[i].toDouble());
}

void TestMonitorMetrics::pingSeriesCarryItsLabels()
{
    MonitorMetrics metrics;
    metrics.targetChanged(Side::Remote, QStringLiteral("example.net"), QStringLiteral("192.0.2.7"));
    // Three requests and one answer of 12.3 ms in a single call. The replied() call after it adds
    // a second answer without a request, so the page shows 3 requests and 2 replies.
    metrics.requestsSent(Side::Remote, 3, 0.0123);
    metrics.replied(Side::Remote, 0.0001);
    metrics.duplicateReplied(Side::Remote);
    // The LAN side has no target in this test, yet its restart counts: that series is labelled by
    // role alone, and a role exists without an address.
    metrics.pingRestarted(Side::Lan);
    metrics.gatewayChanged();
    // The provider's first hop: smokeping series under its address, and its role.
    metrics.targetChanged(Side::Provider, QStringLiteral("203.0.113.2"),
                          QStringLiteral("203.0.113.2"));
    // No reply time means four requests went out and no answer is recorded with them.
    metrics.requestsSent(Side::Provider, 4, std::nullopt);
    const QString text = exposition(metrics);
    // The label keys appear in alphabetical order and source is present though empty; the
    // comparison is by text, so another order or a left-out label would fail.
    const QString labels =
        QStringLiteral("{host=\"example.net\",ip=\"192.0.2.7\",role=\"remote\",source=\"\"}");
    // Each line is matched with its line feed, so a count of 3 cannot pass as the start of 30.
    // Roles that never restarted still show 0, and the version in the build line is a literal that
    // has to change together with the program's.
    for (const QString& line :
         {QStringLiteral("smokeping_requests_total") + labels + QStringLiteral(" 3"),
          QStringLiteral("smokeping_response_duration_seconds_count") + labels +
              QStringLiteral(" 2"),
          QStringLiteral("smokeping_response_duplicates_total") + labels + QStringLiteral(" 1"),
          QStringLiteral(
              "vantrel_target_info{host=\"example.net\",ip=\"192.0.2.7\",role=\"remote\"} 1"),
          QStringLiteral("vantrel_ping_restarts_total{role=\"gateway\"} 1"),
          QStringLiteral("vantrel_ping_restarts_total{role=\"remote\"} 0"),
          QStringLiteral("vantrel_ping_restarts_total{role=\"provider\"} 0"),
          QStringLiteral(
              "vantrel_target_info{host=\"203.0.113.2\",ip=\"203.0.113.2\",role=\"provider\"} 1"),
          QStringLiteral("smokeping_requests_total{host=\"203.0.113.2\",ip=\"203.0.113.2\","
                         "role=\"provider\",source=\"\"} 4"),
          QStringLiteral("vantrel_gateway_changes_total 1"),
          QStringLiteral("vantrel_build_info{version=\"2026.4.1\"} 1")})
        QVERIFY2(text.contains(line + u'\n'), qPrintable(line + QStringLiteral("\n---\n") + text));
    // 0.1 ms falls in the 0.0001 bucket, 12.3 ms in the 0.0128 one.
    QVERIFY(text.contains(QStringLiteral(
        "smokeping_response_duration_seconds_bucket{host=\"example.net\",ip=\"192.0.2.7\","
        "role=\"remote\",source=\"\",le=\"0.0001\"} 1\n")));
    // Buckets are cumulative: the 0.0128 one holds the 12.3 ms reply and the 0.1 ms reply counted
    // above, hence 2.
    QVERIFY(text.contains(QStringLiteral(
        "smokeping_response_duration_seconds_bucket{host=\"example.net\",ip=\"192.0.2.7\","
        "role=\"remote\",source=\"\",le=\"0.0128\"} 2\n")));
}

void TestMonitorMetrics::changedTargetReplacesItsSeries()
{
    MonitorMetrics metrics;
    // The side called Lan in the code appears on the page as the role "gateway".
    metrics.targetChanged(Side::Lan, QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.1"));
    metrics.requestsSent(Side::Lan, 5, std::nullopt);
    metrics.targetChanged(Side::Lan, QStringLiteral("192.0.2.9"), QStringLiteral("192.0.2.9"));
    metrics.requestsSent(Side::Lan, 2, std::nullopt);
    QString text = exposition(metrics);
    // The old address may appear nowhere, neither in a counter nor in the target info. The new one
    // ends in 9, so it does not contain the old one as a substring.
    QVERIFY(!text.contains(QStringLiteral("192.0.2.1")));
    // The count starts again for the new address: 2, not 5 + 2 = 7.
    QVERIFY(
        text.contains(QStringLiteral("smokeping_requests_total{host=\"192.0.2.9\",ip=\"192.0.2.9\","
                                     "role=\"gateway\",source=\"\"} 2\n")));
    // No gateway at all: no gateway series, and nothing counted for it.
    metrics.targetDropped(Side::Lan);
    // Counting for a side without a target has to be harmless and must not bring the dropped
    // series back.
    metrics.requestsSent(Side::Lan, 1, std::nullopt);
    text = exposition(metrics);
    QVERIFY(!text.contains(QStringLiteral("192.0.2.9")));
    // Series labelled by role alone may still name the gateway with a value of 0, so only a value
    // that starts with 1, the request just sent, is ruled out.
    QVERIFY(!text.contains(QStringLiteral("role=\"gateway\"} 1")));
}

// A remote host that is the gateway: each side counts in its own series, and the gateway
// moving away takes only its own.
void TestMonitorMetrics::oneAddressInTwoRolesKeepsTwoSeries()
{
    MonitorMetrics metrics;
    const QString shared = QStringLiteral("10.9.8.7");
    // Both sides get the same host and address, so the role label is all that keeps their series
    // apart.
    metrics.targetChanged(Side::Lan, shared, shared);
    metrics.targetChanged(Side::Remote, shared, shared);
    metrics.requestsSent(Side::Lan, 5, 0.001);
    metrics.requestsSent(Side::Remote, 3, 0.02);
    QString text = exposition(metrics);
    // A template for the two checks: %1 takes the role and %2 the request count.
    const QString series =
        QStringLiteral("smokeping_requests_total{host=\"10.9.8.7\",ip=\"10.9.8.7\","
                       "role=\"%1\",source=\"\"} %2\n");
    QVERIFY2(text.contains(series.arg(QStringLiteral("gateway")).arg(5)), qPrintable(text));
    QVERIFY2(text.contains(series.arg(QStringLiteral("remote")).arg(3)), qPrintable(text));

    // From here the gateway first moves and then disappears while the remote side goes on
    // counting, so a removal that went by address alone would show up in the totals below.
    metrics.targetChanged(Side::Lan, QStringLiteral("10.9.8.9"), QStringLiteral("10.9.8.9"));
    metrics.requestsSent(Side::Remote, 2, 0.02);
    metrics.replied(Side::Remote, 0.03);
    metrics.duplicateReplied(Side::Remote);
    metrics.targetDropped(Side::Lan);
    metrics.requestsSent(Side::Remote, 1, std::nullopt);
    text = exposition(metrics);
    // The remote side sent 3 + 2 + 1 = 6 requests across both gateway changes, so its counter was
    // not restarted by them.
    QVERIFY2(text.contains(series.arg(QStringLiteral("remote")).arg(6)), qPrintable(text));
    // The source label is part of the pattern because only the smokeping series carry it; the
    // series labelled by role alone may still name the gateway.
    QVERIFY2(!text.contains(QStringLiteral("role=\"gateway\",source")), qPrintable(text));
    // Three replies: 0.02 s with the first three requests, 0.02 s with the next two, and 0.03 s
    // reported by itself. The duplicate is counted in its own series and does not raise this
    // number.
    QVERIFY2(
        text.contains(QStringLiteral("smokeping_response_duration_seconds_count{host=\"10.9.8.7\","
                                     "ip=\"10.9.8.7\",role=\"remote\",source=\"\"} 3\n")),
        qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("smokeping_response_duplicates_total{host=\"10.9.8.7\","
                                          "ip=\"10.9.8.7\",role=\"remote\",source=\"\"} 1\n")),
             qPrintable(text));
}

// The exposer collects in its own thread while the monitor counts: every collection must
// show as many replies as answered requests, or the success ratio passes 1 for a scrape.
void TestMonitorMetrics::scrapeNeverSplitsARequestFromItsReply()
{
    MonitorMetrics metrics;
    metrics.targetChanged(Side::Remote, QStringLiteral("192.0.2.7"), QStringLiteral("192.0.2.7"));
    // Either side may set this: the counting thread when it runs out of work, the scraping loop
    // when it has seen enough or found a mismatch.
    std::atomic<bool> done = false;
    std::thread monitor([&] {
        // Every call adds one request and one reply, so the two totals are equal before and after
        // it, and any difference on a page means the collection saw half a call.
        for (int i = 0; i < 200000 && !done; ++i)
            metrics.requestsSent(Side::Remote, 1, 0.001);
        done = true;
    });
    // Captures the request total and, some lines further on, the reply count. It relies on the
    // requests family standing before the histogram on the page; in the other order nothing would
    // match, which the loop reports as a failure of its own.
    const QRegularExpression counts(QStringLiteral(
        "smokeping_requests_total\\{[^}]*\\} "
        "(\\d+)\n(?:.*\n)*?smokeping_response_duration_seconds_count\\{[^}]*\\} (\\d+)\n"));
    QString split;
    // Ends at the first mismatch, after 2000 scrapes or when the counting thread is through, so
    // the time is bounded whichever thread is faster.
    for (int scrapes = 0; !done && scrapes < 2000 && split.isEmpty(); ++scrapes) {
        const QRegularExpressionMatch match = counts.match(exposition(metrics));
        if (!match.hasMatch())
            split = QStringLiteral("no counts in the exposition");
        else if (match.captured(1) != match.captured(2))
            split =
                QStringLiteral("%1 requests, %2 replies").arg(match.captured(1), match.captured(2));
    }
    done = true;
    // Joined before the check, because a failing QVERIFY2 returns from the function and destroying
    // a thread that can still be joined ends the whole process.
    monitor.join();
    QVERIFY2(split.isEmpty(), qPrintable(split));
}

void TestMonitorMetrics::windowVerdictIsOneGaugePerKind()
{
    MonitorMetrics metrics;
    QString text = exposition(metrics);
    QCOMPARE(text.count(QStringLiteral("vantrel_verdict{")), 16); // one per verdict kind
    // Before any window has been judged the page already names a verdict, "no-data", rather than
    // leaving every kind at 0.
    QVERIFY(text.contains(QStringLiteral("vantrel_verdict{kind=\"no-data\"} 1\n")));
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("vantrel_verdict\\{[^}]*\\} 1\n"))), 1);

    // Losses beyond the router with a clean LAN.
    QList<double> lan(100, 1.0);
    // Samples 40 to 44 are made negative, which stands for a lost ping: five in a row out of 100
    // on the remote side, none on the LAN side.
    QList<double> remote(100, 20.0);
    for (int i = 40; i < 45; ++i)
        remote[i] = -100.0;
    metrics.windowJudged(analyze(lan, remote));
    text = exposition(metrics);
    QVERIFY2(text.contains(QStringLiteral("vantrel_verdict{kind=\"remote-loss\"} 1\n")),
             qPrintable(text));
    // The new verdict has to clear the earlier one: if "no-data" kept its 1, two lines would match
    // here.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("vantrel_verdict\\{[^}]*\\} 1\n"))), 1);
    // The run length is 45 - 40 = 5 for the remote side and 0 for the gateway, whose samples are
    // all 1.0.
    QVERIFY(text.contains(QStringLiteral("vantrel_longest_loss_run{role=\"remote\"} 5\n")));
    QVERIFY(text.contains(QStringLiteral("vantrel_longest_loss_run{role=\"gateway\"} 0\n")));
}

void TestMonitorMetrics::listenAddresses_data()
{
    QTest::addColumn<QString>("address");
    // An empty text means the address is accepted; otherwise it is the exact message, in which the
    // address or port at fault is repeated.
    QTest::addColumn<QString>("problem");
    QTest::newRow("loopback") << "127.0.0.1:10917"
                              << "";
    QTest::newRow("any") << "0.0.0.0:10917"
                         << "";
    QTest::newRow("IPv6 loopback") << "[::1]:10917"
                                   << "the metrics server listens on IPv4 only; use an IPv4 "
                                      "address, such as 0.0.0.0:10917 for every interface";
    // Another port than in the row above shows that the suggested IPv4 address keeps the port the
    // user gave.
    QTest::newRow("IPv6 any") << "[::]:9"
                              << "the metrics server listens on IPv4 only; use an IPv4 "
                                 "address, such as 0.0.0.0:9 for every interface";
    // Without brackets the last colon could belong to the address or to the port, so the message
    // shows the bracketed form instead of the one about IPv4.
    QTest::newRow("IPv6 bare") << "::1:10917"
                               << "an IPv6 address is written in brackets: [::1]:10917";
    QTest::newRow("no port") << "127.0.0.1"
                             << "'127.0.0.1' is not ADDRESS:PORT";
    // One above 65535, the largest port that fits in 16 bits.
    QTest::newRow("port too big") << "127.0.0.1:65536"
                                  << "'65536' is not a port number";
    // Number parsers commonly take a leading sign, so a port has to be digits alone to have this
    // refused.
    QTest::newRow("signed port") << "127.0.0.1:+80"
                                 << "'+80' is not a port number";
    // A name would need a lookup; the listener takes addresses only.
    QTest::newRow("name") << "localhost:10917"
                          << "'localhost' is not an IP address";
}

void TestMonitorMetrics::listenAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, problem);
    // QString compares null and empty as equal, so an accepted address passes whichever of the two
    // comes back.
    QCOMPARE(listenAddressProblem(address), problem);
}

// Silent clients hold a worker each until their request time-out: a scrape beside them is
// answered at once, and each of them is let go in the end.
void TestMonitorMetrics::pageHoldsTheMonitorsSeriesOnly()
{
    MonitorMetrics metrics;
    metrics.targetChanged(Side::Remote, QStringLiteral("192.0.2.7"), QStringLiteral("192.0.2.7"));
    MetricsListener listener;
    // Port 0 lets the kernel pick a free port, so tests running at the same time do not collide;
    // port() then tells which one it was. An empty text from listen() means success.
    QCOMPARE(listener.listen(QStringLiteral("127.0.0.1:0"), metrics), QString());
    // The first scrape is where the HTTP library's own latency summary read "Nan".
    const std::optional<QByteArray> body =
        httpGet(QStringLiteral("127.0.0.1"), listener.port(), "/metrics");
    QVERIFY(body);
    QVERIFY2(body->startsWith("# HELP smokeping_"), body->left(200).constData());
    QVERIFY(!body->contains("exposer_"));
    // A value of NaN, in any spelling.
    QVERIFY(!QString::fromUtf8(*body).contains(QRegularExpression(
        QStringLiteral("\\s(nan)\\s"), QRegularExpression::CaseInsensitiveOption)));
    // Nothing is counted between the request and this line, so the served page and a fresh
    // exposition have to be the same byte for byte.
    QCOMPARE(*body, QByteArray::fromStdString(metrics.exposition()));
    // Nothing else is served.
    QVERIFY(!httpGet(QStringLiteral("127.0.0.1"), listener.port(), "/"));
}

void TestMonitorMetrics::idleConnectionsNeverHoldUpAScrape()
{
    MonitorMetrics metrics;
    // Declared after the metrics and therefore destroyed before them, which keeps the order right
    // for a listener that was handed the metrics.
    MetricsListener listener;
    QCOMPARE(listener.listen(QStringLiteral("127.0.0.1:0"), metrics), QString());
    const int port = listener.port();
    QVERIFY(port > 0);
    std::vector<int> idle;
    // Closes the sockets on every way out, including a check that fails halfway through
    // connecting.
    const auto closeAll = qScopeGuard([&idle] {
        for (const int fd : idle)
            ::close(fd);
    });
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Checked before the descriptor is stored, so the guard has no invalid one to close.
        QVERIFY(fd >= 0);
        idle.push_back(fd);
        QVERIFY(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    }
    // One stops halfway through its request line.
    QCOMPARE(::send(idle.back(), "GET /metr", 9, MSG_NOSIGNAL), ssize_t(9));

    // Prometheus gives up on a scrape after 10 s by default.
    for (int scrape = 0; scrape < 3; ++scrape) {
        // The limit of 9000 ms stays below those ten seconds, so an answer that would come too
        // late for a real scrape fails here too.
        const std::optional<QByteArray> body =
            httpGet(QStringLiteral("127.0.0.1"), port, "/metrics", 9000);
        QVERIFY2(body && body->contains("vantrel_build_info"), qPrintable(QString::number(scrape)));
    }
    // The server closes them once they have waited too long.
    for (const int fd : idle) {
        // If the server kept a connection open, recv() would give up after 60 s and return -1, and
        // the check below would fail instead of the test hanging.
        timeval timeout{60, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char byte = 0;
        ssize_t got = 0;
        // Reads past anything the server sends before it closes, since only the end of the
        // connection matters.
        do
            got = ::recv(fd, &byte, 1, 0);
        while (got > 0);
        // Zero is an orderly close. A reset also counts as let go, while a time-out or another
        // error does not.
        QVERIFY2(got == 0 || errno == ECONNRESET, std::strerror(errno));
    }
}

void TestMonitorMetrics::slowClientsNeverHoldUpAScrape_data()
{
    QTest::addColumn<int>("slow");
    QTest::newRow("16 slow clients") << 16;
    QTest::newRow("40 slow clients") << 40;
    QTest::newRow("100 slow clients") << 100;
}

// Clients that send a request a byte every half second, and come back when let go: a scrape
// beside them is answered at once however many they are.
void TestMonitorMetrics::slowClientsNeverHoldUpAScrape()
{
    QFETCH(int, slow);
    MonitorMetrics metrics;
    MetricsListener listener;
    QCOMPARE(listener.listen(QStringLiteral("127.0.0.1:0"), metrics), QString());
    const int port = listener.port();
    QVERIFY(port > 0);
    // Declared before the thread that holds a reference to it, so it outlives that thread.
    std::atomic<int> sending{0};
    // A jthread asks its function to stop and joins it when destroyed, so a failed check further
    // down still ends the clients cleanly.
    std::jthread trickle([port, slow, &sending](std::stop_token stop) {
        // The request has no blank line to end its headers, so it is never complete. It is 31 +
        // 4000 = 4031 bytes long, which at two bytes a second takes over half an hour to send.
        const QByteArray request = "GET /metrics HTTP/1.1\r\nX-Slow: " + QByteArray(4000, 'a');
        // A value of -1 marks a client without a connection, which the next round opens again; the
        // other vector holds how many bytes that client has sent.
        std::vector<int> fds(std::size_t(slow), -1);
        std::vector<qsizetype> at(std::size_t(slow), 0);
        while (!stop.stop_requested()) {
            int open = 0;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i] < 0) {
                    fds[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    sockaddr_in address{};
                    address.sin_family = AF_INET;
                    address.sin_port = htons(uint16_t(port));
                    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    if (::connect(fds[i], reinterpret_cast<const sockaddr*>(&address),
                                  sizeof address) != 0) {
                        ::close(fds[i]);
                        fds[i] = -1;
                        continue;
                    }
                    at[i] = 0;
                }
                // The remainder wraps the position round to the start, so a connection that
                // outlasted the whole request would still have a byte to send.
                const char* byte = request.constData() + at[i] % request.size();
                // MSG_DONTWAIT keeps one full socket from holding up the other clients.
                // MSG_NOSIGNAL turns a write to a connection the server has closed into an error
                // instead of a signal that would end the test process.
                if (::send(fds[i], byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
                    ::close(fds[i]);
                    fds[i] = -1;
                    continue;
                }
                ++at[i];
                ++open;
            }
            // Published once a round: the number of clients whose byte went out in it, so clients
            // just let go are missing until they are back.
            sending = open;
            // The half second is slept in ten steps of 50 ms, so a stop request is noticed soon
            // and the test does not wait out the round.
            for (int tick = 0; tick < 10 && !stop.stop_requested(); ++tick)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (const int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
    });
    // Scraping starts only after a round in which every client was connected and sent a byte;
    // otherwise the first scrape might meet an almost idle server.
    QTRY_VERIFY_WITH_TIMEOUT(sending.load() == slow, 20000);

    for (int scrape = 0; scrape < 3; ++scrape) {
        QElapsedTimer timer;
        timer.start();
        // The limit here is longer than the bound checked below, so a slow answer is still
        // received and its time can be reported.
        const std::optional<QByteArray> body =
            httpGet(QStringLiteral("127.0.0.1"), port, "/metrics", 9000);
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(body && body->contains("vantrel_build_info"), qPrintable(QString::number(scrape)));
        // Far below a slow client's time for its request, which a scrape once queued behind.
        QVERIFY2(elapsed < 2500, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }
}

void TestMonitorMetrics::oddRequestsGetAPlainAnswer_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status"); // the reply's first line
    QTest::addColumn<bool>("page");         // it carries the whole page

    const QByteArray scrape = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    QTest::newRow("scrape") << scrape << QByteArray("HTTP/1.1 200 OK") << true;
    // The query is ignored when the path is matched, and a request in HTTP/1.0 is still answered
    // with an HTTP/1.1 status line.
    QTest::newRow("query") << QByteArray("GET /metrics?x=1 HTTP/1.0\r\n\r\n")
                           << QByteArray("HTTP/1.1 200 OK") << true;
    QTest::newRow("bare line feeds") << QByteArray("GET /metrics HTTP/1.0\n\n")
                                     << QByteArray("HTTP/1.1 200 OK") << true;
    // One reply, then the connection closes; what came after it is not answered.
    QTest::newRow("pipelined") << scrape + scrape + scrape << QByteArray("HTTP/1.1 200 OK")
                               << true;
    // Page is false because HEAD gets headers only; the test compares its stated length with that
    // of the page.
    QTest::newRow("head") << QByteArray("HEAD /metrics HTTP/1.1\r\n\r\n")
                          << QByteArray("HTTP/1.1 200 OK") << false;
    QTest::newRow("root") << QByteArray("GET / HTTP/1.0\r\n\r\n")
                          << QByteArray("HTTP/1.1 404 Not Found") << false;
    QTest::newRow("another path") << QByteArray("GET /metrics/../etc/passwd HTTP/1.0\r\n\r\n")
                                  << QByteArray("HTTP/1.1 404 Not Found") << false;
    QTest::newRow("post") << QByteArray("POST /metrics HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello")
                          << QByteArray("HTTP/1.1 405 Method Not Allowed") << false;
    // HTTP methods are case-sensitive, so "get" is another method and not a misspelt GET.
    QTest::newRow("lower-case method") << QByteArray("get /metrics HTTP/1.1\r\n\r\n")
                                       << QByteArray("HTTP/1.1 405 Method Not Allowed") << false;
    QTest::newRow("other version") << QByteArray("GET /metrics HTTP/2.0\r\n\r\n")
                                   << QByteArray("HTTP/1.1 505 HTTP Version Not Supported")
                                   << false;
    // The length is given because the literal holds a zero byte, at which a plain conversion would
    // stop: six bytes and two line ends of two make 10.
    QTest::newRow("garbage") << QByteArray("\x16\x03\x01\x02\0\x01\r\n\r\n", 10)
                             << QByteArray("HTTP/1.1 400 Bad Request") << false;
    QTest::newRow("no version") << QByteArray("GET /metrics\r\n\r\n")
                                << QByteArray("HTTP/1.1 400 Bad Request") << false;
    // The headers run to more than 65536 bytes, too much for the server to take in, so the answer
    // is expected without the request having been read to its end.
    QTest::newRow("huge headers")
        << "GET /metrics HTTP/1.1\r\nX-Big: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n"
        << QByteArray("HTTP/1.1 431 Request Header Fields Too Large") << false;
}

// Every reply whole, with its length, and the connection closed after it.
void TestMonitorMetrics::oddRequestsGetAPlainAnswer()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    QFETCH(bool, page);
    MonitorMetrics metrics;
    MetricsListener listener;
    QCOMPARE(listener.listen(QStringLiteral("127.0.0.1:0"), metrics), QString());
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    const auto closeIt = qScopeGuard([fd] { ::close(fd); });
    // Nine seconds for each send or receive, so a server that neither answers nor closes cannot
    // hang the test.
    timeval timeout{9, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(listener.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    // Sent as far as the server takes it: a huge request is answered before its end.
    for (qsizetype at = 0; at < request.size();) {
        const ssize_t sent = ::send(fd, request.constData() + at, std::size_t(request.size() - at),
                                    MSG_NOSIGNAL);
        // Not a failure: the server may have answered and closed already, and the reply is judged
        // below.
        if (sent <= 0)
            break;
        at += sent;
    }
    QByteArray reply;
    char buffer[16384];
    // Reads until the connection ends instead of stopping at the stated length, so bytes after the
    // first reply, such as a second answer to the pipelined row, would land in the body and fail
    // the comparison.
    for (ssize_t got = 0; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, got);

    QCOMPARE(reply.left(reply.indexOf("\r\n")), status);
    const qsizetype bodyAt = reply.indexOf("\r\n\r\n") + 4;
    // Without a blank line indexOf() gives -1 and bodyAt becomes 3, so anything below 4 means the
    // headers never ended.
    QVERIFY(bodyAt >= 4);
    const QRegularExpressionMatch length =
        QRegularExpression(QStringLiteral("\r\nContent-Length: (\\d+)\r\n"))
            .match(QString::fromLatin1(reply.left(bodyAt)));
    QVERIFY2(length.hasMatch(), reply.left(bodyAt).constData());
    const QByteArray body = reply.mid(bodyAt);
    const QByteArray expected = QByteArray::fromStdString(metrics.exposition());
    if (page) {
        QCOMPARE(body, expected);
    } else {
        // An error reply must not carry any of the series, and neither may the answer to HEAD.
        QVERIFY(!body.contains("smokeping_"));
        // HEAD states the length the page would have had with GET, though no page follows; for the
        // other replies the stated length is that of the body received.
        if (request.startsWith("HEAD"))
            QCOMPARE(length.captured(1).toLongLong(), qint64(expected.size()));
        else
            QCOMPARE(length.captured(1).toLongLong(), qint64(body.size()));
    }
}

void TestMonitorMetrics::textfileReplacesLinksAndKeepsNarrowModes_data()
{
    QTest::addColumn<QString>("before"); // what the name is: nothing, a file or a link to one
    QTest::addColumn<int>("modeBefore"); // the file's, or the link target's
    // For a plain file this is modeBefore & 0644, so a mode is narrowed but never widened: 0666 &
    // 0644 = 0644, while 0640 stays 0640. A new file, or one that replaces a link, gets 0644.
    QTest::addColumn<int>("modeAfter");
    QTest::newRow("new file") << "nothing" << 0 << 0644;
    QTest::newRow("file 0640 stays so") << "file" << 0640 << 0640;
    QTest::newRow("file 0600 stays so") << "file" << 0600 << 0600;
    QTest::newRow("file 0666 loses others' write") << "file" << 0666 << 0644;
    QTest::newRow("file 0755 loses execute") << "file" << 0755 << 0644;
    // The link is replaced; what it pointed to keeps its text and its mode.
    QTest::newRow("link to a 0600 file") << "link" << 0600 << 0644;
}

void TestMonitorMetrics::textfileReplacesLinksAndKeepsNarrowModes()
{
    QFETCH(QString, before);
    QFETCH(int, modeBefore);
    QFETCH(int, modeAfter);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("vantrel.prom"));
    const QString secret = dir.filePath(QStringLiteral("secret"));
    const QByteArray secretText = "not metrics\n";
    if (before != u"nothing") {
        // For a link the text and the mode go to the file behind it, so the checks at the end can
        // tell whether the writer followed the link.
        const QString file = before == u"link" ? secret : path;
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(secretText);
        f.close();
        // Set explicitly, since the mode a file is created with depends on the umask of whoever
        // runs the test.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(modeBefore)), 0);
        // The target is a relative name, which is resolved from the folder the link is in.
        if (before == u"link")
            QVERIFY(QFile::link(QStringLiteral("secret"), path));
    }

    TextfileWriter writer(path);
    // Written twice because the second write meets the file the first one made: its mode has to
    // survive that as well, and a replaced link must stay replaced.
    for (int write = 0; write < 2; ++write) {
        const TextfileWriter::Outcome outcome = writer.write("smokeping_requests_total 1\n");
        QVERIFY2(outcome.written, qPrintable(outcome.message));
    }
    struct stat status {};
    // lstat() looks at the name itself. stat() would follow a link still in place and report the
    // regular file behind it.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    // The mask 07777 drops the file type and keeps the permission bits with set-user-ID,
    // set-group-ID and sticky, so a stray special bit would fail too.
    QCOMPARE(int(status.st_mode & 07777), modeAfter);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("smokeping_requests_total 1\n"));
    if (before == u"link") {
        QFile target(secret);
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), secretText);
        // stat() reuses the same struct, so the mode of the replaced file has to be checked before
        // this line.
        QCOMPARE(::stat(QFile::encodeName(secret).constData(), &status), 0);
        QCOMPARE(int(status.st_mode & 07777), modeBefore);
    }
    // No temporary file left beside it.
    QStringList expected{QStringLiteral("vantrel.prom")};
    // The folder is listed by name and "secret" sorts before "vantrel.prom", so it goes in front.
    if (before == u"link")
        expected.prepend(QStringLiteral("secret"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestMonitorMetrics::textfileRefusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("made"); // at the path, or behind a link there
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("kind");
    // Each kind is tried directly and behind a link, which gives ten rows; the expected kind is
    // the same for both, as the message names what the link leads to.
    for (const bool link : {false, true}) {
        const char* by = link ? ", by a link" : "";
        QTest::addRow("named pipe%s", by) << "pipe" << link << "a named pipe";
        QTest::addRow("unix socket%s", by) << "socket" << link << "a socket";
        QTest::addRow("copy of /dev/null%s", by) << "null" << link << "a character device";
        QTest::addRow("copy of /dev/full%s", by) << "full" << link << "a character device";
        QTest::addRow("folder%s", by) << "folder" << link << "a folder";
    }
}

// The rename would put a plain file in place of a device node or a named pipe; the devices
// are private copies, made where the test may make them (as root).
void TestMonitorMetrics::textfileRefusesWhatIsNotARegularFile()
{
    QFETCH(QString, made);
    QFETCH(bool, link);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("vantrel.prom"));
    // With a link the special file gets a name of its own and path becomes the link to it; without
    // one it sits at path itself.
    const QString thing = link ? dir.filePath(QStringLiteral("thing")) : path;
    const QByteArray name = QFile::encodeName(thing);
    if (made == u"pipe") {
        QVERIFY(SpecialFiles::makeNamedPipe(thing));
    } else if (made == u"socket") {
        QVERIFY(SpecialFiles::makeSocket(thing));
    } else if (made == u"folder") {
        QVERIFY(QDir().mkpath(thing));
    } else if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, made == u"null" ? 3 : 7)) != 0) {
        QSKIP("a device node can be made only as root");
    }
    if (link)
        QVERIFY(QFile::link(thing, path));
    // Taken from the name itself, so for the rows with a link it is the link's own type and inode
    // that must not change.
    struct stat before {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &before), 0);
    // QDir::System is needed for pipes, sockets and devices to be listed at all; Hidden would also
    // show a temporary file whose name starts with a dot.
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);

    TextfileWriter writer(path);
    // Both writes have to come back by themselves: opening a named pipe for writing blocks while
    // nobody reads it, so a writer that did so would hang here.
    const TextfileWriter::Outcome first = writer.write("smokeping_requests_total 1\n");
    const TextfileWriter::Outcome second = writer.write("smokeping_requests_total 2\n");

    QVERIFY(!first.written);
    // The path is the one the writer was given, also when the special file is behind a link.
    QCOMPARE(first.message, QStringLiteral("cannot write %1: it is %2, not a regular file; "
                                           "trying again at every interval")
                                .arg(QDir::toNativeSeparators(path), kind));
    QVERIFY(!second.written);
    // The second write is refused like the first, but with an empty message, so a monitor that
    // retries at every interval does not repeat itself.
    QCOMPARE(second.message, QString()); // said once
    struct stat after {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
    // Type and inode are both compared: a rename over the name would put another inode there, even
    // if the new entry had the same type.
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
             entries);
}

// Makes a main() around a QCoreApplication, so the tests run without a display. The generated moc
// file is included after it because the class with Q_OBJECT is defined in this source and not in a
// header.
QTEST_GUILESS_MAIN(TestMonitorMetrics)
#include "tst_monitormetrics.moc"

// vantrel-cli monitor scraped by a real Prometheus server, with the real ping, in network
// namespaces this test builds and removes itself. The router drops a counted share of the
// echo requests to the remote address (nftables numgen inc: the first three of every ten),
// none to the gateway. Prometheus's HTTP API must then give exactly those counts, and
// smokeping_prober's success ratio must give the share that got through. The test itself
// enters the host namespace to start both and ask Prometheus, and leaves it again; nothing
// here touches the machine's own network.

#include "../support/HttpGet.h"
#include "../support/TestNetwork.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

using namespace testnet;

const QString kPrefix = QStringLiteral("vantrel-mon-");
const QString kLoopback = QStringLiteral("127.0.0.1");
// Both listen inside the host namespace, whose loopback is the test's own: the monitor on
// its default port, Prometheus on its usual one.
constexpr int kMonitorPort = 10917;
constexpr int kPrometheusPort = 9090;
constexpr char kInterval[] = "0.2";
// Enough requests that the drop pattern shows many times over, in a few seconds.
constexpr double kEnoughRequests = 60;
// Generous: a shared machine may be slow to start Prometheus and to scrape.
constexpr int kWaitMs = 120000;
// smokeping_prober's recording rule for the share of requests answered.
const QString kSuccessRatio = QStringLiteral(
    "increase(smokeping_response_duration_seconds_count[1m]) / increase(smokeping_requests_total[1m])");

// Requests 1..n of which the router dropped the first three of every ten.
qint64 dropped(qint64 requests)
{
    return kDropPerTen * (requests / 10) + qMin<qint64>(requests % 10, kDropPerTen);
}

// The router drops that share of echo requests to the remote address only: the loss lies
// beyond the router, the LAN is clean.
QString remoteLossRules()
{
    return QStringLiteral("table inet vantrel_monitor {\n"
                          "  chain input {\n"
                          "    type filter hook input priority 0; policy accept;\n"
                          "    ip daddr %1 icmp type echo-request numgen inc mod 10 < %2 counter drop\n"
                          "  }\n}\n")
        .arg(kRemote)
        .arg(kDropPerTen);
}

// Runs the calling thread, and so every child it starts, in another network namespace
// while it lives; back in the original one afterwards.
class InNamespace {
public:
    explicit InNamespace(const QString& name)
        : m_original(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        const int target =
            ::open(QFile::encodeName(QStringLiteral("/run/netns/") + name).constData(), O_RDONLY | O_CLOEXEC);
        m_entered = m_original >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0)
            ::close(target);
    }
    ~InNamespace()
    {
        if (m_entered && ::setns(m_original, CLONE_NEWNET) != 0)
            qFatal("cannot return to the original network namespace");
        if (m_original >= 0)
            ::close(m_original);
    }
    bool entered() const { return m_entered; }

private:
    int m_original;
    bool m_entered = false;
};

// A child killed at the end whatever happened.
class Child {
public:
    Child(const QString& program, const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments, QIODevice::ReadOnly);
        m_process.waitForStarted();
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }
    QProcess& process() { return m_process; }
    QString output() { return m_output += QString::fromUtf8(m_process.readAll()); }

private:
    QProcess m_process;
    QString m_output;
};

// One query through Prometheus's HTTP API at a set time: the result array, empty on failure.
QJsonArray query(const QString& expression, qint64 time)
{
    const std::optional<QByteArray> body =
        httpGet(kLoopback, kPrometheusPort,
                "/api/v1/query?query=" + queryValue(expression) + "&time=" + QByteArray::number(time));
    if (!body)
        return {};
    const QJsonObject reply = QJsonDocument::fromJson(*body).object();
    if (reply.value(QStringLiteral("status")).toString() != u"success")
        return {};
    return reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();
}

// The one series of a result whose host label is host.
QJsonObject seriesOf(const QJsonArray& result, const QString& host)
{
    for (const QJsonValue& series : result) {
        if (series[QStringLiteral("metric")][QStringLiteral("host")].toString() == host)
            return series.toObject();
    }
    return {};
}

// A range vector's samples as (time, value) pairs.
QList<std::pair<double, double>> samples(const QJsonObject& series)
{
    QList<std::pair<double, double>> result;
    for (const QJsonValue& point : series[QStringLiteral("values")].toArray())
        result.append({point[0].toDouble(), point[1].toString().toDouble()});
    return result;
}

double instantValue(const QJsonObject& series)
{
    return series[QStringLiteral("value")][1].toString().toDouble();
}

} // namespace

class TestMonitorPrometheus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void prometheusSeesTheLossBeyondTheRouter();
};

void TestMonitorPrometheus::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root: it builds network namespaces (run as root, as CI does)");
    QVERIFY2(!ipTool().isEmpty(), "no ip tool (iproute2)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty(), "no nft tool (nftables)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty(), "no ping tool (iputils)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("prometheus")).isEmpty(),
             "no prometheus server (Debian package prometheus; scripts/deps.sh --tests)");
    removeStaleNamespaces(kPrefix);
}

void TestMonitorPrometheus::prometheusSeesTheLossBeyondTheRouter()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestNetwork network(kPrefix, QStringLiteral("vmp"));
    for (const QStringList& step : network.steps()) {
        const Result result = ip(step);
        QVERIFY2(result.exitCode == 0, qPrintable(step.join(u' ') + u'\n' + result.errors));
    }
    const QString rules = dir.filePath(QStringLiteral("loss.nft"));
    QVERIFY(writeFile(rules, remoteLossRules()));
    const Result loaded = loadRules(network.router(), rules);
    QVERIFY2(loaded.exitCode == 0, qPrintable(loaded.errors));
    // Before anything is sent: both targets leave through the test's own link.
    for (const QString& target : {kGateway, kRemote}) {
        const Result route = ip({"-n", network.host(), "route", "get", target});
        QVERIFY2(route.output.contains(QStringLiteral(" dev ") + network.hostLink()), qPrintable(route.output));
    }

    const QString config = dir.filePath(QStringLiteral("prometheus.yml"));
    QVERIFY(writeFile(config, QStringLiteral("global:\n"
                                             "  scrape_interval: 1s\n"
                                             "  scrape_timeout: 1s\n"
                                             "  evaluation_interval: 1s\n"
                                             "scrape_configs:\n"
                                             "  - job_name: vantrel\n"
                                             "    static_configs:\n"
                                             "      - targets: ['%1:%2']\n")
                                  .arg(kLoopback)
                                  .arg(kMonitorPort)));

    InNamespace inside(network.host());
    QVERIFY2(inside.entered(), "cannot enter the host namespace");
    // The default listen address: loopback, the port the README names.
    Child monitor(QStringLiteral(VANTREL_CLI),
                  {QStringLiteral("monitor"), QStringLiteral("--gateway"), kGateway,
                   QStringLiteral("--remote"), kRemote, QStringLiteral("--interval"),
                   QLatin1String(kInterval)});
    Child prometheus(QStandardPaths::findExecutable(QStringLiteral("prometheus")),
                     {QStringLiteral("--config.file=") + config,
                      QStringLiteral("--storage.tsdb.path=") + dir.filePath(QStringLiteral("data")),
                      QStringLiteral("--web.listen-address=%1:%2").arg(kLoopback).arg(kPrometheusPort)});

    // Until Prometheus holds enough of the remote side's requests, in at least three scrapes
    // of each side in the last minute: a busy machine may take many seconds for that, or
    // miss scrapes on the way.
    const QString requestsOf = QStringLiteral("smokeping_requests_total{host=\"%1\"}");
    const auto enoughScrapes = [](const QJsonArray& requests) {
        for (const QString& host : {kRemote, kGateway}) {
            if (samples(seriesOf(requests, host)).size() < 3)
                return false;
        }
        return true;
    };
    QElapsedTimer timer;
    timer.start();
    qint64 now = 0;
    QJsonArray requests;
    for (;;) {
        now = QDateTime::currentSecsSinceEpoch();
        const QJsonArray result = query(requestsOf.arg(kRemote), now);
        if (!result.isEmpty() && instantValue(result.first().toObject()) >= kEnoughRequests) {
            requests = query(QStringLiteral("smokeping_requests_total[1m]"), now);
            if (enoughScrapes(requests))
                break;
        }
        QVERIFY2(timer.elapsed() < kWaitMs && monitor.process().state() == QProcess::Running &&
                     prometheus.process().state() == QProcess::Running,
                 qPrintable(monitor.output() + QStringLiteral("\n---\n") + prometheus.output()));
        QTest::qWait(500);
    }

    // Every scrape: the remote side lost exactly the dropped requests, the gateway none.
    const QJsonArray replies = query(QStringLiteral("smokeping_response_duration_seconds_count[1m]"), now);
    for (const QString& host : {kRemote, kGateway}) {
        const auto sent = samples(seriesOf(requests, host));
        const auto answered = samples(seriesOf(replies, host));
        QVERIFY2(sent.size() >= 3, qPrintable(host));
        QCOMPARE(answered.size(), sent.size());
        for (qsizetype i = 0; i < sent.size(); ++i) {
            QCOMPARE(answered[i].first, sent[i].first);
            const qint64 n = qint64(sent[i].second);
            QCOMPARE(qint64(answered[i].second), host == kRemote ? n - dropped(n) : n);
        }
    }
    // And the router counted as many drops as the monitor counted losses, at most the
    // requests sent since the last scrape beyond.
    const QList<int> counted = countedPackets(network.router(), QStringLiteral("vantrel_monitor"));
    QCOMPARE(counted.size(), 1);
    const qint64 lastSent = qint64(samples(seriesOf(requests, kRemote)).last().second);
    QVERIFY(counted.first() >= dropped(lastSent));

    // smokeping_prober's success ratio: the answered share of the window's requests.
    const QJsonArray ratio = query(kSuccessRatio, now);
    const auto sent = samples(seriesOf(requests, kRemote));
    const auto answered = samples(seriesOf(replies, kRemote));
    const double expected = (answered.last().second - answered.first().second) /
                            (sent.last().second - sent.first().second);
    const double remoteRatio = instantValue(seriesOf(ratio, kRemote));
    // Prometheus extrapolates both counters alike; only its clamp at zero could tell them
    // apart, by less than one request in the window.
    QVERIFY2(std::abs(remoteRatio - expected) < 1.0 / (sent.last().second - sent.first().second),
             qPrintable(QStringLiteral("%1 against %2").arg(remoteRatio).arg(expected)));
    // That is the injected share: what the drop pattern lets through of the window's requests.
    const qint64 first = qint64(sent.first().second);
    const qint64 last = qint64(sent.last().second);
    const double injected = 1.0 - double(dropped(last) - dropped(first)) / double(last - first);
    QCOMPARE(expected, injected);
    QCOMPARE(instantValue(seriesOf(ratio, kGateway)), 1.0);
    qInfo("remote: %lld requests, %lld answered; success ratio %.4f (window %.4f)",
          qint64(sent.last().second), qint64(answered.last().second), remoteRatio, expected);

    // The monitor's own verdict agrees: the loss lies beyond the router.
    const QJsonArray verdict = query(QStringLiteral("vantrel_verdict == 1"), now);
    QCOMPARE(verdict.size(), 1);
    QCOMPARE(verdict.first()[QStringLiteral("metric")][QStringLiteral("kind")].toString(),
             QStringLiteral("remote-loss"));
}

QTEST_GUILESS_MAIN(TestMonitorPrometheus)
#include "tst_monitor_prometheus.moc"

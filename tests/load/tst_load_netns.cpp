// vantrel-cli load end to end, in four network namespaces that this test builds and removes
// itself (client, router, provider, internet), with a real web server (nginx, started here
// with its own configuration) in the internet namespace and a tbf queue shaping one link.
// The load server's name and the remote host's name are mapped in the client's own hosts
// file; nothing leaves the namespaces.

#include "../cli/CliProcess.h"
#include "../support/LoadServer.h"
#include "../support/TestNetwork.h"

#include "results/LoadSummary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>

#include <cmath>
#include <csignal>
#include <functional>
#include <map>
#include <unistd.h>

namespace {

using namespace testnet;

const QString kPrefix = QStringLiteral("vantrel-load-");
const QString kPublicName = QStringLiteral("www.google.com");
using loadserver::kServerName;
// Short phases keep the run small; long enough for the queue to fill and the load to level.
constexpr int kIdleSeconds = 3;
constexpr int kLoadSeconds = 5;
// Long enough for a few dozen probes through a deep queue.
constexpr int kProbedLoadSeconds = 8;
constexpr int kRunTimeoutMs = 90000;
// A gateway whose median moves less than this stays flat.
constexpr double kFlatMs = 10;
// Ctrl+C comes this long into the download phase, and must end the test within kStopMs.
constexpr int kStopIntoDownloadMs = 2000;
constexpr int kStopMs = 3000;

constexpr double kLinkBitsPerSecond = 5e6;
const QString kDeepQueue = QStringLiteral("rate 5mbit burst 32kbit latency 1000ms");
const QString kShallowQueue = QStringLiteral("rate 5mbit burst 32kbit latency 5ms");
// A faster line with a real base delay: 10 ms each way beyond the provider.
constexpr int kCoreDelayMs = 10;
const QString kFastDeepQueue = QStringLiteral("rate 30mbit burst 64kbit latency 1000ms");
const QString kFastShallowQueue = QStringLiteral("rate 30mbit burst 64kbit latency 5ms");

QString runSteps(const QList<QStringList>& steps)
{
    for (const QStringList& step : steps) {
        const Result result = ip(step);
        if (result.exitCode != 0)
            return QStringLiteral("ip ") + step.join(u' ') + QStringLiteral(": ") + result.output +
                   result.errors;
    }
    return {};
}

// The namespaces, the web server and the client's configuration of one case.
class Scene {
public:
    // coreDelayMs: the base delay each way between provider and internet, or none.
    explicit Scene(int coreDelayMs = 0)
        : m_network(kPrefix, QStringLiteral("vl"), coreDelayMs)
    {
    }

    ~Scene() { stopServer(); }

    // Its workers end with it (a killed master would leave them serving).
    void stopServer()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

    const LoadNetwork& network() const { return m_network; }
    QString filePath(const QString& name) const { return m_temporary.filePath(name); }

    // Each returns what went wrong, empty when all went well.
    QString build()
    {
        if (!m_temporary.isValid())
            return QStringLiteral("no temporary folder");
        if (QString failure = runSteps(m_network.steps()); !failure.isEmpty())
            return failure;
        if (QString failure = m_network.startDelay(m_temporary.path()); !failure.isEmpty())
            return failure;
        // Names in the client's own files only; its one name server is its own loopback.
        const QString etc = kNetnsEtc + u'/' + m_network.client();
        const QString hosts = QStringLiteral("%1 %2 %3\n").arg(kRemote, kServerName, kPublicName);
        if (!QDir().mkpath(etc) || !writeFile(etc + QStringLiteral("/hosts"), hosts)
            || !writeFile(etc + QStringLiteral("/resolv.conf"), QStringLiteral("nameserver 127.0.0.1\n"))
            || !writeFile(etc + QStringLiteral("/nsswitch.conf"), QStringLiteral("hosts: files\n")))
            return QStringLiteral("cannot write the files in ") + etc;
        // Before anything is sent: the remote address leaves the client through its own link.
        const Result route = ip({"-n", m_network.client(), "route", "get", kRemote});
        if (!route.output.contains(QStringLiteral("via ") + LoadNetwork::kRouterLan
                                   + QStringLiteral(" dev ") + m_network.clientLink()))
            return QStringLiteral("the remote address would not leave through the test's link: ") +
                   route.output + route.errors;
        return {};
    }

    QString shape(const QString& name, const QString& device, const QString& queue) const
    {
        const Result result = tc(LoadNetwork::queue(name, device, queue));
        return result.exitCode == 0 ? QString()
                                    : QStringLiteral("tc: ") + result.output + result.errors;
    }

    QString startServer(loadserver::Scheme scheme = loadserver::Scheme::Http)
    {
        m_scheme = scheme;
        return loadserver::start(m_server, m_temporary.path(), m_network.internet(), kRemote,
                                 m_network.client(), scheme);
    }

    // The client's vantrel.conf, in a configuration folder of this case; over https it trusts
    // the test's own authority, for this case only.
    QString writeSettings(int loadSeconds = kLoadSeconds) const
    {
        const QString folder = filePath(QStringLiteral("config/Vantrel"));
        QString text = QStringLiteral("[load]\nconfig_url=%1\nidle_seconds=%2\n"
                                      "download_seconds=%3\nupload_seconds=%3\n")
                           .arg(loadserver::configUrl(m_scheme))
                           .arg(kIdleSeconds)
                           .arg(loadSeconds);
        if (m_scheme == loadserver::Scheme::Https)
            text += QStringLiteral("ca_file=%1\n").arg(filePath(QStringLiteral("ca.pem")));
        return QDir().mkpath(folder) && writeFile(folder + QStringLiteral("/vantrel.conf"), text)
                   ? QString()
                   : QStringLiteral("cannot write vantrel.conf");
    }

    // vantrel-cli with arguments, in the client namespace with this case's settings;
    // during runs in the test while it runs.
    CliResult runInClient(const QStringList& arguments,
                          const std::function<void(QProcess&)>& during = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), filePath(QStringLiteral("none")));
        // No proxy of this machine's may take the load elsewhere.
        for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            environment.remove(QLatin1String(proxy));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(ipTool(), QStringList{"netns", "exec", m_network.client(),
                                            QStringLiteral(VANTREL_CLI)} + arguments);
        if (during && process.waitForStarted())
            during(process);
        CliResult result;
        result.finished = process.state() == QProcess::NotRunning
                          || process.waitForFinished(kRunTimeoutMs);
        if (!result.finished) {
            process.kill();
            process.waitForFinished();
        }
        result.status = process.exitStatus();
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private:
    QTemporaryDir m_temporary; // outlives the network, whose delay keeps its sockets here
    LoadNetwork m_network;
    QProcess m_server;
    loadserver::Scheme m_scheme = loadserver::Scheme::Http;
};

double number(const QJsonObject& object, const char* path)
{
    QJsonValue value = object;
    for (const QString& key : QString::fromLatin1(path).split(u'.'))
        value = value.toObject().value(key);
    return value.isDouble() ? value.toDouble() : std::nan("");
}

} // namespace

class TestLoadNetns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: it builds network namespaces (run as root, as CI does)");
        for (const char* tool : {"ip", "tc", "ping", "nginx", "curl"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                     qPrintable(QStringLiteral("no %1 (scripts/deps.sh --tests installs it)")
                                    .arg(QLatin1String(tool))));
        }
        QVERIFY(QFileInfo(QStringLiteral(VANTREL_CLI)).isExecutable());
        removeStaleNamespaces(kPrefix);
    }

    void scenarios_data()
    {
        QTest::addColumn<QString>("where"); // "access" or "lan": which link is shaped
        QTest::addColumn<QString>("queue");

        QTest::newRow("deep queue at the access link") << "access" << kDeepQueue;
        QTest::newRow("shallow queue at the access link") << "access" << kShallowQueue;
        QTest::newRow("deep queue between client and router") << "lan" << kDeepQueue;
    }

    void scenarios()
    {
        QFETCH(QString, where);
        QFETCH(QString, queue);

        Scene scene;
        QString failure = scene.build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const LoadNetwork& net = scene.network();
        // Both ends of the link forward (or send) into the queue: uploads on one end,
        // downloads on the other.
        if (where == u"access") {
            failure = scene.shape(net.router(), net.routerWan(), queue);
            if (failure.isEmpty())
                failure = scene.shape(net.provider(), net.providerWan(), queue);
        } else {
            failure = scene.shape(net.router(), net.routerLan(), queue);
            if (failure.isEmpty())
                failure = scene.shape(net.client(), net.clientLink(), queue);
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.startServer();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.writeSettings();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QString saved = scene.filePath(QStringLiteral("Load.vnq"));
        const CliResult run = scene.runInClient({"load", "--json", "--save", saved});
        QVERIFY2(run.finished && run.exitCode == 0, describe(run));
        const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QVERIFY2(!report.isEmpty(), describe(run));
        const double remoteRise = std::max(number(report, "remote.added_download_ms"),
                                           number(report, "remote.added_upload_ms"));
        const double gatewayRise = std::max(number(report, "lan.added_download_ms"),
                                            number(report, "lan.added_upload_ms"));
        const QString grade = report.value(QStringLiteral("grade")).toString();
        const QString place = report.value(QStringLiteral("queue")).toString();
        const QByteArray shown = describe(run);
        // The load really ran in both directions, and the shaped link was its bottleneck.
        QVERIFY2(number(report, "download.bytes") > 0 && number(report, "upload.bytes") > 0, shown);
        // The capacity is an average over the phase, never its best second: never above what
        // the 5 Mbit/s link carries, and through the shallow queue (where a lost packet holds
        // back little) no more below it than the headers and the probes take. Through a
        // queue of a second a lost packet holds back a second of data, which may still be
        // held when the phase ends.
        for (const char* direction : {"download.bits_per_second", "upload.bits_per_second"}) {
            QVERIFY2(number(report, direction) <= kLinkBitsPerSecond, shown);
            if (queue == kShallowQueue)
                QVERIFY2(number(report, direction) >= 0.85 * kLinkBitsPerSecond, shown);
        }

        if (queue == kShallowQueue) {
            QVERIFY2(grade == u"A" || grade == u"A+", shown);
        } else if (where == u"access") {
            QVERIFY2(remoteRise >= 100, shown);
            QVERIFY2(grade == u"C" || grade == u"D" || grade == u"F", shown);
            QCOMPARE(place, QStringLiteral("access-link"));
            QCOMPARE(report.value(QStringLiteral("queue_sentence")).toString(),
                     queueSentence(QueuePlace::AccessLink));
            QVERIFY2(std::abs(gatewayRise) < kFlatMs, shown);
        } else {
            QVERIFY2(gatewayRise >= 100, shown);
            QCOMPARE(place, QStringLiteral("local-network"));
            QCOMPARE(report.value(QStringLiteral("queue_sentence")).toString(),
                     queueSentence(QueuePlace::LocalNetwork));
        }

        // The saved file shows the same result, here without any network.
        const CliResult show = runCliProcess({"show", saved, "--json"});
        QVERIFY2(show.exitCode == 0, describe(show));
        const QJsonObject reopened =
            QJsonDocument::fromJson(show.out.toUtf8()).object().value(QStringLiteral("load")).toObject();
        QCOMPARE(reopened.value(QStringLiteral("grade")).toString(), grade);
        QCOMPARE(reopened.value(QStringLiteral("queue")).toString(), place);
        QCOMPARE(number(reopened, "remote.added_download_ms"), number(report, "remote.added_download_ms"));
    }

    void responsiveness_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::newRow("https, deep queue at the access link") << kDeepQueue;
        QTest::newRow("https, shallow queue at the access link") << kShallowQueue;
    }

    // Over https with HTTP/2 the probes share the load's connections; the RPM classes follow
    // the queue, and the foreign probes' round trips agree with the pings' under load.
    void responsiveness()
    {
        QFETCH(QString, queue);

        Scene scene;
        QString failure = scene.build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const LoadNetwork& net = scene.network();
        failure = scene.shape(net.router(), net.routerWan(), queue);
        if (failure.isEmpty())
            failure = scene.shape(net.provider(), net.providerWan(), queue);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.startServer(loadserver::Scheme::Https);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.writeSettings(kProbedLoadSeconds);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QString saved = scene.filePath(QStringLiteral("Probed.vnq"));
        const CliResult run = scene.runInClient({"load", "--json", "--save", saved});
        QVERIFY2(run.finished && run.exitCode == 0, describe(run));
        const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
        const QByteArray shown = describe(run);
        QVERIFY2(!report.isEmpty(), shown);

        const auto rpm = [&](const char* phase) {
            return number(report, qPrintable(QStringLiteral("responsiveness.%1.rpm").arg(QLatin1String(phase))));
        };
        const auto text = [&](const char* phase, const char* key) {
            return report.value(QStringLiteral("responsiveness")).toObject().value(QLatin1String(phase))
                .toObject().value(QLatin1String(key)).toString();
        };
        // The figures side by side, for the record.
        qInfo("RPM idle %.0f, download %.0f (%s), upload %.0f (%s); Remote median idle %.1f ms, "
              "added download %.1f ms, upload %.1f ms; foreign RPM download %.0f, upload %.0f; "
              "throughput %.2f / %.2f Mbit/s",
              rpm("idle"), rpm("download"), qPrintable(text("download", "class")), rpm("upload"),
              qPrintable(text("upload", "class")), number(report, "remote.idle.median_ms"),
              number(report, "remote.added_download_ms"), number(report, "remote.added_upload_ms"),
              number(report, "responsiveness.download.foreign_rpm"),
              number(report, "responsiveness.upload.foreign_rpm"),
              number(report, "download.bits_per_second") / 1e6,
              number(report, "upload.bits_per_second") / 1e6);
        qInfo("Remote loss download %.1f%%, upload %.1f%%; self RPM download %.0f, upload %.0f",
              number(report, "remote.download.loss_percent"), number(report, "remote.upload.loss_percent"),
              number(report, "responsiveness.download.self_rpm"),
              number(report, "responsiveness.upload.self_rpm"));
        qInfo("Probes answered (foreign + self, unanswered): idle %.0f + %.0f (%.0f), download %.0f + "
              "%.0f (%.0f), upload %.0f + %.0f (%.0f)",
              number(report, "responsiveness.idle.foreign_probes"),
              number(report, "responsiveness.idle.self_probes"),
              number(report, "responsiveness.idle.unanswered_probes"),
              number(report, "responsiveness.download.foreign_probes"),
              number(report, "responsiveness.download.self_probes"),
              number(report, "responsiveness.download.unanswered_probes"),
              number(report, "responsiveness.upload.foreign_probes"),
              number(report, "responsiveness.upload.self_probes"),
              number(report, "responsiveness.upload.unanswered_probes"));

        for (const char* phase : {"idle", "download", "upload"}) {
            const QString key = QStringLiteral("responsiveness.%1.").arg(QLatin1String(phase));
            QVERIFY2(number(report, qPrintable(key + QStringLiteral("foreign_probes"))) >= 2, shown);
            // A drop-tail queue this short drops about a third of the load's full segments:
            // the connection the self probes share may stall in retransmission backoff for
            // the rest of the phase, and its probes are then sent and counted unanswered.
            const double self = number(report, qPrintable(key + QStringLiteral("self_probes")));
            const double unanswered =
                number(report, qPrintable(key + QStringLiteral("unanswered_probes")));
            const bool mayStall = queue == kShallowQueue && QLatin1String(phase) != "idle";
            QVERIFY2(self + (mayStall ? unanswered : 0) >= 2, shown);
            if (self == 0) {
                // Then there is no whole figure: the foreign half alone would call it quick.
                QVERIFY2(!std::isfinite(rpm(phase)), shown);
            } else if (QLatin1String(phase) != "idle") {
                QCOMPARE(text(phase, "self_probes_on"), QStringLiteral("load-connections"));
            }
        }
        // Idle, a probe crosses the namespaces in well under a millisecond; what it measures
        // then is how soon this machine runs the processes, which a busy runner slows tenfold.
        QVERIFY2(rpm("idle") > ResponsivenessRules::kGood, shown);
        if (queue == kDeepQueue) {
            QCOMPARE(text("download", "class"), QStringLiteral("poor"));
            QCOMPARE(text("upload", "class"), QStringLiteral("poor"));
            // A foreign probe's handshakes and GET each take one round trip through the
            // queue, as a ping does: its RPM is 60000 over the pings' loaded median, within a
            // factor of three (the probes and pings sample a queue that rises and falls).
            for (const char* phase : {"download", "upload"}) {
                const double median = number(
                    report, qPrintable(QStringLiteral("remote.%1.median_ms").arg(QLatin1String(phase))));
                const double foreign = number(
                    report,
                    qPrintable(QStringLiteral("responsiveness.%1.foreign_rpm").arg(QLatin1String(phase))));
                QVERIFY2(median > 0 && foreign >= 60000 / median / 3 && foreign <= 3 * 60000 / median,
                         shown);
            }
        } else {
            // The line's own queue is short: the foreign probes, which share none of the
            // load's buffers, wait behind no queue of the deep kind (about 60 RPM). A queue
            // this short drops instead of delaying, though: a probe whose SYN is dropped waits
            // a second for the retry, one whose request is dropped a fifth, and the trimmed
            // mean leaves out only the slowest 5%. How many are dropped depends on the
            // moment, so the figure ranges from excellent to fair (seen: 672 to 9600); below
            // fair is a probe that waited behind the load. (The self probes wait behind what
            // the load's own connections hold in the server and in the system, as they should.)
            for (const char* phase : {"download", "upload"}) {
                const double foreign = number(
                    report,
                    qPrintable(QStringLiteral("responsiveness.%1.foreign_rpm").arg(QLatin1String(phase))));
                QVERIFY2(foreign >= ResponsivenessRules::kFair, shown);
                // When the self probes waited where the foreign ones did not, a note says
                // the delay is in the load's own connections.
                const double self = number(
                    report,
                    qPrintable(QStringLiteral("responsiveness.%1.self_rpm").arg(QLatin1String(phase))));
                const QString note = QStringLiteral("In the %1, new connections stayed quick")
                                         .arg(QLatin1String(phase));
                const QString notes = report.value(QStringLiteral("notes")).toVariant().toStringList().join(u'\n');
                QCOMPARE(notes.contains(note),
                         foreign > ResponsivenessRules::kGood && self < ResponsivenessRules::kFair);
            }
        }

        // The file keeps the probes: the same figures without any network.
        const CliResult show = runCliProcess({"show", saved, "--json"});
        QVERIFY2(show.exitCode == 0, describe(show));
        const QJsonObject reopened =
            QJsonDocument::fromJson(show.out.toUtf8()).object().value(QStringLiteral("load")).toObject();
        QCOMPARE(reopened.value(QStringLiteral("responsiveness")).toObject(),
                 report.value(QStringLiteral("responsiveness")).toObject());
    }

    void http2Responsiveness_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::newRow("30 Mbit/s, 20 ms, shallow queue") << kFastShallowQueue;
        QTest::newRow("30 Mbit/s, 20 ms, deep queue") << kFastDeepQueue;
    }

    // Over HTTP/2 a self probe shares a load connection, so it waits behind what both ends
    // hold unsent on it; with those buffers kept small (the client's own, and a server set up
    // as the README says) a shallow queue's upload reads fair or better, a deep one poor. It still
    // waits longer than a probe beside the load over HTTP/1.1, for a reason of the line's
    // sharing: 16 connections share 27 Mbit/s, about 215 kB/s each, and the ends hold some
    // 20-30 kB unsent per connection (the system takes a write whole past its low-water
    // mark), 100-140 ms, against 27 ms for a probe on a connection of its own. Seen: 2.5 to
    // 4 times HTTP/1.1's figure, the download now and then more; before the ends were kept
    // small, 3 to 8 times.
    void http2Responsiveness()
    {
        QFETCH(QString, queue);

        Scene scene(kCoreDelayMs);
        QString failure = scene.build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const LoadNetwork& net = scene.network();
        failure = scene.shape(net.router(), net.routerWan(), queue);
        if (failure.isEmpty())
            failure = scene.shape(net.provider(), net.providerWan(), queue);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // The RPM per loaded phase over one scheme, the figures shown for the record.
        QByteArray shown;
        const auto measure = [&](loadserver::Scheme scheme, std::map<QString, double>& rpm,
                                 std::map<QString, QString>& classes) {
            scene.stopServer();
            QString failed = scene.startServer(scheme);
            if (failed.isEmpty())
                failed = scene.writeSettings(kProbedLoadSeconds);
            if (!failed.isEmpty())
                return failed;
            const CliResult run = scene.runInClient({"load", "--json"});
            shown += describe(run);
            if (!run.finished || run.exitCode != 0)
                return QStringLiteral("the run failed");
            const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
            const QJsonObject figures = report.value(QStringLiteral("responsiveness")).toObject();
            for (const char* phase : {"download", "upload"}) {
                const QJsonObject of = figures.value(QLatin1String(phase)).toObject();
                rpm[QLatin1String(phase)] = of.value(QStringLiteral("rpm")).toDouble(std::nan(""));
                classes[QLatin1String(phase)] = of.value(QStringLiteral("class")).toString();
            }
            qInfo("%s: RPM download %.0f (self %.0f, foreign %.0f), upload %.0f (self %.0f, "
                  "foreign %.0f); Remote added %.1f / %.1f ms; %.1f / %.1f Mbit/s",
                  qPrintable(loadserver::schemeWord(scheme)), rpm["download"],
                  number(report, "responsiveness.download.self_rpm"),
                  number(report, "responsiveness.download.foreign_rpm"), rpm["upload"],
                  number(report, "responsiveness.upload.self_rpm"),
                  number(report, "responsiveness.upload.foreign_rpm"),
                  number(report, "remote.added_download_ms"), number(report, "remote.added_upload_ms"),
                  number(report, "download.bits_per_second") / 1e6,
                  number(report, "upload.bits_per_second") / 1e6);
            return QString();
        };

        std::map<QString, double> http2, http1;
        std::map<QString, QString> http2Classes, http1Classes;
        if (queue == kFastShallowQueue) {
            failure = measure(loadserver::Scheme::Http, http1, http1Classes);
            QVERIFY2(failure.isEmpty(), qPrintable(failure + u'\n' + QString::fromUtf8(shown)));
        }
        failure = measure(loadserver::Scheme::Https, http2, http2Classes);
        QVERIFY2(failure.isEmpty(), qPrintable(failure + u'\n' + QString::fromUtf8(shown)));

        for (const char* phase : {"download", "upload"}) {
            const QString key = QLatin1String(phase);
            if (queue == kFastDeepQueue) {
                // A second of queue stays a second of waiting, whichever connection asks.
                QVERIFY2(http2Classes[key] == u"poor", shown);
                continue;
            }
            QVERIFY2(http1[key] >= ResponsivenessRules::kGood, shown);
            QVERIFY2(http2[key] <= http1[key] * 2, shown);
            if (key == u"upload") {
                QVERIFY2(http2[key] >= ResponsivenessRules::kFair, shown);
                QVERIFY2(http2[key] >= http1[key] / 5, shown);
            } else {
                // The server's system may hold 65 kB on a connection, 300 ms at its share,
                // and its losses hold the probe back too: once in nine runs on a busy machine
                // the download read poor (286 RPM, a ninth of HTTP/1.1's).
                QVERIFY2(http2[key] >= http1[key] / 10, shown);
            }
        }
    }

    // Ctrl+C in the download phase: the load and the pings end at once, what was measured is
    // reported and the exit status is the signal's.
    void stopsAtCtrlC()
    {
        Scene scene;
        QString failure = scene.build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const LoadNetwork& net = scene.network();
        failure = scene.shape(net.provider(), net.providerWan(), kShallowQueue);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.startServer();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.writeSettings();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        qint64 stoppedInMs = -1;
        const CliResult run = scene.runInClient({"load", "--json"}, [&](QProcess& process) {
            // ip netns exec runs the program in its own place: this is vantrel-cli's id.
            QTest::qWait(kIdleSeconds * 1000 + kStopIntoDownloadMs);
            QElapsedTimer stopping;
            stopping.start();
            ::kill(pid_t(process.processId()), SIGINT);
            if (process.waitForFinished(kRunTimeoutMs))
                stoppedInMs = stopping.elapsed();
        });
        const QByteArray shown = describe(run);
        QVERIFY2(run.finished, shown);
        QVERIFY2(stoppedInMs >= 0 && stoppedInMs < kStopMs,
                 qPrintable(QStringLiteral("ended %1 ms after Ctrl+C\n").arg(stoppedInMs) + shown));
        QCOMPARE(run.exitCode, 128 + SIGINT);
        const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QVERIFY2(report.value(QStringLiteral("stopped")).toBool(), shown);
        QVERIFY2(report.value(QStringLiteral("interrupted")).toBool(), shown);
        QVERIFY2(report.value(QStringLiteral("download")).toObject().value(QStringLiteral("ran")).toBool(),
                 shown);
        QVERIFY2(!report.value(QStringLiteral("upload")).toObject().value(QStringLiteral("ran")).toBool(),
                 shown);
        QVERIFY2(number(report, "remote.idle.samples") >= kIdleSeconds * 4, shown);
        QVERIFY2(number(report, "remote.download.samples") >= 5, shown);
        QVERIFY2(run.err.contains(QStringLiteral("interrupted")), shown);
        // Nothing of the test is left running in the client.
        const Result left = ip({"netns", "pids", net.client()});
        QCOMPARE(left.output.trimmed(), QString());
    }
};

QTEST_GUILESS_MAIN(TestLoadNetns)
#include "tst_load_netns.moc"

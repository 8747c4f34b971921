// vantrel-cli run end to end with the real ping and ip tools, in network namespaces this
// test builds and removes itself: a host namespace whose default route leads to a router
// namespace, which also holds the remote side's address. Each case shapes the router its own
// way (losses, a slow queue, one dropped request) or takes something from the host (its name
// server, its gateway); one records a watch with the monitor. Nothing here touches the
// machine's own network, and the remote host's public name reaches no real tool: a wrapper
// first on PATH hands the real ping the router's address, or a name that cannot exist, in
// its place.

#include "CliProcess.h"

#include "../support/TestNetwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("vantrel-cli-");
const QString kPublicName = QStringLiteral("www.google.com");
// Reserved never to resolve anywhere.
const QString kUnresolvableName = QStringLiteral("no-such-host.invalid");
const QString kPingCall = QStringLiteral("-D -n -O -c 10 ");
constexpr int kRunTimeoutMs = 90000;
constexpr int kVeryFastPings = 10;
// Filler for the slow queue: full-size requests sent at once, whose replies take seconds to
// leave the router and hold up every reply behind them.
constexpr int kFillerPings = 4;
constexpr int kFillerSize = 1400;
constexpr int kQueueFillMs = 5000;

using namespace testnet;

// A ping that swaps the public name for another target before the real tool sees it, and
// notes every call. With copy, what the tool prints also goes to that file, and its exit
// status is kept.
QString pingWrapper(const QString& realPing, const QString& log, const QString& target,
                    const QString& copy = {})
{
    QString script = QStringLiteral("#!/bin/sh\n"
                                    "printf '%s\\n' \"$*\" >>'%1'\n"
                                    "for argument in \"$@\"; do\n"
                                    "  shift\n"
                                    "  if [ \"$argument\" = '%2' ]; then set -- \"$@\" '%3'; else "
                                    "set -- \"$@\" \"$argument\"; fi\n"
                                    "done\n")
                         .arg(log, kPublicName, target);
    if (copy.isEmpty())
        return script + QStringLiteral("exec '%1' \"$@\"\n").arg(realPing);
    return script + QStringLiteral("{ '%1' \"$@\"; echo $? >'%2.status'; } | tee -a '%2'\n"
                                   "exit \"$(cat '%2.status')\"\n")
                        .arg(realPing, copy);
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One case's namespaces, its temporary folder and the ping wrapper first on PATH inside the
// host namespace. The namespaces go first, with every process still in them.
class Scene {
public:
    Scene()
        : m_network(kPrefix, QStringLiteral("vtc"))
    {
    }

    const TestNetwork& network() const { return m_network; }
    QString filePath(const QString& name) const { return m_temporary.filePath(name); }
    QString log() const { return filePath(QStringLiteral("ping.log")); }

    // Each returns what went wrong, empty when all went well.

    QString build() const
    {
        if (!m_temporary.isValid())
            return QStringLiteral("no temporary folder");
        return runSteps(m_network.steps());
    }

    static QString runSteps(const QList<QStringList>& steps)
    {
        for (const QStringList& step : steps) {
            const Result result = ip(step);
            if (result.exitCode != 0)
                return QStringLiteral("ip ") + step.join(u' ') + QStringLiteral(": ") +
                       result.output + result.errors;
        }
        return {};
    }

    // The host namespace's own hosts file and no name server but its own loopback.
    QString writeNameFiles(const QString& hosts) const
    {
        const QString etc = kNetnsEtc + u'/' + m_network.host();
        if (!QDir().mkpath(etc) || !writeFile(etc + QStringLiteral("/hosts"), hosts) ||
            !writeFile(etc + QStringLiteral("/resolv.conf"),
                       QStringLiteral("nameserver 127.0.0.1\n")))
            return QStringLiteral("cannot write the files in ") + etc;
        return {};
    }

    // Names are looked up in those two files only, whatever this machine adds.
    QString limitLookups() const
    {
        const QString path = kNetnsEtc + u'/' + m_network.host() + QStringLiteral("/nsswitch.conf");
        QStringList lines = readText(QStringLiteral("/etc/nsswitch.conf")).split(u'\n');
        lines.removeIf([](const QString& line) { return line.trimmed().startsWith(u"hosts:"); });
        lines.append(QStringLiteral("hosts: files dns\n"));
        return writeFile(path, lines.join(u'\n')) ? QString()
                                                  : QStringLiteral("cannot write ") + path;
    }

    // From the host namespace, address goes out through the test's own link, as route says
    // ("via GATEWAY dev LINK" or "dev LINK").
    QString checkRoute(const QString& address, const QString& route) const
    {
        const Result got = ip({"-n", m_network.host(), "route", "get", address});
        if (got.exitCode != 0 || !got.output.contains(u' ' + route + u' '))
            return address + QStringLiteral(" does not leave through ") + route +
                   QStringLiteral(": ") + got.output + got.errors;
        return {};
    }

    QString viaGateway() const { return QStringLiteral("via ") + kGateway + u' ' + directly(); }
    QString directly() const { return QStringLiteral("dev ") + m_network.hostLink(); }

    // The wrapper first on PATH, the real tools after it.
    QString installPing(const QString& target, const QString& copy = {})
    {
        const QString bin = filePath(QStringLiteral("bin"));
        const QString wrapper = bin + QStringLiteral("/ping");
        if (!QDir().mkpath(bin) ||
            !writeFile(wrapper, pingWrapper(QStandardPaths::findExecutable(QStringLiteral("ping")),
                                            log(), target, copy)) ||
            !QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return QStringLiteral("cannot write ") + wrapper;
        m_path =
            bin + QStringLiteral(":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
        const Result which = ip({"netns", "exec", m_network.host(), "env", "PATH=" + m_path, "sh",
                                 "-c", "command -v ping"});
        if (which.exitCode != 0 || which.output.trimmed() != wrapper)
            return QStringLiteral("ping is not the wrapper: ") + which.output + which.errors;
        return {};
    }

    // vantrel-cli inside the host namespace, with the wrapper first on PATH.
    Result runCli(const QStringList& arguments) const
    {
        const Result run = runTool(ipTool(),
                                   QStringList{"netns", "exec", m_network.host(), "env",
                                               "PATH=" + m_path, QStringLiteral(VANTREL_CLI)} +
                                       arguments,
                                   kRunTimeoutMs);
        if (qEnvironmentVariableIsSet("VANTREL_NETNS_VERBOSE"))
            qInfo().noquote() << run.output << run.errors;
        return run;
    }

    // The wrapper's calls, sorted.
    QStringList calls() const
    {
        QStringList called = readText(log()).split(u'\n', Qt::SkipEmptyParts);
        called.sort();
        return called;
    }

private:
    QTemporaryDir m_temporary;
    TestNetwork m_network;
    QString m_path;
};

// The hosts file of every case that reaches the remote address by the public name.
QString remoteHosts()
{
    return QStringLiteral("127.0.0.1 localhost\n%1 %2\n").arg(kRemote, kPublicName);
}

QJsonObject jsonReport(const Result& run)
{
    return QJsonDocument::fromJson(run.output.toUtf8()).object();
}

} // namespace

class TestCliNetns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: it builds network namespaces (run as root, as CI does)");
        QVERIFY2(!ipTool().isEmpty(), "no ip tool (iproute2)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty(),
                 "no nft tool (nftables)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty(),
                 "no ping tool (iputils)");
        QVERIFY2(!tcTool().isEmpty(), "no tc tool (iproute2)");
        QVERIFY(QFileInfo(QStringLiteral(VANTREL_CLI)).isExecutable());
        // The default key of test data files for every run here: no configuration is read.
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("user"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_config.filePath(QStringLiteral("system"))));
        // Runs here record in a history of their own, never the user's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("data"))));
        removeStaleNamespaces(kPrefix);
    }

    void runThroughALossyRouter()
    {
        Scene scene;
        const TestNetwork& network = scene.network();
        QString failure = scene.build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QString rulesFile = scene.filePath(QStringLiteral("loss.nft"));
        QVERIFY(writeFile(rulesFile, lossRules(QStringLiteral("vantrel_cli_loss"))));
        const Result nft = loadRules(network.router(), rulesFile);
        QVERIFY2(nft.exitCode == 0, qPrintable(nft.output + nft.errors));

        // Should anything still ask for the public name inside the namespace, it gets the
        // router's address from the namespace's own hosts file and no name server but loopback.
        failure = scene.writeNameFiles(remoteHosts());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // Before anything is sent: both targets leave through the test's own link.
        failure = scene.checkRoute(kGateway, scene.directly());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.checkRoute(kRemote, scene.viaGateway());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        failure = scene.installPing(kRemote);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QString saved = scene.filePath(QStringLiteral("netns.vnq"));
        const Result run = scene.runCli({"run", "--level", "very-fast", "--save", saved});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));

        // Started as the window starts them; the public name went to the wrapper only.
        QCOMPARE(scene.calls(), (QStringList{kPingCall + kGateway, kPingCall + kPublicName}));

        // Three of every ten requests dropped on each side, the other seven answered.
        const QString summary = run.output.section(u'\n', 0, 0);
        const QStringList sides = summary.split(QStringLiteral(" - Remote: "));
        QCOMPARE(sides.size(), 2);
        QVERIFY2(sides.at(0).startsWith(QStringLiteral("LAN: 10 (PL:3-MAX:")), qPrintable(summary));
        QVERIFY2(sides.at(1).startsWith(QStringLiteral("10 (PL:3-MAX:")), qPrintable(summary));
        QVERIFY2(sides.at(0).contains(QStringLiteral("-MIN:-100-")), qPrintable(summary));

        // The saved test reads back to the same report.
        const Result shown = runTool(QStringLiteral(VANTREL_CLI), {"show", saved});
        QCOMPARE(shown.exitCode, 0);
        QCOMPARE(shown.output, run.output);
    }

    // Replies held up for seconds in the router's queue arrive after ping has said "no answer
    // yet" for them: each is a late reply, not a loss, and no request is counted twice.
    void lateRepliesAreNoLoss()
    {
        Scene scene;
        const TestNetwork& network = scene.network();
        QString failure = scene.build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const Result queue = tc(network.slowQueue());
        QVERIFY2(queue.exitCode == 0, qPrintable(queue.output + queue.errors));
        failure = scene.writeNameFiles(remoteHosts());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.checkRoute(kGateway, scene.directly());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.checkRoute(kRemote, scene.viaGateway());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString printed = scene.filePath(QStringLiteral("ping.out"));
        failure = scene.installPing(kRemote, printed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // The filler's big replies wait in the queue: the remote side's replies queue behind
        // them. A handful of requests sent at once, so the backlog is known and bounded.
        QProcess filler;
        filler.start(ipTool(), {"netns", "exec", network.host(), "ping", "-n", "-q", "-c",
                                QString::number(kFillerPings), "-l", QString::number(kFillerPings),
                                "-s", QString::number(kFillerSize), kGateway});
        QVERIFY2(filler.waitForStarted(), qPrintable(filler.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(network.routerQueue().backlog >= 2, kQueueFillMs);

        const Result run = scene.runCli({"run", "--remote-only", "--level", "very-fast", "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));
        QVERIFY2(filler.waitForFinished(kToolTimeoutMs), "the filler ping did not end");
        QCOMPARE(scene.calls(), QStringList{kPingCall + kPublicName});

        // Nothing was dropped on the way: every request got its reply.
        QCOMPARE(network.routerQueue().dropped, 0);
        const QString output = readText(printed);
        QVERIFY2(output.contains(QStringLiteral("10 packets transmitted, 10 received,")),
                 qPrintable(output));

        // Ping said "no answer yet" for a request and its reply came after that.
        static const QRegularExpression noAnswer(
            QStringLiteral("no answer yet for icmp_seq=(\\d+)"));
        int late = 0;
        for (auto it = noAnswer.globalMatch(output); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString reply = QStringLiteral("icmp_seq=%1 ttl=").arg(match.captured(1));
            if (output.indexOf(reply, match.capturedEnd()) > 0)
                ++late;
        }
        QVERIFY2(late > 0, qPrintable(output));

        const QJsonObject report = jsonReport(run);
        const QJsonObject remote = report.value(QStringLiteral("remote")).toObject();
        QCOMPARE(remote.value(QStringLiteral("sent")).toInt(-1), kVeryFastPings);
        QCOMPARE(remote.value(QStringLiteral("replies")).toInt(-1), kVeryFastPings);
        QCOMPARE(remote.value(QStringLiteral("losses")).toInt(-1), 0);
        QVERIFY2(remote.value(QStringLiteral("maximum")).toDouble() > 1000.0,
                 qPrintable(run.output));
        QVERIFY2(report.value(QStringLiteral("summary"))
                     .toString()
                     .contains(QStringLiteral(" - Remote: 10 (PL:0-")),
                 qPrintable(run.output));
    }

    // Only the last request of a Very fast test is lost: ping never prints a line for it,
    // its statistics count it.
    void lastRequestLost()
    {
        Scene scene;
        const TestNetwork& network = scene.network();
        QString failure = scene.build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QString table = QStringLiteral("vantrel_cli_last");
        const QString rulesFile = scene.filePath(QStringLiteral("last.nft"));
        QVERIFY(writeFile(
            rulesFile,
            dropRules(table, {QStringLiteral("ip daddr %1 icmp type echo-request icmp sequence %2")
                                  .arg(kRemote)
                                  .arg(kVeryFastPings)})));
        const Result nft = loadRules(network.router(), rulesFile);
        QVERIFY2(nft.exitCode == 0, qPrintable(nft.output + nft.errors));

        failure = scene.writeNameFiles(remoteHosts());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.checkRoute(kGateway, scene.directly());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.checkRoute(kRemote, scene.viaGateway());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.installPing(kRemote);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const Result run = scene.runCli({"run", "--level", "very-fast"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));
        QCOMPARE(scene.calls(), (QStringList{kPingCall + kGateway, kPingCall + kPublicName}));
        // The rule met exactly one request.
        QCOMPARE(countedPackets(network.router(), table), QList<int>{1});

        const QString summary = run.output.section(u'\n', 0, 0);
        const QStringList sides = summary.split(QStringLiteral(" - Remote: "));
        QCOMPARE(sides.size(), 2);
        QVERIFY2(sides.at(0).startsWith(QStringLiteral("LAN: 10 (PL:0-")), qPrintable(summary));
        QVERIFY2(sides.at(1).startsWith(QStringLiteral("10 (PL:1-")), qPrintable(summary));
    }

    // The remote host's name cannot be looked up: the ping tool says so, and so does the verdict.
    void unresolvableName()
    {
        Scene scene;
        QString failure = scene.build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The name is in no hosts file, and the only name server is the namespace's own
        // loopback, where nothing listens.
        failure = scene.writeNameFiles(QStringLiteral("127.0.0.1 localhost\n"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.limitLookups();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.checkRoute(kGateway, scene.directly());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.installPing(kUnresolvableName);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const Result run = scene.runCli({"run", "--level", "very-fast", "--json"});
        QCOMPARE(scene.calls(), (QStringList{kPingCall + kGateway, kPingCall + kPublicName}));
        const QJsonObject report = jsonReport(run);
        QVERIFY2(!report.isEmpty(), qPrintable(run.output + run.errors));
        // The lookup really failed, and the tool said so.
        const QString notes =
            report.value(QStringLiteral("notes")).toVariant().toStringList().join(u'\n');
        QVERIFY2(notes.contains(QStringLiteral("Temporary failure in name resolution")),
                 qPrintable(run.output));
        // Started by its full path, as QProcess starts it, the tool opens its message with
        // that path ("/usr/bin/ping: NAME: ..."): the diagnosis is read all the same.
        QCOMPARE(report.value(QStringLiteral("verdictKind")).toString(),
                 QStringLiteral("name-not-resolved"));
        QVERIFY2(report.value(QStringLiteral("verdict")).toString().contains(QStringLiteral("DNS")),
                 qPrintable(run.output));
        // The gateway still answered every ping.
        const QJsonObject lan = report.value(QStringLiteral("lan")).toObject();
        QCOMPARE(lan.value(QStringLiteral("sent")).toInt(-1), kVeryFastPings);
        QCOMPARE(lan.value(QStringLiteral("losses")).toInt(-1), 0);
        QCOMPARE(run.exitCode, 0);
    }

    // A default route with a device and no gateway (ppp, WireGuard): nothing to ping on the
    // LAN side, so the test runs remote-only and says why.
    void deviceOnlyDefaultRoute()
    {
        Scene scene;
        const TestNetwork& network = scene.network();
        QString failure = scene.build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = Scene::runSteps(network.deviceOnlyRouteSteps());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.writeNameFiles(remoteHosts());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Straight out of the test's link, with no gateway in between.
        failure = scene.checkRoute(kRemote, scene.directly());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const Result route = ip({"-n", network.host(), "route", "get", kRemote});
        QVERIFY2(!route.output.contains(QStringLiteral(" via ")), qPrintable(route.output));
        failure = scene.installPing(kRemote);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const Result run = scene.runCli({"run", "--level", "very-fast", "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));
        // The gateway was never pinged.
        QCOMPARE(scene.calls(), QStringList{kPingCall + kPublicName});

        const QJsonObject report = jsonReport(run);
        QVERIFY2(!report.isEmpty(), qPrintable(run.output + run.errors));
        QVERIFY2(report.value(QStringLiteral("notes"))
                     .toArray()
                     .contains(QStringLiteral("Remote test only: %1 has no gateway to ping.")
                                   .arg(network.hostLink())),
                 qPrintable(run.output));
        QCOMPARE(report.value(QStringLiteral("lanTested")).toBool(true), false);
        const QJsonObject remote = report.value(QStringLiteral("remote")).toObject();
        QCOMPARE(remote.value(QStringLiteral("sent")).toInt(-1), kVeryFastPings);
        QCOMPARE(remote.value(QStringLiteral("losses")).toInt(-1), 0);
    }

    // A monitor recording a watch while every 10th echo request to the remote host is
    // dropped beyond the router, from some seconds in: the watch in the history has minutes
    // whose losses are the dropped requests, and that stretch as one "remote loss" episode.
    void monitorRecordsAWatch()
    {
        Scene scene;
        const TestNetwork& network = scene.network();
        QString failure = scene.build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.writeNameFiles(remoteHosts());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.checkRoute(kGateway, scene.directly());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.checkRoute(kRemote, scene.viaGateway());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // A history of its own: only this watch is in it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), scene.filePath(QStringLiteral("data")));
        QProcess monitor;
        monitor.setProcessEnvironment(environment);
        monitor.start(ipTool(), {"netns", "exec", network.host(), QStringLiteral(VANTREL_CLI),
                                 "monitor", "--record", "--interval", "0.2", "--remote", kRemote,
                                 "--gateway", kGateway, "--listen", "127.0.0.1:0"});
        QVERIFY(monitor.waitForStarted());
        // Clean long enough for a verdict (20 remote requests), then the losses.
        QTest::qWait(6000);
        const QString table = QStringLiteral("vantrel_cli_watch");
        const QString rulesFile = scene.filePath(QStringLiteral("watch.nft"));
        QVERIFY(writeFile(rulesFile,
                          dropRules(table, {QStringLiteral("ip daddr %1 icmp type echo-request "
                                                           "numgen inc mod 10 == 0")
                                                .arg(kRemote)})));
        const QDateTime lossesFrom = QDateTime::currentDateTimeUtc();
        const Result nft = loadRules(network.router(), rulesFile);
        QVERIFY2(nft.exitCode == 0, qPrintable(nft.output + nft.errors));
        QTest::qWait(20000);
        monitor.terminate();
        QVERIFY(monitor.waitForFinished(kRunTimeoutMs));
        const QString log = QString::fromUtf8(monitor.readAllStandardError());
        QCOMPARE(monitor.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("kept as watch")), qPrintable(log));
        const QList<int> dropped = countedPackets(network.router(), table);
        QCOMPARE(dropped.size(), 1);
        QVERIFY2(dropped.first() >= 5, qPrintable(log));

        QProcess history;
        history.setProcessEnvironment(environment);
        history.start(QStringLiteral(VANTREL_CLI), {"history", "--json"});
        QVERIFY(history.waitForFinished(kRunTimeoutMs));
        QCOMPARE(history.exitCode(), 0);
        const QJsonArray entries = QJsonDocument::fromJson(history.readAllStandardOutput()).array();
        QCOMPARE(entries.size(), 1);
        const QJsonObject watch = entries.first().toObject();
        QCOMPARE(watch.value(QStringLiteral("kind")).toString(), QStringLiteral("watch"));
        QCOMPARE(watch.value(QStringLiteral("source")).toString(), QStringLiteral("monitor"));

        // The minutes hold every request; the losses are the dropped ones (a request still
        // waiting when the monitor stopped may count as lost too).
        qint64 remoteRequests = 0, remoteLosses = 0, lanLosses = 0;
        for (const QJsonValue& value : watch.value(QStringLiteral("minutes")).toArray()) {
            const QJsonObject minute = value.toObject();
            remoteRequests += minute.value(QStringLiteral("remote")).toObject().value(QStringLiteral("requests")).toInteger();
            remoteLosses += minute.value(QStringLiteral("remote")).toObject().value(QStringLiteral("losses")).toInteger();
            lanLosses += minute.value(QStringLiteral("lan")).toObject().value(QStringLiteral("losses")).toInteger();
        }
        QVERIFY2(remoteRequests >= 100, qPrintable(log));
        QVERIFY2(remoteLosses >= dropped.first() && remoteLosses <= dropped.first() + 1,
                 qPrintable(QStringLiteral("%1 lost, %2 dropped").arg(remoteLosses).arg(dropped.first())));
        QVERIFY(lanLosses <= 1);
        const QJsonObject remote =
            watch.value(QStringLiteral("sides")).toObject().value(QStringLiteral("remote")).toObject();
        QCOMPARE(remote.value(QStringLiteral("requests")).toInteger(), remoteRequests);
        QCOMPARE(remote.value(QStringLiteral("losses")).toInteger(), remoteLosses);

        // One episode, remote loss, from after the losses began to the end of the watch.
        const QJsonArray episodes = watch.value(QStringLiteral("episodes")).toArray();
        QCOMPARE(episodes.size(), 1);
        const QJsonObject episode = episodes.first().toObject();
        QCOMPARE(episode.value(QStringLiteral("verdict_kind")).toString(), QStringLiteral("remote-loss"));
        const QDateTime start =
            QDateTime::fromString(episode.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs);
        // It starts with the first minute whose counts show the loss: at most a minute before.
        QVERIFY2(start >= lossesFrom.addSecs(-60) && start <= lossesFrom.addSecs(60),
                 qPrintable(episode.value(QStringLiteral("start")).toString()));
        QVERIFY(!episode.value(QStringLiteral("end")).toString().isEmpty());
        QVERIFY(!episode.value(QStringLiteral("verdict")).toString().isEmpty());
    }

    // Three minutes of 10% loss to the remote host in a watch of about five: one
    // episode as long as the loss (its bad minutes), with the loss of those minutes, not
    // diluted by clean ones. Takes real minutes: the minutes are the wall clock's.
    void monitorEpisodeAsLongAsTheLoss()
    {
        Scene scene;
        const TestNetwork& network = scene.network();
        QString failure = scene.build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.writeNameFiles(remoteHosts());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = scene.checkRoute(kRemote, scene.viaGateway());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), scene.filePath(QStringLiteral("data")));
        QProcess monitor;
        monitor.setProcessEnvironment(environment);
        monitor.start(ipTool(), {"netns", "exec", network.host(), QStringLiteral(VANTREL_CLI),
                                 "monitor", "--record", "--interval", "0.2", "--remote", kRemote,
                                 "--gateway", kGateway, "--listen", "127.0.0.1:0"});
        QVERIFY(monitor.waitForStarted());
        // A clean minute first, as a line is before trouble comes.
        QTest::qWait(60000);
        const QString table = QStringLiteral("vantrel_cli_episode");
        const QString rulesFile = scene.filePath(QStringLiteral("episode.nft"));
        QVERIFY(writeFile(rulesFile,
                          dropRules(table, {QStringLiteral("ip daddr %1 icmp type echo-request "
                                                           "numgen inc mod 10 == 0")
                                                .arg(kRemote)})));
        const QDateTime lossesFrom = QDateTime::currentDateTimeUtc();
        const Result nft = loadRules(network.router(), rulesFile);
        QVERIFY2(nft.exitCode == 0, qPrintable(nft.output + nft.errors));
        QTest::qWait(180000);
        const QList<int> dropped = countedPackets(network.router(), table);
        const Result removed = ip({"netns", "exec", network.router(), "nft", "delete", "table",
                                   "inet", table});
        const QDateTime lossesUntil = QDateTime::currentDateTimeUtc();
        QVERIFY2(removed.exitCode == 0, qPrintable(removed.errors));
        QTest::qWait(65000);
        monitor.terminate();
        QVERIFY(monitor.waitForFinished(kRunTimeoutMs));
        const QString log = QString::fromUtf8(monitor.readAllStandardError());
        QCOMPARE(monitor.exitCode(), 0);
        QCOMPARE(dropped.size(), 1);
        QVERIFY2(dropped.first() >= 60, qPrintable(log));

        QProcess history;
        history.setProcessEnvironment(environment);
        history.start(QStringLiteral(VANTREL_CLI), {"history", "--json"});
        QVERIFY(history.waitForFinished(kRunTimeoutMs));
        QCOMPARE(history.exitCode(), 0);
        const QJsonArray entries = QJsonDocument::fromJson(history.readAllStandardOutput()).array();
        QCOMPARE(entries.size(), 1);
        const QJsonArray episodes = entries.first().toObject().value(QStringLiteral("episodes")).toArray();
        QVERIFY2(episodes.size() == 1, qPrintable(QJsonDocument(episodes).toJson()));
        const QJsonObject episode = episodes.first().toObject();
        const auto time = [&episode](const char* key) {
            return QDateTime::fromString(episode.value(QLatin1String(key)).toString(), Qt::ISODateWithMs);
        };
        const QDateTime start = time("start");
        const QDateTime end = time("end");
        const QJsonObject remote =
            episode.value(QStringLiteral("worst")).toObject().value(QStringLiteral("remote")).toObject();
        const double worst = remote.value(QStringLiteral("loss_percent")).toDouble();
        const QString figures =
            QStringLiteral("losses %1 to %2; episode %3 to %4, %5 bad minutes, worst %6%, %7 of %8; %9")
                .arg(lossesFrom.toString(Qt::ISODate), lossesUntil.toString(Qt::ISODate),
                     start.toString(Qt::ISODate), end.toString(Qt::ISODate))
                .arg(episode.value(QStringLiteral("bad_minutes")).toInt())
                .arg(worst)
                .arg(remote.value(QStringLiteral("losses")).toInteger())
                .arg(remote.value(QStringLiteral("requests")).toInteger())
                .arg(episode.value(QStringLiteral("verdict")).toString());
        qInfo("%s", qPrintable(figures));
        QVERIFY2(start.isValid() && std::abs(start.secsTo(lossesFrom)) <= 90, qPrintable(figures));
        QVERIFY2(end.isValid() && end >= lossesUntil.addSecs(-90) && end <= lossesUntil.addSecs(150),
                 qPrintable(figures));
        QVERIFY2(worst >= 8.0 && worst <= 12.5, qPrintable(figures));
        const int bad = episode.value(QStringLiteral("bad_minutes")).toInt();
        QVERIFY2(bad >= 3 && bad <= 4, qPrintable(figures));
        QCOMPARE(episode.value(QStringLiteral("verdict_kind")).toString(), QStringLiteral("remote-loss"));
    }

private:
    QTemporaryDir m_config;
};

QTEST_GUILESS_MAIN(TestCliNetns)
#include "tst_cli_netns.moc"

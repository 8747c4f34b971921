// The provider's first hop end to end, in four network namespaces in a line that this test
// builds and removes itself (client, router, provider, internet): tracepath from the client
// finds the provider's address as the second hop, and the connection test pings the gateway,
// that hop and the remote host side by side while nftables drops counted echo requests at one
// place of the line. The remote name maps to the internet namespace in the client's own hosts
// file; every address is checked to leave through the test's own link before anything is
// sent, and nothing leaves the namespaces.

#include "engine/ProviderHop.h"

#include "../../support/TestNetwork.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

using namespace testnet;

const QString kPrefix = QStringLiteral("vantrel-hop-");
const QString kRemoteName = QStringLiteral("remote.vantrel.test");
// Our own table in each namespace that has rules; replaced from one scenario to the next.
const QString kTable = QStringLiteral("vantrel_hop");
// Time enough for tracepath to wait out a silent hop's three probes and reach the host.
constexpr int kTracepathTimeoutMs = 15000;
// Five pings a second, as the test under load sends them: a dozen seconds per scenario.
constexpr int kPingCount = 60;
constexpr int kIntervalMs = 200;
// Every 10th request dropped, counted from the first.
constexpr int kDropped = kPingCount / 10;
// Every 4th: enough that 60 pings tell a clean hop from a lossy remote host.
constexpr int kHeavyEvery = 4;
constexpr int kHeavyDropped = kPingCount / kHeavyEvery;
constexpr int kProbeTimeoutMs = 150000;

// Where the line misbehaves.
enum class Fault {
    None,
    AccessLoss,      // the router-provider link drops every 10th echo request
    CoreLoss,        // the provider-internet link drops every 10th echo request
    CoreLossHeavy,   // the provider-internet link drops every 4th echo request
    HopIgnoresPings, // the provider forwards but answers no ping to itself
    HopSilent,       // the provider sends no time-exceeded: no hop answers tracepath
};

// Errors merged into the output, so every failure message shows them in order.
Result ipMerged(const QStringList& arguments)
{
    return ip(arguments, Channels::Merged);
}

QString runSteps(const QList<QStringList>& steps)
{
    for (const QStringList& step : steps) {
        const Result result = ipMerged(step);
        if (result.exitCode != 0)
            return QStringLiteral("ip ") + step.join(u' ') + QStringLiteral(": ") + result.output;
    }
    return {};
}

// A chain of our table on one hook, each match (nft expressions) counted and dropped.
QString chainRules(const QString& hook, const QStringList& matches)
{
    QString rules = QStringLiteral("table inet %1 {\n  chain %2 {\n"
                                   "    type filter hook %2 priority 0; policy accept;\n")
                        .arg(kTable, hook);
    for (const QString& match : matches)
        rules += QStringLiteral("    %1 counter drop\n").arg(match);
    return rules + QStringLiteral("  }\n}\n");
}

// Every nth echo request to an address (every 10th unless told), counted per address: each target
// of the scenario loses the same requests whatever the order in which the pings interleave.
QString everyNth(const QString& address, int every = 10)
{
    return QStringLiteral("ip daddr %1 icmp type echo-request numgen inc mod %2 == 0")
        .arg(address)
        .arg(every);
}

// "1 192.0.2.1; 2 none; 3 198.51.100.7 reached": the hops in one line a failure can show.
QString hopsText(const QList<TraceHop>& hops)
{
    QStringList parts;
    for (const TraceHop& hop : hops) {
        parts.append(QString::number(hop.ttl) + u' ' +
                     (hop.address.isEmpty() ? QStringLiteral("none") : hop.address) +
                     (hop.reached ? QStringLiteral(" reached") : QString()));
    }
    return parts.join(QStringLiteral("; "));
}

// The namespaces, the client's name files and the faults of one scenario at a time.
class Scene {
public:
    Scene()
        : m_network(kPrefix, QStringLiteral("vh"))
    {
    }

    const LoadNetwork& network() const { return m_network; }

    // Each returns what went wrong, empty when all went well.
    QString build()
    {
        if (!m_temporary.isValid())
            return QStringLiteral("no temporary folder");
        if (QString failure = runSteps(m_network.steps()); !failure.isEmpty())
            return failure;
        // Names in the client's own files only; its one name server is its own loopback.
        const QString etc = kNetnsEtc + u'/' + m_network.client();
        if (!QDir().mkpath(etc) ||
            !writeFile(etc + QStringLiteral("/hosts"),
                       QStringLiteral("127.0.0.1 localhost\n%1 %2\n").arg(kRemote, kRemoteName)) ||
            !writeFile(etc + QStringLiteral("/resolv.conf"),
                       QStringLiteral("nameserver 127.0.0.1\n")) ||
            !writeFile(etc + QStringLiteral("/nsswitch.conf"), QStringLiteral("hosts: files\n")))
            return QStringLiteral("cannot write the files in ") + etc;
        return checkRoutes();
    }

    // The fault of a scenario, after the one before is gone.
    QString apply(Fault fault)
    {
        if (QString failure = clear(); !failure.isEmpty())
            return failure;
        switch (fault) {
        case Fault::None:
            return {};
        case Fault::AccessLoss:
            // On the provider's end of the access link, before routing: requests to the hop
            // and requests it forwards lose alike.
            return load(m_network.provider(),
                        chainRules(QStringLiteral("prerouting"),
                                   {QStringLiteral("iifname \"%1\" ").arg(m_network.providerWan()) +
                                        everyNth(LoadNetwork::kProvider),
                                    QStringLiteral("iifname \"%1\" ").arg(m_network.providerWan()) +
                                        everyNth(kRemote)}));
        case Fault::CoreLoss:
            return load(m_network.internet(),
                        chainRules(QStringLiteral("prerouting"), {everyNth(kRemote)}));
        case Fault::CoreLossHeavy:
            return load(m_network.internet(),
                        chainRules(QStringLiteral("prerouting"),
                                   {everyNth(kRemote, kHeavyEvery)}));
        case Fault::HopIgnoresPings:
            return sysctl(m_network.provider(), QStringLiteral("net.ipv4.icmp_echo_ignore_all=1"));
        case Fault::HopSilent:
            return load(
                m_network.provider(),
                chainRules(QStringLiteral("output"), {QStringLiteral("icmp type time-exceeded")}));
        }
        return QStringLiteral("unknown fault");
    }

    // What the rules of a namespace dropped, in rule order.
    QList<int> dropped(const QString& name) const { return countedPackets(name, kTable); }

    // Runs a program inside the client namespace.
    Result inClient(const QStringList& command, int timeoutMs) const
    {
        return runTool(ipTool(), QStringList{"netns", "exec", m_network.client()} + command,
                       timeoutMs, Channels::Separate);
    }

    // The probe's report of one connection test from the client to the remote name, with a
    // configuration folder of its own (the provider's hop is looked for by default); empty
    // with the reason in failure when it gave none.
    QJsonObject probe(QString& failure) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           m_temporary.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"),
                           m_temporary.filePath(QStringLiteral("none")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(ipTool(),
                      {"netns", "exec", m_network.client(), QStringLiteral(VANTREL_PROVIDER_PROBE),
                       kRemoteName, QString::number(kPingCount), QString::number(kIntervalMs)});
        if (!process.waitForFinished(kProbeTimeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
        const QByteArray output = process.readAll();
        if (qEnvironmentVariableIsSet("VANTREL_NETNS_VERBOSE"))
            qInfo().noquote() << output;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(output, &error);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
            error.error != QJsonParseError::NoError || !document.isObject()) {
            failure = QStringLiteral("the probe ended with %1: %2")
                          .arg(process.exitCode())
                          .arg(QString::fromLocal8Bit(output));
            return {};
        }
        return document.object();
    }

private:
    // Before anything is sent: the gateway, the hop and the remote host leave the client
    // through its own link, and the remote name is the internet namespace's address.
    QString checkRoutes() const
    {
        const QString viaLink = QStringLiteral(" dev ") + m_network.clientLink() + u' ';
        const QString viaRouter = QStringLiteral(" via ") + LoadNetwork::kRouterLan + viaLink;
        const struct {
            QString address, expected;
        } routes[] = {
            {LoadNetwork::kRouterLan, viaLink},
            {LoadNetwork::kProvider, viaRouter},
            {kRemote, viaRouter},
        };
        for (const auto& route : routes) {
            const Result got = ipMerged({"-n", m_network.client(), "route", "get", route.address});
            if (got.exitCode != 0 || !got.output.contains(route.expected))
                return QStringLiteral("%1 would not leave through the test's link: %2")
                    .arg(route.address, got.output);
        }
        const Result name =
            ipMerged({"netns", "exec", m_network.client(), "getent", "hosts", kRemoteName});
        if (name.exitCode != 0 || !name.output.startsWith(kRemote + u' '))
            return QStringLiteral("the remote name does not map to the internet namespace: ") +
                   name.output;
        return {};
    }

    // No rules of ours anywhere, and the provider answers pings again.
    QString clear()
    {
        for (const QString& name : {m_network.provider(), m_network.internet()}) {
            if (!m_loaded.contains(name))
                continue;
            const Result deleted =
                ipMerged({"netns", "exec", name, "nft", "delete", "table", "inet", kTable});
            if (deleted.exitCode != 0)
                return QStringLiteral("nft delete table in %1: %2").arg(name, deleted.output);
            m_loaded.removeAll(name);
        }
        return sysctl(m_network.provider(), QStringLiteral("net.ipv4.icmp_echo_ignore_all=0"));
    }

    QString load(const QString& name, const QString& rules)
    {
        const QString file = m_temporary.filePath(name + QStringLiteral(".nft"));
        if (!writeFile(file, rules))
            return QStringLiteral("cannot write ") + file;
        const Result loaded = loadRules(name, file);
        if (loaded.exitCode != 0)
            return QStringLiteral("nft -f in %1: %2%3\n%4")
                .arg(name, loaded.output, loaded.errors, rules);
        m_loaded.append(name);
        return {};
    }

    static QString sysctl(const QString& name, const QString& setting)
    {
        const Result set = ipMerged({"netns", "exec", name, "sysctl", "-q", "-w", setting});
        return set.exitCode == 0
                   ? QString()
                   : QStringLiteral("sysctl %1 in %2: %3").arg(setting, name, set.output);
    }

    LoadNetwork m_network;
    QTemporaryDir m_temporary;
    QStringList m_loaded; // namespaces holding our table
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestProviderNetns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: it builds network namespaces (run as root, as CI does)");
        QVERIFY(QFileInfo(QStringLiteral(VANTREL_PROVIDER_PROBE)).isExecutable());
        for (const char* tool : {"ip", "nft", "ping", "tracepath", "getent"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                     qPrintable(QStringLiteral("no %1 (scripts/deps.sh --tests installs it)")
                                    .arg(QLatin1String(tool))));
        }
        removeStaleNamespaces(kPrefix);
        // One set of namespaces for every scenario: only the faults change between them.
        m_scene = std::make_unique<Scene>();
        const QString failure = m_scene->build();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase() { m_scene.reset(); }

    void tracepathFromTheClient_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("hop"); // empty: none

        // Losses and ignored pings touch echo requests only: tracepath sees the plain line.
        QTest::newRow("plain line") << Fault::None << LoadNetwork::kProvider;
        QTest::newRow("losses on the access link") << Fault::AccessLoss << LoadNetwork::kProvider;
        QTest::newRow("hop ignores pings") << Fault::HopIgnoresPings << LoadNetwork::kProvider;
        QTest::newRow("hop silent") << Fault::HopSilent << QString();
    }

    void tracepathFromTheClient()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, hop);
        QVERIFY(m_scene);
        const QString failure = m_scene->apply(fault);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // As the engine runs it: numeric, a few hops, the host after "--".
        const Result traced =
            m_scene->inClient({"tracepath", "-n", "-m", "5", "--", kRemote}, kTracepathTimeoutMs);
        const QByteArray shown = (traced.output + traced.errors).toLocal8Bit();
        if (qEnvironmentVariableIsSet("VANTREL_NETNS_VERBOSE"))
            qInfo().noquote() << traced.output;
        QVERIFY2(traced.exitCode == 0, shown.constData());

        // The router first, then the provider's hop (or its silence), then the host.
        const QList<TraceHop> hops = parseTracepath(traced.output);
        const QString expected = QStringLiteral("1 %1; 2 %2; 3 %3 reached")
                                     .arg(LoadNetwork::kRouterLan,
                                          hop.isEmpty() ? QStringLiteral("none") : hop, kRemote);
        QCOMPARE(hopsText(hops), expected);
        QCOMPARE(providerHop(hops, LoadNetwork::kRouterLan, {}).value_or(QString()), hop);
        if (fault == Fault::HopSilent) {
            const QList<int> dropped = m_scene->dropped(m_scene->network().provider());
            QVERIFY2(dropped.size() == 1 && dropped.first() > 0, shown.constData());
        }
    }

    void scenarios_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("hop"); // the one pinged; empty: none
        QTest::addColumn<int>("hopLosses");
        QTest::addColumn<int>("remoteLosses");
        QTest::addColumn<QString>("verdict"); // verdictKind; empty: none about the provider
        QTest::addColumn<QString>("note");    // a note has it; empty: none asked

        const QString provider = LoadNetwork::kProvider;
        QTest::newRow("losses start at the provider's hop")
            << Fault::AccessLoss << provider << kDropped << kDropped << "provider-access"
            << "";
        // 0 of 60 against 6 of 60: the loss ranges overlap, so the hop cannot yet place it.
        QTest::newRow("losses beyond the provider, too few to place")
            << Fault::CoreLoss << provider << 0 << kDropped << "beyond-router-unplaced"
            << "";
        QTest::newRow("losses beyond the provider")
            << Fault::CoreLossHeavy << provider << 0 << kHeavyDropped << "beyond-provider"
            << "";
        QTest::newRow("hop ignores pings to itself")
            << Fault::HopIgnoresPings << provider << kPingCount << 0 << ""
            << "does not answer pings";
        QTest::newRow("no hop answers tracepath") << Fault::HopSilent << "" << 0 << 0 << "clean"
                                                  << "provider's first hop could not be found";
    }

    void scenarios()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, hop);
        QFETCH(int, hopLosses);
        QFETCH(int, remoteLosses);
        QFETCH(QString, verdict);
        QFETCH(QString, note);
        QVERIFY(m_scene);
        QString failure = m_scene->apply(fault);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QJsonObject report = m_scene->probe(failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QByteArray shown = QJsonDocument(report).toJson();
        const QJsonObject insight = report.value(QStringLiteral("insight")).toObject();
        const auto losses = [&insight](const char* side) {
            return insight.value(QLatin1String(side))
                .toObject()
                .value(QStringLiteral("losses"))
                .toInt(-1);
        };
        const auto sent = [&insight](const char* side) {
            return insight.value(QLatin1String(side))
                .toObject()
                .value(QStringLiteral("sent"))
                .toInt(-1);
        };

        // Every side ran to its end: a full count of rows, nothing failed to start.
        QVERIFY2(!report.value(QStringLiteral("timedOut")).toBool(), shown.constData());
        QVERIFY2(report.value(QStringLiteral("startFailures")).toArray().isEmpty(),
                 shown.constData());
        QCOMPARE(report.value(QStringLiteral("gateway")).toString(), LoadNetwork::kRouterLan);
        QCOMPARE(report.value(QStringLiteral("providerHop")).toString(), hop);
        QCOMPARE(sent("lan"), kPingCount);
        QCOMPARE(sent("remote"), kPingCount);
        QCOMPARE(losses("lan"), 0);
        QCOMPARE(losses("remote"), remoteLosses);
        QCOMPARE(insight.value(QStringLiteral("providerTested")).toBool(), !hop.isEmpty());
        if (hop.isEmpty()) {
            // Two sides: no hop row and no hop figures.
            QCOMPARE(report.value(QStringLiteral("providerRows")).toInt(-1), 0);
            QVERIFY2(!insight.contains(QStringLiteral("provider")), shown.constData());
            QVERIFY2(!report.value(QStringLiteral("providerProblem")).toString().isEmpty(),
                     shown.constData());
        } else {
            QCOMPARE(insight.value(QStringLiteral("providerHop")).toString(), hop);
            QCOMPARE(sent("provider"), kPingCount);
            QCOMPARE(losses("provider"), hopLosses);
        }

        // The drops were the rules' own, each target losing every 10th request.
        if (fault == Fault::AccessLoss)
            QCOMPARE(m_scene->dropped(m_scene->network().provider()),
                     (QList<int>{kDropped, kDropped}));
        if (fault == Fault::CoreLoss)
            QCOMPARE(m_scene->dropped(m_scene->network().internet()), (QList<int>{kDropped}));
        if (fault == Fault::CoreLossHeavy)
            QCOMPARE(m_scene->dropped(m_scene->network().internet()),
                     (QList<int>{kHeavyDropped}));

        const QString kind = insight.value(QStringLiteral("verdictKind")).toString();
        if (verdict.isEmpty()) {
            QVERIFY2(kind != u"provider-access" && kind != u"beyond-provider" &&
                         kind != u"beyond-router-unplaced",
                     shown.constData());
        } else {
            QVERIFY2(kind == verdict, shown.constData());
        }
        if (!note.isEmpty()) {
            const QStringList notes =
                insight.value(QStringLiteral("notes")).toVariant().toStringList();
            QVERIFY2(!notes.filter(note).isEmpty(), shown.constData());
        }
    }

private:
    std::unique_ptr<Scene> m_scene;
};

QTEST_GUILESS_MAIN(TestProviderNetns)
#include "tst_provider_netns.moc"

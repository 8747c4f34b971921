// The engine end to end with the real tools: a test namespace whose default route leads to
// a second namespace acting as the router, which also holds the remote host's address and
// drops a share of the echo requests. Nothing here touches the machine's own network: both
// ends are namespaces made and removed by this test, and every address is checked to leave
// through the test's own link before anything is sent to it.

#include "engine/PingLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("vantrel-e2e-");
const QString kNetnsEtc = QStringLiteral("/etc/netns");
const QString kRemoteName = QStringLiteral("remote.vantrel.test");
// Documentation address ranges: no real host answers to them.
const QString kGateway = QStringLiteral("192.0.2.1");
const QString kHost = QStringLiteral("192.0.2.2");
const QString kRemote = QStringLiteral("198.51.100.7");
constexpr int kPrefixLength = 24;
constexpr int kPingCount = 20;
constexpr int kToolTimeoutMs = 10000;
constexpr int kProbeTimeoutMs = 150000;

// The router drops three echo requests of every ten, counted per address. Counting
// instead of drawing makes every run of the test see the same losses.
constexpr int kDropPerTen = 3;

struct Result {
    int exitCode = -1;
    QString output;
};

Result runTool(const QString& program, const QStringList& arguments,
               int timeoutMs = kToolTimeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    Result result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.output = QString::fromLocal8Bit(process.readAll()) + QStringLiteral("\n[timed out]");
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

QString ipTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("ip"));
}

Result ip(const QStringList& arguments)
{
    return runTool(ipTool(), arguments);
}

// Ends every process still inside a namespace, then the namespace and its /etc/netns files.
void removeNamespace(const QString& name)
{
    const Result pids = ip({QStringLiteral("netns"), QStringLiteral("pids"), name});
    for (const QString& pid : pids.output.split(u'\n', Qt::SkipEmptyParts)) {
        bool isNumber = false;
        const int value = pid.trimmed().toInt(&isNumber);
        if (isNumber && value > 1)
            ::kill(value, SIGKILL);
    }
    ip({QStringLiteral("netns"), QStringLiteral("delete"), name});
    QDir(kNetnsEtc + u'/' + name).removeRecursively();
}

// Namespaces left by a run of this test that died before its own clean-up.
void removeStaleNamespaces()
{
    const Result list = ip({QStringLiteral("netns"), QStringLiteral("list")});
    for (const QString& line : list.output.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = line.section(u' ', 0, 0);
        if (!name.startsWith(kPrefix))
            continue;
        const QString pid = name.mid(kPrefix.size()).section(u'-', 0, 0);
        if (!QFileInfo::exists(QStringLiteral("/proc/") + pid))
            removeNamespace(name);
    }
}

// The two namespaces, their link and their files; all gone when this goes.
class TestNetwork {
public:
    TestNetwork()
        : m_host(kPrefix + QString::number(::getpid()) + QStringLiteral("-host"))
        , m_router(kPrefix + QString::number(::getpid()) + QStringLiteral("-router"))
        , m_hostLink(QStringLiteral("vte%1h").arg(::getpid()))
        , m_routerLink(QStringLiteral("vte%1r").arg(::getpid()))
        , m_madeNetnsEtc(!QFileInfo::exists(kNetnsEtc))
    {
    }

    ~TestNetwork()
    {
        removeNamespace(m_host);
        removeNamespace(m_router);
        if (m_madeNetnsEtc)
            QDir().rmdir(kNetnsEtc); // only when empty
    }

    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    const QString& host() const { return m_host; }
    const QString& router() const { return m_router; }
    const QString& hostLink() const { return m_hostLink; }

    // Each step as an ip argument list; the first that fails is reported.
    QList<QStringList> steps() const
    {
        const QString prefix = QString::number(kPrefixLength);
        return {
            {"netns", "add", m_host},
            {"netns", "add", m_router},
            // Both ends are made inside the namespaces: the link never exists outside them.
            {"-n", m_host, "link", "add", m_hostLink, "type", "veth", "peer", "name",
             m_routerLink, "netns", m_router},
            {"-n", m_host, "link", "set", "lo", "up"},
            {"-n", m_host, "addr", "add", kHost + u'/' + prefix, "dev", m_hostLink},
            {"-n", m_host, "link", "set", m_hostLink, "up"},
            {"-n", m_router, "link", "set", "lo", "up"},
            {"-n", m_router, "addr", "add", kGateway + u'/' + prefix, "dev", m_routerLink},
            {"-n", m_router, "addr", "add", kRemote + QStringLiteral("/32"), "dev", "lo"},
            {"-n", m_router, "link", "set", m_routerLink, "up"},
            {"-n", m_host, "route", "add", "default", "via", kGateway, "dev", m_hostLink},
        };
    }

private:
    QString m_host;
    QString m_router;
    QString m_hostLink;
    QString m_routerLink;
    bool m_madeNetnsEtc;
};

QString lossRules()
{
    QString rules = QStringLiteral("table inet vantrel_loss {\n"
                                   "  chain input {\n"
                                   "    type filter hook input priority 0; policy accept;\n");
    for (const QString& address : {kGateway, kRemote}) {
        rules += QStringLiteral("    ip daddr %1 icmp type echo-request numgen inc mod 10 < %2 drop\n")
                     .arg(address)
                     .arg(kDropPerTen);
    }
    rules += QStringLiteral("  }\n}\n");
    return rules;
}

bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(text.toUtf8()) == text.toUtf8().size();
}

struct SideReport {
    QString start;
    QStringList rows;
    QStringList text;
};

SideReport side(const QStringList& lines, const QString& name)
{
    SideReport report;
    for (const QString& line : lines) {
        if (line.startsWith(name + QStringLiteral("-start ")))
            report.start = line.section(u' ', 1);
        else if (line.startsWith(name + QStringLiteral("-row ")))
            report.rows.append(line.section(u' ', 1));
        else if (line.startsWith(name + QStringLiteral("-text ")))
            report.text.append(line.section(u' ', 1));
    }
    return report;
}

qsizetype losses(const QStringList& rows)
{
    return rows.count(QString::fromLatin1(kPacketLossRow));
}

} // namespace

class TestNetns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: it builds network namespaces (run as root, as CI does)");
        QVERIFY2(!ipTool().isEmpty(), "no ip tool (iproute2)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty(),
                 "no nft tool (nftables)");
        QVERIFY(QFileInfo(QStringLiteral(VANTREL_NETNS_PROBE)).isExecutable());
        removeStaleNamespaces();
    }

    void gatewayAndRemoteThroughALossyRouter()
    {
        TestNetwork network;
        for (const QStringList& step : network.steps()) {
            const Result result = ip(step);
            QVERIFY2(result.exitCode == 0,
                     qPrintable(QStringLiteral("ip ") + step.join(u' ') + QStringLiteral(": ") + result.output));
        }

        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString rulesFile = temporary.filePath(QStringLiteral("loss.nft"));
        QVERIFY(writeFile(rulesFile, lossRules()));
        const Result nft = ip({"netns", "exec", network.router(), "nft", "-f", rulesFile});
        QVERIFY2(nft.exitCode == 0, qPrintable(nft.output));

        // Name lookups inside the test namespace: the remote name from its own hosts file,
        // and nothing but loopback to ask otherwise.
        const QString etc = kNetnsEtc + u'/' + network.host();
        QVERIFY(QDir().mkpath(etc));
        QVERIFY(writeFile(etc + QStringLiteral("/hosts"),
                          QStringLiteral("127.0.0.1 localhost\n%1 %2\n").arg(kRemote, kRemoteName)));
        QVERIFY(writeFile(etc + QStringLiteral("/resolv.conf"),
                          QStringLiteral("nameserver 127.0.0.1\n")));

        // Before anything is sent: both targets leave through the test's own link, and the
        // remote name resolves to the router's address.
        const QString viaLink = QStringLiteral(" dev ") + network.hostLink() + u' ';
        const Result toGateway = ip({"-n", network.host(), "route", "get", kGateway});
        QVERIFY2(toGateway.exitCode == 0 && toGateway.output.contains(viaLink),
                 qPrintable(toGateway.output));
        const Result toRemote = ip({"-n", network.host(), "route", "get", kRemote});
        QVERIFY2(toRemote.exitCode == 0
                     && toRemote.output.contains(QStringLiteral(" via ") + kGateway + viaLink),
                 qPrintable(toRemote.output));
        const Result name = ip({"netns", "exec", network.host(), "getent", "hosts", kRemoteName});
        QVERIFY2(name.exitCode == 0 && name.output.startsWith(kRemote + u' '),
                 qPrintable(name.output));

        const Result probe =
            runTool(ipTool(),
                    {"netns", "exec", network.host(), QStringLiteral(VANTREL_NETNS_PROBE),
                     kRemoteName, QString::number(kPingCount)},
                    kProbeTimeoutMs);
        QVERIFY2(probe.exitCode == 0, qPrintable(probe.output));
        if (qEnvironmentVariableIsSet("VANTREL_NETNS_VERBOSE"))
            qInfo().noquote() << probe.output;
        const QStringList lines = probe.output.split(u'\n');

        QVERIFY2(lines.contains(QStringLiteral("gateway ") + kGateway), qPrintable(probe.output));
        const SideReport lan = side(lines, QStringLiteral("lan"));
        const SideReport remote = side(lines, QStringLiteral("remote"));
        QCOMPARE(lan.start, QStringLiteral("0"));
        QCOMPARE(remote.start, QStringLiteral("0"));
        QVERIFY2(remote.text.value(0).startsWith(
                     QStringLiteral("PING %1 (%2)").arg(kRemoteName, kRemote)),
                 qPrintable(remote.text.value(0)));

        // Three of every ten requests dropped: the first three of each ten are reported
        // as unanswered when the next one goes out, the other seven answered.
        const qsizetype lost = kPingCount / 10 * kDropPerTen;
        const qsizetype answered = kPingCount - lost;
        for (const SideReport* report : {&lan, &remote}) {
            QVERIFY2(report->rows.size() == lost + answered, qPrintable(report->text.join(u'\n')));
            QCOMPARE(losses(report->rows), lost);
            for (const QString& row : report->rows) {
                bool isNumber = false;
                row.toDouble(&isNumber);
                QVERIFY2(row == QLatin1StringView(kPacketLossRow) || isNumber, qPrintable(row));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestNetns)
#include "tst_netns.moc"

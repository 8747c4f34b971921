// vantrel-cli run end to end with the real ping and ip tools, in network namespaces this
// test builds and removes itself: a host namespace whose default route leads to a router
// namespace, which also holds the remote side's address and drops three echo requests of
// every ten. Nothing here touches the machine's own network, and the remote host's public
// name reaches no real tool: a wrapper first on PATH hands the real ping the router's
// address in its place.

#include "CliProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("vantrel-cli-");
const QString kNetnsEtc = QStringLiteral("/etc/netns");
const QString kPublicName = QStringLiteral("www.google.com");
// Documentation address ranges: no real host answers to them.
const QString kGateway = QStringLiteral("192.0.2.1");
const QString kHost = QStringLiteral("192.0.2.2");
const QString kRemote = QStringLiteral("198.51.100.7");
constexpr int kPrefixLength = 24;
constexpr int kToolTimeoutMs = 10000;
constexpr int kRunTimeoutMs = 90000;
// Counted, not drawn: every run sees the same losses, the first three of each ten.
constexpr int kDropPerTen = 3;

struct Result {
    int exitCode = -1;
    QString output;
    QString errors;
};

Result runTool(const QString& program, const QStringList& arguments, int timeoutMs = kToolTimeoutMs)
{
    QProcess process;
    process.start(program, arguments, QIODevice::ReadOnly);
    Result result;
    const bool ended = process.waitForFinished(timeoutMs);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    if (!ended)
        result.errors += QStringLiteral("\n[timed out]");
    else if (process.exitStatus() == QProcess::NormalExit)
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

class TestNetwork {
public:
    TestNetwork()
        : m_host(kPrefix + QString::number(::getpid()) + QStringLiteral("-host"))
        , m_router(kPrefix + QString::number(::getpid()) + QStringLiteral("-router"))
        , m_hostLink(QStringLiteral("vtc%1h").arg(::getpid()))
        , m_routerLink(QStringLiteral("vtc%1r").arg(::getpid()))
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

    QList<QStringList> steps() const
    {
        const QString prefix = QString::number(kPrefixLength);
        return {
            {"netns", "add", m_host},
            {"netns", "add", m_router},
            // Both ends are made inside the namespaces: the link never exists outside them.
            {"-n", m_host, "link", "add", m_hostLink, "type", "veth", "peer", "name", m_routerLink,
             "netns", m_router},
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
    QString rules = QStringLiteral("table inet vantrel_cli_loss {\n"
                                   "  chain input {\n"
                                   "    type filter hook input priority 0; policy accept;\n");
    for (const QString& address : {kGateway, kRemote}) {
        rules +=
            QStringLiteral("    ip daddr %1 icmp type echo-request numgen inc mod 10 < %2 drop\n")
                .arg(address)
                .arg(kDropPerTen);
    }
    return rules + QStringLiteral("  }\n}\n");
}

bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size();
}

// A ping that swaps the public name for the test's remote address before the real tool
// sees it, and notes every call.
QString pingWrapper(const QString& realPing, const QString& log)
{
    return QStringLiteral("#!/bin/sh\n"
                          "printf '%s\\n' \"$*\" >>'%1'\n"
                          "for argument in \"$@\"; do\n"
                          "  shift\n"
                          "  if [ \"$argument\" = '%2' ]; then set -- \"$@\" '%3'; else set -- "
                          "\"$@\" \"$argument\"; fi\n"
                          "done\n"
                          "exec '%4' \"$@\"\n")
        .arg(log, kPublicName, kRemote, realPing);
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
        QVERIFY(QFileInfo(QStringLiteral(VANTREL_CLI)).isExecutable());
        // The default key of test data files for every run here: no configuration is read.
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("user"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_config.filePath(QStringLiteral("system"))));
        removeStaleNamespaces();
    }

    void runThroughALossyRouter()
    {
        TestNetwork network;
        for (const QStringList& step : network.steps()) {
            const Result result = ip(step);
            QVERIFY2(result.exitCode == 0,
                     qPrintable(QStringLiteral("ip ") + step.join(u' ') + QStringLiteral(": ") +
                                result.output + result.errors));
        }

        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString rulesFile = temporary.filePath(QStringLiteral("loss.nft"));
        QVERIFY(writeFile(rulesFile, lossRules()));
        const Result nft = ip({"netns", "exec", network.router(), "nft", "-f", rulesFile});
        QVERIFY2(nft.exitCode == 0, qPrintable(nft.output + nft.errors));

        // Should anything still ask for the public name inside the namespace, it gets the
        // router's address from the namespace's own hosts file and no name server but loopback.
        const QString etc = kNetnsEtc + u'/' + network.host();
        QVERIFY(QDir().mkpath(etc));
        QVERIFY(
            writeFile(etc + QStringLiteral("/hosts"),
                      QStringLiteral("127.0.0.1 localhost\n%1 %2\n").arg(kRemote, kPublicName)));
        QVERIFY(writeFile(etc + QStringLiteral("/resolv.conf"),
                          QStringLiteral("nameserver 127.0.0.1\n")));

        // Before anything is sent: both targets leave through the test's own link.
        const QString viaLink = QStringLiteral(" dev ") + network.hostLink() + u' ';
        const Result toGateway = ip({"-n", network.host(), "route", "get", kGateway});
        QVERIFY2(toGateway.exitCode == 0 && toGateway.output.contains(viaLink),
                 qPrintable(toGateway.output));
        const Result toRemote = ip({"-n", network.host(), "route", "get", kRemote});
        QVERIFY2(toRemote.exitCode == 0 &&
                     toRemote.output.contains(QStringLiteral(" via ") + kGateway + viaLink),
                 qPrintable(toRemote.output));

        // The wrapper first on PATH, the real tools after it.
        const QString bin = temporary.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString log = temporary.filePath(QStringLiteral("ping.log"));
        const QString wrapper = bin + QStringLiteral("/ping");
        QVERIFY(writeFile(
            wrapper, pingWrapper(QStandardPaths::findExecutable(QStringLiteral("ping")), log)));
        QVERIFY(
            QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString path =
            bin + QStringLiteral(":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
        const Result which = ip({"netns", "exec", network.host(), "env", "PATH=" + path, "sh", "-c",
                                 "command -v ping"});
        QVERIFY2(which.exitCode == 0 && which.output.trimmed() == wrapper,
                 qPrintable(which.output + which.errors));

        const QString saved = temporary.filePath(QStringLiteral("netns.vnq"));
        const Result run =
            runTool(ipTool(),
                    {"netns", "exec", network.host(), "env", "PATH=" + path,
                     QStringLiteral(VANTREL_CLI), "run", "--level", "very-fast", "--save", saved},
                    kRunTimeoutMs);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));
        if (qEnvironmentVariableIsSet("VANTREL_NETNS_VERBOSE"))
            qInfo().noquote() << run.output;

        // Started as the window starts them; the public name went to the wrapper only.
        QFile calls(log);
        QVERIFY(calls.open(QIODevice::ReadOnly));
        QStringList called = QString::fromUtf8(calls.readAll()).split(u'\n', Qt::SkipEmptyParts);
        called.sort();
        QCOMPARE(called, (QStringList{QStringLiteral("-n -O -c 10 ") + kGateway,
                                      QStringLiteral("-n -O -c 10 ") + kPublicName}));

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

private:
    QTemporaryDir m_config;
};

QTEST_GUILESS_MAIN(TestCliNetns)
#include "tst_cli_netns.moc"

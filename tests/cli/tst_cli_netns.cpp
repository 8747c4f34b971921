// vantrel-cli run end to end with the real ping and ip tools, in network namespaces this
// test builds and removes itself: a host namespace whose default route leads to a router
// namespace, which also holds the remote side's address and drops three echo requests of
// every ten. Nothing here touches the machine's own network, and the remote host's public
// name reaches no real tool: a wrapper first on PATH hands the real ping the router's
// address in its place.

#include "CliProcess.h"

#include "../support/TestNetwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("vantrel-cli-");
const QString kPublicName = QStringLiteral("www.google.com");
constexpr int kRunTimeoutMs = 90000;

using namespace testnet;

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
        removeStaleNamespaces(kPrefix);
    }

    void runThroughALossyRouter()
    {
        TestNetwork network(kPrefix, QStringLiteral("vtc"));
        for (const QStringList& step : network.steps()) {
            const Result result = ip(step);
            QVERIFY2(result.exitCode == 0,
                     qPrintable(QStringLiteral("ip ") + step.join(u' ') + QStringLiteral(": ") +
                                result.output + result.errors));
        }

        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString rulesFile = temporary.filePath(QStringLiteral("loss.nft"));
        QVERIFY(writeFile(rulesFile, lossRules(QStringLiteral("vantrel_cli_loss"))));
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

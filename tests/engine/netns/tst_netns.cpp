// The engine end to end with the real tools: a test namespace whose default route leads to
// a second namespace acting as the router, which also holds the remote host's address and
// drops a share of the echo requests. Nothing here touches the machine's own network: both
// ends are namespaces made and removed by this test, and every address is checked to leave
// through the test's own link before anything is sent to it.

#include "engine/PingLine.h"

#include "../../support/TestNetwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("vantrel-e2e-");
const QString kRemoteName = QStringLiteral("remote.vantrel.test");
constexpr int kPingCount = 20;
constexpr int kProbeTimeoutMs = 150000;

using testnet::kDropPerTen;
using testnet::kGateway;
using testnet::kNetnsEtc;
using testnet::kRemote;
using testnet::Result;
using testnet::TestNetwork;
using testnet::writeFile;

// Errors merged into the output, so every failure message shows them in order.
Result runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    return testnet::runTool(program, arguments, timeoutMs, testnet::Channels::Merged);
}

Result ip(const QStringList& arguments)
{
    return testnet::ip(arguments, testnet::Channels::Merged);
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
    return rows.count(QString::fromLatin1(kLossRowText));
}

} // namespace

class TestNetns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: it builds network namespaces (run as root, as CI does)");
        QVERIFY2(!testnet::ipTool().isEmpty(), "no ip tool (iproute2)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty(),
                 "no nft tool (nftables)");
        QVERIFY(QFileInfo(QStringLiteral(VANTREL_NETNS_PROBE)).isExecutable());
        testnet::removeStaleNamespaces(kPrefix);
    }

    void gatewayAndRemoteThroughALossyRouter()
    {
        TestNetwork network(kPrefix, QStringLiteral("vte"));
        for (const QStringList& step : network.steps()) {
            const Result result = ip(step);
            QVERIFY2(result.exitCode == 0,
                     qPrintable(QStringLiteral("ip ") + step.join(u' ') + QStringLiteral(": ") + result.output));
        }

        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString rulesFile = temporary.filePath(QStringLiteral("loss.nft"));
        QVERIFY(writeFile(rulesFile, testnet::lossRules(QStringLiteral("vantrel_loss"))));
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
            runTool(testnet::ipTool(),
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
                QVERIFY2(row == QLatin1StringView(kLossRowText) || isNumber, qPrintable(row));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestNetns)
#include "tst_netns.moc"

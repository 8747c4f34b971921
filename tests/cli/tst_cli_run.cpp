#include "CliProcess.h"
#include "../support/FakeScenarios.h"
#include "../support/FakeTools.h"

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "results/Insight.h"
#include "results/TestSummary.h"
#include "storage/TestDataFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QJsonObject>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes something at path before a run is given it; false when it cannot.
using PathMaker = std::function<bool(const QString& path)>;
Q_DECLARE_METATYPE(PathMaker)

// vantrel-cli run against the fake ping and ip: what it starts, what it prints, how it
// ends, and that it needs no display.
class TestCliRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void runPrintsTheSummaryOfBothRuns_data();
    void runPrintsTheSummaryOfBothRuns();
    void jsonIsOneObject();
    void providerHopIsCarried();
    void pathIsPrintedAndCarried();
    void seededLossIsPlacedWithinTheCounts_data();
    void seededLossIsPlacedWithinTheCounts();
    void noGatewayEndsBeforeAnyPing();
    void remoteOnlyNeedsNoGateway();
    void missingPingToolIsReported();
    void runSaysWhatHappened_data();
    void runSaysWhatHappened();
    void savedTestShowsTheSameResult();
    void saveObstacleEndsBeforeAnyPing_data();
    void saveObstacleEndsBeforeAnyPing();
    void signalEndsThePingsAndPrintsWhatWasCollected_data();
    void signalEndsThePingsAndPrintsWhatWasCollected();
    void closedOutputStillSavesTheTest_data();
    void closedOutputStillSavesTheTest();
    void signalAfterClosedOutputStillSaves_data();
    void signalAfterClosedOutputStillSaves();
    void progressOnlyOnATerminal();
    void helpAndVersion_data();
    void helpAndVersion();
    void runsWithoutADisplay();
    void linksNoWidgets();

private:
    std::unique_ptr<FakeTools> m_tools;
};

namespace {

const QString kGateway = QString::fromLatin1(kFakeGateway);
const QString kRemote = QString::fromLatin1(kFakeRemote);
const QString kLoss = QStringLiteral("Packet Loss");
constexpr int kWaitMs = 20000;


// A pseudo-terminal for the child's standard error, read from this side.
class Pty {
public:
    Pty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        const char* name = ::ptsname(m_master);
        if (name)
            m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool isValid() const { return m_master >= 0 && m_slave >= 0; }

    // The child's standard error becomes the terminal; ownGroup makes the child lead a
    // process group of its own, which its pings join, as a shell does for a command. also,
    // if given, runs in the child too.
    void attach(QProcess& process, bool ownGroup = false,
                const std::function<void()>& also = {}) const
    {
        const int slave = m_slave;
        process.setChildProcessModifier([slave, ownGroup, also] {
            ::dup2(slave, STDERR_FILENO);
            if (ownGroup)
                ::setpgid(0, 0);
            if (also)
                also();
        });
    }

    // Everything written so far.
    QByteArray text()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            m_text.append(buffer, got);
        }
        return m_text;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QByteArray m_text;
};

QStringList repeated(const QString& row, int times)
{
    QStringList rows;
    for (int i = 0; i < times; ++i)
        rows.append(row);
    return rows;
}

} // namespace

void TestCliRun::initTestCase()
{
    m_tools = std::make_unique<FakeTools>();
    QVERIFY2(FakeTools::fakeToolsFirst(), "the fake ping and ip must come first on PATH");
    QVERIFY(QFileInfo(QStringLiteral(VANTREL_CLI)).isExecutable());
}

void TestCliRun::init()
{
    QVERIFY(FakeTools::fakeToolsFirst());
    m_tools->clearCalls();
    m_tools->setRoute(QStringLiteral("default via %1 dev eth0 \n").arg(kGateway));
    m_tools->setScenario(kGateway, QStringLiteral("replies count 0.4\n"));
    m_tools->setScenario(kRemote, QStringLiteral("replies count 21.5\n"));
}

void TestCliRun::runPrintsTheSummaryOfBothRuns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lanScenario");
    QTest::addColumn<QString>("remoteScenario");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("lanRows");
    QTest::addColumn<QStringList>("remoteRows");
    QTest::addColumn<QString>("summary");

    QStringList lanTen = repeated(QStringLiteral("0.512"), 10);
    lanTen[4] = kLoss;
    QStringList remoteTen = repeated(QStringLiteral("23.4"), 10);
    remoteTen[4] = kLoss;
    QTest::newRow("very fast, a loss each")
        << QStringList{QStringLiteral("run"), QStringLiteral("--level"),
                       QStringLiteral("very-fast")}
        << fakescenario::tenWithLoss(QStringLiteral("0.512"))
        << QStringLiteral("err ping: a warning on error output\n") +
               fakescenario::tenWithLoss(QStringLiteral("23.4"))
        << 10 << lanTen << remoteTen
        << QStringLiteral("LAN: 10 (PL:1-MAX:0.512-MIN:-100-MED:-9.5392) - Remote: 10 "
                          "(PL:1-MAX:23.4-MIN:-100-MED:11.06)");

    QStringList remoteHundred = repeated(QStringLiteral("30"), 95) + repeated(kLoss, 5);
    QTest::newRow("fast") << QStringList{QStringLiteral("run"), QStringLiteral("--level=fast")}
                          << QStringLiteral("replies count 0.4\n")
                          << QStringLiteral("replies 95 30\nlosses 5\n") << 100
                          << repeated(QStringLiteral("0.4"), 100) << remoteHundred
                          << QStringLiteral("LAN: 100 (PL:0-MAX:0.4-MIN:0.4-MED:0.4) - Remote: 100 "
                                            "(PL:5-MAX:30-MIN:-100-MED:23.5)");

    QTest::newRow("accurate by default, remote only")
        << QStringList{QStringLiteral("run"), QStringLiteral("--remote-only")}
        << QStringLiteral("replies count 0.4\n") << QStringLiteral("replies count 21.5\n") << 500
        << QStringList() << repeated(QStringLiteral("21.5"), 500)
        << QStringLiteral("LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 500 "
                          "(PL:0-MAX:21.5-MIN:21.5-MED:21.5)");
}

void TestCliRun::runPrintsTheSummaryOfBothRuns()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, lanScenario);
    QFETCH(QString, remoteScenario);
    QFETCH(int, count);
    QFETCH(QStringList, lanRows);
    QFETCH(QStringList, remoteRows);
    QFETCH(QString, summary);

    m_tools->setScenario(kGateway, lanScenario);
    m_tools->setScenario(kRemote, remoteScenario);
    const CliResult result = runCliProcess(arguments);
    QVERIFY2(result.status == QProcess::NormalExit && result.exitCode == 0, describe(result));
    // Standard error is no terminal here: no progress, no status.
    QCOMPARE(result.err, QString());
    QCOMPARE(result.firstLine(), summary);

    const TestSummary expected = summarize(lanRows, remoteRows);
    QCOMPARE(expected.text, summary);
    // The second line says when and how the test ran; its time is the run's own.
    const bool remoteOnly = lanRows.isEmpty();
    const QString contextLine = result.out.section(u'\n', 1, 1);
    QVERIFY2(contextLine.startsWith(QStringLiteral("Tested ")), qPrintable(contextLine));
    QCOMPARE(contextLine.endsWith(QStringLiteral(", gateway ") + kGateway), !remoteOnly);
    QCOMPARE(result.out, CliReport::reportText(
                             summary, analyze(expected.PingLoc, expected.PingRemote), contextLine));

    QCOMPARE(m_tools->calls(kGateway),
             remoteOnly ? QStringList()
                        : QStringList{QStringLiteral("-D -n -O -c %1 %2").arg(count).arg(kGateway)});
    QCOMPARE(m_tools->calls(kRemote),
             QStringList{QStringLiteral("-D -n -O -c %1 %2").arg(count).arg(kRemote)});
}

void TestCliRun::jsonIsOneObject()
{
    const CliResult result = runCliProcess({QStringLiteral("run"), QStringLiteral("--level"),
                                            QStringLiteral("very-fast"), QStringLiteral("--json")});
    QVERIFY2(result.exitCode == 0, describe(result));
    QCOMPARE(result.out.count(u'\n'), 1);
    QJsonParseError error{};
    QJsonObject object = QJsonDocument::fromJson(result.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value(QStringLiteral("interrupted")), QJsonValue(false));
    object.remove(QStringLiteral("interrupted"));
    // The context: what was pinged, at which level, and when.
    const QJsonObject context = object.take(QStringLiteral("context")).toObject();
    QCOMPARE(context.value(QStringLiteral("gateway")).toString(), kGateway);
    QCOMPARE(context.value(QStringLiteral("remote_host")).toString(), kRemote);
    QCOMPARE(context.value(QStringLiteral("level")).toString(), QStringLiteral("very-fast"));
    const QDateTime started = QDateTime::fromString(
        context.value(QStringLiteral("started")).toString(), Qt::ISODateWithMs);
    const QDateTime ended = QDateTime::fromString(
        context.value(QStringLiteral("ended")).toString(), Qt::ISODateWithMs);
    QVERIFY(started.isValid());
    QVERIFY(ended >= started);

    const TestSummary expected =
        summarize(repeated(QStringLiteral("0.4"), 10), repeated(QStringLiteral("21.5"), 10));
    QCOMPARE(object,
             CliReport::reportJson(expected.text, analyze(expected.PingLoc, expected.PingRemote)));
}

void TestCliRun::providerHopIsCarried()
{
    // The provider's first hop answers all but one ping; the JSON of run and of show of
    // the saved file carry it alike, and the text has its column.
    const QString hop = QStringLiteral("203.0.113.2");
    m_tools->setProviderHop(true);
    const auto restore = qScopeGuard([this] { m_tools->setProviderHop(false); });
    m_tools->setTrace(QStringLiteral(" 1:  %1  0.1ms\n 2:  %2  8.1ms\n 3:  198.51.100.10  21.0ms reached\n")
                          .arg(kGateway, hop));
    m_tools->setScenario(hop, QStringLiteral("replies 5 8.5\nlosses 1\nreplies 4 8.5\n"));
    const QString saved = m_tools->path(QStringLiteral("hop.vnq"));
    const CliResult run = runCliProcess({QStringLiteral("run"), QStringLiteral("--level"),
                                         QStringLiteral("very-fast"), QStringLiteral("--json"),
                                         QStringLiteral("--save"), saved, QStringLiteral("--no-history")});
    QVERIFY2(run.exitCode == 0, describe(run));
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(object.value(QStringLiteral("providerTested")), QJsonValue(true));
    QCOMPARE(object.value(QStringLiteral("providerHop")).toString(), hop);
    const QJsonObject figures = object.value(QStringLiteral("provider")).toObject();
    QCOMPARE(figures.value(QStringLiteral("sent")).toInt(), 10);
    QCOMPARE(figures.value(QStringLiteral("losses")).toInt(), 1);
    QCOMPARE(object.value(QStringLiteral("hopPairs")).toObject().value(QStringLiteral("onlyHopLost")).toInt(), 1);
    QVERIFY(m_tools->calls(hop).value(0).contains(QStringLiteral("-c 10")));

    const CliResult shown = runCliProcess({QStringLiteral("show"), saved, QStringLiteral("--json")});
    QVERIFY2(shown.exitCode == 0, describe(shown));
    QJsonObject again = QJsonDocument::fromJson(shown.out.toUtf8()).object();
    for (const char* key : {"providerTested", "providerHop", "provider", "hopPairs", "verdict", "notes"})
        QCOMPARE(again.value(QLatin1String(key)), object.value(QLatin1String(key)));

    const CliResult text = runCliProcess({QStringLiteral("show"), saved});
    QVERIFY2(text.exitCode == 0, describe(text));
    // Its column between the two, in the order of the path.
    QVERIFY2(text.out.contains(QRegularExpression(QStringLiteral("\\n +LAN +Provider hop +Remote\\n"))),
             qPrintable(text.out));
    QVERIFY2(text.out.contains(QStringLiteral("Provider hop 203.0.113.2, ping by ping: 0 Remote losses "
                                              "while the hop answered")),
             qPrintable(text.out));
}

void TestCliRun::pathIsPrintedAndCarried()
{
    // Every hop with its figures in the text and the JSON of run and of show, a silent one as
    // a gap; the keys the JSON had before are as they were.
    const QString hop = QStringLiteral("203.0.113.2");
    m_tools->setProviderHop(true);
    m_tools->setPath(true);
    const auto restore = qScopeGuard([this] {
        m_tools->setProviderHop(false);
        m_tools->setPath(false);
    });
    m_tools->setTrace(QStringLiteral(" 1:  %1  0.1ms\n 2:  %2  8.1ms\n 3:  no reply\n"
                                     " 4:  198.51.100.10  21.0ms reached\n")
                          .arg(kGateway, hop));
    m_tools->setScenario(hop, QStringLiteral("replies 5 8.5\nlosses 1\nreplies 4 8.5\n"));
    m_tools->setScenario(QStringLiteral("198.51.100.10"), QStringLiteral("replies count 20.5\n"));
    const QString saved = m_tools->path(QStringLiteral("path.vnq"));
    const CliResult run = runCliProcess({QStringLiteral("run"), QStringLiteral("--level"),
                                         QStringLiteral("very-fast"), QStringLiteral("--json"),
                                         QStringLiteral("--save"), saved, QStringLiteral("--no-history")});
    QVERIFY2(run.exitCode == 0, describe(run));
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonArray path = object.value(QStringLiteral("path")).toArray();
    QCOMPARE(path.size(), 4);
    const QJsonObject second = path.at(1).toObject();
    QCOMPARE(second.value(QStringLiteral("hop")).toInt(), 2);
    QCOMPARE(second.value(QStringLiteral("address")).toString(), hop);
    QVERIFY(second.value(QStringLiteral("name")).isNull());
    QCOMPARE(second.value(QStringLiteral("requests")).toInt(), 10);
    QCOMPARE(second.value(QStringLiteral("losses")).toInt(), 1);
    QCOMPARE(second.value(QStringLiteral("loss_percent")).toDouble(), 10.0);
    QCOMPARE(second.value(QStringLiteral("median_ms")).toDouble(), 8.5);
    QCOMPARE(second.value(QStringLiteral("p95_ms")).toDouble(), 8.5);
    QVERIFY(path.at(2).toObject().value(QStringLiteral("address")).isNull());
    QCOMPARE(path.at(2).toObject().value(QStringLiteral("requests")).toInt(), 0);
    const QJsonObject placement = object.value(QStringLiteral("path_placement")).toObject();
    QCOMPARE(placement.value(QStringLiteral("loss")).toString(), QStringLiteral("none"));
    // The keys of a test without a path, and nothing else but the path's own.
    QStringList keys = object.keys();
    keys.removeAll(QStringLiteral("path"));
    keys.removeAll(QStringLiteral("path_placement"));
    m_tools->setPath(false);
    const CliResult plain = runCliProcess({QStringLiteral("run"), QStringLiteral("--level"),
                                           QStringLiteral("very-fast"), QStringLiteral("--json"),
                                           QStringLiteral("--no-history")});
    QVERIFY2(plain.exitCode == 0, describe(plain));
    QCOMPARE(keys, QJsonDocument::fromJson(plain.out.toUtf8()).object().keys());

    const CliResult shown = runCliProcess({QStringLiteral("show"), saved, QStringLiteral("--json")});
    QVERIFY2(shown.exitCode == 0, describe(shown));
    const QJsonObject again = QJsonDocument::fromJson(shown.out.toUtf8()).object();
    QCOMPARE(again.value(QStringLiteral("path")), object.value(QStringLiteral("path")));
    QCOMPARE(again.value(QStringLiteral("path_placement")), object.value(QStringLiteral("path_placement")));

    const CliResult text = runCliProcess({QStringLiteral("show"), saved});
    QVERIFY2(text.exitCode == 0, describe(text));
    QVERIFY2(text.out.contains(QStringLiteral("Path to the remote host, hop by hop:\n")), qPrintable(text.out));
    QVERIFY2(text.out.contains(QRegularExpression(
                 QStringLiteral("\n +2  203\\.0\\.113\\.2 +- +10\\.0% \\(\\d+\\.\\d–\\d+\\.\\d%\\) +8\\.5 ms +8\\.5 ms\n"))),
             qPrintable(text.out));
    QVERIFY2(text.out.contains(QRegularExpression(QStringLiteral("\n +3  \\* +no answer\n"))),
             qPrintable(text.out));
}

// Losses drawn by the fake ping from a seed, end to end: 5% on one stretch is placed there
// by an Accurate test; a Fast one may also leave it unplaced (or see too little to judge),
// but never places it elsewhere.
void TestCliRun::seededLossIsPlacedWithinTheCounts_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("hop");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QStringList>("kinds"); // what the verdict may be

    const QString access = QStringLiteral("draws count 5 11 8.5\n");
    const QString hopClean = QStringLiteral("replies count 8.5\n");
    const QString remoteLoses = QStringLiteral("draws count 5 12 21.5\n");
    const QStringList unsure = {QStringLiteral("beyond-router-unplaced"), QStringLiteral("clean")};
    QTest::newRow("access link, accurate") << "accurate" << access << remoteLoses
                                           << QStringList{QStringLiteral("provider-access")};
    QTest::newRow("beyond the provider, accurate")
        << "accurate" << hopClean << remoteLoses << QStringList{QStringLiteral("beyond-provider")};
    QTest::newRow("access link, fast")
        << "fast" << access << remoteLoses << unsure + QStringList{QStringLiteral("provider-access")};
    QTest::newRow("beyond the provider, fast")
        << "fast" << hopClean << remoteLoses << unsure + QStringList{QStringLiteral("beyond-provider")};
}

void TestCliRun::seededLossIsPlacedWithinTheCounts()
{
    QFETCH(QString, level);
    QFETCH(QString, hop);
    QFETCH(QString, remote);
    QFETCH(QStringList, kinds);
    const QString hopAddress = QStringLiteral("203.0.113.2");
    m_tools->setProviderHop(true);
    const auto restore = qScopeGuard([this] { m_tools->setProviderHop(false); });
    m_tools->setTrace(
        QStringLiteral(" 1:  %1  0.1ms\n 2:  %2  8.1ms\n 3:  198.51.100.10  21.0ms reached\n")
            .arg(kGateway, hopAddress));
    m_tools->setScenario(kGateway, QStringLiteral("replies count 0.5\n"));
    m_tools->setScenario(hopAddress, hop);
    m_tools->setScenario(kRemote, remote);
    const CliResult run = runCliProcess({QStringLiteral("run"), QStringLiteral("--level"), level,
                                         QStringLiteral("--json"), QStringLiteral("--no-history")});
    QVERIFY2(run.exitCode == 0, describe(run));
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonObject hopFigures = object.value(QStringLiteral("provider")).toObject();
    QCOMPARE(hopFigures.value(QStringLiteral("sent")).toInt(), level == u"fast" ? 100 : 500);
    const QString kind = object.value(QStringLiteral("verdictKind")).toString();
    const QString verdict = object.value(QStringLiteral("verdict")).toString();
    QVERIFY2(kinds.contains(kind), qPrintable(kind + u' ' + verdict));
}

void TestCliRun::noGatewayEndsBeforeAnyPing()
{
    m_tools->removeRoute();
    const CliResult result = runCliProcess(
        {QStringLiteral("run"), QStringLiteral("--level"), QStringLiteral("very-fast")});
    QVERIFY2(result.status == QProcess::NormalExit, describe(result));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(
        result.err,
        QStringLiteral(
            "vantrel-cli: Sorry but we can't determine your gateway's ip and we can't go on\n"));
    QCOMPARE(result.out, QString());
    QCOMPARE(m_tools->calls(kGateway), QStringList());
    QCOMPARE(m_tools->calls(kRemote), QStringList());
}

void TestCliRun::remoteOnlyNeedsNoGateway()
{
    m_tools->removeRoute();
    const CliResult result =
        runCliProcess({QStringLiteral("run"), QStringLiteral("--remote-only"),
                       QStringLiteral("--level"), QStringLiteral("very-fast")});
    QVERIFY2(result.exitCode == 0, describe(result));
    QCOMPARE(result.firstLine(),
             QStringLiteral("LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 10 "
                            "(PL:0-MAX:21.5-MIN:21.5-MED:21.5)"));
}

void TestCliRun::missingPingToolIsReported()
{
    // The fake ip and what it runs on are all there is on PATH: the gateway is found, no
    // ping is.
    QTemporaryDir tools;
    QVERIFY(QFile::link(QStringLiteral(VANTREL_TEST_SUPPORT "/ip"),
                        tools.filePath(QStringLiteral("ip"))));
    for (const QString& name :
         {QStringLiteral("env"), QStringLiteral("bash"), QStringLiteral("cat")}) {
        const QString program = QStandardPaths::findExecutable(name);
        QVERIFY2(!program.isEmpty(), qPrintable(name));
        QVERIFY(QFile::link(program, tools.filePath(name)));
    }
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("ping"), {tools.path()}), QString());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), tools.path());

    const CliResult result = runCliProcess(
        {QStringLiteral("run"), QStringLiteral("--level"), QStringLiteral("fast")}, environment);
    QVERIFY2(result.status == QProcess::NormalExit, describe(result));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err,
             QStringLiteral("vantrel-cli: Failed to run -1 ping /n 100 192.0.2.1\n"
                            "vantrel-cli: Failed to run -1 ping /n 100 www.google.com\n"));
    QCOMPARE(result.firstLine(),
             QStringLiteral("LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 0 "
                            "(PL:0-MAX:0-MIN:999999-MED:NaN)"));
}

// A run that ended early or could not ping says so, with its count and cause, in the text
// report and in the JSON, and the ping tool's own words decide the verdict.
void TestCliRun::runSaysWhatHappened_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("remoteScenario");
    QTest::addColumn<QString>("verdictKind");
    QTest::addColumn<QString>("note");
    const QString viaGateway = QStringLiteral("default via %1 dev eth0 \n").arg(kGateway);

    QTest::newRow("killed") << viaGateway << "replies 3 5.5\ndie KILL\n" << "too-short"
                            << "Remote run ended early: the ping tool was killed after 3 of 10 pings.";
    QTest::newRow("name not resolved")
        << viaGateway
        << "err ping: www.google.com: Temporary failure in name resolution\nexit 2\n"
        << "name-not-resolved"
        << "Remote run failed: the ping tool ended with error 2 after 0 of 10 pings (ping: "
           "www.google.com: Temporary failure in name resolution).";
    QTest::newRow("network unreachable")
        << viaGateway << "err ping: connect: Network is unreachable\nexit 2\n"
        << "network-unreachable"
        << "Remote run failed: the ping tool ended with error 2 after 1 of 10 pings (ping: "
           "connect: Network is unreachable).";
    QTest::newRow("operation not permitted")
        << viaGateway << "err ping: socket: Operation not permitted\nexit 2\n" << "not-permitted"
        << "Remote run failed: the ping tool ended with error 2 after 0 of 10 pings (ping: "
           "socket: Operation not permitted).";
    QTest::newRow("sent fewer than asked")
        << viaGateway << "replies 6 20\nout 6 packets transmitted, 6 received\n" << "too-short"
        << "Remote run ended early: the ping tool sent 6 of 10 pings.";
    QTest::newRow("point-to-point link") << "default dev ppp0 scope link \n"
                                         << "replies count 21.5\n" << "too-short"
                                         << "Remote test only: ppp0 has no gateway to ping.";
}

void TestCliRun::runSaysWhatHappened()
{
    QFETCH(QString, route);
    QFETCH(QString, remoteScenario);
    QFETCH(QString, verdictKind);
    QFETCH(QString, note);
    m_tools->setRoute(route);
    m_tools->setScenario(kRemote, remoteScenario);
    const QStringList run = {QStringLiteral("run"), QStringLiteral("--level"),
                             QStringLiteral("very-fast")};

    const CliResult json = runCliProcess(run + QStringList{QStringLiteral("--json")});
    QVERIFY2(json.status == QProcess::NormalExit, describe(json));
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value(QStringLiteral("verdictKind")).toString(), verdictKind);
    QCOMPARE(object.value(QStringLiteral("notes")).toArray(), QJsonArray{note});
    if (route.startsWith(QStringLiteral("default dev"))) {
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(object.value(QStringLiteral("lanTested")).toBool(), false);
        QCOMPARE(m_tools->calls(kGateway), QStringList());
    }

    const CliResult text = runCliProcess(run);
    QVERIFY2(text.out.contains(QStringLiteral("Note: ") + note + u'\n'), qPrintable(text.out));
}

void TestCliRun::savedTestShowsTheSameResult()
{
    m_tools->setScenario(kGateway, fakescenario::tenWithLoss(QStringLiteral("0.512")));
    m_tools->setScenario(kRemote, fakescenario::tenWithLoss(QStringLiteral("23.4")));
    const QString file = m_tools->path(QStringLiteral("saved.vnq"));
    FakeTools::write(file, QStringLiteral("an earlier file, replaced"));

    const CliResult run =
        runCliProcess({QStringLiteral("run"), QStringLiteral("--level"),
                       QStringLiteral("very-fast"), QStringLiteral("--save"), file});
    QVERIFY2(run.exitCode == 0, describe(run));
    QCOMPARE(run.err, QString());

    // A test data file as the window writes it: each side's output, trimmed.
    const auto opened = TestDataFile::open(file, TestDataFile::fileKey());
    QCOMPARE(opened.status, TestDataFile::OpenResult::Status::Ok);
    QVERIFY(opened.lan.startsWith(QStringLiteral("PING host")));
    QVERIFY(opened.lan.endsWith(QStringLiteral("time 9013ms")));
    QCOMPARE(opened.lan.count(QStringLiteral("time=0.512 ms")), 9);
    QCOMPARE(opened.wan.count(QStringLiteral("time=23.4 ms")), 9);

    const CliResult shown = runCliProcess({QStringLiteral("show"), file});
    QVERIFY2(shown.exitCode == 0, describe(shown));
    QCOMPARE(shown.out, run.out);
}

void TestCliRun::saveObstacleEndsBeforeAnyPing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<PathMaker>("make");
    QTest::addColumn<QString>("reason"); // {folder}: the folder of the path

    const PathMaker nothing = [](const QString&) { return true; };
    const auto linkTo = [](const QString& target) {
        return PathMaker([target](const QString& path) { return QFile::link(target, path); });
    };
    QTest::newRow("missing folder") << QStringLiteral("no/such/folder/t.vnq") << nothing
                                    << QStringLiteral("its folder does not exist");
    QTest::newRow("a folder") << QStringLiteral("a-folder") << nothing
                              << QStringLiteral("it is a folder");
    // The save would refuse them, but only after the whole test.
    QTest::newRow("named pipe") << QStringLiteral("pipe.vnq") << PathMaker([](const QString& path) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }) << QStringLiteral("it is a named pipe, not a regular file");
    QTest::newRow("link to a device")
        << QStringLiteral("null.vnq") << linkTo(QStringLiteral("/dev/null"))
        << QStringLiteral("it is a character device, not a regular file");
    QTest::newRow("link into a missing folder")
        << QStringLiteral("dangling.vnq") << linkTo(QStringLiteral("nowhere/t.vnq"))
        << QStringLiteral("{folder}/dangling.vnq is a link to {folder}/nowhere/t.vnq, whose "
                          "folder does not exist");
}

void TestCliRun::saveObstacleEndsBeforeAnyPing()
{
    QFETCH(QString, name);
    QFETCH(PathMaker, make);
    QFETCH(QString, reason);
    QDir().mkpath(m_tools->path(QStringLiteral("a-folder")));
    const QString file = m_tools->path(name);
    QVERIFY2(make(file), qPrintable(file));
    reason.replace(QLatin1String("{folder}"), QFileInfo(file).absolutePath());
    const CliResult result = runCliProcess({QStringLiteral("run"), QStringLiteral("--save"), file});
    QVERIFY2(result.status == QProcess::NormalExit, describe(result));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QStringLiteral("vantrel-cli: cannot save to %1: %2\n").arg(file, reason));
    QCOMPARE(result.out, QString());
    QCOMPARE(m_tools->calls(kRemote), QStringList());
}

void TestCliRun::signalEndsThePingsAndPrintsWhatWasCollected_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("wholeGroup");
    QTest::newRow("SIGINT, saved") << int(SIGINT) << true << false;
    // Ctrl+C at a terminal: the pings get it too, and may end before the program hears of it.
    QTest::newRow("Ctrl+C at the terminal") << int(SIGINT) << false << true;
    QTest::newRow("kill") << int(SIGTERM) << false << false;
    QTest::newRow("terminal closed") << int(SIGHUP) << false << false;
}

void TestCliRun::signalEndsThePingsAndPrintsWhatWasCollected()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, save);
    QFETCH(bool, wholeGroup);
    m_tools->setScenario(kRemote, QStringLiteral("replies 3 5.5\nlosses 1\nhang\n"));
    const QString file = m_tools->path(QStringLiteral("interrupted-%1.vnq").arg(signalNumber));

    Pty terminal;
    QVERIFY(terminal.isValid());
    QProcess process;
    terminal.attach(process, wholeGroup);
    QStringList arguments = {QStringLiteral("run"), QStringLiteral("--remote-only"),
                             QStringLiteral("--level"), QStringLiteral("very-fast")};
    if (save)
        arguments << QStringLiteral("--save") << file;
    process.start(QStringLiteral(VANTREL_CLI), arguments, QIODevice::ReadOnly);
    QVERIFY(process.waitForStarted());
    // Four lines read: the bar counts five fields.
    QTRY_VERIFY_WITH_TIMEOUT(terminal.text().contains("5/10"), kWaitMs);
    QCOMPARE(m_tools->pids(kRemote).size(), 1);
    const qint64 ping = m_tools->pids(kRemote).first();
    QVERIFY(FakeTools::processAlive(ping));

    const pid_t cli = pid_t(process.processId());
    QCOMPARE(::kill(wholeGroup ? -cli : cli, signalNumber), 0);
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    QVERIFY(!FakeTools::processAlive(ping));

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString summary = QStringLiteral("LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 4 "
                                           "(PL:1-MAX:5.5-MIN:-100-MED:-20.875)");
    QCOMPARE(out.section(u'\n', 0, 0), summary);
    QVERIFY(
        terminal.text().contains("vantrel-cli: interrupted: the results cover what was collected"));

    // The report says how the run ended, and so does the saved file when shown again.
    const QString stopped = QStringLiteral("Note: Remote run stopped after 4 of 10 pings.\n");
    QVERIFY2(out.contains(stopped), qPrintable(out));

    // The history keeps it, marked as stopped.
    const CliResult history = runCliProcess({QStringLiteral("history"), QStringLiteral("--json")});
    QVERIFY2(history.exitCode == 0, describe(history));
    const QJsonObject newest =
        QJsonDocument::fromJson(history.out.toUtf8()).array().first().toObject();
    QCOMPARE(newest.value(QStringLiteral("summary")).toString(), summary);
    QCOMPARE(newest.value(QStringLiteral("stopped")), QJsonValue(true));
    if (save) {
        const CliResult shown = runCliProcess({QStringLiteral("show"), file});
        QVERIFY2(shown.exitCode == 0, describe(shown));
        QCOMPARE(shown.out, out);
    }
}

void TestCliRun::closedOutputStillSavesTheTest_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("saveAs"); // empty: not saved
    QTest::newRow("text report, saved") << QStringList() << QStringLiteral("closed-text.vnq");
    QTest::newRow("JSON report, saved")
        << QStringList{QStringLiteral("--json")} << QStringLiteral("closed-json.vnq");
    QTest::newRow("not saved") << QStringList() << QString();
}

void TestCliRun::closedOutputStillSavesTheTest()
{
    QFETCH(QStringList, options);
    QFETCH(QString, saveAs);
    m_tools->setScenario(kGateway, fakescenario::tenWithLoss(QStringLiteral("0.512")));
    m_tools->setScenario(kRemote, fakescenario::tenWithLoss(QStringLiteral("23.4")));
    const QString file = saveAs.isEmpty() ? QString() : m_tools->path(saveAs);
    QStringList arguments = {QStringLiteral("run"), QStringLiteral("--level"),
                             QStringLiteral("very-fast")};
    if (!file.isEmpty())
        arguments << QStringLiteral("--save") << file;

    ClosedPipe pipe;
    QVERIFY(pipe.isValid());
    const CliResult run =
        runCliProcess(arguments + options, QProcessEnvironment::systemEnvironment(), kCliTimeoutMs,
                      pipe.asStandardOutput());
    QVERIFY2(run.finished, describe(run));
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("vantrel-cli: cannot write standard output\n"));
    if (file.isEmpty())
        return;

    // The whole test, as if the report had reached its reader.
    const auto opened = TestDataFile::open(file, TestDataFile::fileKey());
    QCOMPARE(opened.status, TestDataFile::OpenResult::Status::Ok);
    QVERIFY(opened.lan.endsWith(QStringLiteral("time 9013ms")));
    QVERIFY(opened.wan.endsWith(QStringLiteral("time 9013ms")));
    QCOMPARE(opened.lan.count(QStringLiteral("time=0.512 ms")), 9);
    QCOMPARE(opened.wan.count(QStringLiteral("time=23.4 ms")), 9);
    const CliResult shown = runCliProcess({QStringLiteral("show"), file});
    QVERIFY2(shown.exitCode == 0, describe(shown));
    QCOMPARE(shown.firstLine(),
             QStringLiteral("LAN: 10 (PL:1-MAX:0.512-MIN:-100-MED:-9.5392) - Remote: 10 "
                            "(PL:1-MAX:23.4-MIN:-100-MED:11.06)"));
}

void TestCliRun::signalAfterClosedOutputStillSaves_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("wholeGroup");
    // `vantrel-cli run --save F | tee log`, then Ctrl+C: tee is gone before the report.
    QTest::newRow("Ctrl+C") << int(SIGINT) << true;
    QTest::newRow("terminal closed") << int(SIGHUP) << false;
}

void TestCliRun::signalAfterClosedOutputStillSaves()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, wholeGroup);
    m_tools->setScenario(kRemote, QStringLiteral("replies 3 5.5\nlosses 1\nhang\n"));
    const QString file = m_tools->path(QStringLiteral("closed-%1.vnq").arg(signalNumber));

    Pty terminal;
    QVERIFY(terminal.isValid());
    ClosedPipe pipe;
    QVERIFY(pipe.isValid());
    QProcess process;
    terminal.attach(process, wholeGroup, pipe.asStandardOutput());
    process.start(QStringLiteral(VANTREL_CLI),
                  {QStringLiteral("run"), QStringLiteral("--remote-only"),
                   QStringLiteral("--level"), QStringLiteral("very-fast"), QStringLiteral("--save"),
                   file},
                  QIODevice::ReadOnly);
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(terminal.text().contains("5/10"), kWaitMs);

    const pid_t cli = pid_t(process.processId());
    QCOMPARE(::kill(wholeGroup ? -cli : cli, signalNumber), 0);
    QVERIFY(process.waitForFinished(kWaitMs));
    // The signal decides the exit code; the lost report is said on standard error.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    QTRY_VERIFY_WITH_TIMEOUT(terminal.text().contains("vantrel-cli: cannot write standard output"),
                             kWaitMs);

    const CliResult shown = runCliProcess({QStringLiteral("show"), file});
    QVERIFY2(shown.exitCode == 0, describe(shown));
    QCOMPARE(shown.firstLine(), QStringLiteral("LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 4 "
                                               "(PL:1-MAX:5.5-MIN:-100-MED:-20.875)"));
}

void TestCliRun::progressOnlyOnATerminal()
{
    Pty terminal;
    QVERIFY(terminal.isValid());
    QProcess process;
    terminal.attach(process);
    process.start(QStringLiteral(VANTREL_CLI),
                  {QStringLiteral("run"), QStringLiteral("--level"), QStringLiteral("very-fast")},
                  QIODevice::ReadOnly);
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray shown = terminal.text();
    QVERIFY2(
        shown.contains("Lan gateway: 192.0.2.1 - Wan address: www.google.com\r\nPlease wait\r\n"),
        shown);
    QVERIFY2(shown.contains("\rRemote [..............................]  0/10"), shown);
    QVERIFY2(shown.contains("\rRemote [##############################] 10/10"), shown);
    // The bar is wiped before the results come.
    const qsizetype barWidth = CliReport::progressBar(10, 10).size();
    QVERIFY2(shown.endsWith('\r' + QByteArray(barWidth, ' ') + '\r'), shown);
    // Standard output stays clean of it.
    QVERIFY(!process.readAllStandardOutput().contains("Remote ["));
}

void TestCliRun::helpAndVersion_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--help") << QStringLiteral("--help") << cliUsageText();
    QTest::newRow("--version") << QStringLiteral("--version")
                               << QStringLiteral("vantrel-cli 2026.4.1 build 50\n");
}

void TestCliRun::helpAndVersion()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    const CliResult result = runCliProcess({argument});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, expected);
    QCOMPARE(result.err, QString());
}

void TestCliRun::runsWithoutADisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QLatin1String(name));
    const CliResult result = runCliProcess(
        {QStringLiteral("run"), QStringLiteral("--level"), QStringLiteral("very-fast")},
        environment);
    QVERIFY2(result.exitCode == 0, describe(result));
    QCOMPARE(result.err, QString());
    QVERIFY(result.firstLine().startsWith(QStringLiteral("LAN: 10 (PL:0-MAX:0.4")));
}

// Qt Gui comes in with the PDF report (its painter and fonts, on the offscreen platform);
// widgets and charts never do, and no command needs a display (runsWithoutADisplay, and the
// report's own tests).
void TestCliRun::linksNoWidgets()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(VANTREL_CLI)}, QIODevice::ReadOnly);
    QVERIFY2(ldd.waitForFinished(kWaitMs), "ldd did not run");
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    QVERIFY2(libraries.contains(QStringLiteral("libQt6Core")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6Widgets")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6Charts")), qPrintable(libraries));
}

QTEST_GUILESS_MAIN(TestCliRun)
#include "tst_cli_run.moc"

#include "FakeTools.h"

#include "cli/CliTest.h"
#include "engine/PingLine.h"
#include "results/TestSummary.h"

#include <QSignalSpy>

// A test without a window, against the fake ping: what is started, when it ends, and what
// an interruption keeps.
class TestCliTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void levelsPassTheirCount_data();
    void levelsPassTheirCount();
    void finishedTestHasTheWindowsRows();
    void remoteOnlyStartsOneRun_data();
    void remoteOnlyStartsOneRun();
    void runningLanRunDelaysTheEnd();
    void shortRemoteRunEnds();
    void missingPingToolIsReported();
    void progressFollowsRemoteLines();
    void interruptKeepsCollectedRowsAndEndsPings();
    void interruptAfterTheEndChangesNothing();
    void destroyingEndsPings();

private:
    std::unique_ptr<FakeTools> m_tools;
};

namespace {

const QString kGateway = QString::fromLatin1(kFakeGateway);
const QString kRemote = QString::fromLatin1(kFakeRemote);
constexpr int kWaitMs = 15000;

// Ten pings with the fifth lost, as iputils prints them with -O, and its statistics.
QString tenWithLoss(const QString& ms)
{
    return QStringLiteral("out PING host (192.0.2.9) 56(84) bytes of data.\n"
                          "replies 4 %1\n"
                          "losses 1\n"
                          "replies 5 %1\n"
                          "out \n"
                          "out --- host ping statistics ---\n"
                          "out 10 packets transmitted, 9 received, 10%% packet loss, time 9013ms\n")
        .arg(ms);
}

bool waitFinished(CliTest& test)
{
    if (test.isFinished())
        return true;
    QSignalSpy spy(&test, &CliTest::finished);
    return spy.wait(kWaitMs) || test.isFinished();
}

} // namespace

void TestCliTest::initTestCase()
{
    m_tools = std::make_unique<FakeTools>();
    QVERIFY2(FakeTools::fakeToolsFirst(), "the fake ping and ip must come first on PATH");
}

void TestCliTest::init()
{
    QVERIFY(FakeTools::fakeToolsFirst());
    m_tools->clearCalls();
    m_tools->setScenario(kGateway, QStringLiteral("replies count 0.4\n"));
    m_tools->setScenario(kRemote, QStringLiteral("replies count 21.5\n"));
}

void TestCliTest::levelsPassTheirCount_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("Very fast") << 10;
    QTest::newRow("Fast") << 100;
    QTest::newRow("Accurate") << 500;
    QTest::newRow("Heavy") << 1000;
}

void TestCliTest::levelsPassTheirCount()
{
    QFETCH(int, count);
    CliTest test;
    QSignalSpy finished(&test, &CliTest::finished);
    test.start(count, kGateway, kRemote, false);
    QVERIFY(waitFinished(test));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_tools->calls(kGateway),
             QStringList{QStringLiteral("-n -O -c %1 %2").arg(count).arg(kGateway)});
    QCOMPARE(m_tools->calls(kRemote),
             QStringList{QStringLiteral("-n -O -c %1 %2").arg(count).arg(kRemote)});
    QCOMPARE(test.lanRows().size(), count);
    QCOMPARE(test.remoteRows().size(), count);
    QVERIFY(!test.wasInterrupted());
    QVERIFY(!test.anyStartFailed());
}

void TestCliTest::finishedTestHasTheWindowsRows()
{
    m_tools->setScenario(kGateway, tenWithLoss(QStringLiteral("0.512")));
    m_tools->setScenario(kRemote, QStringLiteral("err ping: a warning on error output\n") +
                                      tenWithLoss(QStringLiteral("23.4")));
    CliTest test;
    test.start(10, kGateway, kRemote, false);
    QVERIFY(waitFinished(test));

    const QString loss = QString::fromLatin1(kPacketLossRow);
    const QString r = QStringLiteral("23.4");
    QCOMPARE(test.remoteRows(), (QStringList{r, r, r, r, loss, r, r, r, r, r}));
    // Output first, then errors, as in the window's text area.
    QVERIFY(
        test.remoteOutput().text().endsWith(QStringLiteral("ping: a warning on error output\n")));
    QVERIFY(test.remoteOutput().text().startsWith(QStringLiteral("PING host")));
    QCOMPARE(summarize(test.lanRows(), test.remoteRows()).text,
             QStringLiteral("LAN: 10 (PL:1-MAX:0.512-MIN:-100-MED:-9.5392) - Remote: 10 "
                            "(PL:1-MAX:23.4-MIN:-100-MED:11.06)"));
}

void TestCliTest::remoteOnlyStartsOneRun_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("remoteOnly");
    QTest::newRow("asked for") << kGateway << true;
    QTest::newRow("blank gateway") << QStringLiteral("  ") << false;
    QTest::newRow("no gateway") << QString() << false;
}

void TestCliTest::remoteOnlyStartsOneRun()
{
    QFETCH(QString, gateway);
    QFETCH(bool, remoteOnly);
    CliTest test;
    test.start(10, gateway, kRemote, remoteOnly);
    QVERIFY(test.isRemoteOnly());
    QVERIFY(waitFinished(test));
    QCOMPARE(m_tools->calls(kGateway), QStringList());
    QCOMPARE(m_tools->calls(kRemote).size(), 1);
    QVERIFY(test.lanRows().isEmpty());
    QVERIFY(test.lanOutput().isEmpty());
    QCOMPARE(summarize(test.lanRows(), test.remoteRows()).text,
             QStringLiteral("LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 10 "
                            "(PL:0-MAX:21.5-MIN:21.5-MED:21.5)"));
}

void TestCliTest::runningLanRunDelaysTheEnd()
{
    m_tools->setScenario(kGateway, QStringLiteral("sleep 1.5\nreplies count 1\n"));
    CliTest test;
    test.start(10, kGateway, kRemote, false);
    QTRY_COMPARE_WITH_TIMEOUT(test.remoteRows().size(), 10, kWaitMs);
    // The Remote list is complete, but the LAN run still runs: as in the window, no end.
    QVERIFY(!test.isFinished());
    QVERIFY(waitFinished(test));
    QCOMPARE(test.lanRows().size(), 10);
}

void TestCliTest::shortRemoteRunEnds()
{
    m_tools->setScenario(
        kRemote,
        QStringLiteral("replies 3 9.9\nerr ping: sendmsg: Network is unreachable\nexit 1\n"));
    CliTest test;
    test.start(10, kGateway, kRemote, false);
    QVERIFY(waitFinished(test));
    QCOMPARE(test.remoteRows().size(), 4);
    QVERIFY(!test.anyStartFailed());
    QVERIFY(summarize(test.lanRows(), test.remoteRows())
                .text.endsWith(QStringLiteral("Remote: 4 (PL:1-MAX:9.9-MIN:-100-MED:-17.575)")));
}

void TestCliTest::missingPingToolIsReported()
{
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    CliTest test;
    QSignalSpy failed(&test, &CliTest::startFailed);
    test.start(100, kGateway, kRemote, false);
    qputenv("PATH", path);
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed.at(0).at(0).toString(),
             QStringLiteral("Failed to run -1 ping /n 100 192.0.2.1"));
    QCOMPARE(failed.at(1).at(0).toString(),
             QStringLiteral("Failed to run -1 ping /n 100 www.google.com"));
    QVERIFY(test.anyStartFailed());
    // Nothing will ever arrive: the test ends instead of waiting for ever.
    QVERIFY(waitFinished(test));
    QVERIFY(test.remoteRows().isEmpty());
    QVERIFY(!test.wasInterrupted());
}

void TestCliTest::progressFollowsRemoteLines()
{
    m_tools->setScenario(kRemote,
                         QStringLiteral("out PING www.google.com\nsleep 0.2\nreplies count 3\n"
                                        "out --- statistics ---\n"));
    CliTest test;
    QSignalSpy progress(&test, &CliTest::progressChanged);
    test.start(10, kGateway, kRemote, false);
    QVERIFY(waitFinished(test));
    QVERIFY(progress.size() >= 2);
    QCOMPARE(progress.first().at(0).toInt(), 0);
    QCOMPARE(progress.first().at(1).toInt(), 10);
    int last = -1;
    for (const QList<QVariant>& report : std::as_const(progress)) {
        QVERIFY(report.at(0).toInt() >= last);
        QCOMPARE(report.at(1).toInt(), 10);
        last = report.at(0).toInt();
    }
    // Header, ten replies and statistics: more lines than pings keep it at the count.
    QCOMPARE(last, 10);
}

void TestCliTest::interruptKeepsCollectedRowsAndEndsPings()
{
    m_tools->setScenario(kGateway, QStringLiteral("replies 2 0.3\nlosses 1\nhang\n"));
    m_tools->setScenario(
        kRemote, QStringLiteral("out PING www.google.com\nreplies 3 5.5\nlosses 1\nhang\n"));
    CliTest test;
    test.start(10, kGateway, kRemote, false);
    QTRY_COMPARE_WITH_TIMEOUT(test.lanOutput().fieldCount(), 4, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(test.remoteOutput().fieldCount(), 6, kWaitMs);
    QTRY_COMPARE(m_tools->pids(kGateway).size(), 1);
    QTRY_COMPARE(m_tools->pids(kRemote).size(), 1);
    QVERIFY(!test.isFinished());

    QSignalSpy finished(&test, &CliTest::finished);
    test.interrupt();
    QCOMPARE(finished.size(), 1);
    QVERIFY(test.wasInterrupted());
    QVERIFY(!FakeTools::processAlive(m_tools->pids(kGateway).first()));
    QVERIFY(!FakeTools::processAlive(m_tools->pids(kRemote).first()));

    const QString loss = QString::fromLatin1(kPacketLossRow);
    QCOMPARE(test.lanRows(), (QStringList{QStringLiteral("0.3"), QStringLiteral("0.3"), loss}));
    QCOMPARE(test.remoteRows(), (QStringList{QStringLiteral("5.5"), QStringLiteral("5.5"),
                                             QStringLiteral("5.5"), loss}));
    // The rows are those of the collected text, as the end of the run would have made them.
    QCOMPARE(test.remoteRows(), classifyOutput(test.remoteOutput().text()));
    QCOMPARE(summarize(test.lanRows(), test.remoteRows()).text,
             QStringLiteral("LAN: 3 (PL:1-MAX:0.3-MIN:-100-MED:-33.13333) - Remote: 4 "
                            "(PL:1-MAX:5.5-MIN:-100-MED:-20.875)"));
    // Nothing comes later.
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(test.remoteRows().size(), 4);
}

void TestCliTest::interruptAfterTheEndChangesNothing()
{
    CliTest test;
    test.start(10, kGateway, kRemote, false);
    QVERIFY(waitFinished(test));
    QSignalSpy finished(&test, &CliTest::finished);
    test.interrupt();
    QCOMPARE(finished.size(), 0);
    QVERIFY(!test.wasInterrupted());
    QCOMPARE(test.remoteRows().size(), 10);
}

void TestCliTest::destroyingEndsPings()
{
    m_tools->setScenario(kGateway, QStringLiteral("hang\n"));
    m_tools->setScenario(kRemote, QStringLiteral("hang\n"));
    {
        CliTest test;
        test.start(10, kGateway, kRemote, false);
        QTRY_COMPARE(m_tools->pids(kGateway).size(), 1);
        QTRY_COMPARE(m_tools->pids(kRemote).size(), 1);
    }
    QVERIFY(!FakeTools::processAlive(m_tools->pids(kGateway).first()));
    QVERIFY(!FakeTools::processAlive(m_tools->pids(kRemote).first()));
}

QTEST_GUILESS_MAIN(TestCliTest)
#include "tst_clitest.moc"

#include "../support/FakeTools.h"

#include "load/LoadRecord.h"
#include "savedtest/SavedTest.h"
#include "storage/HistoryStore.h"
#include "storage/SqlCipherDatabase.h"
#include "storage/TestDataFile.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// A saved test through the one layer every front end uses: what it keeps of how its runs
// ended, its context under load and its provider's side, from a file and from the history.
class TestSavedTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void stoppedRunSaysSoAgain_data();
    void stoppedRunSaysSoAgain();
    void olderSourcesSayNothingOfRuns();
    void damagedRunsTableLeavesTheTest();
    void testUnderLoadKeepsItsContext();
    void providerSideIsAnalysed_data();
    void providerSideIsAnalysed();
    void openFailuresSayWhy();
    void pathIsKeptAndRead();

private:
    // Saves or records saved, then opens it again the same way.
    SavedTest reopened(const SavedTest& saved, const QString& through);

    std::unique_ptr<FakeTools> m_tools;
    QTemporaryDir m_dir;
};

namespace {

const QString kGateway = QString::fromLatin1(kFakeGateway);
constexpr int kWaitMs = 15000;

QString pingText(const QString& target, int count, double ms)
{
    QString text = QStringLiteral("PING %1 (%1) 56(84) bytes of data.\n").arg(target);
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("64 bytes from %1: icmp_seq=%2 ttl=64 time=%3 ms\n")
                    .arg(target)
                    .arg(i)
                    .arg(ms);
    return text;
}

SavedTest plainTest()
{
    SavedTest test;
    test.lan = pingText(kGateway, 20, 0.5);
    test.wan = pingText(QStringLiteral("198.51.100.7"), 20, 21.5);
    test.context.started = QDateTime(QDate(2026, 12, 13), QTime(21, 0), QTimeZone::utc());
    test.context.ended = test.context.started.addSecs(20);
    test.context.gateway = kGateway;
    test.context.remoteHost = QStringLiteral("www.google.com");
    test.context.level = QStringLiteral("very-fast");
    test.context.link.interface = QStringLiteral("wlp2s0");
    test.context.link.medium = LinkContext::Medium::WiFi;
    test.context.link.signalDbm = -79;
    return test;
}

} // namespace

void TestSavedTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tools = std::make_unique<FakeTools>();
    QVERIFY2(FakeTools::fakeToolsFirst(), "the fake ping and ip must come first on PATH");
}

SavedTest TestSavedTest::reopened(const SavedTest& saved, const QString& through)
{
    if (through == u"file") {
        const QString path = m_dir.filePath(QStringLiteral("%1.vnq").arg(QTest::currentDataTag()));
        const TestDataFile::SaveResult written = saveTest(path, saved);
        if (!written.ok())
            qFatal("save failed: %s", qPrintable(written.message()));
        OpenedTest opened = openSavedFile(path);
        if (!opened.ok())
            qFatal("open failed: %s", qPrintable(opened.reason));
        return *opened.test;
    }
    HistoryStore store(m_dir.filePath(QStringLiteral("history.db")), TestDataFile::fileKey(), 50);
    const HistoryRecordResult recorded = recordTest(store, saved);
    if (!recorded.ok)
        qFatal("record failed: %s", qPrintable(recorded.message));
    OpenedTest opened = openSavedHistory(store, recorded.id);
    if (!opened.ok())
        qFatal("history entry missing: %s", qPrintable(opened.reason));
    return *opened.test;
}

void TestSavedTest::stoppedRunSaysSoAgain_data()
{
    QTest::addColumn<QString>("through");
    QTest::newRow("file") << QStringLiteral("file");
    QTest::newRow("history") << QStringLiteral("history");
}

void TestSavedTest::stoppedRunSaysSoAgain()
{
    QFETCH(QString, through);
    // Three rows a side, then the user stops a test of ten.
    m_tools->setScenario(kGateway, QStringLiteral("replies 2 0.3\nlosses 1\nhang\n"));
    m_tools->setScenario(QString::fromLatin1(kFakeRemote), QStringLiteral("replies 3 5.5\nhang\n"));
    ConnectionTest test;
    test.gateway() = kGateway;
    test.remoteHost() = QString::fromLatin1(kFakeRemote);
    test.start(TestLevel::VeryFast, false);
    QTRY_COMPARE_WITH_TIMEOUT(test.output(ConnectionTest::Side::Lan).fieldCount(), 4, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(test.output(ConnectionTest::Side::Remote).fieldCount(), 4, kWaitMs);
    test.interrupt();
    const QStringList live = test.notes();
    QVERIFY2(live.contains(QStringLiteral("LAN run stopped after 3 of 10 pings.")),
             qPrintable(live.join(u'|')));
    QVERIFY2(live.contains(QStringLiteral("Remote run stopped after 3 of 10 pings.")),
             qPrintable(live.join(u'|')));

    const SavedTest saved = savedFromRun(test, true);
    const SavedTest again = reopened(saved, through);
    QVERIFY(again.stopped);
    QCOMPARE(again.runEnds.size(), 2);
    // The same sentences as the test said when it ended, and so the same verdict.
    const AnalysedTest analysed = analyseSaved(again);
    QCOMPARE(analysed.runs.notes, live);
    QVERIFY(
        analysed.insight.notes.contains(QStringLiteral("LAN run stopped after 3 of 10 pings.")));
    QCOMPARE(analysed.insight.verdict, analyseSaved(saved).insight.verdict);
}

void TestSavedTest::olderSourcesSayNothingOfRuns()
{
    // Saved by the release before: no table of runs, so no fact either way.
    const QString fixture = QStringLiteral(VANTREL_TEST_SUPPORT "/../storage/data/debian12.vnq");
    const OpenedTest file = openSavedFile(fixture);
    QVERIFY2(file.ok(), qPrintable(file.reason));
    QVERIFY(file.test->runEnds.isEmpty());
    QVERIFY(!file.test->stopped);
    const QString history = m_dir.filePath(QStringLiteral("older-history.db"));
    QVERIFY(QFile::copy(QStringLiteral(VANTREL_TEST_SUPPORT "/../storage/data/debian12-history.db"),
                        history));
    QFile::setPermissions(history, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    HistoryStore store(history, TestDataFile::fileKey(), 50);
    const QList<HistoryEntry> entries = store.list();
    QVERIFY2(!entries.isEmpty(), qPrintable(store.errorMessage()));
    const OpenedTest kept = openSavedHistory(store, entries.first().id);
    QVERIFY2(kept.ok(), qPrintable(kept.reason));
    QVERIFY(kept.test->runEnds.isEmpty());
    // A new test kept beside the old ones writes the new table into the old file.
    SavedTest stopped = plainTest();
    stopped.runEnds = {
        {ConnectionTest::Side::Remote, RunEnd{RunEnd::Kind::Killed, 100, 42, 0, {}}}};
    const HistoryRecordResult recorded = recordTest(store, stopped);
    QVERIFY2(recorded.ok, qPrintable(recorded.message));
    const OpenedTest added = openSavedHistory(store, recorded.id);
    QVERIFY(added.ok());
    QCOMPARE(added.test->runEnds.size(), 1);
    QCOMPARE(added.test->runEnds.first().second.kind, RunEnd::Kind::Killed);
    QCOMPARE(added.test->runEnds.first().second.sent, 42);
}

void TestSavedTest::damagedRunsTableLeavesTheTest()
{
    SavedTest saved = plainTest();
    saved.runEnds = {{ConnectionTest::Side::Lan, RunEnd{RunEnd::Kind::Stopped, 100, 42, 0, {}}}};
    const QString path = m_dir.filePath(QStringLiteral("damaged-runs.vnq"));
    QVERIFY(saveTest(path, saved).ok());
    {
        SqlCipherDatabase database;
        QVERIFY(database.open(path, SqlCipherDatabase::OpenMode::ReadWrite));
        QVERIFY(database.setKey(TestDataFile::fileKey()));
        QVERIFY(database.execute("UPDATE runs SET sent = 'many';"));
        QVERIFY(database.close());
    }
    const OpenedTest opened = openSavedFile(path);
    QVERIFY2(opened.ok(), qPrintable(opened.reason));
    QVERIFY(opened.test->runEnds.isEmpty());
    QCOMPARE(opened.test->wan, saved.wan.trimmed());
}

void TestSavedTest::testUnderLoadKeepsItsContext()
{
    SavedTest saved = plainTest();
    LoadMeasurement measurement;
    measurement.intervalMs = 1000;
    measurement.phases = {{LoadPhase::Idle, 0, 6000},
                          {LoadPhase::Download, 6000, 13000},
                          {LoadPhase::Upload, 13000, 20000}};
    measurement.download = {true, 18'000'000, 20.0e6, 4, true};
    measurement.upload = {true, 4'000'000, 4.0e6, 4, true};
    saved.load = LoadRecord::toSaved(measurement);
    const QString path = m_dir.filePath(QStringLiteral("under-load.vnq"));
    QVERIFY(saveTest(path, saved).ok());

    const OpenedTest opened = openSavedFile(path);
    QVERIFY2(opened.ok(), qPrintable(opened.reason));
    QVERIFY(opened.notice.isEmpty());
    const AnalysedTest analysed = analyseSaved(*opened.test);
    QVERIFY(analysed.load);
    // "Tested ..." and the Wi-Fi signal the verdict weighs come with the load's figures.
    QCOMPARE(analysed.context.describe(), saved.context.describe());
    QVERIFY(!analysed.context.describe().isEmpty());
    QCOMPARE(analysed.runs.wifiSignalDbm, std::optional<double>(-79));
}

void TestSavedTest::providerSideIsAnalysed_data()
{
    QTest::addColumn<QString>("through");
    QTest::newRow("file hop") << QStringLiteral("file");
    QTest::newRow("history hop") << QStringLiteral("history");
}

void TestSavedTest::providerSideIsAnalysed()
{
    QFETCH(QString, through);
    SavedTest saved = plainTest();
    saved.provider = TestDataFile::SavedProvider{
        QStringLiteral("203.0.113.2"), pingText(QStringLiteral("203.0.113.2"), 18, 9), 2, {}};
    const AnalysedTest analysed = analyseSaved(reopened(saved, through));
    QVERIFY(analysed.insight.providerTested);
    QCOMPARE(analysed.insight.providerHop, QStringLiteral("203.0.113.2"));
    QVERIFY(analysed.runs.provider);
    QCOMPARE(analysed.runs.provider->rowOffset, 2);
    QCOMPARE(analysed.runs.provider->rows.size(), 18);
}

void TestSavedTest::openFailuresSayWhy()
{
    const OpenedTest missing = openSavedFile(m_dir.filePath(QStringLiteral("nothing-here.vnq")));
    QVERIFY(!missing.ok());
    QCOMPARE(missing.error, QStringLiteral("Error"));
    QVERIFY(!missing.reason.isEmpty());

    HistoryStore store(m_dir.filePath(QStringLiteral("empty-history.db")), TestDataFile::fileKey(),
                       50);
    const OpenedTest gone = openSavedHistory(store, 12345);
    QVERIFY(!gone.ok());
    QVERIFY(gone.missing);
    QCOMPARE(gone.reason, QStringLiteral("Test 12345 is no longer in the history."));
}

void TestSavedTest::pathIsKeptAndRead()
{
    // A test with a path, run on the fake tools, saved and opened again: the same hops, rows
    // and reading.
    m_tools->setPath(true);
    m_tools->setTrace(QStringLiteral(" 1:  %1  0.1ms\n 2:  no reply\n 3:  203.0.113.2  3.1ms\n"
                                     " 4:  198.51.100.10  9.0ms reached\n")
                          .arg(kGateway));
    m_tools->setScenario(kGateway, QStringLiteral("replies count 0.4\n"));
    m_tools->setScenario(QString::fromLatin1(kFakeRemote), QStringLiteral("replies count 21.5\n"));
    m_tools->setScenario(QStringLiteral("203.0.113.2"), QStringLiteral("replies count 8.5\n"));
    m_tools->setScenario(QStringLiteral("198.51.100.10"), QStringLiteral("replies count 20.5\n"));
    ConnectionTest test;
    test.gateway() = kGateway;
    test.remoteHost() = QString::fromLatin1(kFakeRemote);
    test.start(TestLevel::VeryFast, false);
    QSignalSpy finished(&test, &ConnectionTest::finished);
    QVERIFY(test.isFinished() || finished.wait(kWaitMs));
    m_tools->setPath(false);

    const SavedTest saved = savedFromRun(test, false);
    QVERIFY(saved.wholePath);
    QCOMPARE(saved.wholePath->hops.size(), 4);
    const SavedTest again = reopened(saved, QStringLiteral("file"));
    // As the other outputs, each hop's is kept without the white space around it.
    TestDataFile::SavedPath kept = *saved.wholePath;
    for (TestDataFile::SavedPathHop& hop : kept.hops)
        hop.output = hop.output.trimmed();
    QCOMPARE(again.wholePath, std::optional<TestDataFile::SavedPath>(kept));
    const AnalysedTest live = analyseRun(test);
    const AnalysedTest opened = analyseSaved(again);
    QCOMPARE(opened.path.hops.size(), 4);
    QCOMPARE(opened.path.hops.at(2).address, QStringLiteral("203.0.113.2"));
    QCOMPARE(opened.path.hops.at(2).figures.sent, 10);
    QCOMPARE(opened.path.hops.at(2).figures.median, live.path.hops.at(2).figures.median);
    QVERIFY(opened.path.hops.at(1).address.isEmpty());
    QCOMPARE(opened.path.sentence, live.path.sentence);
    QCOMPARE(pathJson(opened.path), pathJson(live.path));
}

QTEST_GUILESS_MAIN(TestSavedTest)
#include "tst_savedtest.moc"

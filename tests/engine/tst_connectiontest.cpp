/*
 * Runs connection tests against fake command-line tools and checks the started commands, the
 * collected rows, the moment of the end and the texts made from the rows. One FakeTools object
 * serves the whole run: a test writes scenarios for the addresses it uses, starts a
 * ConnectionTest, waits through the Qt event loop, then compares the rows with the calls and
 * process ids the tools recorded. Scenarios, trace and settings must be in place before a start,
 * because the started run depends on them. Checks on saved data skip the processes and load text
 * directly, so they cover the parsing alone.
 */
#include "../support/FakeTools.h"
#include "../support/FakeScenarios.h"

#include "engine/ConnectionTest.h"
#include "engine/PingLine.h"
#include "results/Insight.h"
#include "results/TestSummary.h"

#include <QSignalSpy>

// One connection test, against the fake ping: what is started, when it ends, what an
// interruption keeps, and what a saved test replaces.
Q_DECLARE_METATYPE(TestLevel)

class TestConnectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these slots through the meta-object: initTestCase runs once, init runs before
    // each test function and again before each data row, and a slot ending in _data fills the
    // table for its namesake. A new slot needs no registration beyond its declaration here.
    void initTestCase();
    void init();
    void levelTable_data();
    void levelTable();
    void completion_data();
    void completion();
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
    void loadingSavedTestEndsRunningPings();
    void texts();
    void providerHopIsAThirdSide();
    void withoutAHopTheTestHasTwoSides_data();
    void withoutAHopTheTestHasTwoSides();
    void lateHopDelaysTheEndAndIsPairedLater();
    void stopDuringTheLookupLeavesTwoSides();
    void savedProviderSideReadsBack();
    void everyHopOfThePathIsPinged();
    void stopKeepsTheHopsFoundSoFar();
    void savedPathReadsBack();

private:
    // Created in initTestCase and shared by the tests after it, so whatever one test writes stays
    // until init or another test replaces it.
    std::unique_ptr<FakeTools> m_tools;
};

namespace {

// Several expectations below spell these two addresses out, such as the failure messages and the
// tracepath arguments, so a change of the fake constants has to be followed there.
const QString kGateway = QString::fromLatin1(kFakeGateway);
const QString kRemote = QString::fromLatin1(kFakeRemote);
// An upper bound for slow machines, not a delay: the waits return as soon as their condition
// holds.
constexpr int kWaitMs = 15000;


// Starts a test of the fake tools, the way the window and the terminal do.
void startTest(ConnectionTest& test, TestLevel level, const QString& gateway, bool remoteOnly)
{
    // Both targets are written through the returned references and must be set before start. They
    // are set again on each call, so one ConnectionTest can be started several times with
    // different gateways.
    test.gateway() = gateway;
    test.remoteHost() = kRemote;
    test.start(level, remoteOnly);
}

// The state is checked first because a test that has already ended will not emit the signal again,
// and waiting for it would use up the whole timeout. The second check of isFinished lets the state
// decide when the spy saw nothing.
bool waitFinished(ConnectionTest& test)
{
    if (test.isFinished())
        return true;
    QSignalSpy spy(&test, &ConnectionTest::finished);
    return spy.wait(kWaitMs) || test.isFinished();
}

// Differs from the gateway and from the last address of the traces, so calls to the hop can be
// counted apart from those to the two ends.
const QString kHop = QStringLiteral("203.0.113.2");

// tracepath -n as it prints a home line: the router, the provider's first hop, the remote.
QString traceTo(const QString& hop)
{
    // The two-argument arg() fills both places in one pass: %1 becomes the router and %2 the
    // wanted hop. The LOCALHOST line carries a number too but names no router, so the parser has
    // to pass over it, and the line marked "reached" is the destination.
    return QStringLiteral(" 1?: [LOCALHOST]                      pmtu 1500\n"
                          " 1:  %1                                           0.084ms \n"
                          " 2:  %2                                           3.125ms \n"
                          " 3:  198.51.100.10                                         9.024ms reached\n"
                          "     Resume: pmtu 1500 hops 3 back 3 \n")
        .arg(kGateway, hop);
}

// Returns a reference into the test object, so it must not be kept beyond that object's life. The
// comparisons below read it afresh each time, which the QTRY macros need to see new rows.
const QStringList& lanRows(const ConnectionTest& test)
{
    return test.rows(ConnectionTest::Side::Lan);
}

const QStringList& remoteRows(const ConnectionTest& test)
{
    return test.rows(ConnectionTest::Side::Remote);
}

} // namespace

// The tools must exist before the first init, which uses m_tools without a check. If the PATH
// check fails here, Qt Test runs none of the test functions, so the real ping is not started by
// mistake.
void TestConnectionTest::initTestCase()
{
    m_tools = std::make_unique<FakeTools>();
    QVERIFY2(FakeTools::fakeToolsFirst(), "the fake ping and ip must come first on PATH");
}

// Puts back the common starting point. The PATH check is repeated because a test may change PATH,
// and a failure here skips the test that would follow. Only the gateway and the remote host get a
// scenario, so a test that pings another address sets that one itself.
void TestConnectionTest::init()
{
    QVERIFY(FakeTools::fakeToolsFirst());
    m_tools->clearCalls();
    // In a scenario "count" stands for the number of pings asked for and the last number is the
    // time: at ten pings this line gives ten rows of 0.4, while "replies 3 9.9" gives three rows
    // whatever was asked.
    m_tools->setScenario(kGateway, QStringLiteral("replies count 0.4\n"));
    m_tools->setScenario(kRemote, QStringLiteral("replies count 21.5\n"));
    // Without these removals a trace from an earlier test would still name a hop, and an old
    // tracepath.args would look like a lookup made by the current test.
    QFile::remove(m_tools->path(QStringLiteral("ping/tracepath.txt")));
    QFile::remove(m_tools->path(QStringLiteral("ping/tracepath.args")));
    QFile::remove(m_tools->path(QStringLiteral("config/Vantrel/vantrel.conf")));
    // The engine's own default: every test here looks for the hop.
    m_tools->setProviderHop(true);
}

// The four levels with the values they must keep. The index, the word and the caption are separate
// keys to the same level, so a reordering or a renaming shows up here.
void TestConnectionTest::levelTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("pings");
    QTest::newRow("Very fast") << 0 << "very-fast" << "Very fast" << 10;
    QTest::newRow("Fast") << 1 << "fast" << "Fast" << 100;
    QTest::newRow("Accurate") << 2 << "accurate" << "Accurate" << 500;
    QTest::newRow("Heavy") << 3 << "heavy" << "Heavy" << 1000;
}

void TestConnectionTest::levelTable()
{
    QFETCH(int, index);
    QFETCH(QString, word);
    QFETCH(QString, caption);
    QFETCH(int, pings);
    // The index is turned into a level first, and the other lookups are compared with that level.
    // The check for a value has to come before *level, since reading an empty optional is
    // undefined.
    const std::optional<TestLevel> level = TestLevels::fromIndex(index);
    QVERIFY(level);
    QCOMPARE(TestLevels::index(*level), index);
    QCOMPARE(TestLevels::fromWord(word), level);
    QCOMPARE(TestLevels::caption(*level), caption);
    QCOMPARE(TestLevels::word(*level), word);
    QCOMPARE(TestLevels::pings(*level), pings);
    // Out of the table: nothing, never a neighbour.
    QCOMPARE(TestLevels::fromIndex(-1), std::nullopt);
    // With four levels the valid indexes are 0 to 3, so -1 and 4 are the nearest values outside on
    // either side.
    QCOMPARE(TestLevels::fromIndex(4), std::nullopt);
    // In these rows the caption differs from the word at least in its capital letter, so nothing
    // is expected here: "fast" finds a level, "Fast" does not.
    QCOMPARE(TestLevels::fromWord(caption), caption == word ? level : std::nullopt);
    QCOMPARE(TestLevels::kDefault, TestLevel::Accurate);
}

// The rows spell out the rule in order of strength. An opened file is complete even with 0 rows.
// Otherwise a running LAN run holds the end back, even with 10 Remote rows and the Remote run
// over. Otherwise the test is complete once the Remote run has ended, with any number of rows, or
// once 10 rows are there: 9 rows without an end are not enough.
void TestConnectionTest::completion_data()
{
    QTest::addColumn<int>("remoteRows");
    QTest::addColumn<bool>("remoteRunEnded");
    QTest::addColumn<bool>("lanRunRunning");
    QTest::addColumn<bool>("openedFile");
    QTest::addColumn<bool>("complete");

    QTest::newRow("9 rows") << 9 << false << false << false << false;
    QTest::newRow("10 rows") << 10 << false << false << false << true;
    QTest::newRow("10 rows, run ended") << 10 << true << false << false << true;
    QTest::newRow("remote ended with 3 rows") << 3 << true << false << false << true;
    QTest::newRow("remote ended without rows") << 0 << true << false << false << true;
    QTest::newRow("remote running, no rows") << 0 << false << false << false << false;
    QTest::newRow("LAN still running") << 10 << true << true << false << false;
    QTest::newRow("LAN still running, short remote") << 3 << true << true << false << false;
    QTest::newRow("opened file with 3 rows") << 3 << false << false << true << true;
    QTest::newRow("opened file without rows") << 0 << false << false << true << true;
}

void TestConnectionTest::completion()
{
    QFETCH(int, remoteRows);
    QFETCH(bool, remoteRunEnded);
    QFETCH(bool, lanRunRunning);
    QFETCH(bool, openedFile);
    QFETCH(bool, complete);

    // The decision is a plain function of this state, so the cases can be checked without
    // processes or timing.
    CompletionState state;
    state.remoteRows = remoteRows;
    state.remoteRunEnded = remoteRunEnded;
    state.lanRunRunning = lanRunRunning;
    state.openedFile = openedFile;
    QCOMPARE(isTestComplete(state), complete);
}

// TestLevel can be a column type because of the metatype declaration at the top. The counts repeat
// those of levelTable_data, but here they must arrive on the ping command line.
void TestConnectionTest::levelsPassTheirCount_data()
{
    QTest::addColumn<TestLevel>("level");
    QTest::addColumn<int>("count");
    QTest::newRow("Very fast") << TestLevel::VeryFast << 10;
    QTest::newRow("Fast") << TestLevel::Fast << 100;
    QTest::newRow("Accurate") << TestLevel::Accurate << 500;
    QTest::newRow("Heavy") << TestLevel::Heavy << 1000;
}

void TestConnectionTest::levelsPassTheirCount()
{
    QFETCH(TestLevel, level);
    QFETCH(int, count);
    ConnectionTest test;
    // The spy is attached before the start so that no early signal is missed, and the count of 1
    // below proves that the end is announced once although two runs end.
    QSignalSpy finished(&test, &ConnectionTest::finished);
    startTest(test, level, kGateway, false);
    QVERIFY(waitFinished(test));
    QCOMPARE(finished.size(), 1);
    // Comparing the whole list also proves that each side was started once. The -O option matters
    // to the rows: it makes ping print a line for an answer that is still missing, and such a line
    // becomes a loss row.
    QCOMPARE(m_tools->calls(kGateway),
             QStringList{QStringLiteral("-D -n -O -c %1 %2").arg(count).arg(kGateway)});
    QCOMPARE(m_tools->calls(kRemote),
             QStringList{QStringLiteral("-D -n -O -c %1 %2").arg(count).arg(kRemote)});
    // All rows must be there at the end, so a test of 100 pings that ended after its first ten
    // rows would fail here.
    QCOMPARE(lanRows(test).size(), count);
    QCOMPARE(remoteRows(test).size(), count);
    QVERIFY(!test.wasInterrupted());
    QVERIFY(!test.anyStartFailed());
}

// Follows one lost ping from the raw output to the summary text, with an extra line on the error
// output that must not become a row.
void TestConnectionTest::finishedTestHasTheWindowsRows()
{
    m_tools->setScenario(kGateway, fakescenario::tenWithLoss(QStringLiteral("0.512")));
    // The warning is printed before the first reply, so finding it at the end of the text below
    // proves that error output is collected apart and added after the normal output.
    m_tools->setScenario(kRemote, QStringLiteral("err ping: a warning on error output\n") +
                                      fakescenario::tenWithLoss(QStringLiteral("23.4")));
    ConnectionTest test;
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QVERIFY(waitFinished(test));

    const QString loss = QString::fromLatin1(kLossRowText);
    const QString r = QStringLiteral("23.4");
    QCOMPARE(remoteRows(test), (QStringList{r, r, r, r, loss, r, r, r, r, r}));
    // Output first, then errors, as in the window's text area.
    QVERIFY(
        test.output(ConnectionTest::Side::Remote).text().endsWith(QStringLiteral("ping: a warning on error output\n")));
    QVERIFY(test.output(ConnectionTest::Side::Remote).text().startsWith(QStringLiteral("PING host")));
    // A loss counts as -100 in the figures, and MED is the mean of the rows. LAN: (9 * 0.512 -
    // 100) / 10 = -9.5392. Remote: (9 * 23.4 - 100) / 10 = 11.06. MIN is -100 for the same reason,
    // while MAX still shows the slowest reply.
    QCOMPARE(summarize(lanRows(test), remoteRows(test)).text,
             QStringLiteral("LAN: 10 (PL:1-MAX:0.512-MIN:-100-MED:-9.5392) - Remote: 10 "
                            "(PL:1-MAX:23.4-MIN:-100-MED:11.06)"));
}

// Three ways to the same result: the flag alone, a gateway of two spaces, and a null gateway. The
// second shows that blanks do not count as an address.
void TestConnectionTest::remoteOnlyStartsOneRun_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("remoteOnly");
    QTest::newRow("asked for") << kGateway << true;
    QTest::newRow("blank gateway") << QStringLiteral("  ") << false;
    QTest::newRow("no gateway") << QString() << false;
}

void TestConnectionTest::remoteOnlyStartsOneRun()
{
    QFETCH(QString, gateway);
    QFETCH(bool, remoteOnly);
    ConnectionTest test;
    startTest(test, TestLevel::VeryFast, gateway, remoteOnly);
    // Checked before the wait, so the decision must already be made when start returns.
    QVERIFY(test.isRemoteOnly());
    QVERIFY(waitFinished(test));
    QCOMPARE(m_tools->calls(kGateway), QStringList());
    QCOMPARE(m_tools->calls(kRemote).size(), 1);
    QVERIFY(lanRows(test).isEmpty());
    QVERIFY(test.output(ConnectionTest::Side::Lan).isEmpty());
    // A side that did not run still appears in the text: without rows PL and MAX are 0, MIN is
    // 999999 and MED is NaN. Ten equal replies on the other side give 21.5 for all three figures.
    QCOMPARE(summarize(lanRows(test), remoteRows(test)).text,
             QStringLiteral("LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 10 "
                            "(PL:0-MAX:21.5-MIN:21.5-MED:21.5)"));
}

// Only the gateway's scenario sleeps, so there is a span of about 1.5 seconds in which the Remote
// side is done and the LAN side is not. The check that the test is unfinished has to fall into
// that span.
void TestConnectionTest::runningLanRunDelaysTheEnd()
{
    m_tools->setScenario(kGateway, QStringLiteral("sleep 1.5\nreplies count 1\n"));
    ConnectionTest test;
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QTRY_COMPARE_WITH_TIMEOUT(remoteRows(test).size(), 10, kWaitMs);
    // The Remote list is complete, but the LAN run still runs: as in the window, no end.
    QVERIFY(!test.isFinished());
    QVERIFY(waitFinished(test));
    QCOMPARE(lanRows(test).size(), 10);
}

// The Remote ping stops after 3 of 10 answers with exit code 1. The test must end on the end of
// the run instead of waiting for ten rows, and a failing exit is not a failed start.
void TestConnectionTest::shortRemoteRunEnds()
{
    m_tools->setScenario(
        kRemote,
        QStringLiteral("replies 3 9.9\nerr ping: sendmsg: Network is unreachable\n"
                       "out 4 packets transmitted, 3 received, +1 errors, 25% packet loss\nexit 1\n"));
    ConnectionTest test;
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QVERIFY(waitFinished(test));
    // Three replies plus one loss: the error line and the statistics line add exactly one row
    // between them.
    QCOMPARE(remoteRows(test).size(), 4);
    QVERIFY(!test.anyStartFailed());
    // The loss enters the mean as -100: (3 * 9.9 - 100) / 4 = -17.575.
    QVERIFY(summarize(lanRows(test), remoteRows(test))
                .text.endsWith(QStringLiteral("Remote: 4 (PL:1-MAX:9.9-MIN:-100-MED:-17.575)")));
}

// PATH points to an empty directory while the test starts, so neither the fake ping nor a real one
// can be found.
void TestConnectionTest::missingPingToolIsReported()
{
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    ConnectionTest test;
    QSignalSpy failed(&test, &ConnectionTest::startFailed);
    startTest(test, TestLevel::Fast, kGateway, false);
    // Put back before the first check, because a failed check returns from the function at once
    // and would leave the later tests without the fake tools.
    qputenv("PATH", path);
    // Counted without returning to the event loop, so both failures must be reported before start
    // returns, LAN first and Remote second. The message keeps its own wording with /n, although
    // the command that is run uses -c.
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed.at(0).at(0).toString(),
             QStringLiteral("Failed to run -1 ping /n 100 192.0.2.1"));
    QCOMPARE(failed.at(1).at(0).toString(),
             QStringLiteral("Failed to run -1 ping /n 100 www.google.com"));
    QVERIFY(test.anyStartFailed());
    // Nothing will ever arrive: the test ends instead of waiting for ever.
    QVERIFY(waitFinished(test));
    QVERIFY(remoteRows(test).isEmpty());
    QVERIFY(!test.wasInterrupted());
}

// Each report carries the lines done and the total. The spy has to be attached before the start,
// or the first report of 0 out of 10 could be lost.
void TestConnectionTest::progressFollowsRemoteLines()
{
    // The pause after the header makes it likely that the output arrives in more than one piece,
    // so progress is reported more than once.
    m_tools->setScenario(kRemote,
                         QStringLiteral("out PING www.google.com\nsleep 0.2\nreplies count 3\n"
                                        "out --- statistics ---\n"));
    ConnectionTest test;
    QSignalSpy progress(&test, &ConnectionTest::progressChanged);
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QVERIFY(waitFinished(test));
    QVERIFY(progress.size() >= 2);
    QCOMPARE(progress.first().at(0).toInt(), 0);
    QCOMPARE(progress.first().at(1).toInt(), 10);
    // Starting at -1 lets the first report of 0 pass. Equal neighbours are allowed, a step back is
    // not.
    int last = -1;
    for (const QList<QVariant>& report : std::as_const(progress)) {
        QVERIFY(report.at(0).toInt() >= last);
        QCOMPARE(report.at(1).toInt(), 10);
        last = report.at(0).toInt();
    }
    // Header, ten replies and statistics: more lines than pings keep it at the count.
    QCOMPARE(last, 10);
}

// Both pings print a few lines and then hang, so only interrupt can end them. The test checks that
// this happens at once, and that the partial text is turned into rows.
void TestConnectionTest::interruptKeepsCollectedRowsAndEndsPings()
{
    m_tools->setScenario(kGateway, QStringLiteral("replies 2 0.3\nlosses 1\nhang\n"));
    m_tools->setScenario(
        kRemote, QStringLiteral("out PING www.google.com\nreplies 3 5.5\nlosses 1\nhang\n"));
    ConnectionTest test;
    startTest(test, TestLevel::VeryFast, kGateway, false);
    // The field count is one more than the number of lines: 2 replies and 1 loss give 4 here, and
    // a header, 3 replies and 1 loss give 6 on the Remote side. Waiting for these numbers ensures
    // that the interrupt comes after the last line.
    QTRY_COMPARE_WITH_TIMEOUT(test.output(ConnectionTest::Side::Lan).fieldCount(), 4, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(test.output(ConnectionTest::Side::Remote).fieldCount(), 6, kWaitMs);
    // The process ids must be known before the interrupt: first() below needs a list that is not
    // empty, and the check for a living process needs a real id.
    QTRY_COMPARE(m_tools->pids(kGateway).size(), 1);
    QTRY_COMPARE(m_tools->pids(kRemote).size(), 1);
    QVERIFY(!test.isFinished());

    QSignalSpy finished(&test, &ConnectionTest::finished);
    test.interrupt();
    // No event loop runs between interrupt and these checks, so the signal must be emitted and
    // both processes must be gone by the time interrupt returns.
    QCOMPARE(finished.size(), 1);
    QVERIFY(test.wasInterrupted());
    QVERIFY(!FakeTools::processAlive(m_tools->pids(kGateway).first()));
    QVERIFY(!FakeTools::processAlive(m_tools->pids(kRemote).first()));

    const QString loss = QString::fromLatin1(kLossRowText);
    QCOMPARE(lanRows(test), (QStringList{QStringLiteral("0.3"), QStringLiteral("0.3"), loss}));
    QCOMPARE(remoteRows(test), (QStringList{QStringLiteral("5.5"), QStringLiteral("5.5"),
                                             QStringLiteral("5.5"), loss}));
    // The rows are those of the collected text, as the end of the run would have made them.
    QCOMPARE(remoteRows(test), classifyOutput(test.output(ConnectionTest::Side::Remote).text()));
    // With a loss as -100 the means are (2 * 0.3 - 100) / 3 = -33.13333 and (3 * 5.5 - 100) / 4 =
    // -20.875.
    QCOMPARE(summarize(lanRows(test), remoteRows(test)).text,
             QStringLiteral("LAN: 3 (PL:1-MAX:0.3-MIN:-100-MED:-33.13333) - Remote: 4 "
                            "(PL:1-MAX:5.5-MIN:-100-MED:-20.875)"));
    // Nothing comes later.
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(remoteRows(test).size(), 4);
}

void TestConnectionTest::interruptAfterTheEndChangesNothing()
{
    ConnectionTest test;
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QVERIFY(waitFinished(test));
    // Attached after the end, so the count of 0 covers just what interrupt does to a finished
    // test: no second signal, no mark as interrupted and no lost rows.
    QSignalSpy finished(&test, &ConnectionTest::finished);
    test.interrupt();
    QCOMPARE(finished.size(), 0);
    QVERIFY(!test.wasInterrupted());
    QCOMPARE(remoteRows(test).size(), 10);
}

// The inner block ends the object's life while m_tools lives on, so the recorded ids can still be
// checked. The destructor has to see its processes ended before it returns, since the checks
// follow without any wait.
void TestConnectionTest::destroyingEndsPings()
{
    m_tools->setScenario(kGateway, QStringLiteral("hang\n"));
    m_tools->setScenario(kRemote, QStringLiteral("hang\n"));
    {
        ConnectionTest test;
        startTest(test, TestLevel::VeryFast, kGateway, false);
        QTRY_COMPARE(m_tools->pids(kGateway).size(), 1);
        QTRY_COMPARE(m_tools->pids(kRemote).size(), 1);
    }
    QVERIFY(!FakeTools::processAlive(m_tools->pids(kGateway).first()));
    QVERIFY(!FakeTools::processAlive(m_tools->pids(kRemote).first()));
}

void TestConnectionTest::loadingSavedTestEndsRunningPings()
{
    // A test runs; a saved one is opened over it. Its pings end, and nothing they would
    // still print reaches the saved texts.
    m_tools->setScenario(kGateway, QStringLiteral("replies 2 0.3\nhang\n"));
    m_tools->setScenario(kRemote, QStringLiteral("replies 2 5.5\nhang\n"));
    ConnectionTest test;
    startTest(test, TestLevel::Fast, kGateway, false);
    QTRY_COMPARE_WITH_TIMEOUT(test.output(ConnectionTest::Side::Remote).fieldCount(), 3, kWaitMs);
    QTRY_COMPARE(m_tools->pids(kGateway).size(), 1);
    QTRY_COMPARE(m_tools->pids(kRemote).size(), 1);

    // Neither saved text ends with a newline, and both must come back unchanged. The Remote text
    // starts with an unanswered ping, which gives a loss row before the 20.
    const QString lan = QStringLiteral("64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=1.5 ms");
    const QString remote = QStringLiteral("no answer yet for icmp_seq=1\n"
                                          "64 bytes from 192.0.2.9: icmp_seq=2 ttl=64 time=20 ms");
    test.loadSaved(lan, remote);
    // Checked directly after loadSaved: the old pings must be dead on return, so the pause below
    // can only reveal output that was still queued.
    QVERIFY(test.isSaved());
    QVERIFY(test.isComplete());
    QVERIFY(!FakeTools::processAlive(m_tools->pids(kGateway).first()));
    QVERIFY(!FakeTools::processAlive(m_tools->pids(kRemote).first()));
    QTest::qWait(200);
    QCOMPARE(test.output(ConnectionTest::Side::Lan).text(), lan);
    QCOMPARE(test.output(ConnectionTest::Side::Remote).text(), remote);
    QCOMPARE(lanRows(test), QStringList{QStringLiteral("1.5")});
    QCOMPARE(remoteRows(test),
             (QStringList{QString::fromLatin1(kLossRowText), QStringLiteral("20")}));

    // The next test starts from nothing again.
    m_tools->setScenario(kGateway, QStringLiteral("replies count 0.4\n"));
    m_tools->setScenario(kRemote, QStringLiteral("replies count 21.5\n"));
    // The same object is used again. The mark as saved must be gone as soon as start returns, and
    // the ten rows per side at the end must hold none of the saved ones.
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QVERIFY(!test.isSaved());
    // Holds if the LAN text is empty or the test no longer counts as complete, as the saved one
    // did.
    QVERIFY(test.output(ConnectionTest::Side::Lan).isEmpty() || !test.isComplete());
    QVERIFY(waitFinished(test));
    QCOMPARE(lanRows(test).size(), 10);
    QCOMPARE(remoteRows(test).size(), 10);
}

// Starts no process: the texts depend only on the two addresses and the arguments.
void TestConnectionTest::texts()
{
    ConnectionTest test;
    test.gateway() = QStringLiteral("10.0.0.1");
    test.remoteHost() = QStringLiteral("host.example");
    QCOMPARE(test.targetsText(false),
             QStringLiteral("Lan gateway: 10.0.0.1 - Wan address: host.example"));
    QCOMPARE(test.targetsText(true), QStringLiteral("Wan address: host.example"));
    QCOMPARE(ConnectionTest::waitText(false), QStringLiteral("Please wait"));
    QCOMPARE(ConnectionTest::waitText(true), QStringLiteral("Please wait - Remote test only"));
    QCOMPARE(ConnectionTest::failureMessage(-1, 100, QStringLiteral("10.0.0.1")),
             QStringLiteral("Failed to run -1 ping /n 100 10.0.0.1"));
    QCOMPARE(ConnectionTest::noGatewayMessage(),
             QStringLiteral("Sorry but we can't determine your gateway's ip and we can't go on"));
    // Asked for or not, no gateway means remote only.
    QVERIFY(!test.wouldBeRemoteOnly(false));
    QVERIFY(test.wouldBeRemoteOnly(true));
    // A blank gateway alone is enough here, the same rule that makes start run the Remote side
    // only.
    test.gateway() = QStringLiteral(" ");
    QVERIFY(test.wouldBeRemoteOnly(false));
}

// The trace names the router at hop 1, the provider's hop at 2 and the destination at 3. The
// address after the router must be taken, pinged as its own side and handed on to the analysis.
void TestConnectionTest::providerHopIsAThirdSide()
{
    m_tools->setTrace(traceTo(kHop));
    // 4 replies, 1 loss and 5 replies make ten rows with the loss at index 4, which is the row
    // checked below.
    m_tools->setScenario(kHop, QStringLiteral("replies 4 8.5\nlosses 1\nreplies 5 8.5\n"));
    ConnectionTest test;
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QVERIFY(waitFinished(test));
    QCOMPARE(test.providerHop(), kHop);
    QCOMPARE(test.providerProblem(), QString());
    // The same count as the other sides, and the lookup bounded and never read as options.
    QCOMPARE(m_tools->calls(kHop).size(), 1);
    QVERIFY2(m_tools->calls(kHop).first().contains(QStringLiteral("-c 10")),
             qPrintable(m_tools->calls(kHop).first()));
    QFile args(m_tools->path(QStringLiteral("ping/tracepath.args")));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(args.readAll()), QStringLiteral("-n -m 5 -- www.google.com\n"));
    QCOMPARE(test.rows(ConnectionTest::Side::Provider).size(), 10);
    QCOMPARE(test.rows(ConnectionTest::Side::Provider).at(4), QString::fromLatin1(kLossRowText));

    const RunContext context = test.context();
    // Guards the -> on the next line, which must not be used on an empty optional.
    QVERIFY(context.provider.has_value());
    QCOMPARE(context.provider->address, kHop);
    QVERIFY(context.notes.filter(QStringLiteral("provider")).isEmpty());
    // The summary covers LAN and Remote only. The third side reaches the analysis through the
    // context, and its one loss in ten must come out unchanged.
    const Insight insight = analyzeSummary(summarize(lanRows(test), remoteRows(test)), context);
    QVERIFY(insight.providerTested);
    QCOMPARE(insight.provider.losses, 1);
    QCOMPARE(insight.provider.sent, 10);
}

void TestConnectionTest::withoutAHopTheTestHasTwoSides_data()
{
    QTest::addColumn<QString>("trace"); // empty: the fake's route where nothing answers
    QTest::addColumn<QString>("problem");
    QTest::newRow("no hop answers") << QString() << "no hop between the router and the remote host answered";
    // The router is at hop 1, hop 2 is silent and hop 3 is the destination itself, so no address
    // is left for a third side.
    QTest::newRow("the destination answers first")
        << QStringLiteral(" 1:  192.0.2.1  0.1ms\n 2:  no reply\n 3:  198.51.100.10  9.0ms reached\n")
        << "no hop between the router and the remote host answered";
}

void TestConnectionTest::withoutAHopTheTestHasTwoSides()
{
    QFETCH(QString, trace);
    QFETCH(QString, problem);
    if (!trace.isEmpty())
        m_tools->setTrace(trace);
    ConnectionTest test;
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QVERIFY(waitFinished(test));
    QCOMPARE(test.providerHop(), QString());
    QCOMPARE(test.providerProblem(), problem);
    QVERIFY(!test.context().provider.has_value());
    // Exactly one note: the missing hop is reported, but it neither fails the test nor takes rows
    // from the other two sides.
    QCOMPARE(test.notes().filter(QStringLiteral("could not be found")).size(), 1);
    QVERIFY(test.rows(ConnectionTest::Side::Provider).isEmpty());
    QCOMPARE(lanRows(test).size(), 10);
    QCOMPARE(remoteRows(test).size(), 10);

    // Remote only, or with the lookup turned off, nothing is looked up and nothing is said.
    QFile::remove(m_tools->path(QStringLiteral("ping/tracepath.args")));
    // The args file was deleted just before, so its absence afterwards proves that tracepath was
    // not started. The same object is used again, so the note of the first run must be gone as
    // well.
    startTest(test, TestLevel::VeryFast, kGateway, true);
    QVERIFY(waitFinished(test));
    QVERIFY(!QFile::exists(m_tools->path(QStringLiteral("ping/tracepath.args"))));
    QVERIFY(test.notes().filter(QStringLiteral("provider")).isEmpty());
    // Changed between two starts of one object, so the setting must take effect at the next start.
    // The next init turns the lookup on again.
    m_tools->setProviderHop(false);
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QVERIFY(waitFinished(test));
    QVERIFY(!QFile::exists(m_tools->path(QStringLiteral("ping/tracepath.args"))));
    QVERIFY(test.notes().filter(QStringLiteral("provider")).isEmpty());
}

void TestConnectionTest::lateHopDelaysTheEndAndIsPairedLater()
{
    // The hop is named only after two seconds: the other sides are done by then, and the
    // test waits for the hop's run; its rows went out two Remote pings later.
    m_tools->setTrace(QStringLiteral("sleep 2.2\n") + traceTo(kHop));
    m_tools->setScenario(kGateway, QStringLiteral("replies count 0.4\n"));
    m_tools->setScenario(kRemote, QStringLiteral("replies count 21.5\n"));
    m_tools->setScenario(kHop, QStringLiteral("sleep 0.5\nreplies count 8.5\n"));
    ConnectionTest test;
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QTRY_COMPARE_WITH_TIMEOUT(remoteRows(test).size(), 10, kWaitMs);
    // Both the lookup and the hop's run still lie ahead here, so ten Remote rows must not be
    // enough for the end.
    QVERIFY(!test.isFinished());
    QVERIFY(waitFinished(test));
    QCOMPARE(test.rows(ConnectionTest::Side::Provider).size(), 10);
    // At ping's usual pace of one per second, a start at least 2.2 seconds late is a shift of two
    // rows or more: with an offset of 2 the hop's first row belongs beside the Remote row at index
    // 2. The check has no upper limit because a busy machine starts the hop later still.
    QVERIFY2(test.providerRowOffset() >= 2, qPrintable(QString::number(test.providerRowOffset())));
}

// The trace tool hangs without printing anything, so the interrupt must end the lookup as well as
// the two pings.
void TestConnectionTest::stopDuringTheLookupLeavesTwoSides()
{
    m_tools->setTrace(QStringLiteral("hang\n"));
    m_tools->setScenario(kGateway, QStringLiteral("replies 2 0.3\nhang\n"));
    m_tools->setScenario(kRemote, QStringLiteral("replies 2 5.5\nhang\n"));
    ConnectionTest test;
    startTest(test, TestLevel::Fast, kGateway, false);
    QTRY_COMPARE_WITH_TIMEOUT(test.output(ConnectionTest::Side::Remote).fieldCount(), 3, kWaitMs);
    test.interrupt();
    QVERIFY(test.isFinished());
    QVERIFY(test.wasInterrupted());
    QCOMPARE(test.providerHop(), QString());
    // Stopped before the hop was known is no failure to find it.
    QVERIFY(test.notes().filter(QStringLiteral("could not be found")).isEmpty());
    // Leaves time for a late result of the lookup. A hop's run started after the stop would show
    // up as rows in the next check.
    QTest::qWait(300);
    QVERIFY(test.rows(ConnectionTest::Side::Provider).isEmpty());
}

// Loads the provider's side on top of a saved test: address, output text, row offset and, in the
// second call, the reason why there was no hop.
void TestConnectionTest::savedProviderSideReadsBack()
{
    ConnectionTest test;
    test.loadSaved(QStringLiteral("64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=1.5 ms"),
                   QStringLiteral("64 bytes from 198.51.100.10: icmp_seq=1 ttl=64 time=20 ms\n"
                                  "64 bytes from 198.51.100.10: icmp_seq=2 ttl=64 time=21 ms"));
    QVERIFY(!test.hasProviderSide());
    test.loadSavedProvider(kHop, QStringLiteral("no answer yet for icmp_seq=1\n"
                                                "64 bytes from 203.0.113.2: icmp_seq=2 ttl=64 time=7 ms"),
                           1, QString());
    QCOMPARE(test.providerHop(), kHop);
    QCOMPARE(test.providerRowOffset(), 1);
    // The rows are made from the saved text in the same way as from a live run, and the unanswered
    // ping counts as sent: 1 loss and 1 reply give 2.
    QCOMPARE(test.rows(ConnectionTest::Side::Provider),
             (QStringList{QString::fromLatin1(kLossRowText), QStringLiteral("7")}));
    QCOMPARE(test.runEnd(ConnectionTest::Side::Provider).sent, 2);
    // A file that kept only why there was no hop says so, as the test did.
    test.loadSavedProvider(QString(), QString(), 0, QStringLiteral("no hop between the router and the remote host answered"));
    // The second load replaces the first, so the hop set before must no longer count as a side.
    QVERIFY(!test.hasProviderSide());
    QCOMPARE(test.notes().filter(QStringLiteral("could not be found")).size(), 1);
}

// The trace has one hop of each kind: the router, an answering hop, a silent one and the
// destination. All four must appear in the path, but only the first two with rows.
void TestConnectionTest::everyHopOfThePathIsPinged()
{
    m_tools->setPath(true);
    m_tools->setTrace(QStringLiteral(" 1?: [LOCALHOST]  pmtu 1500\n 1:  %1  0.1ms\n 2:  %2  3.1ms\n"
                                     " 3:  no reply\n 4:  198.51.100.10  9.0ms reached\n")
                          .arg(kGateway, kHop));
    m_tools->setScenario(kHop, QStringLiteral("replies 4 8.5\nlosses 1\nreplies 5 8.5\n"));
    // Gives the destination's address a working scenario, so that a needless ping to it would be
    // recorded and caught by the check for no calls below.
    m_tools->setScenario(QStringLiteral("198.51.100.10"), QStringLiteral("replies count 20.5\n"));
    ConnectionTest test;
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QVERIFY(waitFinished(test));
    const QList<PathHopResult> path = test.path();
    QCOMPARE(path.size(), 4);
    QCOMPARE(test.pathProblem(), QString());
    QCOMPARE(path.at(0).hop.address, kGateway);
    QVERIFY(path.at(0).hop.home);
    QCOMPARE(path.at(1).hop.address, kHop);
    QVERIFY(!path.at(1).hop.home);
    // The gap stays, without a run; the others are pinged as the sides are.
    QCOMPARE(path.at(2).hop.address, QString());
    QVERIFY(path.at(2).rows.isEmpty());
    // The remote host itself is not pinged again: it is the Remote side.
    QVERIFY(path.at(3).hop.reached);
    QVERIFY(path.at(3).rows.isEmpty());
    QVERIFY(m_tools->calls(QStringLiteral("198.51.100.10")).isEmpty());
    for (const int i : {0, 1})
        QCOMPARE(path.at(i).rows.size(), 10);
    QCOMPARE(path.at(1).rows.at(4), QString::fromLatin1(kLossRowText));
    const QStringList hopCalls = m_tools->calls(kHop);
    QCOMPARE(hopCalls.size(), 2); // the provider's side, and the path's hop 2
    QVERIFY2(hopCalls.last().contains(QStringLiteral("-c 10")), qPrintable(hopCalls.last()));
    // The provider's side is there as before; the path adds to it.
    QCOMPARE(test.providerHop(), kHop);
    QCOMPARE(test.rows(ConnectionTest::Side::Provider).size(), 10);
    // Nothing names documentation addresses in this machine's own files.
    QCOMPARE(path.at(1).name, QString());

    // Remote only: no path, as no hop.
    startTest(test, TestLevel::VeryFast, kGateway, true);
    QVERIFY(waitFinished(test));
    QVERIFY(!test.hasPath());
    // Only the remote host answered: no router to tell apart from it, so no path.
    m_tools->setTrace(QStringLiteral(" 1:  198.51.100.10  1.0ms reached\n"));
    startTest(test, TestLevel::VeryFast, kGateway, false);
    QVERIFY(waitFinished(test));
    QVERIFY(!test.hasPath());
    QCOMPARE(test.pathProblem(), QStringLiteral("no router on the way to the remote host answered"));
    // init turns the hop lookup on but makes no call for the path, so a test that switches the
    // path on switches it off again.
    m_tools->setPath(false);
}

void TestConnectionTest::stopKeepsTheHopsFoundSoFar()
{
    m_tools->setPath(true);
    // The trace hangs after naming hop 2 and never reaches the destination. Naming hop 2 is what
    // settles hop 1, so hop 1 can be pinged while the lookup still runs.
    m_tools->setTrace(QStringLiteral(" 1:  %1  0.1ms\n 2:  %2  3.1ms\nhang\n").arg(kGateway, kHop));
    m_tools->setScenario(kGateway, QStringLiteral("replies 2 0.3\nhang\n"));
    m_tools->setScenario(kRemote, QStringLiteral("replies 2 5.5\nhang\n"));
    m_tools->setScenario(kHop, QStringLiteral("replies 3 5.5\nhang\n"));
    ConnectionTest test;
    startTest(test, TestLevel::Fast, kGateway, false);
    // Hop 2 is settled once the tool ends or names a farther one: here only hop 1 is.
    QTRY_VERIFY_WITH_TIMEOUT(test.hasPath() && !test.path().first().output.isEmpty(), kWaitMs);
    // The wait above ended as soon as hop 1 had printed something. The interrupt must turn that
    // partial output into rows and leave hop 2, which was not settled, out of the path.
    test.interrupt();
    QVERIFY(test.isFinished());
    const QList<PathHopResult> path = test.path();
    QCOMPARE(path.size(), 1);
    QVERIFY(!path.first().rows.isEmpty());
    m_tools->setPath(false);
}

void TestConnectionTest::savedPathReadsBack()
{
    ConnectionTest test;
    test.loadSaved(QStringLiteral("64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=1.5 ms"),
                   QStringLiteral("64 bytes from 198.51.100.10: icmp_seq=1 ttl=64 time=20 ms"));
    // The rows are passed in empty on purpose: they must be rebuilt from the output text, as the
    // checks on rows below show.
    PathHopResult first{PathHop{1, kGateway, false, true}, QStringLiteral("router.home"),
                        QStringLiteral("64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=1.5 ms"), {}, 0};
    PathHopResult gap{PathHop{2, {}, false, false}, {}, {}, {}, 0};
    // A name with a line break is not accepted and must come back empty, while the hop itself, its
    // row and its offset of 2 stay.
    PathHopResult third{PathHop{3, kHop, false, false}, QStringLiteral("bad\nname"),
                        QStringLiteral("no answer yet for icmp_seq=1"), {}, 2};
    // Out of order or repeated distances are not a path: they are left out.
    PathHopResult repeated = third;
    test.loadSavedPath({first, gap, third, repeated}, QString());
    const QList<PathHopResult> path = test.path();
    // Four entries go in and three come out: the second hop at distance 3 is dropped. The silent
    // hop at distance 2 stays, as it still marks a place on the way.
    QCOMPARE(path.size(), 3);
    QCOMPARE(path.at(0).rows, QStringList{QStringLiteral("1.5")});
    QCOMPARE(path.at(0).name, QStringLiteral("router.home"));
    QVERIFY(path.at(1).rows.isEmpty());
    QCOMPARE(path.at(2).rows, QStringList{QString::fromLatin1(kLossRowText)});
    QCOMPARE(path.at(2).rowOffset, 2);
    QCOMPARE(path.at(2).name, QString());
    // Loading another test clears the path, so a saved path has to be loaded after loadSaved, not
    // before it.
    test.loadSaved(QString(), QString());
    QVERIFY(!test.hasPath());
}

// Supplies a main without a GUI but with a core application, whose event loop the processes and
// signal spies need. The moc file is included after it because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestConnectionTest)
#include "tst_connectiontest.moc"

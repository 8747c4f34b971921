/*
 * Runs the command line program as a child process against fake ping and ip tools, then checks its
 * exit code, its output and what the history holds afterwards. The history folder is emptied and
 * the fake network reset before each test, so a test can count entries and rely on ids starting at
 * 1. Where a comparison or a summary is expected, the test computes it in its own process from the
 * same ping rows and demands the same text from the program. The watches store is also opened
 * directly from here, to place an entry beside the recorded tests.
 */
#include "../support/FakeTools.h"
#include "CliProcess.h"

#include "cli/CliReport.h"
#include "results/Comparison.h"
#include "results/Insight.h"
#include "results/TestSummary.h"
#include "storage/WatchStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// vantrel-cli and the history: runs are recorded (never at the cost of the run), listed,
// and compared with each other or with saved files.
class TestCliHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls initTestCase once and init before each test function, and before each row of a
    // data-driven one.
    void initTestCase();
    void init();
    void runIsRecorded();
    void noHistoryRecordsNothing();
    void historyFailureOnlyWarns();
    void damagedHistoryIsToldOnce();
    void twoRunsAtOnceAreBothRecorded();
    void sinceFilters_data();
    void sinceFilters();
    void compareFilesAndIds();
    void compareSaysWhatIsWrong_data();
    void compareSaysWhatIsWrong();
    void showPrintsTheContext();
    void writersNeverReplaceTheKeptFiles_data();
    void writersNeverReplaceTheKeptFiles();

private:
    // Returns the recorded tests as the program itself lists them, newest first. A failed command
    // is only logged here, and output that isn't a JSON array becomes an empty one, so callers
    // check the size before they use an entry.
    QJsonArray historyJson();
    CliResult run(const QStringList& extra = {});
    // Built once in initTestCase and shared by the tests. A test may change a scenario freely,
    // because init sets the route and both scenarios again.
    std::unique_ptr<FakeTools> m_tools;
};

namespace {

const QString kGateway = QString::fromLatin1(kFakeGateway);
const QString kRemote = QString::fromLatin1(kFakeRemote);

// Builds the ping rows of one side, so that repeated("0.4", 10) stands for ten replies of 0.4 ms.
QStringList repeated(const QString& row, int times)
{
    QStringList rows;
    for (int i = 0; i < times; ++i)
        rows.append(row);
    return rows;
}

// Lists the files a damaged history was moved to: bare names, without the folder, found by the
// history's file name plus ".damaged-" and any ending. A folder that doesn't exist gives an empty
// list.
QStringList damagedFiles(const QString& historyPath)
{
    const QFileInfo info(historyPath);
    return info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

} // namespace

void TestCliHistory::initTestCase()
{
    m_tools = std::make_unique<FakeTools>();
    // A failure here stops the whole test program before a real ping could be sent.
    QVERIFY2(FakeTools::fakeToolsFirst(), "the fake ping and ip must come first on PATH");
    QVERIFY(QFileInfo(QStringLiteral(VANTREL_CLI)).isExecutable());
}

void TestCliHistory::init()
{
    // Asked again for each test, since a changed PATH would send the next child process to the
    // real tools.
    QVERIFY(FakeTools::fakeToolsFirst());
    // Each test starts with no history.
    QDir(QFileInfo(m_tools->historyPath()).absolutePath()).removeRecursively();
    m_tools->setRoute(QStringLiteral("default via %1 dev eth0 \n").arg(kGateway));
    // These figures are the ones the tests look for later: 0.4 ms as the gateway's median and 20
    // ms as the remote's.
    m_tools->setScenario(kGateway, QStringLiteral("replies count 0.4\n"));
    m_tools->setScenario(kRemote, QStringLiteral("replies count 20\n"));
}

QJsonArray TestCliHistory::historyJson()
{
    // Goes through the program rather than the history file, so each check also covers what a user
    // would be shown.
    const CliResult result = runCliProcess({QStringLiteral("history"), QStringLiteral("--json")});
    if (result.exitCode != 0 || !result.err.isEmpty())
        qWarning("%s", describe(result).constData());
    return QJsonDocument::fromJson(result.out.toUtf8()).array();
}

CliResult TestCliHistory::run(const QStringList& extra)
{
    // The level comes first and the extra arguments follow it. It sends few pings, ten to each
    // side by the figures in compareFilesAndIds, which keeps the many runs short.
    return runCliProcess(
        QStringList{QStringLiteral("run"), QStringLiteral("--level"), QStringLiteral("very-fast")} +
        extra);
}

void TestCliHistory::runIsRecorded()
{
    const CliResult result = run();
    QVERIFY2(result.exitCode == 0, describe(result));
    QCOMPARE(result.err, QString());

    const QJsonArray entries = historyJson();
    QCOMPARE(entries.size(), 1);
    const QJsonObject entry = entries.first().toObject();
    // The stored summary must be the very line the run printed first.
    QCOMPARE(entry.value(QStringLiteral("summary")).toString(), result.firstLine());
    QCOMPARE(entry.value(QStringLiteral("level")).toString(), QStringLiteral("very-fast"));
    // Compared as a JSON value, because toBool() would also turn a missing key into false.
    QCOMPARE(entry.value(QStringLiteral("stopped")), QJsonValue(false));
    // Even with no loss and steady replies the run gets this verdict, since so few pings can't
    // support a firmer one.
    QCOMPARE(entry.value(QStringLiteral("verdictKind")).toString(), QStringLiteral("too-short"));
    const QJsonObject remote = entry.value(QStringLiteral("remote")).toObject();
    QCOMPARE(remote.value(QStringLiteral("loss_percent")).toDouble(), 0.0);
    QCOMPARE(remote.value(QStringLiteral("median_ms")).toDouble(), 20.0);
    QCOMPARE(
        entry.value(QStringLiteral("lan")).toObject().value(QStringLiteral("median_ms")).toDouble(),
        0.4);
    const QJsonObject context = entry.value(QStringLiteral("context")).toObject();
    QCOMPARE(context.value(QStringLiteral("gateway")).toString(), kGateway);
    QCOMPARE(context.value(QStringLiteral("remote_host")).toString(), kRemote);
    // The start time stands both in the entry and in its context, and the two must agree.
    QCOMPARE(entry.value(QStringLiteral("started")).toString(),
             context.value(QStringLiteral("started")).toString());

    // The text: a header, then one line with the id, the level and both sides' figures.
    const CliResult text = runCliProcess({QStringLiteral("history")});
    QVERIFY2(text.exitCode == 0, describe(text));
    const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("ID  Started")), qPrintable(lines.at(0)));
    const QString id = QString::number(entry.value(QStringLiteral("id")).toInteger());
    // trimmed() drops any padding before the id. The two spaces after it keep id 1 from matching a
    // line that starts with 10.
    QVERIFY2(lines.at(1).trimmed().startsWith(id + QStringLiteral("  ")), qPrintable(lines.at(1)));
    for (const QString& part :
         {QStringLiteral("very-fast"), QStringLiteral("0.4 ms"), QStringLiteral("20.0 ms"),
          QStringLiteral("0.0%"), entry.value(QStringLiteral("verdict")).toString()})
        QVERIFY2(lines.at(1).contains(part), qPrintable(lines.at(1) + u'|' + part));
}

void TestCliHistory::noHistoryRecordsNothing()
{
    const CliResult result = run({QStringLiteral("--no-history")});
    QVERIFY2(result.exitCode == 0, describe(result));
    QCOMPARE(historyJson(), QJsonArray());
    // The text is checked as well because historyJson() would also give an empty array for output
    // it can't parse.
    const CliResult text = runCliProcess({QStringLiteral("history")});
    QCOMPARE(text.out, QStringLiteral("The history holds no test.\n"));
}

void TestCliHistory::historyFailureOnlyWarns()
{
    // The reference for the blocked run below: the same scenarios, so the same first line is
    // expected.
    const CliResult normal = run({QStringLiteral("--no-history")});
    // A file where the data folder should be: nothing can be recorded.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No folder can be made beneath a plain file, not even by root, whom permission bits wouldn't
    // stop. That makes the failure the same on each machine.
    const QString blocked = m_tools->path(QStringLiteral("not-a-folder"));
    FakeTools::write(blocked, QStringLiteral("a file"));
    // Only the child processes given this environment see the blocked folder; the test's own
    // environment stays as it was.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), blocked);
    const QString file = m_tools->path(QStringLiteral("still-saved.vnq"));
    const CliResult result =
        runCliProcess({QStringLiteral("run"), QStringLiteral("--level"),
                       QStringLiteral("very-fast"), QStringLiteral("--save"), file},
                      environment);
    // The exit code means nothing after a crash, so a normal exit is required along with it.
    QVERIFY2(result.status == QProcess::NormalExit && result.exitCode == 0, describe(result));
    // Only the start is compared, since the reason that follows depends on the system.
    QVERIFY2(result.err.startsWith(QStringLiteral("vantrel-cli: warning: the test was not kept in "
                                                  "the history: The history could not be "
                                                  "written: ")),
             qPrintable(result.err));
    // One line break means one warning, told once and on a single line.
    QCOMPARE(result.err.count(u'\n'), 1);
    // The test itself is whole: printed and saved.
    QCOMPARE(result.firstLine(), normal.firstLine());
    QVERIFY(QFileInfo(file).isFile());

    // For a run the history is a side matter and its failure a warning. For this command it is the
    // whole job, so the same blocked folder gives exit code 1.
    const CliResult history = runCliProcess({QStringLiteral("history")}, environment);
    QCOMPARE(history.exitCode, 1);
    QVERIFY2(history.err.startsWith(QStringLiteral("vantrel-cli: The history could not be read: ")),
             qPrintable(history.err));
}

void TestCliHistory::damagedHistoryIsToldOnce()
{
    const QString path = m_tools->historyPath();
    // init() removed this folder, so it has to exist again before the damaged file can be written
    // into it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    FakeTools::write(path, QString(2048, u'#'));

    const CliResult first = run();
    QVERIFY2(first.exitCode == 0, describe(first));
    // The ending of the new name isn't known beforehand. It is read from the folder and then put
    // into the expected warning.
    const QStringList aside = damagedFiles(path);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(first.err,
             QStringLiteral("vantrel-cli: warning: The history file was damaged (it is a text "
                            "file); it was moved aside as %1 and a new history was started.\n")
                 .arg(QFileInfo(path).dir().filePath(aside.first())));

    // This run finds the new history, so it has nothing to warn about.
    const CliResult second = run();
    QVERIFY2(second.exitCode == 0, describe(second));
    QCOMPARE(second.err, QString());
    // Both runs count: the one that met the damage was recorded in the new history too.
    QCOMPARE(historyJson().size(), 2);
    // The same single file as before, so the second run moved nothing aside.
    QCOMPARE(damagedFiles(path), aside);
}

void TestCliHistory::twoRunsAtOnceAreBothRecorded()
{
    std::vector<std::unique_ptr<QProcess>> runs;
    // All three are started before any is waited for, so they can overlap. The folder is empty at
    // this point, which makes them compete to create the history as well as to write to it.
    for (int i = 0; i < 3; ++i) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(VANTREL_CLI),
                       {QStringLiteral("run"), QStringLiteral("--level"),
                        QStringLiteral("very-fast"), QStringLiteral("--json")});
        runs.push_back(std::move(process));
    }
    QStringList summaries;
    for (const auto& process : runs) {
        QVERIFY(process->waitForFinished(kCliTimeoutMs));
        QCOMPARE(process->exitCode(), 0);
        // A run that couldn't be recorded still exits with 0 and only warns, so the empty error
        // output is what shows that no write failed.
        QCOMPARE(process->readAllStandardError(), QByteArray());
        summaries.append(QJsonDocument::fromJson(process->readAllStandardOutput())
                             .object()
                             .value(QStringLiteral("summary"))
                             .toString());
    }
    const QJsonArray entries = historyJson();
    QCOMPARE(entries.size(), 3);
    // The runs saw the same fake network, so their summaries are equal and the order in which they
    // were recorded doesn't matter.
    for (const QJsonValue& entry : entries)
        QCOMPARE(entry.toObject().value(QStringLiteral("summary")).toString(), summaries.first());
    // A history still being created by one process must not be taken for a damaged one by another.
    QCOMPARE(damagedFiles(m_tools->historyPath()), QStringList());
}

void TestCliHistory::sinceFilters_data()
{
    QTest::addColumn<QString>("since");
    QTest::addColumn<int>("exitCode");
    // The number of entries listed, or -1 where the command is refused and must print nothing on
    // standard output.
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("error");

    // Takes the argument exactly as it was typed.
    const QString usage = QStringLiteral(
        "vantrel-cli: --since '%1': give an ISO 8601 date (2026-12-13) or date and time "
        "(2026-12-13T08:00)\nTry 'vantrel-cli --help'.\n");
    QTest::newRow("a date long ago") << QStringLiteral("2000-01-31") << 0 << 1 << QString();
    QTest::newRow("a time long ago, UTC")
        << QStringLiteral("2000-01-31T08:30:00Z") << 0 << 1 << QString();
    QTest::newRow("a date to come") << QStringLiteral("2999-01-01") << 0 << 0 << QString();
    QTest::newRow("a time to come") << QStringLiteral("2999-01-01T00:00") << 0 << 0 << QString();
    // Has the shape of a date, but February has no 30th day. It must be refused, not moved on into
    // March.
    QTest::newRow("no such day") << QStringLiteral("2026-02-30") << 2 << -1
                                 << usage.arg(QStringLiteral("2026-02-30"));
    QTest::newRow("words") << QStringLiteral("yesterday") << 2 << -1
                           << usage.arg(QStringLiteral("yesterday"));
    QTest::newRow("a time alone") << QStringLiteral("08:00") << 2 << -1
                                  << usage.arg(QStringLiteral("08:00"));
}

void TestCliHistory::sinceFilters()
{
    QFETCH(QString, since);
    QFETCH(int, exitCode);
    QFETCH(int, entries);
    QFETCH(QString, error);

    // Each row starts from an empty history, so this run is its only entry: a date in the past
    // lists 1, one in the future 0.
    QVERIFY(run().exitCode == 0);
    const CliResult result = runCliProcess(
        {QStringLiteral("history"), QStringLiteral("--since"), since, QStringLiteral("--json")});
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.err, error);
    if (entries >= 0)
        QCOMPARE(QJsonDocument::fromJson(result.out.toUtf8()).array().size(), entries);
    else
        QCOMPARE(result.out, QString());
}

// Compares the same two tests three ways: as files, as history ids, and as one of each. The result
// has to be the same whatever the source.
void TestCliHistory::compareFilesAndIds()
{
    // A: no loss, Remote at 20 ms. B: one in ten lost, Remote at 58 ms.
    const QString a = m_tools->path(QStringLiteral("a.vnq"));
    const QString b = m_tools->path(QStringLiteral("b.vnq"));
    QVERIFY(run({QStringLiteral("--save"), a}).exitCode == 0);
    // One lost ping and nine replies of 58 ms: ten pings again, as in the first test.
    m_tools->setScenario(kRemote, QStringLiteral("losses 1\nreplies 9 58\n"));
    QVERIFY(run({QStringLiteral("--save"), b}).exitCode == 0);

    const TestSummary first =
        summarize(repeated(QStringLiteral("0.4"), 10), repeated(QStringLiteral("20"), 10));
    // A lost ping is a row holding "Packet Loss" in place of a time.
    const TestSummary second =
        summarize(repeated(QStringLiteral("0.4"), 10),
                  QStringList{QStringLiteral("Packet Loss")} + repeated(QStringLiteral("58"), 9));
    const Comparison expected = compareTests(analyze(first.PingLoc, first.PingRemote),
                                             analyze(second.PingLoc, second.PingRemote));
    // The median goes from 20 to 58 ms, which is +38. The loss goes from 0 of 10 to 1 of 10, which
    // is +10 points. The ranges in the sentence below are the Wilson score intervals for those
    // counts; they share 1.8% to 27.8%, hence no judgement on the loss.
    QCOMPARE(expected.differenceLines.last(),
             QStringLiteral("Remote median +38 ms, loss +10 points"));
    // One lost ping in ten is no clear loss against none in ten; the slower replies are.
    QCOMPARE(expected.sentence,
             QStringLiteral("The second test is worse on the Remote side (median +38 ms). The "
                            "Remote loss differs by +10 points, but with 10 and 10 pings its 95% "
                            "ranges (0.0\u201327.8% and 1.8\u201340.4%) overlap: too few pings to "
                            "tell."));

    const CliResult files = runCliProcess({QStringLiteral("compare"), a, b});
    QVERIFY2(files.exitCode == 0, describe(files));
    QCOMPARE(files.err, QString());
    QVERIFY2(files.out.startsWith(QStringLiteral("A: ") + a + u'\n'), qPrintable(files.out));
    QVERIFY(files.out.contains(QStringLiteral("B: ") + b + u'\n'));
    QVERIFY(files.out.contains(QStringLiteral("   ") + first.text + u'\n'));
    QVERIFY(files.out.contains(QStringLiteral("   ") + second.text + u'\n'));
    QVERIFY(files.out.endsWith(expected.differenceLines.join(u'\n') + u'\n' + expected.sentence +
                               u'\n'));

    // The same two tests by their history ids (newest first: B, then A).
    const QJsonArray entries = historyJson();
    QCOMPARE(entries.size(), 2);
    // Entry 1 is the older test, so it is A. Swapping the two would turn the signs of the
    // differences around.
    const QString idA =
        QString::number(entries.at(1).toObject().value(QStringLiteral("id")).toInteger());
    const QString idB =
        QString::number(entries.at(0).toObject().value(QStringLiteral("id")).toInteger());
    const CliResult ids = runCliProcess({QStringLiteral("compare"), idA, idB});
    QVERIFY2(ids.exitCode == 0, describe(ids));
    QVERIFY(ids.out.startsWith(QStringLiteral("A: history ") + idA + u'\n'));
    // Everything after the first blank line must match. The part before it names the sources,
    // which are paths in one output and ids in the other.
    QCOMPARE(ids.out.section(QStringLiteral("\n\n"), 1),
             files.out.section(QStringLiteral("\n\n"), 1));

    // A file with an id, as JSON.
    const CliResult mixed =
        runCliProcess({QStringLiteral("compare"), idA, b, QStringLiteral("--json")});
    QVERIFY2(mixed.exitCode == 0, describe(mixed));
    const QJsonObject object = QJsonDocument::fromJson(mixed.out.toUtf8()).object();
    QCOMPARE(
        object.value(QStringLiteral("first")).toObject().value(QStringLiteral("source")).toString(),
        QStringLiteral("history ") + idA);
    QCOMPARE(object.value(QStringLiteral("second"))
                 .toObject()
                 .value(QStringLiteral("summary"))
                 .toString(),
             second.text);
    // Covers the whole comparison object at once, built from the result computed above.
    QCOMPARE(object.value(QStringLiteral("comparison")).toObject(), comparisonJson(expected));
}

void TestCliHistory::compareSaysWhatIsWrong_data()
{
    QTest::addColumn<QStringList>("arguments");
    // 1 when the command is well formed but can't use a test it was given, 2 when the command
    // itself is wrong; the latter also points to --help.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    // Id 1 exists in each row, so only the other argument can be at fault here.
    QTest::newRow("neither file nor id")
        << QStringList{QStringLiteral("compare"), QStringLiteral("1"),
                       QStringLiteral("nowhere.vnq")}
        << 1
        << QStringLiteral(
               "vantrel-cli: 'nowhere.vnq' is neither a test data file nor a history id\n");
    QTest::newRow("no such id")
        << QStringList{QStringLiteral("compare"), QStringLiteral("999"), QStringLiteral("1")} << 1
        << QStringLiteral("vantrel-cli: 999: there is no test 999 in the history, and no file of "
                          "that name\n");
    // Watches are numbered with the tests: an id that is one is said to be one.
    QTest::newRow("a watch")
        << QStringList{QStringLiteral("compare"), QStringLiteral("2"), QStringLiteral("1")} << 1
        << QStringLiteral("vantrel-cli: 2: history 2 is a watch, not a test; compare takes two "
                          "tests (a watch goes in a report: vantrel-cli report 2 --pdf FILE)\n");
    QTest::newRow("one test") << QStringList{QStringLiteral("compare"), QStringLiteral("1")} << 2
                              << QStringLiteral(
                                     "vantrel-cli: 'compare' needs two tests: test data "
                                     "files or history ids\nTry 'vantrel-cli --help'.\n");
    // Id 2 is a watch, yet the message is about the number of arguments: they are counted before
    // they are looked up.
    QTest::newRow("three tests")
        << QStringList{QStringLiteral("compare"), QStringLiteral("1"), QStringLiteral("2"),
                       QStringLiteral("3")}
        << 2
        << QStringLiteral("vantrel-cli: 'compare' takes two tests: too many arguments\n"
                          "Try 'vantrel-cli --help'.\n");
}

void TestCliHistory::compareSaysWhatIsWrong()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    QVERIFY(run().exitCode == 0); // history id 1
    WatchEntry watch;
    watch.started = QDateTime::currentDateTimeUtc();
    watch.source = QStringLiteral("monitor");
    watch.summary = "{\"episodes\":[]}";
    WatchStore watches;
    // The data rows depend on this number. The run above has to come first, to take id 1 and leave
    // 2 for the watch.
    QCOMPARE(watches.begin(watch), std::optional<qint64>(2));
    const CliResult result = runCliProcess(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.err, error);
    // An error leaves standard output empty, so a script reading it never gets half a result.
    QCOMPARE(result.out, QString());
}

void TestCliHistory::showPrintsTheContext()
{
    const QString file = m_tools->path(QStringLiteral("context.vnq"));
    const CliResult ran = run({QStringLiteral("--save"), file});
    QVERIFY2(ran.exitCode == 0, describe(ran));
    // The second line of the output, right after the summary.
    const QString contextLine = ran.out.section(u'\n', 1, 1);
    QVERIFY2(contextLine.startsWith(QStringLiteral("Tested ")), qPrintable(contextLine));

    const CliResult shown = runCliProcess({QStringLiteral("show"), file});
    QVERIFY2(shown.exitCode == 0, describe(shown));
    // The line read back from the file must equal the one printed when the test ran.
    QCOMPARE(shown.out.section(u'\n', 1, 1), contextLine);

    const CliResult json = runCliProcess({QStringLiteral("show"), file, QStringLiteral("--json")});
    const QJsonObject context = QJsonDocument::fromJson(json.out.toUtf8())
                                    .object()
                                    .value(QStringLiteral("context"))
                                    .toObject();
    QCOMPARE(context.value(QStringLiteral("gateway")).toString(), kGateway);
    QCOMPARE(context.value(QStringLiteral("level")).toString(), QStringLiteral("very-fast"));
}

void TestCliHistory::writersNeverReplaceTheKeptFiles_data()
{
    QTest::addColumn<QString>("command"); // "run --save" or "export --csv"
    QTest::addColumn<bool>("watches");
    // Two commands and two kept files give four rows, named like "run --save onto the history".
    for (const char* command : {"run --save", "export --csv"}) {
        for (const bool watches : {false, true}) {
            QTest::addRow("%s onto the %s", command, watches ? "watches" : "history")
                << QString::fromLatin1(command) << watches;
        }
    }
}

// Refused with the file named for what it is, and nothing kept there is lost.
void TestCliHistory::writersNeverReplaceTheKeptFiles()
{
    QFETCH(QString, command);
    QFETCH(bool, watches);
    QVERIFY(run().exitCode == 0); // the history holds a test
    WatchEntry watch;
    watch.started = QDateTime::currentDateTimeUtc();
    watch.source = QStringLiteral("monitor");
    watch.summary = "{\"episodes\":[]}";
    // Makes sure the watches file exists. The store is a temporary that is gone by the end of this
    // statement, before the file's bytes are read below.
    QVERIFY(WatchStore().begin(watch));
    const QString kept = watches ? WatchStore::defaultPath() : m_tools->historyPath();
    const QString name = watches ? QStringLiteral("watches") : QStringLiteral("history");
    QFile before(kept);
    QVERIFY(before.open(QIODevice::ReadOnly));
    // The whole content is kept for the comparison at the end, which notices any change and not
    // just a replaced file.
    const QByteArray bytes = before.readAll();
    before.close();

    CliResult result;
    if (command == u"run --save") {
        // Run without --no-history on purpose: as the history file must stay the same byte for
        // byte, the refused run may not be recorded in it either.
        result = run({QStringLiteral("--save"), kept});
        QCOMPARE(result.err, QStringLiteral("vantrel-cli: cannot save to %1: it is the %2 file; "
                                            "choose another file\n")
                                 .arg(kept, name));
    } else {
        const QString saved = QFileInfo(kept).dir().filePath(QStringLiteral("saved.vnq"));
        // Export needs a real input file. Without --no-history, making it would add an entry to
        // the history and so change the bytes compared below.
        QVERIFY(run({QStringLiteral("--save"), saved, QStringLiteral("--no-history")}).exitCode == 0);
        result = runCliProcess({QStringLiteral("export"), saved, kept, QStringLiteral("--csv")});
        QCOMPARE(result.err,
                 QStringLiteral("vantrel-cli: %1: is the %2 file; choose another output\n")
                     .arg(kept, name));
    }
    // Only failure is required here, as the two commands needn't share an exit code.
    QVERIFY(result.exitCode != 0);
    QFile after(kept);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
    // Refusing the file must not lead to its being moved aside as damaged.
    QCOMPARE(damagedFiles(m_tools->historyPath()), QStringList());
}

// Gives the program a main() without a GUI application, so it runs where there is no display. The
// moc file is included below because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestCliHistory)
#include "tst_cli_history.moc"

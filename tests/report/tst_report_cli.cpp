// vantrel-cli report: saved tests in, a PDF out, without a display; the paper from the
// locale or --paper; a source or a destination that fails leaves no report behind; kept
// watches by their id or with the tests of a period.

#include "../cli/CliProcess.h"
#include "ReportFixtures.h"

#include "storage/HistoryStore.h"
#include "storage/TestDataFile.h"
#include "storage/WatchStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace ReportFixtures;

namespace {

// Each history and watches store opened below takes this one key, so the records kept by the
// different tests are all written in the same way.
const QString kKey = QStringLiteral("lumacorvi261");

// No display of any kind: the report must not need one.
QProcessEnvironment withoutDisplay(const QString& locale)
{
    // Start from the real environment so that whatever else the command needs, such as PATH, still
    // reaches it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a platform chosen for the test run, such as offscreen, would
    // otherwise be inherited and hide a need for a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                             "LANG", "LC_PAPER", "LC_MEASUREMENT"})
        environment.remove(QLatin1String(name));
    // LC_ALL outranks LANG and the single LC_ variables, so this one value decides the locale and
    // with it the default paper.
    environment.insert(QStringLiteral("LC_ALL"), locale);
    return environment;
}

QByteArray readAll(const QString& path)
{
    // A file that can't be opened reads as empty, just like one that holds nothing. Comparing two
    // reads therefore proves something only when the first had content.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs initTestCase first, then the other slots in the order declared, and calls each test
// once for every row its _data slot adds. The saved files and tests made at the start are shared
// by all of them; a test that needs a known folder content makes its own temporary folder.
class TestReportCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void writesTheReport_data();
    void writesTheReport();
    void failureLeavesNoReport_data();
    void failureLeavesNoReport();
    void keptTestsAsSources();
    void keptWatchesAsSources();
    void historyIsNeverTheOutput_data();
    void historyIsNeverTheOutput();

private:
    // Lives as long as the test object, so files made in one test are still there for the next;
    // names used by more than one row have to be cleared first.
    QTemporaryDir m_dir;
    // Paths of the saved files, at the same index as their contents in m_tests.
    QStringList m_sources;
    QList<SavedTest> m_tests;
};

void TestReportCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Two tests a day apart, 10 and 11 December at 19:00 UTC, saved as evening-1.vnq and
    // evening-2.vnq. The 7 and 8 given to everyNth make their second sample sets differ.
    for (int i = 0; i < 2; ++i) {
        const SavedTest test =
            reportTest(QStringLiteral("t"), utc(2026, 12, 10 + i, 19, 0), samples(40, 0.5, 1),
                       samples(40, 22, 10, everyNth(40, 7 + i)), LinkContext::Medium::Wired);
        const QString path = m_dir.filePath(QStringLiteral("evening-%1.vnq").arg(i + 1));
        // A failure in initTestCase makes Qt Test skip the remaining tests, so they can rely on
        // both entries being there.
        QVERIFY(saveTest(path, test).ok());
        m_sources.append(path);
        m_tests.append(test);
    }
}

void TestReportCli::writesTheReport_data()
{
    // Each column is fetched by its name and type in writesTheReport, so a change here must be
    // made there too.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("paper");
    // How many of the saved files to pass, counted from the first; 1 gives the title of a single
    // test, 2 that of a period.
    QTest::addColumn<int>("sources");
    QTest::addColumn<QString>("pageSize");
    QTest::addColumn<QString>("title");
    // A4 is 210 x 297 mm; at 72 points to 25.4 mm that makes 595 x 842 points after rounding.
    // Letter, 8.5 x 11 inches, makes 612 x 792.
    QTest::newRow("one test, A4 from it_IT")
        << QStringLiteral("it_IT.UTF-8") << QStringList() << 1
        << QStringLiteral("595 x 842 pts (A4)") << QStringLiteral("Connection test report");
    QTest::newRow("period, Letter from en_US")
        << QStringLiteral("en_US.UTF-8") << QStringList() << 2
        << QStringLiteral("612 x 792 pts (letter)") << QStringLiteral("Connection report: 2 tests");
    // The C locale names no country, so Letter here can be credited to the option.
    QTest::newRow("period, --paper letter over C")
        << QStringLiteral("C.UTF-8")
        << QStringList{QStringLiteral("--paper"), QStringLiteral("letter")} << 2
        << QStringLiteral("612 x 792 pts (letter)") << QStringLiteral("Connection report: 2 tests");
    // Canada uses Letter, so A4 shows that the option wins over the locale. The row also covers
    // the joined form with an equals sign and a capital A.
    QTest::newRow("one test, --paper=A4 over en_CA")
        << QStringLiteral("en_CA.UTF-8") << QStringList{QStringLiteral("--paper=A4")} << 1
        << QStringLiteral("595 x 842 pts (A4)") << QStringLiteral("Connection test report");
}

void TestReportCli::writesTheReport()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, paper);
    QFETCH(int, sources);
    QFETCH(QString, pageSize);
    QFETCH(QString, title);
    const QString pdf = m_dir.filePath(QStringLiteral("out.pdf"));
    // The rows share this path; without the removal, a report left by the row before could pass
    // for this one.
    QFile::remove(pdf);
    const CliResult result =
        runCliProcess(QStringList{QStringLiteral("report")} + m_sources.mid(0, sources) +
                          QStringList{QStringLiteral("--pdf"), pdf} + paper,
                      withoutDisplay(locale));
    QVERIFY2(result.exitCode == 0, describe(result));
    // It says where the report went, and how long it is, on standard error only.
    QCOMPARE(result.out, QString());
    // The page count is read back from the PDF and not fixed here, so a change of layout doesn't
    // break the test while the message must still agree with the file.
    const QString pages = pdfInfo(pdf, QStringLiteral("Pages"));
    // The whole of standard error is compared, so a stray warning from the command fails the test
    // as well. One page must be written in the singular.
    QCOMPARE(result.err, QStringLiteral("Wrote %1 (%2 %3)\n")
                             .arg(pdf, pages,
                                  pages == QStringLiteral("1") ? QStringLiteral("page")
                                                               : QStringLiteral("pages")));
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Page size")), pageSize);
    const QString text = pdfPages(pdf).join(QString());
    QVERIFY2(text.contains(title), qPrintable(text.left(400)));
    QVERIFY(text.contains(QStringLiteral("evening-1.vnq")));
}

void TestReportCli::failureLeavesNoReport_data()
{
    QTest::addColumn<QStringList>("arguments"); // OUT stands for the output, SRC for a source
    // In these rows 1 goes with a file or folder that can't be used, and 2 with a command line
    // that is refused.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // The good source comes first, so the command meets the missing one after a source it can use.
    QTest::newRow("source missing") << QStringList{QStringLiteral("report"), QStringLiteral("SRC"),
                                                   QStringLiteral("nowhere.vnq"),
                                                   QStringLiteral("--pdf"), QStringLiteral("OUT")}
                                    << 1 << QStringLiteral("nowhere.vnq: ");
    QTest::newRow("output is a source")
        << QStringList{QStringLiteral("report"), QStringLiteral("OUT"), QStringLiteral("--pdf"),
                       QStringLiteral("OUT")}
        << 2 << QStringLiteral("is one of the test data files");
    QTest::newRow("output folder missing")
        << QStringList{QStringLiteral("report"), QStringLiteral("SRC"), QStringLiteral("--pdf"),
                       QStringLiteral("missing/out.pdf")}
        << 1 << QStringLiteral("missing/out.pdf: ");
    QTest::newRow("no --pdf") << QStringList{QStringLiteral("report"), QStringLiteral("SRC")} << 2
                              << QStringLiteral("'report' needs its output: --pdf OUT.pdf");
    QTest::newRow("no source")
        << QStringList{QStringLiteral("report"), QStringLiteral("--pdf"), QStringLiteral("OUT")}
        << 2
        << QStringLiteral(
               "'report' needs at least one test: a test data file, a history id or --since DATE");
    QTest::newRow("unknown paper")
        << QStringList{QStringLiteral("report"), QStringLiteral("SRC"),     QStringLiteral("--pdf"),
                       QStringLiteral("OUT"),    QStringLiteral("--paper"), QStringLiteral("a5")}
        << 2 << QStringLiteral("--paper 'a5': choose a4 or letter");
    // The option is well formed and its value valid; it is refused because of the command it is
    // given to.
    QTest::newRow("--paper elsewhere")
        << QStringList{QStringLiteral("show"), QStringLiteral("SRC"), QStringLiteral("--paper"),
                       QStringLiteral("a4")}
        << 2 << QStringLiteral("--paper does not apply to 'show'");
}

void TestReportCli::failureLeavesNoReport()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // An earlier report at OUT keeps its bytes.
    const QString out = folder.filePath(QStringLiteral("out.pdf"));
    // Only bytes to compare later, not a readable PDF.
    const QByteArray earlier = "%PDF- earlier";
    {
        // The inner block closes the file, and so flushes it, before the command starts.
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    // QFETCH made a local copy, so the placeholders can be replaced in place without touching the
    // row.
    for (QString& argument : arguments) {
        if (argument == u"OUT")
            argument = out;
        else if (argument == u"SRC")
            argument = m_sources.first();
        else if (argument.endsWith(u".vnq") || argument.startsWith(u"missing/"))
            argument = folder.filePath(argument);
    }
    const CliResult result = runCliProcess(arguments, withoutDisplay(QStringLiteral("C.UTF-8")));
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QCOMPARE(readAll(out), earlier);
    // Hidden entries are listed too, so a temporary file with a dot name would be noticed, and so
    // would a "missing" folder created on the way.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("out.pdf")});
}

// History ids and --since: kept tests are reported like files, oldest first, each once.
void TestReportCli::keptTestsAsSources()
{
    // This folder becomes XDG_DATA_HOME for the command below, which then finds the store at
    // Vantrel/history.db inside it.
    const QString data = m_dir.filePath(QStringLiteral("data"));
    HistoryStore store(data + QStringLiteral("/Vantrel/history.db"), kKey,
                       HistoryStore::defaultKeep());
    for (int day = 0; day < 3; ++day) {
        // Three records come from two tests: days 0, 1 and 2 take tests 0, 1 and 0. The start is
        // set anew for each, so they fall on 10, 11 and 12 December.
        const SavedTest& test = m_tests.at(day % m_tests.size());
        HistoryRecord record;
        record.started = utc(2026, 12, 10 + day, 19, 0);
        record.ended = record.started.addSecs(40);
        record.level = QStringLiteral("very-fast");
        record.context = test.context.toPairs();
        record.lan = test.lan;
        record.wan = test.wan;
        QVERIFY(store.record(record).ok);
    }
    // TZ is left as the host has it. Midnight at the start of 10 December comes at 12:00 UTC at
    // the latest, in UTC-12, so the first test at 19:00 UTC is within the period in any zone.
    QProcessEnvironment environment = withoutDisplay(QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    const QString pdf = m_dir.filePath(QStringLiteral("kept.pdf"));

    // Test 1 by its id, and those from the 10th on: three tests, the first named twice.
    CliResult result =
        runCliProcess({QStringLiteral("report"), QStringLiteral("1"), QStringLiteral("--since"),
                       QStringLiteral("2026-12-10"), QStringLiteral("--pdf"), pdf},
                      environment);
    QVERIFY2(result.exitCode == 0, describe(result));
    const QString text = pdfPages(pdf).join(QString());
    QVERIFY2(text.contains(QStringLiteral("Connection report: 3 tests")),
             qPrintable(text.left(400)));
    // The oldest and the newest are looked for, so both ends of the period are covered.
    QVERIFY(text.contains(QStringLiteral("History 1")) &&
            text.contains(QStringLiteral("History 3")));

    // Both requests are well formed but match nothing, hence exit code 1 and not 2.
    const struct {
        QStringList arguments;
        QString error;
    } failures[] = {
        {{QStringLiteral("report"), QStringLiteral("99"), QStringLiteral("--pdf"), pdf},
         QStringLiteral("history 99: no such test")},
        {{QStringLiteral("report"), QStringLiteral("--since"), QStringLiteral("2030-01-01"),
          QStringLiteral("--pdf"), pdf},
         QStringLiteral("the history holds no test since 2030-01-01")},
    };
    for (const auto& failure : failures) {
        // At this point the file holds the report of three tests written above, which a failed run
        // must leave as it was.
        const QByteArray before = readAll(pdf);
        result = runCliProcess(failure.arguments, environment);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(failure.error), qPrintable(result.err));
        QCOMPARE(readAll(pdf), before);
    }

    // A time that summer time skips is the moment after the skip, and is named so.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Rome"));
    result = runCliProcess({QStringLiteral("report"), QStringLiteral("--since"),
                            QStringLiteral("2030-03-31T02:30"), QStringLiteral("--pdf"), pdf},
                           environment);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(
                 QStringLiteral("the history holds no test since 2030-03-31T03:00:00\n")),
             qPrintable(result.err));
}

// A watch kept as the monitor keeps it, reported by its id alone or with the tests of its
// day, each in the order they started; the watches file is never the output.
void TestReportCli::keptWatchesAsSources()
{
    // A folder of its own keeps the three tests of keptTestsAsSources out of the count of 1 test
    // and 1 watch expected below.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString data = folder.filePath(QStringLiteral("data"));
    const QString history = data + QStringLiteral("/Vantrel/history.db");
    const QString watchesFile = data + QStringLiteral("/Vantrel/watches.db");
    HistoryStore store(history, kKey, HistoryStore::defaultKeep());
    HistoryRecord record;
    // 16:00 UTC is 17:00 in Rome in December, an hour before the watch begins.
    record.started = utc(2026, 12, 14, 16, 0);
    record.ended = record.started.addSecs(40);
    record.level = QStringLiteral("very-fast");
    record.context = m_tests.first().context.toPairs();
    record.lan = m_tests.first().lan;
    record.wan = m_tests.first().wan;
    QVERIFY(store.record(record).ok);

    // Begun with its first hour, then the rest with the summary of the whole evening.
    const LoadedWatch evening = eveningWatch();
    WatchStore watches(watchesFile, history, kKey, HistoryStore::defaultKeep());
    WatchEntry entry = watchEntry(evening);
    WatchEntry begun = entry;
    // 3600 seconds go with the 60 minute entries taken on the next line.
    begun.ended = entry.started.addSecs(3600);
    begun.minutes = entry.minutes.mid(0, 60);
    begun.summary = "{}";
    const std::optional<qint64> id = watches.begin(begun);
    QVERIFY2(id, qPrintable(watches.errorMessage()));
    // The update needs the id that begin returned, since entry was filled before the watch was
    // stored.
    entry.id = *id;
    // Only the minutes not yet stored are passed: begin had 0 to 59, this has 60 onwards, with no
    // overlap or gap. The end and the summary are those of the whole evening.
    entry.minutes = entry.minutes.mid(60);
    QVERIFY2(watches.update(entry), qPrintable(watches.errorMessage()));

    QProcessEnvironment environment = withoutDisplay(QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // The zone is fixed because the expected texts hold local times with their offset, UTC+01:00.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Rome"));
    const QString pdf = folder.filePath(QStringLiteral("watch.pdf"));
    // The dereference relies on the fixture having figures for the remote side.
    const PeriodSideFigures& remote = *evening.summary.sides[std::size_t(WatchSide::Remote)];

    CliResult result = runCliProcess(
        {QStringLiteral("report"), QString::number(*id), QStringLiteral("--pdf"), pdf},
        environment);
    QVERIFY2(result.exitCode == 0, describe(result));
    QCOMPARE(result.out, QString());
    const QString pages = pdfInfo(pdf, QStringLiteral("Pages"));
    // The plural is fixed here, so the report of a watch is expected to take more than one page.
    QCOMPARE(result.err, QStringLiteral("Wrote %1 (%2 pages)\n").arg(pdf, pages));
    QString text = squeezed(pdfPages(pdf, true).join(QString()));
    // Both the page text and the expected text go through squeezed, so they are compared in the
    // same form. Durations drop the seconds: 22:10:20 to 22:24:50 is 14 min 30 s and appears as 14
    // min.
    for (const QString& expected :
         {QStringLiteral("Watch of the connection"),
          QStringLiteral("Period: 2026-12-14 18:00:00 to 23:00:00 UTC+01:00 (5 h 0 min)"),
          QStringLiteral("kept in the history as %1").arg(*id),
          QStringLiteral("Requests 17100 %1").arg(remote.requests),
          QStringLiteral("1 21:00:30 21:40:30 40 min Loss beyond the router"), kEveningSentence,
          QStringLiteral("22:10:20 22:24:50 14 min The computer slept")})
        QVERIFY2(text.contains(squeezed(expected)), qPrintable(expected));

    // The day: the test at 17:00, then the watch from 18:00.
    result = runCliProcess({QStringLiteral("report"), QStringLiteral("--since"),
                            QStringLiteral("2026-12-14"), QStringLiteral("--pdf"), pdf},
                           environment);
    QVERIFY2(result.exitCode == 0, describe(result));
    const QStringList period = pdfPages(pdf, true);
    text = squeezed(period.join(QString()));
    QVERIFY2(text.contains(squeezed(QStringLiteral("Connection report: 1 test and 1 watch"))),
             qPrintable(text.left(200)));
    // -1 means not found; the loop then keeps the first page on which each heading appears.
    qsizetype testPage = -1;
    qsizetype watchPage = -1;
    for (qsizetype i = 0; i < period.size(); ++i) {
        if (testPage < 0 && period.at(i).contains(QStringLiteral("Test 1 of 1")))
            testPage = i;
        if (watchPage < 0 && period.at(i).contains(QStringLiteral("Watch of the connection")))
            watchPage = i;
    }
    // Above 0 rules out both a missing test and one on the first page, so something must come
    // before it in a report of a period.
    QVERIFY(testPage > 0);
    // A watch that wasn't found stays at -1 and fails here as well, because testPage is already
    // known to be positive.
    QVERIFY2(watchPage > testPage,
             qPrintable(QStringLiteral("%1 %2").arg(testPage).arg(watchPage)));
    QVERIFY(text.contains(squeezed(kEveningSentence)));

    // Written there, the PDF would replace the watches it reads.
    const QByteArray before = readAll(watchesFile);
    result = runCliProcess(
        {QStringLiteral("report"), QString::number(*id), QStringLiteral("--pdf"), watchesFile},
        environment);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(QStringLiteral(": is the watches file; choose another output")),
             qPrintable(result.err));
    QCOMPARE(readAll(watchesFile), before);
}

void TestReportCli::historyIsNeverTheOutput_data()
{
    QTest::addColumn<QString>("command"); // report or export
    QTest::addColumn<QString>("output");  // the history itself, or a link to it
    // Two commands by four ways of naming the history give eight rows. The C strings are stored as
    // QString by the stream operator, which is what the columns and QFETCH expect.
    for (const char* command : {"report", "export"}) {
        for (const char* output : {"itself", "symbolic link", "hard link", "link to a link"})
            QTest::addRow("%s onto the history: %s", command, output) << command << output;
    }
}

void TestReportCli::historyIsNeverTheOutput()
{
    // Written where its links lead, a PDF or a CSV would replace the history: refused like
    // a source, the history left byte for byte.
    QFETCH(QString, command);
    QFETCH(QString, output);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString data = folder.filePath(QStringLiteral("data"));
    const QString history = data + QStringLiteral("/Vantrel/history.db");
    {
        // The block ends the store's life before the bytes are read, so nothing this process still
        // has to write can change the file after that.
        HistoryStore store(history, kKey, HistoryStore::defaultKeep());
        HistoryRecord record;
        record.started = utc(2026, 12, 10, 19, 0);
        record.ended = record.started.addSecs(40);
        record.level = QStringLiteral("very-fast");
        record.lan = m_tests.first().lan;
        record.wan = m_tests.first().wan;
        QVERIFY(store.record(record).ok);
    }
    const QByteArray before = readAll(history);
    // Without this, a history that couldn't be read would give two empty reads and pass the
    // comparison at the end.
    QVERIFY(!before.isEmpty());

    // The "itself" row keeps this path; the other rows replace it with a link.
    QString out = history;
    const QString link = folder.filePath(QStringLiteral("out.pdf"));
    if (output == u"symbolic link") {
        QVERIFY(QFile::link(history, link));
        out = link;
    } else if (output == u"hard link") {
        // QFile::link makes symbolic links on Unix, so the system call is used. A hard link has no
        // target to follow: it is a second name for the same file, and comparing resolved paths
        // can't reveal it. Both names are in one folder, as a hard link can't cross file systems.
        QCOMPARE(
            ::link(QFile::encodeName(history).constData(), QFile::encodeName(link).constData()), 0);
        out = link;
    } else if (output == u"link to a link") {
        // Two steps: out.pdf leads to first, and first to the history, so following a single link
        // isn't enough.
        const QString first = folder.filePath(QStringLiteral("first"));
        QVERIFY(QFile::link(history, first));
        QVERIFY(QFile::link(first, link));
        out = link;
    }

    QProcessEnvironment environment = withoutDisplay(QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // The export reads a saved file and not the history, so its refusal can't come from the output
    // being one of its own sources.
    const QStringList arguments = command == u"report"
                                      ? QStringList{QStringLiteral("report"), QStringLiteral("1"),
                                                    QStringLiteral("--pdf"), out}
                                      : QStringList{QStringLiteral("export"), m_sources.first(),
                                                    QStringLiteral("--csv"), out};
    const CliResult result = runCliProcess(arguments, environment);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(QStringLiteral(": is the history file; choose another output")),
             qPrintable(result.err));
    // Compared before the next command opens the history, so only the refused run can be the cause
    // of a difference.
    QCOMPARE(readAll(history), before);
    // Beyond equal bytes, the history must still open and list without a word on standard error.
    const CliResult listed =
        runCliProcess({QStringLiteral("history"), QStringLiteral("--json")}, environment);
    QVERIFY2(listed.exitCode == 0 && listed.err.isEmpty(), describe(listed));
}

// This main creates a QCoreApplication, so the test program itself needs no display either.
QTEST_GUILESS_MAIN(TestReportCli)
#include "tst_report_cli.moc"

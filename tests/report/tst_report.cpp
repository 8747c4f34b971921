// The PDF report, rendered and read back with poppler: the summary line, the verdict and
// the times are in the text, every page is numbered, the paper is as asked; a report that
// cannot be written leaves nothing behind. A watch's pages give its period, figures and
// episodes, and its timeline keeps every loss however long it ran. Each render is kept as
// PNG pages under build/screenshots to be looked at.

#include "../support/FileSizeLimit.h"
#include "ReportFixtures.h"

#include "load/LoadRecord.h"
#include "report/ReportChart.h"
#include "report/ReportText.h"
#include "report/ReportWatchChart.h"
#include "report/ReportWriter.h"
#include "results/Verdict.h"
#include "storage/TestDataFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include <csignal>
#include <sys/resource.h>

using namespace ReportFixtures;

namespace {

// A test under load, saved and opened as a file: 40 s at five pings a second, the remote
// host's latency rising under download and upload while the gateway's stays flat.
// Stopped (stopAtMs above 0): the pings and phases end there, as Stop leaves them.
SavedTest loadTestFromFile(const QString& folder, int stopAtMs = 0)
{
    constexpr int kInterval = 200;
    const int count = stopAtMs > 0 ? stopAtMs / kInterval : 200;
    QList<double> lan = samples(count, 0.6, 0.8);
    QList<double> remote = samples(count, 18, 6, {}, 3);
    for (int i = 50; i < count; ++i)
        remote[i] += i < 125 ? 140 : 60;
    LoadMeasurement measurement;
    measurement.intervalMs = kInterval;
    measurement.phases = {{LoadPhase::Idle, 0, 10000},
                          {LoadPhase::Download, 10000, 25000},
                          {LoadPhase::Upload, 25000, 40000}};
    measurement.download = {true, 180'000'000, 96.0e6, 12, true};
    measurement.upload = {true, 38'000'000, 19.5e6, 8, true};
    measurement.budgetBytes = 500'000'000;
    measurement.server = QStringLiteral("https://nq.example.net/.well-known/nq");
    // Probes: quick while idle, slow under load, a self probe on a load connection.
    for (int at = 500; at < 40000; at += 1000) {
        const double ms = at < 10000 ? 12 : 300;
        measurement.probes.append({ProbeTiming::Kind::Foreign, at, ms, ms, ms, false});
        measurement.probes.append({ProbeTiming::Kind::Self, at, -1, -1, 2 * ms, at >= 10000});
    }
    if (stopAtMs > 0) {
        measurement.phases = {{LoadPhase::Idle, 0, 10000}, {LoadPhase::Download, 10000, stopAtMs}};
        measurement.download = {true, 9'000'000, 60.0e6, 12, false};
        measurement.upload = {};
        measurement.stopped = true;
    }

    const QString name =
        stopAtMs > 0 ? QStringLiteral("stopped-under-load.vnq") : QStringLiteral("under-load.vnq");
    SavedTest made = reportTest(name, utc(2026, 12, 13, 19, 5), lan, remote,
                                LinkContext::Medium::Wired, {}, kInterval, QStringLiteral("load"));
    const QString path = QDir(folder).filePath(name);
    made.load = LoadRecord::toSaved(measurement);
    const TestDataFile::SaveResult saved = saveTest(path, made);
    if (!saved.ok())
        qFatal("cannot save the test under load: %s", qPrintable(saved.message()));
    const OpenedTest opened = openSavedFile(path);
    if (!opened.ok() || !opened.test->load)
        qFatal("cannot open the test under load");
    return *opened.test;
}

// count tests, four a day from 1 December, the evening ones losing beyond the router.
QList<SavedTest> period(int count = 30)
{
    QList<SavedTest> tests;
    const QDateTime first = utc(2026, 12, 1, 1, 30);
    for (int i = 0; i < count; ++i) {
        const QDateTime start = first.addSecs(qint64(i) * 6 * 3600);
        const bool evening = start.time().hour() >= 18;
        const QList<int> lost = evening ? everyNth(60, 9, i % 5) : QList<int>{};
        tests.append(reportTest(QStringLiteral("period-%1.vnq").arg(i + 1, 2, 10, QLatin1Char('0')),
                                start, samples(60, 0.5, 1.0, {}, i),
                                samples(60, evening ? 45 : 21, evening ? 60 : 8, lost, i + 7),
                                LinkContext::Medium::Wired));
    }
    // Given out of order: the report puts them in time order.
    std::swap(tests[3], tests[17]);
    return tests;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Tests = QList<SavedTest>;
using Times = QStringList;
using Watches = QList<LoadedWatch>;

// The same watch ms later: its minutes, episodes and gaps with it.
LoadedWatch shifted(LoadedWatch watch, qint64 ms)
{
    watch.started = watch.started.addMSecs(ms);
    watch.ended = watch.ended.addMSecs(ms);
    for (WatchMinute& minute : watch.minutes)
        minute.startMs += ms;
    for (WatchEpisode& episode : watch.summary.episodes) {
        episode.startMs += ms;
        if (episode.endMs)
            *episode.endMs += ms;
    }
    for (WatchGap& gap : watch.summary.gaps) {
        gap.startMs += ms;
        gap.endMs += ms;
    }
    return watch;
}

// The page images, one file a page: NAME-page1.png, ...
void keepPages(const QString& pdf, const QString& name, int pages)
{
    const QDir shots(QStringLiteral(VANTREL_SCREENSHOTS));
    for (const QString& old : shots.entryList({name + QStringLiteral("-page*.png")}))
        QFile::remove(shots.filePath(old));
    for (int page = 1; page <= pages; ++page) {
        const ToolResult png =
            runTool(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                     QString::number(page), QStringLiteral("-singlefile"), pdf,
                     shots.filePath(QStringLiteral("%1-page%2").arg(name).arg(page))});
        QVERIFY2(png.ran && png.exitCode == 0, qPrintable(png.err));
    }
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void rendersAndReadsBack_data();
    void rendersAndReadsBack();
    void longPeriodIsSummarised_data();
    void longPeriodIsSummarised();
    void oddInputStillReports_data();
    void oddInputStillReports();
    void timesShowTheirOffset_data();
    void timesShowTheirOffset();
    void paperFollowsTheLocale_data();
    void paperFollowsTheLocale();
    void failedWriteLeavesNothing_data();
    void failedWriteLeavesNothing();
    void nothingToReport();
    void watchReadsBack_data();
    void watchReadsBack();
    void timelineKeepsEveryLoss_data();
    void timelineKeepsEveryLoss();
    void timesAtTheEndsOfTimeAreBounded_data();
    void timesAtTheEndsOfTimeAreBounded();
    void trendPlacesTestsByTheirStart();
    void timeTicksFallOnRoundLocalTimes_data();
    void timeTicksFallOnRoundLocalTimes();

private:
    QTemporaryDir m_dir;
};

void TestReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "pdftotext (poppler-utils) is needed: scripts/deps.sh --tests installs it");
    QVERIFY(QDir().mkpath(QStringLiteral(VANTREL_SCREENSHOTS)));
}

void TestReport::rendersAndReadsBack_data()
{
    QTest::addColumn<Tests>("tests");
    QTest::addColumn<QPageSize::PageSizeId>("paper");
    QTest::addColumn<QString>("pageSize");
    QTest::addColumn<int>("pages");
    QTest::addColumn<VerdictKind>("verdict");
    // Local times (Europe/Rome) with their offset, as the report must show them.
    QTest::addColumn<Times>("times");

    QTest::newRow("remote-only")
        << Tests{reportTest(QStringLiteral("remote-only.vnq"), utc(2026, 12, 13, 21, 25, 4), {},
                            samples(100, 24, 30, everyNth(100, 17, 5)), LinkContext::Medium::Wired)}
        << QPageSize::A4 << QStringLiteral("595 x 842 pts (A4)") << 2 << VerdictKind::RemoteLoss
        << Times{QStringLiteral("2026-12-13 22:25:04 to 22:26:44 UTC+01:00")};
    QTest::newRow("losses-both-sides")
        << Tests{reportTest(QStringLiteral("both-sides.vnq"), utc(2026, 7, 2, 18, 0),
                            samples(300, 2, 9, everyNth(300, 23, 4)),
                            samples(300, 35, 40, everyNth(300, 11)), LinkContext::Medium::WiFi,
                            -74.0)}
        << QPageSize::Letter << QStringLiteral("612 x 792 pts (letter)") << 2
        << VerdictKind::LanLoss
        << Times{QStringLiteral("2026-07-02 20:00:00 to 20:05:00 UTC+02:00")};
    // Losses at the provider's first hop as at the remote host: the access line.
    SavedTest withHop = reportTest(QStringLiteral("provider-hop.vnq"), utc(2026, 12, 13, 8, 0),
                                   samples(100, 0.6, 0.8), samples(100, 22, 6, everyNth(100, 10)),
                                   LinkContext::Medium::Wired);
    withHop.provider = TestDataFile::SavedProvider{
        QStringLiteral("203.0.113.2"),
        pingText(QStringLiteral("203.0.113.2"), samples(100, 9, 3, everyNth(100, 10, 5)),
                 utc(2026, 12, 13, 8, 0).toSecsSinceEpoch()),
        0, QString()};
    QTest::newRow("provider-hop") << Tests{withHop} << QPageSize::A4
                                  << QStringLiteral("595 x 842 pts (A4)") << 2
                                  << VerdictKind::ProviderAccess
                                  << Times{QStringLiteral(
                                         "2026-12-13 09:00:00 to 09:01:40 UTC+01:00")};
    QTest::newRow("under-load") << Tests{loadTestFromFile(m_dir.path())} << QPageSize::A4
                                << QStringLiteral("595 x 842 pts (A4)") << 2 << VerdictKind::Clean
                                << Times{
                                       QStringLiteral("2026-12-13 20:05:00 to 20:05:40 UTC+01:00")};
    // Stopped a second into the download: no upload, and a band too narrow for its name.
    QTest::newRow("stopped-under-load")
        << Tests{loadTestFromFile(m_dir.path(), 11200)} << QPageSize::A4
        << QStringLiteral("595 x 842 pts (A4)") << 2 << VerdictKind::Clean
        << Times{QStringLiteral("2026-12-13 20:05:00 to 20:05:11 UTC+01:00")};
    QTest::newRow("period-30")
        << period() << QPageSize::A4 << QStringLiteral("595 x 842 pts (A4)") << 32
        << VerdictKind::Clean
        << Times{QStringLiteral("2026-12-01 02:30:00 UTC+01:00 to 2026-12-08 08:31:00 UTC+01:00"),
                 QStringLiteral("2026-12-01 02:30:00 to 02:31:00 UTC+01:00"),
                 QStringLiteral("2026-12-08 08:30:00 to 08:31:00 UTC+01:00")};
}

void TestReport::rendersAndReadsBack()
{
    QFETCH(Tests, tests);
    QFETCH(QPageSize::PageSizeId, paper);
    QFETCH(QString, pageSize);
    QFETCH(int, pages);
    QFETCH(VerdictKind, verdict);
    QFETCH(Times, times);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const QString pdf = QDir(QStringLiteral(VANTREL_SCREENSHOTS))
                            .filePath(QStringLiteral("report-%1.pdf").arg(name));
    ReportOptions options;
    options.paper = paper;
    options.generated = utc(2026, 12, 14, 9, 0);
    const ReportResult result = writeReport(pdf, tests, options);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.pageCount, pages);

    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QString::number(pages));
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Page size")), pageSize);
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Creator")),
             QStringLiteral("Vantrel ") + QLatin1String(AppInfo::kVersion));

    const QStringList text = pdfPages(pdf);
    QCOMPARE(text.size(), pages);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString footer = QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages);
        QVERIFY2(text.at(i).contains(footer), qPrintable(footer + QStringLiteral(" missing")));
        QVERIFY(text.at(i).contains(QStringLiteral("Vantrel ") + QLatin1String(AppInfo::kVersion)));
    }
    const QString all = squeezed(text.join(QString()));
    for (const QString& time : std::as_const(times))
        QVERIFY2(all.contains(squeezed(time)), qPrintable(time));

    // A test under load's chart counts seconds since the start, as its phases are timed;
    // a normal test's numbers its pings.
    const bool anyLoad = std::any_of(tests.cbegin(), tests.cend(),
                                     [](const SavedTest& t) { return analyseSaved(t).load.has_value(); });
    QCOMPARE(all.contains(squeezed(QStringLiteral("Time since start (s)"))), anyLoad);
    // A period's trend has a time axis, each test where its start falls.
    if (tests.size() > 1)
        QVERIFY(all.contains(squeezed(QStringLiteral("Start time (local time, UTC+01:00)"))));

    // Every test's summary line and verdict, computed as the window computes them: for a test
    // under load, where the queue is, and the two-sided verdict nowhere; nor the whole test's
    // summary line and figures, which mix idle and loaded pings.
    QList<AnalysedTest> analysed;
    for (const SavedTest& test : std::as_const(tests)) {
        analysed.append(analyseSaved(test));
        const AnalysedTest& a = analysed.last();
        QVERIFY2(all.contains(squeezed(a.summary.text)) == !a.load, qPrintable(a.summary.text));
        QVERIFY2(all.contains(squeezed(a.verdict())), qPrintable(a.verdict()));
        // How sure the place is, beside every verdict that places trouble.
        const QString sure = placementCertainty(a.insight);
        if (!a.load && !sure.isEmpty())
            QVERIFY2(all.contains(squeezed(QStringLiteral("How sure: ") + sure)), qPrintable(sure));
        if (a.load && !a.insight.verdict.isEmpty())
            QVERIFY2(!all.contains(squeezed(a.insight.verdict)), qPrintable(a.insight.verdict));
        if (a.load) {
            QVERIFY(!all.contains(squeezed(QStringLiteral("Extra latency beyond the router"))));
            // The reader's paragraph gives the remote host's median per phase.
            const PhaseStats& idle = a.load->remote.stats(LoadPhase::Idle);
            QVERIFY2(all.contains(squeezed(loadMsText(idle.median) +
                                           QStringLiteral(" while the line was idle"))),
                     qPrintable(loadMsText(idle.median)));
        }
    }
    QCOMPARE(analysed.first().insight.verdictKind, verdict);
    if (tests.size() > 1) {
        QVERIFY(all.contains(
            squeezed(QStringLiteral("Connection report: %1 tests").arg(tests.size()))));
        for (const AnalysedTest& a : std::as_const(analysed))
            QVERIFY2(all.contains(squeezed(ReportText::span(a.started, a.ended))),
                     qPrintable(a.label));
    }
    if (analysed.first().insight.providerTested) {
        QVERIFY(all.contains(squeezed(QStringLiteral("Provider hop"))));
        QVERIFY(
            all.contains(squeezed(QStringLiteral("The provider's first hop beyond the router "
                                                 "(203.0.113.2) was pinged at the same time"))));
    }
    if (analysed.first().load) {
        // The load's figures as tables: a row per phase with each side's figures, the added
        // latency, then the grade.
        const LoadResult& load = *analysed.first().load;
        const PhaseStats& download = load.remote.stats(LoadPhase::Download);
        for (const char* heading : {"Phase", "LAN median", "LAN p95", "LAN loss", "Remote p95",
                                    "Remote loss", "Added latency"})
            QVERIFY2(all.contains(squeezed(QLatin1String(heading))), heading);
        QVERIFY(all.contains(squeezed(QStringLiteral("Download ") +
                                      loadMsText(load.lan.stats(LoadPhase::Download).median))));
        QVERIFY(
            all.contains(squeezed(loadMsText(download.median) + u' ' + loadMsText(download.p95))));
        // pdftotext reads a table's cells in an order of its own: each one on its own.
        QVERIFY(all.contains(squeezed(loadAddedText(load.remote.addedDownload))));
        QVERIFY(all.contains(squeezed(QStringLiteral("Grade: ") + loadGradeText(load))));
        // A phase that did not run has no figures; a download of a second and a bit has
        // too few pings to grade.
        if (load.remote.stats(LoadPhase::Upload).samples == 0) {
            QVERIFY(all.contains(squeezed(QStringLiteral("Upload not run"))));
            QVERIFY(all.contains(squeezed(QStringLiteral("none (too few pings under load to "
                                                         "grade: the download had 6 replies"))));
        }
        // Responsiveness as a table of its own: a row per phase with its RPM and class (the
        // idle one's, for a test stopped in its download's first second).
        const LoadPhase probed = load.responsiveness.of(LoadPhase::Download).rpm
                                     ? LoadPhase::Download
                                     : LoadPhase::Idle;
        const PhaseResponsiveness& rpm = load.responsiveness.of(probed);
        QVERIFY(rpm.rpm);
        for (const char* heading : {"Responsiveness", "RPM", "Class", "Foreign", "Self"})
            QVERIFY2(all.contains(squeezed(QLatin1String(heading))), heading);
        QVERIFY(all.contains(squeezed(QStringLiteral("%1 %2").arg(qint64(std::llround(*rpm.rpm)))
                                          .arg(rpmClassWord(rpmClass(*rpm.rpm))))));
        if (probed == LoadPhase::Download)
            QVERIFY(all.contains(squeezed(QStringLiteral("on the load's own connections (HTTP/2)"))));
        // The raw text dump is gone.
        QVERIFY(!all.contains(squeezed(QStringLiteral("Test under load"))));
    }

    // Pages to look at.
    const QString prefix =
        QDir(QStringLiteral(VANTREL_SCREENSHOTS)).filePath(QStringLiteral("report-") + name);
    for (const QString& old : QDir(QStringLiteral(VANTREL_SCREENSHOTS))
                                  .entryList({QStringLiteral("report-%1-*.png").arg(name)}))
        QFile::remove(QDir(QStringLiteral(VANTREL_SCREENSHOTS)).filePath(old));
    const ToolResult png =
        runTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), pdf, prefix});
    QVERIFY2(png.ran && png.exitCode == 0, qPrintable(png.err));
}

void TestReport::longPeriodIsSummarised_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("picked"); // a clean test the user named: its page comes too; -1: none
    QTest::addColumn<int>("testPages");
    // 31 tests, just past the reports that give every test its pages: 7 in the evening.
    QTest::newRow("31 tests") << 31 << -1 << 7;
    // A month at four a day: 30 evening tests, pages for the worst 12 and the one picked.
    QTest::newRow("a month, one picked") << 120 << 4 << 13;
}

void TestReport::longPeriodIsSummarised()
{
    QFETCH(int, count);
    QFETCH(int, picked);
    QFETCH(int, testPages);
    QList<SavedTest> tests = period(count);
    if (picked >= 0)
        tests[picked].picked = true;
    const QString pdf = QDir(QStringLiteral(VANTREL_SCREENSHOTS))
                            .filePath(QStringLiteral("report-summarised-%1.pdf").arg(count));
    ReportOptions options;
    options.generated = utc(2026, 12, 14, 9, 0);
    const ReportResult result = writeReport(pdf, tests, options);
    QVERIFY2(result.ok(), qPrintable(result.error));
    const QString all = squeezed(pdfPages(pdf).join(QString()));
    for (const char* heading : {"The period in figures", "By the hour of the day", "Day by day",
                                "Tests that show trouble", "The worst tests"})
        QVERIFY2(all.contains(squeezed(QLatin1String(heading))), heading);
    // Every ping counted, with the count beside the share.
    QVERIFY(all.contains(squeezed(QStringLiteral(" of %1)").arg(QLocale::c().toString(count * 60)))));
    // One row per day.
    QVERIFY(all.contains(QStringLiteral("2026-12-01")));
    QVERIFY(all.contains(squeezed(QDate(2026, 12, 1).addDays((count - 1) / 4).toString(
        QStringLiteral("ddd yyyy-MM-dd")))));
    // Pages of its own for each evening test (at most 12) and the picked one, no other.
    int pages = 0;
    for (int i = 1; i <= count; ++i) {
        if (all.contains(squeezed(QStringLiteral("Test %1 of %2").arg(i).arg(count))))
            ++pages;
    }
    QCOMPARE(pages, testPages);
    if (picked >= 0)
        QVERIFY(all.contains(squeezed(QStringLiteral("Test %1 of %2").arg(picked + 1).arg(count))));
    QVERIFY2(result.pageCount <= 2 * testPages + 8, qPrintable(QString::number(result.pageCount)));
}

void TestReport::oddInputStillReports_data()
{
    QTest::addColumn<QString>("lan");
    QTest::addColumn<QString>("wan");
    QTest::addColumn<QString>("expected"); // found in the text
    QTest::newRow("no output at all") << QString() << QString() << QStringLiteral("No replies");
    QTest::newRow("not ping output")
        << QStringLiteral("\x01\x02 garbage\n") << QStringLiteral("%PDF-1.4\n<<>>\n")
        << QStringLiteral("Time of the test: not recorded");
    QTest::newRow("enormous round trip")
        << QString()
        << QStringLiteral("64 bytes from 198.51.100.7: icmp_seq=1 ttl=64 time=1e300 ms\n"
                          "64 bytes from 198.51.100.7: icmp_seq=2 ttl=64 time=12.5 ms\n")
        << QStringLiteral("Round trip (ms)");
    QTest::newRow("no times, no context")
        << QStringLiteral("64 bytes from 192.168.1.1: icmp_seq=1 ttl=64 time=0.5 ms\n")
        << QStringLiteral("64 bytes from 198.51.100.7: icmp_seq=1 ttl=64 time=20.1 ms\n")
        << QStringLiteral("Interface not recorded");
}

void TestReport::oddInputStillReports()
{
    QFETCH(QString, lan);
    QFETCH(QString, wan);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SavedTest test;
    test.name = QStringLiteral("odd.vnq");
    test.lan = lan;
    test.wan = wan;
    const QString pdf = folder.filePath(QStringLiteral("odd.pdf"));
    const ReportResult result = writeReport(pdf, {test}, ReportOptions{});
    QVERIFY2(result.ok(), qPrintable(result.error));
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), result.pageCount);
    QVERIFY2(pages.join(QString()).simplified().contains(expected),
             qPrintable(pages.join(QString())));
}

void TestReport::timesShowTheirOffset_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("shown");
    QTest::newRow("winter") << utc(2026, 1, 5, 7, 0) << utc(2026, 1, 5, 7, 8, 20)
                            << QStringLiteral("2026-01-05 08:00:00 to 08:08:20 UTC+01:00");
    QTest::newRow("summer") << utc(2026, 7, 5, 7, 0) << utc(2026, 7, 5, 7, 8, 20)
                            << QStringLiteral("2026-07-05 09:00:00 to 09:08:20 UTC+02:00");
    QTest::newRow("over midnight")
        << utc(2026, 1, 5, 22, 55) << utc(2026, 1, 5, 23, 10)
        << QStringLiteral("2026-01-05 23:55:00 UTC+01:00 to 2026-01-06 00:10:00 UTC+01:00");
    QTest::newRow("over the change to summer time")
        << utc(2026, 3, 29, 0, 30) << utc(2026, 3, 29, 1, 30)
        << QStringLiteral("2026-03-29 01:30:00 UTC+01:00 to 2026-03-29 03:30:00 UTC+02:00");
    QTest::newRow("no end") << utc(2026, 1, 5, 7, 0) << QDateTime()
                            << QStringLiteral("2026-01-05 08:00:00 UTC+01:00");
    QTest::newRow("nothing known") << QDateTime() << QDateTime() << QStringLiteral("not recorded");
}

void TestReport::timesShowTheirOffset()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QString, shown);
    QCOMPARE(ReportText::span(start, end), shown);
}

void TestReport::paperFollowsTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QPageSize::PageSizeId>("paper");
    QTest::newRow("en_US") << QStringLiteral("en_US") << QPageSize::Letter;
    QTest::newRow("en_CA") << QStringLiteral("en_CA") << QPageSize::Letter;
    QTest::newRow("es_MX") << QStringLiteral("es_MX") << QPageSize::Letter;
    QTest::newRow("en_GB") << QStringLiteral("en_GB") << QPageSize::A4;
    QTest::newRow("it_IT") << QStringLiteral("it_IT") << QPageSize::A4;
    QTest::newRow("C") << QStringLiteral("C") << QPageSize::A4;
}

void TestReport::paperFollowsTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QPageSize::PageSizeId, paper);
    QCOMPARE(paperForLocale(QLocale(locale)), paper);
}

void TestReport::failedWriteLeavesNothing_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<rlim_t>("sizeLimit"); // 0: none
    QTest::newRow("folder missing") << QStringLiteral("missing/report.pdf") << false << rlim_t(0);
    QTest::newRow("folder is a file")
        << QStringLiteral("earlier.pdf/report.pdf") << false << rlim_t(0);
    QTest::newRow("write stops short, earlier report kept")
        << QStringLiteral("report.pdf") << true << rlim_t(4096);
    QTest::newRow("write stops short, no earlier report")
        << QStringLiteral("report.pdf") << false << rlim_t(4096);
}

void TestReport::failedWriteLeavesNothing()
{
    QFETCH(QString, where);
    QFETCH(bool, earlier);
    QFETCH(rlim_t, sizeLimit);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray earlierBytes = "%PDF- an earlier report";
    {
        QFile file(folder.filePath(QStringLiteral("earlier.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlierBytes);
    }
    const QString path = folder.filePath(where);
    if (earlier)
        QVERIFY(QFile::copy(folder.filePath(QStringLiteral("earlier.pdf")), path));
    const QStringList before = entriesOf(folder.path());

    const Tests tests = {reportTest(QStringLiteral("t.vnq"), utc(2026, 12, 13, 21, 0),
                                    samples(30, 1, 1), samples(30, 20, 5),
                                    LinkContext::Medium::Wired)};
    ReportResult result;
    {
        std::optional<FileSizeLimit> limit;
        if (sizeLimit > 0) {
            limit.emplace(sizeLimit);
            QVERIFY(limit->isSet());
        }
        result = writeReport(path, tests, ReportOptions{});
    }
    QVERIFY(!result.ok());
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(entriesOf(folder.path()), before);
    QCOMPARE(readAll(folder.filePath(QStringLiteral("earlier.pdf"))), earlierBytes);
    if (earlier)
        QCOMPARE(readAll(path), earlierBytes);
}

void TestReport::nothingToReport()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("empty.pdf"));
    const ReportResult result = writeReport(path, {}, ReportOptions{});
    QCOMPARE(result.error, QStringLiteral("there is no test to report"));
    QVERIFY(!QFile::exists(path));
}

void TestReport::watchReadsBack_data()
{
    QTest::addColumn<Tests>("tests");
    QTest::addColumn<Watches>("watches");
    QTest::addColumn<QStringList>("expected"); // each in the text, white space aside
    QTest::addColumn<QStringList>("order");    // each after the one before

    const LoadedWatch evening = eveningWatch();
    const PeriodSideFigures& remote = *evening.summary.sides[std::size_t(WatchSide::Remote)];
    const PeriodSideFigures& lan = *evening.summary.sides[std::size_t(WatchSide::Lan)];
    QTest::newRow("watch")
        << Tests{} << Watches{evening}
        << QStringList{QStringLiteral("Watch of the connection"),
                       QStringLiteral("Period: 2026-12-14 18:00:00 to 23:00:00 UTC+01:00 (5 h 0 min)"),
                       QStringLiteral("Gateway (LAN) 192.168.1.1"),
                       QStringLiteral("Remote host www.google.com"),
                       QStringLiteral("vantrel-cli monitor, kept in the history as 7"),
                       // What each side really sent, beside the interval asked for.
                       QStringLiteral("one every 1 s to each host; sent a minute on average: "
                                      "Gateway (LAN) 60.0, Remote host 60.0 (over 283 whole "
                                      "minutes)"),
                       // The whole period: requests, lost, loss, median, the middle 90%.
                       QStringLiteral("Requests %1 %2").arg(lan.requests).arg(remote.requests),
                       QStringLiteral("Lost %1 %2").arg(lan.losses).arg(remote.losses),
                       QStringLiteral("Loss %1 %2")
                           .arg(formatPercent(lan.lossPercent), formatPercent(remote.lossPercent)),
                       QStringLiteral("Median %1 %2")
                           .arg(formatMs(lan.medianMs), formatMs(remote.medianMs)),
                       QString::number(*remote.p5Ms, 'f', 1) + u'\u2013' + formatMs(remote.p95Ms),
                       // The episode: its times, length, verdict and worst figures.
                       QStringLiteral("Start (UTC+01:00)"),
                       QStringLiteral(
                           "1 21:00:30 21:40:30 40 min Loss beyond the router 0.0% lost"),
                       kEveningSentence, QStringLiteral("18.3% lost"),
                       QStringLiteral("median 31.4 ms"), QStringLiteral("median 0.9 ms"),
                       // The sleep, and the timeline's axis.
                       QStringLiteral("22:10:20 22:24:50 14 min The computer slept"),
                       QStringLiteral("Local time (UTC+01:00)"),
                       QStringLiteral("Median round trip per minute (ms)"),
                       QStringLiteral("1 episode of trouble lasted 40 min in all")}
        << QStringList{};

    // Kept by a build whose gateway pings fell behind: the report says what each side sent.
    LoadedWatch drifted = eveningWatch();
    for (qsizetype m = 0; m < drifted.minutes.size(); ++m)
        drifted.minutes[m].side(WatchSide::Lan).requests = m % 2 ? 58 : 59;
    QTest::newRow("watch-drifted")
        << Tests{} << Watches{drifted}
        << QStringList{QStringLiteral("sent a minute on average: Gateway (LAN) 58.5, Remote host "
                                      "60.0 (over 283 whole minutes)")}
        << QStringList{};

    // Tests before and after the watch on the same day: each in its place by its start.
    const Tests tests = {
        reportTest(QStringLiteral("before.vnq"), utc(2026, 12, 14, 16, 0), samples(60, 0.6, 0.8),
                   samples(60, 21, 6), LinkContext::Medium::Wired),
        reportTest(QStringLiteral("after.vnq"), utc(2026, 12, 14, 22, 30), samples(60, 0.6, 0.8),
                   samples(60, 23, 6, everyNth(60, 9)), LinkContext::Medium::Wired)};
    QTest::newRow("watch-period")
        << tests << Watches{evening}
        << QStringList{QStringLiteral("Connection report: 2 tests and 1 watch"),
                       QStringLiteral("Period: 2026-12-14 17:00:00 to 23:31:00 UTC+01:00"),
                       QStringLiteral("Episodes of trouble"),
                       QStringLiteral("1, 40 min in all"),
                       QStringLiteral("The report holds 1 watch of the connection, with 1 episode "
                                      "of trouble in all"),
                       kEveningSentence}
        << QStringList{QStringLiteral("Test 1 of 2: before.vnq"),
                       QStringLiteral("Watch of the connection"),
                       QStringLiteral("Test 2 of 2: after.vnq")};

    // A week: every night asleep, every evening an episode, a new gateway and a clock set back.
    QTest::newRow("watch-week")
        << Tests{} << Watches{weekWatch()}
        << QStringList{QStringLiteral(
                           "Period: 2026-12-07 00:00:00 UTC+01:00 to 2026-12-14 00:00:00 "
                           "UTC+01:00 (7 d 0 h)"),
                       QStringLiteral("Provider hop 203.0.113.2"),
                       QStringLiteral("the Vantrel window, kept in the history as 12"),
                       QStringLiteral("7 2026-12-13 20:01:00 20:31:00 30 min Beyond the provider"),
                       QStringLiteral("10.0% lost"),
                       QStringLiteral("median 52.0 ms"),
                       QStringLiteral("The clock was set back by 1 h 0 min"),
                       QStringLiteral("192.168.1.1 192.168.1.254"),
                       QStringLiteral("7 episodes of trouble lasted 3 h 30 min in all")}
        << QStringList{};

    // Over the change to summer time: each time with its own offset.
    QTest::newRow("watch-summer-time")
        << Tests{} << Watches{shifted(evening, evening.started.msecsTo(utc(2026, 3, 28, 23, 0)))}
        << QStringList{QStringLiteral("Period: 2026-03-29 00:00:00 UTC+01:00 to 2026-03-29 "
                                      "06:00:00 UTC+02:00 (5 h 0 min)"),
                       QStringLiteral("1 04:00:30 UTC+02:00 04:40:30 UTC+02:00 40 min"),
                       QStringLiteral("05:10:20 UTC+02:00 05:24:50 UTC+02:00 14 min"),
                       QStringLiteral("Local time (UTC+01:00, then UTC+02:00)")}
        << QStringList{};

    // Watches alone, given out of order; the evening's ended by a crash, so it wrote no end
    // and its episode never closed.
    LoadedWatch crashed = evening;
    crashed.ended = QDateTime();
    crashed.summary.episodes.last().endMs.reset();
    QTest::newRow("watch-two")
        << Tests{} << Watches{crashed, weekWatch()}
        << QStringList{QStringLiteral("Connection report: 2 watches"),
                       QStringLiteral(
                           "Period: 2026-12-07 00:00:00 UTC+01:00 to 2026-12-14 23:00:00 "
                           "UTC+01:00"),
                       QStringLiteral("Period: 2026-12-14 18:00:00 to 23:00:00 UTC+01:00 (5 h 0 min)"),
                       QStringLiteral("1 21:00:30 still going on 1 h 59 min Loss beyond the router"),
                       QStringLiteral("7, 3 h 30 min in all"),
                       QStringLiteral("1, 1 h 59 min in all")}
        << QStringList{QStringLiteral("Watch of the connection 1 of 2"),
                       QStringLiteral("kept in the history as 12"),
                       QStringLiteral("Watch of the connection 2 of 2"),
                       QStringLiteral("kept in the history as 7")};
}

void TestReport::watchReadsBack()
{
    QFETCH(Tests, tests);
    QFETCH(Watches, watches);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, order);

    const QString name = QStringLiteral("report-") + QString::fromLatin1(QTest::currentDataTag());
    const QString pdf =
        QDir(QStringLiteral(VANTREL_SCREENSHOTS)).filePath(name + QStringLiteral(".pdf"));
    // Reported as the history gives them back.
    Watches kept;
    for (const LoadedWatch& watch : std::as_const(watches))
        kept.append(WatchJson::loadWatch(watchEntry(watch)));
    ReportOptions options;
    options.generated = utc(2026, 12, 14, 23, 30);
    QElapsedTimer timer;
    timer.start();
    const ReportResult result = writeReport(pdf, tests, options, kept);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // A week of minutes goes into columns as wide as a fine line: quick to draw.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));

    const QStringList pages = pdfPages(pdf, true);
    QCOMPARE(pages.size(), result.pageCount);
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QString::number(result.pageCount));
    for (qsizetype i = 0; i < pages.size(); ++i)
        QVERIFY(pages.at(i).contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())));
    const QString all = squeezed(pages.join(QString()));
    for (const QString& text : std::as_const(expected))
        QVERIFY2(all.contains(squeezed(text)), qPrintable(text));
    qsizetype previous = -1;
    for (const QString& text : std::as_const(order)) {
        const qsizetype at = all.indexOf(squeezed(text), previous + 1);
        QVERIFY2(at > previous, qPrintable(text));
        previous = at;
    }
    keepPages(pdf, name, result.pageCount);
}

void TestReport::timesAtTheEndsOfTimeAreBounded_data()
{
    QTest::addColumn<qint64>("firstMs");
    QTest::addColumn<qint64>("lastMs");
    constexpr qint64 kFar = 9'000'000'000'000'000'000LL;
    QTest::newRow("-9e18 and 9e18") << -kFar << kFar;
    QTest::newRow("the limits") << std::numeric_limits<qint64>::min()
                                << std::numeric_limits<qint64>::max();
    QTest::newRow("an evening and 9e18") << eveningWatch().started.toMSecsSinceEpoch() << kFar;
}

// A crafted watches.db with minutes at the ends of time: the minutes are refused when read,
// and a timeline fed them anyway has a bounded span and no more columns than asked for.
void TestReport::timesAtTheEndsOfTimeAreBounded()
{
    QFETCH(qint64, firstMs);
    QFETCH(qint64, lastMs);
    LoadedWatch crafted = eveningWatch();
    WatchMinute first = crafted.minutes.first();
    first.startMs = firstMs;
    WatchMinute last = crafted.minutes.last();
    last.startMs = lastMs;
    crafted.minutes.prepend(first);
    crafted.minutes.append(last);
    crafted.summary.gaps.append({firstMs, lastMs, GapReason::ClockJumped});
    crafted.summary.networkChanges.append({lastMs, QStringLiteral("a"), QStringLiteral("b")});

    const TimelineModel t = ReportWatchChart::timeline(crafted, 1000);
    QVERIFY(t.width() >= 1 && t.width() <= 1000);
    // The span rounds up to whole columns: at most one column past the last minute.
    QVERIFY(t.fromMs() >= WatchJson::kEarliestMs &&
            t.toMs() <= WatchJson::kLatestMs + kMinuteMs + qint64(t.msPerColumn()));

    WatchEntry entry = watchEntry(crafted);
    entry.started = QDateTime::fromMSecsSinceEpoch(firstMs, QTimeZone::utc());
    const LoadedWatch read = WatchJson::loadWatch(entry);
    QCOMPARE(read.minutes.size(), eveningWatch().minutes.size() + (firstMs >= 0 ? 1 : 0));
    const QString pdf = QDir(QStringLiteral(VANTREL_SCREENSHOTS))
                            .filePath(QStringLiteral("report-ends-of-time.pdf"));
    ReportOptions options;
    options.generated = utc(2026, 12, 14, 23, 30);
    for (const LoadedWatch& watch : {read, crafted}) {
        const ReportResult result = writeReport(pdf, {}, options, {watch});
        QVERIFY2(result.ok(), qPrintable(result.error));
        QVERIFY(result.pageCount < 20);
    }
}

void TestReport::timelineKeepsEveryLoss_data()
{
    QTest::addColumn<LoadedWatch>("watch");
    QTest::addColumn<int>("maxColumns");
    QTest::addColumn<int>("perColumn");   // minutes
    QTest::addColumn<QList<int>>("runs"); // lines per side (LAN, Remote, hop); -1: not counted
    // A minute a column: the sleep stops both lines, the minute without a reply the Remote one.
    QTest::newRow("evening") << eveningWatch() << 1000 << 1 << QList<int>{2, 3, 0};
    QTest::newRow("week") << weekWatch() << 1000 << 11 << QList<int>{-1, -1, -1};
    QTest::newRow("week, narrow") << weekWatch() << 120 << 84 << QList<int>{-1, -1, -1};
}

void TestReport::timelineKeepsEveryLoss()
{
    QFETCH(LoadedWatch, watch);
    QFETCH(int, maxColumns);
    QFETCH(int, perColumn);
    QFETCH(QList<int>, runs);
    const TimelineModel t = ReportWatchChart::timeline(watch, maxColumns);
    QVERIFY(t.width() <= maxColumns);
    QCOMPARE(qint64(std::llround(t.msPerColumn())), perColumn * kMinuteMs);
    QVERIFY(t.toMs() >= ReportText::watchEnd(watch).toMSecsSinceEpoch());
    const qint64 columnMs = perColumn * kMinuteMs;
    for (const WatchSide side : {WatchSide::Lan, WatchSide::Remote, WatchSide::Provider}) {
        QHash<int, TimelineColumn> columns;
        for (const TimelineColumn& column : t.columns(side))
            columns.insert(column.column, column);
        QSet<qint64> replied;
        qint64 lost = 0;
        for (const WatchMinute& minute : std::as_const(watch.minutes)) {
            const MinuteSideFigures& f = minute.side(side);
            if (f.medianMs)
                replied.insert(minute.startMs);
            lost += f.losses;
            // Every minute that lost anything has a mark.
            if (f.losses > 0)
                QVERIFY(columns.value(int((minute.startMs - t.fromMs()) / columnMs)).losses > 0);
        }
        qint64 columnLost = 0;
        for (const TimelineColumn& column : std::as_const(columns))
            columnLost += column.losses;
        QCOMPARE(columnLost, lost);

        // A line joins two columns only over minutes that all had replies.
        const QList<QList<TimelineColumn>>& pieces = t.line(side);
        for (const QList<TimelineColumn>& piece : pieces) {
            for (qint64 ms = piece.first().firstMs; ms <= piece.last().lastMs; ms += kMinuteMs)
                QVERIFY2(replied.contains(ms), qPrintable(QString::number(ms)));
        }
        const int expected = runs.at(side == WatchSide::Lan      ? 0
                                     : side == WatchSide::Remote ? 1
                                                                 : 2);
        if (expected >= 0)
            QCOMPARE(int(pieces.size()), expected);
    }
}

void TestReport::trendPlacesTestsByTheirStart()
{
    // Evenly spaced tests would read as evenly spaced starts: each is placed by its time.
    const QDateTime start = utc(2026, 12, 1, 8, 0);
    QList<AnalysedTest> tests(5);
    tests[0].started = start.addSecs(10 * 3600);
    tests[1].started = start;
    tests[2].started = start.addSecs(3600);
    tests[4].started = start.addSecs(3600);
    const QList<std::optional<double>> places = ReportChart::trendPlaces(tests);
    QCOMPARE(places.size(), 5);
    QCOMPARE(places[0], std::optional<double>(1.0));
    QCOMPARE(places[1], std::optional<double>(0.0));
    QCOMPARE(places[2], std::optional<double>(0.1));
    QVERIFY(!places[3]); // no start time: not placed
    QCOMPARE(places[4], places[2]);
    // Started together: in the middle.
    QCOMPARE(ReportChart::trendPlaces({tests[1], tests[1]}),
             (QList<std::optional<double>>{0.5, 0.5}));
}

void TestReport::timeTicksFallOnRoundLocalTimes_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("last");
    QTest::addColumn<int>("most");
    QTest::addColumn<QStringList>("labels");
    const auto local = [](int day, int hour, int minute) {
        return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
    };
    QTest::newRow("hours") << local(1, 10, 7) << local(1, 16, 0) << 7
                           << QStringList{"12-01 11:00", "12-01 12:00", "12-01 13:00",
                                          "12-01 14:00", "12-01 15:00", "12-01 16:00"};
    QTest::newRow("quarter hours") << local(1, 10, 7) << local(1, 11, 0) << 5
                                   << QStringList{"12-01 10:15", "12-01 10:30", "12-01 10:45",
                                                  "12-01 11:00"};
    QTest::newRow("days") << local(1, 10, 7) << local(8, 9, 0) << 7
                          << QStringList{"12-02", "12-03", "12-04", "12-05", "12-06", "12-07",
                                         "12-08"};
    QTest::newRow("every other day") << local(1, 10, 7) << local(14, 9, 0) << 7
                                     << QStringList{"12-02", "12-04", "12-06", "12-08", "12-10",
                                                    "12-12", "12-14"};
    QTest::newRow("one time") << local(1, 10, 7) << local(1, 10, 7) << 5
                              << QStringList{"12-01 10:07"};
}

void TestReport::timeTicksFallOnRoundLocalTimes()
{
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, last);
    QFETCH(int, most);
    QFETCH(QStringList, labels);
    QStringList shown;
    for (const ReportChart::TimeTick& tick : ReportChart::timeTicks(first, last, most)) {
        QVERIFY(tick.at >= first && tick.at <= last);
        shown.append(tick.label);
    }
    QCOMPARE(shown, labels);
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"

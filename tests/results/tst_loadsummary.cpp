// The test under load's figures: phases of requests, median and 95th percentile, the
// grade on both sides of every threshold, where the queue is, and the whole analysis.

#include "core/PingSample.h"
#include "results/LoadSummary.h"

#include <QTest>

#include <limits>

namespace {

using Samples = QList<double>;

// Three adjoining spans of two seconds, each with room for ten requests at 200 ms. A span holds
// its start and not its end: request 10, at 2000 ms, is the first of the download, and request 30,
// at 6000 ms, belongs to no phase.
const QList<PhaseSpan> kPhases = {
    {LoadPhase::Idle, 0, 2000}, {LoadPhase::Download, 2000, 4000}, {LoadPhase::Upload, 4000, 6000}};

// Ten requests a phase at 200 ms: idle, download, upload values.
Samples phased(double idle, double download, double upload)
{
    // Thirty values in sending order, so 0 to 9 are idle, 10 to 19 download and 20 to 29 upload.
    // Tests that end before the upload cut the list with mid(0, 20), and a test that plants a loss
    // relies on these positions.
    Samples samples;
    for (const double value : {idle, download, upload})
        samples += Samples(10, value);
    return samples;
}

// Sets just what the queue's place is judged from. An absent rise means no figure, which is not
// the same as a rise of 0, and tested = false stands for a gateway that was not pinged.
SideLoadResult side(std::optional<double> download, std::optional<double> upload,
                    bool tested = true)
{
    SideLoadResult result;
    result.tested = tested;
    result.addedDownload = download;
    result.addedUpload = upload;
    return result;
}

} // namespace

// Qt Test keeps the cells of a data table as QVariants, so these types must be known to the
// meta-type system before a column of them is added or fetched.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(QueuePlace)
Q_DECLARE_METATYPE(LoadFigures)

class TestLoadSummary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with its _data slot by name: it runs the _data slot first, then calls
    // the test once for each row. Renaming one without the other leaves the test without its
    // table.
    void phaseOfRequest_data();
    void phaseOfRequest();
    void phaseStats_data();
    void phaseStats();
    void grade_data();
    void grade();
    void gradeExplained();
    void queuePlace_data();
    void queuePlace();
    void analyzesATest();
    void notesWhatCutTheTestShort();
    void phasesThatDidNotLoad_data();
    void phasesThatDidNotLoad();
    void dataUsedNeverWraps();
    void dataUsedCountsTheProbes();
    void trimmedMean_data();
    void trimmedMean();
    void responsiveness();
    void rpmClasses_data();
    void rpmClasses();
    void probeRate();
    void tooFewPingsToGrade_data();
    void tooFewPingsToGrade();
    void queueSentenceGivesTheRise_data();
    void queueSentenceGivesTheRise();
    void failedPhaseHasNoRpm();
    void unansweredProbesAreSaid();
};

void TestLoadSummary::phaseOfRequest_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("phase"); // -1: none

    // At 200 ms a request, index 9 goes out at 1800 ms and is still idle, while index 10 goes out
    // at 2000 ms, exactly where the download starts. Index 30 falls on 6000 ms, the end of the
    // last span, and so has no phase.
    QTest::newRow("first") << 0 << int(LoadPhase::Idle);
    QTest::newRow("last idle") << 9 << int(LoadPhase::Idle);
    QTest::newRow("first download") << 10 << int(LoadPhase::Download);
    QTest::newRow("first upload") << 20 << int(LoadPhase::Upload);
    QTest::newRow("last upload") << 29 << int(LoadPhase::Upload);
    QTest::newRow("after the end") << 30 << -1;
    QTest::newRow("negative") << -1 << -1;
}

void TestLoadSummary::phaseOfRequest()
{
    QFETCH(int, index);
    QFETCH(int, phase);
    // The leading :: is needed: inside the class the plain name finds the test slot, which takes
    // no arguments and hides the free function.
    const std::optional<LoadPhase> found = ::phaseOfRequest(index, 200, kPhases);
    QCOMPARE(found ? int(*found) : -1, phase);
}

void TestLoadSummary::phaseStats_data()
{
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<qsizetype>("losses");
    QTest::addColumn<std::optional<double>>("median");
    QTest::addColumn<std::optional<double>>("p95");

    // Without a reply, median and p95 are absent and not 0, which would read as a perfect line.
    // The same holds when every ping was lost.
    QTest::newRow("none") << Samples{} << qsizetype(0) << std::optional<double>()
                          << std::optional<double>();
    QTest::newRow("all lost") << Samples{kLossSample, kLossSample} << qsizetype(2)
                              << std::optional<double>() << std::optional<double>();
    // The input is out of order, so the figures depend on sorting: 1, 2, 3 has the median 2, and
    // 95% of 3 is 2.85, rounded up to the 3rd reply.
    QTest::newRow("odd count") << Samples{3, 1, 2} << qsizetype(0) << std::optional<double>(2)
                               << std::optional<double>(3);
    // An even count takes the mean of the two middle replies, (2 + 3) / 2 = 2.5; 95% of 4 is 3.8,
    // so p95 is the 4th reply.
    QTest::newRow("even count") << Samples{4, 1, 3, 2} << qsizetype(0) << std::optional<double>(2.5)
                                << std::optional<double>(4);
    // Losses are counted apart, never as -100 in the median.
    QTest::newRow("losses apart") << Samples{kLossSample, 10, 20, kLossSample, 30} << qsizetype(2)
                                  << std::optional<double>(20) << std::optional<double>(30);
    // Nearest rank: 95% of 20 replies is the 19th.
    Samples twenty;
    for (int i = 1; i <= 20; ++i)
        twenty.append(i);
    // The median lies between the 10th and 11th reply, 10.5. The p95 here differs from the largest
    // value, unlike in the short lists above, so this row tells a rank from a plain maximum.
    QTest::newRow("p95 of twenty")
        << twenty << qsizetype(0) << std::optional<double>(10.5) << std::optional<double>(19);
}

void TestLoadSummary::phaseStats()
{
    QFETCH(Samples, samples);
    const PhaseStats stats = ::phaseStats(samples);
    // The sample count takes in the lost pings; replies are samples minus losses.
    QCOMPARE(stats.samples, samples.size());
    QTEST(stats.losses, "losses");
    QTEST(stats.median, "median");
    QTEST(stats.p95, "p95");
}

void TestLoadSummary::grade_data()
{
    QTest::addColumn<std::optional<double>>("added");
    QTest::addColumn<QString>("grade");

    // No figure gives an empty grade, not the best one; the callers take the empty string as "no
    // grade".
    QTest::newRow("no figures") << std::optional<double>() << "";
    // A round trip that got shorter under load is graded like one that did not change.
    QTest::newRow("lower") << std::optional<double>(-3) << "A+";
    // Each bound belongs to the worse grade. With the first one at 5 ms, a rise of 4.9 ms is an A+
    // and a rise of 5 ms is an A. The bounds come from LoadRules, so these rows move with the
    // constants.
    const struct {
        double bound;
        const char* below;
        const char* at;
    } steps[] = {{LoadRules::kGradeAPlus, "A+", "A"},
                 {LoadRules::kGradeA, "A", "B"},
                 {LoadRules::kGradeB, "B", "C"},
                 {LoadRules::kGradeC, "C", "D"},
                 {LoadRules::kGradeD, "D", "F"}};
    for (const auto& step : steps) {
        // addRow formats the bound into the row's name, which keeps the names distinct and shows
        // the failing threshold in the test's output.
        QTest::addRow("just under %g", step.bound)
            << std::optional<double>(step.bound - 0.1) << step.below;
        QTest::addRow("at %g", step.bound) << std::optional<double>(step.bound) << step.at;
    }
    QTest::newRow("seconds") << std::optional<double>(2500) << "F";
}

void TestLoadSummary::grade()
{
    QFETCH(std::optional<double>, added);
    QTEST(loadGrade(added), "grade");
}

// The grade's tooltip says what the letter stands on, with its replies, and the whole scale.
void TestLoadSummary::gradeExplained()
{
    // The thresholds are written out as numbers here. Changing a constant in LoadRules leaves the
    // grade rows passing but fails this comparison, and the text users read changes with it.
    QCOMPARE(loadGradeScaleText(),
             QStringLiteral("A+ under 5 ms, A under 30 ms, B under 60 ms, C under 200 ms, "
                            "D under 400 ms, F from 400 ms"));
    // The result is filled in by hand and not analyzed, so the explanation is tested alone: it
    // takes the letter as given and does not grade again.
    LoadResult result;
    result.grade = QStringLiteral("C");
    result.remote.tested = true;
    // Entry 0 is the idle phase and entry 1 the download. Sixteen pings with one loss leave 15
    // replies, the number the text must give, and not 16.
    result.remote.phases[0].samples = 15;
    result.remote.phases[1].samples = 16;
    result.remote.phases[1].losses = 1;
    // The download's rise is the larger, so the sentence names the download and its 149.5 ms; the
    // upload's 20 ms is not mentioned.
    result.remote.addedDownload = 149.5;
    result.remote.addedUpload = 20.0;
    QCOMPARE(
        loadGradeExplanation(result),
        QStringLiteral("Grade: C\nThe remote host's median round trip changed by +149.5 ms "
                       "under load, in the download (medians of 15 replies under load and "
                       "15 replies idle).\nThe letter grades how much the remote host's median "
                       "round trip rises under load (the larger rise of the download and "
                       "the upload over the idle line): A+ under 5 ms, A under 30 ms, B "
                       "under 60 ms, C under 200 ms, D under 400 ms, F from 400 ms."));
}

void TestLoadSummary::queuePlace_data()
{
    QTest::addColumn<SideLoadResult>("lan");
    QTest::addColumn<SideLoadResult>("remote");
    QTest::addColumn<QueuePlace>("place");

    // Rows are built around the constants, so they stay on the two sides of each threshold when a
    // constant changes.
    const double rise = LoadRules::kRiseMs;
    // The larger of the two remote rises decides, here just under kNoQueueMs; the 3 ms of the
    // upload plays no part.
    QTest::newRow("neither rises")
        << side(0.2, 0.1) << side(LoadRules::kNoQueueMs - 0.1, 3) << QueuePlace::None;
    QTest::newRow("a small rise") << side(0.2, 0.1) << side(rise - 0.1, 3) << QueuePlace::Small;
    // A rise of exactly kRiseMs is already enough to place the queue; 0.1 ms less, in the row
    // above, is only a small one.
    QTest::newRow("remote rises, gateway flat")
        << side(0.1, 0.3) << side(rise, 2) << QueuePlace::AccessLink;
    // One direction is enough: the upload's 900 ms places the queue although the download rose by
    // 1 ms.
    QTest::newRow("remote rises on upload only")
        << side(0.1, 0.3) << side(1, 900) << QueuePlace::AccessLink;
    // The gateway's 400 ms accounts for nearly all of the remote host's 420 ms, so the delay
    // arises before the access link.
    QTest::newRow("gateway rises with it")
        << side(400, 0.3) << side(420, 2) << QueuePlace::LocalNetwork;
    // A gateway that rises a little under a huge remote rise is the access link's queue seen
    // through a busy router.
    QTest::newRow("gateway rises a little")
        << side(rise + 5, 0) << side(900, 800) << QueuePlace::AccessLink;
    // Half of the remote rise is the dividing line and counts as local: 450 of 900. In the row
    // above, the gateway is past kRiseMs too, but far below half, so the access link keeps the
    // queue.
    QTest::newRow("gateway at half of remote")
        << side(450, 0) << side(900, 800) << QueuePlace::LocalNetwork;
    // The remote host clearly rose, but without the gateway's figures nothing tells the local
    // network from the access link.
    QTest::newRow("gateway not measured")
        << side(std::nullopt, std::nullopt, false) << side(500, 500) << QueuePlace::Unknown;
    // A measured, flat gateway does not help when the remote host has no rise to compare: the
    // place is unknown, not None.
    QTest::newRow("no remote figures")
        << side(0, 0) << side(std::nullopt, std::nullopt) << QueuePlace::Unknown;
}

void TestLoadSummary::queuePlace()
{
    QFETCH(SideLoadResult, lan);
    QFETCH(SideLoadResult, remote);
    QTEST(::queuePlace(lan, remote), "place");
}

void TestLoadSummary::analyzesATest()
{
    LoadMeasurement m;
    // The interval turns a ping's position in the list into a time, and so into a phase. The other
    // tests with kPhases and phased() leave it at its default and need that to give the same ten
    // pings a phase.
    m.intervalMs = 200;
    m.phases = kPhases;
    // The values are positional: whether the phase ran, bytes moved, bits per second, connections,
    // and whether the throughput levelled off. The report prints the middle three as 9.0 MB, 4.8
    // Mbit/s and 8 connections.
    m.download = {true, 9'000'000, 4.8e6, 8, true};
    m.upload = {true, 3'000'000, 1.2e6, 16, true};
    m.budgetBytes = 500'000'000;
    const Samples lan = phased(0.5, 0.6, 0.5);
    // Against 20 ms idle, the download adds 300 - 20 = 280 ms and the upload 90 - 20 = 70 ms.
    Samples remote = phased(20, 300, 90);
    remote[15] = kLossSample; // one loss under download load

    // The third argument says whether the gateway was pinged; with false the LAN side counts as
    // not tested.
    const LoadResult result = analyzeLoad(lan, remote, true, m);
    QCOMPARE(result.remote.stats(LoadPhase::Download).samples, 10);
    // One loss in ten samples is 10%. The other nine replies are all 300 ms, so the median, and
    // with it the added 280 ms, is not disturbed by the loss.
    QCOMPARE(result.remote.stats(LoadPhase::Download).losses, 1);
    QCOMPARE(result.remote.stats(LoadPhase::Download).lossPercent(), 10.0);
    QCOMPARE(result.remote.addedDownload, std::optional<double>(280));
    QCOMPARE(result.remote.addedUpload, std::optional<double>(70));
    QCOMPARE(result.lan.addedDownload.value_or(-1) < 1, true);
    QCOMPARE(result.grade, QStringLiteral("D")); // from the worse of the two: 280 ms
    QCOMPARE(result.queue, QueuePlace::AccessLink);
    QCOMPARE(result.queueSentence, queueSentence(QueuePlace::AccessLink));
    // Both loads levelled off, nothing was stopped and 12 MB is far below the budget of 500 MB, so
    // there is nothing to note.
    QCOMPARE(result.notes, QStringList());

    const QString text = loadReportText(result);
    QVERIFY2(text.contains(QStringLiteral("Added latency: download +280.0 ms, upload +70.0 ms")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Download: 4.8 Mbit/s, 9.0 MB, 8 connections\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Data used: 12.0 MB")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Grade: D\n")), qPrintable(text));
    QCOMPARE(loadGradeBasis(result), GradeBasis::Both);
}

void TestLoadSummary::notesWhatCutTheTestShort()
{
    LoadMeasurement m;
    // Stopped two seconds into the download: enough pings to grade it (fewer give none).
    m.phases = {{LoadPhase::Idle, 0, 2000}, {LoadPhase::Download, 2000, 4000}};
    // The bytes equal the budget, and the last value is false because the throughput never
    // levelled off. That gives the third note; the two flags below give the others.
    m.download = {true, 500'000'000, 900e6, 16, false};
    m.budgetBytes = 500'000'000;
    m.budgetReached = true;
    m.stopped = true;
    // Twenty of the thirty values are kept, which drops the upload's. The download rises by 11 -
    // 10 = 1 ms, hence the A+ and no queue.
    const LoadResult result = analyzeLoad({}, phased(10, 11, 12).mid(0, 20), false, m);
    // The whole list is compared, so the order of the notes is fixed as well: stopped, budget,
    // then saturation.
    QCOMPARE(result.notes,
             QStringList({QStringLiteral("Stopped before the end: the figures cover what was "
                                         "measured."),
                          QStringLiteral("The data budget of 500.0 MB was reached: the load "
                                         "stopped early."),
                          QStringLiteral("The download was not saturated: its throughput never "
                                         "levelled off, so the line may hold more.")}));
    QCOMPARE(result.remote.stats(LoadPhase::Download).samples, 10);
    QCOMPARE(result.remote.stats(LoadPhase::Upload).samples, 0);
    // A phase that never ran has no added latency at all. A 0 here would pass for an upload that
    // did not slow the line, and would count towards the grade.
    QCOMPARE(result.remote.addedUpload, std::nullopt);
    QCOMPARE(result.grade, QStringLiteral("A+"));
    // Graded from the download alone, and it says so; the upload has no figures at all.
    QCOMPARE(loadGradeBasis(result), GradeBasis::DownloadOnly);
    QCOMPARE(loadGradeText(result),
             QStringLiteral("A+ (from the download alone: the upload did not run)"));
    const QString text = loadReportText(result);
    QVERIFY2(text.contains(QStringLiteral("  Upload  : not run\n")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("(0 of 0)")), qPrintable(text));
    // Nothing rose, so there is no queue to place, gateway or not.
    QCOMPARE(result.queue, QueuePlace::None);
    QVERIFY(!result.lan.tested);
}

void TestLoadSummary::phasesThatDidNotLoad_data()
{
    QTest::addColumn<LoadFigures>("download");
    QTest::addColumn<LoadFigures>("upload");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QStringList>("lines"); // in the report
    QTest::addColumn<QStringList>("absent");

    // Three kinds of phase: one that loaded the line, one that ran but had its transfers fail, and
    // one that moved only 40 bytes. The last two flags are set by name after the positional
    // values.
    const LoadFigures loaded{true, 9'000'000, 4.8e6, 8, true};
    LoadFigures failed{true, 0, 0, 4, false};
    failed.failed = true;
    LoadFigures trickle{true, 40, 8, 16, false};
    trickle.notLoaded = true;
    // Expected to be absent in every row: a phase that failed or did not load the line gets its
    // own note, and the saturation note beside it would be misleading.
    const QString notSaturated = QStringLiteral("was not saturated");
    // The remote host rises 280 ms under download and 70 ms under upload.
    QTest::newRow("download failed with nothing moved")
        << failed << LoadFigures() << ""
        << QStringList{"Download: failed\n",
                       "The download failed: the server failed every transfer",
                       "Grade: none (no phase loaded the line)",
                       "Where the queue is cannot be told: no phase loaded the line."}
        << QStringList{notSaturated, "Download: 0 kbit/s", "+280.0 ms"};
    // The pings are the same as in the row above and would give +280 ms, but a line that carried 8
    // bit/s was not under load, so that rise must not show.
    QTest::newRow("download trickled")
        << trickle << LoadFigures() << ""
        << QStringList{"Download: 0 kbit/s, 0 kB, 16 connections, not loaded\n",
                       "The download did not load the line",
                       "Grade: none (no phase loaded the line)"}
        << QStringList{notSaturated, "+280.0 ms"};
    // The grade comes from the phase that loaded the line alone.
    QTest::newRow("upload failed after a loaded download")
        << loaded << failed << "D"
        << QStringList{"Upload: failed\n",
                       "Grade: D (from the download alone: the upload failed)\n"}
        << QStringList{notSaturated, "+70.0 ms"};
    QTest::newRow("download not loaded, upload loaded")
        << trickle << loaded << "C"
        << QStringList{"download -, upload +70.0 ms",
                       "Grade: C (from the upload alone: the download did not load the line)\n"}
        << QStringList{notSaturated, "+280.0 ms"};
}

void TestLoadSummary::phasesThatDidNotLoad()
{
    QFETCH(LoadFigures, download);
    QFETCH(LoadFigures, upload);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, absent);
    // The phases depend on the upload's ran flag. A default LoadFigures cuts the spans after the
    // download, and the ten pings at 90 ms then lie past the last span and count for nothing; a
    // failed upload has ran set and keeps its span.
    LoadMeasurement m;
    // A failed or missing upload leaves no upload phase: the test ended before it.
    m.phases = upload.ran ? kPhases : kPhases.mid(0, 2);
    m.download = download;
    m.upload = upload;
    const LoadResult result = analyzeLoad(phased(0.5, 0.6, 0.5), phased(20, 300, 90), true, m);
    QTEST(result.grade, "grade");
    // The two agree here because each phase has ten replies. With too few replies the grade stays
    // empty even when the line was loaded.
    QCOMPARE(anyPhaseLoaded(m), !result.grade.isEmpty());
    const QString text = loadReportText(result);
    // The whole report is added to the message, so a failure shows the wording that was found.
    for (const QString& line : lines)
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" not in\n") + text));
    for (const QString& line : absent)
        QVERIFY2(!text.contains(line), qPrintable(line + QStringLiteral(" in\n") + text));
}

// A crafted file's byte counts: the sum stops at the largest, it never turns negative.
void TestLoadSummary::dataUsedNeverWraps()
{
    LoadMeasurement m;
    m.phases = kPhases;
    // Each count alone is the largest qint64, so a plain addition of the two would overflow, which
    // is undefined for signed integers.
    m.download = {true, std::numeric_limits<qint64>::max(), 4.8e6, 8, true};
    m.upload = {true, std::numeric_limits<qint64>::max(), 1.2e6, 8, true};
    QCOMPARE(dataUsedBytes(m), std::numeric_limits<qint64>::max());
    const QString text = loadReportText(analyzeLoad({}, phased(20, 30, 30), false, m));
    // 9223372036854775807 bytes divided by 1e9 gives this figure, with no minus sign.
    QVERIFY2(text.contains(QStringLiteral("Data used: 9223372036.85 GB\n")), qPrintable(text));
}

// What the probes received is data used too.
void TestLoadSummary::dataUsedCountsTheProbes()
{
    LoadMeasurement m;
    m.phases = kPhases;
    m.download = {true, 9'000'000, 4.8e6, 8, true};
    m.upload = {true, 3'000'000, 1.2e6, 16, true};
    // 9,000,000 + 3,000,000 + 250,000 = 12,250,000. The second check puts the largest value in the
    // probes, so their addition must stop at the limit too, not only that of the two loads.
    m.probeBytes = 250'000;
    QCOMPARE(dataUsedBytes(m), 12'250'000);
    m.probeBytes = std::numeric_limits<qint64>::max();
    QCOMPARE(dataUsedBytes(m), std::numeric_limits<qint64>::max());
}

void TestLoadSummary::trimmedMean_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<std::optional<double>>("mean");
    QTest::newRow("none") << QList<double>{} << std::optional<double>();
    // The number kept is rounded up, so a single value is not trimmed away: 95% of 1 is 0.95,
    // which becomes 1.
    QTest::newRow("one is kept") << QList<double>{7} << std::optional<double>(7);
    // 19 values keep ceil(18.05) = 19: none is left out below 20.
    QList<double> nineteen(18, 10);
    nineteen.append(1000);
    // The slow value stays in and pulls the mean up to 1180 / 19, about 62.1, where the other 18
    // are at 10.
    QTest::newRow("19 keep all") << nineteen << std::optional<double>((18 * 10 + 1000) / 19.0);
    // 40 values keep 38: the two slowest go, whatever their order.
    QList<double> forty(38, 20);
    // The slow values sit at both ends, so cutting off the tail without sorting would leave the
    // 5000 in. 95% of 40 is 38, all of them 20.
    forty.prepend(5000);
    forty.append(9000);
    QTest::newRow("40 drop the slowest two") << forty << std::optional<double>(20);
}

void TestLoadSummary::trimmedMean()
{
    QFETCH(QList<double>, values);
    QFETCH(std::optional<double>, mean);
    const std::optional<double> got = ::trimmedMean(values);
    // Compared first, since a failed QCOMPARE returns from the test: below it, an expected mean
    // means that *got holds a value.
    QCOMPARE(got.has_value(), mean.has_value());
    if (mean)
        QVERIFY2(qFuzzyCompare(*got, *mean), qPrintable(QString::number(*got)));
}

// The formula on numbers worked by hand, the phases' boundaries and the settling second, and
// what unanswered probes and plain http give.
void TestLoadSummary::responsiveness()
{
    using Kind = ProbeTiming::Kind;
    // A probe lists its kind, start, TCP, TLS and HTTP times in ms, and whether it ran on the
    // load's connections. A time of -1 means there is none.
    LoadMeasurement m;
    m.phases = {{LoadPhase::Idle, 0, 2000},
                {LoadPhase::Download, 2000, 6000},
                {LoadPhase::Upload, 6000, 10000}};
    // Each figure from three answered probes of its kind, the least a figure takes.
    const auto thrice = [](ProbeTiming probe) {
        // The probe is a copy whose start moves on by 100 ms a round, so 3100 gives 3100, 3200 and
        // 3300, all within the same phase.
        QList<ProbeTiming> probes;
        for (int i = 0; i < ResponsivenessRules::kMinProbes; ++i, probe.startMs += 100)
            probes.append(probe);
        return probes;
    };
    // Idle: TCP 10, TLS 20, GET 30 (foreign mean 20), self 40: 60000 / (10 + 20) = 2000.
    m.probes = thrice({Kind::Foreign, 100, 10, 20, 30, false});
    // A self probe has the HTTP time only. Alone it gives 60000 / 40 = 1500 RPM and the foreign
    // probes 60000 / 20 = 3000; the whole figure uses the mean of the two times, 30 ms, not the
    // mean of the two RPMs.
    m.probes += thrice({Kind::Self, 100, -1, -1, 40, false});
    // Download's first second is left out, as is a probe started after the phase.
    m.probes += {{Kind::Foreign, 2500, 1, 1, 1, false}, {Kind::Self, 2500, -1, -1, 1, true}};
    // Then TCP 300, TLS 300, GET 300, self 900: 60000 / (150 + 450) = 100.
    m.probes += thrice({Kind::Foreign, 3100, 300, 300, 300, false});
    m.probes += thrice({Kind::Self, 3100, -1, -1, 900, true});
    // Counted as unanswered only: it neither adds to the three foreign probes nor brings its -1
    // into a mean.
    m.probes.append({Kind::Foreign, 5000, -1, -1, -1, false}); // unanswered
    // Upload over plain http, no self probe answered: foreign 60000 / mean(50, 70) = 1000,
    // and no whole figure, since the self probes' time is unknown but longer than any.
    m.probes += thrice({Kind::Foreign, 7500, 50, -1, 70, false});
    // The foreign probe at 12000 starts after the upload's end at 10000, so its fast 1 ms times
    // must not reach the upload's figures.
    m.probes += {{Kind::Self, 7500, -1, -1, -1, false}, {Kind::Foreign, 12000, 1, -1, 1, false}};
    const Responsiveness r = analyzeResponsiveness(m);

    const PhaseResponsiveness& idle = r.of(LoadPhase::Idle);
    QCOMPARE(idle.foreignProbes, 3);
    QCOMPARE(idle.selfProbes, 3);
    QCOMPARE(*idle.foreignRpm, 3000.0);
    QCOMPARE(*idle.selfRpm, 1500.0);
    QCOMPARE(*idle.rpm, 2000.0);
    QCOMPARE(idle.selfWay, SelfProbeWay::OwnConnection);

    const PhaseResponsiveness& download = r.of(LoadPhase::Download);
    QCOMPARE(download.foreignProbes, 3);
    QCOMPARE(download.unanswered, 1);
    // Had the fast probes at 2500 been counted, these means would fall below 300 and 900. The
    // phase starts at 2000, so its settling second lasts until 3000.
    QCOMPARE(*download.tcpMs, 300.0);
    QCOMPARE(*download.selfHttpMs, 900.0);
    QCOMPARE(*download.rpm, 100.0);
    QCOMPARE(download.selfWay, SelfProbeWay::LoadConnections);

    const PhaseResponsiveness& upload = r.of(LoadPhase::Upload);
    // Plain http has no TLS time, so the field is empty and the foreign mean is taken over the two
    // times there are, (50 + 70) / 2 = 60 ms.
    QVERIFY(!upload.tlsMs);
    QVERIFY(!upload.selfRpm);
    // The one self probe in the phase; the late foreign probe belongs to no phase and is not
    // counted here either.
    QCOMPARE(upload.unanswered, 1);
    QCOMPARE(*upload.foreignRpm, 1000.0);
    QVERIFY(!upload.rpm);

    QVERIFY(r.any());
    const QString text = responsivenessText(r);
    // The foreign figure is 60000 / 300 = 200 and the self figure 60000 / 900 = 66.7, shown as 67.
    QVERIFY2(text.contains(QStringLiteral("Download: 100 RPM (poor); foreign 200 RPM (poor), "
                                          "self 67 RPM (poor); 3 foreign and 3 self probes, 1 unanswered")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Self probes: on the load's own connections (HTTP/2)")),
             qPrintable(text));
    // Two answered rounds are too few for a figure; the report says how many there were.
    LoadMeasurement few = m;
    // The phases are kept from the copy and only the probes replaced. Both kinds have two answers,
    // one short of kMinProbes, so not even the foreign figure alone is given.
    few.probes = {{Kind::Foreign, 3100, 300, 300, 300, false}, {Kind::Self, 3100, -1, -1, 900, true},
                  {Kind::Foreign, 3200, 300, 300, 300, false}, {Kind::Self, 3200, -1, -1, 900, true}};
    const Responsiveness fewR = analyzeResponsiveness(few);
    QVERIFY(!fewR.of(LoadPhase::Download).rpm);
    QVERIFY(!fewR.of(LoadPhase::Download).foreignRpm);
    const QString fewText = responsivenessText(fewR);
    QVERIFY2(fewText.contains(QStringLiteral("  Download: too few probes answered for an RPM: 2 "
                                             "foreign and 2 self, at least 3 of each kind are "
                                             "needed\n")),
             qPrintable(fewText));
    // A test without probes (an older server) says nothing of responsiveness.
    QVERIFY(!analyzeResponsiveness(LoadMeasurement{}).any());
}

void TestLoadSummary::rpmClasses_data()
{
    QTest::addColumn<double>("rpm");
    QTest::addColumn<QString>("word");
    // The bounds do not all fall on the same side: 300 already belongs to the better class, while
    // 1000 and 6000 still belong to the lower one.
    QTest::newRow("299") << 299.0 << "poor";
    QTest::newRow("300") << 300.0 << "fair";
    QTest::newRow("1000") << 1000.0 << "fair";
    QTest::newRow("1001") << 1001.0 << "good";
    QTest::newRow("6000") << 6000.0 << "good";
    QTest::newRow("6001") << 6001.0 << "excellent";
}

void TestLoadSummary::rpmClasses()
{
    QFETCH(double, rpm);
    QFETCH(QString, word);
    QCOMPARE(rpmClassWord(rpmClass(rpm)), word);
}

// At most 5% of the capacity, at least a round every 5 s, at most 100 probes a second.
void TestLoadSummary::probeRate()
{
    // 5% of 4.8 Mbit/s is 240 kbit/s, and 5 rounds a second fit into that, so a round is reckoned
    // at 48,000 bits. Neither limit applies here.
    QCOMPARE(probeRoundsPerSecond(4.8e6), 5.0);
    // 5% of 100 kbit/s is 5 kbit/s, about 0.1 rounds a second, so the lower limit takes over, even
    // though it exceeds the 5%.
    QCOMPARE(probeRoundsPerSecond(100e3), ResponsivenessRules::kMinRoundsPerSecond);
    // A round is one foreign and one self probe, so 50 rounds make the 100 probes a second at
    // which the rate stops growing.
    QCOMPARE(probeRoundsPerSecond(10e9), 50.0);
    // A negative capacity gives the slowest rate and not a negative one.
    QCOMPARE(probeRoundsPerSecond(-1), ResponsivenessRules::kMinRoundsPerSecond);
}

void TestLoadSummary::tooFewPingsToGrade_data()
{
    QTest::addColumn<int>("downloadPings"); // at 20 ms under load
    QTest::addColumn<int>("downloadLost");  // of them
    QTest::addColumn<int>("uploadPings");   // at 90 ms; 0: the upload did not run
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QStringList>("lines");

    // The rows are built from the constant, so they stay just below and just at the least number
    // of replies if it changes.
    const int least = LoadRules::kMinPhaseReplies;
    const QString none = QStringLiteral("Grade: none (too few pings under load to grade: ");
    // A budget reached almost at once: one ping under load, and no upload.
    QTest::newRow("one ping under load")
        << 1 << 0 << 0 << ""
        << QStringList{none + QStringLiteral("the download had 1 reply, at least %1 are needed)\n")
                                  .arg(least),
                       "Added latency: download -, upload -",
                       "Where the queue is cannot be told: too few pings under load."};
    QTest::newRow("one short of the least")
        << least - 1 << 0 << 0 << ""
        << QStringList{none + QStringLiteral("the download had %1 replies, at least %2 are needed)\n")
                                  .arg(least - 1)
                                  .arg(least)};
    // Lost pings are no replies: they give the median nothing.
    QTest::newRow("enough pings, too many lost")
        << least + 2 << 3 << 0 << ""
        << QStringList{none + QStringLiteral("the download had %1 replies, at least %2 are needed)\n")
                                  .arg(least - 1)
                                  .arg(least)};
    // The smallest count that is graded. The pings stay at 20 ms under load, a rise of 0, hence
    // the A+.
    QTest::newRow("the least") << least << 0 << 0 << "A+"
                               << QStringList{"Grade: A+ (from the download alone: the upload did not run)\n"};
    // The other direction grades alone, and the reason is given.
    QTest::newRow("download short, upload enough")
        << 3 << 0 << 10 << "C"
        << QStringList{"Grade: C (from the upload alone: the download had too few pings under "
                       "load to grade, 3 replies)\n",
                       "Added latency: download -, upload +70.0 ms"};
}

// A grade, an added latency and a queue's place only from enough replies in each phase.
void TestLoadSummary::tooFewPingsToGrade()
{
    QFETCH(int, downloadPings);
    QFETCH(int, downloadLost);
    QFETCH(int, uploadPings);
    LoadMeasurement m;
    // The span is made to hold exactly the wanted pings: one ping gives 2000 to 2200, and the
    // upload, if there is one, follows without a gap.
    const int downloadEnd = 2000 + downloadPings * 200;
    m.phases = {{LoadPhase::Idle, 0, 2000}, {LoadPhase::Download, 2000, downloadEnd}};
    m.download = {true, 100'000'000, 900e6, 4, false};
    if (uploadPings > 0) {
        m.phases.append({LoadPhase::Upload, downloadEnd, downloadEnd + uploadPings * 200});
        m.upload = {true, 9'000'000, 4.8e6, 8, true};
    }
    // Parentheses are needed: Samples(10, 20) is ten values of 20, whereas braces would make a
    // list of the two values 10 and 20. With uploadPings at 0 the last part is empty.
    Samples remote = Samples(10, 20) + Samples(downloadPings, 20) + Samples(uploadPings, 90);
    // The download's pings start at position 10, after the idle ones, so the losses fall in the
    // download and leave the idle median alone.
    for (int i = 0; i < downloadLost; ++i)
        remote[10 + i] = kLossSample;
    Samples lan = Samples(10 + downloadPings + uploadPings, 0.5);
    const LoadResult result = analyzeLoad(lan, remote, true, m);
    QTEST(result.grade, "grade");
    const QString text = loadReportText(result);
    QFETCH(QStringList, lines);
    for (const QString& line : lines)
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" not in\n") + text));
}

void TestLoadSummary::queueSentenceGivesTheRise_data()
{
    QTest::addColumn<double>("rise"); // of the remote host, in the download
    QTest::addColumn<QueuePlace>("place");
    QTest::addColumn<QString>("sentence");

    // Just below the 10 ms from which a queue counts. The sentence still gives the rise, so the
    // reader can judge it.
    QTest::newRow("9 ms") << 9.0 << QueuePlace::None
                          << "Latency rose by 9.0 ms under load: no queue worth the name (a queue "
                             "counts from 10 ms).";
    // A fall is worded as a rise of 0.0 ms; the sentence never shows a negative rise.
    QTest::newRow("fell") << -2.0 << QueuePlace::None
                          << "Latency rose by 0.0 ms under load: no queue worth the name (a queue "
                             "counts from 10 ms).";
    // Between 10 and 30 ms there is a queue, but its place is left open, although the gateway was
    // measured and stayed flat.
    QTest::newRow("18 ms") << 18.0 << QueuePlace::Small
                           << "Latency rose by 18.0 ms under load: a small queue, too small to "
                              "place (that takes 30 ms); most uses will not notice it.";
    QTest::newRow("40 ms") << 40.0 << QueuePlace::AccessLink
                           << queueSentence(QueuePlace::AccessLink);
}

// "No queue" only below a stated rise, and always with the figure.
void TestLoadSummary::queueSentenceGivesTheRise()
{
    QFETCH(double, rise);
    LoadMeasurement m;
    // Idle and download only, with twenty pings to match, so the download's rise is the only one
    // and equals the row's value.
    m.phases = kPhases.mid(0, 2);
    m.download = {true, 9'000'000, 4.8e6, 8, true};
    const LoadResult result = analyzeLoad(phased(0.5, 0.5, 0.5).mid(0, 20),
                                          phased(20, 20 + rise, 0).mid(0, 20), true, m);
    QTEST(result.queue, "place");
    QTEST(result.queueSentence, "sentence");
}

// An upload the server failed measured nothing: its probes give it no RPM.
void TestLoadSummary::failedPhaseHasNoRpm()
{
    using Kind = ProbeTiming::Kind;
    LoadMeasurement m;
    m.phases = kPhases;
    m.download = {true, 9'000'000, 4.8e6, 8, true};
    m.upload = {true, 0, 0, 4, false};
    m.upload.failed = true;
    // Three rounds in the download and three in the upload. The starts at 3000 and 5000 lie
    // exactly one second into their phases and must count, or the download would have two rounds
    // and no RPM.
    for (const qint64 start : {3000, 3200, 3400, 5000, 5200, 5400}) {
        m.probes.append({Kind::Foreign, start, 1, -1, 2, false});
        m.probes.append({Kind::Self, start, -1, -1, 3, false});
    }
    const LoadResult result = analyzeLoad(phased(0.5, 0.6, 0.5), phased(20, 30, 30), true, m);
    QVERIFY(result.responsiveness.of(LoadPhase::Download).rpm);
    // The upload has as many answered probes as the download, so it is the failed flag alone that
    // withholds its figures.
    QVERIFY(!result.responsiveness.of(LoadPhase::Upload).rpm);
    QVERIFY(!result.responsiveness.of(LoadPhase::Upload).foreignRpm);
    const QString text = loadReportText(result);
    QVERIFY2(text.contains(QStringLiteral("  Upload  : no RPM: the upload failed\n")),
             qPrintable(text));
    // The one-line summary leaves the failed phase out altogether, while the full report gives the
    // reason.
    QVERIFY2(!responsivenessLine(result.responsiveness).contains(QStringLiteral("upload")),
             qPrintable(responsivenessLine(result.responsiveness)));
}

// Probes sent and never answered: the report says so, with the counts, in every phase.
void TestLoadSummary::unansweredProbesAreSaid()
{
    using Kind = ProbeTiming::Kind;
    LoadMeasurement m;
    m.phases = kPhases;
    m.download = {true, 9'000'000, 4.8e6, 8, true};
    m.upload = {true, 3'000'000, 1.2e6, 16, true};
    // Two rounds idle, two in the download and one in the upload. Each round is two probes, hence
    // the counts 4, 4 and 2 below.
    for (const qint64 start : {100, 500, 3100, 3500, 5100}) {
        m.probes.append({Kind::Foreign, start, -1, -1, -1, false});
        m.probes.append({Kind::Self, start, -1, -1, -1, false});
    }
    const LoadResult result = analyzeLoad(phased(0.5, 0.6, 0.5), phased(20, 30, 30), true, m);
    // any() asks for a figure, not for probes sent. The texts must therefore look at the
    // unanswered counts as well, or this case would look like a test without probes.
    QVERIFY(!result.responsiveness.any());
    const QString text = loadReportText(result);
    for (const char* line : {"  Idle    : no probe answered (4 unanswered)\n",
                             "  Download: no probe answered (4 unanswered)\n",
                             "  Upload  : no probe answered (2 unanswered)\n"})
        QVERIFY2(text.contains(QLatin1String(line)), qPrintable(text));
    QCOMPARE(responsivenessLine(result.responsiveness),
             QStringLiteral("Responsiveness: no probe answered (idle 4, download 4, upload 2 "
                            "unanswered)"));
    // Without probes (a server without a small object) nothing is said.
    QCOMPARE(responsivenessLine(analyzeResponsiveness(LoadMeasurement{})), QString());
}

// A QCoreApplication is enough, so the test runs without a display. The generated moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLoadSummary)
#include "tst_loadsummary.moc"

/*
 * Checks how ping samples turn into figures, a verdict, CSV, JSON and display text. Small builders
 * make sample lists with a known loss share, jitter or median, and most slots ending in _data put
 * such lists next to the expected outcome. The slot of the same name without _data fetches one row
 * at a time, runs the analysis and compares. Expected verdicts are given as a kind plus a fragment
 * of wording, so sentences may change around the fragment. The slots share no state through the
 * class; the one process-wide setting touched, the default locale, is put back within its own
 * slot.
 */
#include "results/Insight.h"
#include "results/TestSummary.h"
#include "results/Verdict.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Short enough to stand inside sample lists. It is copied into lists and never computed with, so
// rowsOf may compare against it with ==.
constexpr double L = kLossSample;
// Marks an expected figure that must be absent.
const double kNone = std::numeric_limits<double>::quiet_NaN();

// The round brackets matter: they pick the constructor taking a count and a value, where braces
// would mean a list of two elements. With times 0 the result is empty, which the "none of 10"
// interval row relies on.
QList<double> repeated(double value, int times)
{
    return QList<double>(times, value);
}

// Gives 2 * pairs samples in which each neighbouring pair differs by |a - b|, so the jitter is
// exactly that. The median falls halfway: alternating(50, 150, 50) has jitter 100 and median 100.
QList<double> alternating(double a, double b, int pairs)
{
    QList<double> samples;
    for (int i = 0; i < pairs; ++i)
        samples << a << b;
    return samples;
}

// Compares an optional figure with an expected value, kNone meaning absent.
bool sameFigure(const std::optional<double>& actual, double expected)
{
    // NaN is unequal even to itself, so the marker has to be found with isnan. An expected NaN
    // passes only when the optional is empty.
    if (std::isnan(expected))
        return !actual.has_value();
    // The comparison is relative, so an expected 0.0 is met only by an exact zero. The jitter rows
    // that expect 0.0 are therefore strict.
    return actual.has_value() && qFuzzyCompare(*actual, expected);
}

QString describe(const std::optional<double>& value)
{
    // With 17 significant digits two different doubles never print alike, so a failure message
    // shows even a difference in the last bit.
    return value ? QString::number(*value, 'g', 17) : QStringLiteral("absent");
}

// Sentences of a verdict: a full stop ends one only when it is not inside a number.
int sentenceCount(const QString& text)
{
    static const QRegularExpression end(QStringLiteral("[.!?](\\s|$)"));
    return int(text.count(end));
}

// Samples as the result rows a ping run gives.
QStringList rowsOf(const QList<double>& samples)
{
    // The provider hop enters the analysis as text rows, unlike the LAN and Remote sides, which
    // these tests pass as numbers. QString::number keeps six significant digits by default, enough
    // for the short values used here such as 8 or 150.
    QStringList rows;
    for (const double sample : samples)
        rows.append(sample == L ? QStringLiteral("Packet Loss") : QString::number(sample));
    return rows;
}

// Every tenth of count samples lost, starting at first.
QList<double> everyTenthLost(double value, int count, int first = 0)
{
    // With count 100 and first 0 the losses are rows 0, 10, ... 90; with first 5 they are rows 5,
    // 15, ... 95. Both lose 10 of 100, but never in the same row, so the choice of first decides
    // how two sides pair up.
    QList<double> samples = repeated(value, count);
    for (int i = first; i < count; i += 10)
        samples[i] = L;
    return samples;
}

// count samples of which `lost` are lost, spread evenly.
QList<double> lossesAt(double value, int count, int lost)
{
    // Integer division places the losses: 3 of 100 fall on rows 0, 33 and 66, and 6 of 100 on 0,
    // 16, 33, 50, 66 and 83. The rows are distinct as long as lost is not above count; otherwise
    // some would coincide and fewer losses result. With lost 0 the loop is skipped, so nothing is
    // divided by zero.
    QList<double> samples = repeated(value, count);
    for (int k = 0; k < lost; ++k)
        samples[k * count / lost] = L;
    return samples;
}

} // namespace

// Test table columns are stored and fetched by meta type, which is why the column types are
// declared here. The macro specialises a global template, so it has to stay outside the unnamed
// namespace.
Q_DECLARE_METATYPE(VerdictKind)
Q_DECLARE_METATYPE(ToolProblem)
Q_DECLARE_METATYPE(std::optional<double>)

class InsightTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs private slots in the order of declaration. A slot ending in _data is called
    // first to fill the table, then its namesake runs once for each row; the two are tied by name
    // alone, so rename them together.
    void sideFigures_data();
    void sideFigures();
    void lossInterval_data();
    void lossInterval();
    void absentFiguresShowAsDash();
    void pairsAndExtraLatency();
    void verdict_data();
    void verdict();
    void weakWifiVerdict_data();
    void weakWifiVerdict();
    void providerHopVerdict_data();
    void providerHopVerdict();
    void hopPairsFollowTheOffset();
    void placementCertaintyText_data();
    void placementCertaintyText();
    void toolVerdict_data();
    void toolVerdict();
    void impossibleRowsSetAside();
    void csvText();
    void csvReadsBackExactly();
    void csvIgnoresLocale();
    void json();
    void format_data();
    void format();
    void everyKindHasOneNameAndOneCaption();
};

// The loss share is expected as displayed text, the other figures as numbers with kNone for an
// absent one. The number of pings sent has no column, because it must equal replies plus losses.
void InsightTest::sideFigures_data()
{
    QTest::addColumn<QList<double>>("samples");
    QTest::addColumn<int>("replies");
    QTest::addColumn<int>("losses");
    QTest::addColumn<QString>("loss"); // the share as shown
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("median");
    QTest::addColumn<double>("p95");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("jitter");
    QTest::addColumn<int>("longestLossRun");

    // Sorted, the six replies are 10, 10, 10, 90, 90, 90, so the median is (10 + 90) / 2 = 50. The
    // 95th percentile takes rank 6, as 0.95 * 6 = 5.7 rounds up, which gives 90.
    QTest::newRow("swinging 10 and 90") << QList<double>{10, 90, 10, 90, 10, 90} << 6 << 0 << "0.0%"
                                        << 50.0 << 50.0 << 90.0 << 10.0 << 90.0 << 80.0 << 0;
    // Differences 48, 69, 33, 23.
    QTest::newRow("five replies") << QList<double>{136, 184, 115, 148, 125} << 5 << 0 << "0.0%"
                                  << 141.6 << 136.0 << 184.0 << 115.0 << 184.0 << 43.25 << 0;
    // A single reply has no neighbour to differ from, yet its jitter is 0 and not absent. Jitter
    // is absent only in the rows without any reply.
    QTest::newRow("one reply") << QList<double>{42.5} << 1 << 0 << "0.0%" << 42.5 << 42.5 << 42.5
                               << 42.5 << 42.5 << 0.0 << 0;
    // The loss takes no part in the reply figures: not -100 in the minimum or the mean.
    QTest::newRow("a loss between two replies")
        << QList<double>{20, L, 30} << 2 << 1 << "33.3%" << 25.0 << 25.0 << 30.0 << 20.0 << 30.0
        << 10.0 << 1;
    QTest::newRow("999 replies and 1 loss")
        << (repeated(20.0, 500) + QList<double>{L} + repeated(20.0, 499)) << 999 << 1 << "0.1%"
        << 20.0 << 20.0 << 20.0 << 20.0 << 20.0 << 0.0 << 1;
    QTest::newRow("all lost") << repeated(L, 10) << 0 << 10 << "100.0%" << kNone << kNone << kNone
                              << kNone << kNone << kNone << 10;
    // The raw share of an empty side is 0, so formatPercent shows "0.0%". formatLoss and the JSON
    // tell this case apart from a side that lost nothing: they give a dash and null.
    QTest::newRow("empty side") << QList<double>{} << 0 << 0 << "0.0%" << kNone << kNone << kNone
                                << kNone << kNone << kNone << 0;
    // Jitter skips the losses: |2 - 1| and |3 - 2|.
    QTest::newRow("runs of losses") << QList<double>{1, L, L, 2, L, L, L, 3} << 3 << 5 << "62.5%"
                                    << 2.0 << 2.0 << 3.0 << 1.0 << 3.0 << 1.0 << 3;
    // Median and percentile need sorted values, but jitter needs the order of sending: |1 - 4|, |3
    // - 1| and |2 - 3| average 2.0. If the samples were sorted first, the jitter would come out as
    // 1.0.
    QTest::newRow("even count, unsorted") << QList<double>{4, 1, 3, 2} << 4 << 0 << "0.0%" << 2.5
                                          << 2.5 << 4.0 << 1.0 << 4.0 << 2.0 << 0;
    // Nearest rank: the 19th of 20 and the 95th of 100.
    QList<double> twenty;
    QList<double> hundred;
    for (int i = 1; i <= 100; ++i) {
        // Prepending makes this list run from 20 down to 1, so the rank must come from sorted
        // values and not from the position in the list. Neighbours still differ by 1.
        if (i <= 20)
            twenty.prepend(i);
        hundred.append(i);
    }
    QTest::newRow("p95 of 20") << twenty << 20 << 0 << "0.0%" << 10.5 << 10.5 << 19.0 << 1.0 << 20.0
                               << 1.0 << 0;
    QTest::newRow("p95 of 100") << hundred << 100 << 0 << "0.0%" << 50.5 << 50.5 << 95.0 << 1.0
                                << 100.0 << 1.0 << 0;
    // Anything that is neither a round trip nor the loss value is set aside: never a time,
    // never an invented loss.
    QTest::newRow("not a number") << QList<double>{5, std::numeric_limits<double>::quiet_NaN(),
                                                   std::numeric_limits<double>::infinity(), 7}
                                  << 2 << 0 << "0.0%" << 6.0 << 6.0 << 7.0 << 5.0 << 7.0 << 2.0
                                  << 0;
    // Four samples give three sent: -5 is set aside and the loss counts, so the share is 1 of 3.
    // Jitter steps over both and takes |7 - 5| = 2.
    QTest::newRow("negative, not the loss value")
        << QList<double>{5, -5, L, 7} << 2 << 1 << "33.3%" << 6.0 << 6.0 << 7.0 << 5.0 << 7.0
        << 2.0 << 1;
}

void InsightTest::sideFigures()
{
    QFETCH(QList<double>, samples);
    QFETCH(int, replies);
    QFETCH(int, losses);
    QFETCH(QString, loss);
    QFETCH(double, mean);
    QFETCH(double, median);
    QFETCH(double, p95);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, jitter);
    QFETCH(int, longestLossRun);

    // The leading :: is needed. Inside the class the plain name finds the slot being run, which
    // hides the free function under test.
    const SideFigures f = ::sideFigures(samples);
    // No sample may vanish: each one is either counted as sent or reported as set aside.
    QCOMPARE(f.sent + f.setAside, int(samples.size()));
    QCOMPARE(f.sent, replies + losses);
    QCOMPARE(f.replies, replies);
    QCOMPARE(f.losses, losses);
    QCOMPARE(formatPercent(f.lossPercent), loss);
    QCOMPARE(f.longestLossRun, longestLossRun);
    // Pairs each computed figure with its expected value, so that one loop can treat absent and
    // present figures alike. The pointers refer into f, which outlives the loop.
    const std::pair<const std::optional<double>*, double> figures[] = {
        {&f.mean, mean},       {&f.median, median},   {&f.p95, p95},
        {&f.minimum, minimum}, {&f.maximum, maximum}, {&f.jitter, jitter}};
    // Same order as the array above. The names are looked up by the same index and only the first
    // array's size bounds the loop, so add to both or neither.
    const char* const names[] = {"mean", "median", "p95", "minimum", "maximum", "jitter"};
    for (std::size_t i = 0; i < std::size(figures); ++i) {
        QVERIFY2(sameFigure(*figures[i].first, figures[i].second),
                 qPrintable(QStringLiteral("%1 is %2, expected %3")
                                .arg(QLatin1String(names[i]), describe(*figures[i].first))
                                .arg(figures[i].second)));
    }
}

void InsightTest::lossInterval_data()
{
    QTest::addColumn<int>("losses");
    QTest::addColumn<int>("sent");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // Published Wilson score intervals at 95%.
    QTest::newRow("1 of 3") << 1 << 3 << 6.1492 << 79.2340;
    // With no losses the upper end reduces to z² / (n + z²): 3.8415 / 13.8415 = 27.7533%. Ten
    // clean pings thus still allow for a true loss above a quarter.
    QTest::newRow("none of 10") << 0 << 10 << 0.0 << 27.7533;
    // Mirror image of the row above: 100 - 27.7533 = 72.2467.
    QTest::newRow("all of 10") << 10 << 10 << 72.2467 << 100.0;
    QTest::newRow("5 of 100") << 5 << 100 << 2.1544 << 11.1750;
    QTest::newRow("1 of 1000") << 1 << 1000 << 0.0177 << 0.5643;
}

void InsightTest::lossInterval()
{
    QFETCH(int, losses);
    QFETCH(int, sent);
    QFETCH(double, low);
    QFETCH(double, high);
    // The losses stand in front, which affects only the longest run and not the share or its
    // range. One of the two lists is empty when losses is 0 or equals sent.
    const SideFigures f = ::sideFigures(repeated(L, losses) + repeated(12.0, sent - losses));
    // The table has four decimals, so its own rounding accounts for at most 0.00005. The limit is
    // ten times that, yet small enough to check the lower end 0.0177 of the last row.
    QVERIFY2(std::abs(f.lossLowPercent - low) < 0.0005,
             qPrintable(QString::number(f.lossLowPercent)));
    QVERIFY2(std::abs(f.lossHighPercent - high) < 0.0005,
             qPrintable(QString::number(f.lossHighPercent)));
    QVERIFY(f.lossLowPercent <= f.lossPercent && f.lossPercent <= f.lossHighPercent);
    // The ends have to be clamped, not merely close: QCOMPARE against 0.0 accepts only an exact
    // zero, so a tiny rounding remainder or a slightly negative bound would fail.
    if (losses == 0)
        QCOMPARE(f.lossLowPercent, 0.0);
    if (losses == sent)
        QCOMPARE(f.lossHighPercent, 100.0);
}

void InsightTest::absentFiguresShowAsDash()
{
    const QString dash = QStringLiteral("\u2013");
    // The two ways to have no reply: pings that were all lost, and no pings at all. Times read as
    // a dash in both; the loss share below treats them differently.
    for (const QList<double>& samples : {repeated(L, 10), QList<double>{}}) {
        const SideFigures f = ::sideFigures(samples);
        for (const std::optional<double>* figure :
             {&f.mean, &f.median, &f.p95, &f.minimum, &f.maximum, &f.jitter})
            QCOMPARE(formatMs(*figure), dash);
    }
    // No pings means no share to speak of, hence the dash. Ten lost pings are a measured 100%, so
    // the share is shown along with its range.
    QCOMPARE(formatLoss(::sideFigures({})), dash);
    QCOMPARE(formatLoss(::sideFigures(repeated(L, 10))),
             QStringLiteral("100.0% (72.2\u2013100.0%)"));
}

void InsightTest::pairsAndExtraLatency()
{
    // Row 4 of the LAN side has no Remote row to pair with.
    const Insight i = analyze({1, L, 1, L, 1}, {20, 20, L, L});
    // Counting rows from 0: row 0 has two replies, row 1 loses only LAN, row 2 only Remote and row
    // 3 both. The four counts add up to the length of the shorter side.
    QCOMPARE(i.pairs.bothReplied, 1);
    QCOMPARE(i.pairs.onlyLanLost, 1);
    QCOMPARE(i.pairs.onlyRemoteLost, 1);
    QCOMPARE(i.pairs.bothLost, 1);
    QVERIFY(i.lanTested);
    // QVERIFY leaves the slot when it fails, so the optional is not dereferenced while empty on
    // the next line.
    QVERIFY(i.extraLatencyMs);
    // The LAN replies have median 1 and the Remote replies median 20. The difference is the
    // latency added beyond the gateway.
    QCOMPARE(*i.extraLatencyMs, 19.0);

    const Insight remoteOnly = analyze({}, {20, 30});
    QVERIFY(!remoteOnly.lanTested);
    QVERIFY(!remoteOnly.extraLatencyMs);
    // A side that was not tested is not a side that lost everything: without LAN rows nothing is
    // paired, so no row counts as a LAN loss.
    QCOMPARE(remoteOnly.pairs.bothReplied + remoteOnly.pairs.onlyRemoteLost, 0);

    // Without a LAN reply there is no median to subtract.
    QVERIFY(!analyze(repeated(L, 3), {20, 30, 40}).extraLatencyMs);
}

// Most limits are probed by two rows, one exactly on the line and one just below it. They show
// that a limit is met by reaching it: 20 pings, 1% LAN loss, 10 ms LAN jitter, 2% Remote loss, 100
// ms extra latency and 30 ms Remote jitter. When a limit changes, both of its rows have to move.
void InsightTest::verdict_data()
{
    QTest::addColumn<QList<double>>("lan");
    QTest::addColumn<QList<double>>("remote");
    QTest::addColumn<VerdictKind>("kind");
    QTest::addColumn<QString>("says"); // a part of the text that must be there

    // Steady sides without a loss, jitter 0 and 19 ms of extra latency, well below each limit. A
    // row that alters one side can then be judged by that side alone.
    const QList<double> lanClean = repeated(1.0, 100);
    const QList<double> remoteClean = repeated(20.0, 100);

    QTest::newRow("no rows") << QList<double>{} << QList<double>{} << VerdictKind::NoData
                             << "could not run";
    QTest::newRow("nothing answers")
        << repeated(L, 20) << repeated(L, 20) << VerdictKind::NothingAnswers
        << "no working network connection";
    QTest::newRow("remote down, gateway answers")
        << repeated(1.0, 20) << repeated(L, 20) << VerdictKind::RemoteDown
        << "down beyond the router";
    // Without a LAN test the router is not known to answer, so the wording is more careful than in
    // the row above.
    QTest::newRow("remote down, remote only")
        << QList<double>{} << repeated(L, 20) << VerdictKind::RemoteDown << "seems to be down";
    QTest::newRow("gateway silent") << repeated(L, 100) << remoteClean << VerdictKind::GatewaySilent
                                    << "does not answer pings at all";
    // A fact even in a short test: the Remote replies crossed the LAN.
    QTest::newRow("gateway silent, 10 pings")
        << repeated(L, 10) << repeated(20.0, 10) << VerdictKind::GatewaySilent
        << "too short to judge the remote side";
    // The Remote loss of 5% is above its own limit, yet the kind stays with the silent gateway and
    // the loss is told in the text.
    QTest::newRow("gateway silent, remote loses")
        << repeated(L, 100) << (repeated(20.0, 95) + repeated(L, 5)) << VerdictKind::GatewaySilent
        << "5.0% of pings to the remote host were lost";
    QTest::newRow("10 pings") << repeated(1.0, 10) << repeated(20.0, 10) << VerdictKind::TooShort
                              << "10 pings are too few";
    // One ping short of the limit. The same steady samples give a clean verdict in the next row,
    // so only the count makes the difference.
    QTest::newRow("19 pings") << repeated(1.0, 19) << repeated(20.0, 19) << VerdictKind::TooShort
                              << "19 pings";
    QTest::newRow("20 pings") << repeated(1.0, 20) << repeated(20.0, 20) << VerdictKind::Clean
                              << "looks good";
    // Both sides lose 1%. That reaches the LAN limit but not the Remote one of 2%.
    QTest::newRow("LAN loss at 1 in 100")
        << (repeated(1.0, 99) + QList<double>{L}) << (repeated(20.0, 99) + QList<double>{L})
        << VerdictKind::LanLoss << "1.0% of pings to the gateway";
    // 1 / 101 is 0.99%, just below the limit. Adding a reply rather than removing the loss keeps
    // the loss itself in play.
    QTest::newRow("LAN loss below, 1 in 101")
        << (repeated(1.0, 100) + QList<double>{L}) << repeated(20.0, 101) << VerdictKind::Clean
        << "looks good";
    // A Remote ping crosses the LAN too, so real LAN losses should show up there as well. When
    // none do, the verdict keeps its kind but offers the gateway's own behaviour as an
    // explanation.
    QTest::newRow("LAN loss, no Remote loss")
        << (repeated(1.0, 95) + repeated(L, 5)) << remoteClean << VerdictKind::LanLoss
        << "ignoring some pings to itself";
    // 2 of 100 has a range up to 7.0% and 20 of 100 one from 13.3%, so the two are clearly apart
    // and the text may blame the far side too. In the next row the ranges overlap and that remark
    // must be missing.
    QTest::newRow("LAN loss, clearly more Remote loss")
        << (repeated(1.0, 98) + repeated(L, 2)) << (repeated(20.0, 80) + repeated(L, 20))
        << VerdictKind::LanLoss << "trouble beyond the router as well";
    // 2 of 100 (0.5-7.0%) against 10 of 100 (5.5-17.4%): the ranges overlap.
    QTest::newRow("LAN loss, more Remote loss within the ranges")
        << (repeated(1.0, 98) + repeated(L, 2)) << (repeated(20.0, 90) + repeated(L, 10))
        << VerdictKind::LanLoss << "!beyond the router";
    QTest::newRow("LAN jitter at 10 ms") << alternating(1.0, 11.0, 50) << remoteClean
                                         << VerdictKind::LanUnsteady << "vary by 10.0 ms";
    // The jitter is 9.99, which would display as 10.0 ms. The verdict is still clean, so the limit
    // is applied to the unrounded figure.
    QTest::newRow("LAN jitter below")
        << alternating(1.0, 10.99, 50) << remoteClean << VerdictKind::Clean << "looks good";
    QTest::newRow("Remote loss at 2 in 100")
        << lanClean << (repeated(20.0, 98) + repeated(L, 2)) << VerdictKind::RemoteLoss
        << "the losses happen beyond the router: 2.0%";
    // 2 / 101 is 1.98%, just below the limit. The LAN side is lengthened too, so both sides have
    // the same number of pings.
    QTest::newRow("Remote loss below, 2 in 101")
        << repeated(1.0, 101) << (repeated(20.0, 99) + repeated(L, 2)) << VerdictKind::Clean
        << "looks good";
    QTest::newRow("Remote loss, remote only")
        << QList<double>{} << (repeated(20.0, 98) + repeated(L, 2)) << VerdictKind::RemoteLoss
        << "Test the LAN side too";
    // The medians differ by 101 - 1 = 100. The next row has 100.9 - 1 = 99.9, stays clean and
    // still names the figure.
    QTest::newRow("100 ms beyond the router")
        << lanClean << repeated(101.0, 100) << VerdictKind::RemoteSlow << "adds 100.0 ms";
    QTest::newRow("99.9 ms beyond the router")
        << lanClean << repeated(100.9, 100) << VerdictKind::Clean << "99.9 ms beyond the router";
    // Only the jitter trips here: the median is 35, so the extra latency is 34 ms and far from its
    // own limit.
    QTest::newRow("Remote jitter at 30 ms")
        << lanClean << alternating(20.0, 50.0, 50) << VerdictKind::RemoteSlow << "vary by 30.0 ms";
    QTest::newRow("Remote jitter below")
        << lanClean << alternating(20.0, 49.9, 50) << VerdictKind::Clean << "looks good";
    // With no LAN median to subtract, the Remote median itself is held against the 100 ms limit.
    QTest::newRow("remote only, slow")
        << QList<double>{} << repeated(100.0, 100) << VerdictKind::RemoteSlow << "take 100.0 ms";
    QTest::newRow("remote only, clean")
        << QList<double>{} << remoteClean << VerdictKind::Clean << "LAN side was not tested";
}

// The Remote ping tool's own words, when not one reply came back.
void InsightTest::toolVerdict_data()
{
    QTest::addColumn<QList<double>>("lan");
    QTest::addColumn<QList<double>>("remote");
    QTest::addColumn<VerdictKind>("kind");
    QTest::addColumn<QString>("says");
    QTest::addColumn<ToolProblem>("problem");
    const QList<double> lanClean = repeated(1.0, 100);

    QTest::newRow("name not resolved, no rows")
        << repeated(1.0, 20) << QList<double>{} << VerdictKind::NameNotResolved
        << "Names cannot be resolved" << ToolProblem::NameNotResolved;
    QTest::newRow("name not resolved, remote only")
        << QList<double>{} << QList<double>{} << VerdictKind::NameNotResolved
        << "check the DNS settings" << ToolProblem::NameNotResolved;
    // One lost ping is far below the 20 needed for a judgement by counts, yet the tool's message
    // is enough for a definite verdict.
    QTest::newRow("network unreachable")
        << QList<double>{} << QList<double>{L} << VerdictKind::NetworkUnreachable
        << "no route to the internet" << ToolProblem::NetworkUnreachable;
    // The same samples without a tool problem give NothingAnswers in the verdict table. The
    // reported problem goes before what the counts suggest.
    QTest::newRow("not permitted")
        << repeated(L, 20) << repeated(L, 20) << VerdictKind::NotPermitted
        << "operation not permitted" << ToolProblem::NotPermitted;
    // Replies came back: the counts speak, not a stray error line.
    QTest::newRow("unreachable once, replies after")
        << lanClean << (QList<double>{L} + repeated(20.0, 99)) << VerdictKind::Clean
        << "looks good" << ToolProblem::NetworkUnreachable;
}

void InsightTest::toolVerdict()
{
    QFETCH(QList<double>, lan);
    QFETCH(QList<double>, remote);
    QFETCH(VerdictKind, kind);
    QFETCH(QString, says);
    QFETCH(ToolProblem, problem);
    RunContext context;
    context.remoteProblem = problem;
    const Insight i = analyze(lan, remote, context);
    // Comparing names instead of enum values makes a failure print both kinds in readable form.
    QCOMPARE(verdictKindName(i.verdictKind), verdictKindName(kind));
    QVERIFY2(i.verdict.contains(says), qPrintable(i.verdict));
    const int sentences = sentenceCount(i.verdict);
    QVERIFY2(sentences >= 1 && sentences <= 2, qPrintable(i.verdict));
    QCOMPARE(insightJson(i).value(QStringLiteral("verdictKind")).toString(), verdictKindName(kind));
}

// Rows of a crafted file whose number no round trip can be: the summary keeps its
// arithmetic, the figures set them aside and say so, and no loss is invented.
void InsightTest::impossibleRowsSetAside()
{
    // Only this text makes a row a loss. The row "-100" below is a number like any other, so it
    // must not raise the Remote loss count and is set aside later as an impossible time.
    const QString loss = QString::fromLatin1(kLossRowText);
    const TestSummary summary = summarize({QStringLiteral("1"), QStringLiteral("-5"), loss},
                                          {QStringLiteral("20"), QStringLiteral("-100"),
                                           QStringLiteral("inf"), QStringLiteral("22")});
    // The summary counts all three LAN rows, the -5 included. The analysis splits the same three
    // into 2 sent, one of them lost, and 1 set aside.
    QCOMPARE(summary.lan.count, 3);
    QCOMPARE(summary.lan.lost, 1);
    QCOMPARE(summary.remote.lost, 0);
    const Insight i = analyzeSummary(summary);
    QCOMPARE(i.lan.setAside, 1);
    QCOMPARE(i.lan.sent, 2);
    QCOMPARE(i.lan.losses, 1);
    QCOMPARE(i.remote.setAside, 2);
    QCOMPARE(i.remote.sent, 2);
    QCOMPARE(i.remote.losses, 0);
    QCOMPARE(i.remote.replies, 2);
    QCOMPARE(i.notes.size(), 2);
    QVERIFY2(i.notes.at(0).startsWith(QStringLiteral("1 LAN sample(s) set aside")), qPrintable(i.notes.at(0)));
    QVERIFY2(i.notes.at(1).startsWith(QStringLiteral("2 Remote sample(s) set aside")), qPrintable(i.notes.at(1)));
    const QJsonObject json = insightJson(i);
    QCOMPARE(json.value(QStringLiteral("notes")).toArray().size(), 2);
    QCOMPARE(json.value(QStringLiteral("remote")).toObject().value(QStringLiteral("setAside")).toInt(), 2);
    // Paired by row: a row set aside on either side pairs with nothing.
    QCOMPARE(i.pairs.bothReplied, 1);
    // Counting from 0, row 2 holds a LAN loss next to "inf". Since one half is set aside, the loss
    // is not counted as LAN only, nor as both lost.
    QCOMPARE(i.pairs.onlyRemoteLost + i.pairs.onlyLanLost + i.pairs.bothLost, 0);
}

// A LAN that loses or swings over a weak Wi-Fi signal: the verdict says so, from below
// -70 dBm, and only when the LAN side is the trouble.
void InsightTest::weakWifiVerdict_data()
{
    QTest::addColumn<QList<double>>("lan");
    QTest::addColumn<std::optional<double>>("signal");
    QTest::addColumn<VerdictKind>("kind");
    QTest::addColumn<bool>("mentioned");

    // Two losses in 100 pings are 2%, above the LAN limit of 1%. The alternating list below has a
    // jitter of 14 ms, above the limit of 10.
    QList<double> lossy = repeated(1.0, 100);
    lossy[10] = L;
    lossy[50] = L;
    const QList<double> unsteady = alternating(1.0, 15.0, 50);
    const QList<double> clean = repeated(1.0, 100);
    QTest::newRow("loss, -75 dBm") << lossy << std::optional<double>(-75.0) << VerdictKind::LanLoss << true;
    QTest::newRow("loss, -70 dBm") << lossy << std::optional<double>(-70.0) << VerdictKind::LanLoss << false;
    // The unrounded signal decides: -70.4 counts as weak although it is displayed as -70 dBm,
    // while exactly -70 in the row above does not.
    QTest::newRow("loss, -70.4 dBm") << lossy << std::optional<double>(-70.4) << VerdictKind::LanLoss << true;
    QTest::newRow("unsteady, -82 dBm") << unsteady << std::optional<double>(-82.0) << VerdictKind::LanUnsteady << true;
    QTest::newRow("unsteady, -60 dBm") << unsteady << std::optional<double>(-60.0) << VerdictKind::LanUnsteady << false;
    QTest::newRow("clean, -85 dBm") << clean << std::optional<double>(-85.0) << VerdictKind::Clean << false;
    // An empty optional stands for a connection without a Wi-Fi signal, so there is nothing to
    // blame beyond the loss itself.
    QTest::newRow("loss, wired") << lossy << std::optional<double>() << VerdictKind::LanLoss << false;
}

void InsightTest::weakWifiVerdict()
{
    QFETCH(QList<double>, lan);
    QFETCH(std::optional<double>, signal);
    QFETCH(VerdictKind, kind);
    QFETCH(bool, mentioned);
    RunContext context;
    context.wifiSignalDbm = signal;
    const Insight i = analyze(lan, repeated(20.0, 100), context);
    QCOMPARE(verdictKindName(i.verdictKind), verdictKindName(kind));
    const QString advice = QStringLiteral("move closer to the router or try a cable");
    // Comparing with the flag checks both directions: the advice has to be there for a weak signal
    // and has to be missing otherwise.
    QVERIFY2(i.verdict.contains(advice) == mentioned, qPrintable(i.verdict));
    if (mentioned) {
        // Reading the optional is fine inside this branch, as each row that expects the mention
        // carries a signal.
        QVERIFY2(i.verdict.contains(QStringLiteral("weak signal (%1 dBm)")
                                        .arg(QString::number(*signal, 'f', 0))),
                 qPrintable(i.verdict));
    }
}

void InsightTest::providerHopVerdict_data()
{
    QTest::addColumn<QList<double>>("lan");
    QTest::addColumn<QList<double>>("remote");
    QTest::addColumn<QList<double>>("hop");
    QTest::addColumn<VerdictKind>("kind");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("note"); // a note that must be there, or empty for none on the hop

    const QList<double> lanClean = repeated(1.0, 100);
    // Hop and Remote each lose 10 of 100 but never in the same row. The access network is named
    // all the same, so matching shares are enough and matching rows are not required.
    QTest::newRow("losses start at the hop")
        << lanClean << everyTenthLost(20.0, 100) << everyTenthLost(8.0, 100, 5)
        << VerdictKind::ProviderAccess << "points at the provider's access network" << "";
    // The hop's range for 0 of 100 ends at 3.7%, below the 5.5% where the range for 10 of 100
    // begins. The hop is thus cleared, and the count of 10 in the text comes from the paired rows.
    QTest::newRow("hop clean, remote loses")
        << lanClean << everyTenthLost(20.0, 100) << repeated(8.0, 100) << VerdictKind::BeyondProvider
        << "10 of them while the hop answered the same ping" << "";
    // Remote replies came through although the hop answered nothing, so its silence says nothing
    // about the line. It becomes a note and leaves the verdict clean.
    QTest::newRow("hop ignores pings, remote clean")
        << lanClean << repeated(20.0, 100) << repeated(L, 100) << VerdictKind::Clean
        << "looks good" << "does not answer pings";
    // A silent hop cannot help to place the loss, so the verdict falls back to what two sides can
    // tell.
    QTest::newRow("hop ignores pings, remote loses")
        << lanClean << everyTenthLost(20.0, 100) << repeated(L, 100) << VerdictKind::RemoteLoss
        << "beyond the router" << "does not answer pings";
    QTest::newRow("hop limits pings, remote clean")
        << lanClean << repeated(20.0, 100) << everyTenthLost(8.0, 100) << VerdictKind::Clean
        << "looks good" << "limits pings to itself";
    // The hop loses 50 of 100 and Remote 10 of 100. Pings that pass the hop fare better than those
    // addressed to it, so its losses are put down to a limit of its own and not used for placing.
    QTest::newRow("hop limits pings harder than the remote loses")
        << lanClean << everyTenthLost(20.0, 100) << alternating(8.0, L, 50)
        << VerdictKind::RemoteLoss << "beyond the router" << "limits pings to itself";
    // The LAN median of 1 ms is subtracted from both: the hop adds 149 ms and Remote 159 ms. The
    // hop alone already exceeds 100 ms.
    QTest::newRow("delay starts at the hop")
        << lanClean << repeated(160.0, 100) << repeated(150.0, 100) << VerdictKind::ProviderAccess
        << "The delay already starts at your provider's first hop (203.0.113.2), which adds 149.0 ms"
        << "";
    QTest::newRow("delay beyond the hop")
        << lanClean << repeated(200.0, 100) << repeated(5.0, 100) << VerdictKind::BeyondProvider
        << "answers in 5.0 ms (median), so this points beyond" << "";
    // The answering hop narrows the place down: the text now says beyond the provider's access
    // network, where the two-sided verdict says beyond the router.
    QTest::newRow("remote down, hop answers")
        << lanClean << repeated(L, 100) << repeated(5.0, 100) << VerdictKind::RemoteDown
        << "down beyond the provider's access network" << "";
    // The counts cannot tell the hop's loss from the remote host's, nor from none.
    QTest::newRow("hop 3 of 100, remote 6 of 100")
        << lanClean << lossesAt(20.0, 100, 6) << lossesAt(8.0, 100, 3)
        << VerdictKind::BeyondRouterUnplaced
        << "beyond the router; with 100 pings it cannot yet tell whether at your provider's "
           "access or further: the hop lost 3 of 100 and the remote host 6 of 100. An Accurate "
           "test can tell."
        << "";
    // More pings narrow the ranges, but 10 of 500 (1.1-3.6%) and 20 of 500 (2.6-6.1%) still
    // overlap. The advice moves on from an Accurate test to a Heavy one, since 500 pings were not
    // enough.
    QTest::newRow("hop 10 of 500, remote 20 of 500")
        << repeated(1.0, 500) << lossesAt(20.0, 500, 20) << lossesAt(8.0, 500, 10)
        << VerdictKind::BeyondRouterUnplaced << "the hop lost 10 of 500 and the remote host 20 "
                                                "of 500. A Heavy test can tell."
        << "";
    // 7% (3.4-13.7%) against 2% (0.6-7.0%): the hop may limit pings to itself, or the access
    // may lose them; no note says which.
    QTest::newRow("hop 7 of 100, remote 2 of 100")
        << lanClean << lossesAt(20.0, 100, 2) << lossesAt(8.0, 100, 7)
        << VerdictKind::BeyondRouterUnplaced << "the hop lost 7 of 100 and the remote host 2 of 100"
        << "";
    // The hop's range starts at 21.9%, far above the 7.0% where that of Remote ends. Unlike the
    // row above, this is clear enough for a note that the hop leaves pings to itself unanswered.
    QTest::newRow("hop 30 of 100, remote 2 of 100")
        << lanClean << lossesAt(20.0, 100, 2) << lossesAt(8.0, 100, 30) << VerdictKind::RemoteLoss
        << "beyond the router" << "30.0% (21.9\u201339.6%) of pings to itself unanswered";
    // Less the 1 ms LAN median, the hop adds anything from 49 to 149 ms. The 100 ms line lies
    // within that span, so the delay can be put neither at the hop nor beyond it.
    QTest::newRow("delay range of the hop spans the line")
        << lanClean << repeated(160.0, 100) << alternating(50.0, 150.0, 50)
        << VerdictKind::BeyondRouterUnplaced
        << "cannot yet tell whether this starts at your provider's access or further: the hop "
           "answers in 100.0 ms (median, 95% range 50.0 ms to 150.0 ms)"
        << "";
    // All three sides lose the same rows. A loss that already shows on the LAN explains the
    // others, so the provider is not blamed.
    QTest::newRow("the local network comes first")
        << everyTenthLost(1.0, 100) << everyTenthLost(20.0, 100) << everyTenthLost(8.0, 100)
        << VerdictKind::LanLoss << "check the Wi-Fi" << "";
}

void InsightTest::providerHopVerdict()
{
    QFETCH(QList<double>, lan);
    QFETCH(QList<double>, remote);
    QFETCH(QList<double>, hop);
    QFETCH(VerdictKind, kind);
    QFETCH(QString, says);
    QFETCH(QString, note);

    RunContext context;
    // The third value is the number of Remote rows sent before the hop's first one. With 0, row i
    // of the hop belongs to row i of Remote.
    context.provider = ProviderRun{QStringLiteral("203.0.113.2"), rowsOf(hop), 0, ToolProblem::None};
    const Insight i = analyze(lan, remote, context);
    QVERIFY(i.providerTested);
    QCOMPARE(i.providerHop, QStringLiteral("203.0.113.2"));
    QCOMPARE(verdictKindName(i.verdictKind), verdictKindName(kind));
    QVERIFY2(i.verdict.contains(says), qPrintable(i.verdict));
    const int sentences = sentenceCount(i.verdict);
    // One sentence more than the tests without a hop allow, as the text may also have to explain
    // the place.
    QVERIFY2(sentences >= 1 && sentences <= 3, qPrintable(i.verdict));
    // Only notes about the hop are picked out, so a note on another subject could not upset the
    // expectation.
    const QStringList hopNotes = i.notes.filter(QStringLiteral("provider's first hop"));
    if (note.isEmpty())
        QVERIFY2(hopNotes.isEmpty(), qPrintable(hopNotes.join(u'|')));
    else
        QVERIFY2(hopNotes.size() == 1 && hopNotes.first().contains(note), qPrintable(i.notes.join(u'|')));

    // Without the hop the same test gives the verdict of two sides, never one about the provider.
    const Insight twoSides = analyze(lan, remote);
    QVERIFY(!twoSides.providerTested);
    QVERIFY(twoSides.verdictKind != VerdictKind::ProviderAccess &&
            twoSides.verdictKind != VerdictKind::BeyondProvider &&
            twoSides.verdictKind != VerdictKind::BeyondRouterUnplaced);
    QVERIFY(!insightJson(twoSides).contains(QStringLiteral("provider")));
    QCOMPARE(insightJson(i).value(QStringLiteral("providerHop")).toString(), QStringLiteral("203.0.113.2"));
}

// How sure a place is, with the counts and ranges it rests on; nothing for no place.
void InsightTest::placementCertaintyText_data()
{
    QTest::addColumn<QList<double>>("remote");
    QTest::addColumn<QList<double>>("hop");
    QTest::addColumn<QString>("says"); // empty: no text

    // The ranges share the stretch from 2.8% to 8.5%, so neither side can be called worse and the
    // text says the trouble is not yet placed.
    QTest::newRow("not yet placed")
        << lossesAt(20.0, 100, 6) << lossesAt(8.0, 100, 3)
        << "Not yet placed: the provider's first hop lost 3 of 100 pings (1.0\u20138.5%) and the "
           "remote host 6 of 100 pings (2.8\u201312.5%)";
    QTest::newRow("access") << everyTenthLost(20.0, 100) << everyTenthLost(8.0, 100, 5)
                            << "both ranges lie wholly at or above 2.0% and neither below the other";
    QTest::newRow("beyond") << everyTenthLost(20.0, 100) << repeated(8.0, 100)
                            << "the hop's whole range lies below the remote host's";
    // All hop replies take 150 ms, so the range of their median is the single point 150. Less the
    // LAN's 1 ms, its low end still adds 149 ms.
    QTest::newRow("slow at the hop") << repeated(160.0, 100) << repeated(150.0, 100)
                                     << "even at its low end it adds 100.0 ms or more";
    // No trouble means no place to be sure of, so the text has to be empty.
    QTest::newRow("clean") << repeated(20.0, 100) << repeated(8.0, 100) << "";
}

void InsightTest::placementCertaintyText()
{
    QFETCH(QList<double>, remote);
    QFETCH(QList<double>, hop);
    QFETCH(QString, says);
    RunContext context;
    context.provider = ProviderRun{QStringLiteral("203.0.113.2"), rowsOf(hop), 0, ToolProblem::None};
    // The LAN side is steady and without loss in each row, so the trouble lies past the router and
    // the hop decides where.
    const QString text = placementCertainty(analyze(repeated(1.0, 100), remote, context));
    if (says.isEmpty())
        QVERIFY2(text.isEmpty(), qPrintable(text));
    else
        QVERIFY2(text.contains(says), qPrintable(text));
}

void InsightTest::hopPairsFollowTheOffset()
{
    // The hop's run started two pings late: its row i went out with Remote row i + 2. Remote
    // loses rows 2 and 12; the hop loses its row 10, sent with Remote row 12.
    QList<double> remote = repeated(20.0, 30);
    remote[2] = L;
    remote[12] = L;
    QList<double> hop = repeated(8.0, 30);
    hop[10] = L;
    RunContext context;
    context.provider = ProviderRun{QStringLiteral("203.0.113.2"), rowsOf(hop), 2, ToolProblem::None};
    const Insight i = analyze(repeated(1.0, 30), remote, context);
    // Remote row 12 meets hop row 10, both lost; Remote row 2 meets hop row 0, which answered.
    // Matching by equal row numbers instead would give 0 both lost, 2 only Remote and 1 only the
    // hop.
    QCOMPARE(i.hopPairs.bothLost, 1);
    QCOMPARE(i.hopPairs.onlyRemoteLost, 1);
    QCOMPARE(i.hopPairs.onlyHopLost, 0);
    // Hop rows 0 to 27 meet Remote rows 2 to 29, which makes 28 pairs. Taking off the two with a
    // loss leaves 26.
    QCOMPARE(i.hopPairs.bothReplied, 26); // the hop's last two rows have no Remote partner
    // The one sentence the window, the terminal and the report give of them.
    QCOMPARE(hopPairsText(i), QStringLiteral("Provider hop 203.0.113.2, ping by ping: 1 Remote "
                                             "losses while the hop answered, 1 both lost, 0 "
                                             "only the hop lost"));
}

void InsightTest::verdict()
{
    QFETCH(QList<double>, lan);
    QFETCH(QList<double>, remote);
    QFETCH(VerdictKind, kind);
    QFETCH(QString, says);

    const Insight i = analyze(lan, remote);
    QCOMPARE(verdictKindName(i.verdictKind), verdictKindName(kind));
    // "!words": words the verdict must not say.
    if (says.startsWith(u'!'))
        QVERIFY2(!i.verdict.contains(says.mid(1)), qPrintable(i.verdict));
    else
        QVERIFY2(i.verdict.contains(says), qPrintable(i.verdict));
    const int sentences = sentenceCount(i.verdict);
    QVERIFY2(sentences >= 1 && sentences <= 2, qPrintable(i.verdict));
    // A missing figure or the loss marker that slipped into a sentence would show up as "nan" or
    // "-100"; both are ruled out for each row.
    QVERIFY2(!i.verdict.contains(QStringLiteral("nan"), Qt::CaseInsensitive),
             qPrintable(i.verdict));
    QVERIFY2(!i.verdict.contains(QStringLiteral("-100")), qPrintable(i.verdict));
    // The gateway that ignores pings is named as such, not as a total LAN loss.
    if (kind == VerdictKind::GatewaySilent)
        QVERIFY2(!i.verdict.contains(QStringLiteral("100.0%")), qPrintable(i.verdict));
}

void InsightTest::csvText()
{
    // A lost ping leaves its time cell empty and sets the lost column, so the marker value never
    // reaches the output. The comma before the empty last column stays, which keeps five cells in
    // each line, and the index starts again at 1 for each side.
    QCOMPARE(samplesCsv({0.512, L, 1}, {21.5, 1000.25}), QStringLiteral("index,side,rtt_ms,lost,time\n"
                                                                        "1,LAN,0.512,0,\n"
                                                                        "2,LAN,,1,\n"
                                                                        "3,LAN,1,0,\n"
                                                                        "1,Remote,21.5,0,\n"
                                                                        "2,Remote,1000.25,0,\n"));
    QCOMPARE(samplesCsv({}, {}), QStringLiteral("index,side,rtt_ms,lost,time\n"));
    // Large and small times stay plain decimals.
    QCOMPARE(samplesCsv({}, {100000, 0.0001}),
             QStringLiteral("index,side,rtt_ms,lost,time\n1,Remote,100000,0,\n2,Remote,0.0001,0,\n"));
    // Times from ping -D, in UTC to the millisecond; a row without one leaves it empty.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Times are rounded to the nearest millisecond, so .833922 becomes .834. A lost ping keeps its
    // time of sending. The Remote list has three samples but two times, one of them NaN: both the
    // NaN and the missing third entry yield an empty cell.
    QCOMPARE(samplesCsv({0.155, L}, {21.5, L, 19.0}, {1797200707.833922, 1797200708.4575},
                        {1797200707.8345, nan}),
             QStringLiteral("index,side,rtt_ms,lost,time\n"
                            "1,LAN,0.155,0,2026-12-13T22:25:07.834Z\n"
                            "2,LAN,,1,2026-12-13T22:25:08.458Z\n"
                            "1,Remote,21.5,0,2026-12-13T22:25:07.835Z\n"
                            "2,Remote,,1,\n"
                            "3,Remote,19,0,\n"));
    // The provider's hop follows with a side name of its own; its index counts from 1 too.
    QCOMPARE(samplesCsv({0.155}, {21.5, L}, {}, {}, {8.25, L}, {1797200708.0, nan}),
             QStringLiteral("index,side,rtt_ms,lost,time\n"
                            "1,LAN,0.155,0,\n"
                            "1,Remote,21.5,0,\n"
                            "2,Remote,,1,\n"
                            "1,Provider hop,8.25,0,2026-12-13T22:25:08.000Z\n"
                            "2,Provider hop,,1,\n"));
    const struct {
        double seconds;
        const char* text;
    } times[] = {{0.0, "1970-01-01T00:00:00.000Z"}, {-1.0, ""}, {nan, ""},
                 {1e300, ""}, {253402300799.9994, "9999-12-31T23:59:59.999Z"}};
    for (const auto& t : times)
        QCOMPARE(isoTime(t.seconds), QString::fromLatin1(t.text));
}

void InsightTest::csvReadsBackExactly()
{
    // Values chosen because short output would spoil them: 0.1 + 0.2 is not the same double as
    // 0.3, and thirds have no finite decimal form.
    const QList<double> lan{0.1 + 0.2, L, 1.0 / 3.0, 123456.789};
    const QList<double> remote{L, L, 23.4, 2.0 / 3.0 * 100.0};
    // Skipping empty parts drops the piece after the final line break, so the count is the header
    // plus one line for each sample.
    const QStringList lines = samplesCsv(lan, remote).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + lan.size() + remote.size());
    QList<double> readLan;
    QList<double> readRemote;
    for (const QString& line : lines.mid(1)) {
        // Unlike the split into lines, this one keeps empty parts. A lost row would otherwise
        // shrink below five cells and its columns would shift.
        const QStringList cells = line.split(QLatin1Char(','));
        QCOMPARE(cells.size(), 5);
        // A reference, so the append below goes into the right list. The index is checked against
        // that list's size before the row is added, which proves each side counts from 1 without
        // gaps.
        QList<double>& into = cells[1] == QLatin1String("LAN") ? readLan : readRemote;
        QCOMPARE(cells[0].toInt(), int(into.size()) + 1);
        if (cells[3] == QLatin1String("1")) {
            QVERIFY(cells[2].isEmpty());
            into.append(L);
        } else {
            QCOMPARE(cells[3], QStringLiteral("0"));
            bool ok = false;
            into.append(cells[2].toDouble(&ok));
            QVERIFY(ok);
        }
    }
    // Bit for bit, not just close.
    QCOMPARE(readLan.size(), lan.size());
    QCOMPARE(readRemote.size(), remote.size());
    // Plain == is deliberate, since QCOMPARE allows a small relative difference between doubles.
    // The sizes are compared first, so the index stays within both lists.
    for (qsizetype i = 0; i < lan.size(); ++i)
        QVERIFY(readLan[i] == lan[i]);
    for (qsizetype i = 0; i < remote.size(); ++i)
        QVERIFY(readRemote[i] == remote[i]);
}

void InsightTest::csvIgnoresLocale()
{
    // A default-constructed QLocale takes the current default, which is what gets restored. German
    // writes a decimal comma, and in a CSV line that would split 12.5 into two cells.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString csv = samplesCsv({12.5}, {});
    const QString ms = formatMs(12.26);
    // Restored before the comparisons, because a failing QCOMPARE leaves the slot at once and the
    // German default would carry over into later tests.
    QLocale::setDefault(before);
    QCOMPARE(csv, QStringLiteral("index,side,rtt_ms,lost,time\n1,LAN,12.5,0,\n"));
    QCOMPARE(ms, QStringLiteral("12.3 ms"));
}

void InsightTest::json()
{
    // The LAN figures follow from replies 1 and 3: mean 2, and jitter |3 - 1| = 2 across the loss.
    // Remote never answers while the gateway does, so the verdict below is "remote-down" although
    // three pings are too few for other judgements.
    const Insight i = analyze({1, L, 3}, repeated(L, 3));
    const QJsonObject o = insightJson(i);
    // Through text and back, as a script would read it.
    const QJsonObject read = QJsonDocument::fromJson(QJsonDocument(o).toJson()).object();
    QCOMPARE(read, o);

    const QJsonObject lan = read.value(QStringLiteral("lan")).toObject();
    QCOMPARE(lan.value(QStringLiteral("sent")).toInt(), 3);
    QCOMPARE(lan.value(QStringLiteral("replies")).toInt(), 2);
    QCOMPARE(lan.value(QStringLiteral("losses")).toInt(), 1);
    QCOMPARE(lan.value(QStringLiteral("mean")).toDouble(), 2.0);
    QCOMPARE(lan.value(QStringLiteral("jitter")).toDouble(), 2.0);
    QCOMPARE(lan.value(QStringLiteral("longestLossRun")).toInt(), 1);
    QVERIFY(std::abs(lan.value(QStringLiteral("lossPercent")).toDouble() - 100.0 / 3.0) < 1e-9);

    // A side without replies has null figures; without rows, null shares too.
    const QJsonObject remote = read.value(QStringLiteral("remote")).toObject();
    // isNull is false for a key that is not there, so this also checks that absent figures are
    // written as null and not left out.
    for (const char* key : {"mean", "median", "p95", "minimum", "maximum", "jitter"})
        QVERIFY2(remote.value(QLatin1String(key)).isNull(), key);
    QCOMPARE(remote.value(QStringLiteral("lossPercent")).toDouble(), 100.0);
    QVERIFY(read.value(QStringLiteral("extraLatencyMs")).isNull());
    // Here the share itself is null, whereas the all-lost side above has a real 100. A reader of
    // the JSON can thus tell "no pings" from "no replies".
    const QJsonObject empty = insightJson(analyze({}, {})).value(QStringLiteral("lan")).toObject();
    QVERIFY(empty.value(QStringLiteral("lossPercent")).isNull());
    QVERIFY(empty.value(QStringLiteral("lossLowPercent")).isNull());

    const QJsonObject pairs = read.value(QStringLiteral("pairs")).toObject();
    // Only the middle row is lost on both sides. LAN answered in the other two, which leaves them
    // as Remote losses alone.
    QCOMPARE(pairs.value(QStringLiteral("bothLost")).toInt(), 1);
    QCOMPARE(pairs.value(QStringLiteral("onlyRemoteLost")).toInt(), 2);
    QCOMPARE(pairs.value(QStringLiteral("bothReplied")).toInt(), 0);
    QCOMPARE(pairs.value(QStringLiteral("onlyLanLost")).toInt(), 0);
    QCOMPARE(read.value(QStringLiteral("verdict")).toString(), i.verdict);
    QCOMPARE(read.value(QStringLiteral("verdictKind")).toString(), QStringLiteral("remote-down"));
    QCOMPARE(read.value(QStringLiteral("lanTested")).toBool(), true);

    // Even counts on both sides, so the medians are 1.5 and 21.5 and the difference is 20.
    const QJsonObject withLatency = insightJson(analyze({1, 2}, {21, 22}));
    QCOMPARE(withLatency.value(QStringLiteral("extraLatencyMs")).toDouble(), 20.0);
}

void InsightTest::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("ms");
    QTest::addColumn<QString>("percent");
    QTest::newRow("one decimal") << 12.345 << "12.3 ms"
                                 << "12.3%";
    QTest::newRow("rounds up") << 0.96 << "1.0 ms"
                               << "1.0%";
    QTest::newRow("whole") << 20.0 << "20.0 ms"
                           << "20.0%";
    QTest::newRow("negative") << -3.26 << "-3.3 ms"
                              << "-3.3%";
    // Plain rounding to one decimal would leave "-0.0". The sign has to go when the rounded value
    // is zero, but stay for -3.3 in the row above.
    QTest::newRow("no minus zero") << -0.04 << "0.0 ms"
                                   << "0.0%";
    // A NaN passed as a plain number shows the same dash as an absent figure.
    QTest::newRow("not a number") << kNone << "\u2013"
                                  << "\u2013";
}

void InsightTest::format()
{
    QFETCH(double, value);
    QFETCH(QString, ms);
    QFETCH(QString, percent);
    QCOMPARE(formatMs(value), ms);
    QCOMPARE(formatPercent(value), percent);
}

// The name is what files and peers read; the caption is what people read. Each kind has
// its own of both, and the name reads back as its kind.
void InsightTest::everyKindHasOneNameAndOneCaption()
{
    QSet<QString> names;
    QSet<QString> captions;
    // The loop counts through the enum, so it relies on NameNotResolved being the first kind,
    // Clean the last, and no gaps between them. A kind added outside these two would go unchecked.
    for (int k = int(VerdictKind::NameNotResolved); k <= int(VerdictKind::Clean); ++k) {
        const VerdictKind kind = VerdictKind(k);
        const QString name = verdictKindName(kind);
        const QString caption = verdictCaption(kind);
        QVERIFY2(!name.isEmpty() && !caption.isEmpty(), qPrintable(QString::number(k)));
        // The lookup returns an optional, so the expected kind is wrapped as well. An unknown name
        // and a wrong kind both fail here.
        QCOMPARE(verdictKindFromName(name), std::optional<VerdictKind>(kind));
        names.insert(name);
        captions.insert(caption);
    }
    // Both ends belong to the range, hence the + 1. A set drops duplicates, so two kinds sharing a
    // name or a caption would leave it smaller than this number.
    const qsizetype kinds = int(VerdictKind::Clean) - int(VerdictKind::NameNotResolved) + 1;
    QCOMPARE(names.size(), kinds);
    QCOMPARE(captions.size(), kinds);
    QCOMPARE(verdictCaption(VerdictKind::RemoteLoss), QStringLiteral("Loss beyond the router"));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(InsightTest)
#include "tst_insight.moc"

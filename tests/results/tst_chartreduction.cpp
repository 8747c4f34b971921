/*
 * Checks the two calculations behind a chart: thinning a long list of samples to a limited number
 * of points, and choosing an axis range with round ticks. The reduction tests feed generated
 * samples to reduceForDrawing() and compare the points with the samples they came from. The axis
 * tests pass a range to niceAxisScale() and its result on to axisTicks(), since the ticks must
 * agree with the scale that announced them. One axis test expects exact values for ordinary
 * ranges; the other gives extreme or invalid ranges and checks only limits that must hold for any
 * input.
 */
#include "results/AxisScale.h"
#include "results/ChartReduction.h"
#include "results/TestSummary.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Replies between 5 and 45 ms with losses at the given rows.
QList<double> samplesWithLosses(qsizetype count, const QList<qsizetype>& lossRows)
{
    // The fixed seed gives the same samples on every run, so a failing row can be repeated.
    QRandomGenerator random(20260401);
    QList<double> samples;
    samples.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        samples.append(5.0 + random.bounded(40.0));
    // Losses overwrite finished samples, so they do not shift the random values of other rows.
    // Each row must be below count.
    for (const qsizetype row : lossRows)
        samples[row] = kLossSample;
    return samples;
}

} // namespace

class ChartReductionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsAllUpToLimit_data();
    void keepsAllUpToLimit();
    void keepsEveryDipAndExtremes_data();
    void keepsEveryDipAndExtremes();
    void axisScale_data();
    void axisScale();
    void axisScaleStaysBounded_data();
    void axisScaleStaysBounded();
};

void ChartReductionTest::keepsAllUpToLimit_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << 0;
    QTest::newRow("ten") << 10;
    // The limit is inclusive: 2000 samples with a limit of 2000 come back untouched, and 2001 in
    // the next test is the first count to be reduced.
    QTest::newRow("at the limit") << 2000;
}

void ChartReductionTest::keepsAllUpToLimit()
{
    QFETCH(int, count);
    const QList<double> samples = samplesWithLosses(count, {});
    const QList<QPointF> points = reduceForDrawing(samples, 2000);
    QCOMPARE(points.size(), samples.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        QCOMPARE(points[i].x(), double(i));
        QCOMPARE(points[i].y(), samples[i]);
    }
}

void ChartReductionTest::keepsEveryDipAndExtremes_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<qsizetype>>("lossRows");

    QTest::newRow("just above the limit") << 2001 << QList<qsizetype>{0, 1000, 2000};
    QTest::newRow("10,000, losses in a row") << 10000 << QList<qsizetype>{4999, 5000, 5001};
    QTest::newRow("100,000, scattered losses")
        << 100000 << QList<qsizetype>{3, 17, 12345, 50000, 50049, 77777, 99998, 99999};
    // 12347 rows over 1000 buckets is 12.347 each, so buckets cannot all be the same size; losses
    // near both ends would show an edge left out.
    QTest::newRow("uneven buckets") << 12347 << QList<qsizetype>{6, 12340};
}

void ChartReductionTest::keepsEveryDipAndExtremes()
{
    QFETCH(int, count);
    QFETCH(QList<qsizetype>, lossRows);
    const QList<double> samples = samplesWithLosses(count, lossRows);
    const QList<QPointF> points = reduceForDrawing(samples, 2000);

    QVERIFY(points.size() <= 2000);
    // Every point is a real sample at its own row, in row order.
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Comparing with the sample at the point's own row rules out averaged or interpolated
        // values.
        const auto row = qsizetype(points[i].x());
        QCOMPARE(points[i].y(), samples[row]);
        if (i > 0)
            QVERIFY(points[i].x() > points[i - 1].x());
    }
    // A drawn bucket spans at most this many rows, so every loss has a dip drawn that close.
    const double bucketRows = std::ceil(double(count) / 1000.0);
    // With 2000 points allowed, the check reckons with 1000 buckets: 2001 rows give a width of 3,
    // 12347 give 13 and 100000 give 100. Losses closer than that may share a dip, as 50000 and
    // 50049 can.
    for (const qsizetype row : lossRows) {
        const bool dipDrawn = std::any_of(points.cbegin(), points.cend(), [&](const QPointF& p) {
            return p.y() == kLossSample && std::abs(p.x() - double(row)) < bucketRows;
        });
        QVERIFY2(dipDrawn, qPrintable(QStringLiteral("no dip near row %1").arg(row)));
    }
    const double highest = *std::max_element(samples.cbegin(), samples.cend());
    QVERIFY(std::any_of(points.cbegin(), points.cend(),
                        [&](const QPointF& p) { return p.y() == highest; }));
}

void ChartReductionTest::axisScale_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("interval");
    QTest::addColumn<int>("tickCount");
    QTest::addColumn<QString>("format");

    // The range stays exactly as asked; only the ticks are rounded.
    QTest::newRow("replies only") << 0.0 << 37.2 << 6 << false << 0.0 << 37.2 << 10.0 << 4
                                  << QStringLiteral("%.0f");
    // Ticks are multiples of the interval inside the range, not counted from its lower end: -100,
    // -80 and so on up to 20 make seven.
    QTest::newRow("with a loss") << -104.0 << 37.2 << 6 << false << -104.0 << 37.2 << 20.0 << 7
                                 << QStringLiteral("%.0f");
    QTest::newRow("loopback times")
        << 0.0 << 0.063 << 6 << false << 0.0 << 0.063 << 0.01 << 7 << QStringLiteral("%.2f");
    // In doubles 0.3 / 0.1 comes out just below 3, so plain rounding down would lose the tick at
    // 0.3 and count three instead of four.
    QTest::newRow("bound on a tick despite rounding")
        << 0.0 << 0.3 << 4 << false << 0.0 << 0.3 << 0.1 << 4 << QStringLiteral("%.1f");
    QTest::newRow("nothing to show")
        << 0.0 << 0.0 << 6 << false << 0.0 << 1.0 << 0.2 << 6 << QStringLiteral("%.1f");
    // One bound that is not a number discards the other as well: the 5.0 is dropped and the range
    // becomes 0 to 1, as for an empty range at zero.
    QTest::newRow("not a number") << std::nan("") << 5.0 << 6 << false << 0.0 << 1.0 << 0.2 << 6
                                  << QStringLiteral("%.1f");
    QTest::newRow("ten rows") << 0.0 << 9.0 << 6 << true << 0.0 << 9.0 << 2.0 << 5
                              << QStringLiteral("%d");
    QTest::newRow("one row") << 0.0 << 1.0 << 6 << true << 0.0 << 1.0 << 1.0 << 2
                             << QStringLiteral("%d");
    QTest::newRow("thousand rows")
        << 0.0 << 999.0 << 6 << true << 0.0 << 999.0 << 200.0 << 5 << QStringLiteral("%d");
}

void ChartReductionTest::axisScale()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, ticks);
    QFETCH(bool, rows);

    const AxisScale scale = niceAxisScale(low, high, ticks, rows);
    QTEST(scale.minimum, "minimum");
    QTEST(scale.maximum, "maximum");
    QTEST(scale.tickInterval, "interval");
    QTEST(scale.tickCount, "tickCount");
    QTEST(scale.labelFormat, "format");

    // The ticks a chart draws are the ones counted, from the first multiple in the range.
    const QList<double> at = axisTicks(scale);
    QCOMPARE(at.size(), scale.tickCount);
    QVERIFY(!at.isEmpty());
    QCOMPARE(at.first(), scale.firstTick);
    // No earlier multiple may fit in the range. For -104 to 37.2 the first tick is -100, and -120
    // lies below the minimum.
    QVERIFY(scale.firstTick - scale.tickInterval < scale.minimum);
}

void ChartReductionTest::axisScaleStaysBounded_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("rows");

    const double inf = std::numeric_limits<double>::infinity();
    const double most = std::numeric_limits<double>::max();
    // What a crafted file may hold, and what a zoom into it may ask for.
    QTest::newRow("huge round trip") << 0.0 << 1e300 << 6 << false;
    QTest::newRow("one huge value") << 1e300 << 1e300 << 6 << false;
    QTest::newRow("huge both ways") << -1e300 << 1e300 << 6 << false;
    QTest::newRow("largest double") << 0.0 << most << 6 << false;
    QTest::newRow("largest both ways") << -most << most << 6 << false;
    QTest::newRow("zoom far out on a huge value") << 1e16 << 1e16 + 2.0 << 6 << false;
    // Doubles near 1e20 are 16384 apart, so this range spans just four steps, and a smaller tick
    // interval could be lost in rounding.
    QTest::newRow("zoom beyond a double's steps") << 1e20 << 1e20 + 65536.0 << 6 << false;
    QTest::newRow("one more than 1e20") << 1e20 << 1e20 + 1.0 << 6 << false;
    QTest::newRow("equal bounds") << 5.0 << 5.0 << 6 << false;
    QTest::newRow("negative only") << -50.0 << -10.0 << 6 << false;
    QTest::newRow("reversed") << 40.0 << -3.0 << 6 << false;
    QTest::newRow("tiny span") << 0.0 << 1e-320 << 6 << false;
    QTest::newRow("not a number high") << 0.0 << std::nan("") << 6 << false;
    QTest::newRow("infinite") << -inf << inf << 6 << false;
    QTest::newRow("infinite high") << 0.0 << inf << 6 << false;
    QTest::newRow("millions asked for") << 0.0 << 1e9 << 5000000 << false;
    QTest::newRow("no ticks asked for") << 0.0 << 10.0 << 0 << false;
    QTest::newRow("huge row count") << 1.0 << 1e18 << 6 << true;
    QTest::newRow("rows near a huge count") << 1e18 << 1e18 + 1024.0 << 6 << true;
    QTest::newRow("rows at one huge count") << 1e300 << 1e300 << 6 << true;
    // No whole number lies between 1.2 and 1.8, which is why the checks below accept a tick count
    // of zero.
    QTest::newRow("a part of a row") << 1.2 << 1.8 << 6 << true;
}

void ChartReductionTest::axisScaleStaysBounded()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, ticks);
    QFETCH(bool, rows);

    const AxisScale scale = niceAxisScale(low, high, ticks, rows);
    QVERIFY(std::isfinite(scale.minimum) && std::isfinite(scale.maximum));
    // Past 2^53 "one more" rounds back: a range may stay a single value, never turn round.
    QVERIFY(scale.minimum <= scale.maximum);
    QVERIFY2(std::isfinite(scale.tickInterval) && scale.tickInterval > 0.0,
             qPrintable(QString::number(scale.tickInterval)));
    QVERIFY2(scale.tickCount >= 0 && scale.tickCount <= kMaxAxisTicks,
             qPrintable(QString::number(scale.tickCount)));
    // A chart steps from the first tick by the interval: each step must move on.
    QVERIFY(std::isfinite(scale.firstTick));
    // An interval too small for the size of the first tick would be rounded away, and a loop
    // adding it would not end: 1e20 + 1.0 is still 1e20.
    QVERIFY(scale.firstTick + scale.tickInterval > scale.firstTick);
    // This also rules out a span that overflows: from the lowest to the largest double the
    // difference is infinite and would fail here, though both bounds are finite.
    QVERIFY((scale.maximum - scale.minimum) / scale.tickInterval <= kMaxAxisTicks);

    const QList<double> at = axisTicks(scale);
    // Fewer ticks than counted are accepted here, unlike in axisScale(), where the two must be
    // equal.
    QVERIFY(at.size() <= scale.tickCount);
    for (qsizetype i = 0; i < at.size(); ++i) {
        QVERIFY(std::isfinite(at[i]));
        if (i > 0)
            QVERIFY(at[i] > at[i - 1]);
    }
}

QTEST_GUILESS_MAIN(ChartReductionTest)
#include "tst_chartreduction.moc"

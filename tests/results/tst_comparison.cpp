/*
 * Builds pairs of tests from made-up ping samples, runs them through analyze and compareTests, and
 * checks the differences, the change judged for each side, the closing sentence and the JSON form.
 * Samples flow one way: side makes a list of round trips and losses, analyze turns a LAN and a
 * Remote list into an Insight, and compareTests takes two of those, with differences read as
 * second minus first. The tables pin exact wording, so a changed phrase or rounding rule in the
 * results code shows up here. No test leaves state behind for another.
 */
#include "results/Comparison.h"
#include "results/Insight.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// The test tables carry these types as column values, which pass through Qt's meta-type system.
Q_DECLARE_METATYPE(Insight)
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(FigureUnit)

// Two known tests compared: the exact differences, their wording and the sentence.
class TestComparison : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls the slot ending in _data first to fill the table, then runs its partner once
    // per row. Renaming one of the pair without the other breaks that link.
    void formatDifference_data();
    void formatDifference();
    void comparesTwoKnownTests_data();
    void comparesTwoKnownTests();
    void figuresSideBySide();
    void json();
};

namespace {

// count samples: losses lost ones (-100) first, the rest replies of ms.
QList<double> side(int count, int losses, double ms)
{
    QList<double> samples;
    // The losses form one unbroken run at the start: side(100, 1, 20.0) gives -100 followed by 99
    // values of 20. If losses reaches count, no reply is left.
    for (int i = 0; i < count; ++i)
        samples.append(i < losses ? -100.0 : ms);
    return samples;
}

// The reference test: LAN 100 pings at 1 ms, Remote 100 at 20 ms with one lost.
Insight reference()
{
    // The lost Remote ping gives a loss of 1% and leaves the median at 20 ms, since only replies
    // count there.
    return analyze(side(100, 0, 1.0), side(100, 1, 20.0));
}

} // namespace

void TestComparison::formatDifference_data()
{
    // Column names and types must match the QFETCH lines of the test, and each row streams its
    // values in this order.
    QTest::addColumn<double>("difference");
    QTest::addColumn<FigureUnit>("unit");
    QTest::addColumn<QString>("text");

    // A whole result drops its decimal, so 38.0 reads +38 and not +38.0.
    QTest::newRow("ms up") << 38.0 << FigureUnit::Ms << QStringLiteral("+38 ms");
    QTest::newRow("ms down, a decimal") << -12.34 << FigureUnit::Ms << QStringLiteral("-12.3 ms");
    // 1.25 is exact in binary and so a true tie. Rounding half to even would give 1.2 instead.
    QTest::newRow("rounds half away") << 1.25 << FigureUnit::Ms << QStringLiteral("+1.3 ms");
    QTest::newRow("too small to show") << 0.04 << FigureUnit::Ms << QStringLiteral("\u00B10 ms");
    // The sign is chosen after rounding: -0.04 becomes zero and must not read as -0.
    QTest::newRow("small below zero") << -0.04 << FigureUnit::Ms << QStringLiteral("\u00B10 ms");
    // The difference of two percentages is worded in points, since "%" could be taken for a
    // relative change.
    QTest::newRow("points") << 2.1 << FigureUnit::Percent << QStringLiteral("+2.1 points");
    // Only a rounded size of one takes the singular; zero in the next row takes the plural.
    QTest::newRow("one point") << -1.0 << FigureUnit::Percent << QStringLiteral("-1 point");
    QTest::newRow("no points") << 0.0 << FigureUnit::Percent << QStringLiteral("\u00B10 points");
    QTest::newRow("count") << 3.0 << FigureUnit::Count << QStringLiteral("+3");
}

void TestComparison::formatDifference()
{
    QFETCH(double, difference);
    QFETCH(FigureUnit, unit);
    QFETCH(QString, text);
    // The leading :: reaches the free function. Without it the name would find this slot, which
    // takes no arguments.
    QCOMPARE(::formatDifference(difference, unit), text);
}

void TestComparison::comparesTwoKnownTests_data()
{
    QTest::addColumn<Insight>("first");
    QTest::addColumn<Insight>("second");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<Change>("lan");
    QTest::addColumn<Change>("remote");

    // 1000 Remote pings each, so a loss of 1% and one of 3.1% are told apart by their ranges.
    const Insight a = analyze(side(100, 0, 1.0), side(1000, 10, 20.0));
    // 1000 Remote pings with 31 lost: 3.1%, 2.1 points more than 10 in 1000.
    const Insight worse = analyze(side(100, 0, 1.0), side(1000, 31, 58.0));
    // Shared by the rows whose LAN sides have equal medians and no loss, whatever their ping
    // counts.
    const QString sameLan = QStringLiteral("LAN median \u00B10 ms, loss \u00B10 points");

    // 58 - 20 = 38 ms and 3.1 - 1.0 = 2.1 points both count, so the sentence names both.
    QTest::newRow("worse beyond the router")
        << a << worse
        << QStringList{sameLan, QStringLiteral("Remote median +38 ms, loss +2.1 points")}
        << QStringLiteral("The second test is worse on the Remote side (median +38 ms, loss "
                          "+2.1 points).")
        << Change::Same << Change::Worse;
    // Swapping the arguments flips the signs and turns Worse into Better; the wording still speaks
    // of the second test.
    QTest::newRow("better the other way round")
        << worse << a
        << QStringList{sameLan, QStringLiteral("Remote median -38 ms, loss -2.1 points")}
        << QStringLiteral("The second test is better on the Remote side (median -38 ms, loss "
                          "-2.1 points).")
        << Change::Same << Change::Better;
    // The median falls by exactly 10 ms, which already counts, while the loss rises. Opposite
    // directions give Mixed.
    QTest::newRow("faster but losing more")
        << a << analyze(side(100, 0, 1.0), side(1000, 31, 10.0))
        << QStringList{sameLan, QStringLiteral("Remote median -10 ms, loss +2.1 points")}
        << QStringLiteral("The second test is faster but losing more on the Remote side (median "
                          "-10 ms, loss +2.1 points).")
        << Change::Same << Change::Mixed;
    // 29.9 - 20 = 9.9 ms and 1.9 - 1.0 = 0.9 points each stay just below what counts.
    QTest::newRow("alike, just under both thresholds")
        << a << analyze(side(100, 0, 1.0), side(1000, 19, 29.9))
        << QStringList{sameLan, QStringLiteral("Remote median +9.9 ms, loss +0.9 points")}
        << QStringLiteral("The two tests are alike: loss within 1 point and medians within 10 ms "
                          "on each side tested in both.")
        << Change::Same << Change::Same;
    // The LAN median moves by 0.5 ms, so it appears in the lines but not in the sentence. Its loss
    // counts because the ranges are apart: none of 100 reaches up to about 3.7%, 60 of 1000 starts
    // at about 4.7%.
    QTest::newRow("both sides worse")
        << a << analyze(side(1000, 60, 1.5), side(1000, 31, 58.0))
        << QStringList{QStringLiteral("LAN median +0.5 ms, loss +6 points"),
                       QStringLiteral("Remote median +38 ms, loss +2.1 points")}
        << QStringLiteral("The second test is worse on the LAN side (loss +6 points) and worse on "
                          "the Remote side (median +38 ms, loss +2.1 points).")
        << Change::Worse << Change::Worse;
    // At the thresholds: the median counts (every reply alike, so its range is narrow), the
    // extra point of loss does not: 1000 pings cannot tell 1% from 2%.
    QTest::newRow("median at its threshold, loss within the ranges")
        << a << analyze(side(100, 0, 1.0), side(1000, 20, 30.0))
        << QStringList{sameLan, QStringLiteral("Remote median +10 ms, loss +1 point")}
        << QStringLiteral("The second test is worse on the Remote side (median +10 ms). The Remote "
                          "loss differs by +1 point, but with 1000 and 1000 pings its 95% ranges "
                          "(0.5\u20131.8% and 1.3\u20133.1%) overlap: too few pings to tell.")
        << Change::Same << Change::Worse;
    // 1 lost of 10 against 6 of 42: +4.3 points, but nowhere near enough pings to say so.
    QTest::newRow("a short test against a longer one")
        << analyze(side(10, 0, 1.0), side(10, 1, 20.0))
        << analyze(side(42, 0, 1.0), side(42, 6, 20.0))
        << QStringList{sameLan, QStringLiteral("Remote median \u00B10 ms, loss +4.3 points")}
        << QStringLiteral("No clear difference between the two tests. The Remote loss differs by "
                          "+4.3 points, but with 10 and 42 pings its 95% ranges (1.8\u201340.4% "
                          "and 6.7\u201327.8%) overlap: too few pings to tell.")
        << Change::Same << Change::Unclear;
    // Medians 15 ms apart in replies that spread over 90 ms.
    QList<double> spread;
    // Replies of 10, 20 and so on up to 100 ms, with a median of 55. Shifting each by 15 gives 25
    // to 115 with a median of 70.
    for (int i = 0; i < 10; ++i)
        spread.append(10.0 + 10.0 * i);
    QList<double> later;
    for (const double ms : spread)
        later.append(ms + 15.0);
    // 15 ms is over the 10 ms threshold, yet the expected ranges span all ten replies of each side
    // and overlap, so the change is Unclear rather than Worse.
    QTest::newRow("medians apart within the replies' spread")
        << analyze(side(10, 0, 1.0), spread) << analyze(side(10, 0, 1.0), later)
        << QStringList{sameLan, QStringLiteral("Remote median +15 ms, loss \u00B10 points")}
        << QStringLiteral("No clear difference between the two tests. The Remote median differs "
                          "by +15 ms, but with 10 and 10 replies its 95% ranges (10.0\u2013100.0 ms "
                          "and 25.0\u2013115.0 ms) overlap: too few replies for how much they vary.")
        << Change::Same << Change::Unclear;
    // 1 lost of 100 and 10 of 1000 are both 1%, so Remote is the same. The missing LAN side yields
    // no difference line, only a closing remark.
    QTest::newRow("LAN in the first only")
        << a << analyze({}, side(100, 1, 20.0))
        << QStringList{QStringLiteral("Remote median \u00B10 ms, loss \u00B10 points")}
        << QStringLiteral("The two tests are alike: loss within 1 point and medians within 10 ms "
                          "on each side tested in both. The LAN side was tested in the first "
                          "only.")
        << Change::NotComparable << Change::Same;
    // The LAN difference is still listed and judged Same, but without a Remote result on both
    // sides the sentence refuses the comparison as a whole.
    QTest::newRow("no Remote result in the second")
        << a << analyze(side(100, 0, 1.0), {}) << QStringList{sameLan}
        << QStringLiteral("The two tests cannot be compared: the second has no Remote result.")
        << Change::Same << Change::NotComparable;
}

void TestComparison::comparesTwoKnownTests()
{
    QFETCH(Insight, first);
    QFETCH(Insight, second);
    QFETCH(QStringList, lines);
    QFETCH(QString, sentence);
    QFETCH(Change, lan);
    QFETCH(Change, remote);

    // The order of the arguments matters: the first test is the base that the second is measured
    // against.
    const Comparison comparison = compareTests(first, second);
    QCOMPARE(comparison.differenceLines, lines);
    QCOMPARE(comparison.sentence, sentence);
    QCOMPARE(comparison.lan.change, lan);
    QCOMPARE(comparison.remote.change, remote);
}

void TestComparison::figuresSideBySide()
{
    const Comparison comparison =
        compareTests(reference(), analyze(side(100, 0, 1.0), side(1000, 31, 58.0)));
    // Every figure of both sides, LAN first, each with both values.
    QCOMPARE(comparison.figures.size(), 18);
    // The rows are grouped by side, nine for LAN and then nine for Remote.
    QCOMPARE(comparison.figures.first().side, ComparedSide::Lan);
    QCOMPARE(comparison.figures.last().side, ComparedSide::Remote);

    // Looks a row up by side and name, as both sides use the same figure names. No match returns a
    // default-built row instead of ending the test.
    const auto find = [&comparison](ComparedSide side, const QString& name) {
        for (const FigureDifference& row : comparison.figures) {
            if (row.side == side && row.name == name)
                return row;
        }
        return FigureDifference();
    };
    const FigureDifference median = find(ComparedSide::Remote, QStringLiteral("median_ms"));
    QCOMPARE(median.first, std::optional<double>(20.0));
    QCOMPARE(median.second, std::optional<double>(58.0));
    QCOMPARE(median.difference(), std::optional<double>(38.0));
    const FigureDifference loss = find(ComparedSide::Remote, QStringLiteral("loss_percent"));
    QCOMPARE(loss.unit, FigureUnit::Percent);
    QCOMPARE(loss.first, std::optional<double>(1.0));
    QCOMPARE(loss.second, std::optional<double>(3.1));
    // Comparing plain doubles lets QCOMPARE allow for rounding, which comparing two optionals
    // would not.
    QCOMPARE(*loss.difference(), 3.1 - 1.0);
    const FigureDifference sent = find(ComparedSide::Remote, QStringLiteral("sent"));
    // 1000 pings against 100, as a bare count.
    QCOMPARE(sent.difference(), std::optional<double>(900.0));
    const FigureDifference lanJitter = find(ComparedSide::Lan, QStringLiteral("jitter_ms"));
    // LAN replies are all alike in both tests, so both jitters are zero and the difference is
    // present, not absent.
    QCOMPARE(lanJitter.difference(), std::optional<double>(0.0));

    // A side one test lacks has no LAN rows at all when neither has it.
    const Comparison remoteOnly =
        compareTests(analyze({}, side(100, 0, 20.0)), analyze({}, side(100, 0, 21.0)));
    // Only the nine Remote rows remain.
    QCOMPARE(remoteOnly.figures.size(), 9);
    QCOMPARE(remoteOnly.lan.change, Change::NotComparable);
}

void TestComparison::json()
{
    const Comparison comparison =
        compareTests(reference(), analyze(side(100, 0, 1.0), side(1000, 31, 58.0)));
    const QJsonObject object = comparisonJson(comparison);
    QCOMPARE(object.value(QStringLiteral("sentence")).toString(), comparison.sentence);
    // The change is written as a lower-case word, which readers of the JSON depend on.
    QCOMPARE(object.value(QStringLiteral("remote")).toObject().value(QStringLiteral("change")),
             QJsonValue(QStringLiteral("worse")));
    const QJsonArray figures = object.value(QStringLiteral("figures")).toArray();
    QCOMPARE(figures.size(), 18);
    // Nine LAN rows come first, and the median is the fourth Remote row, at index 12. Adding or
    // moving a figure shifts this index.
    const QJsonObject median = figures.at(9 + 3).toObject();
    QCOMPARE(median.value(QStringLiteral("side")).toString(), QStringLiteral("remote"));
    QCOMPARE(median.value(QStringLiteral("figure")).toString(), QStringLiteral("median_ms"));
    QCOMPARE(median.value(QStringLiteral("difference")).toDouble(), 38.0);
    // One line for each side tested in both: LAN and Remote.
    QCOMPARE(object.value(QStringLiteral("differences")).toArray().size(), 2);
}

// Runs with a core application only, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestComparison)
#include "tst_comparison.moc"

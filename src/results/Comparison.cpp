/*
 * Compares two analysed tests side by side, LAN and Remote, and words the outcome for people and
 * as JSON. compareTests first judges each side by its loss and median, then fills a table of
 * figures, a line of differences per comparable side, and last a sentence built from those
 * verdicts. A difference counts as clear only when it reaches its threshold and the two 95% ranges
 * do not overlap. Differences are second minus first throughout, so a positive loss or median
 * means the second test did worse. The functions keep no state between calls apart from a constant
 * table of figures.
 */
#include "results/Comparison.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <functional>

namespace {

// One row of the figure table. name goes out as the JSON figure key, label is the wording for
// display, and value picks the figure out of a side, giving none where the side has no such
// figure.
struct FigureSpec {
    const char* name;
    const char* label;
    FigureUnit unit;
    std::function<std::optional<double>(const SideFigures&)> value;
};

// Lets integer counts share the optional double of the measured figures; a double holds each int
// exactly.
std::optional<double> whole(int value)
{
    return double(value);
}

// Built on the first call and then shared. The order here is the order of the rows within each
// side of the table and the JSON, and a changed name changes the JSON output.
const QList<FigureSpec>& figureSpecs()
{
    static const QList<FigureSpec> specs = {
        {"sent", "Sent", FigureUnit::Count, [](const SideFigures& s) { return whole(s.sent); }},
        {"loss_percent", "Loss", FigureUnit::Percent,
         [](const SideFigures& s) { return std::optional<double>(s.lossPercent); }},
        {"mean_ms", "Mean", FigureUnit::Ms, [](const SideFigures& s) { return s.mean; }},
        {"median_ms", "Median", FigureUnit::Ms, [](const SideFigures& s) { return s.median; }},
        {"p95_ms", "95th percentile", FigureUnit::Ms, [](const SideFigures& s) { return s.p95; }},
        {"min_ms", "Minimum", FigureUnit::Ms, [](const SideFigures& s) { return s.minimum; }},
        {"max_ms", "Maximum", FigureUnit::Ms, [](const SideFigures& s) { return s.maximum; }},
        {"jitter_ms", "Jitter", FigureUnit::Ms, [](const SideFigures& s) { return s.jitter; }},
        {"longest_loss_run", "Longest loss run", FigureUnit::Count,
         [](const SideFigures& s) { return whole(s.longestLossRun); }},
    };
    return specs;
}

// A side with no pings sent counts as untested, so its loss and median are never judged. LAN also
// needs its lanTested flag; Remote has no such flag to check.
bool tested(const Insight& insight, ComparedSide side)
{
    return side == ComparedSide::Lan ? insight.lanTested && insight.lan.sent > 0
                                     : insight.remote.sent > 0;
}

// Returns a reference into insight, not a copy, so it is good only as long as that Insight lives.
const SideFigures& figuresOf(const Insight& insight, ComparedSide side)
{
    return side == ComparedSide::Lan ? insight.lan : insight.remote;
}

// Second minus first: medians of 20 and 58 give +38. If either value is missing there is no
// difference, rather than one measured against zero.
std::optional<double> differenceOf(const std::optional<double>& first,
                                   const std::optional<double>& second)
{
    if (!first || !second)
        return std::nullopt;
    return *second - *first;
}

// How one figure of a side moved: below its threshold, at it but within the uncertainty,
// or clearly up or down.
enum class Move { Small, Unclear, Up, Down };

// Up means the second test lost more. The ranges must be fully apart: 0.0–3.7% against 5.0–12.0%
// is Up, since 3.7 is below 5.0, while ranges that merely touch are Unclear because the test is
// strict.
Move lossMove(const SideFigures& a, const SideFigures& b)
{
    const double loss = b.lossPercent - a.lossPercent;
    // The threshold is applied to the unrounded difference, so a value just under it is Small even
    // if its printed form rounds up to the threshold.
    if (std::abs(loss) < ComparisonThresholds::kLossPoints)
        return Move::Small;
    if (loss > 0 && a.lossHighPercent < b.lossLowPercent)
        return Move::Up;
    if (loss < 0 && b.lossHighPercent < a.lossLowPercent)
        return Move::Down;
    return Move::Unclear;
}

Move medianMove(const SideFigures& a, const SideFigures& b)
{
    const std::optional<double> median = differenceOf(a.median, b.median);
    // A median missing on either side ends here as Small, which is why the later steps may read
    // the difference without another check.
    if (!median || std::abs(*median) < ComparisonThresholds::kMedianMs)
        return Move::Small;
    // Without all four bounds nothing shows that the ranges are apart, so even a large difference
    // stays Unclear and cannot decide the verdict.
    if (!a.medianLow || !a.medianHigh || !b.medianLow || !b.medianHigh)
        return Move::Unclear;
    if (*median > 0 && *a.medianHigh < *b.medianLow)
        return Move::Up;
    if (*median < 0 && *b.medianHigh < *a.medianLow)
        return Move::Down;
    return Move::Unclear;
}

// The side's median and loss differences as "median +38 ms, loss +2.1 points"; with clearOnly,
// only those that count.
QString sideDetails(const SideFigures& first, const SideFigures& second, bool clearOnly = false)
{
    // Without clearOnly each move passes, so the loss is always listed and the median whenever
    // both tests have one. With it, Small and Unclear moves are dropped and the result may be
    // empty.
    const auto counts = [clearOnly](Move move) {
        return !clearOnly || move == Move::Up || move == Move::Down;
    };
    QStringList parts;
    if (const auto median = differenceOf(first.median, second.median);
        median && counts(medianMove(first, second)))
        parts.append(QStringLiteral("median ") + formatDifference(*median, FigureUnit::Ms));
    if (counts(lossMove(first, second)))
        parts.append(QStringLiteral("loss ") +
                     formatDifference(second.lossPercent - first.lossPercent, FigureUnit::Percent));
    return parts.join(QStringLiteral(", "));
}

SideComparison compareSide(const Insight& first, const Insight& second, ComparedSide side)
{
    SideComparison result;
    result.side = side;
    result.testedInFirst = tested(first, side);
    result.testedInSecond = tested(second, side);
    // change keeps its initial value here. The other functions test for NotComparable before they
    // word or list a side's differences.
    if (!result.testedInFirst || !result.testedInSecond)
        return result;
    const SideFigures& a = figuresOf(first, side);
    const SideFigures& b = figuresOf(second, side);
    const Move loss = lossMove(a, b);
    const Move median = medianMove(a, b);
    // Each move holds one value, so worse and better together mean that loss went one way and the
    // median the other. A clear move outranks an unclear one: median Up with loss Unclear is
    // Worse, and Unclear is left for sides where nothing moved clearly.
    const bool worse = loss == Move::Up || median == Move::Up;
    const bool better = loss == Move::Down || median == Move::Down;
    const bool unclear = loss == Move::Unclear || median == Move::Unclear;
    result.change = worse && better ? Change::Mixed
                    : worse         ? Change::Worse
                    : better        ? Change::Better
                    : unclear       ? Change::Unclear
                                    : Change::Same;
    return result;
}

// "worse on the Remote side (median +38 ms)", naming the differences that count; empty for
// no clear change.
QString changePhrase(const SideComparison& compared, const Insight& first, const Insight& second)
{
    const SideFigures& a = figuresOf(first, compared.side);
    const SideFigures& b = figuresOf(second, compared.side);
    const QString where = QStringLiteral(" on the %1 side (%2)")
                              .arg(comparedSideName(compared.side), sideDetails(a, b, true));
    switch (compared.change) {
    case Change::Worse:
        return QStringLiteral("worse") + where;
    case Change::Better:
        return QStringLiteral("better") + where;
    case Change::Mixed: {
        // In Mixed the median has moved clearly one way and the loss the other, so the sign of the
        // median settles both halves of the phrase. Both medians exist in that case, so the
        // fallback of 0.0 is not reached.
        const bool faster = differenceOf(a.median, b.median).value_or(0.0) < 0.0;
        return (faster ? QStringLiteral("faster but losing more")
                       : QStringLiteral("slower but losing less")) +
               where;
    }
    case Change::Same:
    case Change::Unclear:
    case Change::NotComparable:
        break;
    }
    return {};
}

QString percentRange(double low, double high)
{
    return QStringLiteral("%1\u2013%2%")
        .arg(QString::number(low, 'f', 1), QString::number(high, 'f', 1));
}

QString msRange(double low, double high)
{
    return QString::number(low, 'f', 1) + QStringLiteral("\u2013") + formatMs(high);
}

// Why a difference at a threshold does not count: "The Remote loss differs by +4.3 points, but
// with 10 and 42 pings its 95% ranges (1.8–40.4% and 6.7–27.8%) overlap: too few pings to
// tell." One sentence per such figure, LAN first.
QStringList unclearReasons(const SideComparison& compared, const Insight& first,
                           const Insight& second)
{
    // Works from the moves and not from the side's verdict, so a side that is clearly worse by its
    // median can still get a sentence about its unclear loss.
    QStringList reasons;
    if (compared.change == Change::NotComparable)
        return reasons;
    const SideFigures& a = figuresOf(first, compared.side);
    const SideFigures& b = figuresOf(second, compared.side);
    const QString side = comparedSideName(compared.side);
    if (medianMove(a, b) == Move::Unclear) {
        reasons.append(
            QStringLiteral("The %1 median differs by %2, but with %3 and %4 replies its 95% ranges "
                           "(%5 and %6) overlap: too few replies for how much they vary.")
                .arg(side, formatDifference(*differenceOf(a.median, b.median), FigureUnit::Ms))
                .arg(a.replies)
                .arg(b.replies)
                .arg(msRange(a.medianLow.value_or(0), a.medianHigh.value_or(0)),
                     msRange(b.medianLow.value_or(0), b.medianHigh.value_or(0))));
    }
    if (lossMove(a, b) == Move::Unclear) {
        // Each arg call fills the lowest-numbered markers still left, so the calls must follow the
        // numbering. The ranges contain percent signs of their own and go in last, when no later
        // call scans the text again.
        reasons.append(
            QStringLiteral("The %1 loss differs by %2, but with %3 and %4 pings its 95% ranges "
                           "(%5 and %6) overlap: too few pings to tell.")
                .arg(side, formatDifference(b.lossPercent - a.lossPercent, FigureUnit::Percent))
                .arg(a.sent)
                .arg(b.sent)
                .arg(percentRange(a.lossLowPercent, a.lossHighPercent),
                     percentRange(b.lossLowPercent, b.lossHighPercent)));
    }
    return reasons;
}

QString sentenceOf(const Comparison& comparison, const Insight& first, const Insight& second)
{
    // The sentence needs Remote in both tests and stops here without it, even when LAN could be
    // compared. The LAN figures and difference line are still filled in by compareTests.
    if (comparison.remote.change == Change::NotComparable)
        return QStringLiteral("The two tests cannot be compared: %1 has no Remote result.")
            .arg(!comparison.remote.testedInFirst && !comparison.remote.testedInSecond
                     ? QStringLiteral("neither")
                 : comparison.remote.testedInFirst ? QStringLiteral("the second")
                                                   : QStringLiteral("the first"));
    QStringList phrases;
    QStringList reasons;
    // LAN comes before Remote in both the phrases and the reasons. A side that is not comparable
    // adds to neither list.
    for (const SideComparison* side : {&comparison.lan, &comparison.remote}) {
        if (const QString phrase = changePhrase(*side, first, second); !phrase.isEmpty())
            phrases.append(phrase);
        reasons += unclearReasons(*side, first, second);
    }
    // Clear changes take precedence, then unclear ones, and the tests are called alike only when
    // both lists are empty. The reasons follow whichever opening was chosen, so a clear change on
    // one side can be followed by a doubt about the other.
    QString sentence;
    if (!phrases.isEmpty())
        sentence =
            QStringLiteral("The second test is ") + phrases.join(QStringLiteral(" and ")) + u'.';
    else if (!reasons.isEmpty())
        sentence = QStringLiteral("No clear difference between the two tests.");
    else
        sentence = QStringLiteral("The two tests are alike: loss within %1 point and medians "
                                  "within %2 ms on each side tested in both.")
                       .arg(ComparisonThresholds::kLossPoints)
                       .arg(ComparisonThresholds::kMedianMs);
    for (const QString& reason : reasons)
        sentence += u' ' + reason;
    // A LAN side tested once is not comparable and has left no trace in the text so far, so it is
    // mentioned here. Tested in both or in neither, it needs no remark.
    if (comparison.lan.testedInFirst != comparison.lan.testedInSecond)
        sentence += QStringLiteral(" The LAN side was tested in the %1 only.")
                        .arg(comparison.lan.testedInFirst ? QStringLiteral("first")
                                                          : QStringLiteral("second"));
    return sentence;
}

// A missing figure becomes an explicit null, so each row carries the same keys and an absent value
// cannot be taken for zero.
QJsonValue numberJson(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString sideWord(ComparedSide side)
{
    return side == ComparedSide::Lan ? QStringLiteral("lan") : QStringLiteral("remote");
}

// The two flags tell a reader which test lacked the side when change is not-comparable.
QJsonObject sideJson(const SideComparison& side)
{
    return {{QStringLiteral("tested_in_first"), side.testedInFirst},
            {QStringLiteral("tested_in_second"), side.testedInSecond},
            {QStringLiteral("change"), changeName(side.change)}};
}

} // namespace

std::optional<double> FigureDifference::difference() const
{
    return differenceOf(first, second);
}

QString comparedSideName(ComparedSide side)
{
    return side == ComparedSide::Lan ? QStringLiteral("LAN") : QStringLiteral("Remote");
}

// Rounds to tenths before choosing the sign, so the sign and the digits agree: -0.04 becomes zero
// tenths and prints as ±0, not -0. 38.0 prints as +38 and 2.14 as +2.1. A value that is not finite
// also prints as ±0.
QString formatDifference(double difference, FigureUnit unit)
{
    const double tenths = std::round(difference * 10.0);
    QString number;
    if (tenths == 0.0 || !std::isfinite(tenths)) {
        number = QStringLiteral("\u00B10");
    } else {
        number = QString::number(std::abs(tenths) / 10.0, 'f', 1);
        if (number.endsWith(QLatin1String(".0")))
            number.chop(2);
        number.prepend(tenths > 0 ? u'+' : u'-');
    }
    switch (unit) {
    case FigureUnit::Ms:
        return number + QStringLiteral(" ms");
    case FigureUnit::Percent:
        // The singular follows the rounded number: 1.04 gives ten tenths and reads "+1 point".
        return number +
               (std::abs(tenths) == 10.0 ? QStringLiteral(" point") : QStringLiteral(" points"));
    case FigureUnit::Count:
        break;
    }
    return number;
}

// These words go into the JSON, so changing one changes the output. The switch has no default,
// which lets a compiler warn about an enumerator it does not handle.
QString changeName(Change change)
{
    switch (change) {
    case Change::Same:
        return QStringLiteral("same");
    case Change::Better:
        return QStringLiteral("better");
    case Change::Worse:
        return QStringLiteral("worse");
    case Change::Mixed:
        return QStringLiteral("mixed");
    case Change::Unclear:
        return QStringLiteral("unclear");
    case Change::NotComparable:
        break;
    }
    return QStringLiteral("not-comparable");
}

Comparison compareTests(const Insight& first, const Insight& second)
{
    Comparison comparison;
    comparison.lan = compareSide(first, second, ComparedSide::Lan);
    comparison.remote = compareSide(first, second, ComparedSide::Remote);
    for (const ComparedSide side : {ComparedSide::Lan, ComparedSide::Remote}) {
        const bool inFirst = tested(first, side);
        const bool inSecond = tested(second, side);
        // LAN rows are left out when neither test has that side. Remote rows are always listed,
        // with empty values where it was not tested.
        if (side == ComparedSide::Lan && !inFirst && !inSecond)
            continue;
        for (const FigureSpec& spec : figureSpecs()) {
            FigureDifference row;
            row.side = side;
            // QLatin1String reads one byte as one character, so names and labels in the table must
            // stay within Latin-1.
            row.name = QLatin1String(spec.name);
            row.label = QLatin1String(spec.label);
            row.unit = spec.unit;
            // A side tested once still gets its rows, with one value filled and the other empty,
            // and so no difference.
            if (inFirst)
                row.first = spec.value(figuresOf(first, side));
            if (inSecond)
                row.second = spec.value(figuresOf(second, side));
            comparison.figures.append(row);
        }
    }
    for (const SideComparison* side : {&comparison.lan, &comparison.remote}) {
        if (side->change == Change::NotComparable)
            continue;
        // Lists the differences whether or not they count, unlike the sentence, so small ones show
        // up here too.
        comparison.differenceLines.append(
            comparedSideName(side->side) + u' ' +
            sideDetails(figuresOf(first, side->side), figuresOf(second, side->side)));
    }
    // Must follow the two compareSide calls, whose verdicts the sentence is built from.
    comparison.sentence = sentenceOf(comparison, first, second);
    return comparison;
}

QJsonObject comparisonJson(const Comparison& comparison)
{
    QJsonArray figures;
    for (const FigureDifference& row : comparison.figures) {
        // The numbers go out unrounded and without a unit; rounding is left to the text forms.
        figures.append(QJsonObject{{QStringLiteral("side"), sideWord(row.side)},
                                   {QStringLiteral("figure"), row.name},
                                   {QStringLiteral("first"), numberJson(row.first)},
                                   {QStringLiteral("second"), numberJson(row.second)},
                                   {QStringLiteral("difference"), numberJson(row.difference())}});
    }
    return {{QStringLiteral("figures"), figures},
            {QStringLiteral("lan"), sideJson(comparison.lan)},
            {QStringLiteral("remote"), sideJson(comparison.remote)},
            {QStringLiteral("differences"), QJsonArray::fromStringList(comparison.differenceLines)},
            {QStringLiteral("sentence"), comparison.sentence}};
}

QString formatFigureValue(const std::optional<double>& value, FigureUnit unit)
{
    if (!value)
        return QString::fromUtf16(u"\u2013");
    switch (unit) {
    case FigureUnit::Ms:
        return formatMs(value);
    case FigureUnit::Percent:
        return formatPercent(*value);
    case FigureUnit::Count:
        break;
    }
    // Format 'f' with no decimals writes a count in full: 1200000 stays 1200000, where the default
    // format would give 1.2e+06.
    return QString::number(*value, 'f', 0);
}

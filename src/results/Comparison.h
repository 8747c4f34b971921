#pragma once

#include "results/Insight.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Two tests side by side: the first is the reference, the second is compared with it, so a
// difference is second minus first. Pure: figures in, figures and sentences out.

// What counts as a change in the sentence; smaller differences are still listed. A difference
// at or above its threshold counts only when it is also larger than the two tests' uncertainty:
// a loss when the two 95% Wilson intervals of the loss share do not overlap, a median when the
// two medians' 95% intervals (from the order of the replies) do not overlap. Otherwise the side
// has no clear difference, and the sentence says why: too few pings for what they showed.
namespace ComparisonThresholds {
// A point of loss is already a fault on the LAN side (kLanLossPercent), and noticeable beyond.
inline constexpr double kLossPoints = 1.0;
// Medians within 10 ms are the same connection on another day.
inline constexpr double kMedianMs = 10.0;
} // namespace ComparisonThresholds

enum class ComparedSide { Lan, Remote };
enum class FigureUnit { Ms, Percent, Count };

struct FigureDifference {
    ComparedSide side = ComparedSide::Remote;
    QString name;                     // for scripts: "loss_percent", "median_ms", ...
    QString label;                    // for people: "Loss", "Median", ...
    FigureUnit unit = FigureUnit::Ms; // a loss share's difference is in points
    std::optional<double> first;
    std::optional<double> second;
    // second minus first; empty unless both are there.
    std::optional<double> difference() const;
};

// Unclear: a difference at a threshold that the tests' uncertainty cannot tell from none.
enum class Change { Same, Better, Worse, Mixed, Unclear, NotComparable };

struct SideComparison {
    ComparedSide side = ComparedSide::Remote;
    bool testedInFirst = false;
    bool testedInSecond = false;
    Change change = Change::NotComparable;
};

struct Comparison {
    QList<FigureDifference> figures; // LAN rows first (when either test has the side), then Remote
    SideComparison lan;
    SideComparison remote;
    // "Remote median +38 ms, loss +2.1 points", one per side compared, LAN first.
    QStringList differenceLines;
    // One sentence on what changed: "The second test is worse on the Remote side (median
    // +38 ms, loss +2.1 points)."
    QString sentence;
};

Comparison compareTests(const Insight& first, const Insight& second);

// "LAN" or "Remote".
QString comparedSideName(ComparedSide side);
// A figure as the comparison shows it: "38.2 ms", "2.1%", "300", a dash for none.
QString formatFigureValue(const std::optional<double>& value, FigureUnit unit);
// "+38 ms", "-2.1 points", "+1 point", "±0 ms", "+3": one decimal, without a trailing ".0".
QString formatDifference(double difference, FigureUnit unit);
// "change" words for scripts: "same", "better", "worse", "mixed", "unclear", "not-comparable".
QString changeName(Change change);
// The comparison for scripts: each figure with both values and the difference, the lines
// and the sentence.
QJsonObject comparisonJson(const Comparison& comparison);

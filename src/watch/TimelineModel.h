#pragma once

#include "results/AxisScale.h"
#include "watch/WatchMinute.h"
#include "watch/WatchRecord.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// A watch's timeline as both the window and the report draw it: the minutes of a span
// reduced into columns, the value axis, local-time ticks, and where episodes, gaps and
// gateway changes fall. No painting here: each front turns columns into its own pixels or
// points, so the screen and the paper show the same columns.

// The one order of the sides wherever a watch is drawn, as in the figures and the minutes.
inline constexpr std::array<WatchSide, kWatchSides> kTimelineSideOrder{
    WatchSide::Lan, WatchSide::Remote, WatchSide::Provider};

// A side's colour, 0xRRGGBB (results/SeriesStyle).
unsigned timelineSideRgb(WatchSide side);

// The sides that sent requests in these minutes, in kTimelineSideOrder: those a timeline
// draws, so the provider's hop only when it has figures.
QList<WatchSide> timelineSides(const QList<WatchMinute>& minutes);

// What one column shows of one side: the minutes whose middle falls in it, reduced.
struct TimelineColumn {
    int column = 0;      // from the left edge; -1 or the width for a neighbour just outside
    qint64 firstMs = 0;  // start of its first minute
    qint64 lastMs = 0;   // start of its last
    qint64 requests = 0; // sums over its minutes
    qint64 losses = 0;
    double worstLossShare = 0.0;    // of the minute that lost the largest share of its requests
    std::optional<double> medianMs; // median of the minutes' medians
    std::optional<double> p5Ms;     // lowest 5th percentile
    std::optional<double> p95Ms;    // highest 95th percentile

    // Lost over sent, pooled from the counts of its minutes.
    double lossShare() const;
    // The height of its loss mark, 0 to 1 of the strip: in proportion to the share, full from
    // kFullLossMarkShare, and never below kSmallestLossMark when anything was lost, so one
    // lost ping in a week still shows and a minute without a reply stands out.
    double lossMark() const;
};

inline constexpr double kFullLossMarkShare = 0.10;
inline constexpr double kSmallestLossMark = 0.3;

// A side's median line over [fromMs, toMs] drawn width columns wide, as pieces of columns
// in time order. A piece never joins two minutes across a missing minute, a minute without
// a reply or a gap.
QList<QList<TimelineColumn>> timelineLine(const QList<WatchMinute>& minutes,
                                          const QList<WatchGap>& gaps, WatchSide side,
                                          qint64 fromMs, qint64 toMs, int width);
// Every minute of a side that sent requests in [fromMs, toMs], reduced per column: what the
// loss strip and the tooltip show.
QList<TimelineColumn> timelineColumns(const QList<WatchMinute>& minutes, WatchSide side,
                                      qint64 fromMs, qint64 toMs, int width);

// A tick of the time axis, on a whole local step (midnight, the hour, a quarter ...), so a
// change of summer time moves no label off its hour.
struct TimelineTick {
    qint64 ms = 0;
    QString label;       // "20:15", or the day ("Mon 14 Dec") for steps of days
    QString date;        // steps within a day: the day, under its first tick in the span
    qint64 labelMs = 0;  // where the label stands: a day's name over its middle
    bool line = true;    // false: only a label (the day before the first midnight)
    bool midnight = false;
};

struct TimelineTicks {
    QList<TimelineTick> ticks;
    qint64 stepMinutes = 0;
    bool byDays() const { return stepMinutes >= 24 * 60; }
};

// The date as every timeline writes it, and the time.
QString timelineDayText(qint64 ms);
QString timelineTimeText(qint64 ms);

// The finest whole local step whose labels, textWidth wide plus spacing, fit [fromMs, toMs]
// drawn width wide (any unit, the same for all three).
TimelineTicks timelineTicks(qint64 fromMs, qint64 toMs, double width,
                            const std::function<double(const QString&)>& textWidth,
                            double spacing);

// A stretch to draw: an episode as far as it is known, a gap, a gateway change (no width).
struct TimelineSpan {
    qint64 fromMs = 0;
    qint64 toMs = 0;
    bool mark = false; // a moment, not a stretch: a change, a clock set back
};

class TimelineModel {
public:
    TimelineModel() = default;
    // The watch over [fromMs, toMs] in width columns. openEndMs is where an episode that
    // may go on and has no bad minute known is drawn to (the watch's end so far).
    TimelineModel(const QList<WatchMinute>& minutes, const QList<WatchEpisode>& episodes,
                  const QList<WatchGap>& gaps, const QList<NetworkChange>& changes,
                  qint64 fromMs, qint64 toMs, int width, qint64 openEndMs);

    qint64 fromMs() const { return m_fromMs; }
    qint64 toMs() const { return m_toMs; }
    int width() const { return m_width; }
    double msPerColumn() const;
    // Where a moment falls, in columns from the left edge (fractions within a column).
    double xOf(qint64 ms) const;

    // The sides that sent requests in the watch, in kTimelineSideOrder.
    const QList<WatchSide>& sides() const { return m_sides; }
    const QList<TimelineColumn>& columns(WatchSide side) const;
    const QList<QList<TimelineColumn>>& line(WatchSide side) const;
    // Where a column's point of the line stands, in columns: a column of one minute at that
    // minute's middle, wider columns at their middle.
    double pointOf(const TimelineColumn& column) const;
    // Round trips from 0 to a top on a tick: the highest median and most minutes' 95th
    // percentile fit; the rare outlier does not flatten the rest.
    const AxisScale& values() const { return m_values; }
    bool anyLoss() const { return m_anyLoss; }

    const QList<TimelineSpan>& episodes() const { return m_episodes; }
    const QList<TimelineSpan>& gaps() const { return m_gaps; }
    const QList<TimelineSpan>& changes() const { return m_changes; }

    TimelineTicks ticks(const std::function<double(const QString&)>& textWidth,
                        double spacing) const;

private:
    qint64 m_fromMs = 0;
    qint64 m_toMs = 1;
    int m_width = 0;
    QList<WatchSide> m_sides;
    std::array<QList<TimelineColumn>, kWatchSides> m_columns;
    std::array<QList<QList<TimelineColumn>>, kWatchSides> m_lines;
    AxisScale m_values;
    bool m_anyLoss = false;
    QList<TimelineSpan> m_episodes;
    QList<TimelineSpan> m_gaps;
    QList<TimelineSpan> m_changes;
};

// Where an episode is drawn to: its end, or its last bad minute while it goes on, or
// (kept by an older build) openEndMs.
qint64 timelineEpisodeEnd(const WatchEpisode& episode, qint64 openEndMs);

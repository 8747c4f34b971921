#pragma once

#include "watch/WatchSummary.h"

#include <QList>
#include <QRectF>

#include <array>
#include <optional>

class QFont;
class QPainter;

// A watch's timeline on a wall-clock axis in local time. A week has ten thousand minutes and
// a printed line room for about a thousand columns: the minutes are taken together into
// columns, each kept so that drawing it shows what drawing each of its minutes would (the
// extremes of the medians and of the band, every loss).
namespace ReportWatchChart {

// One side over one column.
struct SideColumn {
    qint64 requests = 0;
    qint64 losses = 0;
    // Over the column's minutes with a reply: the lowest and the highest median (drawn in the
    // order they came), the lowest 5th and the highest 95th percentile.
    std::optional<double> lowMedian;
    std::optional<double> highMedian;
    bool lowFirst = true;
    std::optional<double> lowP5;
    std::optional<double> highP95;
    // The first and the last minute with a reply; whole when none between them lacks one.
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    bool whole = true;

    bool hasReply() const { return lowMedian.has_value(); }
};

struct Timeline {
    qint64 startMs = 0; // whole minutes
    qint64 endMs = 0;
    qint64 minutesPerColumn = 1;
    qsizetype columns = 0;
    // A list of columns per side; empty for a side that sent no request.
    std::array<QList<SideColumn>, kWatchSides> sides;

    qint64 columnStartMs(qsizetype column) const
    {
        return startMs + qint64(column) * minutesPerColumn * 60'000;
    }
};

// The watch's minutes in at most maxColumns columns, each of a whole number of minutes.
Timeline timeline(const LoadedWatch& watch, qsizetype maxColumns);

// Whether a side's line runs on from one column with replies to the next one with replies:
// never across a minute without a reply.
bool joins(const SideColumn& from, const SideColumn& to);

// The per-minute median of each side as lines over their 5th-95th percentile band,
// episodes shaded, gaps hatched, and the lost requests as red marks under the plot.
void drawWatch(QPainter& painter, const QRectF& area, const LoadedWatch& watch, const QFont& font,
               double unit);

} // namespace ReportWatchChart

#pragma once

#include "watch/TimelineModel.h"
#include "watch/WatchSummary.h"

#include <QRectF>

class QFont;
class QPainter;

// A watch's timeline on paper, from the same model the window paints. A week has ten
// thousand minutes and a printed line room for about a thousand columns: the model takes
// them together into columns of whole minutes, each showing what its minutes would (the
// band as far as their extremes, every loss).
namespace ReportWatchChart {

// The watch's minutes from its start to its end in at most maxColumns columns, each of a
// whole number of minutes: the model's span runs on to the end of its last column.
TimelineModel timeline(const LoadedWatch& watch, qsizetype maxColumns);

// The per-minute median of each side as lines over their 5th-95th percentile band,
// episodes shaded, gaps hatched, and the lost requests as red marks under the plot.
// Returns the model drawn.
TimelineModel drawWatch(QPainter& painter, const QRectF& area, const LoadedWatch& watch,
                        const QFont& font, double unit);

} // namespace ReportWatchChart

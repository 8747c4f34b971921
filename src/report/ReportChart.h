#pragma once

#include "results/AxisScale.h"
#include "results/SeriesStyle.h"
#include "savedtest/SavedTest.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>

#include <optional>
#include <utility>

class QFont;
class QFontMetricsF;
class QPainter;

// The report's charts, drawn as vector graphics straight into a painter: a PDF keeps every
// line and label as drawing and text, sharp at any zoom. unit is the painter's device units
// per typographic point, so the charts look the same at any resolution.
namespace ReportChart {

// The look every chart of the report shares, the watch's timeline too.
inline const QColor kTextColour(SeriesStyle::kPaperTextRgb);
inline const QColor kGridColour(SeriesStyle::kPaperGridRgb);
inline const QColor kFrameColour(SeriesStyle::kPaperFrameRgb);
inline const QColor kStripColour(SeriesStyle::kPaperStripRgb);
inline constexpr int kValueTicks = 5;
inline constexpr double kHeadroom = 0.04;

// A tick's label in the scale's printf format, as the window's axes take it.
QString tickLabel(const AxisScale& scale, double value);
double labelWidth(const QFontMetricsF& metrics, const AxisScale& scale);
// Horizontal grid lines with their labels left of the plot.
void drawValueAxis(QPainter& painter, const QRectF& plot, const AxisScale& scale,
                   const QFontMetricsF& metrics, double unit);
void drawFrame(QPainter& painter, const QRectF& plot, double unit);
// A swatch and a name per entry, left to right from at; legendWidth is what they take.
void drawLegend(QPainter& painter, QPointF at, const QList<std::pair<QColor, QString>>& entries,
                const QFontMetricsF& metrics, double unit);
double legendWidth(const QList<std::pair<QColor, QString>>& entries, const QFontMetricsF& metrics,
                   double unit);

// A stretch of pings with a name, shaded behind the lines: the phases of a test under load.
struct Band {
    QString name;
    double firstPing = 1; // numbered from 1
    double lastPing = 1;
};
// The phases of a test under load as bands; none for a normal test.
QList<Band> loadBands(const AnalysedTest& test);

// One test: both sides' round trips by ping number, in the series colours, replies as
// lines over a light fill and lost pings as marks in a strip under the plot. With
// intervalMs (a test under load, its pings that far apart) the axis is the seconds since
// the first ping, as the phases are timed; the bands keep their ping numbers.
void drawTest(QPainter& painter, const QRectF& area, const TestSummary& summary, const QFont& font,
              double unit, const QList<Band>& bands = {}, int intervalMs = 0);
// The ping interval of a test under load; 0 for a normal test.
int loadIntervalMs(const AnalysedTest& test);

// A period: per test, each side's median round trip (upper plot) and loss (lower plot),
// each test where its start falls on a time axis.
void drawTrend(QPainter& painter, const QRectF& area, const QList<AnalysedTest>& tests,
               const QFont& font, double unit);

// Where each test sits on the trend's time axis, as a share of the span from the earliest
// start (0) to the latest (1); 0.5 when all started together; none for a test without a
// start time, which cannot be placed.
QList<std::optional<double>> trendPlaces(const QList<AnalysedTest>& tests);

// Labels for a time axis from first to last: at most `most` ticks on round local times
// (every 1, 2, 5, 10, 15 or 30 minutes, 1, 2, 3, 6 or 12 hours, or whole days), each with its
// local time as "MM-dd HH:mm" ("MM-dd" for whole days).
struct TimeTick {
    QDateTime at;
    QString label;
};
QList<TimeTick> timeTicks(const QDateTime& first, const QDateTime& last, int most);

} // namespace ReportChart

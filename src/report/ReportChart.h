#pragma once

#include "results/AxisScale.h"
#include "results/SeriesStyle.h"
#include "savedtest/SavedTest.h"

#include <QColor>
#include <QList>
#include <QRectF>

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
// lines over a light fill and lost pings as marks in a strip under the plot.
void drawTest(QPainter& painter, const QRectF& area, const TestSummary& summary, const QFont& font,
              double unit, const QList<Band>& bands = {});

// A period: per test, each side's median round trip (upper plot) and loss (lower plot).
void drawTrend(QPainter& painter, const QRectF& area, const QList<AnalysedTest>& tests,
               const QFont& font, double unit);

} // namespace ReportChart

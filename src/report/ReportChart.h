#pragma once

#include "savedtest/SavedTest.h"

#include <QList>
#include <QRectF>

class QFont;
class QPainter;

// The report's charts, drawn as vector graphics straight into a painter: a PDF keeps every
// line and label as drawing and text, sharp at any zoom. unit is the painter's device units
// per typographic point, so the charts look the same at any resolution.
namespace ReportChart {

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

/*
 * Drives the chart widget through complete results and checks what it then shows: its series,
 * axes, titles and tooltip text, and in places the very pixels it paints. Most tests follow one
 * path: summarize() turns rows of text into a title and two arrays, ShowResultChart() draws them,
 * settle() lets the layout finish, and then the chart is queried or grabbed. The order matters
 * wherever a value is mapped to a pixel, because positions hold only after layout. Helpers map
 * values to view coordinates and imitate the mouse, so that zooming and tooltips are tested as a
 * user meets them.
 */
#include "results/AxisScale.h"
#include "results/TestSummary.h"
#include "ui/ResultChart.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

namespace {

// The chart area of the window at its minimum size.
constexpr QSize kMinimumChartSize(800, 510);
// The tests that look below the plot keep this many pixels free at the bottom of the chart: with a
// height of 510, whatever the chart draws must end by y = 495.
constexpr int kStatusLineHeight = 15;

// Pens, legend markers and loss marks are compared with these exact values, so a change of shade
// in the chart has to be made here too.
const QColor kGreen(0x00, 0xFF, 0x00);
const QColor kBlue(0x00, 0x00, 0xFF);

// Gives the series in the order the chart holds them, which the tests rely on: index 0 is LAN,
// index 1 is Remote. A series of another kind would come through as a null entry and still count,
// so a size of 2 also shows that the chart holds no further series.
QList<QLineSeries*> lineSeries(const ResultChart& chart)
{
    QList<QLineSeries*> lines;
    const QList<QAbstractSeries*> all = chart.chart()->series();
    for (QAbstractSeries* series : all)
        lines.append(qobject_cast<QLineSeries*>(series));
    return lines;
}

// Returns null unless there is exactly one axis in that direction and it is a value axis. A second
// axis left over from an earlier result therefore makes the callers' null checks fail instead of
// being passed over.
QValueAxis* valueAxis(const ResultChart& chart, Qt::Orientation orientation)
{
    const QList<QAbstractAxis*> axes = chart.chart()->axes(orientation);
    return axes.size() == 1 ? qobject_cast<QValueAxis*>(axes.first()) : nullptr;
}

// Lays the chart out at its size and lets it paint, as the window would.
void settle(ResultChart& chart)
{
    // The chart must already be visible, which ShowResultChart() sees to; a hidden widget is never
    // exposed and the wait would time out. A failure is recorded here but returns from this helper
    // alone, and the calling test runs on.
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // One pass may not be enough, since handling a layout event can post further layout or paint
    // events; the extra passes let those run before anything is measured.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The title as the chart lays it out, or empty when there is none.
QString shownTitle(const ResultChart& chart)
{
    // Reads the text item in the scene rather than the title property, so that it sees what is
    // really laid out, with line breaks or shortening. Axis labels are text items as well; the
    // "LAN:" prefix tells the title apart, so a test that uses this must pass a title that starts
    // that way.
    const QList<QGraphicsItem*> items = chart.scene()->items();
    for (QGraphicsItem* item : items) {
        const auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible() && text->toPlainText().startsWith(QStringLiteral("LAN:")))
            return text->toPlainText();
    }
    return {};
}

void saveScreenshot(ResultChart& chart, const QString& name)
{
    // The folder is a macro that the build must define as a string literal. mkpath() also succeeds
    // when the folder already exists, so several tests can write to it in any order.
    const QString folder = QStringLiteral(VANTREL_SCREENSHOTS);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(chart.grab().save(folder + QLatin1Char('/') + name));
}

// A realistic test of ten pings per side: a LAN loss, two Remote losses.
struct Fixture {
    // The losses sit at index 2 here and at indexes 3 and 6 below. Pings are numbered from 1, so
    // they are LAN ping 3 and Remote pings 4 and 7, the numbers that the tooltip and loss strip
    // tests expect. Moving a row means changing those tests.
    QStringList lanRows{QStringLiteral("1.234"),       QStringLiteral("0.981"),
                        QStringLiteral("Packet Loss"), QStringLiteral("2.5"),
                        QStringLiteral("1.05"),        QStringLiteral("1.3"),
                        QStringLiteral("0.9"),         QStringLiteral("1.4"),
                        QStringLiteral("3.875"),       QStringLiteral("1.1")};
    QStringList remoteRows{QStringLiteral("18.5"),        QStringLiteral("21.25"),
                           QStringLiteral("19"),          QStringLiteral("Packet Loss"),
                           QStringLiteral("35.125"),      QStringLiteral("20.5"),
                           QStringLiteral("Packet Loss"), QStringLiteral("22"),
                           QStringLiteral("18.75"),       QStringLiteral("19.5")};
};

} // namespace

// Qt Test runs the private slots in the order declared and uses a slot ending in _data to feed the
// rows of the one with the same name. Each test builds its own chart, so none depends on a chart
// left by another.
class ResultChartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hiddenAtCreation();
    void seriesNamesOrderAndColours();
    void pointsAreTheArrays();
    void manyPointsAreReduced();
    void titleTextAndColour();
    void valueAxisRange_data();
    void valueAxisRange();
    void remoteOnlyKeepsLanSeries();
    void resetForTest();
    void resetForFile();
    void nextResultShowsOnlyItsOwnAxes();
    void fillsKeepBothSidesVisible_data();
    void fillsKeepBothSidesVisible();
    void longestTitleStaysReadable();
    void clearOfStatusLine();
    void axesAreTitledAndPingsNumberedFromOne();
    void pointTextNamesThePingUnderThePointer();
    void underLoadTheAxisIsSecondsSinceTheStart();
    void tooltipFollowsTheRealPointer();
    void lossStripMarksEveryLostPing();
    void zoomWithTheMouseAndBack();
    void zoomIntoCraftedValuesKeepsTicksBounded_data();
    void zoomIntoCraftedValuesKeepsTicksBounded();
    void screenshots();
};

void ResultChartTest::hiddenAtCreation()
{
    // The chart is made as a child before its window is shown. Qt shows such children along with
    // the parent unless they were hidden explicitly, so this order is what proves that the chart
    // hides itself. The window owns the chart and deletes it.
    QWidget window;
    auto* chart = new ResultChart(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!chart->isVisible());
    QVERIFY(chart->seriesNames().isEmpty());
    QCOMPARE(chart->titleText(), QString());
    QVERIFY(chart->chart()->legend()->isVisible());
    QCOMPARE(chart->chart()->backgroundBrush().color(), QColor(0xFF, 0xFF, 0xFF));
    QCOMPARE(chart->chart()->titleFont().pointSize(), 11);
}

void ResultChartTest::seriesNamesOrderAndColours()
{
    const Fixture data;
    const TestSummary summary = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);

    QCOMPARE(chart.seriesNames(), (QStringList{QStringLiteral("LAN"), QStringLiteral("Remote")}));
    const QList<QLineSeries*> lines = lineSeries(chart);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0]->pen().color(), kGreen);
    QCOMPARE(lines[1]->pen().color(), kBlue);

    const QList<QLegendMarker*> markers = chart.chart()->legend()->markers();
    QCOMPARE(markers.size(), 2);
    QCOMPARE(markers[0]->label(), QStringLiteral("LAN"));
    QCOMPARE(markers[1]->label(), QStringLiteral("Remote"));
    QCOMPARE(markers[0]->brush().color(), kGreen);
    QCOMPARE(markers[1]->brush().color(), kBlue);

    // Both share the one pair of axes.
    QValueAxis* x = valueAxis(chart, Qt::Horizontal);
    QValueAxis* y = valueAxis(chart, Qt::Vertical);
    QVERIFY(x && y);
    // With exactly two axes attached, and those the shared ones, both lines are drawn to the same
    // scale. A second pair would let 1 ms on one side and 20 ms on the other appear at the same
    // height.
    for (QLineSeries* line : lines) {
        QCOMPARE(line->attachedAxes().size(), 2);
        QVERIFY(line->attachedAxes().contains(x));
        QVERIFY(line->attachedAxes().contains(y));
    }
}

void ResultChartTest::pointsAreTheArrays()
{
    const Fixture data;
    const TestSummary summary = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);

    const QList<QLineSeries*> lines = lineSeries(chart);
    QCOMPARE(lines.size(), 2);
    const QList<const QList<double>*> arrays{&summary.PingLoc, &summary.PingRemote};
    // The same index picks the drawn series and its source array, so the two lists must keep the
    // order LAN, Remote. The sizes are compared first, which keeps at(i) in range and shows that a
    // short result is drawn without dropping points.
    for (int s = 0; s < 2; ++s) {
        const QList<QPointF> points = lines[s]->points();
        QCOMPARE(points.size(), arrays[s]->size());
        for (qsizetype i = 0; i < points.size(); ++i) {
            QCOMPARE(points[i].x(), double(i + 1)); // ping numbers, from 1
            QCOMPARE(points[i].y(), arrays[s]->at(i));
        }
    }
}

void ResultChartTest::manyPointsAreReduced()
{
    QList<double> lan(100000, 1.5);
    QList<double> remote(5000, 20.0);
    // A single loss among 100,000 samples is what a plain "take every nth point" would most likely
    // skip. Both sides get one, at indexes 77777 and 4321, and each must still be among the at
    // most 2000 points drawn.
    lan[77777] = kLossSample;
    remote[4321] = kLossSample;
    ResultChart chart;
    chart.ShowResultChart(QStringLiteral("LAN: many"), &lan, &remote);

    const QList<QLineSeries*> lines = lineSeries(chart);
    QCOMPARE(lines.size(), 2);
    const QList<const QList<double>*> arrays{&lan, &remote};
    for (int s = 0; s < 2; ++s) {
        const QList<QPointF> points = lines[s]->points();
        QVERIFY(points.size() <= 2000);
        QVERIFY(std::any_of(points.cbegin(), points.cend(),
                            [](const QPointF& p) { return p.y() == kLossSample; }));
        // Every point drawn must be a real sample at its own ping number, not an average of its
        // neighbours. Ping numbers start at 1, so a point at x = 77778 is checked against index
        // 77777, the lost one.
        for (const QPointF& p : points)
            QCOMPARE(p.y(), arrays[s]->at(qsizetype(p.x()) - 1));
    }
    // The arrays themselves keep every sample; the x axis spans all rows.
    QCOMPARE(lan.size(), 100000);
    QVERIFY(valueAxis(chart, Qt::Horizontal)->max() >= 100000.0);
}

void ResultChartTest::titleTextAndColour()
{
    const Fixture data;
    const TestSummary summary = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);

    QCOMPARE(chart.titleText(), summary.text);
    QCOMPARE(chart.chart()->titleBrush().color(), kBlue);
    QVERIFY(chart.isVisible());
}

void ResultChartTest::valueAxisRange_data()
{
    QTest::addColumn<QList<double>>("lan");
    QTest::addColumn<QList<double>>("remote");
    QTest::addColumn<bool>("belowZero");

    // The four rows cover the cases for the lower end of the axis: no loss, a loss on the LAN, a
    // loss on the Remote side with no LAN samples at all, and nothing but losses. A single loss on
    // either side is enough to take the axis below zero.
    QTest::newRow("replies only") << QList<double>{1.5, 2.0, 0.9} << QList<double>{20.0, 31.5}
                                  << false;
    QTest::newRow("LAN loss") << QList<double>{1.5, kLossSample, 0.9} << QList<double>{20.0}
                              << true;
    QTest::newRow("remote loss only")
        << QList<double>{} << QList<double>{20.0, kLossSample} << true;
    QTest::newRow("every packet lost")
        << QList<double>{kLossSample} << QList<double>{kLossSample, kLossSample} << true;
}

void ResultChartTest::valueAxisRange()
{
    QFETCH(QList<double>, lan);
    QFETCH(QList<double>, remote);
    QFETCH(bool, belowZero);

    ResultChart chart;
    chart.ShowResultChart(QStringLiteral("LAN: axis"), &lan, &remote);
    QValueAxis* y = valueAxis(chart, Qt::Vertical);
    QVERIFY(y);
    if (belowZero) {
        // The comparison is strict, so the lowest point lies inside the plot and not on its edge.
        // Without a loss the axis starts at exactly zero instead and wastes no height on negative
        // values.
        QVERIFY2(y->min() < kLossSample, qPrintable(QString::number(y->min())));
    } else {
        QCOMPARE(y->min(), 0.0);
    }
    // Starting from zero matters when every packet was lost: the samples are then all below zero,
    // the highest stays 0, and the axis must still reach up to it.
    double highest = 0.0;
    for (const double v : lan + remote)
        highest = std::max(highest, v);
    QVERIFY(y->max() >= highest);
    QVERIFY(y->max() > y->min());
    QVERIFY(y->tickCount() >= 2);
}

void ResultChartTest::remoteOnlyKeepsLanSeries()
{
    const Fixture data;
    // An empty LAN list stands for a test that pinged only the Remote side. The LAN series is
    // still added, with no points, so the names, colours and index 1 for Remote stay the same as
    // in a two-sided result.
    const TestSummary summary = summarize({}, data.remoteRows);
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
    settle(chart);

    QCOMPARE(chart.seriesNames(), (QStringList{QStringLiteral("LAN"), QStringLiteral("Remote")}));
    const QList<QLineSeries*> lines = lineSeries(chart);
    QCOMPARE(lines[0]->count(), 0);
    QCOMPARE(lines[1]->count(), 10);
    const QList<QLegendMarker*> markers = chart.chart()->legend()->markers();
    QCOMPARE(markers.size(), 2);
    QCOMPARE(markers[0]->label(), QStringLiteral("LAN"));
    QVERIFY(markers[0]->isVisible());
}

void ResultChartTest::resetForTest()
{
    const Fixture data;
    const TestSummary summary = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
    QVERIFY(chart.isVisible());

    // This reset clears the chart for a coming test: it hides the chart and removes the series
    // together with their legend markers. If old series were left behind, the next
    // ShowResultChart() would add to them and the chart would hold four.
    chart.resetForTest();
    QVERIFY(!chart.isVisible());
    QVERIFY(chart.seriesNames().isEmpty());
    QVERIFY(chart.chart()->legend()->markers().isEmpty());
    QCOMPARE(chart.Mode(), 0);

    // The next completion draws exactly its own two series.
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
    QCOMPARE(chart.seriesNames(), (QStringList{QStringLiteral("LAN"), QStringLiteral("Remote")}));
    QVERIFY(chart.isVisible());
}

void ResultChartTest::resetForFile()
{
    const Fixture data;
    const TestSummary summary = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);

    // Unlike resetForTest(), this reset takes away the series but leaves the chart on screen with
    // its title and title colour as they were.
    chart.resetForFile();
    QVERIFY(chart.isVisible());
    QVERIFY(chart.seriesNames().isEmpty());
    QCOMPARE(chart.titleText(), summary.text);
    QCOMPARE(chart.chart()->titleBrush().color(), kBlue);
}

void ResultChartTest::nextResultShowsOnlyItsOwnAxes()
{
    // Rows 0 to 9 first, then rows 0 to 10,000 by thousands: no "9" may stay on screen.
    const Fixture data;
    const TestSummary first = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(first.text, &first.PingLoc, &first.PingRemote);
    settle(chart);

    // With 10,001 samples the axis runs far enough for a tick at 10000, while the first result,
    // ending at ping 10, has no such label. Its presence shows that the new axis was laid out, and
    // so that the missing "9" is not due to a blank chart.
    const QList<double> lan(10001, 1.5);
    const QList<double> remote(10001, 20.0);
    chart.resetForTest();
    chart.ShowResultChart(QStringLiteral("LAN: next"), &lan, &remote);
    settle(chart);

    QStringList shownLabels;
    const QList<QGraphicsItem*> items = chart.scene()->items();
    for (QGraphicsItem* item : items) {
        const auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible())
            shownLabels.append(text->toPlainText());
    }
    // Whole labels are compared, not parts of them, so "9000" does not count as a leftover "9".
    // The texts found are printed on failure.
    QVERIFY2(shownLabels.contains(QStringLiteral("10000")), qPrintable(shownLabels.join(u' ')));
    QVERIFY2(!shownLabels.contains(QStringLiteral("9")), qPrintable(shownLabels.join(u' ')));
    QCOMPARE(chart.chart()->axes().size(), 2);
}

void ResultChartTest::fillsKeepBothSidesVisible_data()
{
    // Where in value space to look (off the grid lines), and which fills must show there.
    QTest::addColumn<QPointF>("at");
    // A flat LAN line at 10 and a flat Remote line at 30 make the expected fills easy to work out:
    // a value of 5 lies under both, 25 under the Remote line alone, and 33 above both.
    QTest::addColumn<bool>("green");
    QTest::addColumn<bool>("blue");

    // Ping 3 is the LAN's loss, ping 7 the Remote's.
    QTest::newRow("under both lines") << QPointF(5.5, 5.0) << true << true;
    QTest::newRow("under the Remote line only") << QPointF(5.5, 25.0) << false << true;
    // The line climbs from the loss at ping 3 back to 10 at ping 4. With the loss drawn at -100 it
    // stands at -100 + 0.2 * 110 = -78 at x = 3.2, so -50 lies between the line and zero, inside
    // the fill.
    QTest::newRow("in the LAN dip") << QPointF(3.2, -50.0) << true << false;
    QTest::newRow("in the Remote dip") << QPointF(7.2, -50.0) << false << true;
    QTest::newRow("above both lines") << QPointF(5.5, 33.0) << false << false;
    // Fills reach from a line to zero, not to the bottom of the plot. Where neither side has a
    // loss nearby, the area below zero must stay white; otherwise a loss would not stand out
    // there.
    QTest::newRow("below zero, no loss") << QPointF(5.5, -50.0) << false << false;
}

void ResultChartTest::fillsKeepBothSidesVisible()
{
    QFETCH(QPointF, at);
    QFETCH(bool, green);
    QFETCH(bool, blue);

    QList<double> lan(10, 10.0);
    QList<double> remote(10, 30.0);
    lan[2] = kLossSample;
    remote[6] = kLossSample;
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(QStringLiteral("LAN: fills"), &lan, &remote);
    settle(chart);

    const QImage image = chart.grab().toImage();
    // A value becomes a pixel in three steps: to the chart's own coordinates, to the scene, then
    // to the view. Any series would do, since both share their axes. Using the result as an image
    // pixel assumes a device pixel ratio of 1.
    const QPointF inChart = chart.chart()->mapToPosition(at, chart.chart()->series().first());
    const QPoint pixel = chart.mapFromScene(chart.chart()->mapToScene(inChart));
    const QColor colour = image.pixelColor(pixel);
    // White under a see-through green fill keeps more green than red; under blue, more blue.
    const bool showsGreen = colour.green() - colour.red() > 30;
    const bool showsBlue = colour.blue() - colour.red() > 30;
    QVERIFY2(showsGreen == green && showsBlue == blue, qPrintable(colour.name()));
    if (!green && !blue)
        QCOMPARE(colour, QColor(Qt::white));
}

void ResultChartTest::longestTitleStaysReadable()
{
    // A heavy test with four-digit times and a repeating mean on both sides.
    const QString summary =
        QStringLiteral("LAN: 1000 (PL:1000-MAX:9999.999-MIN:-100-MED:-33.33333) - Remote: 1000 "
                       "(PL:1000-MAX:9999.999-MIN:-100-MED:-33.33333)");
    // The samples need not match the title, which the chart shows as it is given; they only bring
    // a four-digit value and a loss onto the axis, so that the value labels take up a realistic
    // width.
    const QList<double> lan{1.0, kLossSample};
    const QList<double> remote{9999.999, kLossSample};
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(summary, &lan, &remote);
    settle(chart);

    // A wrapped title may carry any of these three break characters in place of a space. Turning
    // each back into one space must give the full text again, so wrapping passes while a title cut
    // short with an ellipsis fails.
    QString shown = shownTitle(chart);
    shown.replace(QChar::LineSeparator, QLatin1Char(' '));
    shown.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QCOMPARE(shown, summary);
    QCOMPARE(chart.titleText(), summary);
}

void ResultChartTest::clearOfStatusLine()
{
    const Fixture data;
    const TestSummary summary = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
    settle(chart);

    // The x axis labels sit under the plot; all of it must end above the status line.
    const QValueAxis* x = valueAxis(chart, Qt::Horizontal);
    const qreal labelHeight = QFontMetricsF(x->labelsFont()).height();
    const QRectF plot = chart.chart()->plotArea();
    QVERIFY2(plot.bottom() + labelHeight <= kMinimumChartSize.height() - kStatusLineHeight,
             qPrintable(QStringLiteral("plot ends at %1").arg(plot.bottom())));
    // Without this check a plot squeezed to almost nothing would also end above the status line.
    // It must keep more than 255 of the 510 pixels.
    QVERIFY(plot.height() > kMinimumChartSize.height() / 2);
}

// Where a value of the first series is shown, in the view's coordinates.
QPoint viewPoint(ResultChart& chart, const QPointF& value)
{
    // Needs a drawn result, since first() requires at least one series, and a finished layout. The
    // LAN series may be empty: the mapping goes by the axes and not by the points. On a chart in
    // seconds, x is a time and not a ping number.
    const QPointF inChart = chart.chart()->mapToPosition(value, chart.chart()->series().first());
    return chart.mapFromScene(chart.chart()->mapToScene(inChart));
}

void ResultChartTest::axesAreTitledAndPingsNumberedFromOne()
{
    const Fixture data;
    const TestSummary summary = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
    settle(chart);
    QCOMPARE(chart.axisTitle(Qt::Horizontal), QStringLiteral("Ping"));
    QCOMPARE(chart.axisTitle(Qt::Vertical), QStringLiteral("Round trip (ms)"));
    // Ten pings: 1 to 10, as ping's own icmp_seq and the CSV number them.
    QCOMPARE(chart.axisRange(Qt::Horizontal), QPointF(1.0, 10.0));
    // Both titles are laid out and visible, the vertical one beside the value labels.
    QStringList shownTexts;
    for (QGraphicsItem* item : chart.scene()->items()) {
        const auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible())
            shownTexts.append(text->toPlainText());
    }
    QVERIFY2(shownTexts.contains(QStringLiteral("Ping")), qPrintable(shownTexts.join(u'|')));
    QVERIFY2(shownTexts.contains(QStringLiteral("Round trip (ms)")),
             qPrintable(shownTexts.join(u'|')));
}

void ResultChartTest::pointTextNamesThePingUnderThePointer()
{
    const Fixture data;
    const TestSummary summary = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
    settle(chart);

    const struct {
        double ping;
        const char* text;
    } cases[] = {
        {1.0, "Ping 1\nLAN: 1.234 ms\nRemote: 18.5 ms"},
        {2.8, "Ping 3\nLAN: lost\nRemote: 19 ms"}, // nearest ping
        {4.2, "Ping 4\nLAN: 2.5 ms\nRemote: lost"},
        {10.0, "Ping 10\nLAN: 1.1 ms\nRemote: 19.5 ms"},
    };
    // The height of 10 is arbitrary: the text depends on the horizontal position, and both sides
    // are named wherever the pointer is in the plot. At 2.8 the nearest ping is 3, at 4.2 it is 4.
    for (const auto& c : cases)
        QCOMPARE(chart.pointText(viewPoint(chart, QPointF(c.ping, 10.0))),
                 QString::fromUtf8(c.text));
    // Outside the plot: above the title, and left of the value axis.
    QCOMPARE(chart.pointText(QPointF(2, 2)), QString());
    QCOMPARE(chart.pointText(QPointF(1, kMinimumChartSize.height() / 2)), QString());

    // A remote-only result names the Remote side alone.
    const TestSummary remoteOnly = summarize({}, data.remoteRows);
    // The reset is needed before the same chart takes another result. Ping 7 is lost on the Remote
    // side, and the LAN line is left out entirely rather than shown as lost.
    chart.resetForTest();
    chart.ShowResultChart(remoteOnly.text, &remoteOnly.PingLoc, &remoteOnly.PingRemote);
    settle(chart);
    QCOMPARE(chart.pointText(viewPoint(chart, QPointF(7.0, 10.0))),
             QStringLiteral("Ping 7\nRemote: lost"));
}

void ResultChartTest::underLoadTheAxisIsSecondsSinceTheStart()
{
    // A test under load pings every 200 ms and times its phases from the first ping: its
    // axis is in seconds, ping n at (n - 1) * 0.2 s, the phases where their times put them.
    const Fixture data;
    const TestSummary summary = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    const QList<PhaseBands::Band> phases{{QStringLiteral("Idle"), 1, 6, false},
                                         {QStringLiteral("Download"), 6, 11, true}};
    // Interval and phases are set before the result is drawn, so that ShowResultChart() can place
    // the points by time. Ten pings at 200 ms end at 9 * 0.2 = 1.8 s, the upper end of the range
    // checked below.
    chart.setPingInterval(200);
    chart.setPhases(phases);
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
    settle(chart);
    QCOMPARE(chart.axisTitle(Qt::Horizontal), QStringLiteral("Time since start (s)"));
    QCOMPARE(chart.axisRange(Qt::Horizontal), QPointF(0.0, 1.8));
    const QList<QLineSeries*> lines = lineSeries(chart);
    QCOMPARE(lines.size(), 2);
    // Ping 1 sits at 0 s, so index i is at 0.2 * i. Going back, a pointer at 0.4 s names ping 0.4
    // / 0.2 + 1 = 3.
    for (qsizetype i = 0; i < lines[1]->points().size(); ++i)
        QCOMPARE(lines[1]->points().at(i).x(), 0.2 * double(i));
    QCOMPARE(chart.phases(), phases);
    // The pointer still names the ping under it.
    QCOMPARE(chart.pointText(viewPoint(chart, QPointF(0.4, 10.0))),
             QStringLiteral("Ping 3\nLAN: lost\nRemote: 19 ms"));
    QCOMPARE(chart.pointText(viewPoint(chart, QPointF(1.8, 10.0))),
             QStringLiteral("Ping 10\nLAN: 1.1 ms\nRemote: 19.5 ms"));
    saveScreenshot(chart, QStringLiteral("chart-under-load-seconds.png"));

    // A normal test after it numbers its pings again.
    chart.resetForTest();
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
    settle(chart);
    QCOMPARE(chart.axisTitle(Qt::Horizontal), QStringLiteral("Ping"));
    QCOMPARE(chart.axisRange(Qt::Horizontal), QPointF(1.0, 10.0));
}

void ResultChartTest::lossStripMarksEveryLostPing()
{
    const Fixture data;
    const TestSummary summary = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
    settle(chart);
    const QImage image = chart.grab().toImage();

    // The strip lies under the axis' title, above the status line; scan its two halves.
    const QRectF plot = chart.chart()->plotArea();
    // Looks for a pixel of exactly this colour below the plot, in the column of the ping. Starting
    // one row under the plot keeps the lines and fills themselves out of the search. One pixel to
    // either side allows for rounding and cannot reach a neighbour, as ten pings lie dozens of
    // pixels apart.
    const auto marked = [&](int ping, const QColor& colour) {
        const int x = viewPoint(chart, QPointF(ping, 0.0)).x();
        for (int y = int(plot.bottom()) + 1; y < kMinimumChartSize.height() - kStatusLineHeight;
             ++y) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (image.pixelColor(x + dx, y) == colour)
                    return true;
            }
        }
        return false;
    };
    // LAN lost ping 3, Remote pings 4 and 7.
    QVERIFY(marked(3, kGreen));
    QVERIFY(marked(4, kBlue));
    QVERIFY(marked(7, kBlue));
    // Ping 5 was answered on both sides. Without these two checks a strip painted along its whole
    // length would pass as well.
    QVERIFY(!marked(5, kGreen));
    QVERIFY(!marked(5, kBlue));
}

// A rectangle dragged with the left button, as the user zooms.
void drag(QWidget* viewport, const QPoint& from, const QPoint& to)
{
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The move event is built by hand so that it reports the left button as held down, as a real
    // drag does. It is sent directly and handled before the release, which ends the rectangle at
    // the same point.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

// The tooltip window as the user sees it, or null while none is shown.
QWidget* shownToolTip()
{
    // The tooltip is a top-level window of a class private to Qt, so it can only be found by its
    // class name. Qt may keep the window after hiding it, hence the check for visibility. Qt owns
    // it; callers must not keep or delete the pointer.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    }
    return nullptr;
}

// The pointer moved as the window system moves it, so that Qt's own resting-pointer timer
// runs: the way the scene's empty tooltip used to hide the chart's.
void hover(ResultChart& chart, const QPoint& at)
{
    // A graphics view receives its mouse events through its viewport, so the pointer is moved
    // there and not over the chart widget itself.
    QTest::mouseMove(chart.viewport(), at);
}

void ResultChartTest::tooltipFollowsTheRealPointer()
{
    const Fixture data;
    const TestSummary summary = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.show();
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
    settle(chart);
    // By default Qt sends tooltip events only to widgets in an active window, so the test has to
    // wait for activation before it rests the pointer.
    chart.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&chart));

    // Resting on the plot: the tooltip comes and stays.
    hover(chart, viewPoint(chart, QPointF(4.2, 10.0)));
    QTRY_VERIFY_WITH_TIMEOUT(shownToolTip() != nullptr, 3000);
    QCOMPARE(QToolTip::text(), QStringLiteral("Ping 4\nLAN: 2.5 ms\nRemote: lost"));
    // Seeing the tooltip once is not enough: the wait gives the timer for a resting pointer time
    // to fire, and the tooltip must still be there afterwards.
    QTest::qWait(1500);
    QVERIFY(shownToolTip() != nullptr);

    // A screenshot with the tooltip where the user sees it.
    QImage shot = chart.grab().toImage();
    {
        // A tooltip is a window of its own, so grabbing the chart leaves it out; it is painted in
        // at its place relative to the chart. The block ends the painter before the image is
        // saved.
        QWidget* tip = shownToolTip();
        QPainter painter(&shot);
        painter.drawPixmap(chart.mapFromGlobal(tip->pos()), tip->grab());
    }
    const QString folder = QStringLiteral(VANTREL_SCREENSHOTS);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(shot.save(folder + QStringLiteral("/result-chart-tooltip.png")));

    // Moving on, it follows; over the lost strip it names that ping.
    hover(chart, viewPoint(chart, QPointF(10.0, 30.0)));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Ping 10\nLAN: 1.1 ms\nRemote: 19.5 ms"));
    const QRectF plot = chart.chart()->plotArea();
    // That is 510 - 15 - 10 = 485: below the plot yet above the status line, so the pointer is
    // over the strip of losses and not over the lines.
    const int stripY = kMinimumChartSize.height() - kStatusLineHeight - 10;
    QVERIFY(stripY > plot.bottom());
    hover(chart, QPoint(viewPoint(chart, QPointF(3.0, 0.0)).x(), stripY));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Ping 3\nLAN: lost\nRemote: 19 ms"));

    // Off the plot, it goes.
    hover(chart, QPoint(2, 2));
    QTRY_VERIFY(shownToolTip() == nullptr);

    // Zoomed in, it names the pings of the part shown: a chart of its own, shown and active as
    // the window's is.
    chart.close();
    QList<double> lan(1000, 1.0);
    QList<double> remote(1000, 20.0);
    ResultChart zoomed;
    zoomed.resize(kMinimumChartSize);
    zoomed.show();
    zoomed.ShowResultChart(QStringLiteral("LAN: zoom"), &lan, &remote);
    settle(zoomed);
    zoomed.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&zoomed));
    // The rectangle spans values from 2 to 20.5, so the Remote line at 20 and the height of 10
    // used for hovering both stay inside the part shown. Outside the plot there would be no
    // tooltip to check.
    drag(zoomed.viewport(), viewPoint(zoomed, QPointF(200.0, 20.5)),
         viewPoint(zoomed, QPointF(300.0, 2.0)));
    settle(zoomed);
    QVERIFY(zoomed.isZoomed());
    hover(zoomed, viewPoint(zoomed, QPointF(250.0, 10.0)));
    QTRY_VERIFY_WITH_TIMEOUT(shownToolTip() != nullptr, 3000);
    QVERIFY2(QToolTip::text().startsWith(QStringLiteral("Ping 250\n")),
             qPrintable(QToolTip::text()));
}

void ResultChartTest::zoomWithTheMouseAndBack()
{
    QList<double> lan(1000, 1.0);
    QList<double> remote(1000, 20.0);
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(QStringLiteral("LAN: zoom"), &lan, &remote);
    settle(chart);
    // Kept as the reference for every way back: the right click, resetZoom() and a new result must
    // all restore exactly this range.
    const QPointF whole = chart.axisRange(Qt::Horizontal);

    // Drag a rectangle from ping 200 to ping 300 across the Remote line.
    QWidget* viewport = chart.viewport();
    // These pixels are taken while the whole result is shown. They are used again further down,
    // which works because each drag there starts from the whole range again.
    const QPoint from = viewPoint(chart, QPointF(200.0, 20.5));
    const QPoint to = viewPoint(chart, QPointF(300.0, 2.0));
    drag(viewport, from, to);
    settle(chart);
    QVERIFY(chart.isZoomed());
    const QPointF zoomed = chart.axisRange(Qt::Horizontal);
    // With about 1000 pings across fewer than 800 pixels, one pixel is worth more than one ping,
    // so the edges cannot be hit exactly. A tolerance of 3 allows for that rounding.
    QVERIFY2(std::abs(zoomed.x() - 200.0) < 3.0 && std::abs(zoomed.y() - 300.0) < 3.0,
             qPrintable(QStringLiteral("%1 to %2").arg(zoomed.x()).arg(zoomed.y())));
    // The ticks follow the part shown: more than two of them.
    QVERIFY(valueAxis(chart, Qt::Horizontal)->tickInterval() <= 20.0);
    // The pointer still names the right ping.
    QVERIFY(chart.pointText(viewPoint(chart, QPointF(250.0, 20.0)))
                .startsWith(QStringLiteral("Ping 250\n")));
    saveScreenshot(chart, QStringLiteral("result-chart-zoomed.png"));

    // A right click goes back to the whole result at once.
    QTest::mouseClick(viewport, Qt::RightButton, {}, viewPoint(chart, QPointF(250.0, 20.0)));
    settle(chart);
    QVERIFY(!chart.isZoomed());
    QCOMPARE(chart.axisRange(Qt::Horizontal), whole);

    // So does the command, and a new result never starts zoomed.
    drag(viewport, from, to);
    // The zoom has to be in force as soon as the button is released; no events are processed
    // between the drag and this check.
    QVERIFY(chart.isZoomed());
    chart.resetZoom();
    QCOMPARE(chart.axisRange(Qt::Horizontal), whole);
    drag(viewport, from, to);
    QVERIFY(chart.isZoomed());
    chart.resetForTest();
    chart.ShowResultChart(QStringLiteral("LAN: again"), &lan, &remote);
    QVERIFY(!chart.isZoomed());
    QCOMPARE(chart.axisRange(Qt::Horizontal), whole);
}

void ResultChartTest::zoomIntoCraftedValuesKeepsTicksBounded_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");

    // A file may hold any round trip and any number of rows; a zoom then asks for a range
    // where a round interval is lost against the values themselves.
    QTest::newRow("round trips near 1e20") << int(Qt::Vertical) << 1e20 << 1e20 + 65536.0;
    QTest::newRow("round trips near 1e16") << int(Qt::Vertical) << 1e16 << 1e16 + 2.0;
}

void ResultChartTest::zoomIntoCraftedValuesKeepsTicksBounded()
{
    QFETCH(int, orientation);
    QFETCH(double, from);
    QFETCH(double, to);

    QList<double> lan{1.0, 2.0};
    // 1e20 + 500 rounds back to 1e20, because 500 is far less than half the distance between
    // doubles there. Both Remote samples are thus equal.
    QList<double> remote{1e20, 1e20 + 500.0};
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(QStringLiteral("LAN: crafted"), &lan, &remote);
    QValueAxis* axis = valueAxis(chart, Qt::Orientation(orientation));
    QVERIFY(axis);
    // Sets the range directly instead of dragging, since no pixel would give such exact limits.
    // The interval is read right afterwards without running any events, so the chart must adapt it
    // during this call.
    axis->setRange(from, to);

    // Checked before the chart lays the axis out: with unbounded ticks that never returns.
    const double interval = axis->tickInterval();
    const double anchor = axis->tickAnchor();
    QVERIFY2(std::isfinite(interval) && interval > 0.0, qPrintable(QString::number(interval)));
    QVERIFY2((axis->max() - axis->min()) / interval <= kMaxAxisTicks,
             qPrintable(QString::number(interval)));
    QVERIFY(axis->tickCount() <= kMaxAxisTicks);
    // Stepping from the anchor moves on, and the anchor lies at the range, not far below.
    QVERIFY(anchor + interval > anchor);
    // Near 1e16, adding an interval of 1 gives 1e16 again, and a loop stepping from tick to tick
    // would stand still. The interval must be large enough to change the value it is added to.
    QVERIFY(axis->min() + interval > axis->min());
    QVERIFY2(std::abs(anchor - axis->min()) <= 2 * interval,
             qPrintable(QStringLiteral("%1 from %2").arg(anchor).arg(axis->min())));
    // Reached only if the checks above passed, since a failed one leaves the test first. The limit
    // is then checked again, because the layout may set the axis anew.
    settle(chart);
    QVERIFY(axis->tickCount() <= kMaxAxisTicks);
}

void ResultChartTest::screenshots()
{
    // These images are written for people to look at; the test fails only if one cannot be made or
    // saved, not if it looks different.
    const Fixture data;
    const TestSummary both = summarize(data.lanRows, data.remoteRows);
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(both.text, &both.PingLoc, &both.PingRemote);
    settle(chart);
    saveScreenshot(chart, QStringLiteral("result-chart-losses.png"));

    const TestSummary remoteOnly = summarize({}, data.remoteRows);
    chart.resetForTest();
    chart.ShowResultChart(remoteOnly.text, &remoteOnly.PingLoc, &remoteOnly.PingRemote);
    settle(chart);
    saveScreenshot(chart, QStringLiteral("result-chart-remote-only.png"));

    // A Heavy test drawn through the reduction: 10,000 rows a side, a burst of losses.
    QList<double> lan;
    QList<double> remote;
    for (int i = 0; i < 10000; ++i) {
        // The values repeat with periods of 7 and 13, which gives the reduction a dense pattern to
        // work on. LAN runs from 0.8 to 2.6. Remote runs from 18 to 36, with 60 more at every
        // 997th row; at i = 9970 both peaks meet, giving 36 + 60 = 96, the maximum in the title.
        lan.append(0.8 + (i % 7) * 0.3);
        remote.append(18.0 + (i % 13) * 1.5 + (i % 997 == 0 ? 60.0 : 0.0));
    }
    // Forty losses in a row on the Remote side and a single one on the LAN match the PL figures in
    // the title, which is written by hand here and not made by summarize(). Changing the data
    // means changing that text.
    for (int i = 6000; i < 6040; ++i)
        remote[i] = kLossSample;
    lan[2500] = kLossSample;
    chart.resetForTest();
    chart.ShowResultChart(QStringLiteral("LAN: 10000 (PL:1-MAX:2.6-MIN:-100-MED:1.69) - Remote: "
                                         "10000 (PL:40-MAX:96-MIN:-100-MED:26.4)"),
                          &lan, &remote);
    settle(chart);
    saveScreenshot(chart, QStringLiteral("result-chart-heavy.png"));
}

// Creates the application object that widgets need and runs the slots. As the class with Q_OBJECT
// is defined in a source file, the generated moc file has to be included after it.
QTEST_MAIN(ResultChartTest)
#include "tst_resultchart.moc"

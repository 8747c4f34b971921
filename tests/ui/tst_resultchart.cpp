#include "results/TestSummary.h"
#include "ui/ResultChart.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QTest>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

namespace {

// The chart area of the window at its minimum size.
constexpr QSize kMinimumChartSize(800, 510);
constexpr int kStatusLineHeight = 15;

const QColor kGreen(0x00, 0xFF, 0x00);
const QColor kBlue(0x00, 0x00, 0xFF);

QList<QLineSeries*> lineSeries(const ResultChart& chart)
{
    QList<QLineSeries*> lines;
    const QList<QAbstractSeries*> all = chart.chart()->series();
    for (QAbstractSeries* series : all)
        lines.append(qobject_cast<QLineSeries*>(series));
    return lines;
}

QValueAxis* valueAxis(const ResultChart& chart, Qt::Orientation orientation)
{
    const QList<QAbstractAxis*> axes = chart.chart()->axes(orientation);
    return axes.size() == 1 ? qobject_cast<QValueAxis*>(axes.first()) : nullptr;
}

// Lays the chart out at its size and lets it paint, as the window would.
void settle(ResultChart& chart)
{
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The title as the chart lays it out, or empty when there is none.
QString shownTitle(const ResultChart& chart)
{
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
    const QString folder = QStringLiteral(VANTREL_SCREENSHOTS);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(chart.grab().save(folder + QLatin1Char('/') + name));
}

// A realistic test of ten pings per side: a LAN loss, two Remote losses.
struct Fixture {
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
    void screenshots();
};

void ResultChartTest::hiddenAtCreation()
{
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
    for (int s = 0; s < 2; ++s) {
        const QList<QPointF> points = lines[s]->points();
        QCOMPARE(points.size(), arrays[s]->size());
        for (qsizetype i = 0; i < points.size(); ++i) {
            QCOMPARE(points[i].x(), double(i));
            QCOMPARE(points[i].y(), arrays[s]->at(i));
        }
    }
}

void ResultChartTest::manyPointsAreReduced()
{
    QList<double> lan(100000, 1.5);
    QList<double> remote(5000, 20.0);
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
        for (const QPointF& p : points)
            QCOMPARE(p.y(), arrays[s]->at(qsizetype(p.x())));
    }
    // The arrays themselves keep every sample; the x axis spans all rows.
    QCOMPARE(lan.size(), 100000);
    QVERIFY(valueAxis(chart, Qt::Horizontal)->max() >= 99999.0);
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
        QVERIFY2(y->min() < kLossSample, qPrintable(QString::number(y->min())));
    } else {
        QCOMPARE(y->min(), 0.0);
    }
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
    QVERIFY2(shownLabels.contains(QStringLiteral("10000")), qPrintable(shownLabels.join(u' ')));
    QVERIFY2(!shownLabels.contains(QStringLiteral("9")), qPrintable(shownLabels.join(u' ')));
    QCOMPARE(chart.chart()->axes().size(), 2);
}

void ResultChartTest::fillsKeepBothSidesVisible_data()
{
    // Where in value space to look (off the grid lines), and which fills must show there.
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<bool>("green");
    QTest::addColumn<bool>("blue");

    QTest::newRow("under both lines") << QPointF(4.5, 5.0) << true << true;
    QTest::newRow("under the Remote line only") << QPointF(4.5, 25.0) << false << true;
    QTest::newRow("in the LAN dip") << QPointF(2.2, -50.0) << true << false;
    QTest::newRow("in the Remote dip") << QPointF(6.2, -50.0) << false << true;
    QTest::newRow("above both lines") << QPointF(4.5, 33.0) << false << false;
    QTest::newRow("below zero, no loss") << QPointF(4.5, -50.0) << false << false;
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
    const QList<double> lan{1.0, kLossSample};
    const QList<double> remote{9999.999, kLossSample};
    ResultChart chart;
    chart.resize(kMinimumChartSize);
    chart.ShowResultChart(summary, &lan, &remote);
    settle(chart);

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
    QVERIFY(plot.height() > kMinimumChartSize.height() / 2);
}

void ResultChartTest::screenshots()
{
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
        lan.append(0.8 + (i % 7) * 0.3);
        remote.append(18.0 + (i % 13) * 1.5 + (i % 997 == 0 ? 60.0 : 0.0));
    }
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

QTEST_MAIN(ResultChartTest)
#include "tst_resultchart.moc"

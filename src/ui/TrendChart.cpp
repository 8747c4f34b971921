#include "ui/TrendChart.h"

#include "results/AxisScale.h"
#include "results/SeriesStyle.h"
#include "ui/PaletteColours.h"
#include "watch/WatchMinute.h"

#include <QColor>
#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QPainter>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

const QColor kLossColour(SeriesStyle::kLossRgb);
// Marks the loss series among the chart's series; the others are the median's.
constexpr char kLossSeries[] = "lossSeries";
// A watch's span: a light shade of the Remote colour, under the grid and the marks.
const QColor kSpanColour(0x00, 0x00, 0xFF, 0x1C);
const QColor kSpanEdgeColour(0x00, 0x00, 0xFF, 0x60);
constexpr qreal kSpanZValue = 1.2;
constexpr qreal kSpanLineWidth = 3;
constexpr int kTicks = 5;
constexpr qint64 kHourMs = 60 * kMinuteMs;
// One test, or several a few seconds apart, still needs a span of time to stand in: short
// enough that tests minutes apart keep the axis to those minutes.
constexpr qint64 kShortestSpanMs = 2 * kMinuteMs;

// From zero to a round number at or above high, a tick on every step.
void scaleFromZero(QValueAxis* axis, double high)
{
    const AxisScale scale = niceAxisScale(0, std::max(1.0, high), kTicks);
    const double top = scale.tickInterval * std::ceil(std::max(1.0, high) / scale.tickInterval);
    axis->setRange(0, top);
    axis->setTickCount(int(std::lround(top / scale.tickInterval)) + 1);
    axis->setLabelFormat(scale.labelFormat);
}

// Above this many tests the trend is reduced: one bucket of time per pixel column of a wide
// chart, each drawn by its lowest and highest median and its lowest and highest loss, so a
// spike stays where it was and the chart costs the same for 100,000 tests as for 1,000.
constexpr qsizetype kMostDrawn = 1000;

struct Drawn {
    QList<QPointF> medians; // time order
    QList<QPointF> losses;
};

Drawn drawnPoints(const QList<TrendChart::Point>& points)
{
    Drawn drawn;
    if (points.size() <= kMostDrawn) {
        for (const TrendChart::Point& point : points) {
            const double x = double(point.started.toMSecsSinceEpoch());
            if (point.medianMs)
                drawn.medians.append({x, *point.medianMs});
            if (point.lossPercent)
                drawn.losses.append({x, *point.lossPercent});
        }
        return drawn;
    }
    const double first = double(points.first().started.toMSecsSinceEpoch());
    const double span =
        std::max(1.0, double(points.last().started.toMSecsSinceEpoch()) - first);
    const qsizetype buckets = kMostDrawn / 2;
    // Each bucket's extremes, in the order they happened.
    const auto flush = [](QList<QPointF>& out, std::optional<QPointF>& low,
                          std::optional<QPointF>& high) {
        if (low && high && low->x() > high->x())
            std::swap(low, high);
        if (low)
            out.append(*low);
        if (high && (!low || *high != *low))
            out.append(*high);
        low.reset();
        high.reset();
    };
    std::optional<QPointF> medianLow, medianHigh, lossLow, lossHigh;
    qsizetype bucket = -1;
    for (const TrendChart::Point& point : points) {
        const double x = double(point.started.toMSecsSinceEpoch());
        const qsizetype at = std::min(buckets - 1, qsizetype((x - first) / span * double(buckets)));
        if (at != bucket) {
            flush(drawn.medians, medianLow, medianHigh);
            flush(drawn.losses, lossLow, lossHigh);
            bucket = at;
        }
        const auto keep = [x](std::optional<QPointF>& low, std::optional<QPointF>& high, double y) {
            if (!low || y < low->y())
                low = QPointF(x, y);
            if (!high || y > high->y())
                high = QPointF(x, y);
        };
        if (point.medianMs)
            keep(medianLow, medianHigh, *point.medianMs);
        if (point.lossPercent)
            keep(lossLow, lossHigh, *point.lossPercent);
    }
    flush(drawn.medians, medianLow, medianHigh);
    flush(drawn.losses, lossLow, lossHigh);
    return drawn;
}

} // namespace

// The watches as spans of the time axis: a shade from start to end, the whole period's
// Remote median as a line at its height on the left axis, its loss as a dashed line on the
// right one. It follows the plot area and the axes' ranges.
class TrendChart::Spans : public QGraphicsItem {
public:
    Spans(QChart* chart, QCategoryAxis* time, QValueAxis* median, QValueAxis* loss)
        : QGraphicsItem(chart)
        , m_chart(chart)
        , m_time(time)
        , m_median(median)
        , m_loss(loss)
    {
        setZValue(kSpanZValue);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    void setSpans(QList<Span> spans)
    {
        m_spans = std::move(spans);
        relayout();
    }
    const QList<Span>& spans() const { return m_spans; }
    void relayout()
    {
        prepareGeometryChange();
        m_bounds = m_chart->plotArea();
        update();
    }

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF plot = m_chart->plotArea();
        const double low = m_time->min();
        const double high = m_time->max();
        if (m_spans.isEmpty() || plot.isEmpty() || high <= low)
            return;
        const auto x = [&](const QDateTime& at) {
            return plot.left() + (double(at.toMSecsSinceEpoch()) - low) / (high - low) * plot.width();
        };
        const auto y = [&](const QValueAxis* axis, double value) {
            return plot.bottom() -
                   (value - axis->min()) / std::max(1e-9, axis->max() - axis->min()) * plot.height();
        };
        painter->save();
        painter->setClipRect(plot);
        for (const Span& span : std::as_const(m_spans)) {
            const qreal left = x(span.started);
            // At least a few pixels: a watch of minutes in a year of tests still shows.
            const qreal right = std::max(left + 3, x(span.ended.isValid() ? span.ended : span.started));
            painter->fillRect(QRectF(QPointF(left, plot.top()), QPointF(right, plot.bottom())),
                              kSpanColour);
            painter->setPen(QPen(kSpanEdgeColour, 1));
            painter->drawLine(QPointF(left, plot.top()), QPointF(left, plot.bottom()));
            painter->drawLine(QPointF(right, plot.top()), QPointF(right, plot.bottom()));
            if (span.medianMs) {
                painter->setPen(QPen(QColor(SeriesStyle::kRemoteRgb), kSpanLineWidth, Qt::SolidLine,
                                     Qt::FlatCap));
                const qreal at = y(m_median, *span.medianMs);
                painter->drawLine(QPointF(left, at), QPointF(right, at));
            }
            if (span.lossPercent) {
                painter->setPen(QPen(kLossColour, kSpanLineWidth, Qt::DashLine, Qt::FlatCap));
                const qreal at = y(m_loss, *span.lossPercent);
                painter->drawLine(QPointF(left, at), QPointF(right, at));
            }
        }
        painter->restore();
    }

private:
    QChart* m_chart;
    QCategoryAxis* m_time;
    QValueAxis* m_median;
    QValueAxis* m_loss;
    QList<Span> m_spans;
    QRectF m_bounds;
};

TrendChart::TrendChart(QWidget* parent)
    : QChartView(parent)
{
    auto* chart = new QChart();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 2, 4, 2));
    chart->legend()->setAlignment(Qt::AlignTop);
    QFont font = chart->font();
    font.setPointSizeF(9);
    chart->legend()->setFont(font);

    // Labels at chosen times: Qt's date axis left its labels out here.
    m_time = new QCategoryAxis();
    m_time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_time->setLabelsFont(font);
    m_median = new QValueAxis();
    m_median->setTitleText(QStringLiteral("Remote median (ms)"));
    m_median->setTitleFont(font);
    m_median->setLabelsFont(font);
    m_loss = new QValueAxis();
    m_loss->setTitleText(QStringLiteral("Remote loss (%)"));
    m_loss->setTitleFont(font);
    m_loss->setLabelsFont(font);
    m_loss->setGridLineVisible(false);
    chart->addAxis(m_time, Qt::AlignBottom);
    chart->addAxis(m_median, Qt::AlignLeft);
    chart->addAxis(m_loss, Qt::AlignRight);
    m_spans = new Spans(chart, m_time, m_median, m_loss);
    connect(chart, &QChart::plotAreaChanged, this, [this] { m_spans->relayout(); });

    QChart* const placeholder = QChartView::chart();
    setChart(chart);
    delete placeholder;
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    restyle();
}

void TrendChart::changeEvent(QEvent* event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void TrendChart::restyle()
{
    PaletteColours::styleChart(chart(), palette());
    for (QAbstractSeries* series : chart()->series())
        colourSeries(static_cast<QXYSeries*>(series));
}

void TrendChart::colourSeries(QXYSeries* series) const
{
    const QColor ground = palette().color(QPalette::Base);
    const QColor colour = PaletteColours::readable(
        series->property(kLossSeries).toBool() ? kLossColour : QColor(SeriesStyle::kRemoteRgb),
        ground);
    series->setColor(colour);
    if (auto* marks = qobject_cast<QScatterSeries*>(series))
        marks->setBorderColor(colour);
}

const QList<TrendChart::Span>& TrendChart::watchSpans() const
{
    return m_spans->spans();
}

void TrendChart::setPoints(QList<Point> points, QList<Span> watches)
{
    chart()->removeAllSeries();
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.started < b.started; });
    m_count = points.size();
    // A watch that has no time cannot be placed.
    watches.removeIf([](const Span& span) { return !span.started.isValid(); });

    auto* medianLine = new QLineSeries();
    medianLine->setName(QStringLiteral("Remote median"));
    auto* medianMarks = new QScatterSeries();
    medianMarks->setMarkerSize(6);
    auto* loss = new QScatterSeries();
    loss->setName(QStringLiteral("Remote loss"));
    loss->setProperty(kLossSeries, true);
    loss->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    loss->setMarkerSize(7);

    double highestMedian = 0;
    double highestLoss = 0;
    const Drawn drawn = drawnPoints(points);
    for (const QPointF& point : drawn.medians)
        highestMedian = std::max(highestMedian, point.y());
    for (const QPointF& point : drawn.losses)
        highestLoss = std::max(highestLoss, point.y());
    // Whole lists at once: one change each, where an append per point redraws the series.
    medianLine->replace(drawn.medians);
    medianMarks->replace(drawn.medians);
    loss->replace(drawn.losses);
    for (QXYSeries* series :
         {static_cast<QXYSeries*>(medianLine), static_cast<QXYSeries*>(medianMarks),
          static_cast<QXYSeries*>(loss)}) {
        // Before it is added: a colour of its own keeps the chart's theme from its pen.
        colourSeries(series);
        chart()->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(series == loss ? m_loss : m_median);
    }
    // The marks belong to the line: one legend entry for both.
    chart()->legend()->markers(medianMarks).first()->setVisible(false);
    for (const Span& span : std::as_const(watches)) {
        highestMedian = std::max(highestMedian, span.medianMs.value_or(0));
        highestLoss = std::max(highestLoss, span.lossPercent.value_or(0));
    }
    if (!watches.isEmpty()) {
        // An empty series: the legend's entry for the spans the item paints.
        auto* key = new QLineSeries();
        key->setName(QStringLiteral("Watch (its span, median and loss)"));
        key->setPen(QPen(QColor(SeriesStyle::kRemoteRgb), kSpanLineWidth));
        chart()->addSeries(key);
        key->attachAxis(m_time);
        key->attachAxis(m_median);
    }

    std::optional<qint64> earliest;
    std::optional<qint64> latest;
    const auto take = [&](const QDateTime& at) {
        if (!at.isValid())
            return;
        const qint64 ms = at.toMSecsSinceEpoch();
        earliest = std::min(earliest.value_or(ms), ms);
        latest = std::max(latest.value_or(ms), ms);
    };
    if (!points.isEmpty()) {
        take(points.first().started);
        take(points.last().started);
    }
    for (const Span& span : std::as_const(watches)) {
        take(span.started);
        take(span.ended);
    }
    qint64 first = earliest.value_or(QDateTime::currentMSecsSinceEpoch());
    qint64 last = latest.value_or(first);
    if (last - first < kShortestSpanMs) {
        const qint64 grow = (kShortestSpanMs - (last - first)) / 2;
        first -= grow;
        last += grow;
    }
    // A little room either side, so the first and last marks are not cut in half; tests a
    // few minutes apart keep the axis to those minutes.
    const qint64 pad = std::max<qint64>((last - first) / 30, 1000);
    const double low = double(first - pad);
    const double high = double(last + pad);
    for (const QString& label : m_time->categoriesLabels())
        m_time->remove(label);
    // Over days the date says enough; within a day or two the time of day matters.
    const qint64 span = last - first;
    const QString format = span > 48 * kHourMs     ? QStringLiteral("d MMM")
                           : span < 10 * kMinuteMs ? QStringLiteral("HH:mm:ss")
                                                   : QStringLiteral("d MMM HH:mm");
    for (int i = 0; i < kTicks; ++i) {
        const double at = double(first) + double(last - first) * i / (kTicks - 1);
        m_time->append(QDateTime::fromMSecsSinceEpoch(qint64(at)).toLocalTime().toString(format),
                       at);
    }
    m_time->setStartValue(low);
    m_time->setRange(low, high);
    m_shown = {QDateTime::fromMSecsSinceEpoch(qint64(low)),
               QDateTime::fromMSecsSinceEpoch(qint64(high))};
    scaleFromZero(m_median, highestMedian);
    scaleFromZero(m_loss, highestLoss);
    m_spans->setSpans(std::move(watches));
}

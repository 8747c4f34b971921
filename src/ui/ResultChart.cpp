#include "ui/ResultChart.h"

#include "results/AxisScale.h"
#include "results/ChartReduction.h"
#include "results/Insight.h"
#include "results/SeriesStyle.h"
#include "results/TestSummary.h"
#include "ui/LossStrip.h"
#include "ui/ResultFill.h"
#include "ui/StatusLine.h"

#include <QColor>
#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QGraphicsLayout>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QToolTip>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

const QColor kBackgroundColour(SeriesStyle::kChartBackgroundRgb);
const QColor kTextColour(SeriesStyle::kChartTextRgb);
const QColor kGridColour(SeriesStyle::kChartGridRgb);
const QColor kTitleColour(SeriesStyle::kChartTitleRgb);
const QColor kLanColour(SeriesStyle::kLanRgb);
const QColor kRemoteColour(SeriesStyle::kRemoteRgb);
using SeriesStyle::kLanName;
using SeriesStyle::kRemoteName;
constexpr int kStatusLineHeight = StatusLine::kHeight;

constexpr int kFontPointSize = 11;
constexpr int kLineWidth = 2;
constexpr int kHopLineWidth = 1;
// Where the two fills overlap both must stay visible, so neither may be opaque.
constexpr int kFillAlpha = 0x50;

// Drawing cost grows with the points while the picture stops changing at a few per pixel
// column: above this a side is drawn through its per-column minimum and maximum.
constexpr int kMaxDrawnPoints = 2000;

// The plot stays clear of the status line, and of the strip of lost pings under the axis.
constexpr int kLossStripGap = 4;
constexpr QMargins kChartMargins(8, 4, 14,
                                 4 + kStatusLineHeight + LossStrip::kHeight + kLossStripGap);

constexpr char kPingAxisTitle[] = "Ping";
constexpr char kSecondsAxisTitle[] = "Time since start (s)";
constexpr char kValueAxisTitle[] = "Round trip (ms)";

constexpr int kValueTicks = 6;
constexpr int kRowTicks = 6;
// Room below a dip and above the highest reply, as a share of the value span, so neither
// runs along the plot's edge.
constexpr double kValueHeadroom = 0.04;

// The summary is longer than the chart is wide at the minimum window size, and Qt Charts
// elides a long title rather than wrapping it: the chart shows it on two lines, breaking
// where the Remote part begins.
constexpr char kSideSeparator[] = ") - Remote: ";

QString titleHtml(const QString& summary)
{
    QString html = summary.toHtmlEscaped();
    const QString separator = QString::fromLatin1(kSideSeparator).toHtmlEscaped();
    const qsizetype at = html.indexOf(separator);
    if (at >= 0) {
        // Keep every character: only the blank after the dash becomes the break.
        html.replace(at, separator.size(), QStringLiteral(") -<br>Remote: "));
    }
    // Starting with a tag makes Qt Charts measure the title as rich text, line by line.
    return QStringLiteral("<div align=\"center\">") + html + QStringLiteral("</div>");
}

QFont chartFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSize(kFontPointSize);
    return font;
}

void styleAxis(QValueAxis* axis, const QFont& font)
{
    axis->setLabelsFont(font);
    axis->setLabelsColor(kTextColour);
    axis->setGridLineColor(kGridColour);
    axis->setLinePenColor(kGridColour);
    axis->setMinorGridLineVisible(false);
}

// Ticks only: the range is the one shown. Anchored on the first tick inside the range, so
// the chart steps from there and not from zero across a crafted file's huge values.
void applyTicks(QValueAxis* axis, const AxisScale& scale)
{
    axis->setTickAnchor(scale.firstTick);
    axis->setTickInterval(scale.tickInterval);
    axis->setTickCount(scale.tickCount);
    axis->setLabelFormat(scale.labelFormat);
}

QString sampleText(double sample)
{
    return isReply(sample) ? formatSummaryNumber(sample) + QStringLiteral(" ms")
                           : QStringLiteral("lost");
}

void applyScale(QValueAxis* axis, const AxisScale& scale)
{
    // Ticks on multiples of a round interval: the range can end where the data do.
    axis->setTickType(QValueAxis::TicksDynamic);
    applyTicks(axis, scale);
    axis->setRange(scale.minimum, scale.maximum);
}

} // namespace

ResultChart::ResultChart(QWidget* parent)
    : QChartView(parent)
{
    const QFont font = chartFont();

    auto* chart = new QChart();
    chart->setBackgroundBrush(kBackgroundColour);
    chart->setBackgroundRoundness(0);
    // The ticks need not fall on the plot's edges, so the plot gets a frame of its own.
    chart->setPlotAreaBackgroundVisible(true);
    chart->setPlotAreaBackgroundBrush(kBackgroundColour);
    chart->setPlotAreaBackgroundPen(QPen(kGridColour));
    chart->setMargins(kChartMargins);
    // Without this the view's own background shows as a frame round the chart.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setTitleFont(font);
    chart->setTitleBrush(kTitleColour);
    chart->legend()->setVisible(true);
    chart->legend()->setFont(font);
    chart->legend()->setLabelColor(kTextColour);
    chart->legend()->setAlignment(Qt::AlignTop);

    m_fill = new ResultFill(chart);
    m_lossStrip = new LossStrip(chart);
    m_phases = new PhaseBands(chart);
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        m_fill->relayout();
        m_phases->relayout();
        placeLossStrip();
    });

    // setChart only lets go of the chart QChartView's constructor made, so it goes here.
    QChart* const placeholder = QChartView::chart();
    setChart(chart);
    delete placeholder;
    setBackgroundBrush(kBackgroundColour);
    setFrameShape(QFrame::NoFrame);
    // A rectangle drawn with the mouse zooms in; a right click goes back.
    setRubberBand(QChartView::RectangleRubberBand);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    hide();
}

void ResultChart::ShowResultChart(const QString& summary, const QList<double>* lan,
                                  const QList<double>* remote)
{
    m_title = summary;
    chart()->setTitle(titleHtml(summary));
    chart()->setTitleBrush(kTitleColour);

    removeAllSeries();
    m_lan = lan;
    m_remote = remote;
    // Shown before it is filled: a chart that is still to get its size would lay its
    // axes and series out once at the old size and again at the new one. Nothing is
    // painted before this function returns.
    show();
    addAxes();
    QLineSeries* lanSeries = addSeries(QString::fromLatin1(kLanName), kLanColour);
    QLineSeries* remoteSeries = addSeries(QString::fromLatin1(kRemoteName), kRemoteColour);
    // With the others, so the legend and the plot are laid out for three at once.
    QLineSeries* hopSeries = m_provider ? addSeries(QString::fromLatin1(SeriesStyle::kProviderName),
                                                    QColor(SeriesStyle::kProviderRgb))
                                        : nullptr;
    // Laid out now, with series but no points, the plot area is final before the points
    // arrive, so each line is built once, at its size.
    layoutFooter();
    chart()->layout()->activate();
    // Pings are numbered from 1, as ping itself and the CSV number them.
    const auto points = [this](const QList<double>* samples, int rowOffset) {
        QList<QPointF> drawn =
            reduceForDrawing(samples ? *samples : QList<double>(), kMaxDrawnPoints);
        for (QPointF& point : drawn)
            point.setX(axisValue(point.x() + 1.0 + rowOffset));
        return drawn;
    };
    lanSeries->replace(points(m_lan, 0));
    remoteSeries->replace(points(m_remote, 0));
    if (hopSeries) {
        hopSeries->replace(points(m_provider, m_providerOffset));
        // Thinner than the two sides' lines: drawn last, it would hide them where they meet.
        QPen thin = hopSeries->pen();
        thin.setWidth(kHopLineWidth);
        hopSeries->setPen(thin);
    }
    QColor lanFill = kLanColour;
    lanFill.setAlpha(kFillAlpha);
    QColor remoteFill = kRemoteColour;
    remoteFill.setAlpha(kFillAlpha);
    m_fill->addSide(lanSeries, lanFill);
    m_fill->addSide(remoteSeries, remoteFill);
    QList<LossStrip::Side> stripSides = {{m_lan, kLanColour}, {m_remote, kRemoteColour}};
    if (hopSeries)
        stripSides.append({m_provider, QColor(SeriesStyle::kProviderRgb), m_providerOffset});
    m_lossStrip->setSides(stripSides);
    placeLossStrip();
    viewport()->update();
}

void ResultChart::setProvider(const QList<double>* hop, int rowOffset)
{
    m_provider = hop;
    m_providerOffset = std::max(0, rowOffset);
}

void ResultChart::setPingInterval(int intervalMs)
{
    m_intervalMs = std::max(0, intervalMs);
}

double ResultChart::axisValue(double ping) const
{
    return m_intervalMs > 0 ? (ping - 1.0) * m_intervalMs / 1000.0 : ping;
}

double ResultChart::pingAt(double axisValue) const
{
    return m_intervalMs > 0 ? axisValue * 1000.0 / m_intervalMs + 1.0 : axisValue;
}

void ResultChart::redraw()
{
    if (m_lan || m_remote)
        ShowResultChart(m_title, m_lan, m_remote);
}

void ResultChart::setRowTimes(const QList<double>* lan, const QList<double>* remote)
{
    m_lanTimes = lan;
    m_remoteTimes = remote;
}

void ResultChart::resetForTest()
{
    hide();
    removeAllSeries();
    m_provider = nullptr;
    m_phases->setBands({});
    m_intervalMs = 0;
    m_mode = 0;
}

void ResultChart::resetForFile()
{
    removeAllSeries();
    m_provider = nullptr;
    m_phases->setBands({});
    m_intervalMs = 0;
}

void ResultChart::setPhases(const QList<PhaseBands::Band>& phases)
{
    m_phases->setBands(phases);
}

const QList<PhaseBands::Band>& ResultChart::phases() const
{
    return m_phases->bands();
}

void ResultChart::resetZoom()
{
    if (chart()->isZoomed())
        chart()->zoomReset();
}

bool ResultChart::isZoomed() const
{
    return chart()->isZoomed();
}

QString ResultChart::pointText(const QPointF& viewPoint) const
{
    if (!m_axisX || chart()->series().isEmpty())
        return {};
    const QPointF scenePoint = mapToScene(viewPoint.toPoint());
    const QPointF chartPoint = chart()->mapFromScene(scenePoint);
    // The lost strip under the plot names its pings too.
    const bool onStrip =
        m_lossStrip->isVisible() && m_lossStrip->contains(m_lossStrip->mapFromScene(scenePoint));
    if (!chart()->plotArea().contains(chartPoint) && !onStrip)
        return {};
    const QPointF value = chart()->mapToValue(chartPoint, chart()->series().constFirst());
    const qsizetype ping = std::llround(pingAt(value.x()));
    const qsizetype count = std::max(m_lan ? m_lan->size() : 0, m_remote ? m_remote->size() : 0);
    if (ping < 1 || ping > count)
        return {};
    QString text = QStringLiteral("Ping ") + QString::number(ping);
    // The Remote run's time, or the LAN run's for a row only it has: they start together.
    for (const QList<double>* times : {m_remoteTimes, m_lanTimes}) {
        if (times && ping <= times->size() && std::isfinite(times->at(ping - 1))) {
            const auto ms = qint64(std::llround(times->at(ping - 1) * 1000.0));
            text += QStringLiteral(" at ") +
                    QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
            break;
        }
    }
    const struct {
        const char* name;
        const QList<double>* samples;
    } sides[] = {{kLanName, m_lan}, {kRemoteName, m_remote}};
    for (const auto& side : sides) {
        if (side.samples && ping <= side.samples->size())
            text += u'\n' + QLatin1String(side.name) + QStringLiteral(": ") +
                    sampleText(side.samples->at(ping - 1));
    }
    const qsizetype hopRow = ping - 1 - m_providerOffset;
    if (m_provider && hopRow >= 0 && hopRow < m_provider->size()) {
        text += u'\n' + QLatin1String(SeriesStyle::kProviderName) + QStringLiteral(": ") +
                sampleText(m_provider->at(hopRow));
    }
    return text;
}

QString ResultChart::axisTitle(Qt::Orientation orientation) const
{
    const QValueAxis* axis = orientation == Qt::Horizontal ? m_axisX : m_axisY;
    return axis ? axis->titleText() : QString();
}

QPointF ResultChart::axisRange(Qt::Orientation orientation) const
{
    const QValueAxis* axis = orientation == Qt::Horizontal ? m_axisX : m_axisY;
    return axis ? QPointF(axis->min(), axis->max()) : QPointF();
}

void ResultChart::mousePressEvent(QMouseEvent* event)
{
    // Qt Charts asks the item under the pointer for its buttons without checking that
    // there is one; a press where the chart has not laid anything out must not reach it.
    if (!itemAt(event->position().toPoint())) {
        event->ignore();
        return;
    }
    QChartView::mousePressEvent(event);
}

void ResultChart::mouseMoveEvent(QMouseEvent* event)
{
    QChartView::mouseMoveEvent(event);
    // A shown tooltip follows the pointer; the first one waits for the pointer to rest, as
    // every other tooltip does. Not while a zoom rectangle is drawn.
    if (!QToolTip::isVisible())
        return;
    const QString text =
        event->buttons() == Qt::NoButton ? pointText(event->position()) : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, viewport());
}

bool ResultChart::viewportEvent(QEvent* event)
{
    // The scene answers a resting pointer with its items' own tooltips, and none of them
    // has one: passed on, that hides ours.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = pointText(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QChartView::viewportEvent(event);
}

void ResultChart::mouseReleaseEvent(QMouseEvent* event)
{
    // Straight back to the whole result: Qt's own right click zooms out one step at a
    // time, and a zoom in several steps would take as many clicks.
    if (event->button() == Qt::RightButton) {
        resetZoom();
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void ResultChart::retick()
{
    if (!m_axisX || !m_axisY)
        return;
    applyTicks(m_axisX,
               niceAxisScale(m_axisX->min(), m_axisX->max(), kRowTicks, m_intervalMs == 0));
    applyTicks(m_axisY, niceAxisScale(m_axisY->min(), m_axisY->max(), kValueTicks));
    m_fill->relayout();
    placeLossStrip();
}

void ResultChart::placeLossStrip()
{
    const QRectF plot = chart()->plotArea();
    // Under the axis' labels and title: at the bottom of the chart's margins' inside.
    const qreal top = chart()->size().height() - chart()->margins().bottom() + kLossStripGap;
    m_lossStrip->place(plot, top);
    if (m_axisX) {
        m_lossStrip->setRange(pingAt(m_axisX->min()), pingAt(m_axisX->max()));
        m_phases->setRange(pingAt(m_axisX->min()), pingAt(m_axisX->max()));
    }
    m_lossStrip->setVisible(m_axisX != nullptr);
    m_phases->setVisible(m_axisX != nullptr);
}

void ResultChart::setFooter(QWidget* footer)
{
    m_footer = footer;
    m_footer->setParent(this);
    m_footer->show();
    layoutFooter();
}

QImage ResultChart::resultImage()
{
    return grab(QRect(0, 0, width(), height() - kStatusLineHeight)).toImage();
}

bool ResultChart::event(QEvent* event)
{
    // The footer's content changed its height.
    if (event->type() == QEvent::LayoutRequest)
        layoutFooter();
    return QChartView::event(event);
}

void ResultChart::resizeEvent(QResizeEvent* event)
{
    // Margins first, so the chart is laid out once at its new size.
    layoutFooter();
    QChartView::resizeEvent(event);
}

void ResultChart::layoutFooter()
{
    if (!m_footer)
        return;
    m_footer->ensurePolished();
    const int h = m_footer->hasHeightForWidth() ? m_footer->heightForWidth(width())
                                                : m_footer->sizeHint().height();
    m_footer->setGeometry(0, height() - kStatusLineHeight - h, width(), h);
    if (h == m_footerHeight)
        return;
    m_footerHeight = h;
    QMargins margins = kChartMargins;
    margins.setBottom(margins.bottom() + h);
    chart()->setMargins(margins);
    placeLossStrip();
}

QString ResultChart::titleText() const
{
    return m_title;
}

QStringList ResultChart::seriesNames() const
{
    QStringList names;
    const QList<QAbstractSeries*> all = chart()->series();
    for (const QAbstractSeries* series : all)
        names.append(series->name());
    return names;
}

void ResultChart::removeAllSeries()
{
    QToolTip::hideText();
    resetZoom();
    m_fill->clear();
    m_lossStrip->setSides({});
    chart()->removeAllSeries(); // deletes them
    for (QValueAxis* axis : {m_axisX, m_axisY}) {
        if (!axis)
            continue;
        // Qt Charts deletes an axis' labels and grid only once the event loop runs again;
        // hidden first, they cannot show in a frame painted before that.
        axis->setVisible(false);
        chart()->removeAxis(axis);
        axis->deleteLater();
    }
    m_axisX = nullptr;
    m_axisY = nullptr;
    m_lan = nullptr;
    m_remote = nullptr;
    m_lossStrip->hide();
}

QLineSeries* ResultChart::addSeries(const QString& name, const QColor& colour)
{
    auto* series = new QLineSeries();
    series->setName(name);
    QPen pen(colour);
    pen.setWidth(kLineWidth);
    series->setPen(pen);
    chart()->addSeries(series);
    series->attachAxis(m_axisX);
    series->attachAxis(m_axisY);
    return series;
}

void ResultChart::addAxes()
{
    qsizetype rows = 0;
    double low = 0.0;
    double high = 0.0;
    for (const QList<double>* samples : {m_lan, m_remote, m_provider}) {
        if (!samples || samples->isEmpty())
            continue;
        rows = std::max(rows, samples->size() + (samples == m_provider ? m_providerOffset : 0));
        const auto [lowest, highest] = std::minmax_element(samples->cbegin(), samples->cend());
        low = std::min(low, *lowest);
        high = std::max(high, *highest);
    }
    const double headroom = (high - low) * kValueHeadroom;
    const AxisScale values = niceAxisScale(low < 0.0 ? low - headroom : 0.0,
                                           high > 0.0 ? high + headroom : 0.0, kValueTicks);
    const double lastPing = double(std::max<qsizetype>(rows, 2));
    const AxisScale rowNumbers = niceAxisScale(axisValue(1.0), axisValue(lastPing), kRowTicks,
                                               m_intervalMs == 0);

    // Each change of range, tick count or format of an axis on the chart lays its labels
    // out again: the axes are made for each result and set up before they join the chart.
    const QFont font = chartFont();
    m_axisX = new QValueAxis();
    m_axisY = new QValueAxis();
    styleAxis(m_axisX, font);
    styleAxis(m_axisY, font);
    applyScale(m_axisX, rowNumbers);
    applyScale(m_axisY, values);
    QFont titleFont = font;
    titleFont.setPointSize(kFontPointSize - 1);
    for (const auto& [axis, title] :
         {std::pair{m_axisX, m_intervalMs > 0 ? kSecondsAxisTitle : kPingAxisTitle},
          std::pair{m_axisY, kValueAxisTitle}}) {
        axis->setTitleText(QLatin1String(title));
        axis->setTitleFont(titleFont);
        axis->setTitleBrush(kTextColour);
    }
    chart()->addAxis(m_axisX, Qt::AlignBottom);
    chart()->addAxis(m_axisY, Qt::AlignLeft);
    // A zoom changes the ranges; the result's own ticks would be too few for a part of it.
    connect(m_axisX, &QValueAxis::rangeChanged, this, &ResultChart::retick);
    connect(m_axisY, &QValueAxis::rangeChanged, this, &ResultChart::retick);
}

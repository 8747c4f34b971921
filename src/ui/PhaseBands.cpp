#include "ui/PhaseBands.h"

#include "results/LoadSummary.h"
#include "results/SeriesStyle.h"
#include "ui/PaletteColours.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtCharts/QChart>

#include <algorithm>

namespace {

// Under the fill (1.5) and the grid (2): a band tints the background, nothing more.
constexpr qreal kBandZValue = 1.2;
// Light enough that the green and blue fills keep their colours over it.
const QColor kBandColour = [] {
    QColor colour(SeriesStyle::kPhaseBandRgb);
    colour.setAlpha(SeriesStyle::kPhaseBandAlpha);
    return colour;
}();
const QColor kEdgeColour(SeriesStyle::kPhaseEdgeRgb);
const QColor kCaptionColour(SeriesStyle::kPhaseCaptionRgb);
constexpr qreal kCaptionPad = 3;

} // namespace

PhaseBands::PhaseBands(QChart* chart)
    : QGraphicsItem(chart)
    , m_chart(chart)
{
    setZValue(kBandZValue);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void PhaseBands::setBands(const QList<Band>& bands)
{
    m_bands = bands;
    relayout();
}

void PhaseBands::setRange(double first, double last)
{
    m_first = first;
    m_last = last;
    update();
}

void PhaseBands::relayout()
{
    prepareGeometryChange();
    m_bounds = m_chart->plotArea();
    update();
}

QRectF PhaseBands::boundingRect() const
{
    return m_bounds;
}

QList<PhaseBands::Band> PhaseBands::fromMeasurement(const LoadMeasurement& measurement)
{
    QList<Band> bands;
    const double interval = qMax(1, measurement.intervalMs);
    for (const PhaseSpan& span : measurement.phases) {
        // Ping n (from 1) is sent (n - 1) intervals after the first.
        bands.append({loadPhaseCaption(span.phase), double(span.startMs) / interval + 1.0,
                      double(span.endMs) / interval + 1.0, span.phase != LoadPhase::Idle});
    }
    return bands;
}

void PhaseBands::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF plot = m_chart->plotArea();
    if (m_bands.isEmpty() || m_last <= m_first || plot.isEmpty())
        return;
    paintBands(painter, plot, m_bands, [&](double value) {
        return plot.left() + (value - m_first) / (m_last - m_first) * plot.width();
    });
}

void PhaseBands::paintBands(QPainter* painter, const QRectF& plot, const QList<Band>& bands,
                            const std::function<qreal(double)>& xOf, const QColor& ground)
{
    const QColor edge = PaletteColours::readable(kEdgeColour, ground);
    const QColor caption = PaletteColours::readable(kCaptionColour, ground, 4.5);
    painter->save();
    painter->setClipRect(plot);
    QFont font = painter->font();
    font.setPointSizeF(9);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    for (const Band& band : bands) {
        const qreal left = xOf(band.from);
        const qreal right = xOf(band.to);
        if (right < plot.left() || left > plot.right())
            continue;
        if (band.tinted)
            painter->fillRect(QRectF(QPointF(left, plot.top()), QPointF(right, plot.bottom())),
                              kBandColour);
        painter->setPen(QPen(edge, 1, Qt::DashLine));
        painter->drawLine(QPointF(left, plot.top()), QPointF(left, plot.bottom()));
        // The name at the top of the band, kept inside the plot when the band starts left
        // of it after a zoom; left out when the band is too narrow to hold it.
        const qreal start = std::max(left, plot.left()) + kCaptionPad;
        const qreal room = std::min(right, plot.right()) - start - kCaptionPad;
        if (metrics.horizontalAdvance(band.caption) <= room) {
            painter->setPen(caption);
            painter->drawText(QPointF(start, plot.top() + kCaptionPad + metrics.ascent()),
                              band.caption);
        }
    }
    painter->restore();
}

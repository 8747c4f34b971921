#include "ui/ResultFill.h"

#include <QPainter>
#include <QtCharts/QChart>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Between Qt Charts' shades (1) and grid (2): the grid stays crisp on top of the fill,
// the series lines (4) above both.
constexpr qreal kFillZValue = 1.5;

// The top and bottom reached within one pixel column; top > bottom while nothing did.
struct Column {
    qreal top = std::numeric_limits<qreal>::max();
    qreal bottom = std::numeric_limits<qreal>::lowest();
    void add(qreal y)
    {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    bool isEmpty() const { return top > bottom; }
};

} // namespace

ResultFill::ResultFill(QChart* chart)
    : QGraphicsItem(chart)
    , m_chart(chart)
{
    setZValue(kFillZValue);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void ResultFill::addSide(QXYSeries* series, const QColor& colour)
{
    m_sides.append(Side{series, colour});
    relayout();
}

void ResultFill::clear()
{
    m_sides.clear();
    relayout();
}

void ResultFill::relayout()
{
    prepareGeometryChange();
    m_bounds = m_chart->plotArea();
    m_stale = true;
    update();
}

QRectF ResultFill::boundingRect() const
{
    return m_bounds;
}

void ResultFill::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF plot = m_chart->plotArea();
    const QRect pixels(QPoint(int(std::floor(plot.left())), int(std::floor(plot.top()))),
                       QPoint(int(std::ceil(plot.right())) - 1, int(std::ceil(plot.bottom())) - 1));
    if (m_stale || pixels != m_spansRect)
        layOut(pixels);
    if (m_spans.isEmpty())
        return;
    painter->save();
    painter->setClipRect(plot);
    painter->setPen(Qt::NoPen);
    // Later sides are painted over earlier ones; a line often keeps its height for many
    // columns, and such a run is one rectangle.
    for (qsizetype s = 0; s < m_spans.size(); ++s) {
        const QList<Span>& spans = m_spans[s];
        const QColor& colour = m_sides[s].colour;
        int c = 0;
        while (c < spans.size()) {
            int end = c + 1;
            while (end < spans.size() && spans[end].top == spans[c].top &&
                   spans[end].bottom == spans[c].bottom)
                ++end;
            if (spans[c].bottom > spans[c].top) {
                painter->fillRect(QRect(m_spansRect.left() + c, m_spansRect.top() + spans[c].top,
                                        end - c, spans[c].bottom - spans[c].top),
                                  colour);
            }
            c = end;
        }
    }
    painter->restore();
}

void ResultFill::layOut(const QRect& pixels)
{
    m_stale = false;
    m_spansRect = pixels;
    m_spans.clear();
    if (pixels.isEmpty())
        return;
    for (const Side& side : std::as_const(m_sides))
        m_spans.append(columnSpans(side, pixels));
}

QList<ResultFill::Span> ResultFill::columnSpans(const Side& side, const QRect& pixels) const
{
    const int columnCount = pixels.width();
    QList<Span> spans(columnCount);
    if (!side.series || side.series->count() < 2)
        return spans;

    // Values to pixels: the axes are linear, so two mapped points give the whole map.
    const QPointF origin = m_chart->mapToPosition(QPointF(0.0, 0.0), side.series);
    const QPointF unit = m_chart->mapToPosition(QPointF(1.0, 1.0), side.series);
    const qreal scaleX = unit.x() - origin.x();
    const qreal scaleY = unit.y() - origin.y();
    if (!std::isfinite(scaleX) || !std::isfinite(scaleY))
        return spans;
    const int firstColumn = pixels.left();

    // Each segment of the line marks the columns it passes with the heights it reaches
    // there: its ends inside the column, clipped to the column's edges.
    QList<Column> columns(columnCount);
    const QList<QPointF> points = side.series->points();
    auto toPixels = [&](const QPointF& p) {
        return QPointF(origin.x() + scaleX * p.x(), origin.y() + scaleY * p.y());
    };
    QPointF previous = toPixels(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF next = toPixels(points[i]);
        const QPointF a = previous.x() <= next.x() ? previous : next;
        const QPointF b = previous.x() <= next.x() ? next : previous;
        previous = next;
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
            !std::isfinite(b.y()))
            continue;
        const qreal dx = b.x() - a.x();
        const int from = int(std::clamp(std::floor(a.x()) - firstColumn, 0.0, qreal(columnCount)));
        const int to =
            int(std::clamp(std::floor(b.x()) - firstColumn, -1.0, qreal(columnCount - 1)));
        for (int c = from; c <= to; ++c) {
            if (dx <= 0.0) {
                columns[c].add(a.y());
                columns[c].add(b.y());
                continue;
            }
            const qreal left = std::max(a.x(), qreal(firstColumn + c));
            const qreal right = std::min(b.x(), qreal(firstColumn + c + 1));
            columns[c].add(a.y() + (b.y() - a.y()) * (left - a.x()) / dx);
            columns[c].add(a.y() + (b.y() - a.y()) * (right - a.x()) / dx);
        }
    }

    // The fill runs from zero to the line.
    const qreal zero = origin.y();
    for (int c = 0; c < columnCount; ++c) {
        const Column& column = columns[c];
        if (column.isEmpty())
            continue;
        // Clamped before rounding: a point far off the plot must not overflow an int.
        const qreal top =
            std::clamp(std::min(column.top, zero) - pixels.top(), 0.0, qreal(pixels.height()));
        const qreal bottom =
            std::clamp(std::max(column.bottom, zero) - pixels.top(), 0.0, qreal(pixels.height()));
        spans[c].top = int(std::lround(top));
        spans[c].bottom = int(std::lround(bottom));
    }
    return spans;
}

#include "ui/LossStrip.h"

#include "results/Insight.h"
#include "results/SeriesStyle.h"

#include <QPainter>
#include <QtCharts/QChart>

#include <algorithm>
#include <cmath>

namespace {

const QColor kFrameColour(SeriesStyle::kChartGridRgb);
const QColor kTextColour(SeriesStyle::kChartTextRgb);
constexpr int kLabelGap = 6;

} // namespace

LossStrip::LossStrip(QChart* chart)
    : QGraphicsItem(chart)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void LossStrip::setSides(const QList<Side>& sides)
{
    m_sides = sides;
    update();
}

void LossStrip::setRange(double first, double last)
{
    m_first = first;
    m_last = last;
    update();
}

void LossStrip::place(const QRectF& plot, qreal top)
{
    prepareGeometryChange();
    m_strip = QRectF(plot.left(), top, plot.width(), kHeight);
    update();
}

QRectF LossStrip::boundingRect() const
{
    // The label "lost" stands left of the strip, where the value axis' labels are.
    return m_strip.adjusted(-m_strip.left(), -1, 1, 1);
}

void LossStrip::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_strip.width() < 2 || m_sides.isEmpty() || m_last <= m_first)
        return;
    painter->save();
    painter->setPen(kTextColour);
    painter->drawText(QRectF(0, m_strip.top(), m_strip.left() - kLabelGap, m_strip.height()),
                      Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("lost"));
    painter->setPen(QPen(kFrameColour, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_strip);

    // A mark per lost ping, at the ping's place on the plot's axis; a thousand pings in a
    // strip a few hundred pixels wide share columns, and a shared column is drawn once.
    const double pixelsPerPing = m_strip.width() / (m_last - m_first);
    const qreal halfHeight = (m_strip.height() - 4) / m_sides.size();
    painter->setClipRect(m_strip);
    for (qsizetype s = 0; s < m_sides.size(); ++s) {
        const QList<double>* samples = m_sides[s].samples;
        if (!samples)
            continue;
        const qsizetype offset = std::max(0, m_sides[s].rowOffset);
        QPen pen(m_sides[s].colour, std::max(2.0, std::min(pixelsPerPing, 6.0)));
        pen.setCapStyle(Qt::FlatCap);
        painter->setPen(pen);
        const qreal top = m_strip.top() + 2 + s * halfHeight;
        int lastColumn = -1;
        const auto firstPing = std::max<qsizetype>(1, qsizetype(std::floor(m_first)));
        const auto lastPing =
            std::min<qsizetype>(samples->size() + offset, qsizetype(std::ceil(m_last)));
        for (qsizetype p = std::max(firstPing, offset + 1); p <= lastPing; ++p) {
            if (isReply(samples->at(p - 1 - offset)))
                continue;
            const int column = int((double(p) - m_first) * pixelsPerPing);
            if (column == lastColumn)
                continue;
            lastColumn = column;
            const qreal x = m_strip.left() + column + 0.5;
            painter->drawLine(QPointF(x, top), QPointF(x, top + halfHeight));
        }
    }
    painter->restore();
}

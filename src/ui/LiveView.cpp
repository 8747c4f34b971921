#include "ui/LiveView.h"

#include "results/AxisScale.h"
#include "results/Insight.h"
#include "results/SeriesStyle.h"
#include "ui/PaletteColours.h"
#include "ui/StatusLine.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// As drawn on white; on the palette's base, carried over by PaletteColours.
const QColor kGridColour(0xA6, 0xA6, 0xA6);
const QColor kNoteColour(0x60, 0x60, 0x60);
using SeriesStyle::kLanName;
using SeriesStyle::kRemoteName;
constexpr int kStatusLineHeight = StatusLine::kHeight;

constexpr qreal kPointSize = 10.0;
constexpr int kLineWidth = 2;
constexpr int kValueTicks = 5;
constexpr int kRowTicks = 6;
// Room above the highest reply, as a share of it.
constexpr double kHeadroom = 0.05;

constexpr int kOuterMargin = 8;
constexpr int kValueLabelWidth = 48;
constexpr int kLossStripHeight = 20;

QString sideLine(const QString& name, const QList<double>& samples)
{
    const SideFigures f = sideFigures(samples);
    return name + QStringLiteral(": ") + QString::number(f.sent) + QStringLiteral(" pings, ") +
           QString::number(f.losses) + QStringLiteral(" lost, median ") + formatMs(f.median);
}

// A tick as the result chart labels it: the scale's format is "%d" or "%.Nf".
QString tickLabel(const AxisScale& scale, double value)
{
    const QString& format = scale.labelFormat;
    if (format == QLatin1String("%d"))
        return QString::number(std::llround(value));
    const int decimals = format.mid(2, format.size() - 3).toInt();
    return QString::number(value, 'f', decimals);
}

// The samples that fall on one pixel column.
struct PixelColumn {
    double lowest = 0.0;
    double highest = 0.0;
    bool replied = false;
    bool lost = false;

    void add(double sample)
    {
        if (!isReply(sample)) {
            lost = true;
        } else if (!replied) {
            lowest = highest = sample;
            replied = true;
        } else {
            lowest = std::min(lowest, sample);
            highest = std::max(highest, sample);
        }
    }
};

} // namespace

LiveView::LiveView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LiveView"));
    QFont f = font();
    f.setPointSizeF(kPointSize);
    setFont(f);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

void LiveView::start(int count, bool lanTested)
{
    m_lan.clear();
    m_remote.clear();
    m_hop.clear();
    m_provider.clear();
    m_phases.clear();
    m_intervalMs = 0;
    m_count = count;
    m_lanTested = lanTested;
    m_updates = 0;
    show();
    update();
}

void LiveView::setSamples(const QList<double>& lan, const QList<double>& remote)
{
    m_lan = lan;
    m_remote = remote;
    ++m_updates;
    update();
}

void LiveView::setPhases(const QList<PhaseBands::Band>& phases, int intervalMs)
{
    const int interval = phases.isEmpty() ? 0 : std::max(0, intervalMs);
    if (phases == m_phases && interval == m_intervalMs)
        return;
    m_phases = phases;
    m_intervalMs = interval;
    update();
}

void LiveView::setProvider(const QString& hop, const QList<double>& samples)
{
    m_hop = hop;
    m_provider = samples;
    update();
}

QString LiveView::noteLine() const
{
    const QString end = QStringLiteral("The full chart and figures follow when the test ends.");
    if (m_hop.isEmpty())
        return end;
    // Named with its address: the hop is found while the test runs, and is no target of ours.
    const QString name = QLatin1String(SeriesStyle::kProviderName) + u' ' + m_hop;
    return sideLine(name, m_provider) + QStringLiteral(".   ") + end;
}

QString LiveView::headline() const
{
    if (m_lan.isEmpty() && m_remote.isEmpty())
        return QStringLiteral("Live: waiting for the first replies");
    // Under load, the phase now running alone: the whole test's median would mix idle and
    // loaded pings. A band starts at its first ping, numbered from 1.
    const qsizetype first =
        m_phases.isEmpty() ? 0 : std::max<qsizetype>(0, qsizetype(m_phases.last().from) - 1);
    QString line = m_phases.isEmpty()
                       ? QStringLiteral("Live \u2013 ")
                       : QStringLiteral("Live, %1 \u2013 ").arg(m_phases.last().caption.toLower());
    if (m_lanTested)
        line += sideLine(QLatin1String(kLanName), m_lan.mid(first)) + QStringLiteral("   ");
    return line + sideLine(QLatin1String(kRemoteName), m_remote.mid(first));
}

void LiveView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The palette's base and text: white and black on a light desktop.
    const QColor ground = palette().color(QPalette::Base);
    const QColor ink = palette().color(QPalette::Text);
    const QColor gridColour = PaletteColours::onGround(kGridColour, ground, ink);
    painter.fillRect(rect(), ground);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height();

    // The running figures, and what follows at the end.
    QRect text(kOuterMargin, kOuterMargin, width() - 2 * kOuterMargin, lineHeight);
    painter.setPen(ink);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, headline());
    text.translate(0, lineHeight);
    painter.setPen(PaletteColours::onGround(kNoteColour, ground, ink));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, noteLine());

    const QRect plot(kOuterMargin + kValueLabelWidth, text.bottom() + lineHeight,
                     width() - 2 * kOuterMargin - kValueLabelWidth - lineHeight,
                     height() - text.bottom() - 2 * lineHeight - kLossStripHeight -
                         kStatusLineHeight - kOuterMargin);
    if (plot.width() < 10 || plot.height() < 10)
        return;

    double highest = 0.0;
    qsizetype rows = 0;
    for (const QList<double>* side : {&m_lan, &m_remote}) {
        rows = std::max(rows, side->size());
        for (const double v : *side) {
            if (isReply(v))
                highest = std::max(highest, v);
        }
    }
    const AxisScale values =
        niceAxisScale(0.0, highest > 0.0 ? highest * (1.0 + kHeadroom) : 1.0, kValueTicks);
    // The x axis spans the whole test from the start, so the lines grow towards the right;
    // pings are numbered from 1, as in the final chart.
    const double lastRow = double(std::max<qsizetype>({rows, qsizetype(m_count), 2}));
    // Under load the seconds since the start, ping n at (n - 1) intervals.
    const auto axisValue = [this](double row) {
        return m_intervalMs > 0 ? (row - 1.0) * m_intervalMs / 1000.0 : row;
    };
    const AxisScale rowScale =
        niceAxisScale(axisValue(1.0), axisValue(lastRow), kRowTicks, m_intervalMs == 0);
    const auto xAt = [&](double value) {
        return plot.left() +
               (value - rowScale.minimum) / (rowScale.maximum - rowScale.minimum) * plot.width();
    };
    const auto x = [&](double row) { return xAt(axisValue(row)); };
    const auto y = [&](double ms) {
        return plot.bottom() -
               (ms - values.minimum) / (values.maximum - values.minimum) * plot.height();
    };

    // The phases first, under the grid and the lines.
    if (!m_phases.isEmpty())
        PhaseBands::paintBands(&painter, plot, m_phases, x, ground);

    // Grid, frame and labels.
    painter.setPen(QPen(gridColour, 1));
    painter.drawRect(plot);
    for (const double v : axisTicks(values)) {
        const qreal at = y(v);
        painter.setPen(QPen(gridColour, 1));
        painter.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
        painter.setPen(ink);
        painter.drawText(
            QRectF(kOuterMargin, at - lineHeight / 2.0, kValueLabelWidth - 6, lineHeight),
            Qt::AlignRight | Qt::AlignVCenter, tickLabel(values, v));
    }
    const QRect strip(plot.left(), plot.bottom() + 1, plot.width(), kLossStripHeight);
    for (const double r : axisTicks(rowScale)) {
        painter.setPen(ink);
        painter.drawText(QRectF(xAt(r) - 40, strip.bottom() + 1, 80, lineHeight), Qt::AlignCenter,
                         tickLabel(rowScale, r) +
                             (m_intervalMs > 0 ? QStringLiteral(" s") : QString()));
    }
    painter.setPen(ink);
    painter.drawText(QRect(kOuterMargin, strip.top(), kValueLabelWidth - 6, strip.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("lost"));
    painter.setPen(QPen(gridColour, 1));
    painter.drawRect(strip);

    // Each side: a line through its replies, a mark in the strip for each loss (LAN in the
    // strip's upper half, Remote in its lower half). A long run is drawn through the lowest
    // and highest reply of each pixel column, so a redraw costs the same at any length.
    const struct {
        const QList<double>* samples;
        QColor colour;
        int half;
    } sides[] = {{&m_lan, PaletteColours::readable(SeriesStyle::kLanRgb, ground), 0},
                 {&m_remote, PaletteColours::readable(SeriesStyle::kRemoteRgb, ground), 1}};
    const int columns = plot.width() + 1;
    for (const auto& side : sides) {
        QList<PixelColumn> pixels(columns);
        for (qsizetype i = 0; i < side.samples->size(); ++i) {
            const int at = std::clamp(int(x(double(i + 1))) - plot.left(), 0, columns - 1);
            pixels[at].add(side.samples->at(i));
        }

        QPen lossPen(side.colour, 2);
        lossPen.setCapStyle(Qt::FlatCap);
        painter.setPen(lossPen);
        const qreal markTop = strip.top() + 2 + side.half * (strip.height() - 4) / 2.0;
        const qreal markBottom = markTop + (strip.height() - 4) / 2.0;
        QPainterPath line;
        for (int c = 0; c < columns; ++c) {
            const PixelColumn& pixel = pixels[c];
            const qreal at = plot.left() + c + 0.5;
            if (pixel.lost)
                painter.drawLine(QPointF(at, markTop), QPointF(at, markBottom));
            if (!pixel.replied)
                continue;
            const QPointF low(at, y(pixel.lowest));
            if (line.elementCount() == 0)
                line.moveTo(low);
            else
                line.lineTo(low);
            if (pixel.highest != pixel.lowest)
                line.lineTo(QPointF(at, y(pixel.highest)));
        }
        painter.setPen(QPen(side.colour, kLineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
        // A single reply is a point, not a line.
        if (line.elementCount() == 1)
            painter.drawEllipse(line.currentPosition(), kLineWidth, kLineWidth);
    }
}

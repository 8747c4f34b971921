/*
 * Paints grouped bars per category straight onto the widget and answers tooltips over them. The
 * setters store what they are given and ask for a repaint; the plot rectangle and the scale are
 * worked out afresh by layout() for each paint and each tooltip, from the widget's size, its font
 * and the series. Painting and pointing both cut that rectangle into equal slots by the number of
 * labels, so a tip belongs to the column drawn under the pointer. Values, tips and highlights are
 * matched to labels by index, so they must follow the labels' order.
 */
#include "ui/TimeOfDayChart.h"

#include "results/AxisScale.h"
#include "ui/PaletteColours.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTicks = 4;
constexpr double kGroupShare = 0.8; // of a category's width; the rest parts the groups
constexpr double kZeroStub = 2.0;   // px: a zero has data and must not look like none
// As drawn on a light window; on a dark one carried over by PaletteColours.
const QColor kBand(0xD0, 0x20, 0x20, 38);
const QColor kStandOut(0xB0, 0x10, 0x10);
const QColor kGrid(0xDD, 0xDD, 0xDD);
const QColor kNoData(0x99, 0x99, 0x99, 70);
const QColor kText(0x33, 0x33, 0x33);

// The chart's colours on the window it stands on.
struct Colours {
    QColor band, standOut, grid, noData, text;
    // Built anew in every paint from the palette of that moment, so a palette change leaves no
    // stale colour behind.
    explicit Colours(const QPalette& palette)
    {
        const QColor ground = palette.color(QPalette::Window);
        const QColor ink = palette.color(QPalette::WindowText);
        band = PaletteColours::readable(kBand, ground);
        standOut = PaletteColours::readable(kStandOut, ground, 4.5);
        grid = PaletteColours::onGround(kGrid, ground, ink);
        noData = PaletteColours::onGround(kNoData, ground, ink);
        text = PaletteColours::onGround(kText, ground, ink);
    }
};

// The format goes to a printf-style call, so it must take exactly one double.
QString tickLabel(const QString& format, double value)
{
    return QString::asprintf(format.toLatin1().constData(), value);
}

} // namespace

TimeOfDayChart::TimeOfDayChart(QWidget* parent)
    : QWidget(parent)
{
    QFont small = font();
    small.setPointSizeF(9);
    setFont(small);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TimeOfDayChart::setTitle(const QString& title)
{
    m_title = title;
    update();
}

void TimeOfDayChart::setMinimumTop(double top)
{
    // Zero or less falls back to 1.0: this is the floor of the scale's top, and painting divides
    // by that top.
    m_minimumTop = top > 0 ? top : 1.0;
    update();
}

void TimeOfDayChart::setCategories(const QStringList& labels, const QStringList& tips)
{
    m_labels = labels;
    m_tips = tips;
    update();
}

void TimeOfDayChart::setSeries(const QList<Series>& series)
{
    m_series = series;
    update();
}

void TimeOfDayChart::setHighlighted(const QList<int>& categories)
{
    m_highlighted = categories;
    update();
}

void TimeOfDayChart::setLegendVisible(bool visible)
{
    m_legend = visible;
    update();
}

QStringList TimeOfDayChart::seriesNames() const
{
    QStringList names;
    for (const Series& s : m_series)
        names.append(s.name);
    return names;
}

std::optional<double> TimeOfDayChart::value(qsizetype series, qsizetype category) const
{
    if (series < 0 || series >= m_series.size())
        return std::nullopt;
    // QList::value gives an empty optional outside the list, so a series shorter than the labels
    // reads as no data there.
    return m_series.at(series).values.value(category);
}

bool TimeOfDayChart::isEmptyCategory(qsizetype category) const
{
    // Without any series the loop finds nothing, and every category counts as empty and is
    // hatched.
    for (qsizetype s = 0; s < m_series.size(); ++s) {
        if (value(s, category))
            return false;
    }
    return true;
}

QSize TimeOfDayChart::sizeHint() const
{
    return {480, 170};
}

QSize TimeOfDayChart::minimumSizeHint() const
{
    return {160, 110};
}

TimeOfDayChart::Layout TimeOfDayChart::layout() const
{
    double highest = 0.0;
    for (const Series& s : m_series) {
        for (const std::optional<double>& v : s.values) {
            // An infinite value would leave no usable scale, so it has no say in the top.
            if (v && std::isfinite(*v))
                highest = std::max(highest, *v);
        }
    }
    highest = std::max(highest, m_minimumTop);
    const AxisScale scale = niceAxisScale(0, highest, kTicks);
    Layout l;
    l.interval = scale.tickInterval;
    // The top is a whole number of intervals: a highest of 7 at an interval of 2 gives ceil(3.5) =
    // 4 steps and a top of 8. The tiny subtraction keeps a quotient that rounding left just above
    // a whole number from adding an empty step.
    l.top = scale.tickInterval * std::ceil(highest / scale.tickInterval - 1e-9);
    l.format = scale.labelFormat;

    const QFontMetrics fm(font());
    QFont bold = font();
    bold.setBold(true);
    const int titleHeight = QFontMetrics(bold).height() + 6;
    const int labelWidth = std::max(fm.horizontalAdvance(tickLabel(l.format, l.top)),
                                    fm.horizontalAdvance(QStringLiteral("0")));
    const double left = labelWidth + 8;
    const double bottom = fm.height() + 4;
    // Half a text line stays free above the plot, because the top tick's label is centred on the
    // top line and would otherwise reach into the title.
    l.plot = QRectF(left, titleHeight + fm.height() / 2.0, width() - left - 4,
                    height() - titleHeight - fm.height() / 2.0 - bottom);
    return l;
}

qsizetype TimeOfDayChart::categoryAt(const QPoint& point) const
{
    const Layout l = layout();
    // Height is not tested, so pointing at a label below the bars finds its category too. Having
    // no labels ends here, before the division by their number.
    if (m_labels.isEmpty() || point.x() < l.plot.left() || point.x() >= l.plot.right())
        return -1;
    const double slot = l.plot.width() / double(m_labels.size());
    // With 24 labels on 240 px a slot is 10 px, and a point 57 px into the plot is in category 5.
    // The clamp holds the index in range if rounding at the right edge would pass the last one.
    return std::clamp<qsizetype>(qsizetype((point.x() - l.plot.left()) / slot), 0,
                                 m_labels.size() - 1);
}

bool TimeOfDayChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const qsizetype category = categoryAt(help->pos());
        if (category >= 0 && !m_tips.value(category).isEmpty())
            QToolTip::showText(help->globalPos(), m_tips.at(category), this);
        else
            QToolTip::hideText();
        // Handled in both cases; where there is no tip, the one shown for an earlier category has
        // just been hidden.
        return true;
    }
    return QWidget::event(event);
}

void TimeOfDayChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const Colours colours(palette());
    const QColor ground = palette().color(QPalette::Window);
    const Layout l = layout();
    const QRectF& plot = l.plot;
    const QFontMetrics fm(font());
    QFont bold = font();
    bold.setBold(true);

    p.setPen(colours.text);
    p.setFont(bold);
    p.drawText(QPointF(0, QFontMetrics(bold).ascent() + 1), m_title);
    p.setFont(font());
    if (m_legend) {
        // Right-aligned swatches and names, in the order the bars stand.
        double x = width() - 4;
        // Goes from the last series leftwards, so each step needs just its own name's width: 14 px
        // hold the 10 px swatch and its gap, 12 more part it from the entry before.
        for (auto s = m_series.crbegin(); s != m_series.crend(); ++s) {
            x -= fm.horizontalAdvance(s->name);
            p.setPen(colours.text);
            p.drawText(QPointF(x, fm.ascent() + 1), s->name);
            x -= 14;
            p.fillRect(QRectF(x, 2, 10, 10), PaletteColours::readable(s->colour, ground));
            x -= 12;
        }
    }
    // Title and legend are already drawn, so they stay when the plot is too small or has no
    // categories. The slot width below needs at least one label.
    if (plot.width() < 10 || plot.height() < 10 || m_labels.isEmpty())
        return;

    const double slot = plot.width() / double(m_labels.size());
    // Behind everything: where the trouble stands out, and where nothing was measured.
    for (qsizetype c = 0; c < m_labels.size(); ++c) {
        const QRectF column(plot.left() + c * slot, plot.top(), slot, plot.height());
        if (m_highlighted.contains(int(c)))
            p.fillRect(column, colours.band);
        // A pixel narrower on each side, so that neighbouring empty categories stay apart.
        if (isEmptyCategory(c))
            p.fillRect(column.adjusted(1, 0, -1, 0), QBrush(colours.noData, Qt::BDiagPattern));
    }

    // Grid and scale.
    for (double tick = 0; tick <= l.top + l.interval / 2; tick += l.interval) {
        const double y = plot.bottom() - tick / l.top * plot.height();
        p.setPen(colours.grid);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(colours.text);
        const QString label = tickLabel(l.format, tick);
        p.drawText(QRectF(0, y - fm.height() / 2.0, plot.left() - 5, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, label);
    }

    // Bars, a group per category.
    const qsizetype sides = std::max<qsizetype>(m_series.size(), 1);
    const double group = slot * kGroupShare;
    // For a slot of 20 px and two series: a group of 16 px that starts 2 px into the slot, bars 8
    // px apart, each painted 7 px wide to leave a gap.
    const double bar = group / double(sides);
    for (qsizetype c = 0; c < m_labels.size(); ++c) {
        const double x0 = plot.left() + c * slot + (slot - group) / 2;
        for (qsizetype s = 0; s < m_series.size(); ++s) {
            const std::optional<double> v = value(s, c);
            if (!v)
                continue;
            // On a plot 100 px high with a top of 8, a value of 2 stands 25 px high, while 0.1
            // would get 1.25 px and is raised to the 2 px stub.
            const double h = std::max(kZeroStub, std::clamp(*v / l.top, 0.0, 1.0) * plot.height());
            p.fillRect(QRectF(x0 + s * bar, plot.bottom() - h, std::max(bar - 1, 1.0), h),
                       PaletteColours::readable(m_series.at(s).colour, ground));
        }
    }
    // Drawn after the bars, so that the baseline lies over their feet.
    p.setPen(colours.text);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());

    // Category labels, fewer when they would touch.
    qsizetype every = 1;
    qsizetype widest = 0;
    for (const QString& label : std::as_const(m_labels))
        widest = std::max<qsizetype>(widest, fm.horizontalAdvance(label));
    // Raises the step until a label fits: slots of 12 px and a widest label of 14 px need 16 px,
    // so every second one is written.
    while (every < m_labels.size() && slot * double(every) < double(widest) + 2)
        ++every;
    for (qsizetype c = 0; c < m_labels.size(); ++c) {
        const bool standsOut = m_highlighted.contains(int(c));
        // A highlighted category keeps its label even where the step would skip it.
        if (c % every != 0 && !standsOut)
            continue;
        p.setFont(standsOut ? bold : font());
        p.setPen(standsOut ? colours.standOut : colours.text);
        // Three slots wide and centred on the category, so a label broader than its own slot still
        // has room.
        p.drawText(QRectF(plot.left() + c * slot - slot, plot.bottom() + 2, 3 * slot, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, m_labels.at(c));
    }
}

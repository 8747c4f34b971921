#include "ui/PaletteColours.h"

#include "results/SeriesStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>

namespace {

unsigned rgbOf(const QColor& colour)
{
    return unsigned(colour.rgb()) & 0xFFFFFFu;
}

// Qt Charts' light theme, which these charts were drawn in on white: axis lines, grid and
// the labels' and titles' grey.
const QColor kAxisLine(0xD6, 0xD6, 0xD6);
const QColor kGridLine(0xE2, 0xE2, 0xE2);
const QColor kLabels(0x40, 0x40, 0x44);

} // namespace

namespace PaletteColours {

bool isDark(const QColor& ground)
{
    return SeriesStyle::isDarkGround(rgbOf(ground));
}

QColor onGround(const QColor& designed, const QColor& ground, const QColor& ink)
{
    if (!isDark(ground))
        return designed;
    const auto channel = [](int designedValue, int groundValue, int inkValue) {
        return inkValue + (groundValue - inkValue) * designedValue / 255;
    };
    return QColor(channel(designed.red(), ground.red(), ink.red()),
                  channel(designed.green(), ground.green(), ink.green()),
                  channel(designed.blue(), ground.blue(), ink.blue()), designed.alpha());
}

QColor readable(unsigned rgb, const QColor& ground, double least)
{
    return QColor(QRgb(SeriesStyle::readableOn(rgb, rgbOf(ground), least)));
}

QColor readable(const QColor& colour, const QColor& ground, double least)
{
    QColor c = readable(rgbOf(colour), ground, least);
    c.setAlpha(colour.alpha());
    return c;
}

void styleChart(QChart* chart, const QPalette& palette)
{
    const QColor ground = palette.color(QPalette::Base);
    const QColor ink = palette.color(QPalette::Text);
    const bool dark = isDark(ground);
    // A light palette keeps the theme's own ground, as before, until a dark one was shown.
    constexpr char kStyled[] = "vantrelDarkGround";
    if (dark || chart->property(kStyled).toBool()) {
        chart->setBackgroundBrush(dark ? ground : QColor(Qt::white));
        chart->setProperty(kStyled, true);
    }
    chart->setTitleBrush(onGround(kLabels, ground, ink));
    const QColor labels = onGround(kLabels, ground, ink);
    chart->legend()->setLabelColor(labels);
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsColor(labels);
        axis->setTitleBrush(labels);
        axis->setLinePenColor(onGround(kAxisLine, ground, ink));
        axis->setGridLineColor(onGround(kGridLine, ground, ink));
        axis->setMinorGridLineColor(onGround(kGridLine, ground, ink));
    }
}

void legibleIndicator(QAbstractButton* button)
{
    static QPointer<LegibleIndicatorStyle> shared;
    if (!shared) {
        // Over the style the application uses, made anew: a style set on a widget is not
        // owned by it, so the application keeps this one.
        shared = new LegibleIndicatorStyle(QStyleFactory::create(QApplication::style()->name()));
        shared->setParent(qApp);
    }
    button->setStyle(shared);
}

} // namespace PaletteColours

void LegibleIndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                          QPainter* painter, const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorRadioButton && element != PE_IndicatorCheckBox)
        return;
    // Other styles (Breeze, Oxygen) draw their own indicators for a dark palette.
    if (baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return;
    const QColor window = option->palette.color(QPalette::Window);
    if (!PaletteColours::isDark(window))
        return;
    // A grey that stands out from the window as text would: drawn round, a thin line loses
    // some of its contrast to smoothing, and a control's edge wants 3:1. Fainter while the
    // control is disabled, as its text is.
    const bool enabled = option->state & State_Enabled;
    const QColor edge = PaletteColours::readable(window, window, enabled ? 4.5 : 2.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(edge, 1));
    const QRectF r = QRectF(option->rect).adjusted(1.5, 1.5, -0.5, -0.5);
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(r);
    else
        painter->drawRoundedRect(r, 1, 1);
    painter->restore();
}

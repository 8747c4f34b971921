#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>

class QAbstractButton;
class QChart;

// Colours of the views that follow the desktop's palette. Grounds and body text come from the
// palette's roles; the greys and the sides' colours these views were drawn with stay as they
// are on a light ground and are carried over to a dark one, so a light desktop sees them as
// before and a dark one can read them.
namespace PaletteColours {

bool isDark(const QColor& ground);

// A colour chosen for black on white, on ground with ink: unchanged on a light ground; on a
// dark one white stands for the ground and black for the ink.
QColor onGround(const QColor& designed, const QColor& ground, const QColor& ink);

// A side's colour (SeriesStyle's 0xRRGGBB, or any colour of a mark) as drawn on ground:
// lightened on a dark ground until it stands out by least.
QColor readable(unsigned rgb, const QColor& ground, double least = 3.0);
QColor readable(const QColor& colour, const QColor& ground, double least = 3.0);

// A Qt chart on the palette's base, its labels, titles and legend in its text, its grid
// and axis lines in greys between the two. Series are the caller's.
void styleChart(QChart* chart, const QPalette& palette);

// Radio buttons and check boxes whose indicator stands out from a dark window.
void legibleIndicator(QAbstractButton* button);

} // namespace PaletteColours

// Fusion (the style Qt takes under GNOME) fills a radio button's or check box's indicator
// with the palette's base and outlines it with the window colour made darker: right for a
// light palette, but Adwaita-dark's base is darker than its window, and circle and outline
// both sink into it. On a dark palette this draws a light outline over the style's own.
class LegibleIndicatorStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

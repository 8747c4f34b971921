#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Where windows open: on the screen's available area, never with their title bar or menu
// outside it, child windows beside the window they belong to and where the user left them.
namespace WindowPlacement {

// At most the area's size, moved as little as needed to lie in it.
QRect fitted(const QRect& wanted, const QRect& available);
// A window of size beside parent: to its right, else its left, else over it with the
// parent's left quarter in view; always fitted to the area.
QRect beside(const QRect& parent, const QSize& size, const QRect& available);
// "x y width height", as kept in the state file; invalid for anything else.
QRect fromText(const QString& text);
QString toText(const QRect& rect);

// The main window, centred on its screen's available area as far as it fits.
void centre(QWidget* window);
// A child window, before it is first shown: at the geometry kept under stateKey when it is
// on a screen, else beside parent; never larger than the screen. Its geometry is kept under
// stateKey whenever it is hidden (closed).
void besideParent(QWidget* window, QWidget* parent, const QString& stateKey);

} // namespace WindowPlacement

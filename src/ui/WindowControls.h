#pragma once

#include <QString>

class AnchorLayout;
class QCheckBox;
class QColor;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSize;
class QWidget;
class RadioGroup;

// The main window's controls that are made the same way each time, apart from its wiring.
namespace WindowControls {

// The "Test level" group and what is in it, laid out at the group's design size.
struct TestLevelBox {
    QGroupBox* group;
    RadioGroup* levels;
    QPushButton* start;
    QProgressBar* progress;
    QPushButton* save;
    QPushButton* open;
    QCheckBox* remoteOnly;
};
TestLevelBox makeTestLevelBox(QWidget* parent);

// The status line at the bottom of area (of the given design size): the targets, and a
// link-like button at either end, there at hand before a test and beside every result.
struct StatusLine {
    QLabel* targets;
    QPushButton* underLoad;
    QPushButton* watch;
};
StatusLine makeStatusLine(QWidget* area, AnchorLayout& layout, const QSize& design);

void setPointSize(QWidget* widget, qreal size);

} // namespace WindowControls

#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Places children at fixed design positions and keeps, on resize, their distance to the
// edges they are anchored to: anchored left and right stretches with the width, anchored
// only right moves with the right edge; the same for top and bottom.
class AnchorLayout : public QObject {
    Q_OBJECT
public:
    AnchorLayout(QWidget* container, QSize designSize);

    void place(QWidget* child, QRect designRect, Qt::Edges anchors);
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QWidget* widget;
        QRect rect;
        Qt::Edges anchors;
    };
    QWidget* m_container;
    QSize m_designSize;
    QList<Entry> m_entries;
};

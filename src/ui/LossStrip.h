#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QList>

class QChart;

// The lost pings of a result as marks in a strip under the chart's plot, one half per side
// (LAN above, Remote below, the provider's hop under them when it is shown), as the live view draws
// them while a test runs. A dip to -100 says the same, but in a line of a thousand pings single
// dips are hard to tell apart. It follows the plot's horizontal range, zoomed too.
class LossStrip : public QGraphicsItem {
public:
    static constexpr int kHeight = 20;

    explicit LossStrip(QChart* chart);

    struct Side {
        const QList<double>* samples = nullptr; // the window's sample lists
        QColor colour;
        int rowOffset = 0; // row i is drawn at ping i + 1 + rowOffset (the provider's hop)
    };
    // Sides in strip order; the samples are read when painting, by ping number (1 first).
    void setSides(const QList<Side>& sides);
    // Pings 1 ... n are drawn between these values of the plot's x axis.
    void setRange(double first, double last);
    // Where the strip goes: the plot's left and width, and the strip's top.
    void place(const QRectF& plot, qreal top);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;

private:
    QList<Side> m_sides;
    QRectF m_strip;
    double m_first = 1.0;
    double m_last = 2.0;
};

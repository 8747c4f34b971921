#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QPointer>
#include <QtCharts/QXYSeries>

class QChart;

// The fill between each result line and zero, laid out one pixel column at a time and
// painted under the lines as one rectangle per run of equal columns. Only the columns'
// spans are kept, not an image of the plot (which would cost 4 bytes a pixel for as long
// as the chart is shown). A filled (area) series would do the same through Qt's
// polygon fill, whose cost grows with the square of the points for a jagged line (about
// 0.1 s for 1,000 replies); the column fill costs about what drawing the line does.
class ResultFill : public QGraphicsItem {
public:
    explicit ResultFill(QChart* chart);

    // Each side's line, filled in its colour; sides later in the list are painted over
    // earlier ones, so the colours should be partly transparent.
    void addSide(QXYSeries* series, const QColor& colour);
    void clear();
    // The plot area moved, or the series or their axes changed.
    void relayout();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;

private:
    struct Side {
        QPointer<QXYSeries> series;
        QColor colour;
    };

    // Rows [top, bottom) of one pixel column that a side's fill covers.
    struct Span {
        int top = 0;
        int bottom = 0;
    };

    void layOut(const QRect& pixels);
    QList<Span> columnSpans(const Side& side, const QRect& pixels) const;

    QChart* m_chart = nullptr;
    QList<Side> m_sides;
    QRectF m_bounds;            // the plot area when last told of a change
    QList<QList<Span>> m_spans; // per side, per pixel column; laid out again after any change
    QRect m_spansRect;          // the pixels m_spans cover, in chart coordinates
    bool m_stale = true;
};

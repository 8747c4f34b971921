#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QString>

#include <functional>

struct LoadMeasurement;

class QChart;

// The phases of a test under load behind the result lines: a tinted band per loaded phase,
// a line where each phase begins and its name at the top of the plot, so a rise in the
// lines can be read against the load that caused it. It follows the plot's horizontal
// range, zoomed too.
class PhaseBands : public QGraphicsItem {
public:
    // A phase between two values of the x axis (ping numbers); tinted or left plain.
    struct Band {
        QString caption;
        double from = 0;
        double to = 0;
        bool tinted = false;
        friend bool operator==(const Band&, const Band&) = default;
    };

    explicit PhaseBands(QChart* chart);

    // The phases as a chart marks them: a phase spans the pings sent while it ran.
    static QList<Band> fromMeasurement(const LoadMeasurement& measurement);
    // Draws bands in plot, a band's ping numbers placed by xOf: the chart's item and the live
    // view draw them alike, each on its own ground (the chart's white, the palette's base).
    static void paintBands(QPainter* painter, const QRectF& plot, const QList<Band>& bands,
                           const std::function<qreal(double)>& xOf,
                           const QColor& ground = Qt::white);

    void setBands(const QList<Band>& bands);
    const QList<Band>& bands() const { return m_bands; }
    // The x axis' range now shown.
    void setRange(double first, double last);
    // The plot area moved.
    void relayout();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;

private:
    QChart* m_chart;
    QList<Band> m_bands;
    QRectF m_bounds;
    double m_first = 0;
    double m_last = 1;
};

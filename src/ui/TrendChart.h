#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QtCharts/QChartView>

#include <optional>

class QCategoryAxis;
class QXYSeries;
class QValueAxis;

// The Remote side over many tests: its median (a line with a mark per test, left axis, ms)
// and its loss (marks, right axis, %) by the time each test started. Each watch is a span
// from its start to its end, shaded behind the tests, with its whole period's median and
// loss as level lines across it.
class TrendChart : public QChartView {
    Q_OBJECT
public:
    struct Point {
        QDateTime started;
        std::optional<double> medianMs;
        std::optional<double> lossPercent;
    };
    struct Span {
        QDateTime started;
        QDateTime ended; // invalid before the watch's first minute: drawn at its start
        std::optional<double> medianMs;
        std::optional<double> lossPercent;
    };

    explicit TrendChart(QWidget* parent = nullptr);

    // Any order; drawn by time. The time axis takes in the watches too.
    void setPoints(QList<Point> points, QList<Span> watches = {});
    qsizetype pointCount() const { return m_count; }
    const QList<Span>& watchSpans() const;
    // The time axis' range as drawn.
    QPair<QDateTime, QDateTime> shownSpan() const { return m_shown; }

protected:
    // A new palette is followed: the ground, the labels and the marks.
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void colourSeries(QXYSeries* series) const;

    QCategoryAxis* m_time = nullptr;
    QValueAxis* m_median = nullptr;
    QValueAxis* m_loss = nullptr;
    class Spans; // paints the watches behind the series
    Spans* m_spans = nullptr; // owned by the chart
    qsizetype m_count = 0;
    QPair<QDateTime, QDateTime> m_shown;
};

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
// and its loss (marks, right axis, %) by the time each test started.
class TrendChart : public QChartView {
    Q_OBJECT
public:
    struct Point {
        QDateTime started;
        std::optional<double> medianMs;
        std::optional<double> lossPercent;
    };

    explicit TrendChart(QWidget* parent = nullptr);

    // Any order; drawn by time.
    void setPoints(QList<Point> points);
    qsizetype pointCount() const { return m_count; }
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
    qsizetype m_count = 0;
    QPair<QDateTime, QDateTime> m_shown;
};

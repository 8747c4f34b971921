#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

// Bars by category (the hours of the day, the weekdays), one per side side by side, from
// zero up. A category without any value is hatched: no data is not a zero, which draws as a
// stub on the baseline. Highlighted categories stand on a tinted band with their labels in
// red, so that the worst hours are seen at once. Pointing at a category tells its figures.
class TimeOfDayChart : public QWidget {
    Q_OBJECT
public:
    struct Series {
        QString name;
        QColor colour;
        QList<std::optional<double>> values; // one per category; none: no data
    };

    explicit TimeOfDayChart(QWidget* parent = nullptr);

    // title names the measure and its unit: "Loss by hour of the day (%)".
    void setTitle(const QString& title);
    // The smallest top of the scale, so that tiny values do not fill the height.
    void setMinimumTop(double top);
    // labels: one per category; tips: what pointing at each says.
    void setCategories(const QStringList& labels, const QStringList& tips);
    void setSeries(const QList<Series>& series);
    void setHighlighted(const QList<int>& categories);
    void setLegendVisible(bool visible);

    QString title() const { return m_title; }
    QList<int> highlighted() const { return m_highlighted; }
    qsizetype categoryCount() const { return m_labels.size(); }
    QStringList seriesNames() const;
    // None when the series has no value there, or there is no such series.
    std::optional<double> value(qsizetype series, qsizetype category) const;
    bool isEmptyCategory(qsizetype category) const;
    QString tipAt(qsizetype category) const { return m_tips.value(category); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Layout {
        QRectF plot;
        double top = 1.0;
        double interval = 1.0;
        QString format;
    };
    Layout layout() const;
    qsizetype categoryAt(const QPoint& point) const;

    QString m_title;
    double m_minimumTop = 1.0;
    QStringList m_labels;
    QStringList m_tips;
    QList<Series> m_series;
    QList<int> m_highlighted;
    bool m_legend = false;
};

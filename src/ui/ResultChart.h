#pragma once

#include <QList>
#include <QString>
#include <QtCharts/QChartView>

class QValueAxis;

// The result chart: two filled line series, "LAN" (green) and "Remote" (blue), one point
// per result row, a lost packet as a dip to -100, the summary as a blue title.
class ResultChart : public QChartView {
    Q_OBJECT
public:
    explicit ResultChart(QWidget* parent = nullptr);

    // Sets the title and draws both arrays (kept by pointer: they are the window's
    // sample lists), then shows the chart.
    void ShowResultChart(const QString& summary, const QList<double>* lan,
                         const QList<double>* remote);

    // Before a test: hidden, no series, mode 0.
    void resetForTest();
    // Before an opened file: no series; visibility and the old title stay.
    void resetForFile();

    QString titleText() const;
    // Names of the series in drawing order ("LAN", "Remote"), empty when none.
    QStringList seriesNames() const;
    int Mode() const { return m_mode; }

private:
    void removeAllSeries();

    const QList<double>* m_lan = nullptr;
    const QList<double>* m_remote = nullptr;
    QValueAxis* m_axisX = nullptr;
    QValueAxis* m_axisY = nullptr;
    int m_mode = 0;
};

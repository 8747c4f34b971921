#pragma once

#include "ui/PhaseBands.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtCharts/QChartView>

class QColor;
class QImage;
class QLineSeries;
class QValueAxis;
class LossStrip;
class ResultFill;

// The result chart: two filled line series, "LAN" (green) and "Remote" (blue), one point
// per result row, a lost packet as a dip to -100, the summary as a blue title. The lines
// are the chart's series; their fills are painted under them by a ResultFill.
class ResultChart : public QChartView {
    Q_OBJECT
public:
    explicit ResultChart(QWidget* parent = nullptr);

    // Sets the title and draws both arrays (kept by pointer: they are the window's
    // sample lists), then shows the chart.
    void ShowResultChart(const QString& summary, const QList<double>* lan,
                         const QList<double>* remote);

    // When each row of the next result happened (seconds since 1970, NaN for none), for
    // the tooltip; kept by pointer like the samples, null or empty for none.
    void setRowTimes(const QList<double>* lan, const QList<double>* remote);

    // The phases of a test under load, marked behind the next result's lines (none for a
    // normal test); set before ShowResultChart. Cleared by both resets.
    void setPhases(const QList<PhaseBands::Band>& phases);
    const QList<PhaseBands::Band>& phases() const;
    // A test under load sends its pings intervalMs apart and times its phases from the
    // first: its x axis is then the seconds since the start, ping n at (n - 1) intervals
    // (the phases and the loss strip keep their ping numbers). 0, as both resets leave it,
    // numbers the pings. Set before ShowResultChart.
    void setPingInterval(int intervalMs);

    // The provider's hop as a third series "Provider hop" (kept by pointer; null for none),
    // its row i drawn at Remote ping i + 1 + rowOffset, when it went out. Set before
    // ShowResultChart; redraw() shows a change on the result on show.
    void setProvider(const QList<double>* hop, int rowOffset);
    void redraw();

    // Before a test: hidden, no series, mode 0.
    void resetForTest();
    // Before an opened file: no series; visibility and the old title stay.
    void resetForFile();

    // A widget across the bottom of the chart, above the status line, with the plot kept
    // clear of it (the figures of the result). The chart takes it as a child and follows
    // its height for the chart's width.
    void setFooter(QWidget* footer);
    QWidget* footer() const { return m_footer; }
    // The chart as shown, title and footer included, without the strip the window's status
    // line covers.
    QImage resultImage();

    // Back to the whole result after a zoom with the mouse (a right click does the same).
    void resetZoom();
    bool isZoomed() const;
    // The ping under a point of the view: "Ping 12\nLAN: 1.2 ms\nRemote: lost", with
    // " at 21:14:05" (local time) after the number when the rows have times; empty outside
    // the plot or without a result.
    QString pointText(const QPointF& viewPoint) const;
    // The axes' titles and ranges as shown, for tests.
    QString axisTitle(Qt::Orientation orientation) const;
    QPointF axisRange(Qt::Orientation orientation) const;

    QString titleText() const;
    // Names of the series in drawing order ("LAN", "Remote"), empty when none.
    QStringList seriesNames() const;
    int Mode() const { return m_mode; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void layoutFooter();
    void removeAllSeries();
    // An empty series on the shared axes; its points come once the chart is laid out.
    QLineSeries* addSeries(const QString& name, const QColor& colour);
    void addAxes();
    // Ticks for the range now shown: after a zoom the result's own would be too few.
    void retick();
    void placeLossStrip();
    // Where ping n (from 1, fractions between) sits on the x axis, and back.
    double axisValue(double ping) const;
    double pingAt(double axisValue) const;

    const QList<double>* m_lan = nullptr;
    const QList<double>* m_remote = nullptr;
    const QList<double>* m_provider = nullptr;
    int m_providerOffset = 0;
    int m_intervalMs = 0; // under load; 0 numbers the pings
    const QList<double>* m_lanTimes = nullptr;
    const QList<double>* m_remoteTimes = nullptr;
    QValueAxis* m_axisX = nullptr; // made for each result, owned by the chart
    QValueAxis* m_axisY = nullptr;
    ResultFill* m_fill = nullptr;     // owned by the chart
    LossStrip* m_lossStrip = nullptr; // owned by the chart
    PhaseBands* m_phases = nullptr;   // owned by the chart
    QWidget* m_footer = nullptr;      // a child of this view
    int m_footerHeight = 0;           // as the chart's margins last made room for it
    QString m_title;                  // the summary as given; shown on two lines
    int m_mode = 0;
};

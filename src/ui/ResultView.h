#pragma once

#include <QList>

class ConnectionTest;
class InsightPanel;
class OnShow;
class ResultChart;

// The samples of the result on show, as the chart draws them: the window's own lists.
struct ResultSeries {
    QList<double>& lan;
    QList<double>& remote;
    QList<double>& lanTimes;
    QList<double>& remoteTimes;
    QList<double>& provider;
};

// The result on show in the window: the chart with its series, phases and the provider's
// hop, the figures under it, and what the test was and where it came from.
class ResultView {
public:
    ResultView(const ConnectionTest& test, OnShow& onShow, ResultChart& chart,
               InsightPanel& figures, ResultSeries series);

    // Shows the window's finished test (run here, under load, or opened); hopWanted: the
    // menu asks for the provider's hop in the chart.
    void show(bool hopWanted);
    // Gives the chart the hop's series when it is wanted and the test has one.
    void showProviderSeries(bool hopWanted);

    const ResultSeries& series() const { return m_series; }
    ResultChart& chart() const { return m_chart; }

private:
    const ConnectionTest& m_test;
    OnShow& m_onShow;
    ResultChart& m_chart;
    InsightPanel& m_figures;
    ResultSeries m_series;
};

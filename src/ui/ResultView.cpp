#include "ui/ResultView.h"

#include "core/PingSample.h"
#include "engine/ConnectionTest.h"
#include "results/LoadSummary.h"
#include "results/TestSummary.h"
#include "ui/InsightPanel.h"
#include "ui/OnShow.h"
#include "ui/PhaseBands.h"
#include "ui/ResultChart.h"

#include <utility>

ResultView::ResultView(const ConnectionTest& test, OnShow& onShow, ResultChart& chart,
                       InsightPanel& figures, ResultSeries series)
    : m_test(test)
    , m_onShow(onShow)
    , m_chart(chart)
    , m_figures(figures)
    , m_series(series)
{
}

void ResultView::show(bool hopWanted)
{
    ShownTest& shown = m_onShow.test();
    const ConnectionTest& test = m_test;
    TestSummary summary =
        summarize(test.rows(ConnectionTest::Side::Lan), test.rows(ConnectionTest::Side::Remote));
    // The figures first: the chart lays its plot out round them once.
    shown.insight = analyzeSummary(summary, test.context());
    m_series.lan = std::move(summary.PingLoc);
    m_series.remote = std::move(summary.PingRemote);
    m_series.lanTimes = test.rowTimes(ConnectionTest::Side::Lan);
    m_series.remoteTimes = test.rowTimes(ConnectionTest::Side::Remote);
    m_chart.setRowTimes(&m_series.lanTimes, &m_series.remoteTimes);
    m_series.provider.clear();
    for (const QString& row : test.rows(ConnectionTest::Side::Provider))
        m_series.provider.append(readSampleRow(row).value);
    showProviderSeries(hopWanted);
    if (shown.load) {
        m_figures.showLoad(*shown.load);
        m_chart.setPhases(PhaseBands::fromMeasurement(shown.load->measurement));
        m_chart.setPingInterval(shown.load->measurement.intervalMs);
    } else {
        m_figures.showInsight(*shown.insight);
        m_chart.setPhases({});
        m_chart.setPingInterval(0);
    }
    // An opened test is named, with when and how it ran, so its figures and its gateway
    // are not taken for a test run now.
    const QString circumstances = test.testContext().describe();
    QString source = circumstances;
    const QString shownFrom = shown.saved.sourceText();
    if (!shownFrom.isEmpty())
        source = shownFrom +
                 (circumstances.isEmpty() ? QString() : QStringLiteral(" \u2013 ") + circumstances);
    m_figures.setSource(source);
    // A test under load's headline is per phase: the whole test's figures mix idle and
    // loaded pings.
    m_chart.ShowResultChart(shown.load ? loadHeadline(*shown.load) : summary.text, &m_series.lan,
                            &m_series.remote);
}

void ResultView::showProviderSeries(bool hopWanted)
{
    const std::optional<Insight>& insight = m_onShow.test().insight;
    const bool shown =
        hopWanted && insight && insight->providerTested && !m_series.provider.isEmpty();
    m_chart.setProvider(shown ? &m_series.provider : nullptr, m_test.providerRowOffset());
}

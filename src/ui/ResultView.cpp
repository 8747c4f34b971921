#include "ui/ResultView.h"

#include "core/PingSample.h"
#include "results/LoadSummary.h"
#include "results/TestSummary.h"
#include "ui/FinestraGrafica.h"
#include "ui/InsightPanel.h"
#include "ui/MainMenuBar.h"
#include "ui/PhaseBands.h"
#include "ui/ResultChart.h"

ResultView::ResultView(FinestraGrafica& window)
    : m_window(window)
{
}

void ResultView::show()
{
    FinestraGrafica& w = m_window;
    ShownTest& shown = w.m_shown;
    const ConnectionTest& test = w.m_test;
    TestSummary summary = summarize(w.ElencoDati, w.ElencoDati1);
    // The figures first: the chart lays its plot out round them once.
    shown.insight = analyzeSummary(summary, test.context());
    w.PingLoc = std::move(summary.PingLoc);
    w.PingRemote = std::move(summary.PingRemote);
    w.TimesLoc = test.rowTimes(ConnectionTest::Side::Lan);
    w.TimesRemote = test.rowTimes(ConnectionTest::Side::Remote);
    w.Grafico->setRowTimes(&w.TimesLoc, &w.TimesRemote);
    w.PingProvider.clear();
    for (const QString& row : test.rows(ConnectionTest::Side::Provider))
        w.PingProvider.append(readSampleRow(row).value);
    showProviderSeries();
    if (shown.load) {
        w.Figures->showLoad(*shown.load);
        w.Grafico->setPhases(PhaseBands::fromMeasurement(shown.load->measurement));
        w.Grafico->setPingInterval(shown.load->measurement.intervalMs);
    } else {
        w.Figures->showInsight(*shown.insight);
        w.Grafico->setPhases({});
        w.Grafico->setPingInterval(0);
    }
    // An opened test is named, with when and how it ran, so its figures and its gateway
    // are not taken for a test run now.
    const QString circumstances = test.testContext().describe();
    QString source = circumstances;
    const QString shownFrom = shown.saved.sourceText();
    if (!shownFrom.isEmpty())
        source = shownFrom +
                 (circumstances.isEmpty() ? QString() : QStringLiteral(" \u2013 ") + circumstances);
    w.Figures->setSource(source);
    // A test under load's headline is per phase: the whole test's figures mix idle and
    // loaded pings.
    w.Grafico->ShowResultChart(shown.load ? loadHeadline(*shown.load) : summary.text, &w.PingLoc,
                               &w.PingRemote);
}

void ResultView::showProviderSeries()
{
    FinestraGrafica& w = m_window;
    const bool wanted = w.menu()->item(MenuCommand::ShowProviderHop)->isChecked();
    const bool shown = wanted && w.m_shown.insight && w.m_shown.insight->providerTested &&
                       !w.PingProvider.isEmpty();
    w.Grafico->setProvider(shown ? &w.PingProvider : nullptr, w.m_test.providerRowOffset());
}

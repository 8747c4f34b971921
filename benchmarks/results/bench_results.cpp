// Summary and chart at the end of a test of 2 x N samples, against a bare QChartView with
// the same two QLineSeries, both laid out at the window's minimum size and painted once.
#include "results/TestSummary.h"
#include "ui/ResultChart.h"

#include <QApplication>
#include <QPixmap>
#include <QRandomGenerator>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

constexpr QSize kChartSize(800, 510);

// Rows as a run leaves them: replies with three decimals, about one loss in 40.
QStringList makeRows(qsizetype count, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList rows;
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (random.bounded(40) == 0)
            rows.append(QString::fromLatin1(kLossRowText));
        else
            rows.append(QString::number(5.0 + random.bounded(40.0), 'f', 3));
    }
    return rows;
}

struct Rows {
    QStringList lan;
    QStringList remote;
};

const Rows& rowsFor(qsizetype count)
{
    static std::map<qsizetype, Rows> cache;
    auto it = cache.find(count);
    if (it == cache.end())
        it = cache.emplace(count, Rows{makeRows(count, 1), makeRows(count, 2)}).first;
    return it->second;
}

// Paints the view the way the window does after show(): layout first, then one frame.
void paintOnce(QChartView& view)
{
    QApplication::processEvents();
    QPixmap frame = view.grab();
    benchmark::DoNotOptimize(frame);
}

// The end of a test as the window runs it: rows to summary, then the chart shown once.
void summaryAndChart(const Rows& rows)
{
    const TestSummary summary = summarize(rows.lan, rows.remote);
    ResultChart chart;
    chart.resize(kChartSize);
    chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
    paintOnce(chart);
}

// A bare chart of the same two arrays: plain line series, default axes, no title.
void bareLineChart(const TestSummary& summary)
{
    QChartView view;
    view.resize(kChartSize);
    for (const QList<double>* samples : {&summary.PingLoc, &summary.PingRemote}) {
        QList<QPointF> points;
        points.reserve(samples->size());
        for (qsizetype i = 0; i < samples->size(); ++i)
            points.append(QPointF(double(i), samples->at(i)));
        auto* series = new QLineSeries();
        series->replace(points);
        view.chart()->addSeries(series);
    }
    view.chart()->createDefaultAxes();
    view.show();
    paintOnce(view);
}

void BM_SummaryAndChart(benchmark::State& state)
{
    const Rows& rows = rowsFor(state.range(0));
    for (auto _ : state)
        summaryAndChart(rows);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

// The chart alone, from ready sample arrays: what drawing costs as the rows grow.
void BM_ChartOnly(benchmark::State& state)
{
    const TestSummary summary =
        summarize(rowsFor(state.range(0)).lan, rowsFor(state.range(0)).remote);
    for (auto _ : state) {
        ResultChart chart;
        chart.resize(kChartSize);
        chart.ShowResultChart(summary.text, &summary.PingLoc, &summary.PingRemote);
        paintOnce(chart);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

void BM_BareLineChart(benchmark::State& state)
{
    // The bare chart starts from the sample arrays: no text to read.
    const Rows& rows = rowsFor(state.range(0));
    const TestSummary summary = summarize(rows.lan, rows.remote);
    for (auto _ : state)
        bareLineChart(summary);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

// Both in turn within each iteration, so a busy machine slows both alike: the ratio of
// the two totals is the figure to read.
void BM_RatioToBare(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const Rows& rows = rowsFor(state.range(0));
    const TestSummary summary = summarize(rows.lan, rows.remote);
    Clock::duration ours{};
    Clock::duration bare{};
    for (auto _ : state) {
        const auto start = Clock::now();
        summaryAndChart(rows);
        const auto middle = Clock::now();
        bareLineChart(summary);
        bare += Clock::now() - middle;
        ours += middle - start;
    }
    const double iterations = double(state.iterations());
    state.counters["ours_ms"] =
        std::chrono::duration<double, std::milli>(ours).count() / iterations;
    state.counters["bare_ms"] =
        std::chrono::duration<double, std::milli>(bare).count() / iterations;
    state.counters["ratio"] = double(ours.count()) / double(bare.count());
}

void BM_SummaryOnly(benchmark::State& state)
{
    const Rows& rows = rowsFor(state.range(0));
    for (auto _ : state) {
        TestSummary summary = summarize(rows.lan, rows.remote);
        benchmark::DoNotOptimize(summary);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

} // namespace

BENCHMARK(BM_SummaryAndChart)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartOnly)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLineChart)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioToBare)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The watch's timeline over a week of minutes on three sides (10,080 minutes): the first
// paint of a new timeline, as when a kept watch is opened, and a repaint after a zoom, as
// each wheel notch makes. Painted into a pixmap at a window's size on the offscreen platform.
#include "ui/WatchTimeline.h"

#include <QApplication>
#include <QPixmap>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kWeekMinutes = 7 * 24 * 60;
constexpr QSize kSize(1200, 380);
constexpr qint64 kStartMs = 1'797'000'000'000 - 1'797'000'000'000 % kMinute;

MinuteSideFigures figures(double median, qint64 losses)
{
    MinuteSideFigures f;
    f.requests = 60;
    f.losses = losses;
    f.medianMs = median;
    f.p5Ms = median * 0.8;
    f.p95Ms = median * 1.7;
    f.minMs = median * 0.7;
    f.maxMs = median * 2.5;
    return f;
}

const QList<WatchMinute>& weekOfMinutes()
{
    static const QList<WatchMinute> minutes = [] {
        QRandomGenerator random(3);
        QList<WatchMinute> list;
        list.reserve(kWeekMinutes);
        for (qint64 i = 0; i < kWeekMinutes; ++i) {
            WatchMinute m;
            m.startMs = kStartMs + i * kMinute;
            m.side(WatchSide::Lan) = figures(1.0 + random.bounded(0.5), 0);
            m.side(WatchSide::Remote) =
                figures(18.0 + random.bounded(6.0), random.bounded(97) == 0 ? 1 : 0);
            m.side(WatchSide::Provider) = figures(7.0 + random.bounded(2.0), 0);
            list.append(m);
        }
        return list;
    }();
    return minutes;
}

void BM_WatchTimelineFirstPaint(benchmark::State& state)
{
    const QList<WatchMinute>& minutes = weekOfMinutes();
    const QList<WatchGap> gaps{
        {kStartMs + 3000 * kMinute, kStartMs + 3060 * kMinute, GapReason::Slept}};
    for (auto _ : state) {
        WatchTimeline timeline;
        timeline.resize(kSize);
        timeline.setWatch(minutes, {}, gaps, {});
        QPixmap frame = timeline.grab();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_WatchTimelineFirstPaint)->Unit(benchmark::kMillisecond);

void BM_WatchTimelineZoomedRepaint(benchmark::State& state)
{
    WatchTimeline timeline;
    timeline.resize(kSize);
    timeline.setWatch(weekOfMinutes(), {}, {}, {});
    qint64 span = kWeekMinutes * kMinute;
    for (auto _ : state) {
        span = span > 60 * kMinute ? span * 4 / 5 : kWeekMinutes * kMinute;
        timeline.zoomTo(kStartMs, kStartMs + span);
        QPixmap frame = timeline.grab();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_WatchTimelineZoomedRepaint)->Unit(benchmark::kMillisecond);

} // namespace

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

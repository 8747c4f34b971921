// A week of watching through the recorder: three sides replying once a second (604,800
// requests each, 1 in 97 lost, every other of them answered 3 s late) and the window judged once a
// second, about 2.4 million sink calls, with clocks that advance a second per round. No
// monitor, no pings: the recorder alone. Reported:
//   vmhwm_before_kib, vmhwm_after_kib   the process's peak resident memory around the week
//   vmrss_end_kib                       resident memory at the end
//   cpu_ns_per_call                     user + system CPU per sink call
//   minutes, episodes                   what the week left

#include "../support/ProcessUsage.h"
#include "results/Insight.h"
#include "watch/WatchRecorder.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

using usage::cpuSeconds;
using usage::statusKib;

constexpr qint64 kWeekSeconds = 7 * 24 * 3600;
using Side = ConnectionTest::Side;

void BM_WatchRecorderWeek(benchmark::State& state)
{
    for (auto _ : state) {
        qint64 wall = 1'797'000'000'000; // an evening in December 2026
        qint64 monotonic = 0;
        WatchRecorder recorder({[&wall] { return wall; }, [&monotonic] { return monotonic; },
                                [&monotonic] { return monotonic; }});
        qint64 minutes = 0;
        qint64 episodes = 0;
        recorder.setMinuteClosedHandler([&minutes](const WatchMinute&) { ++minutes; });
        Insight clean;
        clean.verdictKind = VerdictKind::Clean;
        Insight lossy = clean;
        lossy.verdictKind = VerdictKind::RemoteLoss;
        lossy.verdict = QStringLiteral("The remote host loses pings.");
        lossy.remote.sent = 600;
        lossy.remote.lossPercent = 3.0;

        const qint64 hwmBefore = statusKib("VmHWM:");
        const double cpuBefore = cpuSeconds();
        qint64 calls = 0;
        for (qint64 s = 0; s < kWeekSeconds; ++s) {
            wall += 1000;
            monotonic += 1000;
            const bool lost = s % 97 == 0;
            recorder.requestsSent(Side::Lan, 1, 0.0015 + double(s % 7) * 1e-4);
            recorder.requestsSent(Side::Provider, 1, 0.008 + double(s % 11) * 1e-4);
            recorder.requestsSent(Side::Remote, 1,
                                  lost ? std::nullopt : std::optional<double>(0.02 + double(s % 13) * 1e-3));
            calls += 3;
            if (s % 194 == 3) { // every other loss answered late
                recorder.replied(Side::Remote, 3.0);
                ++calls;
            }
            // An hour of trouble every evening.
            recorder.windowJudged(s % 86400 < 3600 ? lossy : clean);
            ++calls;
            if (s % 3600 == 0) {
                episodes += recorder.takeRecords().episodes.size();
            }
        }
        recorder.finish();
        episodes += recorder.takeRecords().episodes.size();
        const double cpu = cpuSeconds() - cpuBefore;
        state.counters["calls"] = double(calls);
        state.counters["vmhwm_before_kib"] = double(hwmBefore);
        state.counters["vmhwm_after_kib"] = double(statusKib("VmHWM:"));
        state.counters["vmrss_end_kib"] = double(statusKib("VmRSS:"));
        state.counters["cpu_ns_per_call"] = cpu * 1e9 / double(calls);
        state.counters["minutes"] = double(minutes);
        state.counters["episodes"] = double(episodes);
        const PeriodSideFigures remote = recorder.periodFigures(Side::Remote);
        state.counters["remote_loss_percent"] = remote.lossPercent;
        state.counters["remote_median_ms"] = remote.medianMs.value_or(-1);
    }
}
BENCHMARK(BM_WatchRecorderWeek)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// A week of a monitor: both sides' pings print 604,800 requests each (a week at one a
// second, about 1.2 million lines, 1 in 97 lost) as fast as they can, through the monitor
// and its metrics, while a client scrapes /metrics over and over. Reported:
//   rss_first_minute_kib  resident memory once the first minute's worth (60 a side) is read
//   rss_peak_kib          the process's peak
//   growth_kib            resident memory at the end minus at the first minute (bound: 1 MiB)
//   cpu_ns_per_line       user + system CPU of the whole process per line read
//   scrape_ms_median, scrape_ms_max   one scrape served, while the lines pour in
// The fake ping is soak_ping, first on PATH; nothing touches the network but loopback.

#include "../support/ProcessUsage.h"
#include "core/Globali.h"
#include "metrics/MetricsListener.h"
#include "metrics/MonitorMetrics.h"
#include "monitor/Monitor.h"

#include "../../tests/support/HttpGet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using usage::cpuSeconds;
using usage::statusKib;

constexpr qint64 kWeekRequests = 7 * 24 * 3600;
constexpr qint64 kMinuteRequests = 60;
const QString kGateway = QStringLiteral("192.0.2.1");
const QString kRemote = QStringLiteral("198.51.100.7");

// The metrics, and a count of the requests read on both sides.
class CountingMetrics : public MonitorMetrics {
public:
    void requestsSent(Side side, qint64 count, std::optional<double> newestReplySeconds,
                      std::optional<qint64> newestSentMs) override
    {
        lines += count;
        MonitorMetrics::requestsSent(side, count, newestReplySeconds, newestSentMs);
        if (firstMinuteRss < 0 && lines >= 2 * kMinuteRequests)
            firstMinuteRss = statusKib("VmRSS:");
    }
    qint64 lines = 0;
    qint64 firstMinuteRss = -1; // once the first minute's worth of both sides is read
};

void BM_MonitorWeekSoak(benchmark::State& state)
{
    QTemporaryDir bin;
    QFile::link(QStringLiteral(SOAK_PING), bin.filePath(QStringLiteral("ping")));
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
    qputenv("SOAK_REQUESTS", QByteArray::number(kWeekRequests));

    for (auto _ : state) {
        CountingMetrics metrics;
        MetricsListener listener;
        if (const QString problem = listener.listen(QStringLiteral("127.0.0.1:0"), metrics);
            !problem.isEmpty()) {
            state.SkipWithError(qPrintable(problem));
            return;
        }
        const int port = listener.port();
        MonitorSettings settings;
        settings.gateway = kGateway;
        settings.remoteHost = kRemote;
        Monitor monitor(settings, &metrics);

        std::atomic<bool> scraping{true};
        std::vector<double> scrapes;
        std::thread scraper([&] {
            while (scraping) {
                QElapsedTimer timer;
                timer.start();
                if (httpGet(QStringLiteral("127.0.0.1"), port, "/metrics"))
                    scrapes.push_back(double(timer.nsecsElapsed()) / 1e6);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });

        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            if (metrics.lines >= 2 * kWeekRequests || wall.elapsed() > 600'000)
                QCoreApplication::quit();
        });
        poll.start();
        monitor.start();
        QCoreApplication::exec();
        const double cpu = cpuSeconds() - cpuBefore;
        const qint64 endRss = statusKib("VmRSS:");
        scraping = false;
        scraper.join();
        monitor.stop();

        std::sort(scrapes.begin(), scrapes.end());
        state.counters["lines"] = double(metrics.lines);
        state.counters["seconds"] = double(wall.elapsed()) / 1000.0;
        state.counters["rss_first_minute_kib"] = double(metrics.firstMinuteRss);
        state.counters["rss_end_kib"] = double(endRss);
        state.counters["rss_peak_kib"] = double(statusKib("VmHWM:"));
        state.counters["growth_kib"] = double(endRss - metrics.firstMinuteRss);
        state.counters["cpu_ns_per_line"] = cpu * 1e9 / double(qMax<qint64>(1, metrics.lines));
        state.counters["scrapes"] = double(scrapes.size());
        state.counters["scrape_ms_median"] = scrapes.empty() ? -1 : scrapes[scrapes.size() / 2];
        state.counters["scrape_ms_max"] = scrapes.empty() ? -1 : scrapes.back();
    }
}
BENCHMARK(BM_MonitorWeekSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#pragma once

#include "monitor/MonitorSink.h"
#include "results/Verdict.h"

#include <QString>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace prometheus {
class Collectable;
class Counter;
class Gauge;
class Histogram;
class Registry;
template <typename T>
class Family;
} // namespace prometheus

// The metrics of a monitor. The ping series are smokeping_prober's, with its names, types,
// label keys and buckets, so its dashboards and rules work unchanged; what only Vantrel
// knows has vantrel_ series. Thread-safe to read while the monitor writes: the HTTP server
// serves scrapes from its own threads, and a scrape sees every call whole, never a request
// counted without the reply that came with it.
class MonitorMetrics : public MonitorSink {
public:
    MonitorMetrics();
    ~MonitorMetrics() override;

    MonitorMetrics(const MonitorMetrics&) = delete;
    MonitorMetrics& operator=(const MonitorMetrics&) = delete;

    // Everything, in the text exposition format, as a scrape gets it.
    std::string exposition() const;
    // What an exposer collects: the metrics, read under the same lock as every change.
    std::shared_ptr<prometheus::Collectable> collectable() const { return m_collectable; }

    // smokeping_prober's buckets: 5e-05 s doubling up to 26.2144 s.
    static std::vector<double> responseBuckets();

    void targetChanged(Side side, const QString& host, const QString& ip) override;
    void targetDropped(Side side) override;
    void requestsSent(Side side, qint64 count, std::optional<double> newestReplySeconds,
                      std::optional<qint64> newestSentMs = std::nullopt) override;
    void replied(Side side, double seconds) override;
    void duplicateReplied(Side side) override;
    void pingRestarted(Side side) override;
    void gatewayChanged() override;
    void windowJudged(const Insight& insight) override;

private:
    struct SideSeries {
        prometheus::Counter* requests = nullptr;
        prometheus::Histogram* responses = nullptr;
        prometheus::Counter* duplicates = nullptr;
        prometheus::Gauge* info = nullptr;
        prometheus::Gauge* longestLossRun = nullptr;
        prometheus::Counter* restarts = nullptr;
    };
    SideSeries& series(Side side) { return m_sides[std::size_t(side)]; }
    void dropSeries(Side side);

    std::shared_ptr<std::mutex> m_lock;
    std::shared_ptr<prometheus::Registry> m_registry;
    std::shared_ptr<prometheus::Collectable> m_collectable;
    prometheus::Family<prometheus::Counter>* m_requests;
    prometheus::Family<prometheus::Histogram>* m_responses;
    prometheus::Family<prometheus::Counter>* m_duplicates;
    prometheus::Family<prometheus::Gauge>* m_targetInfo;
    prometheus::Family<prometheus::Gauge>* m_verdict;
    prometheus::Family<prometheus::Gauge>* m_longestLossRun;
    prometheus::Family<prometheus::Counter>* m_restarts;
    prometheus::Counter* m_gatewayChanges;
    std::array<SideSeries, 3> m_sides;
    std::vector<std::pair<VerdictKind, prometheus::Gauge*>> m_verdicts;
};

#include "metrics/MonitorMetrics.h"

#include "core/AppInfo.h"
#include "monitor/Monitor.h"
#include "results/Insight.h"
#include "results/Verdict.h"

#include <prometheus/collectable.h>
#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

namespace {

// Every verdict a window can have, so each has its series from the start and a dashboard
// never sees one appear.
constexpr VerdictKind kVerdicts[] = {
    VerdictKind::NameNotResolved, VerdictKind::NetworkUnreachable, VerdictKind::NotPermitted,
    VerdictKind::NoData,          VerdictKind::NothingAnswers,     VerdictKind::RemoteDown,
    VerdictKind::GatewaySilent,   VerdictKind::TooShort,           VerdictKind::LanLoss,
    VerdictKind::LanUnsteady,     VerdictKind::ProviderAccess,     VerdictKind::BeyondProvider,
    VerdictKind::BeyondRouterUnplaced, VerdictKind::RemoteLoss,    VerdictKind::RemoteSlow,
    VerdictKind::Clean,
};

std::string text(const QString& value)
{
    return value.toStdString();
}

// The registry, collected only while no change is half made.
class LockedCollectable : public prometheus::Collectable {
public:
    LockedCollectable(std::shared_ptr<std::mutex> lock, std::shared_ptr<prometheus::Registry> registry)
        : m_lock(std::move(lock))
        , m_registry(std::move(registry))
    {
    }
    std::vector<prometheus::MetricFamily> Collect() const override
    {
        const std::lock_guard<std::mutex> hold(*m_lock);
        return m_registry->Collect();
    }

private:
    std::shared_ptr<std::mutex> m_lock;
    std::shared_ptr<prometheus::Registry> m_registry;
};

} // namespace

std::vector<double> MonitorMetrics::responseBuckets()
{
    std::vector<double> buckets;
    double bound = 5e-05;
    for (int i = 0; i < 20; ++i, bound *= 2)
        buckets.push_back(bound);
    return buckets;
}

MonitorMetrics::MonitorMetrics()
    : m_lock(std::make_shared<std::mutex>())
    , m_registry(std::make_shared<prometheus::Registry>())
    , m_collectable(std::make_shared<LockedCollectable>(m_lock, m_registry))
{
    using namespace prometheus;
    m_requests = &BuildCounter()
                      .Name("smokeping_requests_total")
                      .Help("Counter of pings sent.")
                      .Register(*m_registry);
    m_responses = &BuildHistogram()
                       .Name("smokeping_response_duration_seconds")
                       .Help("Ping response duration.")
                       .Register(*m_registry);
    m_duplicates = &BuildCounter()
                        .Name("smokeping_response_duplicates_total")
                        .Help("Counter of duplicate ping responses.")
                        .Register(*m_registry);
    m_targetInfo = &BuildGauge()
                        .Name("vantrel_target_info")
                        .Help("The targets pinged: the gateway and the remote host.")
                        .Register(*m_registry);
    m_verdict = &BuildGauge()
                     .Name("vantrel_verdict")
                     .Help("Where the trouble lies over the sliding window: 1 for the current "
                           "verdict, 0 for the others.")
                     .Register(*m_registry);
    m_longestLossRun = &BuildGauge()
                            .Name("vantrel_longest_loss_run")
                            .Help("The longest run of consecutive lost requests in the sliding "
                                  "window.")
                            .Register(*m_registry);
    m_restarts = &BuildCounter()
                      .Name("vantrel_ping_restarts_total")
                      .Help("Pings that died and were started again.")
                      .Register(*m_registry);
    m_gatewayChanges = &BuildCounter()
                            .Name("vantrel_gateway_changes_total")
                            .Help("Changes of the gateway found by the default route.")
                            .Register(*m_registry)
                            .Add({});
    BuildGauge()
        .Name("vantrel_build_info")
        .Help("The version of the running monitor.")
        .Register(*m_registry)
        .Add({{"version", AppInfo::kVersion}})
        .Set(1);
    for (const VerdictKind kind : kVerdicts) {
        m_verdicts.push_back({kind, &m_verdict->Add({{"kind", text(verdictKindName(kind))}})});
        m_verdicts.back().second->Set(kind == VerdictKind::NoData);
    }
    for (const Side side : {Side::Lan, Side::Remote, Side::Provider}) {
        const std::string role = text(Monitor::roleName(side));
        series(side).restarts = &m_restarts->Add({{"role", role}});
        series(side).longestLossRun = &m_longestLossRun->Add({{"role", role}});
    }
}

MonitorMetrics::~MonitorMetrics() = default;

std::string MonitorMetrics::exposition() const
{
    return prometheus::TextSerializer().Serialize(m_collectable->Collect());
}

void MonitorMetrics::dropSeries(Side side)
{
    SideSeries& s = series(side);
    // The old target's series end with it, as an exporter's do when a target goes.
    if (s.requests)
        m_requests->Remove(s.requests);
    if (s.responses)
        m_responses->Remove(s.responses);
    if (s.duplicates)
        m_duplicates->Remove(s.duplicates);
    if (s.info)
        m_targetInfo->Remove(s.info);
    s.requests = nullptr;
    s.responses = nullptr;
    s.duplicates = nullptr;
    s.info = nullptr;
}

void MonitorMetrics::targetChanged(Side side, const QString& host, const QString& ip)
{
    const std::lock_guard<std::mutex> hold(*m_lock);
    dropSeries(side);
    SideSeries& s = series(side);
    // No source address is chosen: the system's route picks it. The role keeps two sides
    // that ping one address (a remote host that is the gateway) apart: a family hands out
    // one series per label set, and each side removes its own when its target goes.
    const std::string role = text(Monitor::roleName(side));
    const prometheus::Labels labels{
        {"ip", text(ip)}, {"host", text(host)}, {"source", ""}, {"role", role}};
    s.requests = &m_requests->Add(labels);
    s.responses = &m_responses->Add(labels, responseBuckets());
    s.duplicates = &m_duplicates->Add(labels);
    s.info = &m_targetInfo->Add({{"host", text(host)}, {"ip", text(ip)}, {"role", role}});
    s.info->Set(1);
}

void MonitorMetrics::targetDropped(Side side)
{
    const std::lock_guard<std::mutex> hold(*m_lock);
    dropSeries(side);
}

void MonitorMetrics::requestsSent(Side side, qint64 count, std::optional<double> newestReplySeconds,
                                  std::optional<qint64>)
{
    const std::lock_guard<std::mutex> hold(*m_lock);
    if (prometheus::Counter* requests = series(side).requests)
        requests->Increment(double(count));
    if (prometheus::Histogram* responses = series(side).responses; responses && newestReplySeconds)
        responses->Observe(*newestReplySeconds);
}

void MonitorMetrics::replied(Side side, double seconds)
{
    const std::lock_guard<std::mutex> hold(*m_lock);
    if (prometheus::Histogram* responses = series(side).responses)
        responses->Observe(seconds);
}

void MonitorMetrics::duplicateReplied(Side side)
{
    const std::lock_guard<std::mutex> hold(*m_lock);
    if (prometheus::Counter* duplicates = series(side).duplicates)
        duplicates->Increment();
}

void MonitorMetrics::pingRestarted(Side side)
{
    const std::lock_guard<std::mutex> hold(*m_lock);
    series(side).restarts->Increment();
}

void MonitorMetrics::gatewayChanged()
{
    const std::lock_guard<std::mutex> hold(*m_lock);
    m_gatewayChanges->Increment();
}

void MonitorMetrics::windowJudged(const Insight& insight)
{
    const std::lock_guard<std::mutex> hold(*m_lock);
    for (const auto& [kind, gauge] : m_verdicts)
        gauge->Set(kind == insight.verdictKind);
    series(Side::Lan).longestLossRun->Set(insight.lan.longestLossRun);
    series(Side::Remote).longestLossRun->Set(insight.remote.longestLossRun);
    series(Side::Provider).longestLossRun->Set(insight.providerTested ? insight.provider.longestLossRun : 0);
}

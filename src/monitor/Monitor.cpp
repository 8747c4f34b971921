#include "monitor/Monitor.h"

#include "core/PingSample.h"
#include "engine/ContinuousPing.h"
#include "engine/GatewayWatch.h"
#include "engine/PingLine.h"
#include "monitor/MonitorSink.h"

#include <QDateTime>

#include <cmath>

namespace {

// Requests a window may hold whatever the interval: a week at one a second is far more
// than any window needs.
constexpr qint64 kMostWindowRequests = 1'000'000;
// A jump in sequence numbers beyond this is no run of lost requests but a damaged line.
constexpr qint64 kLongestGap = 100'000;

// When a timed line's request went out: a reply's line less its round trip, a loss line
// less beforeMs (iputils -O prints "no answer yet" as it sends the next request).
std::optional<qint64> sentAt(const PingLineRead& read, double beforeMs)
{
    if (!read.time)
        return std::nullopt;
    const double ms = *read.time * 1000.0 - (std::isfinite(beforeMs) && beforeMs > 0 ? beforeMs : 0.0);
    // A time no clock of this century reads is no time.
    if (!(ms > 0.0 && ms < 1e16))
        return std::nullopt;
    return qint64(std::llround(ms));
}

qsizetype windowRequests(const MonitorSettings& settings)
{
    const double requests = std::ceil(settings.windowSeconds / settings.intervalSeconds);
    return qsizetype(qBound<double>(1, requests, kMostWindowRequests));
}

} // namespace

Monitor::Monitor(const MonitorSettings& settings, MonitorSink* sink, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_sink(sink)
    , m_sides{SideState{Side::Lan, nullptr, {}, {}, RequestWindow(windowRequests(settings))},
              SideState{Side::Remote, nullptr, {}, {}, RequestWindow(windowRequests(settings))},
              SideState{Side::Provider, nullptr, {}, {}, RequestWindow(windowRequests(settings))}}
{
    if (!settings.remoteHost.isEmpty())
        m_targets.remoteHost() = settings.remoteHost;
    for (SideState& side : m_sides) {
        side.ping = std::make_unique<ContinuousPing>(settings.intervalSeconds);
        wire(side);
    }
    connect(&m_hopFinder, &ProviderHopFinder::done, this, &Monitor::hopLooked);
    m_judge.setInterval(int(std::lround(settings.intervalSeconds * 1000)));
    connect(&m_judge, &QTimer::timeout, this, &Monitor::judge);
}

Monitor::~Monitor()
{
    stop();
}

QString Monitor::roleName(Side side)
{
    switch (side) {
    case Side::Lan:
        return QStringLiteral("gateway");
    case Side::Remote:
        return QStringLiteral("remote");
    case Side::Provider:
        return QStringLiteral("provider");
    }
    return {};
}

void Monitor::wire(SideState& side)
{
    SideState* s = &side;
    side.ping->setLineHandler([this, s](const PingLineRead& read) { readLine(*s, read); });
    connect(side.ping.get(), &ContinuousPing::started, this, [s] {
        ++s->run;
        s->highest = -1;
    });
    connect(side.ping.get(), &ContinuousPing::addressRead, this, [this, s](const QString& address) {
        if (address == s->ip)
            return;
        s->ip = address;
        m_sink->targetChanged(s->side, s->host, s->ip);
    });
    connect(side.ping.get(), &ContinuousPing::died, this,
            [this, s](const QString& reason, int pauseMs) {
                m_sink->pingRestarted(s->side);
                Q_EMIT logged(QStringLiteral("%1 ping of %2 %3; starting it again in %4 s")
                                  .arg(ConnectionTest::sideName(s->side), s->host, reason)
                                  .arg(pauseMs / 1000.0));
            });
}

void Monitor::start()
{
    SideState& remote = state(Side::Remote);
    remote.host = m_targets.remoteHost();
    m_sink->targetChanged(Side::Remote, remote.host, remote.ip);
    remote.ping->start(remote.host);
    if (!m_settings.gateway.isEmpty()) {
        setGateway(m_settings.gateway);
    } else {
        m_gatewayWatch = std::make_unique<GatewayWatch>(m_settings.gatewayRecheckMs);
        connect(m_gatewayWatch.get(), &GatewayWatch::looked, this, &Monitor::gatewayLooked);
        m_gatewayWatch->start();
    }
    m_judge.start();
}

void Monitor::stop()
{
    m_judge.stop();
    m_hopFinder.cancel();
    m_gatewayWatch.reset();
    for (SideState& side : m_sides)
        side.ping->stop();
}

void Monitor::gatewayLooked(const std::optional<Gateway::DefaultRoute>& route)
{
    const QString found = route ? route->gateway : QString();
    const QString before = state(Side::Lan).host;
    const bool first = !m_lookedOnce;
    m_lookedOnce = true;
    if (found == before && !first)
        return;
    if (found.isEmpty()) {
        // A test would end here; a monitor goes on with the remote side and looks again.
        const QString reason = route ? route->device + QStringLiteral(" has no gateway to ping")
                                     : QStringLiteral("no default route");
        Q_EMIT logged(QStringLiteral("no gateway to ping (%1): the LAN side waits; looking "
                                     "again in %2 s")
                          .arg(reason)
                          .arg(m_settings.gatewayRecheckMs / 1000.0));
    } else if (!first) {
        Q_EMIT logged(before.isEmpty()
                          ? QStringLiteral("gateway found: %1; the LAN ping starts").arg(found)
                          : QStringLiteral("gateway changed from %1 to %2; the LAN ping starts "
                                           "again")
                                .arg(before, found));
    }
    if (!first)
        m_sink->gatewayChanged();
    setGateway(found);
}

void Monitor::setGateway(const QString& gateway)
{
    SideState& lan = state(Side::Lan);
    m_targets.gateway() = gateway;
    lan.host = gateway;
    lan.ip = gateway;
    // The hop lies beyond the gateway: a new one may mean a new path.
    m_hopFinder.cancel();
    SideState& hop = state(Side::Provider);
    if (!hop.host.isEmpty()) {
        hop.ping->stop();
        hop.host.clear();
        hop.ip.clear();
        m_sink->targetDropped(Side::Provider);
    }
    if (gateway.isEmpty()) {
        lan.ping->stop();
        m_sink->targetDropped(Side::Lan);
        return;
    }
    m_sink->targetChanged(Side::Lan, lan.host, lan.ip);
    lan.ping->start(gateway);
    Q_EMIT logged(m_targets.targetsText(false));
    if (ConnectionTest::providerHopWanted())
        m_hopFinder.start(m_targets.remoteHost(), gateway);
}

void Monitor::hopLooked(const ProviderHopLookup& lookup)
{
    if (!lookup.hop) {
        Q_EMIT logged(QStringLiteral("the provider's first hop could not be found (%1): two "
                                     "sides only until the gateway changes")
                          .arg(lookup.problem));
        return;
    }
    SideState& hop = state(Side::Provider);
    hop.host = *lookup.hop;
    hop.ip = *lookup.hop;
    m_sink->targetChanged(Side::Provider, hop.host, hop.ip);
    hop.ping->start(hop.host);
    Q_EMIT logged(QStringLiteral("provider's first hop: %1; its ping starts").arg(hop.host));
}

void Monitor::readLine(SideState& side, const PingLineRead& read)
{
    if (read.duplicate) {
        m_sink->duplicateReplied(side.side);
        return;
    }
    const bool reply = read.outcome.kind == LineOutcome::Kind::Duration;
    const double sample = reply ? readSampleRow(read.outcome.duration).value : kLossSample;
    if (side.highest < 0) // iputils counts from 1, BSD and BusyBox from 0
        side.highest = *read.sequence == 0 ? -1 : 0;
    const qint64 sequence = unwrapSequence(*read.sequence, side.highest);
    if (sequence > side.highest) {
        const qint64 sent = sequence - side.highest;
        if (sent > kLongestGap)
            return;
        // A loss line comes as the next request goes out, an interval later; but a run's
        // first two requests go out together (ping -l 2), so the first one's comes at once.
        const bool firstOfRun = side.highest <= 0 && sequence <= 1;
        const double beforeMs = reply        ? sample
                                : firstOfRun ? 0.0
                                             : m_settings.intervalSeconds * 1000.0;
        m_sink->requestsSent(side.side, sent,
                             reply ? std::optional<double>(sample / 1000.0) : std::nullopt,
                             sentAt(read, beforeMs));
        // Requests between the last one seen and this one went without a line: lost.
        const qint64 unseen = qMin<qint64>(sent - 1, side.window.capacity());
        for (qint64 s = sequence - unseen; s < sequence; ++s)
            side.window.add(side.run, s, kLossSample);
        side.window.add(side.run, sequence, sample);
        side.highest = sequence;
        return;
    }
    if (!reply)
        return; // a request already known lost, or already answered
    switch (side.window.settle(side.run, sequence, sample)) {
    case RequestWindow::Settled::WasLoss:
        m_sink->replied(side.side, sample / 1000.0);
        break;
    case RequestWindow::Settled::WasReply:
        m_sink->duplicateReplied(side.side);
        break;
    case RequestWindow::Settled::Unknown:
        break; // older than the window: too late to say more than its loss did
    }
}

Insight Monitor::windowInsight() const
{
    RunContext context;
    const SideState& hop = state(Side::Provider);
    if (!hop.host.isEmpty()) {
        // The hop's ping started after the others: its window is aligned at the newest end.
        const QList<double> samples = hop.window.samples();
        QStringList rows;
        rows.reserve(samples.size());
        for (const double sample : samples)
            rows.append(sample == kLossSample ? QString::fromLatin1(kLossRowText)
                                              : QString::number(sample, 'g', 17));
        const qsizetype remote = state(Side::Remote).window.samples().size();
        context.provider = ProviderRun{hop.host, rows, int(std::max<qsizetype>(0, remote - rows.size())),
                                       ToolProblem::None};
    }
    return analyze(state(Side::Lan).window.samples(), state(Side::Remote).window.samples(), context);
}

void Monitor::judge()
{
    m_sink->windowJudged(windowInsight());
    Q_EMIT judged();
}

QJsonObject Monitor::summaryJson() const
{
    QJsonObject object = insightJson(windowInsight());
    object.insert(QStringLiteral("time"),
                  QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("gateway"), state(Side::Lan).host);
    object.insert(QStringLiteral("remote"), state(Side::Remote).host);
    object.insert(QStringLiteral("windowSeconds"), m_settings.windowSeconds);
    return object;
}

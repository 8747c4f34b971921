#include "watch/WatchRecorder.h"

#include "results/Insight.h"

#include <QDateTime>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <time.h>

namespace {

constexpr double kLowestBinMs = 0.01;   // 10 µs: below any round trip ping prints
constexpr double kHighestBinMs = 1e5;   // 100 s: beyond any ping's wait
constexpr double kBinRatio = 1.01;      // 1% wide: the middle is within 0.5% of each value

qint64 clockMs(clockid_t id)
{
    timespec t{};
    ::clock_gettime(id, &t);
    return qint64(t.tv_sec) * 1000 + qint64(t.tv_nsec) / 1'000'000;
}

// Minutes since 1970, rounded down for times before it too.
qint64 minuteKey(qint64 wallMs)
{
    const qint64 m = kMinuteMs;
    return wallMs >= 0 ? wallMs / m : -((-wallMs + m - 1) / m);
}

bool usableSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0.0;
}

bool validSide(MonitorSink::Side side)
{
    return std::size_t(side) < kWatchSides;
}

} // namespace

WatchClocks WatchClocks::system()
{
    WatchClocks clocks;
    clocks.wallMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    clocks.monotonicMs = [] { return clockMs(CLOCK_MONOTONIC); };
#ifdef CLOCK_BOOTTIME
    clocks.bootMs = [] { return clockMs(CLOCK_BOOTTIME); };
#else
    clocks.bootMs = [] { return clockMs(CLOCK_MONOTONIC); };
#endif
    return clocks;
}

WatchRecorder::RoundTripBins::RoundTripBins()
    : m_counts(std::size_t(std::ceil(std::log(kHighestBinMs / kLowestBinMs) / std::log(kBinRatio))) + 1)
{
}

void WatchRecorder::RoundTripBins::add(double ms)
{
    std::size_t bin = 0;
    if (ms > kLowestBinMs) {
        const double index = std::floor(std::log(ms / kLowestBinMs) / std::log(kBinRatio));
        bin = std::min(m_counts.size() - 1, std::size_t(index));
    }
    ++m_counts[bin];
    ++m_total;
}

std::optional<double> WatchRecorder::RoundTripBins::percentile(int percent) const
{
    if (m_total == 0)
        return std::nullopt;
    const qint64 rank = std::max<qint64>(1, (qint64(percent) * m_total + 99) / 100);
    qint64 seen = 0;
    for (std::size_t bin = 0; bin < m_counts.size(); ++bin) {
        seen += m_counts[bin];
        if (seen >= rank)
            return kLowestBinMs * std::pow(kBinRatio, double(bin) + 0.5);
    }
    return std::nullopt;
}

WatchRecorder::WatchRecorder(WatchClocks clocks, double intervalSeconds)
    : m_clocks(std::move(clocks))
{
    const WatchClocks system = WatchClocks::system();
    if (!m_clocks.wallMs)
        m_clocks.wallMs = system.wallMs;
    if (!m_clocks.monotonicMs)
        m_clocks.monotonicMs = system.monotonicMs;
    if (!m_clocks.bootMs)
        m_clocks.bootMs = m_clocks.monotonicMs;
    const double interval = std::isfinite(intervalSeconds) && intervalSeconds > 0 ? intervalSeconds : 1.0;
    m_silenceMs = std::max<qint64>(kLeastSilenceMs,
                                   qint64(std::ceil(interval * 1000.0 * kSilenceIntervals)));
}

void WatchRecorder::setMinuteClosedHandler(std::function<void(const WatchMinute&)> handler)
{
    m_minuteClosed = std::move(handler);
}

void WatchRecorder::setEpisodeLastedHandler(std::function<void(const WatchEpisode&)> handler)
{
    m_episodeLasted = std::move(handler);
}

void WatchRecorder::setEpisodeEndedHandler(std::function<void(const WatchEpisode&)> handler)
{
    m_episodeEnded = std::move(handler);
}

WatchRecords WatchRecorder::takeRecords()
{
    WatchRecords taken = std::move(m_records);
    m_records = {};
    return taken;
}

PeriodSideFigures WatchRecorder::periodFigures(WatchSide side) const
{
    PeriodSideFigures f;
    if (!validSide(side))
        return f;
    const Period& p = m_period[std::size_t(side)];
    f.requests = p.requests;
    f.losses = std::max<qint64>(0, p.requests - p.replies);
    f.lossPercent = p.requests > 0 ? 100.0 * double(f.losses) / double(p.requests) : 0.0;
    f.minMs = p.minMs;
    f.maxMs = p.maxMs;
    // A bin's middle may lie beyond the exact extremes: keep the figures in order.
    const auto clamp = [&p](std::optional<double> v) -> std::optional<double> {
        if (!v || !p.minMs)
            return v;
        return std::clamp(*v, *p.minMs, *p.maxMs);
    };
    f.medianMs = clamp(p.bins.percentile(50));
    f.p5Ms = clamp(p.bins.percentile(5));
    f.p95Ms = clamp(p.bins.percentile(95));
    return f;
}

WatchRecorder::Instant WatchRecorder::advance()
{
    const Instant now{m_clocks.wallMs(), m_clocks.monotonicMs(), m_clocks.bootMs()};
    if (m_last) {
        const qint64 monotonic = now.monotonic - m_last->monotonic;
        const qint64 wall = now.wall - m_last->wall;
        const qint64 boot = now.boot - m_last->boot;
        // The boot clock ran on while the monotonic one stood: suspended. Otherwise a wall
        // clock that parts from the monotonic one was set.
        if (boot - monotonic > kClockSlackMs)
            recordGap(now, m_last->wall, GapReason::Slept);
        else if (std::abs(wall - monotonic) > kClockSlackMs)
            recordGap(now, m_last->wall, GapReason::ClockJumped);
    }
    m_last = now;
    closeMinutesBefore(minuteKey(now.wall) - 1);
    return now;
}

void WatchRecorder::recordGap(const Instant& now, qint64 startMs, GapReason reason)
{
    // A clock set back ends its gap where it was set to: the step itself, never a span that
    // ends before it starts.
    const bool back = now.wall < startMs;
    const qint64 lastBeforeMs = startMs;
    startMs = std::min(startMs, now.wall);
    m_records.gaps.append(WatchGap{startMs, now.wall, reason});
    if (back) {
        // Every open minute lies ahead of the clock now; the floor goes back with it, and a
        // minute closed before that opens again is merged with its first part where it is kept.
        // The minutes before the gap still belong to the episode the gap ends.
        closeMinutesBefore(std::numeric_limits<qint64>::max());
        endEpisode(lastBeforeMs);
        m_floorKey = minuteKey(now.wall);
    } else {
        // The minute the gap ends in stays open: one closed now would be opened again by the
        // next request and kept twice.
        closeMinutesBefore(minuteKey(now.wall));
        endEpisode(startMs);
    }
    m_lastRequest.reset();
    m_lastSentMs.reset();
    m_skipUnseen.fill(true);
}

namespace {

template <typename Open>
WatchMinute figuresOf(const Open& open)
{
    WatchMinute minute;
    minute.startMs = open.key * kMinuteMs;
    for (std::size_t i = 0; i < kWatchSides; ++i) {
        const auto& s = open.sides[i];
        minute.sides[i] = minuteFigures(s.requests, s.roundTrips);
        // Replies without a usable time are replies still.
        minute.sides[i].losses = std::max<qint64>(0, s.requests - s.replies);
    }
    return minute;
}

} // namespace

QList<WatchMinute> WatchRecorder::openMinutes() const
{
    QList<WatchMinute> minutes;
    for (const OpenMinute& open : m_open)
        minutes.append(figuresOf(open));
    return minutes;
}

void WatchRecorder::closeMinutesBefore(qint64 key)
{
    while (!m_open.empty() && m_open.front().key < key) {
        const WatchMinute minute = figuresOf(m_open.front());
        m_open.erase(m_open.begin());
        m_records.minutes.append(minute);
        if (m_minuteClosed)
            m_minuteClosed(minute);
        episodeMinute(minute);
    }
    m_floorKey = std::max(m_floorKey, key);
}

WatchRecorder::OpenMinute& WatchRecorder::minuteFor(qint64 wallMs)
{
    const qint64 key = std::max(minuteKey(wallMs), m_floorKey);
    auto at = std::lower_bound(m_open.begin(), m_open.end(), key,
                               [](const OpenMinute& m, qint64 k) { return m.key < k; });
    if (at != m_open.end() && at->key == key)
        return *at;
    OpenMinute minute;
    minute.key = key;
    return *m_open.insert(at, std::move(minute));
}

void WatchRecorder::addRoundTrip(std::size_t side, OpenSide& minute, double seconds)
{
    ++minute.replies;
    ++m_period[side].replies;
    if (!usableSeconds(seconds)) {
        if (!m_warnedBadTime) {
            m_warnedBadTime = true;
            qWarning("watch: a reply time of %g s is no round trip; the reply counts, its time "
                     "is left out of the figures",
                     seconds);
        }
        return;
    }
    const double ms = seconds * 1000.0;
    minute.roundTrips.push_back(ms);
    Period& p = m_period[side];
    p.bins.add(ms);
    p.minMs = p.minMs ? std::min(*p.minMs, ms) : ms;
    p.maxMs = p.maxMs ? std::max(*p.maxMs, ms) : ms;
}

void WatchRecorder::requestsSent(Side side, qint64 count, std::optional<double> newestReplySeconds,
                                 std::optional<qint64> newestSentMs)
{
    const Instant now = advance();
    if (!validSide(side) || count <= 0) {
        qWarning("watch: %lld requests sent by side %d is no count; nothing recorded",
                 static_cast<long long>(count), int(side));
        return;
    }
    if (newestSentMs &&
        (*newestSentMs < now.wall - kStampReachMs || *newestSentMs > now.wall + kClockSlackMs))
        newestSentMs.reset();
    if (m_lastRequest) {
        // Lines read late after a stall came out a second apart all the same: the silence is
        // the one between their own times.
        const qint64 silence = newestSentMs && m_lastSentMs
                                   ? *newestSentMs - *m_lastSentMs
                                   : now.monotonic - m_lastRequest->monotonic;
        if (silence > m_silenceMs)
            recordGap(now, m_lastSentMs.value_or(m_lastRequest->wall), GapReason::NoPings);
    }
    m_lastRequest = now;
    if (newestSentMs)
        m_lastSentMs = std::max(m_lastSentMs.value_or(*newestSentMs), *newestSentMs);
    else
        m_lastSentMs.reset();
    const std::size_t i = std::size_t(side);
    qint64 counted = count;
    if (m_skipUnseen[i]) {
        // The requests the ping skipped over a gap went out (if at all) in it.
        counted = 1;
        m_skipUnseen[i] = false;
    }
    qint64 sentMs = now.wall;
    if (newestSentMs)
        sentMs = *newestSentMs;
    else if (newestReplySeconds && usableSeconds(*newestReplySeconds))
        sentMs -= qint64(std::llround(*newestReplySeconds * 1000.0));
    OpenSide& minute = minuteFor(sentMs).sides[i];
    minute.requests += counted;
    m_period[i].requests += counted;
    if (newestReplySeconds)
        addRoundTrip(i, minute, *newestReplySeconds);
}

void WatchRecorder::replied(Side side, double seconds)
{
    const Instant now = advance();
    if (!validSide(side)) {
        qWarning("watch: a reply of side %d, which is none; nothing recorded", int(side));
        return;
    }
    const std::size_t i = std::size_t(side);
    qint64 sentMs = now.wall;
    if (usableSeconds(seconds))
        sentMs -= qint64(std::llround(seconds * 1000.0));
    const qint64 key = std::max(minuteKey(sentMs), m_floorKey);
    // The loss it turns into a round trip: in its request's minute, or else in the open
    // minute nearest to it that has one (the time a line arrives is not exactly when it went).
    OpenMinute* best = nullptr;
    for (OpenMinute& m : m_open) {
        const OpenSide& s = m.sides[i];
        if (s.requests <= s.replies)
            continue;
        if (!best || std::abs(m.key - key) < std::abs(best->key - key))
            best = &m;
    }
    if (best)
        addRoundTrip(i, best->sides[i], seconds);
    // Otherwise its request's minute is closed: it stays the loss it was counted as.
}

void WatchRecorder::duplicateReplied(Side)
{
    advance();
}

void WatchRecorder::pingRestarted(Side)
{
    advance();
}

void WatchRecorder::targetChanged(Side side, const QString& host, const QString&)
{
    advance();
    if (side != Side::Lan)
        return;
    if (m_gatewayPending && !m_records.networkChanges.isEmpty())
        m_records.networkChanges.last().newGateway = host;
    m_gatewayPending = false;
    m_gateway = host;
}

void WatchRecorder::targetDropped(Side side)
{
    advance();
    if (side != Side::Lan)
        return;
    m_gatewayPending = false; // the change's new gateway stays empty: there is none
    m_gateway.clear();
}

void WatchRecorder::gatewayChanged()
{
    const Instant now = advance();
    // The monitor names the new gateway (or drops it) right after.
    m_records.networkChanges.append(NetworkChange{now.wall, m_gateway, {}});
    m_gatewayPending = true;
}

void WatchRecorder::windowJudged(const Insight&)
{
    // Episodes come from the minutes, not from the window's verdict, which looks back ten
    // minutes; a judgement is only a moment to see whether a notice is due.
    advance();
    noticeIfDue();
}

bool WatchRecorder::troubleNow() const
{
    for (std::size_t m = 0; m < m_open.size(); ++m) {
        WatchMinute minute = figuresOf(m_open[m]);
        // The newest request of the newest minute may still wait for its reply.
        for (MinuteSideFigures& side : minute.sides) {
            if (m + 1 == m_open.size() && side.losses > 0) {
                --side.losses;
                --side.requests;
            }
        }
        if (judgeMinute(minute).bad)
            return true;
    }
    return false;
}

void WatchRecorder::episodeMinute(const WatchMinute& minute)
{
    const EpisodeBuilder::Step step = m_episodes.addMinute(minute);
    if (step.ended) {
        m_records.episodes.append(*step.ended);
        if (m_episodeEnded)
            m_episodeEnded(*step.ended);
    }
    noticeIfDue();
}

void WatchRecorder::noticeIfDue()
{
    // Never for trouble that is over: the open minutes must still be bad.
    if (!m_episodes.noticeDue() || !troubleNow())
        return;
    m_episodes.markTold();
    if (m_episodeLasted)
        m_episodeLasted(*m_episodes.current());
}

void WatchRecorder::endEpisode(qint64 endMs)
{
    const std::optional<WatchEpisode> ended = m_episodes.end(endMs);
    if (!ended)
        return;
    m_records.episodes.append(*ended);
    if (m_episodeEnded)
        m_episodeEnded(*ended);
}

void WatchRecorder::finish()
{
    const Instant now = advance();
    closeMinutesBefore(std::numeric_limits<qint64>::max());
    m_floorKey = minuteKey(now.wall);
    endEpisode(now.wall);
}

/*
 * Judges each closed watch minute by its own counts and joins the bad ones into episodes, each
 * with a kind and a sentence telling where the trouble lies. addMinute asks judgeMinute, closes
 * the open episode once too many minutes have passed without trouble, and adds a bad minute's
 * figures to the pools in m_open. end and current turn those pools into a WatchEpisode through
 * episodeOf, which compares the Wilson ranges of the pooled counts. Minutes must come in order of
 * time, since the distance between them decides whether two bad minutes belong together.
 */
#include "watch/EpisodeBuilder.h"

#include "results/Verdict.h"
#include "watch/WatchMinute.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

using namespace VerdictThresholds;

constexpr double kWilsonZ = 1.959963984540054;
// The sides share one index across WatchMinute::sides, MinuteJudgement::lossy and Open::sides, so
// the loops below can pair them by position.
constexpr std::size_t kLan = std::size_t(WatchSide::Lan);
constexpr std::size_t kRemote = std::size_t(WatchSide::Remote);
constexpr std::size_t kHop = std::size_t(WatchSide::Provider);

struct Range {
    double low = 0.0; // percent
    double high = 0.0;
};

// The 95% Wilson range of losses out of requests, in percent.
Range lossRange(qint64 losses, qint64 requests)
{
    // With no requests nothing is known. This widest range can never lie wholly above or below
    // another, so an untested side proves nothing in episodeOf.
    if (requests <= 0)
        return {0.0, 100.0};
    const double n = double(requests);
    const double p = double(losses) / n;
    const double z2 = kWilsonZ * kWilsonZ;
    const double denominator = 1.0 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / denominator;
    const double half = kWilsonZ * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
    // 3 lost of 60 have their centre at 7.7% and a half width of 6.0%, so the range is 1.7% to
    // 13.7%. With no losses centre and half are equal, and the clamp keeps rounding from giving a
    // low end below zero.
    return {100.0 * std::max(0.0, centre - half), 100.0 * std::min(1.0, centre + half)};
}

// The low end of the range must reach the threshold, not the plain share: 2 lost of 60 are 3.3%,
// but their low end is 0.9%, short of the gateway's 1%.
bool clearlyLossy(qint64 losses, qint64 requests, double thresholdPercent)
{
    return requests >= EpisodeRule::kLeastRequests && losses >= EpisodeRule::kLeastLosses &&
           lossRange(losses, requests).low >= thresholdPercent;
}

double percentOf(qint64 losses, qint64 requests)
{
    return requests > 0 ? 100.0 * double(losses) / double(requests) : 0.0;
}

QString counts(qint64 losses, qint64 requests)
{
    return QStringLiteral("%1 of %2 (%3%)")
        .arg(losses)
        .arg(requests)
        .arg(QString::number(percentOf(losses, requests), 'f', 1));
}

} // namespace

MinuteJudgement judgeMinute(const WatchMinute& minute)
{
    MinuteJudgement j;
    const MinuteSideFigures& lan = minute.sides[kLan];
    const MinuteSideFigures& remote = minute.sides[kRemote];
    const MinuteSideFigures& hop = minute.sides[kHop];
    // Fewer requests than this leave the remote host unjudged, even when none of them was
    // answered.
    const bool remoteJudged = remote.requests >= EpisodeRule::kLeastRequests;
    const bool remoteReplied = remote.losses < remote.requests;
    j.remoteSilent = remoteJudged && !remoteReplied;
    // A gateway silent while the remote host replies only ignores pings; so does a hop.
    const bool lanAnswers = lan.losses < lan.requests || !remoteReplied;
    const bool hopAnswers = hop.losses < hop.requests;
    // When the remote host is silent too, lanAnswers is true, so a gateway that lost 60 of 60
    // counts as lossy; with the remote host replying, the same 60 do not.
    j.lossy[kLan] = lanAnswers && clearlyLossy(lan.losses, lan.requests, kLanLossPercent);
    j.lossy[kRemote] = !j.remoteSilent && clearlyLossy(remote.losses, remote.requests, kRemoteLossPercent);
    j.lossy[kHop] = hopAnswers && clearlyLossy(hop.losses, hop.requests, kRemoteLossPercent);
    const qint64 remoteReplies = remote.requests - remote.losses;
    if (remote.medianMs && remoteReplies >= EpisodeRule::kLeastRequests) {
        // Taking off the gateway's median keeps a slow local network from passing for a slow
        // connection. Without that median the whole round trip is judged.
        const double beyond = *remote.medianMs - lan.medianMs.value_or(0.0);
        j.slow = beyond >= kSlowBeyondRouterMs;
        if (j.slow && hop.medianMs)
            j.hopSlow = *hop.medianMs - lan.medianMs.value_or(0.0) >= kSlowBeyondRouterMs;
    }
    // The hop's own loss is no trouble while the remote host behind it gets through.
    j.bad = j.remoteSilent || j.lossy[kLan] || j.lossy[kRemote] || j.slow;
    return j;
}

// An old episode is closed before a new one is opened, so one bad minute can do both: it returns
// the old episode in the step and starts the next.
EpisodeBuilder::Step EpisodeBuilder::addMinute(const WatchMinute& minute)
{
    Step step;
    const MinuteJudgement j = judgeMinute(minute);
    m_latestBad = j.bad;
    if (m_open) {
        // Whole minutes between the last bad minute and this one: clean or not pinged.
        const qint64 between = std::max<qint64>(0, (minute.startMs - m_open->lastBadEndMs) / kMinuteMs);
        // A clean minute counts itself as well. After a bad minute at 10:00, clean ones at 10:01
        // and 10:02 give 1 and 2, and one at 10:03 gives 3, which ends the episode. A bad minute
        // at 10:03 has only 2 between and still joins.
        const qint64 clean = j.bad ? between : between + 1;
        if (clean > EpisodeRule::kJoinCleanMinutes)
            step.ended = end(m_open->lastBadEndMs);
    }
    if (!j.bad)
        return step;
    if (!m_open) {
        m_open = Open{};
        m_open->startMs = minute.startMs;
    }
    Open& o = *m_open;
    // The end only moves forward, so a minute fed twice or late cannot shorten the episode.
    o.lastBadEndMs = std::max(o.lastBadEndMs, minute.startMs + kMinuteMs);
    ++o.badMinutes;
    const MinuteSideFigures& remote = minute.sides[kRemote];
    const MinuteSideFigures& lan = minute.sides[kLan];
    // The silent flags start out true, and one reply in any bad minute clears them for the rest of
    // the episode. A side without requests leaves its flag as it is, which is why episodeOf also
    // checks that there were requests.
    if (remote.losses < remote.requests)
        o.remoteSilent = false;
    if (lan.losses < lan.requests)
        o.lanSilent = false;
    for (std::size_t i = 0; i < kWatchSides; ++i) {
        const MinuteSideFigures& f = minute.sides[i];
        if (f.requests <= 0)
            continue;
        Pool& p = o.sides[i];
        p.requests += f.requests;
        p.losses += f.losses;
        // One lossy minute marks the side for the whole episode, however much the other bad
        // minutes dilute the pooled share.
        p.lossy = p.lossy || j.lossy[i];
        const double loss = percentOf(f.losses, f.requests);
        p.worstLoss = std::max(p.worstLoss.value_or(loss), loss);
        if (f.medianMs)
            p.worstMedian = std::max(p.worstMedian.value_or(*f.medianMs), *f.medianMs);
    }
    o.sides[kRemote].slow = o.sides[kRemote].slow || j.slow;
    o.sides[kHop].slow = o.sides[kHop].slow || j.hopSlow;
    return step;
}

bool EpisodeBuilder::noticeDue() const
{
    // Stays true until markTold is called, so the caller must mark the episode once its notice is
    // out. The mark lives in m_open, and the next episode starts without it.
    return m_open && !m_open->told && m_open->badMinutes >= EpisodeRule::kNoticeBadMinutes;
}

void EpisodeBuilder::markTold()
{
    if (m_open)
        m_open->told = true;
}

std::optional<WatchEpisode> EpisodeBuilder::end(qint64 atMs)
{
    if (!m_open)
        return std::nullopt;
    WatchEpisode episode = episodeOf(*m_open);
    // A gap inside the last bad minute ends the trouble known with the gap.
    const qint64 endMs = std::max(episode.startMs, std::min(atMs, m_open->lastBadEndMs));
    // atMs can only shorten the episode: with a last bad minute from 10:00 to 10:01, a gap at
    // 10:00:30 ends it there, while one at 10:05 still ends it at 10:01. It never ends before it
    // starts.
    episode.endMs = endMs;
    episode.troubleEndMs = endMs;
    m_open.reset();
    return episode;
}

std::optional<WatchEpisode> EpisodeBuilder::current() const
{
    if (!m_open)
        return std::nullopt;
    return episodeOf(*m_open);
}

// Fills in the figures, then picks the kind from the strongest finding down: silence, loss at the
// gateway, loss at the remote host, slowness. The gateway comes before the remote host because
// loss on the local network also hits the pings that go through it.
WatchEpisode EpisodeBuilder::episodeOf(const Open& o) const
{
    WatchEpisode e;
    e.startMs = o.startMs;
    e.troubleEndMs = o.lastBadEndMs;
    e.badMinutes = o.badMinutes;
    for (std::size_t i = 0; i < kWatchSides; ++i) {
        const Pool& p = o.sides[i];
        if (p.requests <= 0)
            continue;
        e.worst[i].lossPercent = p.worstLoss;
        e.worst[i].medianMs = p.worstMedian;
        e.worst[i].requests = p.requests;
        e.worst[i].losses = p.losses;
    }
    const Pool& lan = o.sides[kLan];
    const Pool& remote = o.sides[kRemote];
    const Pool& hop = o.sides[kHop];
    const bool lanTested = lan.requests > 0;
    // False both for a hop that was not tested and for one that ignores pings; either way it
    // cannot place the trouble.
    const bool hopAnswered = hop.requests > hop.losses;
    const Range remoteRange = lossRange(remote.losses, remote.requests);
    const Range hopRange = lossRange(hop.losses, hop.requests);

    QStringList figures;
    if (lanTested)
        figures.append(QStringLiteral("the gateway lost ") + counts(lan.losses, lan.requests));
    if (hop.requests > 0)
        figures.append(QStringLiteral("the provider's hop ") + counts(hop.losses, hop.requests));
    if (remote.requests > 0)
        figures.append(QStringLiteral("the remote host ") + counts(remote.losses, remote.requests));
    // The number is filled in before the figures are joined on, so their percent signs never pass
    // through arg.
    const QString over = (o.badMinutes == 1 ? QStringLiteral("In its bad minute, ")
                                            : QStringLiteral("Over its %1 bad minutes, ").arg(o.badMinutes)) +
                         figures.join(QStringLiteral(", ")) + QStringLiteral(". ");

    QString where;
    if (remote.requests > 0 && o.remoteSilent) {
        if (lanTested && o.lanSilent) {
            e.kind = VerdictKind::NothingAnswers;
            where = QStringLiteral("Neither the gateway nor the remote host answered: the "
                                   "computer had no working network connection.");
        } else {
            e.kind = VerdictKind::RemoteDown;
            where = lanTested ? QStringLiteral("The gateway answered but the remote host did not: "
                                               "the connection was down beyond the router.")
                              : QStringLiteral("The remote host did not answer: the connection "
                                               "was down.");
        }
    } else if (lan.lossy) {
        e.kind = VerdictKind::LanLoss;
        where = QStringLiteral("The local network lost pings: check the Wi-Fi, cables or router "
                               "first.");
    } else if (remote.lossy) {
        // Loss on the way to the hop would hit the remote host's pings as well. If the hop lost 60
        // of 300 (at least 15.9%) and the remote host 15 of 300 (at most 8.1%), the surplus is the
        // hop's own doing.
        const bool hopLimits = hopAnswered && hopRange.low > remoteRange.high;
        if (!hopAnswered || hopLimits) {
            e.kind = VerdictKind::RemoteLoss;
            where = lanTested ? QStringLiteral("The losses happened beyond the router.")
                              : QStringLiteral("Pings to the remote host were lost; the gateway "
                                               "was not tested.");
            if (hopLimits)
                where += QStringLiteral(" The provider's hop lost more than the remote host behind "
                                        "it, so it limits pings to itself and cannot place them.");
        } else if (hop.lossy && hopRange.low >= kRemoteLossPercent) {
            // Needs both a minute that was lossy by itself and pooled counts that still prove the
            // loss.
            e.kind = VerdictKind::ProviderAccess;
            where = QStringLiteral("The losses already started at the provider's hop: this points "
                                   "at the provider's access network.");
        } else if (hopRange.high < remoteRange.low) {
            // With 0 of 300 lost at the hop (at most 1.3%) and 15 of 300 at the remote host (at
            // least 3.1%) the ranges do not touch, so the loss starts behind the hop.
            e.kind = VerdictKind::BeyondProvider;
            where = QStringLiteral("The provider's hop lost clearly less than the remote host: "
                                   "this points beyond the provider's access network.");
        } else {
            // The ranges overlap, or the hop's loss is not proven.
            e.kind = VerdictKind::BeyondRouterUnplaced;
            where = QStringLiteral("The losses happened beyond the router; these counts cannot "
                                   "yet tell whether at the provider's access or further. More "
                                   "minutes of trouble can tell.");
        }
    } else {
        // Only slowness is left here: the remote host replied in some bad minute, and with neither
        // side lossy that minute can be bad only by being slow.
        const QString slow =
            QStringLiteral("Round trips to the remote host were slow (worst minute's median %1 ms)")
                .arg(QString::number(remote.worstMedian.value_or(0.0), 'f', 1));
        if (!hopAnswered) {
            e.kind = VerdictKind::RemoteSlow;
            where = slow + QStringLiteral(".");
        } else if (hop.slow) {
            e.kind = VerdictKind::ProviderAccess;
            where = slow + QStringLiteral(", and already to the provider's hop: this points at the "
                                          "provider's access network.");
        } else {
            e.kind = VerdictKind::BeyondProvider;
            where = slow + QStringLiteral(", while the provider's hop answered in time: this points "
                                          "beyond the provider's access network.");
        }
    }
    e.sentence = over + where;
    return e;
}

// Feeds minutes and gaps to a fresh builder in order of time. Both lists must be sorted already,
// because the gap index only moves forward.
QList<WatchEpisode> EpisodeBuilder::episodesOf(const QList<WatchMinute>& minutes,
                                               const QList<WatchGap>& gaps, bool ended)
{
    QList<WatchEpisode> episodes;
    EpisodeBuilder builder;
    qsizetype gap = 0;
    qint64 lastEndMs = 0;
    for (const WatchMinute& minute : minutes) {
        // A gap before this minute ends what went on before it.
        while (gap < gaps.size() && std::max(gaps[gap].startMs, gaps[gap].endMs) <= minute.startMs) {
            // The smaller of the two times is taken as the gap's start, so a gap whose ends are
            // swapped still ends the episode at its earlier one.
            if (std::optional<WatchEpisode> e = builder.end(std::min(gaps[gap].startMs, gaps[gap].endMs)))
                episodes.append(*e);
            ++gap;
        }
        if (std::optional<WatchEpisode> e = builder.addMinute(minute).ended)
            episodes.append(*e);
        lastEndMs = minute.startMs + kMinuteMs;
    }
    // Gaps after the last minute are not looked at; end cuts the time back to the last bad minute
    // by itself.
    if (ended) {
        if (std::optional<WatchEpisode> e = builder.end(lastEndMs))
            episodes.append(*e);
    } else if (std::optional<WatchEpisode> e = builder.current()) {
        episodes.append(*e);
    }
    return episodes;
}

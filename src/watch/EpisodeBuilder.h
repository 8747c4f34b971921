#pragma once

#include "watch/WatchRecord.h"

#include <QList>

#include <array>
#include <optional>

// Episodes of trouble made from closed minutes: each minute judged on its own counts, the
// bad ones joined across short clean stretches. Pure: no clock, no monitor.
//
// The rule, beside the verdict's thresholds (VerdictThresholds):
// - A side of a minute is judged only with at least kLeastRequests requests.
// - Loss is trouble when at least kLeastLosses were lost and the counts show it: the low end of the 95% Wilson range of the
//   minute's loss reaches the verdict's threshold (1% at the gateway, 2% at the remote host
//   and at the provider's hop). At 60 requests that is 3 lost at the gateway, 4 at the
//   remote host: one lost ping in 60 is no trouble by itself.
// - A gateway that answered nothing while the remote host replied only ignores pings; a hop
//   that answered nothing does not answer pings aimed at itself. Neither is trouble.
// - A remote host that answered nothing is trouble (down, or nothing answers).
// - Slow: the remote host's median (over at least kLeastRequests replies) beyond the
//   gateway's median reaches kSlowBeyondRouterMs. Jitter is not judged per minute: a minute
//   keeps no consecutive round trips.
// - An episode is a run of bad minutes joined across at most kJoinCleanMinutes clean (or
//   unpinged) minutes; a gap ends it. It starts where its first bad minute starts and ends
//   where its last bad minute ends; its worst figures and counts are its bad minutes' only.
// - Its kind comes from the sides that lost in its bad minutes, placed by their counts
//   pooled over those minutes: at the provider's access when the hop clearly loses too (and
//   not clearly more than the remote host, which would be a hop limiting pings), beyond the
//   provider when the hop's range lies wholly below the remote host's, and otherwise not
//   placed (remote loss, saying why).
namespace EpisodeRule {

inline constexpr qint64 kLeastRequests = 10;
inline constexpr qint64 kLeastLosses = 2;
inline constexpr int kJoinCleanMinutes = 2;
// The notice goes out once an episode has this many bad minutes, as its latest closes.
inline constexpr int kNoticeBadMinutes = 5;

} // namespace EpisodeRule

struct MinuteJudgement {
    bool bad = false;
    std::array<bool, kWatchSides> lossy{}; // the side's loss is trouble by the counts
    bool remoteSilent = false;              // the remote host answered none of enough requests
    bool slow = false;                      // beyond the router slow
    bool hopSlow = false;                   // and already at the provider's hop
};

MinuteJudgement judgeMinute(const WatchMinute& minute);

class EpisodeBuilder {
public:
    struct Step {
        std::optional<WatchEpisode> ended; // an episode this minute showed to be over
    };

    // The next closed minute, in order of time.
    Step addMinute(const WatchMinute& minute);
    // A gap or the end of the watch at atMs: the episode going on ends.
    std::optional<WatchEpisode> end(qint64 atMs);
    // The episode going on (no endMs), if any; its troubleEndMs is its last bad minute's end.
    std::optional<WatchEpisode> current() const;
    // Whether the latest minute fed was bad.
    bool latestBad() const { return m_latestBad; }
    // The episode going on has kNoticeBadMinutes bad minutes and was not told of yet.
    bool noticeDue() const;
    void markTold();

    // Episodes recomputed from kept minutes and gaps, as a watch of an older build is read.
    // An episode still going on at the last minute ends there when ended is set.
    static QList<WatchEpisode> episodesOf(const QList<WatchMinute>& minutes,
                                          const QList<WatchGap>& gaps, bool ended);

private:
    struct Pool {
        qint64 requests = 0;
        qint64 losses = 0;
        bool lossy = false;
        bool slow = false;
        std::optional<double> worstLoss;
        std::optional<double> worstMedian;
    };
    struct Open {
        qint64 startMs = 0;
        qint64 lastBadEndMs = 0;
        int badMinutes = 0;
        bool told = false;
        bool remoteSilent = true;
        bool lanSilent = true;
        std::array<Pool, kWatchSides> sides;
    };

    WatchEpisode episodeOf(const Open& open) const;

    std::optional<Open> m_open;
    bool m_latestBad = false;
};

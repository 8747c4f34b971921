#pragma once

#include "core/Side.h"
#include "results/Verdict.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// What watching a connection for hours leaves behind: per-minute figures, episodes of
// trouble, gaps and network changes. Times are UTC, milliseconds since 1970; round trips in
// milliseconds. Pure data: nothing here knows a clock or a monitor.

using WatchSide = Sides::Side;
inline constexpr std::size_t kWatchSides = 3; // LAN, Remote, provider's hop: Side's order

// "LAN", "Remote", "Provider hop": a side as every view of a watch names it.
QString watchSideName(WatchSide side);

// One side over one wall-clock minute. Requests belong to the minute they were sent in.
struct MinuteSideFigures {
    qint64 requests = 0; // 0: the side pinged nothing this minute
    qint64 losses = 0;   // requests without a reply, as the monitor counts them
    // Over the round trips of the replies; none without a reply.
    std::optional<double> medianMs;
    std::optional<double> p5Ms; // nearest rank, as the test's p95
    std::optional<double> p95Ms;
    std::optional<double> minMs;
    std::optional<double> maxMs;
};

struct WatchMinute {
    qint64 startMs = 0; // a multiple of a minute
    std::array<MinuteSideFigures, kWatchSides> sides;

    const MinuteSideFigures& side(WatchSide s) const { return sides[std::size_t(s)]; }
    MinuteSideFigures& side(WatchSide s) { return sides[std::size_t(s)]; }
};

// The figures of a minute: requests sent and the round trips of the replies among them (in
// any order; replies beyond the requests count as no more than the requests).
MinuteSideFigures minuteFigures(qint64 requests, std::vector<double> roundTripsMs);

// One wall-clock minute recorded in two parts (reopened after the clock was set back, or by
// a watch kept on after a restart): requests, losses and the extremes add up exactly. The
// round trips themselves are gone, so the percentiles are bounds the parts give: p5 the lower
// of the two, p95 the higher, the median between the two, weighted by replies (the median of
// the whole lies between the parts' medians).
MinuteSideFigures mergeMinuteSides(const MinuteSideFigures& a, const MinuteSideFigures& b);
WatchMinute mergeMinutes(const WatchMinute& a, const WatchMinute& b);

enum class GapReason {
    Slept,       // the computer was suspended
    ClockJumped, // the wall clock was set (forwards or back)
    NoPings,     // the computer ran but no side sent a request
};

// A stretch that counts for nothing: no request, no loss. For a clock set back, endMs (the
// new clock) is before startMs (the old one).
struct WatchGap {
    qint64 startMs = 0;
    qint64 endMs = 0;
    GapReason reason = GapReason::NoPings;
};

// "slept", "clock-jumped", "no-pings": stable names for scripts and files.
QString gapReasonName(GapReason reason);

// A side over an episode's bad minutes.
struct EpisodeSideWorst {
    std::optional<double> lossPercent; // the worst minute's; none: the side was not tested
    std::optional<double> medianMs;    // the worst minute's median
    qint64 requests = 0;               // summed over the bad minutes (0: not known, older builds)
    qint64 losses = 0;
};

// A stretch of trouble: bad minutes joined across short clean stretches (EpisodeBuilder
// states the rule). It starts with its first bad minute and ends with its last.
struct WatchEpisode {
    qint64 startMs = 0;
    std::optional<qint64> endMs; // none while it may go on
    VerdictKind kind = VerdictKind::Clean;
    std::array<EpisodeSideWorst, kWatchSides> worst;
    QString sentence; // where the trouble lies, with the counts of the bad minutes
    int badMinutes = 0;      // 0: not known (an episode kept by an older build)
    qint64 troubleEndMs = 0; // the end of its last bad minute so far; endMs once it ended

    const EpisodeSideWorst& side(WatchSide s) const { return worst[std::size_t(s)]; }
};

// Whether a verdict names trouble; an episode's kind is always one of these. Clean is none;
// neither are the verdicts that say nothing about the line yet (too few pings, no data) nor
// a gateway that only ignores pings while the remote host replies.
bool isTrouble(VerdictKind kind);

struct NetworkChange {
    qint64 timeMs = 0;
    QString oldGateway; // empty: there was none
    QString newGateway; // empty: there is none now
};

// One side over the whole watch. requests and losses are the sums of its minutes. The
// round-trip figures are over every reply, not over minute medians: the replies are counted
// in bins 1% wide, so each is within 0.5% of the exact value and memory stays the same
// however long the watch runs.
struct PeriodSideFigures {
    qint64 requests = 0;
    qint64 losses = 0;
    double lossPercent = 0.0; // 0 without requests
    std::optional<double> medianMs;
    std::optional<double> p5Ms;
    std::optional<double> p95Ms;
    std::optional<double> minMs; // exact
    std::optional<double> maxMs; // exact
};

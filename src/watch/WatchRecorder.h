#pragma once

#include "monitor/MonitorSink.h"
#include "watch/EpisodeBuilder.h"
#include "watch/WatchMinute.h"
#include "watch/WatchRecord.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The clocks a recorder reads, injectable so tests can feed time. All in milliseconds.
struct WatchClocks {
    std::function<qint64()> wallMs;      // UTC since 1970; may be set or slewed
    std::function<qint64()> monotonicMs; // never set; on Linux it stops while suspended
    std::function<qint64()> bootMs;      // never set, and runs on while suspended

    // The system's: CLOCK_REALTIME, CLOCK_MONOTONIC and CLOCK_BOOTTIME (MONOTONIC where
    // there is no BOOTTIME: a sleep then reads as a clock set forwards).
    static WatchClocks system();
};

// Everything recorded and not yet handed out.
struct WatchRecords {
    QList<WatchMinute> minutes; // closed minutes, oldest first
    QList<WatchEpisode> episodes; // ended episodes, oldest first
    QList<WatchGap> gaps;
    QList<NetworkChange> networkChanges;
};

// Turns what a monitor sees into what a watch of hours keeps: per-minute figures of each
// side, episodes of trouble, gaps and network changes. Memory stays flat: the current and
// the previous minute keep their round trips, older minutes only their figures, and what
// has been handed out (takeRecords) is gone.
//
// Minutes. A request belongs to the wall-clock minute it was sent in: the time the tool put
// on its line when it did (and it lies within kStampReachMs of now), else the time the line
// was read, less the round trip when the line is a reply. So a backlog read late (an event
// loop that stalled, a reader stopped while its pings ran on) keeps its requests' minutes. A late reply turns a loss of its request's minute
// into a round trip while that minute is open (the current and the previous one); a reply
// later than that leaves the loss. Duplicates count for nothing. So a minute's requests and
// losses are what the monitor's requests and replies say over it.
//
// Gaps. When the wall clock moves further than the monotonic one by more than kClockSlackMs
// (or backwards), or the boot clock does (the machine slept), or no request at all went out
// for longer than the silence limit (by the lines' own times where they have them), a gap
// is recorded, the open minutes and any episode
// end where it began, and the requests the pings skipped over it count for nothing.
class WatchRecorder : public MonitorSink {
public:
    // Event loops run late by a second on a busy machine and NTP slews at most 0.5 ms a
    // second: five seconds of disagreement between the clocks is neither, but a step.
    static constexpr qint64 kClockSlackMs = 5000;
    // Requests go out once an interval; a ping that died starts again within seconds. No
    // request for this long (or kSilenceIntervals intervals, if longer) means none ran.
    static constexpr qint64 kLeastSilenceMs = 5000;
    static constexpr int kSilenceIntervals = 5;
    // Five bad minutes are no passing blip: worth telling the user about once.
    static constexpr qint64 kEpisodeNoticeMs = EpisodeRule::kNoticeBadMinutes * kMinuteMs;
    // A line's own time further back than this (or ahead by more than kClockSlackMs) is no
    // time of this recorder's: the minutes that far back are closed anyway.
    static constexpr qint64 kStampReachMs = 2 * kMinuteMs;

    explicit WatchRecorder(WatchClocks clocks = WatchClocks::system(), double intervalSeconds = 1.0);

    // Called as each minute closes, with the minute.
    void setMinuteClosedHandler(std::function<void(const WatchMinute&)> handler);
    // Called once per episode, when it has kEpisodeNoticeMs of bad minutes and the trouble
    // still goes on (the open minutes are bad): where the trouble lies is its kind and
    // sentence.
    void setEpisodeLastedHandler(std::function<void(const WatchEpisode&)> handler);
    void setEpisodeEndedHandler(std::function<void(const WatchEpisode&)> handler);

    // What is recorded and not handed out yet, in order.
    const WatchRecords& records() const { return m_records; }
    // Hands it out and forgets it: a watch of weeks calls this now and then.
    WatchRecords takeRecords();
    // The minutes still open (a late reply may still settle them), as they stand: for a view
    // that shows the last minutes before they close.
    QList<WatchMinute> openMinutes() const;
    // The episode going on, if any: its bad minutes so far, joined across clean ones.
    std::optional<WatchEpisode> currentEpisode() const { return m_episodes.current(); }
    // Whether the line is in trouble now: the open minutes as they stand (the current and
    // the previous one) are bad, each judged on its own counts.
    bool troubleNow() const;
    // One side since the recorder was made, open minutes included.
    PeriodSideFigures periodFigures(WatchSide side) const;
    // No request for this long is a gap.
    qint64 silenceLimitMs() const { return m_silenceMs; }
    // The boot clock as the recorder reads it: how long a watch ran, whatever the wall clock did.
    qint64 bootMs() const { return m_clocks.bootMs(); }

    // The watch stops: the open minutes close and the episode ends now.
    void finish();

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
    struct Instant {
        qint64 wall = 0;
        qint64 monotonic = 0;
        qint64 boot = 0;
    };
    struct OpenSide {
        qint64 requests = 0;
        qint64 replies = 0;
        std::vector<double> roundTrips; // of the replies that had a usable time
    };
    struct OpenMinute {
        qint64 key = 0; // minutes since 1970
        std::array<OpenSide, kWatchSides> sides;
    };
    // Replies of a whole watch in bins 1% wide, from 10 µs to 100 s.
    class RoundTripBins {
    public:
        RoundTripBins();
        void add(double ms);
        // Nearest rank; none without replies.
        std::optional<double> percentile(int percent) const;

    private:
        std::vector<qint64> m_counts;
        qint64 m_total = 0;
    };
    struct Period {
        qint64 requests = 0;
        qint64 replies = 0;
        RoundTripBins bins;
        std::optional<double> minMs;
        std::optional<double> maxMs;
    };

    // Reads the clocks, records a gap if they disagree, closes minutes that are over.
    Instant advance();
    void recordGap(const Instant& now, qint64 startMs, GapReason reason);
    OpenMinute& minuteFor(qint64 wallMs);
    void addRoundTrip(std::size_t side, OpenSide& minute, double seconds);
    void closeMinutesBefore(qint64 key);
    void endEpisode(qint64 endMs);
    void episodeMinute(const WatchMinute& minute);
    void noticeIfDue();

    WatchClocks m_clocks;
    qint64 m_silenceMs;
    std::function<void(const WatchMinute&)> m_minuteClosed;
    std::function<void(const WatchEpisode&)> m_episodeLasted;
    std::function<void(const WatchEpisode&)> m_episodeEnded;

    std::optional<Instant> m_last;        // the previous call
    std::optional<Instant> m_lastRequest; // the previous request of any side, since the last gap
    std::optional<qint64> m_lastSentMs;   // its line's own time, if it had one
    std::vector<OpenMinute> m_open;       // oldest first; two at most but for a moment
    qint64 m_floorKey = 0;                // minutes before this one are closed
    std::array<bool, kWatchSides> m_skipUnseen{}; // the next requests of a side follow a gap
    std::array<Period, kWatchSides> m_period;

    EpisodeBuilder m_episodes;

    QString m_gateway;
    bool m_gatewayPending = false; // a change waits for the new gateway to be named
    bool m_warnedBadTime = false;

    WatchRecords m_records;
};

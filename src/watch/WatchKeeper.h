#pragma once

#include "storage/WatchStore.h"
#include "watch/WatchRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

class WatchRecorder;

// A watch as kept, beside its minutes: the whole period of each side, the episodes, gaps
// and network changes, the hosts pinged.
struct WatchSummary {
    double intervalSeconds = 1.0;
    std::array<QString, kWatchSides> hosts;                            // empty: not pinged
    std::array<std::optional<PeriodSideFigures>, kWatchSides> sides;   // none: no request
    QList<WatchEpisode> episodes; // oldest first; the last may still go on (no end)
    QList<WatchGap> gaps;
    QList<NetworkChange> networkChanges;
};

namespace WatchJson {

// "lan", "remote", "provider": the keys of the sides.
QString sideKey(WatchSide side);

// A watch's summary as it is kept and reported: snake_case, times as ISO 8601 UTC.
QJsonObject summaryJson(const WatchSummary& summary);
// A minute's sides as kept: [requests, losses, median, p5, p95, min, max] or null, per side.
QByteArray minuteSidesBytes(const WatchMinute& minute);
// A kept minute, read back; none when its bytes do not read as one, or when it starts
// outside the sane span below.
std::optional<WatchMinute> minuteFromBytes(qint64 startMs, const QByteArray& sides);
// The span a kept time must lie in to be read: 1970 to 2200. Beyond it a crafted or damaged
// file speaks, and every view that counts minutes or ticks across it would run for ever.
inline constexpr qint64 kEarliestMs = 0;
inline constexpr qint64 kLatestMs = 7'258'118'400'000; // 2200-01-01T00:00:00Z
bool saneTimeMs(qint64 ms);
// A minute kept before and the same minute written again, as the store merges them: the two
// read and merged (mergeMinutes); where one does not read, the other as it is.
QByteArray mergeMinuteBytes(const QByteArray& kept, const QByteArray& added);
// A minute for a reader: {"start": ..., "lan": {...} or null, ...}.
QJsonObject minuteJson(const WatchMinute& minute);
// The minutes as CSV for a spreadsheet, a row per minute and side that pinged:
// minute,side,requests,losses,loss_percent,median_ms,p5_ms,p95_ms,min_ms,max_ms (the
// minute's start in ISO 8601 UTC; a figure without a reply left empty).
QString minutesCsv(const QList<WatchMinute>& minutes);
// A kept summary, read back leniently: what does not read is left out (an episode of a kind
// this build does not know, a side whose figures are not numbers), never the whole.
WatchSummary summaryFromJson(const QByteArray& json);

} // namespace WatchJson

// A kept watch read back whole: what the window shows and the report prints.
struct LoadedWatch {
    qint64 id = 0;
    QDateTime started; // UTC
    QDateTime ended;   // invalid when it never wrote an end
    QString source;
    WatchSummary summary;
    QList<WatchMinute> minutes; // oldest first; minutes that do not read are left out
};

namespace WatchJson {

// Episodes kept by an older build (of a ten-minute verdict) are recomputed from the minutes.
LoadedWatch loadWatch(const WatchEntry& entry);
// The entry as this build tells its episodes: one kept by an older build, with its minutes,
// gets its episodes recomputed from them; any other comes back as it is.
WatchEntry withMinuteEpisodes(const WatchEntry& entry);

} // namespace WatchJson

// Keeps a watch in the history as it goes: begun once, then now and then (each minute or
// so, and at the end) what the recorder closed since, with the summary so far. Minutes that
// could not be kept (the history busy, a full disk) wait for the next call: nothing is lost
// for a failed write.
class WatchKeeper {
public:
    WatchKeeper(WatchStore& store, WatchRecorder& recorder, QString source, double intervalSeconds);

    // The hosts each side pings, for the summary.
    void setHost(WatchSide side, const QString& host);
    // Keeps what the recorder has now; begins the watch if it is not kept yet. False with
    // error() set when the write failed (it is tried again at the next call). A minute the
    // recorder closes twice (the clock set back) is merged with what was kept of it. The end
    // kept never goes back, and is never before the start plus the time watched: a clock set
    // back shortens no watch.
    //
    // A watch removed from the history meanwhile (by the user, or by keep) stays removed:
    // that flush is false with error() saying so, once; from then on nothing is kept, and
    // flush is true with no error.
    bool flush(const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The kept watch was removed: nothing more is kept of it.
    bool wasRemoved() const { return m_removed; }

    // flush in three steps, for a caller that writes off its own thread: takeWrite and
    // writeDone on the keeper's thread, write on any (one write at a time per store).
    struct Write {
        WatchEntry entry;
    };
    struct Written {
        bool kept = false;
        std::optional<qint64> id;
        bool removed = false;
        QString error;
        QString notice;
    };
    // What the next write is to keep; none while one is out (its minutes would go twice) or
    // once the watch was removed.
    std::optional<Write> takeWrite(const QDateTime& now = QDateTime::currentDateTimeUtc());
    static Written write(WatchStore& store, const Write& write);
    // What came of it: as flush returns (and says in error()).
    bool writeDone(const Written& written);
    bool isWriting() const { return m_writing; }

    // Of the kept watch; 0 before it was begun.
    qint64 id() const { return m_id; }
    QString error() const { return m_error; }
    // A notice of the store (a damaged file moved aside), once.
    QString takeNotice();
    // The whole watch so far: what was kept, what the recorder holds, the episode going on.
    WatchSummary summary() const;
    qsizetype pendingMinutes() const { return m_pending.size(); }

private:
    WatchStore& m_store;
    WatchRecorder& m_recorder;
    QString m_source;
    QDateTime m_started;
    QDateTime m_ended;
    qint64 m_startedBootMs = 0;
    qint64 m_id = 0;
    bool m_removed = false;
    bool m_writing = false;
    QDateTime m_writingEnded;
    WatchSummary m_summary;
    QList<WatchMinuteRow> m_pending;
    QString m_error;
    QString m_notice;
};

#pragma once

#include "storage/WatchStore.h"
#include "watch/WatchRecord.h"
#include "watch/WatchSummary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class WatchRecorder;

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

/*
 * Moves what the recorder has gathered into the store, one write at a time. takeWrite collects the
 * records and builds a complete entry, write hands it to the store, and writeDone takes the
 * outcome back into the keeper; flush runs the three in a row. Minutes wait in m_pending until a
 * write succeeds, while the summary is written whole each time. Once the store reports the watch
 * removed, nothing more is written.
 */
#include "watch/WatchKeeper.h"

#include "watch/EpisodeBuilder.h"
#include "watch/WatchJson.h"
#include "watch/WatchRecorder.h"

#include <QJsonDocument>

#include <array>
#include <utility>

namespace {

constexpr std::array<WatchSide, kWatchSides> kWatchSideOrder{WatchSide::Lan, WatchSide::Remote,
                                                             WatchSide::Provider};

} // namespace

WatchKeeper::WatchKeeper(WatchStore& store, WatchRecorder& recorder, QString source,
                         double intervalSeconds)
    : m_store(store)
    , m_recorder(recorder)
    , m_source(std::move(source))
{
    m_summary.intervalSeconds = intervalSeconds;
}

void WatchKeeper::setHost(WatchSide side, const QString& host)
{
    m_summary.hosts[std::size_t(side)] = host;
}

// Hands the notice over and empties it, so it is shown once.
QString WatchKeeper::takeNotice()
{
    return std::exchange(m_notice, QString());
}

WatchSummary WatchKeeper::summary() const
{
    WatchSummary summary = m_summary;
    for (const WatchSide side : kWatchSideOrder) {
        const PeriodSideFigures f = m_recorder.periodFigures(side);
        // Replaces the side's figures instead of adding to them; a side without requests stays
        // unset.
        if (f.requests > 0)
            summary.sides[std::size_t(side)] = f;
    }
    // What the recorder holds and has not handed out yet comes after what has been.
    summary.episodes.append(m_recorder.records().episodes);
    summary.gaps.append(m_recorder.records().gaps);
    summary.networkChanges.append(m_recorder.records().networkChanges);
    // The open episode goes into the copy only. In m_summary it would stay behind as a stale
    // duplicate once it changes or ends.
    if (m_recorder.currentEpisode())
        summary.episodes.append(*m_recorder.currentEpisode());
    return summary;
}

bool WatchKeeper::flush(const QDateTime& now)
{
    if (m_writing) {
        m_error = QStringLiteral("The watch could not be kept: a write is still going on.");
        return false;
    }
    const std::optional<Write> w = takeWrite(now);
    // No write is running here, so none can only mean the watch was removed. That counts as done,
    // and the error is not repeated.
    if (!w) {
        m_error.clear();
        return m_removed;
    }
    return writeDone(write(m_store, *w));
}

std::optional<WatchKeeper::Write> WatchKeeper::takeWrite(const QDateTime& now)
{
    // Returns before the recorder is emptied, so its records wait for the next write.
    if (m_writing)
        return std::nullopt;
    // Taken even after a removal, then dropped, so they do not pile up in the recorder.
    WatchRecords records = m_recorder.takeRecords();
    if (m_removed)
        return std::nullopt;
    for (const WatchMinute& minute : records.minutes)
        m_pending.append({minute.startMs, WatchJson::minuteSidesBytes(minute)});
    m_summary.episodes.append(records.episodes);
    m_summary.gaps.append(records.gaps);
    m_summary.networkChanges.append(records.networkChanges);
    // The first write fixes the start on both clocks; later ones measure from this pair.
    if (!m_started.isValid()) {
        m_started = now.toUTC();
        m_startedBootMs = m_recorder.bootMs();
    }
    QDateTime ended = now.toUTC();
    // Guards against a wall clock set back: started at 10:00 with 30 minutes elapsed, the end is
    // 10:30 even if the clock now says 09:30.
    const QDateTime watched =
        m_started.addMSecs(std::max<qint64>(0, m_recorder.bootMs() - m_startedBootMs));
    if (watched > ended)
        ended = watched;
    // The end never moves before the one last kept.
    if (m_ended.isValid() && m_ended > ended)
        ended = m_ended;

    Write w;
    w.entry.id = m_id;
    w.entry.started = m_started;
    w.entry.ended = ended;
    w.entry.source = m_source;
    w.entry.summary =
        QJsonDocument(WatchJson::summaryJson(summary())).toJson(QJsonDocument::Compact);
    w.entry.minutes = m_pending;
    // Held apart until writeDone, so a failed write does not advance m_ended.
    m_writingEnded = ended;
    m_writing = true;
    return w;
}

WatchKeeper::Written WatchKeeper::write(WatchStore& store, const Write& write)
{
    Written written;
    // An id of 0 means the store has no entry yet.
    if (write.entry.id == 0) {
        written.id = store.begin(write.entry, WatchJson::mergeMinuteBytes);
        written.kept = written.id.has_value();
    } else {
        written.kept = store.update(write.entry, WatchJson::mergeMinuteBytes);
        written.removed = !written.kept && store.wasRemoved();
    }
    written.error = written.kept ? QString() : store.errorMessage();
    written.notice = store.takeNotice();
    return written;
}

// Must follow every write taken, or m_writing stays set and takeWrite yields nothing more.
bool WatchKeeper::writeDone(const Written& written)
{
    m_writing = false;
    // An empty notice does not wipe one still waiting to be taken.
    if (!written.notice.isEmpty())
        m_notice = written.notice;
    m_error = written.error;
    if (written.removed) {
        // Said once; what it would keep goes nowhere.
        m_removed = true;
        m_error = QStringLiteral("Watch %1 was removed from the history: the rest of it is not kept.")
                      .arg(m_id);
        m_pending.clear();
        return false;
    }
    // m_pending stays, so the next write carries these minutes again along with newer ones.
    if (!written.kept)
        return false;
    // Only begin returns an id; after an update the present one stands.
    if (written.id)
        m_id = *written.id;
    m_pending.clear();
    m_ended = m_writingEnded;
    return true;
}

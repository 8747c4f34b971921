/*
 * Keeps watches and their minutes in an encrypted SQLite file, two tables tied by the watch's id.
 * Each public call that touches the file opens its own session, so nothing stays open between
 * calls; what carries over is the error text, the notice and the removed flag. A watch starts with
 * begin, which takes an id from the history's numbering, and goes on with update under that id;
 * both write through keep inside one transaction. Reading goes through read, which list and entry
 * narrow. Both update and read try once more when the session can recover from damage found
 * midway.
 */
#include "storage/WatchStore.h"

#include "storage/HistoryStore.h"
#include "storage/StoreSession.h"
#include "storage/TestDataFile.h"

#include <QDir>
#include <QFileInfo>

#include <limits>
#include <utility>

namespace {

using StoreFile::Failure;
using StoreFile::Session;
using StoreFile::engineMessage;

// The same number as the user_version that the schema text sets; a change to the tables has to
// move both together.
constexpr int kSchemaVersion = 1;
// ended_ms may be NULL, for a watch with no minute kept yet. The key of minutes allows one row per
// watch and start. No foreign key ties the tables, so deleting a watch leaves its minutes behind
// until kTrimMinutesSql runs.
constexpr char kSchemaSql[] =
    "CREATE TABLE watches (id INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL,"
    " ended_ms INTEGER, source TEXT NOT NULL, summary TEXT NOT NULL);"
    "CREATE TABLE minutes (watch_id INTEGER NOT NULL, start_ms INTEGER NOT NULL,"
    " sides TEXT NOT NULL, PRIMARY KEY (watch_id, start_ms)) WITHOUT ROWID;"
    "PRAGMA user_version = 1;";
// Names the columns used here, so that preparing it fails when a table or column is missing; LIMIT
// 0 keeps it from returning rows. A column added to the schema belongs here too.
constexpr char16_t kCheckSql[] = u"SELECT w.id, w.started_ms, w.ended_ms, w.source, w.summary,"
                                 u" m.watch_id, m.start_ms, m.sides FROM watches w, minutes m LIMIT 0";
const StoreFile::StoreKind kWatchesKind{kSchemaSql, kCheckSql, kSchemaVersion, "watches",
                                        "its tables of watches are not ones this program reads"};

// A watch's row is made once, by begin; later writes only change it, so a watch removed
// meanwhile is not made again.
constexpr char16_t kInsertSql[] =
    u"INSERT INTO watches (id, started_ms, ended_ms, source, summary)"
    u" VALUES (?1, ?2, ?3, ?4, ?5)";
// Numbers its parameters as kInsertSql does, so that keep can bind either text with the same
// calls.
constexpr char16_t kChangeSql[] =
    u"UPDATE watches SET started_ms = ?2, ended_ms = ?3, source = ?4, summary = ?5 WHERE id = ?1";
constexpr char16_t kExistsSql[] = u"SELECT 1 FROM watches WHERE id = ?1";
constexpr char16_t kKeptMinuteSql[] =
    u"SELECT sides FROM minutes WHERE watch_id = ?1 AND start_ms = ?2";
// A plain INSERT: a second row for the same watch and start breaks the primary key and fails
// instead of replacing the first. keep looks for the row beforehand and takes the update when
// there is one.
constexpr char16_t kMinuteSql[] =
    u"INSERT INTO minutes (watch_id, start_ms, sides) VALUES (?1, ?2, ?3)";
constexpr char16_t kMergedMinuteSql[] =
    u"UPDATE minutes SET sides = ?3 WHERE watch_id = ?1 AND start_ms = ?2";
// The id settles equal starts. With a limit of 2 and watches 1, 2 and 3 started at 100, 200 and
// 200, the inner query gives 3 and 2, and watch 1 goes.
constexpr char16_t kTrimSql[] =
    u"DELETE FROM watches WHERE id NOT IN"
    u" (SELECT id FROM watches ORDER BY started_ms DESC, id DESC LIMIT ?1)";
constexpr char16_t kTrimMinutesSql[] =
    u"DELETE FROM minutes WHERE watch_id NOT IN (SELECT id FROM watches)";
constexpr char16_t kRemoveSql[] = u"DELETE FROM watches WHERE id = ?1";
// max() over an empty table still gives one row, holding NULL, which ifnull turns into 0; getting
// no row therefore means a failure.
constexpr char16_t kMaxIdSql[] = u"SELECT ifnull(max(id), 0) FROM watches";
// ?2 is bound once and serves both places: NULL lets every id through, a number leaves at most one
// row, as id is the primary key.
constexpr char16_t kListSql[] = u"SELECT id, started_ms, ended_ms, source, summary FROM watches"
                                u" WHERE started_ms >= ?1 AND (?2 IS NULL OR id = ?2)"
                                u" ORDER BY started_ms DESC, id DESC";
constexpr char16_t kMinutesSql[] =
    u"SELECT start_ms, sides FROM minutes WHERE watch_id = ?1 ORDER BY start_ms";

// NULL becomes an invalid date, the counterpart of keep binding NULL for an invalid end; without
// the check it would read as 1970.
QDateTime fromMs(const SqlCipherStatement& row, int column)
{
    if (row.columnIsNull(column))
        return {};
    return QDateTime::fromMSecsSinceEpoch(row.columnInt64(column)).toUTC();
}

// For statements that give no rows: a returned row counts as failure just as an error does.
bool step(SqlCipherStatement& statement)
{
    return statement.step() == SqlCipherStatement::Step::Done;
}

// Failed means the engine refused something, and its message tells why. Removed and Unmerged are
// decided here without an engine error, so callers must word those themselves.
enum class Kept { Done, Failed, Removed, Unmerged };

// The watch's row (made when new, else changed), its minutes added or merged with the ones
// kept. Inside a transaction.
Kept keep(SqlCipherDatabase& database, const WatchEntry& watch, bool isNew,
          const WatchStore::MinuteMerge& merge)
{
    // Checked first because an UPDATE that matches no row still succeeds: a removed watch would
    // look written, and its minutes would then be added without a watch.
    if (!isNew) {
        SqlCipherStatement exists;
        if (!exists.prepare(database, kExistsSql) || !exists.bindInt64(1, watch.id))
            return Kept::Failed;
        const SqlCipherStatement::Step found = exists.step();
        if (found == SqlCipherStatement::Step::Done)
            return Kept::Removed;
        if (found != SqlCipherStatement::Step::Row)
            return Kept::Failed;
    }
    SqlCipherStatement row;
    if (!row.prepare(database, isNew ? kInsertSql : kChangeSql) || !row.bindInt64(1, watch.id) ||
        !row.bindInt64(2, watch.started.toMSecsSinceEpoch()) ||
        !(watch.ended.isValid() ? row.bindInt64(3, watch.ended.toMSecsSinceEpoch())
                                : row.bindNull(3)) ||
        !row.bindText(4, watch.source) || !row.bindText(5, QString::fromUtf8(watch.summary)) ||
        !step(row))
        return Kept::Failed;
    // Prepared once and reset for each minute, so a long list does not parse the same three texts
    // again and again.
    SqlCipherStatement kept;
    SqlCipherStatement added;
    SqlCipherStatement merged;
    if (!kept.prepare(database, kKeptMinuteSql) || !added.prepare(database, kMinuteSql) ||
        !merged.prepare(database, kMergedMinuteSql))
        return Kept::Failed;
    for (const WatchMinuteRow& m : watch.minutes) {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset,
        // hence the reset ahead of the binds, here and for the write below.
        if (!kept.reset() || !kept.bindInt64(1, watch.id) || !kept.bindInt64(2, m.startMs))
            return Kept::Failed;
        const SqlCipherStatement::Step found = kept.step();
        if (found != SqlCipherStatement::Step::Row && found != SqlCipherStatement::Step::Done)
            return Kept::Failed;
        QByteArray sides = m.sides;
        SqlCipherStatement* write = &added;
        // Rows added earlier in this loop are seen too. If a start of 60000 comes twice in one
        // list, the first finds nothing and is inserted, the second finds that row and is merged
        // with it.
        if (found == SqlCipherStatement::Step::Row) {
            // Minutes before this one may already be written, so the caller must leave the
            // transaction uncommitted on this outcome.
            if (!merge)
                return Kept::Unmerged;
            sides = merge(kept.columnBytes(0), m.sides);
            write = &merged;
        }
        if (!write->reset() || !write->bindInt64(1, watch.id) || !write->bindInt64(2, m.startMs) ||
            !write->bindText(3, QString::fromUtf8(sides)) || !step(*write))
            return Kept::Failed;
    }
    return Kept::Done;
}

// Has no full stop of its own, as writeFailure sets the reason between a colon and a full stop.
constexpr char kUnmerged[] = "a minute kept before would have been overwritten";

QString writeFailure(const QString& reason)
{
    return QStringLiteral("The watch could not be kept: %1.").arg(reason);
}

QString readFailure(const QString& reason)
{
    return QStringLiteral("The kept watches could not be read: %1.").arg(reason);
}

} // namespace

// Paths are made absolute once, so a later change of working directory does not lead to another
// file. A keep of 0 or less takes the history's default, since as a limit 0 would trim every watch
// and a negative number none.
WatchStore::WatchStore(const QString& path, const QString& historyPath, const QString& key,
                       int keep)
    : m_path(QFileInfo(path).absoluteFilePath())
    , m_historyPath(QFileInfo(historyPath).absoluteFilePath())
    , m_key(key)
    , m_keep(keep > 0 ? keep : HistoryStore::defaultKeep())
{
}

WatchStore::WatchStore()
    : WatchStore(defaultPath(), HistoryStore::defaultPath(), TestDataFile::fileKey(),
                 HistoryStore::keepSetting())
{
}

QString WatchStore::defaultPath()
{
    return besideHistory(HistoryStore::defaultPath());
}

// Swaps the file name and stays in the directory: /a/b/history.db gives /a/b/watches.db.
QString WatchStore::besideHistory(const QString& historyPath)
{
    return QFileInfo(historyPath).dir().filePath(QStringLiteral("watches.db"));
}

// Hands the text over and leaves an empty one, so a second call in a row returns nothing.
QString WatchStore::takeNotice()
{
    return std::exchange(m_notice, QString());
}

// Clears the error and the notice before anything else; begin relies on that, as it calls this
// first and clears neither itself.
std::optional<qint64> WatchStore::highestId()
{
    m_error.clear();
    m_notice.clear();
    Session session(m_path, m_key, kWatchesKind);
    const bool opened = session.open();
    m_notice = session.notice();
    if (!opened) {
        m_error = writeFailure(session.error());
        return std::nullopt;
    }
    SqlCipherStatement max;
    if (!max.prepare(session.database(), kMaxIdSql) ||
        max.step() != SqlCipherStatement::Step::Row) {
        m_error = writeFailure(engineMessage(session.database()));
        return std::nullopt;
    }
    return max.columnInt64(0);
}

std::optional<qint64> WatchStore::begin(const WatchEntry& watch, const MinuteMerge& merge)
{
    // The id comes from the history, above every watch's too: a history started anew (its
    // file was damaged) must not hand out the ids of watches kept before.
    const std::optional<qint64> highest = highestId();
    if (!highest)
        return std::nullopt;
    HistoryStore history(m_historyPath, m_key, m_keep);
    // With 7 as the highest kept watch, the id has to come out above 7 even if the history's own
    // numbering is lower. Nothing below gives the id back when the write fails, so numbers may be
    // skipped.
    const std::optional<qint64> id = history.reserveId(*highest);
    // Both files may have had something to tell in this one call; the texts are joined with a
    // space so that neither is lost.
    if (const QString notice = history.takeNotice(); !notice.isEmpty())
        m_notice += (m_notice.isEmpty() ? QString() : QStringLiteral(" ")) + notice;
    if (!id) {
        m_error = writeFailure(history.errorMessage());
        return std::nullopt;
    }

    // The caller's entry is const and its id is not used: the reserved one takes its place in a
    // copy.
    WatchEntry kept = watch;
    kept.id = *id;
    Session session(m_path, m_key, kWatchesKind);
    if (!session.open()) {
        m_error = writeFailure(session.error());
        return std::nullopt;
    }
    SqlCipherDatabase& database = session.database();
    SqlCipherTransaction transaction(database);
    if (!transaction.beginImmediate()) {
        m_error = writeFailure(engineMessage(database));
        return std::nullopt;
    }
    // As a new watch it skips the existence check, so Removed cannot come back here.
    const Kept outcome = keep(database, kept, true, merge);
    if (outcome == Kept::Unmerged) {
        m_error = writeFailure(QLatin1String(kUnmerged));
        return std::nullopt;
    }
    bool done = outcome == Kept::Done;
    // Trimming shares the transaction with the insert, so the new watch and the removal of old
    // ones take effect together or not at all. Watches go first, because the minutes to delete are
    // found by their watch being gone.
    if (done) {
        SqlCipherStatement trim;
        done = trim.prepare(database, kTrimSql) && trim.bindInt64(1, m_keep) && step(trim);
    }
    if (done) {
        SqlCipherStatement trim;
        done = trim.prepare(database, kTrimMinutesSql) && step(trim);
    }
    if (!done || !transaction.commit()) {
        m_error = writeFailure(engineMessage(database));
        return std::nullopt;
    }
    return kept.id;
}

bool WatchStore::update(const WatchEntry& watch, const MinuteMerge& merge)
{
    m_error.clear();
    m_removed = false;
    Session session(m_path, m_key, kWatchesKind);
    const bool opened = session.open();
    m_notice = session.notice();
    if (!opened) {
        m_error = writeFailure(session.error());
        return false;
    }
    // Shared by the attempts below and read after them. It starts as Failed so that a transaction
    // that cannot begin counts as an engine failure and may lead to recovery.
    Kept outcome = Kept::Failed;
    const auto attempt = [&](Failure* failed) {
        SqlCipherDatabase& database = session.database();
        SqlCipherTransaction transaction(database);
        if (!transaction.beginImmediate()) {
            *failed = Failure::of(database);
            return false;
        }
        outcome = keep(database, watch, false, merge);
        if (outcome == Kept::Done && transaction.commit())
            return true;
        *failed = Failure::of(database);
        return false;
    };
    Failure failed;
    bool done = attempt(&failed);
    // Damage found only now: moved aside, and the watch kept in the new file from here on.
    if (!done && outcome == Kept::Failed && session.recover(failed)) {
        // The new file has no row of it yet: the watch is begun there again, under its id.
        done = attempt(&failed);
        // Removed means something else after a recovery: the row is missing because the file is
        // new, not because someone deleted the watch. For watch 7, keep now inserts row 7 with the
        // minutes passed in this call; those kept earlier are not in that entry unless the caller
        // sent them again.
        if (!done && outcome == Kept::Removed) {
            const auto again = [&](Failure* f) {
                SqlCipherDatabase& database = session.database();
                SqlCipherTransaction transaction(database);
                outcome = transaction.beginImmediate() ? keep(database, watch, true, merge)
                                                       : Kept::Failed;
                if (outcome == Kept::Done && transaction.commit())
                    return true;
                *f = Failure::of(database);
                return false;
            };
            done = again(&failed);
        }
    }
    // Taken again because a recovery after opening may have added a notice.
    m_notice = session.notice();
    if (done)
        return true;
    if (outcome == Kept::Removed) {
        m_removed = true;
        m_error = writeFailure(
            QStringLiteral("watch %1 was removed from the history meanwhile").arg(watch.id));
    } else if (outcome == Kept::Unmerged) {
        m_error = writeFailure(QLatin1String(kUnmerged));
    } else {
        // The session's own error goes first when it has one; otherwise the failure noted by the
        // last attempt is shown.
        m_error = writeFailure(session.error().isEmpty() ? failed.message : session.error());
    }
    return false;
}

// An empty list means nothing matched, no value means the reading failed and m_error says why.
// list and entry both depend on that difference.
std::optional<QList<WatchEntry>> WatchStore::read(std::optional<qint64> id,
                                                  std::optional<QDateTime> since, bool withMinutes)
{
    m_error.clear();
    m_notice.clear();
    // Nothing was ever watched: no file is made just to say so.
    if (!QFileInfo::exists(m_path))
        return QList<WatchEntry>();
    Session session(m_path, m_key, kWatchesKind);
    const bool opened = session.open();
    m_notice = session.notice();
    if (!opened) {
        m_error = readFailure(session.error());
        return std::nullopt;
    }
    const auto query = [&](Failure* failed) -> std::optional<QList<WatchEntry>> {
        SqlCipherDatabase& database = session.database();
        QList<WatchEntry> watches;
        SqlCipherStatement rows;
        // Without since, the smallest qint64 is bound, which no start is below, so the same text
        // serves both cases.
        bool ok = rows.prepare(database, kListSql) &&
                  rows.bindInt64(1, since ? since->toMSecsSinceEpoch()
                                          : std::numeric_limits<qint64>::min()) &&
                  (id ? rows.bindInt64(2, *id) : rows.bindNull(2));
        while (ok) {
            const SqlCipherStatement::Step step = rows.step();
            // Leaving the loop has two meanings: Done is the normal end and keeps ok true,
            // anything else turns it false.
            if (step != SqlCipherStatement::Step::Row) {
                ok = step == SqlCipherStatement::Step::Done;
                break;
            }
            WatchEntry watch;
            watch.id = rows.columnInt64(0);
            watch.started = fromMs(rows, 1);
            watch.ended = fromMs(rows, 2);
            watch.source = QString::fromUtf8(rows.columnBytes(3));
            watch.summary = rows.columnBytes(4);
            watches.append(watch);
        }
        // The finished list query is dropped before the minutes are asked for, so the two do not
        // stand open together.
        rows = SqlCipherStatement();
        // One failed minutes query ends the whole loop through ok, so a watch with part of its
        // minutes is not returned as complete.
        for (qsizetype i = 0; ok && withMinutes && i < watches.size(); ++i) {
            SqlCipherStatement minutes;
            ok = minutes.prepare(database, kMinutesSql) && minutes.bindInt64(1, watches[i].id);
            while (ok) {
                const SqlCipherStatement::Step step = minutes.step();
                if (step != SqlCipherStatement::Step::Row) {
                    ok = step == SqlCipherStatement::Step::Done;
                    break;
                }
                watches[i].minutes.append({minutes.columnInt64(0), minutes.columnBytes(1)});
            }
        }
        if (!ok) {
            *failed = Failure::of(database);
            // The partial list is local to this call of query and goes with it; a second run
            // starts empty and cannot add the same watches twice.
            return std::nullopt;
        }
        return watches;
    };
    Failure failed;
    std::optional<QList<WatchEntry>> watches = query(&failed);
    if (!watches && session.recover(failed))
        watches = query(&failed);
    m_notice = session.notice();
    if (!watches)
        m_error = readFailure(session.error().isEmpty() ? failed.message : session.error());
    return watches;
}

// Turns a failure into an empty list; read has cleared m_error at its start, so a text there
// afterwards belongs to this call.
QList<WatchEntry> WatchStore::list(std::optional<QDateTime> since, bool withMinutes)
{
    return read(std::nullopt, since, withMinutes).value_or(QList<WatchEntry>());
}

// No since is passed, so the start does not matter. An unknown id gives no value with an empty
// errorMessage(), a failure gives no value with a text.
std::optional<WatchEntry> WatchStore::entry(qint64 id)
{
    const std::optional<QList<WatchEntry>> watches = read(id, std::nullopt, true);
    if (!watches || watches->isEmpty())
        return std::nullopt;
    return watches->first();
}

bool WatchStore::remove(const QList<qint64>& ids)
{
    m_error.clear();
    Session session(m_path, m_key, kWatchesKind);
    const bool opened = session.open();
    m_notice = session.notice();
    if (!opened) {
        m_error = writeFailure(session.error());
        return false;
    }
    // kTrimMinutesSql goes along because deleting a watch leaves its minutes. A watch still being
    // written may be among the ids: its next update finds no row, returns false and sets
    // m_removed.
    if (!session.removeIds(kRemoveSql, ids, {kTrimMinutesSql})) {
        m_error = writeFailure(engineMessage(session.database()));
        return false;
    }
    return true;
}

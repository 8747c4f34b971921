/*
 * Keeps finished tests in an encrypted SQLite database and reads them back. Each operation on the
 * file opens its own Session, so no connection is held between calls. record inserts a test with
 * its provider side and run ends and trims the oldest, all in one transaction. Reads go through
 * scan, which turns one row at a time into a HistoryEntry and passes it to a callback. Test ids
 * share one numbering with watches, which reserveId and raiseSequence keep free of repeats.
 */
#include "storage/HistoryStore.h"

#include "core/Settings.h"
#include "storage/PageOneCheck.h"
#include "storage/SqlCipherDatabase.h"
#include "storage/SqlCipherStatement.h"
#include "storage/SqlCipherTransaction.h"
#include "storage/StoreSession.h"
#include "storage/TestDataFile.h"
#include "storage/WatchStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

using StoreFile::Failure;
using StoreFile::Session;
using StoreFile::engineMessage;

constexpr char kFolder[] = "/Vantrel";
constexpr char kFileName[] = "/history.db";

// The schema text below sets user_version to the same number, so the two have to change together.
constexpr int kSchemaVersion = 1;
// The loss and median columns and ended_ms may be NULL, meaning not measured or not known.
// AUTOINCREMENT matters: without it SQLite could give a removed test's id to a new one, and
// reserved ids would not be respected. The index on started_ms serves the ordering, the since
// filters and the trimming.
constexpr char kSchemaSql[] =
    "CREATE TABLE tests ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " started_ms INTEGER NOT NULL, ended_ms INTEGER, level TEXT NOT NULL,"
    " stopped INTEGER NOT NULL, context TEXT NOT NULL, lan TEXT NOT NULL, wan TEXT NOT NULL,"
    " lan_loss REAL, lan_median REAL, wan_loss REAL, wan_median REAL,"
    " summary TEXT NOT NULL, verdict_kind TEXT NOT NULL, verdict TEXT NOT NULL,"
    " figures TEXT NOT NULL);"
    "CREATE INDEX tests_started ON tests (started_ms);"
    "PRAGMA user_version = 1;";
// The list's columns, in the order readEntry takes them; the outputs come last.
#define VANTREL_HISTORY_COLUMNS                                                                    \
    u"id, started_ms, ended_ms, level, stopped, context, lan_loss, lan_median, wan_loss, "         \
    u"wan_median, summary, verdict_kind, verdict, figures"
// LIMIT 0 reads no rows, but SQLite still resolves each name when it prepares the statement, so a
// table without one of these columns fails here.
constexpr char16_t kCheckColumnsSql[] =
    u"SELECT " VANTREL_HISTORY_COLUMNS u", lan, wan FROM tests LIMIT 0";
// The id breaks ties between tests that started in the same millisecond, so the order is the same
// on each read.
constexpr char16_t kListSql[] =
    u"SELECT " VANTREL_HISTORY_COLUMNS u" FROM tests ORDER BY started_ms DESC, id DESC";
// The list without the figures, which come last in each row: their pages are left unread.
constexpr char16_t kListNoFiguresSql[] =
    u"SELECT id, started_ms, ended_ms, level, stopped, context, lan_loss, lan_median, wan_loss,"
    u" wan_median, summary, verdict_kind, verdict, NULL FROM tests ORDER BY started_ms DESC, id DESC";
// NULL holds the place of the figures, so the row has as many columns as the full list and
// readEntry can use the same positions. The figures then read as empty.
constexpr char16_t kListNoFiguresSinceSql[] =
    u"SELECT id, started_ms, ended_ms, level, stopped, context, lan_loss, lan_median, wan_loss,"
    u" wan_median, summary, verdict_kind, verdict, NULL FROM tests WHERE started_ms >= ?1"
    u" ORDER BY started_ms DESC, id DESC";
constexpr char16_t kListSinceSql[] =
    u"SELECT " VANTREL_HISTORY_COLUMNS u" FROM tests WHERE started_ms >= ?1"
    u" ORDER BY started_ms DESC, id DESC";
// The outputs follow the 14 shared columns, at positions 14 and 15, where kLan and kWan expect
// them.
constexpr char16_t kOldestFirstSql[] =
    u"SELECT " VANTREL_HISTORY_COLUMNS u", lan, wan FROM tests ORDER BY started_ms, id";
constexpr char16_t kOldestFirstSinceSql[] =
    u"SELECT " VANTREL_HISTORY_COLUMNS u", lan, wan FROM tests WHERE started_ms >= ?1"
    u" ORDER BY started_ms, id";
constexpr char16_t kNewestFirstWithOutputsSql[] =
    u"SELECT " VANTREL_HISTORY_COLUMNS u", lan, wan FROM tests ORDER BY started_ms DESC, id DESC";
constexpr char16_t kNewestFirstWithOutputsSinceSql[] =
    u"SELECT " VANTREL_HISTORY_COLUMNS u", lan, wan FROM tests WHERE started_ms >= ?1"
    u" ORDER BY started_ms DESC, id DESC";
// The first columns only: they lie before the outputs in each row, so reading them leaves the
// rest of the row unread.
constexpr char16_t kBriefSql[] = u"SELECT id, started_ms, ended_ms, level, stopped, context"
                                 u" FROM tests ORDER BY started_ms DESC, id DESC";
constexpr char16_t kBriefSinceSql[] = u"SELECT id, started_ms, ended_ms, level, stopped, context"
                                      u" FROM tests WHERE started_ms >= ?1"
                                      u" ORDER BY started_ms DESC, id DESC";
constexpr char16_t kEntrySql[] =
    u"SELECT " VANTREL_HISTORY_COLUMNS u", lan, wan FROM tests WHERE id = ?1";
#undef VANTREL_HISTORY_COLUMNS
// The id is left out, so SQLite assigns the next one from the sequence. The numbered parameters
// follow the bind calls in insert(); a column added here needs its bind there.
constexpr char16_t kInsertSql[] =
    u"INSERT INTO tests (started_ms, ended_ms, level, stopped, context, lan, wan, lan_loss,"
    u" lan_median, wan_loss, wan_median, summary, verdict_kind, verdict, figures)"
    u" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
// The oldest go first; of tests started in the same millisecond, the one recorded first.
// The index on the start walks past the `keep` newest and yields the rest: the cost is that
// of the kept tests' index entries, never of reading their rows.
constexpr char16_t kBeyondKeepSql[] =
    u"SELECT id FROM tests ORDER BY started_ms DESC, id DESC LIMIT -1 OFFSET ?1";
constexpr char16_t kRemoveSql[] = u"DELETE FROM tests WHERE id = ?1";
constexpr char16_t kRemoveProviderSql[] = u"DELETE FROM providers WHERE test_id = ?1";
// The provider's hop side of a test, in a table of its own that older builds never read: made
// by the first write that may need it, and kept to the tests that are still there.
constexpr char kProvidersTableSql[] =
    "CREATE TABLE IF NOT EXISTS providers (test_id INTEGER PRIMARY KEY, hop TEXT NOT NULL,"
    " output TEXT NOT NULL, row_offset INTEGER NOT NULL, problem TEXT NOT NULL);";
constexpr char16_t kInsertProviderSql[] = u"INSERT INTO providers (test_id, hop, output, "
                                          u"row_offset, problem) VALUES (?1, ?2, ?3, ?4, ?5)";
// Removes the provider rows whose test has gone. The tables declare no foreign key, so deleting a
// test does not delete these by itself.
constexpr char16_t kTrimProvidersSql[] =
    u"DELETE FROM providers WHERE test_id NOT IN (SELECT id FROM tests)";
constexpr char16_t kProviderSql[] =
    u"SELECT hop, output, row_offset, problem FROM providers WHERE test_id = ?1";
// How the runs ended that did not run to their end: the same, one row per run.
// Its words are few: the schema must stay on the first page, where a damaged page elsewhere
// is found as damage and not taken for another key.
constexpr char kRunsTableSql[] = "CREATE TABLE IF NOT EXISTS runs (test_id, side, kind, asked, sent,"
                                 " exit_code, message);";
constexpr char16_t kInsertRunSql[] =
    u"INSERT INTO runs (test_id, side, kind, asked, sent, exit_code, message)"
    u" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr char16_t kTrimRunsSql[] = u"DELETE FROM runs WHERE test_id NOT IN (SELECT id FROM tests)";
// Few rows (only runs that ended early), so one pass over them once tests were trimmed.
constexpr char16_t kTrimRunsUpToSql[] =
    u"DELETE FROM runs WHERE test_id <= ?1 AND test_id NOT IN (SELECT id FROM tests)";
// The limit bounds the work on a file that holds far more rows for a test than were ever written
// for it.
constexpr char16_t kRunsSql[] =
    u"SELECT side, kind, asked, sent, exit_code, message FROM runs WHERE test_id = ?1 LIMIT 4";
// The tests' AUTOINCREMENT numbering, which every build follows: an id taken from it here
// is never given to a test.
constexpr char16_t kNextIdSql[] =
    u"SELECT max(ifnull((SELECT seq FROM sqlite_sequence WHERE name = 'tests'), 0),"
    u" ifnull((SELECT max(id) FROM tests), 0), ?1) + 1";
// SQLite creates sqlite_sequence by itself for AUTOINCREMENT tables, but a table's row in it
// appears only with the first insert. Until then this update changes nothing, and the insert below
// is needed.
constexpr char16_t kSetSequenceSql[] = u"UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'tests'";
constexpr char16_t kNewSequenceSql[] =
    u"INSERT INTO sqlite_sequence (name, seq) VALUES ('tests', ?1)";

// The max keeps the numbering from ever going back: with seq at 50 and 40 asked for, it stays at
// 50.
constexpr char16_t kRaiseSequenceSql[] =
    u"UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = 'tests'";

const StoreFile::StoreKind kHistoryKind{kSchemaSql, kCheckColumnsSql, kSchemaVersion, "history",
                                        "its table of tests is not one this program reads"};

// Positions in the SELECT lists above, counted from 0. The order has to match
// VANTREL_HISTORY_COLUMNS followed by lan and wan, since readEntry finds its values by these
// numbers alone.
enum Column {
    kId,
    kStarted,
    kEnded,
    kLevel,
    kStopped,
    kContext,
    kLanLoss,
    kLanMedian,
    kWanLoss,
    kWanMedian,
    kSummary,
    kVerdictKind,
    kVerdict,
    kFigures,
    kLan,
    kWan
};

QString text(const SqlCipherStatement& row, int column)
{
    return QString::fromUtf8(row.columnBytes(column));
}

// SQLite reads a NULL as 0.0 when asked for a double, so the null check has to come first, or a
// side that was not measured would show as 0.
std::optional<double> optionalNumber(const SqlCipherStatement& row, int column)
{
    if (row.columnIsNull(column))
        return std::nullopt;
    return row.columnDouble(column);
}

bool bindOptional(SqlCipherStatement& statement, int index, const std::optional<double>& value)
{
    return value ? statement.bindDouble(index, *value) : statement.bindNull(index);
}

// An array of two-element arrays, such as [["a","1"],["b","2"]], instead of an object: it keeps
// the order of the pairs and any repeated name.
QByteArray contextJson(const QList<std::pair<QString, QString>>& pairs)
{
    QJsonArray array;
    for (const auto& [name, value] : pairs)
        array.append(QJsonArray{name, value});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Lenient: a context that does not read is no context, never a lost entry.
QList<std::pair<QString, QString>> contextPairs(const QByteArray& json)
{
    QList<std::pair<QString, QString>> pairs;
    // Text that does not parse gives an empty array here, so the loop below simply does not run.
    // Items that are not a pair of strings are skipped one by one, and the rest are kept.
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    for (const QJsonValue& item : array) {
        const QJsonArray pair = item.toArray();
        if (pair.size() == 2 && pair.at(0).isString() && pair.at(1).isString())
            pairs.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return pairs;
}

QDateTime fromMs(const SqlCipherStatement& row, int column)
{
    // A NULL becomes an invalid date, not 1970, so callers can test it with isValid().
    if (row.columnIsNull(column))
        return {};
    // Made in UTC: through local time, each would ask the system's time zone again.
    return QDateTime::fromMSecsSinceEpoch(row.columnInt64(column), QTimeZone::utc());
}

// Reads any of the SELECT forms above. withOutputs must be true only for a query that also selects
// lan and wan, because positions 14 and 15 do not exist in the others.
HistoryEntry readEntry(const SqlCipherStatement& row, bool withOutputs)
{
    HistoryEntry entry;
    entry.id = row.columnInt64(kId);
    entry.started = fromMs(row, kStarted);
    entry.ended = fromMs(row, kEnded);
    entry.level = text(row, kLevel);
    entry.stopped = row.columnInt64(kStopped) != 0;
    entry.context = contextPairs(row.columnBytes(kContext));
    // The brief queries select exactly six columns, the last being kContext at position 5, so a
    // count of 6 stops here. The fields left out keep their defaults.
    if (row.columnCount() <= kContext + 1)
        return entry; // the brief form: the figures and outputs were not asked for
    entry.lanLossPercent = optionalNumber(row, kLanLoss);
    entry.lanMedianMs = optionalNumber(row, kLanMedian);
    entry.remoteLossPercent = optionalNumber(row, kWanLoss);
    entry.remoteMedianMs = optionalNumber(row, kWanMedian);
    entry.summary = text(row, kSummary);
    entry.verdictKind = text(row, kVerdictKind);
    entry.verdict = text(row, kVerdict);
    entry.figures = row.columnBytes(kFigures);
    if (withOutputs) {
        entry.lan = text(row, kLan);
        entry.wan = text(row, kWan);
    }
    return entry;
}

// The tests' numbering goes on above `above` (0: as it is). Inside a transaction.
bool raiseSequence(SqlCipherDatabase& database, qint64 above)
{
    if (above <= 0)
        return true;
    SqlCipherStatement raise;
    if (!raise.prepare(database, kRaiseSequenceSql) || !raise.bindInt64(1, above) ||
        raise.step() != SqlCipherStatement::Step::Done)
        return false;
    // SQLite counts a matched row as changed even when its value stays the same. So 0 means that
    // the row does not exist, not that the sequence was already high enough. It has to be asked
    // before another statement changes the count.
    if (sqlite3_changes(database.handle()) > 0)
        return true;
    // No test was ever kept in this file: the numbering has no row yet.
    SqlCipherStatement insert;
    return insert.prepare(database, kNewSequenceSql) && insert.bindInt64(1, above) &&
           insert.step() == SqlCipherStatement::Step::Done;
}

// Removes the tests beyond the newest `keep`, with their provider's side and runs, each by
// its id. Inside a transaction.
bool trimBeyond(SqlCipherDatabase& database, int keep)
{
    // The ids are collected first and the query is closed before anything is deleted, so the
    // deletes do not disturb a scan that is still walking the same index.
    QList<qint64> ids;
    {
        SqlCipherStatement beyond;
        // With keep at 100 and 103 tests, the offset skips the 100 newest and the query yields the
        // other 3. LIMIT -1 means no limit, which SQLite needs written before an OFFSET.
        if (!beyond.prepare(database, kBeyondKeepSql) || !beyond.bindInt64(1, keep))
            return false;
        for (;;) {
            const SqlCipherStatement::Step step = beyond.step();
            if (step == SqlCipherStatement::Step::Error)
                return false;
            if (step == SqlCipherStatement::Step::Done)
                break;
            ids.append(beyond.columnInt64(0));
        }
    }
    // The usual case while the history is not full. It also guards max_element below, which must
    // not be dereferenced for an empty list.
    if (ids.isEmpty())
        return true;
    for (const qint64 id : ids) {
        SqlCipherStatement test;
        SqlCipherStatement hop;
        if (!test.prepare(database, kRemoveSql) || !test.bindInt64(1, id) ||
            test.step() != SqlCipherStatement::Step::Done ||
            !hop.prepare(database, kRemoveProviderSql) || !hop.bindInt64(1, id) ||
            hop.step() != SqlCipherStatement::Step::Done)
            return false;
    }
    // The runs table has no key on test_id, so one pass up to the highest removed id replaces a
    // full pass for each test. The subquery spares the runs of kept tests with lower ids.
    SqlCipherStatement runs;
    return runs.prepare(database, kTrimRunsUpToSql) &&
           runs.bindInt64(1, *std::max_element(ids.cbegin(), ids.cend())) &&
           runs.step() == SqlCipherStatement::Step::Done;
}

// The new entry's id; none with error set on failure (and the damage code left for recover).
std::optional<qint64> insert(SqlCipherDatabase& database, const HistoryRecord& record, int keep,
                             qint64 idsAbove, Failure* failure)
{
    // Reads the error while the transaction is still in scope, before its destructor runs and can
    // touch the connection. Returning without commit abandons all that was done here.
    const auto failed = [&] {
        *failure = Failure::of(database);
        return std::nullopt;
    };
    // The write lock is taken at the start, so two processes recording at once take turns. The
    // side tables, the numbering, the new rows and the trimming then take effect together or not
    // at all.
    SqlCipherTransaction transaction(database);
    if (!transaction.beginImmediate() || !database.execute(kProvidersTableSql) ||
        !database.execute(kRunsTableSql) || !raiseSequence(database, idsAbove))
        return failed();
    {
        SqlCipherStatement row;
        // The chain stops at the first bind that fails, and the row is then not run. A record
        // without a valid start gets the current time, because started_ms may not be NULL and
        // orders the list. The outputs are stored without white space at their ends.
        const bool bound =
            row.prepare(database, kInsertSql) &&
            row.bindInt64(1, record.started.isValid() ? record.started.toMSecsSinceEpoch()
                                                      : QDateTime::currentMSecsSinceEpoch()) &&
            (record.ended.isValid() ? row.bindInt64(2, record.ended.toMSecsSinceEpoch())
                                    : row.bindNull(2)) &&
            row.bindText(3, record.level) && row.bindInt64(4, record.stopped ? 1 : 0) &&
            row.bindText(5, QString::fromUtf8(contextJson(record.context))) &&
            row.bindText(6, record.lan.trimmed()) && row.bindText(7, record.wan.trimmed()) &&
            bindOptional(row, 8, record.lanLossPercent) &&
            bindOptional(row, 9, record.lanMedianMs) &&
            bindOptional(row, 10, record.remoteLossPercent) &&
            bindOptional(row, 11, record.remoteMedianMs) && row.bindText(12, record.summary) &&
            row.bindText(13, record.verdictKind) && row.bindText(14, record.verdict) &&
            row.bindText(15, QString::fromUtf8(record.figures));
        if (!bound || row.step() != SqlCipherStatement::Step::Done)
            return failed();
    }
    // Has to be read before the provider and run rows go in: each insert replaces the connection's
    // last row id, and the side rows must carry the test's.
    const qint64 id = sqlite3_last_insert_rowid(database.handle());
    if (record.provider) {
        SqlCipherStatement hop;
        if (!hop.prepare(database, kInsertProviderSql) || !hop.bindInt64(1, id) ||
            !hop.bindText(2, record.provider->hop) ||
            !hop.bindText(3, record.provider->output.trimmed()) ||
            !hop.bindInt64(4, record.provider->rowOffset) ||
            !hop.bindText(5, record.provider->problem) ||
            hop.step() != SqlCipherStatement::Step::Done)
            return failed();
    }
    for (const TestDataFile::SavedRun& run : record.runs) {
        SqlCipherStatement row;
        if (!row.prepare(database, kInsertRunSql) || !row.bindInt64(1, id) ||
            !row.bindText(2, run.side) || !row.bindText(3, run.kind) ||
            !row.bindInt64(4, run.asked) || !row.bindInt64(5, run.sent) ||
            !row.bindInt64(6, run.exitCode) || !row.bindText(7, run.message) ||
            row.step() != SqlCipherStatement::Step::Done)
            return failed();
    }
    // Comes after the insert, so the new test counts towards the limit: with keep at 100 and 100
    // tests kept, there are 101 for a moment and one goes.
    if (!trimBeyond(database, keep))
        return failed();
    if (!transaction.commit())
        return failed();
    return id;
}

// How a kept test's runs ended; none for a history without the table (older builds wrote
// it) or rows that do not read.
QList<TestDataFile::SavedRun> readRuns(const SqlCipherDatabase& database, qint64 id)
{
    // Failing here is not reported: when the runs table does not exist, prepare fails and the
    // entry simply has no run ends.
    SqlCipherStatement query;
    if (!query.prepare(database, kRunsSql) || !query.bindInt64(1, id) || query.columnCount() != 6)
        return {};
    QList<TestDataFile::SavedRun> runs;
    for (;;) {
        switch (query.step()) {
        case SqlCipherStatement::Step::Error:
            return {};
        case SqlCipherStatement::Step::Done:
            return runs;
        case SqlCipherStatement::Step::Row:
            break;
        }
        const qint64 asked = query.columnInt64(2);
        const qint64 sent = query.columnInt64(3);
        const qint64 code = query.columnInt64(4);
        // Checked before the casts to int below, which would quietly turn an oversized number into
        // another one. One bad row, or more rows than kMaxSavedRuns, discards the whole list, so a
        // partial set is never shown as complete.
        if (runs.size() >= TestDataFile::kMaxSavedRuns || asked < 0 ||
            asked > std::numeric_limits<int>::max() || sent < 0 ||
            code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
            return {};
        runs.append({QString::fromUtf8(query.columnBytes(0)),
                     QString::fromUtf8(query.columnBytes(1)), int(asked), sent, int(code),
                     QString::fromUtf8(query.columnBytes(5))});
    }
}

// Adds the full stop itself, so the reason is expected without one.
QString writeFailure(const QString& reason)
{
    return QStringLiteral("The history could not be written: %1.").arg(reason);
}

QString readFailure(const QString& reason)
{
    return QStringLiteral("The history could not be read: %1.").arg(reason);
}

} // namespace

// The first pair of that name wins. An empty answer means either that the name is absent or that
// its value is empty.
QString HistoryRecord::contextValue(const QString& name) const
{
    for (const auto& [key, value] : context) {
        if (key == name)
            return value;
    }
    return {};
}

// The path is made absolute at once, so a later change of working directory does not lead to
// another file. A keep of 0 or less falls back to the default, so the trimming never gets an
// offset that would empty the history.
HistoryStore::HistoryStore(const QString& path, const QString& key, int keep)
    : m_path(QFileInfo(path).absoluteFilePath())
    , m_key(key)
    , m_keep(keep > 0 ? keep : defaultKeep())
{
}

HistoryStore::HistoryStore()
    : HistoryStore(defaultPath(), TestDataFile::fileKey(), keepSetting())
{
}

QString HistoryStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String(kFolder) + QLatin1String(kFileName);
}

int HistoryStore::defaultKeep()
{
    return int(Settings::defaultNumber(Settings::Id::HistoryKeep));
}

int HistoryStore::keepSetting()
{
    return Settings::wholeNumber(Settings::Id::HistoryKeep);
}

// Hands the notice over once: a second call gives empty text until another operation sets one.
// record does not use it and returns its notice in the result.
QString HistoryStore::takeNotice()
{
    return std::exchange(m_notice, QString());
}

HistoryRecordResult HistoryStore::record(const HistoryRecord& record)
{
    m_error.clear();
    HistoryRecordResult result;
    // Watches take their ids from this numbering. A history started anew (its file was
    // damaged or lost) starts it again: the test must still not be given a kept watch's id.
    qint64 idsAbove = 0;
    QString watchNotice;
    // The watch store is opened only when its file exists. If the highest watch id is 40 and the
    // history is new, the numbering is raised to 40 and the test gets 41. An id that cannot be
    // read counts as 0, which leaves the numbering as it is.
    if (const QString watches = WatchStore::besideHistory(m_path); QFileInfo::exists(watches)) {
        WatchStore store(watches, m_path, m_key, m_keep);
        idsAbove = store.highestId().value_or(0);
        watchNotice = store.takeNotice();
    }
    Session session(m_path, m_key, kHistoryKind);
    const bool opened = session.open();
    // Set before the failure check, so a caller hears what happened to the file even when opening
    // did not succeed.
    result.notice = session.notice();
    if (!opened) {
        result.message = writeFailure(session.error());
        m_error = result.message;
        return result;
    }
    Failure failed;
    std::optional<qint64> id = insert(session.database(), record, m_keep, idsAbove, &failed);
    // One more try, and only if the session could recover from this kind of failure. The first
    // attempt was never committed, so the test cannot be stored twice.
    if (!id && session.recover(failed))
        id = insert(session.database(), record, m_keep, idsAbove, &failed);
    // Read again because recover may have added to it. A notice from the watch store is appended
    // after a space, so neither hides the other.
    result.notice = session.notice();
    if (!watchNotice.isEmpty())
        result.notice += (result.notice.isEmpty() ? QString() : QStringLiteral(" ")) + watchNotice;
    if (!id) {
        result.message = writeFailure(session.error().isEmpty() ? failed.message : session.error());
        m_error = result.message;
        return result;
    }
    result.ok = true;
    result.id = *id;
    return result;
}

namespace {

// With its outputs an entry gets its provider's side and runs too; a history without the
// tables (older builds wrote it) or a row that does not read leaves two sides.
void readSides(const SqlCipherDatabase& database, HistoryEntry& entry)
{
    // Trouble in here sets no error, so the test itself still opens when only its side rows cannot
    // be read.
    SqlCipherStatement hop;
    if (hop.prepare(database, kProviderSql) && hop.bindInt64(1, entry.id) &&
        hop.step() == SqlCipherStatement::Step::Row && hop.columnCount() == 4) {
        const qint64 offset = hop.columnInt64(2);
        // The offset is stored as 64 bits but kept as an int, so a value outside that range leaves
        // the provider out instead of being cut down.
        if (offset >= 0 && offset <= std::numeric_limits<int>::max()) {
            entry.provider = TestDataFile::SavedProvider{
                QString::fromUtf8(hop.columnBytes(0)), QString::fromUtf8(hop.columnBytes(1)),
                int(offset), QString::fromUtf8(hop.columnBytes(3))};
        }
    }
    // Drops the provider query before the runs are read, so it does not stay open on its row.
    hop = SqlCipherStatement();
    entry.runs = readRuns(database, entry.id);
}

} // namespace

// The one path for all reads. bind fills in the query's parameters and returns false on failure,
// and each gets the entries in the query's order. True means that the read went well, even with no
// rows; false leaves the reason in m_error.
bool HistoryStore::scan(QStringView sql, const std::function<bool(SqlCipherStatement&)>& bind,
                        bool withOutputs, const std::function<bool(const HistoryEntry&)>& each)
{
    m_error.clear();
    Session session(m_path, m_key, kHistoryKind);
    const bool opened = session.open();
    m_notice = session.notice();
    if (!opened) {
        m_error = readFailure(session.error());
        return false;
    }
    Failure failed;
    // Counts the entries already passed on. After the first one a retry is ruled out, because
    // starting again would give the caller the same entries twice, or a mix of the old file and
    // its replacement.
    qint64 given = 0;
    // One row at a time: what is held is one entry, whatever the history holds.
    const auto query = [&]() -> bool {
        SqlCipherStatement statement;
        if (!statement.prepare(session.database(), sql) || !bind(statement)) {
            failed = Failure::of(session.database());
            return false;
        }
        for (;;) {
            switch (statement.step()) {
            case SqlCipherStatement::Step::Error:
                failed = Failure::of(session.database());
                return false;
            case SqlCipherStatement::Step::Done:
                return true;
            case SqlCipherStatement::Step::Row:
                break;
            }
            HistoryEntry entry = readEntry(statement, withOutputs);
            if (withOutputs)
                readSides(session.database(), entry);
            ++given;
            // A caller that has seen enough returns false. That ends the read as a success, not as
            // an error.
            if (!each(entry))
                return true;
        }
    };
    bool done = query();
    // Damage found only now (a sound first page over damaged ones): moved aside, read again,
    // as long as nothing was handed out yet.
    if (!done && given == 0 && session.recover(failed)) {
        m_notice = session.notice();
        done = query();
    }
    if (!done) {
        m_notice = session.notice();
        // The session's own error comes first when it has one; otherwise the message saved at the
        // failing step is used.
        m_error = readFailure(session.error().isEmpty() ? failed.message : session.error());
    }
    return done;
}

// Collects a whole scan in memory. When the scan fails part way, the entries read so far are
// dropped and none is returned, so a cut list is not mistaken for a full one.
std::optional<QList<HistoryEntry>>
HistoryStore::read(QStringView sql, const std::function<bool(SqlCipherStatement&)>& bind,
                   bool withOutputs)
{
    QList<HistoryEntry> entries;
    if (!scan(sql, bind, withOutputs, [&entries](const HistoryEntry& entry) {
            entries.append(entry);
            return true;
        }))
        return std::nullopt;
    return entries;
}

// For callers that need only id, times, level, stopped and context; the other fields of each entry
// keep their defaults. The since limit includes tests that started at exactly that millisecond.
bool HistoryStore::forEachBrief(std::optional<QDateTime> since,
                                const std::function<bool(const HistoryEntry&)>& each)
{
    return scan(
        since ? kBriefSinceSql : kBriefSql,
        [&since](SqlCipherStatement& statement) {
            // Without since the chosen SQL has no parameter, so nothing is bound and the step
            // counts as done.
            return !since || statement.bindInt64(1, since->toMSecsSinceEpoch());
        },
        false, each);
}

bool HistoryStore::forEach(std::optional<QDateTime> since, Order order, bool withOutputs,
                           const std::function<bool(const HistoryEntry&)>& each, bool withFigures)
{
    // withFigures = false has an effect only for newest first without outputs; the other forms
    // select the figures anyway. The oldest-first queries always select the outputs, and
    // withOutputs then decides whether readEntry and readSides take them.
    QStringView sql;
    if (order == Order::NewestFirst && !withOutputs && !withFigures)
        sql = since ? kListNoFiguresSinceSql : kListNoFiguresSql;
    else if (order == Order::OldestFirst)
        sql = since ? kOldestFirstSinceSql : kOldestFirstSql;
    else if (withOutputs)
        sql = since ? kNewestFirstWithOutputsSinceSql : kNewestFirstWithOutputsSql;
    else
        sql = since ? kListSinceSql : kListSql;
    return scan(
        sql,
        [&since](SqlCipherStatement& statement) {
            return !since || statement.bindInt64(1, since->toMSecsSinceEpoch());
        },
        withOutputs, each);
}

// An empty list can mean an empty history or a failed read; m_error is set only for the latter.
QList<HistoryEntry> HistoryStore::list(std::optional<QDateTime> since)
{
    return read(
               since ? kListSinceSql : kListSql,
               [&since](SqlCipherStatement& statement) {
                   return !since || statement.bindInt64(1, since->toMSecsSinceEpoch());
               },
               false)
        .value_or(QList<HistoryEntry>());
}

// Always reads with outputs, so the provider side and run ends come too. None means no such id
// when m_error is empty, and a failed read otherwise; openSavedHistory relies on that difference.
std::optional<HistoryEntry> HistoryStore::entry(qint64 id)
{
    const std::optional<QList<HistoryEntry>> entries = read(
        kEntrySql, [id](SqlCipherStatement& statement) { return statement.bindInt64(1, id); },
        true);
    if (!entries || entries->isEmpty())
        return std::nullopt;
    return entries->first();
}

// The ids go to the session together with the statements that clear provider and run rows left
// without a test. The two CREATE statements go along because those deletes would fail on a missing
// table.
bool HistoryStore::remove(const QList<qint64>& ids)
{
    m_error.clear();
    Session session(m_path, m_key, kHistoryKind);
    const bool opened = session.open();
    m_notice = session.notice();
    if (!opened) {
        m_error = writeFailure(session.error());
        return false;
    }
    // A history of an older build may lack the tables whose rows go with a test.
    if (!session.removeIds(kRemoveSql, ids, {kTrimProvidersSql, kTrimRunsSql},
                           {kProvidersTableSql, kRunsTableSql})) {
        m_error = writeFailure(engineMessage(session.database()));
        return false;
    }
    return true;
}

// Takes the next number from the tests' sequence without storing a test, and makes it higher than
// above as well. With the sequence at 12, the highest test id 9 and above at 20, the result is 21,
// and the next test gets 22.
std::optional<qint64> HistoryStore::reserveId(qint64 above)
{
    m_error.clear();
    Session session(m_path, m_key, kHistoryKind);
    const bool opened = session.open();
    m_notice = session.notice();
    if (!opened) {
        m_error = writeFailure(session.error());
        return std::nullopt;
    }
    SqlCipherDatabase& database = session.database();
    SqlCipherTransaction transaction(database);
    // The write lock comes before the number is read. With a plain read first, two processes could
    // see the same highest id and both take it.
    if (!transaction.beginImmediate()) {
        m_error = writeFailure(engineMessage(database));
        return std::nullopt;
    }
    qint64 id = 0;
    {
        SqlCipherStatement next;
        // A negative above is treated as 0. The SQL wraps both lookups in ifnull because SQLite's
        // max() of several values is NULL as soon as one of them is.
        if (!next.prepare(database, kNextIdSql) || !next.bindInt64(1, std::max<qint64>(above, 0)) ||
            next.step() != SqlCipherStatement::Step::Row) {
            m_error = writeFailure(engineMessage(database));
            return std::nullopt;
        }
        id = next.columnInt64(0);
    }
    SqlCipherStatement set;
    bool kept = set.prepare(database, kSetSequenceSql) && set.bindInt64(1, id) &&
                set.step() == SqlCipherStatement::Step::Done;
    // No test was ever kept: the numbering has no row yet.
    if (kept && sqlite3_changes(database.handle()) == 0) {
        SqlCipherStatement insert;
        kept = insert.prepare(database, kNewSequenceSql) && insert.bindInt64(1, id) &&
               insert.step() == SqlCipherStatement::Step::Done;
    }
    // Releases the update statement before the commit; the query for the number already ended with
    // its own block.
    set = SqlCipherStatement();
    // The id is returned only after the commit. Before that the raised sequence is not in the
    // file, and another process could still be given the same number.
    if (!kept || !transaction.commit()) {
        m_error = writeFailure(engineMessage(database));
        return std::nullopt;
    }
    return id;
}

#pragma once

#include "storage/TestDataFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class SqlCipherStatement;

// One finished test as the history keeps it: its circumstances, both raw outputs (so it
// can be shown again exactly like an opened test data file) and the figures the list shows.
struct HistoryRecord {
    QDateTime started;    // UTC
    QDateTime ended;      // invalid when unknown
    QString level;        // the level's word ("accurate")
    bool stopped = false; // ended early by the user (Ctrl+C, Stop)
    // TestContext::toPairs(): interface, medium, signal, gateway, remote host, ...
    QList<std::pair<QString, QString>> context;
    QString lan; // the raw output texts, as a test data file keeps them
    QString wan;
    // Empty when the side has no figure (LAN not tested, no reply).
    std::optional<double> lanLossPercent;
    std::optional<double> lanMedianMs;
    std::optional<double> remoteLossPercent;
    std::optional<double> remoteMedianMs;
    QString summary;     // the summary line, the chart's title
    QString verdictKind; // verdictKindName(): "clean", "lan-loss", ...
    QString verdict;     // the verdict's sentences
    QByteArray figures;  // every figure as compact JSON (insightJson)
    // The provider's hop side, as a test data file keeps it; read with the entry's outputs.
    std::optional<TestDataFile::SavedProvider> provider;
    // The runs that did not run to their end, as a test data file keeps them; read with the
    // entry's outputs. Tests kept before this was kept have none.
    QList<TestDataFile::SavedRun> runs;

    // A value of the context by name; empty when it has none.
    QString contextValue(const QString& name) const;
};

struct HistoryEntry : HistoryRecord {
    qint64 id = 0; // stays the same test's for good: ids are never reused
};

struct HistoryRecordResult {
    bool ok = false;
    qint64 id = 0;   // of the new entry
    QString message; // why it failed, for the user; empty on success
    // Said once, when a damaged history file was moved aside: for the user too.
    QString notice;
};

// The history: every finished test, newest kept, in $XDG_DATA_HOME/Vantrel/history.db, a
// SQLCipher database under the key of test data files. Each call opens the file under a
// lock file beside it and closes it again, so a window and vantrel-cli can both write at
// once. A file that cannot be read as a history is moved aside under a name that says so
// and a new history is started; the notice says so once.
class HistoryStore {
public:
    // path: the history file (absolute); key: as TestDataFile::fileKey(); keep: at most
    // this many tests, the oldest removed first.
    HistoryStore(const QString& path, const QString& key, int keep);
    // The usual one: defaultPath(), the files' key, the setting history/keep.
    HistoryStore();

    // QStandardPaths::GenericDataLocation + "/Vantrel/history.db".
    static QString defaultPath();
    // The default of history/keep.
    static int defaultKeep();
    // history/keep in vantrel.conf: a whole number from 1; defaultKeep() otherwise.
    static int keepSetting();

    // Adds the test and removes the oldest beyond keep, in one transaction. Its id is above
    // every watch's in the watches file beside this one (WatchStore::besideHistory).
    HistoryRecordResult record(const HistoryRecord& record);
    // Newest first (by start), only those started at or after since when given. The raw
    // outputs (lan, wan) are left empty here: entry() has them. Empty on failure too:
    // errorMessage() tells the two apart.
    QList<HistoryEntry> list(std::optional<QDateTime> since = {});
    enum class Order { NewestFirst, OldestFirst };
    // Hands each entry to `each` as it is read, one at a time through one open file, so a
    // long history costs the memory of one entry: the list's order (NewestFirst) or a
    // period's (OldestFirst), with the outputs, provider's side and runs when asked. `each`
    // returns false to stop early. False on failure, with errorMessage() set.
    // withFigures false leaves figures empty, and their part of each row unread.
    bool forEach(std::optional<QDateTime> since, Order order, bool withOutputs,
                 const std::function<bool(const HistoryEntry&)>& each, bool withFigures = true);
    // The same, newest first, with only the id, times, level, stopped and context of each:
    // the columns that come before the outputs, so the rest of each row is never read.
    bool forEachBrief(std::optional<QDateTime> since,
                      const std::function<bool(const HistoryEntry&)>& each);
    // One entry with its outputs; none when there is no such id or on failure.
    std::optional<HistoryEntry> entry(qint64 id);
    // Removes these entries (ids not there are no fault).
    bool remove(const QList<qint64>& ids);
    // Takes an id from the tests' numbering for something kept elsewhere (a watch), above
    // every test's and above `above`: no test is given it afterwards. None on failure.
    std::optional<qint64> reserveId(qint64 above);

    // Why the last call failed; empty after a success.
    QString errorMessage() const { return m_error; }
    // The notice of a damaged file that the last list(), entry() or remove() moved aside,
    // once: empty afterwards.
    QString takeNotice();

    QString path() const { return m_path; }

private:
    // Runs a query of entries (bind fills its parameters) and hands each row to each; a
    // damaged file found before any row was handed out is moved aside and asked again.
    bool scan(QStringView sql, const std::function<bool(SqlCipherStatement&)>& bind,
              bool withOutputs, const std::function<bool(const HistoryEntry&)>& each);
    // Runs a query of entries (bind fills its parameters), moving a damaged file aside and
    // asking again once; none on failure, with m_error set.
    std::optional<QList<HistoryEntry>>
    read(QStringView sql, const std::function<bool(SqlCipherStatement&)>& bind, bool withOutputs);

    QString m_path;
    QString m_key;
    int m_keep = 0;
    QString m_error;
    QString m_notice;
};

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One minute of a watch as kept: its start and its sides' figures as compact JSON (the watch
// layer reads and writes it; here it is only kept).
struct WatchMinuteRow {
    qint64 startMs = 0;
    QByteArray sides;
};

// A watch of the connection as the history keeps it.
struct WatchEntry {
    qint64 id = 0;      // from the history's numbering: never a test's id
    QDateTime started;  // UTC
    QDateTime ended;    // the last minute kept so far; invalid before the first
    QString source;     // who watched: "window" or "monitor"
    QByteArray summary; // compact JSON: whole-period figures, episodes, gaps, changes
    QList<WatchMinuteRow> minutes; // oldest first; filled only when asked for
};

// Watches beside the history, in $XDG_DATA_HOME/Vantrel/watches.db: a SQLCipher file under
// the key of test data files, with one call's lock and the handling of a damaged file as
// the history has. A file of its own, so that the history file keeps the format that older
// builds read. A watch is written as it goes (begin, then update now and then), so one that
// ends by a crash keeps all but its last minutes.
class WatchStore {
public:
    // path: the watches file; historyPath: the history whose numbering ids come from.
    WatchStore(const QString& path, const QString& historyPath, const QString& key, int keep);
    // The usual one: defaultPath(), the history's default path, the files' key, history/keep.
    WatchStore();

    // QStandardPaths::GenericDataLocation + "/Vantrel/watches.db".
    static QString defaultPath();
    // The watches file that goes with this history file: beside it.
    static QString besideHistory(const QString& historyPath);

    // A minute written again (reopened after a gap, or its wall-clock minute come round
    // again after the clock was set back): what to keep of it and the copy kept before. Never
    // one in place of the other.
    using MinuteMerge = std::function<QByteArray(const QByteArray& kept, const QByteArray& added)>;

    // Keeps a new watch and removes the oldest beyond keep; its id, none on failure. A minute
    // that comes twice is merged (without merge, that fails and nothing is written).
    std::optional<qint64> begin(const WatchEntry& watch, const MinuteMerge& merge = {});
    // The watch so far: its end and summary replace the kept ones, its minutes are added (a
    // minute kept before is merged with it; without merge, that fails and nothing is
    // written). A watch removed meanwhile (by the user, or by keep) stays removed: false,
    // with wasRemoved() true.
    bool update(const WatchEntry& watch, const MinuteMerge& merge = {});
    // The last update found its watch removed.
    bool wasRemoved() const { return m_removed; }
    // Newest first (by start), only those started at or after since when given; with their
    // minutes when asked. Empty on failure too: errorMessage() tells the two apart.
    QList<WatchEntry> list(std::optional<QDateTime> since = {}, bool withMinutes = false);
    // One watch with its minutes; none when there is no such id or on failure.
    std::optional<WatchEntry> entry(qint64 id);
    // Removes these watches (ids not there are no fault).
    bool remove(const QList<qint64>& ids);
    // The highest id a kept watch has, 0 when none; none on failure.
    std::optional<qint64> highestId();

    QString errorMessage() const { return m_error; }
    // The notice of a damaged file moved aside by the last call, once.
    QString takeNotice();

    QString path() const { return m_path; }

private:
    std::optional<QList<WatchEntry>> read(std::optional<qint64> id, std::optional<QDateTime> since,
                                          bool withMinutes);

    QString m_path;
    QString m_historyPath;
    QString m_key;
    int m_keep = 0;
    QString m_error;
    QString m_notice;
    bool m_removed = false;
};

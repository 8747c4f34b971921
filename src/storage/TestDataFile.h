#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Saved tests: an encrypted single-file SQLite database with one table
// dati (lan TEXT, wan TEXT) holding the raw output of the two ping runs.
namespace TestDataFile {

// The key of test data files: the setting files/key, with the historical default.
QString fileKey();

// What a test under load keeps beside the two outputs, in tables of their own that readers
// of dati alone never look at: its phases (times from the first ping request) and its
// figures as name and value texts.
struct SavedLoad {
    struct Phase {
        QString name;
        qint64 startMs = 0;
        qint64 endMs = 0;
        friend bool operator==(const Phase&, const Phase&) = default;
    };
    QList<Phase> phases;
    QList<std::pair<QString, QString>> figures;
    // The responsiveness probes, in a table of their own that older readers never look at:
    // each row kind, start_ms, tcp_ms, tls_ms, http_ms, shared as texts.
    QList<QStringList> probes;
    friend bool operator==(const SavedLoad&, const SavedLoad&) = default;
};
// A file holds at most this many of each; more is not a file this program wrote.
inline constexpr qsizetype kMaxSavedPhases = 16;
inline constexpr qsizetype kMaxSavedFigures = 256;
// Three phases of at most ten minutes at 100 probes a second.
inline constexpr qsizetype kMaxSavedProbes = 180000;
inline constexpr int kProbeColumns = 6;

// The provider's first hop as a third side, in a table of its own: the hop and its ping's
// raw output, where its rows sit against the Remote rows, or why no hop was found.
struct SavedProvider {
    QString hop; // empty when none was found
    QString output;
    int rowOffset = 0;
    QString problem; // why none was found
    friend bool operator==(const SavedProvider&, const SavedProvider&) = default;
};

// The whole path to the remote host, in tables of their own: each distance with the address
// that answered (empty for a gap), its name, whether it is on the home's side of the router or
// the remote host itself, where its rows sit against the Remote rows and its ping's raw
// output; and why no path was found.
struct SavedPathHop {
    int hop = 0;
    QString address;
    QString name;
    bool home = false;
    bool reached = false;
    int rowOffset = 0;
    QString output;
    friend bool operator==(const SavedPathHop&, const SavedPathHop&) = default;
};
struct SavedPath {
    QList<SavedPathHop> hops;
    QString problem;
    friend bool operator==(const SavedPath&, const SavedPath&) = default;
};
// tracepath goes no farther than 255 hops.
inline constexpr qsizetype kMaxSavedPathHops = 255;

// How one run of the test ended, when it did not run to its end: its side ("lan", "remote",
// "provider"), the kind ("stopped", "killed", ...), the pings asked for and sent, and the
// tool's exit code and first error line. Files saved before this was kept have none.
struct SavedRun {
    QString side;
    QString kind;
    int asked = 0;
    qint64 sent = 0;
    int exitCode = 0;
    QString message;
    friend bool operator==(const SavedRun&, const SavedRun&) = default;
};
// One per side at most.
inline constexpr qsizetype kMaxSavedRuns = 3;

// Everything a file keeps: the two outputs in dati, the rest in tables of their own that
// readers of dati alone never look at.
struct Contents {
    QString lan;
    QString wan;
    std::optional<SavedLoad> load;              // a test under load's phases and figures
    QList<std::pair<QString, QString>> context; // when and how the test was connected
    std::optional<SavedProvider> provider;
    QList<SavedRun> runs; // the runs that did not run to their end
    std::optional<SavedPath> path = std::nullopt;
};

struct SaveResult {
    enum class Status {
        Ok,
        FileFailed,     // the new file could not be made, or not put in place
        DatabaseFailed, // the engine could not open the new file
        KeyFailed,      // the key could not be set or checked
        SetupFailed,    // the table could not be written
        InsertFailed,   // the row could not be written
    };
    Status status = Status::FileFailed;
    QString reason;      // for a failure: the system's or the engine's words
    QString destination; // the path the failure text names

    bool ok() const { return status == Status::Ok; }
    // "All done", or the failure text to show.
    QString message() const;
};

// Writes lan and wan (each trimmed) as the one row of a new file at destination, and each
// other part the contents have in its own table. The file is built beside the destination
// under a fresh owner-only name and renamed over it only when complete: a failed save leaves
// an existing file untouched and no temporary behind.
SaveResult save(const QString& destination, const Contents& contents, const QString& key);
// A file of the two outputs alone.
SaveResult save(const QString& destination, const QString& lan, const QString& wan,
                const QString& key);
// A file holds at most this many context entries; more is not a file this program wrote.
inline constexpr qsizetype kMaxContextEntries = 64;

struct OpenResult {
    enum class Status { Ok, NoRow, Failed };
    Status status = Status::Failed;
    // for Failed: "Error", "Error: PATH is a named pipe, not a regular file" (anything that
    // is not a regular file, refused before it is opened) or "DB Error: " + the engine's message
    QString message;
    // For Failed and NoRow: why, in plain words and without the file's name ("the file does
    // not exist"). The terminal prints it after the path; the window explains its message
    // with it.
    QString reason;
    QString lan; // first row's texts, line endings turned into line feeds
    QString wan;
    // The test under load's tables, when the file has them and they read cleanly; a file
    // whose extra tables are damaged still opens as a normal test.
    std::optional<SavedLoad> load;
    // When and how the test was connected, as saved; empty for files saved without it.
    QList<std::pair<QString, QString>> context;
    // The provider's hop side, when the file has one that reads cleanly.
    std::optional<SavedProvider> provider;
    // The runs that did not run to their end, when the file says (a table that does not read
    // cleanly says nothing).
    QList<SavedRun> runs;
    // The whole path, when the file has one that reads cleanly.
    std::optional<SavedPath> path;

    bool ok() const { return status == Status::Ok; }
};

// "heavy.csv: it is a text file, not a Vantrel test data file." for a failure to open path.
QString explainOpenFailure(const QString& path, const QString& reason);

// Reads the first row of the file, read-only: opening never changes the file. Only a regular
// file (a link to one too) is opened; a named pipe would block the caller until a writer came.
OpenResult open(const QString& path, const QString& key);

} // namespace TestDataFile

#pragma once

#include <QString>

// Saved tests: an encrypted single-file SQLite database with one table
// dati (lan TEXT, wan TEXT) holding the raw output of the two ping runs.
namespace TestDataFile {

// The key of test data files: the setting files/key, with the historical default.
QString fileKey();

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

// Writes lan and wan (each trimmed) as the one row of a new file at destination. The file
// is built beside the destination under a fresh owner-only name and renamed over it only
// when complete: a failed save leaves an existing file untouched and no temporary behind.
SaveResult save(const QString& destination, const QString& lan, const QString& wan,
                const QString& key);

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
};

// "heavy.csv: it is a text file, not a Vantrel test data file." for a failure to open path.
QString explainOpenFailure(const QString& path, const QString& reason);

// Reads the first row of the file, read-only: opening never changes the file. Only a regular
// file (a link to one too) is opened; a named pipe would block the caller until a writer came.
OpenResult open(const QString& path, const QString& key);

} // namespace TestDataFile

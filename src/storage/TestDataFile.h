#pragma once

#include <QString>

// Saved tests: an encrypted single-file SQLite database with one table
// dati (lan TEXT, wan TEXT) holding the raw output of the two ping runs.
namespace TestDataFile {

// The key of test data files: the setting files/key, with the historical default.
QString fileKey();

struct SaveResult {
    bool ok = false;
    QString message; // "All done", or the failure text to show
};

// Writes lan and wan (each trimmed) as the one row of a new file at destination. The file
// is built beside the destination under a fresh owner-only name and renamed over it only
// when complete: a failed save leaves an existing file untouched and no temporary behind.
SaveResult save(const QString& destination, const QString& lan, const QString& wan,
                const QString& key);

struct OpenResult {
    enum class Status { Ok, NoRow, Failed };
    Status status = Status::Failed;
    QString message; // for Failed: "Error" or "DB Error: " + the engine's message
    QString lan;     // first row's texts, line endings turned into line feeds
    QString wan;
};

// Reads the first row of the file, read-only: opening never changes the file.
OpenResult open(const QString& path, const QString& key);

} // namespace TestDataFile

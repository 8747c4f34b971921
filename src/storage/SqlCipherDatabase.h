#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

struct sqlite3;

// One SQLCipher connection. Owns the engine's handle and closes it on destruction; never
// throws. A failing call returns false and leaves the engine's message in errorMessage().
class SqlCipherDatabase {
public:
    enum class OpenMode {
        ReadOnly,       // never writes, never creates; the file must not change meanwhile
        ReadWrite,      // the file must exist already
        ReadWriteCreate // creates a missing file
    };

    SqlCipherDatabase() = default;
    SqlCipherDatabase(const SqlCipherDatabase&) = delete;
    SqlCipherDatabase& operator=(const SqlCipherDatabase&) = delete;
    SqlCipherDatabase(SqlCipherDatabase&&) noexcept = default;
    SqlCipherDatabase& operator=(SqlCipherDatabase&&) noexcept = default;
    ~SqlCipherDatabase() = default;

    // path must be absolute: a relative name could be taken for a URI or the working folder.
    bool open(const QString& path, OpenMode mode);

    // Hands the key and the file format's cipher settings to the engine and proves them with a
    // read of sqlite_master: the engine accepts any key and a wrong one only shows at the first
    // statement. An empty key is refused, since the engine would then leave the file
    // unencrypted.
    bool setKey(const QString& key);

    // How long a statement waits for another connection's lock before it fails. Set it before
    // setKey when others may write: the key's check is the first read.
    bool setBusyTimeout(int milliseconds);

    // Runs one or more statements that take no parameters and return no rows.
    bool execute(QByteArrayView sql);

    // Closes now, reporting a failure; the destructor closes quietly otherwise.
    bool close();

    bool isOpen() const { return m_handle != nullptr; }
    sqlite3* handle() const { return m_handle.get(); }
    QString errorMessage() const { return m_errorMessage; }

private:
    void takeEngineError();

    struct Closer {
        void operator()(sqlite3* handle) const noexcept;
    };

    std::unique_ptr<sqlite3, Closer> m_handle;
    QString m_path; // of the open file: its salt picks the derived key
    QString m_errorMessage;
};

#include "storage/SqlCipherDatabase.h"

#include "storage/DerivedKey.h"
#include "storage/SqlCipherSettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace {

// The cheapest statement that must decrypt page 1.
constexpr char kKeyCheckSql[] = "SELECT count(*) FROM sqlite_master;";

int openFlags(SqlCipherDatabase::OpenMode mode)
{
    switch (mode) {
    case SqlCipherDatabase::OpenMode::ReadOnly:
        return SQLITE_OPEN_READONLY;
    case SqlCipherDatabase::OpenMode::ReadWrite:
        return SQLITE_OPEN_READWRITE;
    case SqlCipherDatabase::OpenMode::ReadWriteCreate:
        return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    return SQLITE_OPEN_READONLY;
}

} // namespace

void SqlCipherDatabase::Closer::operator()(sqlite3* handle) const noexcept
{
    // _v2 defers the release while statements remain, so nothing leaks and nothing throws.
    sqlite3_close_v2(handle);
}

bool SqlCipherDatabase::open(const QString& path, OpenMode mode)
{
    m_handle.reset();
    m_errorMessage.clear();
    m_path.clear();
    // An empty name would open a private temporary database, a relative one depends on the
    // working folder: neither is the file the caller means.
    if (path.isEmpty() || QDir::isRelativePath(path)) {
        m_errorMessage = QStringLiteral("not an absolute file path");
        return false;
    }
    QByteArray name = QFile::encodeName(path);
    int flags = openFlags(mode);
    if (mode == OpenMode::ReadOnly) {
        // Immutable: the engine takes no locks and creates nothing beside the file, where a
        // file in write-ahead-log mode would otherwise get a -wal and a -shm file.
        name = "file:" + name.toPercentEncoding("/") + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &raw, flags, nullptr);
    m_handle.reset(raw); // the engine hands out a handle even on failure
    if (rc != SQLITE_OK) {
        if (raw)
            takeEngineError();
        else
            m_errorMessage = QString::fromUtf8(sqlite3_errstr(rc));
        m_handle.reset();
        return false;
    }
    m_path = path;
    return true;
}

bool SqlCipherDatabase::setKey(const QString& key)
{
    if (!m_handle) {
        m_errorMessage = QStringLiteral("database not open");
        return false;
    }
    if (key.isEmpty()) {
        m_errorMessage = QStringLiteral("empty key");
        return false;
    }
    if (!execute(SqlCipherSettings::kDefaultPragmas))
        return false;
    // A file that has its salt already gets the key derived once per process (the library
    // would derive it again on every open); a new file gets the passphrase and its own salt.
    QByteArray bytes;
    if (!key.startsWith(QLatin1String("x'"), Qt::CaseInsensitive)) {
        if (const auto salt = DerivedKey::fileSalt(m_path)) {
            if (const auto derived = DerivedKey::derive(key, *salt))
                bytes = DerivedKey::rawKeyText(*derived, *salt);
        }
    }
    if (bytes.isEmpty())
        bytes = key.toUtf8();
    const int rc = sqlite3_key(m_handle.get(), bytes.constData(), int(bytes.size()));
    bytes.fill('\0'); // no copy of the key lingers in freed memory
    if (rc != SQLITE_OK) {
        takeEngineError();
        return false;
    }
    return execute(SqlCipherSettings::kPragmas) && execute(kKeyCheckSql);
}

bool SqlCipherDatabase::setBusyTimeout(int milliseconds)
{
    if (!m_handle) {
        m_errorMessage = QStringLiteral("database not open");
        return false;
    }
    sqlite3_busy_timeout(m_handle.get(), milliseconds);
    return true;
}

bool SqlCipherDatabase::execute(QByteArrayView sql)
{
    if (!m_handle) {
        m_errorMessage = QStringLiteral("database not open");
        return false;
    }
    // sqlite3_exec needs a terminated text; a view need not be one.
    const QByteArray text = sql.toByteArray();
    if (sqlite3_exec(m_handle.get(), text.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        takeEngineError();
        return false;
    }
    return true;
}

bool SqlCipherDatabase::close()
{
    if (!m_handle)
        return true;
    if (sqlite3_close(m_handle.get()) != SQLITE_OK) {
        // Still open (statements left): the destructor's deferred close takes it.
        takeEngineError();
        return false;
    }
    (void)m_handle.release(); // closed above
    return true;
}

void SqlCipherDatabase::takeEngineError()
{
    m_errorMessage = QString::fromUtf8(sqlite3_errmsg(m_handle.get()));
}

#pragma once

#include "storage/FileKind.h"
#include "storage/PageOneCheck.h"
#include "storage/SqlCipherSettings.h"
#include "storage/SqlCipherDatabase.h"
#include "storage/SqlCipherStatement.h"
#include "storage/SqlCipherTransaction.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QList>
#include <QString>
#include <QStringView>

#include <initializer_list>

#include <sqlite3.h>

// What the history and the watches files share: a SQLCipher file under the test data files'
// key, opened under a lock file beside it for one call, with a file that cannot be read moved
// aside and a new one started. Inside the storage layer only.
namespace StoreFile {

// A window and vantrel-cli may both be writing: each waits this long for the other's call
// (a few key derivations and one insert, well under a second) before giving up.
inline constexpr int kLockWaitMs = 20000;
// The engine's own wait, should anything write without the lock file.
inline constexpr int kBusyTimeoutMs = 20000;

inline constexpr char16_t kTableCountSql[] = u"SELECT count(*) FROM sqlite_master";
inline constexpr char16_t kVersionSql[] = u"PRAGMA user_version";

// What one kind of file holds.
struct StoreKind {
    const char* schemaSql; // made in an empty file
    QStringView checkSql;  // must prepare: the columns this build reads are there
    int version;           // user_version at least this
    const char* noun;      // "history": for messages
    const char* unreadable; // why a file whose tables do not read is damage
};

// The engine's last error says the file is not a database it can read.
inline bool saysDamaged(const SqlCipherDatabase& database)
{
    if (!database.handle())
        return false;
    const int code = sqlite3_errcode(database.handle()) & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// The connection's last error, taken before a rollback replaces it.
inline QString engineMessage(const SqlCipherDatabase& database)
{
    return database.handle() ? QString::fromUtf8(sqlite3_errmsg(database.handle())) : QString();
}

struct Failure {
    QString message;
    bool damaged = false;

    static Failure of(const SqlCipherDatabase& database)
    {
        return {engineMessage(database), saysDamaged(database)};
    }
};

// One call's hold on a store file: the lock file, then the open database.
class Session {
public:
    Session(const QString& path, const QString& key, const StoreKind& kind)
        : m_path(path)
        , m_key(key)
        , m_kind(kind)
        , m_lock(path + QStringLiteral(".lock"))
    {
    }

    // Opens the history, starting a new one in place of a damaged file. False: error.
    bool open()
    {
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
            m_error = QStringLiteral("the folder %1 cannot be made")
                          .arg(QDir::toNativeSeparators(QFileInfo(m_path).absolutePath()));
            return false;
        }
        if (!m_lock.tryLock(kLockWaitMs)) {
            m_error =
                m_lock.error() == QLockFile::LockFailedError
                    ? QStringLiteral("the %1 stayed busy (another Vantrel is writing it)").arg(QLatin1String(m_kind.noun))
                    : QStringLiteral("its lock file %1 cannot be made")
                          .arg(QDir::toNativeSeparators(m_lock.fileName()));
            return false;
        }
        QString damage;
        if (openOnce(&damage))
            return true;
        if (damage.isEmpty())
            return false;
        return moveAside(damage) && reopen();
    }

    // After a failed statement: when the engine said the file is damaged (taken before any
    // rollback), moves it aside and opens a new history. False when it was not damage, or no
    // new history came.
    bool recover(const Failure& failure)
    {
        if (!failure.damaged)
            return false;
        const QString reason = QStringLiteral("the file is damaged (%1)").arg(failure.message);
        return moveAside(reason) && reopen();
    }

    // In one transaction: each of first (tables an older build did not make), the rows of
    // these ids (ids not there are no fault) with removeSql (?1 the id), then each of after
    // (rows that belonged to them). False: the engine's message is in database().
    bool removeIds(QStringView removeSql, const QList<qint64>& ids,
                   std::initializer_list<QStringView> after,
                   std::initializer_list<const char*> first = {})
    {
        SqlCipherTransaction transaction(m_database);
        bool removed = transaction.beginImmediate();
        for (auto sql = first.begin(); removed && sql != first.end(); ++sql)
            removed = m_database.execute(*sql);
        for (qsizetype i = 0; removed && i < ids.size(); ++i) {
            SqlCipherStatement statement;
            removed = statement.prepare(m_database, removeSql) &&
                      statement.bindInt64(1, ids.at(i)) &&
                      statement.step() == SqlCipherStatement::Step::Done;
        }
        for (auto sql = after.begin(); removed && sql != after.end(); ++sql) {
            SqlCipherStatement statement;
            removed = statement.prepare(m_database, *sql) &&
                      statement.step() == SqlCipherStatement::Step::Done;
        }
        return removed && transaction.commit();
    }

    SqlCipherDatabase& database() { return m_database; }
    QString error() const { return m_error; }
    QString notice() const { return m_notice; }

private:
    // The new history in place of the one moved aside.
    bool reopen()
    {
        QString damage;
        if (openOnce(&damage))
            return true;
        if (m_error.isEmpty())
            m_error = QStringLiteral("a new one cannot be started (%1)").arg(damage);
        return false;
    }

    // False with damage set: the file is not a history this program can read.
    bool openOnce(QString* damage)
    {
        damage->clear();
        const QFileInfo info(m_path);
        if (info.exists() && !info.isFile()) {
            m_error =
                QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(m_path));
            return false;
        }
        if (!info.exists() && !createEmpty())
            return false;
        if (info.exists() && info.size() > 0) {
            // Read before the engine sees page 1: it overruns a buffer on some crafted headers.
            if (const auto refused = PageOneCheck::refusal(m_path, m_key)) {
                *damage = refused->reason;
                return false;
            }
        }
        if (!m_database.open(m_path, SqlCipherDatabase::OpenMode::ReadWrite)) {
            m_error = m_database.errorMessage();
            return false;
        }
        m_database.setBusyTimeout(kBusyTimeoutMs);
        if (!m_database.setKey(m_key)) {
            if (saysDamaged(m_database))
                *damage = QStringLiteral("it cannot be decrypted with the configured key");
            else
                m_error = m_database.errorMessage();
            m_database = SqlCipherDatabase();
            return false;
        }
        if (!checkSchema(damage)) {
            if (saysDamaged(m_database) && damage->isEmpty())
                *damage = QStringLiteral("the file is damaged (%1)").arg(engineMessage(m_database));
            m_database = SqlCipherDatabase();
            return false;
        }
        return true;
    }

    // Owner-only from the start: what it holds says where and how this machine was connected.
    bool createEmpty()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            m_error = file.errorString();
            return false;
        }
        return true;
    }

    bool checkSchema(QString* damage)
    {
        qint64 tables = 0;
        qint64 version = 0;
        if (!single(kTableCountSql, &tables) || !single(kVersionSql, &version))
            return false;
        if (tables == 0) {
            SqlCipherTransaction transaction(m_database);
            if (!transaction.beginImmediate() || !m_database.execute(m_kind.schemaSql) ||
                !transaction.commit()) {
                m_error = m_database.errorMessage();
                return false;
            }
            return true;
        }
        if (version < m_kind.version) {
            *damage = QStringLiteral("it holds no Vantrel %1").arg(QLatin1String(m_kind.noun));
            return false;
        }
        // A newer build may add columns; the ones read here must be there.
        SqlCipherStatement check;
        if (!check.prepare(m_database, m_kind.checkSql)) {
            *damage = QLatin1String(m_kind.unreadable);
            return false;
        }
        return true;
    }

    bool single(QStringView sql, qint64* value)
    {
        SqlCipherStatement query;
        if (!query.prepare(m_database, sql) || query.step() != SqlCipherStatement::Step::Row) {
            m_error = query.errorMessage();
            return false;
        }
        *value = query.columnInt64(0);
        return true;
    }

    bool moveAside(const QString& reason)
    {
        m_database = SqlCipherDatabase();
        const QString base =
            m_path + QStringLiteral(".damaged-") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = base;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = base + u'-' + QString::number(n);
        if (!QFile::rename(m_path, aside)) {
            m_error = QStringLiteral("the %1 file is damaged (%2) and cannot be moved aside")
                          .arg(QLatin1String(m_kind.noun), reason);
            return false;
        }
        // A journal left by a crashed writer belongs to the damaged file, not the new one.
        const QString journal = m_path + QStringLiteral("-journal");
        if (QFileInfo::exists(journal))
            QFile::rename(journal, aside + QStringLiteral("-journal"));
        m_notice = QStringLiteral("The %1 file was damaged (%2); it was moved aside as %3 "
                                  "and a new %1 was started.")
                       .arg(QLatin1String(m_kind.noun), reason, QDir::toNativeSeparators(aside));
        return true;
    }

    QString m_path;
    QString m_key;
    const StoreKind& m_kind;
    QLockFile m_lock;
    SqlCipherDatabase m_database;
    QString m_error;
    QString m_notice;
};


} // namespace StoreFile

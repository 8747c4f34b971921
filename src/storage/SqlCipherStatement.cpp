#include "storage/SqlCipherStatement.h"

#include "storage/SqlCipherDatabase.h"

#include <sqlite3.h>

void SqlCipherStatement::Finalizer::operator()(sqlite3_stmt* statement) const noexcept
{
    sqlite3_finalize(statement);
}

bool SqlCipherStatement::prepare(const SqlCipherDatabase& database, QStringView sql)
{
    m_handle.reset();
    m_errorMessage.clear();
    m_database = database.handle();
    if (!m_database) {
        m_errorMessage = QStringLiteral("database not open");
        return false;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(m_database, text.constData(), int(text.size()), &raw,
                                      nullptr);
    m_handle.reset(raw);
    if (rc != SQLITE_OK) {
        takeEngineError();
        m_handle.reset();
        return false;
    }
    if (!m_handle) { // only blanks or comments
        m_errorMessage = QStringLiteral("empty statement");
        return false;
    }
    return true;
}

bool SqlCipherStatement::bindText(int index, const QString& text)
{
    if (!m_handle) {
        m_errorMessage = QStringLiteral("statement not prepared");
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (sqlite3_bind_text64(m_handle.get(), index, bytes.constData(), sqlite3_uint64(bytes.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8)
        != SQLITE_OK) {
        takeEngineError();
        return false;
    }
    return true;
}

bool SqlCipherStatement::bound(int rc)
{
    if (rc != SQLITE_OK) {
        takeEngineError();
        return false;
    }
    return true;
}

bool SqlCipherStatement::bindInt64(int index, qint64 value)
{
    if (!m_handle) {
        m_errorMessage = QStringLiteral("statement not prepared");
        return false;
    }
    return bound(sqlite3_bind_int64(m_handle.get(), index, sqlite3_int64(value)));
}

bool SqlCipherStatement::bindDouble(int index, double value)
{
    if (!m_handle) {
        m_errorMessage = QStringLiteral("statement not prepared");
        return false;
    }
    return bound(sqlite3_bind_double(m_handle.get(), index, value));
}

bool SqlCipherStatement::bindNull(int index)
{
    if (!m_handle) {
        m_errorMessage = QStringLiteral("statement not prepared");
        return false;
    }
    return bound(sqlite3_bind_null(m_handle.get(), index));
}

bool SqlCipherStatement::reset()
{
    if (!m_handle) {
        m_errorMessage = QStringLiteral("statement not prepared");
        return false;
    }
    // The last step's outcome is already taken; a reset only clears it.
    sqlite3_reset(m_handle.get());
    return true;
}

SqlCipherStatement::Step SqlCipherStatement::step()
{
    if (!m_handle) {
        m_errorMessage = QStringLiteral("statement not prepared");
        return Step::Error;
    }
    switch (sqlite3_step(m_handle.get())) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        takeEngineError();
        return Step::Error;
    }
}

int SqlCipherStatement::columnCount() const
{
    return m_handle ? sqlite3_column_count(m_handle.get()) : 0;
}

int SqlCipherStatement::columnIndex(QStringView name) const
{
    const int count = columnCount();
    for (int column = 0; column < count; ++column) {
        const char* columnName = sqlite3_column_name(m_handle.get(), column);
        if (columnName
            && name.compare(QString::fromUtf8(columnName), Qt::CaseInsensitive) == 0)
            return column;
    }
    return -1;
}

QByteArray SqlCipherStatement::columnBytes(int column) const
{
    if (!m_handle || column < 0 || column >= columnCount())
        return {};
    // Text first, then its length: the call order the engine documents as safe.
    const auto* text = sqlite3_column_text(m_handle.get(), column);
    const int size = sqlite3_column_bytes(m_handle.get(), column);
    if (!text || size <= 0)
        return {};
    return QByteArray(reinterpret_cast<const char*>(text), size);
}

qint64 SqlCipherStatement::columnInt64(int column) const
{
    if (!m_handle || column < 0 || column >= columnCount())
        return 0;
    return qint64(sqlite3_column_int64(m_handle.get(), column));
}

double SqlCipherStatement::columnDouble(int column) const
{
    if (!m_handle || column < 0 || column >= columnCount())
        return 0.0;
    return sqlite3_column_double(m_handle.get(), column);
}

bool SqlCipherStatement::columnIsNull(int column) const
{
    if (!m_handle || column < 0 || column >= columnCount())
        return true;
    return sqlite3_column_type(m_handle.get(), column) == SQLITE_NULL;
}

void SqlCipherStatement::takeEngineError()
{
    m_errorMessage = QString::fromUtf8(sqlite3_errmsg(m_database));
}

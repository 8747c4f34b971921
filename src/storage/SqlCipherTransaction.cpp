#include "storage/SqlCipherTransaction.h"

#include "storage/SqlCipherDatabase.h"

#include <sqlite3.h>

#include <utility>

SqlCipherTransaction::SqlCipherTransaction(SqlCipherTransaction&& other) noexcept
    : m_database(std::exchange(other.m_database, nullptr))
    , m_active(std::exchange(other.m_active, false))
{
}

SqlCipherTransaction& SqlCipherTransaction::operator=(SqlCipherTransaction&& other) noexcept
{
    if (this != &other) {
        rollback();
        m_database = std::exchange(other.m_database, nullptr);
        m_active = std::exchange(other.m_active, false);
    }
    return *this;
}

SqlCipherTransaction::~SqlCipherTransaction()
{
    rollback();
}

bool SqlCipherTransaction::begin()
{
    if (!m_database || !m_database->execute("BEGIN;"))
        return false;
    m_active = true;
    return true;
}

bool SqlCipherTransaction::beginImmediate()
{
    if (!m_database || !m_database->execute("BEGIN IMMEDIATE;"))
        return false;
    m_active = true;
    return true;
}

bool SqlCipherTransaction::commit()
{
    if (!m_database || !m_active)
        return false;
    if (!m_database->execute("COMMIT;"))
        return false; // still active: the rollback follows
    m_active = false;
    return true;
}

void SqlCipherTransaction::rollback() noexcept
{
    if (!m_active)
        return;
    m_active = false;
    sqlite3* handle = m_database ? m_database->handle() : nullptr;
    // Some errors end the transaction by themselves; a second rollback would only fail.
    if (handle && !sqlite3_get_autocommit(handle))
        sqlite3_exec(handle, "ROLLBACK;", nullptr, nullptr, nullptr);
}

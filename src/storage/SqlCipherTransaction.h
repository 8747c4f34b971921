#pragma once

class SqlCipherDatabase;

// A transaction on an open SqlCipherDatabase, which must outlive it. Rolled back on
// destruction unless committed; never throws. Failures leave the message in the database.
class SqlCipherTransaction {
public:
    explicit SqlCipherTransaction(SqlCipherDatabase& database) noexcept : m_database(&database) {}
    SqlCipherTransaction(const SqlCipherTransaction&) = delete;
    SqlCipherTransaction& operator=(const SqlCipherTransaction&) = delete;
    SqlCipherTransaction(SqlCipherTransaction&& other) noexcept;
    SqlCipherTransaction& operator=(SqlCipherTransaction&& other) noexcept;
    ~SqlCipherTransaction();

    bool begin();
    // Takes the write lock at once, so a second writer waits (busy timeout) at the start
    // instead of failing at its first write.
    bool beginImmediate();
    bool commit();
    // Undoes the open transaction, if any; quiet, since it runs on ways out of failures.
    void rollback() noexcept;

private:
    SqlCipherDatabase* m_database = nullptr;
    bool m_active = false;
};

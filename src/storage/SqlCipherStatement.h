#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

class SqlCipherDatabase;

// One prepared statement of an open SqlCipherDatabase, which must outlive it. Finalized on
// destruction; never throws. Failures return false (or Step::Error) with the engine's message.
class SqlCipherStatement {
public:
    enum class Step { Row, Done, Error };

    SqlCipherStatement() = default;
    SqlCipherStatement(const SqlCipherStatement&) = delete;
    SqlCipherStatement& operator=(const SqlCipherStatement&) = delete;
    SqlCipherStatement(SqlCipherStatement&&) noexcept = default;
    SqlCipherStatement& operator=(SqlCipherStatement&&) noexcept = default;
    ~SqlCipherStatement() = default;

    bool prepare(const SqlCipherDatabase& database, QStringView sql);

    // index counts from 1, as in SQL. The text is stored as UTF-8.
    bool bindText(int index, const QString& text);
    bool bindInt64(int index, qint64 value);
    bool bindDouble(int index, double value);
    bool bindNull(int index);

    Step step();
    // Ready to step again with new values (the bound ones stay until bound anew).
    bool reset();

    int columnCount() const;
    // The first column of that name, ignoring letter case as SQL does; -1 when there is none.
    int columnIndex(QStringView name) const;
    // The value's bytes as the engine gives text; empty for NULL.
    QByteArray columnBytes(int column) const;
    // Numbers as the engine converts them; 0 for NULL or a column out of range.
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    bool columnIsNull(int column) const;

    QString errorMessage() const { return m_errorMessage; }

private:
    void takeEngineError();
    bool bound(int rc);

    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const noexcept;
    };

    std::unique_ptr<sqlite3_stmt, Finalizer> m_handle;
    sqlite3* m_database = nullptr;
    QString m_errorMessage;
};

/*
 * Exercises the SQLCipher wrapper classes on database files and checks which calls fail, with
 * which message, and what is left on disk. init() supplies a new folder and path before each test
 * function and data row. Tests that need content call makeTable() first and then work through a
 * connection of their own. rowCount() counts through yet another connection, so it sees committed
 * rows only. On each keyed connection setKey() follows open() directly, before any SQL runs.
 */
#include "storage/SqlCipherDatabase.h"
#include "storage/SqlCipherStatement.h"
#include "storage/SqlCipherTransaction.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

#include <sqlite3.h>

namespace {

constexpr char kKey[] = "a key for these tests";

} // namespace

class tst_SqlCipherDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function and each data row, so no test sees the database
    // of another.
    void init();

    void wrongKeyShowsAtOnce_data();
    void wrongKeyShowsAtOnce();
    void readOnlyNeverCreates();
    void refusesPathsThatAreNotAbsolute_data();
    void refusesPathsThatAreNotAbsolute();
    void transactionRollsBackUnlessCommitted_data();
    void transactionRollsBackUnlessCommitted();
    void movedTransactionRollsBackOnce();
    void closeReportsAStatementStillOpen();
    void statementReportsEngineErrors();

private:
    // A keyed database with an empty table t (v TEXT) at m_path.
    void makeTable();
    // Returns -1 when opening, keying or querying fails, a value that no real count can equal.
    qint64 rowCount();

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
};

void tst_SqlCipherDatabase::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which deletes its directory
    // with the old database.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_path = m_folder->filePath(QStringLiteral("test.db"));
}

void tst_SqlCipherDatabase::makeTable()
{
    SqlCipherDatabase database;
    QVERIFY(database.open(m_path, SqlCipherDatabase::OpenMode::ReadWriteCreate));
    QVERIFY(database.setKey(QLatin1String(kKey)));
    QVERIFY(database.execute("CREATE TABLE t (v TEXT);"));
}

qint64 tst_SqlCipherDatabase::rowCount()
{
    SqlCipherDatabase database;
    if (!database.open(m_path, SqlCipherDatabase::OpenMode::ReadOnly)
        || !database.setKey(QLatin1String(kKey)))
        return -1;
    SqlCipherStatement count;
    if (!count.prepare(database, u"SELECT count(*) FROM t")
        || count.step() != SqlCipherStatement::Step::Row)
        return -1;
    // The count arrives as text, so the bytes "2" become the number 2.
    return count.columnBytes(0).toLongLong();
}

void tst_SqlCipherDatabase::wrongKeyShowsAtOnce_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expectedMessage");

    // The engine's own words for the code, which SQLite changed over the years.
    QTest::newRow("another key") << QStringLiteral("another key")
                                 << QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB));
    // An empty key never reaches the point of a failed read: the expected text is a message of its
    // own, not one of the engine's result strings.
    QTest::newRow("empty key") << QString() << QStringLiteral("empty key");
}

void tst_SqlCipherDatabase::wrongKeyShowsAtOnce()
{
    QFETCH(QString, key);
    QFETCH(QString, expectedMessage);
    makeTable();

    SqlCipherDatabase database;
    QVERIFY(database.open(m_path, SqlCipherDatabase::OpenMode::ReadOnly));
    // SQLCipher accepts any key when it is set and notices a wrong one only at the first read.
    // Expecting setKey() itself to fail therefore requires it to read from the file before it
    // returns.
    QVERIFY(!database.setKey(key));
    QCOMPARE(database.errorMessage(), expectedMessage);
}

void tst_SqlCipherDatabase::readOnlyNeverCreates()
{
    SqlCipherDatabase database;
    QVERIFY(!database.open(m_path, SqlCipherDatabase::OpenMode::ReadOnly));
    QCOMPARE(database.errorMessage(), QStringLiteral("unable to open database file"));
    QVERIFY(!database.isOpen());
    QVERIFY(!QFileInfo::exists(m_path));

    // ReadWrite without Create must not make the file either. The same object is used again, so a
    // failed open must leave it fit for another try.
    QVERIFY(!database.open(m_path, SqlCipherDatabase::OpenMode::ReadWrite));
    QVERIFY(!QFileInfo::exists(m_path));
}

void tst_SqlCipherDatabase::refusesPathsThatAreNotAbsolute_data()
{
    QTest::addColumn<QString>("path");
    // SQLite gives an empty name a private temporary database, and can take a name beginning with
    // "file:" as a URI with options. A relative name would depend on the working directory.
    QTest::newRow("empty, a private temporary database") << QString();
    QTest::newRow("relative") << QStringLiteral("test.db");
    QTest::newRow("URI") << QStringLiteral("file:test.db?mode=memory");
}

void tst_SqlCipherDatabase::refusesPathsThatAreNotAbsolute()
{
    QFETCH(QString, path);
    SqlCipherDatabase database;
    QVERIFY(!database.open(path, SqlCipherDatabase::OpenMode::ReadWriteCreate));
    QCOMPARE(database.errorMessage(), QStringLiteral("not an absolute file path"));
    QVERIFY(!QFileInfo::exists(path));
}

void tst_SqlCipherDatabase::transactionRollsBackUnlessCommitted_data()
{
    QTest::addColumn<bool>("commit");
    QTest::addColumn<qint64>("expectedRows");
    QTest::newRow("committed") << true << qint64(1);
    QTest::newRow("left without commit") << false << qint64(0);
}

void tst_SqlCipherDatabase::transactionRollsBackUnlessCommitted()
{
    QFETCH(bool, commit);
    QFETCH(qint64, expectedRows);
    makeTable();
    {
        SqlCipherDatabase database;
        QVERIFY(database.open(m_path, SqlCipherDatabase::OpenMode::ReadWrite));
        QVERIFY(database.setKey(QLatin1String(kKey)));
        // In the row without commit, leaving this block is all that ends the transaction, so the
        // expected 0 rows depend on the destructor rolling back.
        SqlCipherTransaction transaction(database);
        QVERIFY(transaction.begin());
        QVERIFY(database.execute("INSERT INTO t VALUES ('row');"));
        if (commit)
            QVERIFY(transaction.commit());
        // The transaction ends before the database closes.
    }
    QCOMPARE(rowCount(), expectedRows);
}

void tst_SqlCipherDatabase::movedTransactionRollsBackOnce()
{
    makeTable();
    SqlCipherDatabase database;
    QVERIFY(database.open(m_path, SqlCipherDatabase::OpenMode::ReadWrite));
    QVERIFY(database.setKey(QLatin1String(kKey)));
    {
        SqlCipherTransaction first(database);
        QVERIFY(first.begin());
        QVERIFY(database.execute("INSERT INTO t VALUES ('row');"));
        // From here both objects exist and both are destroyed at the end of the block. Only second
        // may act on the transaction; a rollback by first would lose the row or disturb a later
        // transaction.
        SqlCipherTransaction second = std::move(first);
        QVERIFY(!first.commit()); // moved from: owns nothing
        QVERIFY(second.commit());
    }
    // A committed transaction moved away must not roll back the next one either.
    {
        SqlCipherTransaction third(database);
        // SQLite does not nest BEGIN, so this also fails if the earlier transaction was left open.
        QVERIFY(third.begin());
        QVERIFY(database.execute("INSERT INTO t VALUES ('row');"));
        QVERIFY(third.commit());
    }
    QVERIFY(database.close());
    // One row was committed through second and one through third, hence 2.
    QCOMPARE(rowCount(), qint64(2));
}

void tst_SqlCipherDatabase::closeReportsAStatementStillOpen()
{
    makeTable();
    SqlCipherDatabase database;
    QVERIFY(database.open(m_path, SqlCipherDatabase::OpenMode::ReadOnly));
    QVERIFY(database.setKey(QLatin1String(kKey)));
    {
        SqlCipherStatement statement;
        QVERIFY(statement.prepare(database, u"SELECT * FROM t"));
        // Preparing is enough to hold the connection; the statement was never stepped. The refused
        // close must leave the database open and usable.
        QVERIFY(!database.close());
        QVERIFY(database.isOpen());
        QVERIFY(database.errorMessage().contains(QLatin1String("unfinalized")));
    }
    // The statement was destroyed with the block above, so the same call now succeeds.
    QVERIFY(database.close());
    QVERIFY(!database.isOpen());
}

void tst_SqlCipherDatabase::statementReportsEngineErrors()
{
    makeTable();
    SqlCipherDatabase database;
    QVERIFY(database.open(m_path, SqlCipherDatabase::OpenMode::ReadWrite));
    QVERIFY(database.setKey(QLatin1String(kKey)));

    SqlCipherStatement statement;
    QVERIFY(!statement.prepare(database, u"SELECT * FROM missing"));
    QCOMPARE(statement.errorMessage(), QStringLiteral("no such table: missing"));
    // SQLite compiles text holding only a comment without an error but yields no statement, so the
    // wrapper has to report this case itself. Stepping afterwards must give Error too.
    QVERIFY(!statement.prepare(database, u"  -- nothing"));
    QCOMPARE(statement.errorMessage(), QStringLiteral("empty statement"));
    QCOMPARE(statement.step(), SqlCipherStatement::Step::Error);

    QVERIFY(statement.prepare(database, u"INSERT INTO t VALUES (?1)"));
    // Parameters are numbered from 1 and the statement has only ?1, so index 2 is out of range.
    QVERIFY(!statement.bindText(2, QStringLiteral("x")));
    QCOMPARE(statement.errorMessage(), QString::fromUtf8(sqlite3_errstr(SQLITE_RANGE)));

    // The index is created after the INSERT was prepared, and the first 'x' is stored here. The
    // prepared statement must still run against the changed schema, where its own 'x' is the
    // duplicate.
    QVERIFY(database.execute("CREATE UNIQUE INDEX one ON t (v); INSERT INTO t VALUES ('x');"));
    QVERIFY(statement.bindText(1, QStringLiteral("x")));
    QCOMPARE(statement.step(), SqlCipherStatement::Step::Error);
    QCOMPARE(statement.errorMessage(), QStringLiteral("UNIQUE constraint failed: t.v"));
}

QTEST_GUILESS_MAIN(tst_SqlCipherDatabase)
#include "tst_sqlcipherdatabase.moc"

#include "storage/SqlCipherDatabase.h"
#include "storage/TestDataFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <optional>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Files made on purpose to harm whoever opens them. The key of test data files ships with
// every build, so anyone can make a file that decrypts into any database: opening one
// must end, fail cleanly, and change nothing.
class TestCraftedFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void craftedFileOpensSafely_data();
    void craftedFileOpensSafely();

private:
    QTemporaryDir m_dir;
};

namespace {

using Status = TestDataFile::OpenResult::Status;

// The longest an open may take here; an honest file of any size opens far sooner.
constexpr int kOpenLimitMs = 20000;

struct Outcome {
    Status status = Status::Failed;
    QString message;
    QString lan;
};

// Opens path in a child process, so that an open that never ends can be stopped and
// reported instead of hanging the test. None when the child was still busy at the limit
// or died.
std::optional<Outcome> openInChild(const QString& path, const QString& key)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const auto result = TestDataFile::open(path, key);
        const QByteArray report = QByteArray::number(int(result.status)) + '\n'
                                  + result.message.toUtf8() + '\n' + result.lan.toUtf8();
        qsizetype written = 0;
        while (written < report.size()) {
            const ssize_t n = ::write(fds[1], report.constData() + written, size_t(report.size() - written));
            if (n <= 0)
                break;
            written += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray report;
    pollfd waiting{fds[0], POLLIN, 0};
    bool ended = false;
    QElapsedTimer clock;
    clock.start();
    while (!ended && clock.elapsed() < kOpenLimitMs) {
        if (::poll(&waiting, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            ended = true;
        else
            report.append(buffer, n);
    }
    ::close(fds[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const QList<QByteArray> parts = report.split('\n');
    if (parts.size() < 3)
        return std::nullopt;
    return Outcome{Status(parts[0].toInt()), QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2])};
}

QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestCraftedFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
}

void TestCraftedFile::craftedFileOpensSafely_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("lan");

    const QString interrupted = QStringLiteral("DB Error: interrupted");
    // A view runs its maker's query on every read: here ones that never end, or not for
    // a very long time.
    QTest::newRow("view over an endless query")
        << QByteArray("CREATE VIEW dati AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                      "SELECT count(*) AS lan, 'x' AS wan FROM n;")
        << int(Status::Failed) << interrupted << QString();
    QTest::newRow("view over a huge join")
        << QByteArray("CREATE TABLE t (x);"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 1000) "
                      "INSERT INTO t SELECT i FROM n;"
                      "CREATE VIEW DATI AS SELECT count(*) AS lan, 1 AS wan FROM t a, t b, t c, t d;")
        << int(Status::Failed) << interrupted << QString();
    // A view that ends reads like a table.
    QTest::newRow("view over a table")
        << QByteArray("CREATE TABLE t (a TEXT, b TEXT); INSERT INTO t VALUES ('1', '2');"
                      "CREATE VIEW dati AS SELECT a AS lan, b AS wan FROM t;")
        << int(Status::Ok) << QString() << QStringLiteral("1");
    // A table in write-ahead-log mode must open without creating its log files.
    QTest::newRow("write-ahead log")
        << QByteArray("PRAGMA journal_mode=WAL; CREATE TABLE dati (lan TEXT, wan TEXT);"
                      "INSERT INTO dati VALUES ('wal lan', 'wal wan');")
        << int(Status::Ok) << QString() << QStringLiteral("wal lan");
    // An ordinary table with extras that a read never runs.
    QTest::newRow("table with a trigger and an index")
        << QByteArray("CREATE TABLE dati (lan TEXT, wan TEXT); CREATE INDEX i ON dati (lan);"
                      "CREATE TRIGGER t AFTER INSERT ON dati BEGIN SELECT 1; END;"
                      "INSERT INTO dati VALUES ('a', 'b');")
        << int(Status::Ok) << QString() << QStringLiteral("a");
}

void TestCraftedFile::craftedFileOpensSafely()
{
    QFETCH(QByteArray, sql);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, lan);

    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/crafted.vnq");
    const QString key = TestDataFile::fileKey();
    {
        SqlCipherDatabase database;
        QVERIFY(database.open(path, SqlCipherDatabase::OpenMode::ReadWriteCreate));
        QVERIFY2(database.setKey(key), qPrintable(database.errorMessage()));
        QVERIFY2(database.execute(sql), qPrintable(database.errorMessage()));
        QVERIFY2(database.close(), qPrintable(database.errorMessage()));
    }
    const QStringList before = listing(folder);
    const QByteArray bytes = readAll(path);

    const auto outcome = openInChild(path, key);
    QVERIFY2(outcome.has_value(), "opening the file did not end");
    QCOMPARE(outcome->message, message);
    QCOMPARE(int(outcome->status), status);
    QCOMPARE(outcome->lan, lan);
    QCOMPARE(listing(folder), before);
    QCOMPARE(readAll(path), bytes);
}

QTEST_GUILESS_MAIN(TestCraftedFile)
#include "tst_craftedfile.moc"

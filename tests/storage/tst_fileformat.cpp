#include "SqlCipherPages.h"
#include "storage/HistoryStore.h"
#include "storage/PageOneCheck.h"
#include "storage/TestDataFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

// Debian 12 ships SQLCipher 3 and Debian 13 SQLCipher 4, whose defaults differ. Test data
// files and the history keep SQLCipher 3's format on both: every page of a write has its
// shape, and files written by the program on each release open on the other. The fixtures in
// data/ were written with make_release_fixtures.sh on each release.
class TestFileFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyWriteHasSqlCipher3Pages();
    void filesFromEveryReleaseOpen_data();
    void filesFromEveryReleaseOpen();
    void historiesFromEveryReleaseOpenAndGrow_data();
    void historiesFromEveryReleaseOpenAndGrow();

private:
    QTemporaryDir m_dir;
};

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(VANTREL_TEST_DATA "/") + name;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every page decrypts under SQLCipher 3's settings into a plain SQLite image.
void verifySqlCipher3(const QString& path)
{
    const QByteArray bytes = readAll(path);
    QVERIFY2(!bytes.isEmpty(), qPrintable(path));
    QCOMPARE(bytes.size() % SqlCipherSettings::kPageSize, 0);
    QCOMPARE(PageOneCheck::check(path, TestDataFile::fileKey()), PageOneCheck::Outcome::Sound);
    const std::optional<QByteArray> plain = SqlCipherPages::decrypt(bytes, TestDataFile::fileKey());
    QVERIFY2(plain.has_value(), "a page fails SQLCipher 3's HMAC");
    QVERIFY(SqlCipherPages::isPlainImage(*plain));
}

// What make_release_fixtures.sh has the fake ping print: ten pings a side, the Remote side
// losing its 4th and 9th.
void verifyOutputs(const QString& lan, const QString& wan)
{
    QCOMPARE(lan.count(QStringLiteral("time=0.612 ms")), 10);
    QVERIFY2(wan.contains(QStringLiteral("no answer yet for icmp_seq=4\n")), qPrintable(wan));
    QVERIFY(wan.contains(QStringLiteral("no answer yet for icmp_seq=9")));
    QCOMPARE(wan.count(QStringLiteral(" ms\n")) + wan.endsWith(QStringLiteral(" ms")), 8);
}

} // namespace

void TestFileFormat::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("system"))));
}

void TestFileFormat::everyWriteHasSqlCipher3Pages()
{
    const QString file = m_dir.filePath(QStringLiteral("written.vnq"));
    const auto saved =
        TestDataFile::save(file, QStringLiteral("PING 192.0.2.1"),
                           QStringLiteral("PING 192.0.2.80"), TestDataFile::fileKey());
    QVERIFY2(saved.ok(), qPrintable(saved.message()));
    verifySqlCipher3(file);

    const QString history = m_dir.filePath(QStringLiteral("written-history.db"));
    HistoryStore store(history, TestDataFile::fileKey(), HistoryStore::defaultKeep());
    HistoryRecord record;
    record.started = QDateTime(QDate(2026, 12, 14), QTime(20, 15), QTimeZone::utc());
    record.level = QStringLiteral("fast");
    record.lan = QStringLiteral("PING 192.0.2.1");
    record.wan = QStringLiteral("PING 192.0.2.80");
    for (int i = 0; i < 3; ++i) {
        const HistoryRecordResult result = store.record(record);
        QVERIFY2(result.ok, qPrintable(result.message));
    }
    verifySqlCipher3(history);
}

void TestFileFormat::filesFromEveryReleaseOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("written on Debian 12") << QStringLiteral("debian12.vnq");
    QTest::newRow("written on Debian 13") << QStringLiteral("debian13.vnq");
}

void TestFileFormat::filesFromEveryReleaseOpen()
{
    QFETCH(QString, name);
    verifySqlCipher3(fixture(name));
    const TestDataFile::OpenResult opened =
        TestDataFile::open(fixture(name), TestDataFile::fileKey());
    QVERIFY2(opened.status == TestDataFile::OpenResult::Status::Ok, qPrintable(opened.reason));
    verifyOutputs(opened.lan, opened.wan);
    QVERIFY(!opened.context.isEmpty());
}

void TestFileFormat::historiesFromEveryReleaseOpenAndGrow_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("kept on Debian 12") << QStringLiteral("debian12-history.db");
    QTest::newRow("kept on Debian 13") << QStringLiteral("debian13-history.db");
}

void TestFileFormat::historiesFromEveryReleaseOpenAndGrow()
{
    QFETCH(QString, name);
    verifySqlCipher3(fixture(name));
    // A history is opened for writing: work on a copy.
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    QVERIFY(QFile::copy(fixture(name), path));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    HistoryStore store(path, TestDataFile::fileKey(), HistoryStore::defaultKeep());
    const QList<HistoryEntry> kept = store.list();
    QVERIFY2(store.errorMessage().isEmpty(), qPrintable(store.errorMessage()));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().level, QStringLiteral("very-fast"));
    const std::optional<HistoryEntry> entry = store.entry(kept.first().id);
    QVERIFY(entry);
    verifyOutputs(entry->lan, entry->wan);

    // This release records into the other's history, and the file keeps its format.
    HistoryRecord record = *entry;
    record.started = record.started.addDays(1);
    const HistoryRecordResult result = store.record(record);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(store.list().size(), 2);
    QVERIFY(result.notice.isEmpty());
    QVERIFY(store.takeNotice().isEmpty());
    verifySqlCipher3(path);
}

QTEST_GUILESS_MAIN(TestFileFormat)
#include "tst_fileformat.moc"

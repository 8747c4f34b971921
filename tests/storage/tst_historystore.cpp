/*
 * Drives the history store on a real encrypted file in a temporary folder that is new for each
 * test and each data row. Records start at a fixed time plus whole hours, so the expected contents
 * can be written as short lists of hours. The store answers in three ways that the tests keep
 * apart: a result or return value, an error message for what failed, and a notice, handed out
 * once, for a damaged file that was moved aside. The concurrent tests gather plain values in their
 * threads or processes and check them on the main thread after those have ended.
 */
#include "storage/HistoryStore.h"
#include "storage/SqlCipherDatabase.h"
#include "storage/TestDataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <thread>

using FixtureBuilder = std::function<void(const QString& path)>;
// A test data column needs a type the meta-type system knows. These builders return nothing, so a
// failed check inside one shows up through QTest::currentTestFailed().
Q_DECLARE_METATYPE(FixtureBuilder)

// The history: what a record keeps, the newest first, retention, removal, two writers at
// once (threads and processes), and a damaged file moved aside with one notice.
class TestHistoryStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void recordKeepsEverything();
    void listIsNewestFirstAndFilters();
    void forEachReadsInOrder_data();
    void forEachReadsInOrder();
    void retentionGoesByStartNotByRecording();
    void retentionRemovesTheOldest_data();
    void retentionRemovesTheOldest();
    void keepSetting_data();
    void keepSetting();
    void removeTakesOnlyThoseIds();
    void providerSideIsKeptWithItsTest();
    void idsAreNeverReused();
    void defaultPathFollowsXdgDataHome();
    void damagedFileIsMovedAsideOnce_data();
    void damagedFileIsMovedAsideOnce();
    void damageFoundByListIsToldOnce();
    void damageInsideIsFoundWhenRead_data();
    void damageInsideIsFoundWhenRead();
    void failureIsReportedNotThrown_data();
    void failureIsReportedNotThrown();
    void concurrentWritersInProcess();
    void concurrentWritersInProcesses();
    void anotherWritersLockIsWaitedFor();

private:
    // The Vantrel folder is not made here: in a new temporary folder the first record has to make
    // it. The path follows m_dir, so it changes with each test.
    QString historyPath() const { return m_dir->filePath(QStringLiteral("Vantrel/history.db")); }
    std::unique_ptr<QTemporaryDir> m_dir;
    // Qt reads the configuration folder once per process: one for the whole suite.
    QTemporaryDir m_config;
};

namespace {

constexpr char kKey[] = "a key for these tests";
// For a history that is sound in itself but cannot be read with kKey.
constexpr char kOtherKey[] = "another key";

// The network name holds a quote, a piece of SQL and a letter beyond ASCII. It comes back
// unchanged only if values are bound rather than pasted into a statement, and if the text keeps
// its encoding.
HistoryRecord sampleRecord(qint64 startedMs, const QString& verdict = QStringLiteral("Clean."))
{
    HistoryRecord record;
    record.started = QDateTime::fromMSecsSinceEpoch(startedMs, QTimeZone::utc());
    record.ended = record.started.addSecs(100);
    record.level = QStringLiteral("fast");
    record.context = {{QStringLiteral("interface"), QStringLiteral("wlp2s0")},
                      {QStringLiteral("medium"), QStringLiteral("Wi-Fi")},
                      {QStringLiteral("signal_dbm"), QStringLiteral("-67")},
                      {QStringLiteral("ssid"), QStringLiteral("caf\u00e9 '); DROP TABLE tests; --")}};
    record.lan = QStringLiteral("64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=0.4 ms");
    record.wan = QStringLiteral("[1765660800.000001] no answer yet for icmp_seq=1\n"
                                "64 bytes from 192.0.2.9: icmp_seq=2 ttl=57 time=21.5 ms");
    // The figures agree with the outputs above: one of two remote pings unanswered is 50 percent,
    // and 21.5 ms is the one time there is.
    record.lanLossPercent = 0.0;
    record.lanMedianMs = 0.4;
    record.remoteLossPercent = 50.0;
    record.remoteMedianMs = 21.5;
    record.summary = QStringLiteral("LAN: 1 (PL:0-MAX:0.4-MIN:0.4-MED:0.4) - Remote: 2 (...)");
    record.verdictKind = QStringLiteral("remote-loss");
    record.verdict = verdict;
    record.figures = "{\"lanTested\":true}";
    return record;
}

constexpr qint64 kDay1 = 1765580400000; // 2025-12-12T23:00:00Z
// In milliseconds, as kDay1 is. One hour after kDay1 is already the next day in UTC.
constexpr qint64 kHour = 3600 * 1000;

// Makes the folder first, since tests call this before any store has run. The result of mkpath is
// not looked at; a missing folder shows when the file is opened.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files beside the history whose names say they were moved aside.
QStringList damagedFiles(const QString& historyPath)
{
    const QFileInfo info(historyPath);
    return info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

} // namespace

void TestHistoryStore::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Both the user's folder and the system's are redirected, so that no setting of the machine
    // running the tests reaches keepSetting().
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("user"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_config.filePath(QStringLiteral("system"))));
}

void TestHistoryStore::init()
{
    // Runs before each test function and each data row. The assignment deletes the previous folder
    // with everything in it, so no store may still be using that one.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHistoryStore::recordKeepsEverything()
{
    HistoryStore store(historyPath(), QLatin1String(kKey), 10);
    const HistoryRecord record = sampleRecord(kDay1);
    const HistoryRecordResult result = store.record(record);
    QVERIFY2(result.ok, qPrintable(result.message));
    QVERIFY(result.message.isEmpty());
    QVERIFY(result.notice.isEmpty());

    const std::optional<HistoryEntry> entry = store.entry(result.id);
    QVERIFY2(entry, qPrintable(store.errorMessage()));
    QCOMPARE(entry->id, result.id);
    QCOMPARE(entry->started, record.started);
    QCOMPARE(entry->ended, record.ended);
    QCOMPARE(entry->level, record.level);
    QCOMPARE(entry->stopped, false);
    QCOMPARE(entry->context, record.context);
    QCOMPARE(entry->lan, record.lan);
    QCOMPARE(entry->wan, record.wan);
    QCOMPARE(entry->lanLossPercent, record.lanLossPercent);
    QCOMPARE(entry->lanMedianMs, record.lanMedianMs);
    QCOMPARE(entry->remoteLossPercent, record.remoteLossPercent);
    QCOMPARE(entry->remoteMedianMs, record.remoteMedianMs);
    QCOMPARE(entry->summary, record.summary);
    QCOMPARE(entry->verdictKind, record.verdictKind);
    QCOMPARE(entry->verdict, record.verdict);
    QCOMPARE(entry->figures, record.figures);
    QCOMPARE(entry->contextValue(QStringLiteral("medium")), QStringLiteral("Wi-Fi"));

    // A side without figures stays without, a stopped test stays stopped.
    HistoryRecord stopped = sampleRecord(kDay1 + kHour);
    stopped.stopped = true;
    // Figures that were never measured have to come back unset and not as 0, which would read as a
    // perfect result. The remote loss stays set, to show that one missing figure does not take the
    // others with it.
    stopped.lanLossPercent.reset();
    stopped.lanMedianMs.reset();
    stopped.remoteMedianMs.reset();
    stopped.ended = QDateTime();
    const HistoryRecordResult second = store.record(stopped);
    QVERIFY2(second.ok, qPrintable(second.message));
    const std::optional<HistoryEntry> read = store.entry(second.id);
    QVERIFY(read);
    QVERIFY(read->stopped);
    QVERIFY(!read->lanLossPercent);
    QVERIFY(!read->lanMedianMs);
    QVERIFY(!read->remoteMedianMs);
    QVERIFY(!read->ended.isValid());
    QCOMPARE(read->remoteLossPercent, std::optional<double>(50.0));

    // An id that is not there gives no entry and no error: the message stays empty, which tells it
    // from a failed read.
    QVERIFY(!store.entry(second.id + 100));
    QCOMPARE(store.errorMessage(), QString());

    // Owner-only: it says where and how this machine was connected.
    QCOMPARE(QFileInfo(historyPath()).permissions() & 0x0077, QFileDevice::Permissions());
    // Encrypted from its first byte.
    QVERIFY(!readFile(historyPath()).startsWith("SQLite format 3"));
    // The interface name from the record's context would stand in the file as readable text if the
    // pages were not encrypted.
    QVERIFY(!readFile(historyPath()).contains("wlp2s0"));
}

void TestHistoryStore::listIsNewestFirstAndFilters()
{
    HistoryStore store(historyPath(), QLatin1String(kKey), 10);
    // Recorded out of order: the list goes by start.
    for (const qint64 started : {kDay1 + 2 * kHour, kDay1, kDay1 + 5 * kHour, kDay1 + kHour})
        QVERIFY(store.record(sampleRecord(started, QString::number(started))).ok);

    const QList<HistoryEntry> all = store.list();
    QCOMPARE(store.errorMessage(), QString());
    QList<qint64> starts;
    for (const HistoryEntry& entry : all) {
        starts.append(entry.started.toMSecsSinceEpoch());
        QVERIFY(entry.lan.isEmpty()); // the list leaves the outputs to entry()
        QVERIFY(entry.wan.isEmpty());
        // Each verdict was recorded as the test's own start time, so an entry put together from
        // two different rows would be noticed here.
        QCOMPARE(entry.verdict, QString::number(starts.last()));
    }
    QCOMPARE(starts, (QList<qint64>{kDay1 + 5 * kHour, kDay1 + 2 * kHour, kDay1 + kHour, kDay1}));

    // The bound is inclusive: of the starts at hours 0, 1, 2 and 5, asking from hour 1 gives
    // three, and hour 1 itself is the last.
    const QList<HistoryEntry> since =
        store.list(QDateTime::fromMSecsSinceEpoch(kDay1 + kHour, QTimeZone::utc()));
    QCOMPARE(since.size(), 3);
    QCOMPARE(since.last().started.toMSecsSinceEpoch(), kDay1 + kHour);
    // A time after the last start gives an empty list, which is not an error.
    QVERIFY(store.list(QDateTime::fromMSecsSinceEpoch(kDay1 + 6 * kHour, QTimeZone::utc())).isEmpty());
    QCOMPARE(store.errorMessage(), QString());
}

void TestHistoryStore::forEachReadsInOrder_data()
{
    QTest::addColumn<bool>("oldestFirst");
    QTest::addColumn<int>("sinceHour"); // -1: no since
    QTest::addColumn<int>("stopAfter"); // entries taken before asking to stop; 0: all
    QTest::addColumn<QList<int>>("hours");

    QTest::newRow("newest first") << false << -1 << 0 << QList<int>{5, 2, 1, 0};
    QTest::newRow("oldest first") << true << -1 << 0 << QList<int>{0, 1, 2, 5};
    QTest::newRow("oldest first since") << true << 1 << 0 << QList<int>{1, 2, 5};
    QTest::newRow("newest first since") << false << 2 << 0 << QList<int>{5, 2};
    // The entry at which the callback asks to stop has been handed over already, so a stop after
    // two leaves hours 5 and 2.
    QTest::newRow("stopped early") << false << -1 << 2 << QList<int>{5, 2};
    QTest::newRow("nothing since") << true << 6 << 0 << QList<int>{};
}

void TestHistoryStore::forEachReadsInOrder()
{
    QFETCH(bool, oldestFirst);
    QFETCH(int, sinceHour);
    QFETCH(int, stopAfter);
    QFETCH(QList<int>, hours);

    HistoryStore store(historyPath(), QLatin1String(kKey), 10);
    // Hour 2 is the one test recorded with a provider's side; the callback below relies on that.
    HistoryRecord withHop = sampleRecord(kDay1 + 2 * kHour, QStringLiteral("2"));
    withHop.provider = TestDataFile::SavedProvider{QStringLiteral("203.0.113.2"),
                                                   QStringLiteral("64 bytes from 203.0.113.2"), 0,
                                                   QString()};
    for (const int hour : {2, 0, 5, 1})
        QVERIFY(store.record(hour == 2 ? withHop : sampleRecord(kDay1 + hour * kHour)).ok);

    std::optional<QDateTime> since;
    if (sinceHour >= 0)
        since = QDateTime::fromMSecsSinceEpoch(kDay1 + sinceHour * kHour, QTimeZone::utc());
    // Each row is read twice, first without the outputs and then with them; the order and the
    // number of entries must not depend on it.
    for (const bool withOutputs : {false, true}) {
        QList<int> seen;
        const bool read = store.forEach(
            since, oldestFirst ? HistoryStore::Order::OldestFirst : HistoryStore::Order::NewestFirst,
            withOutputs, [&](const HistoryEntry& entry) {
                // Turns the start back into its hour: 7,200,000 ms after kDay1 is 2. The callback
                // has to return a bool, so it cannot use QVERIFY and returns false on a mismatch
                // instead.
                seen.append(int((entry.started.toMSecsSinceEpoch() - kDay1) / kHour));
                // The outputs and the provider's side come only when asked for.
                if (entry.lan.isEmpty() == withOutputs || entry.wan.isEmpty() == withOutputs)
                    return false;
                // The provider's side has to be there exactly when the outputs were asked for.
                if (seen.last() == 2 && entry.provider.has_value() != withOutputs)
                    return false;
                // With stopAfter at 2, the first entry gives 1 < 2 and reading goes on; the second
                // gives 2 < 2, which is false, and reading stops.
                return stopAfter == 0 || seen.size() < stopAfter;
            });
        // Being asked to stop is not a failure: forEach still returns true and leaves no error
        // message.
        QVERIFY(read);
        QCOMPARE(store.errorMessage(), QString());
        QCOMPARE(seen, hours);
    }
}

void TestHistoryStore::retentionGoesByStartNotByRecording()
{
    // Kept last but started first: at the limit, it is the one that goes.
    HistoryStore store(historyPath(), QLatin1String(kKey), 3);
    // Hour 1 comes fourth with room for three and is the oldest by start, so it is dropped at
    // once. Its record() still has to report success.
    for (const int hour : {5, 6, 7, 1})
        QVERIFY(store.record(sampleRecord(kDay1 + hour * kHour)).ok);
    QList<int> hours;
    for (const HistoryEntry& entry : store.list())
        hours.append(int((entry.started.toMSecsSinceEpoch() - kDay1) / kHour));
    QCOMPARE(hours, (QList<int>{7, 6, 5}));
}

void TestHistoryStore::retentionRemovesTheOldest_data()
{
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("recorded");
    QTest::addColumn<QList<int>>("kept"); // by hour of start, newest first

    QTest::newRow("under the limit") << 5 << 3 << QList<int>{2, 1, 0};
    QTest::newRow("at the limit") << 3 << 3 << QList<int>{2, 1, 0};
    QTest::newRow("one over") << 3 << 4 << QList<int>{3, 2, 1};
    // Four tests are recorded at hours 0 to 3, and each new one pushes out the one before it.
    QTest::newRow("keep one") << 1 << 4 << QList<int>{3};
}

void TestHistoryStore::retentionRemovesTheOldest()
{
    QFETCH(int, keep);
    QFETCH(int, recorded);
    QFETCH(QList<int>, kept);

    HistoryStore store(historyPath(), QLatin1String(kKey), keep);
    for (int hour = 0; hour < recorded; ++hour)
        QVERIFY(store.record(sampleRecord(kDay1 + hour * kHour)).ok);
    QList<int> hours;
    for (const HistoryEntry& entry : store.list())
        hours.append(int((entry.started.toMSecsSinceEpoch() - kDay1) / kHour));
    QCOMPARE(hours, kept);

    // A store that keeps more later keeps what is there.
    HistoryStore larger(historyPath(), QLatin1String(kKey), keep + 10);
    // The limit belongs to the store that records and is not kept in the file. With keep at 3 and
    // hours 3, 2 and 1 left, a store with a limit of 13 adds hour 100 and has four.
    QVERIFY(larger.record(sampleRecord(kDay1 + 100 * kHour)).ok);
    QCOMPARE(larger.list().size(), kept.size() + 1);
}

void TestHistoryStore::keepSetting_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<int>("keep");

    // An empty conf means that no file is written at all, not that an empty one is.
    QTest::newRow("no file") << QByteArray() << HistoryStore::defaultKeep();
    QTest::newRow("set") << QByteArray("[history]\nkeep=25\n") << 25;
    QTest::newRow("spaces") << QByteArray("[history]\nkeep= 7 \n") << 7;
    // Zero, negative numbers and words all give the default, so a slip in the file cannot make the
    // store drop its tests.
    QTest::newRow("zero") << QByteArray("[history]\nkeep=0\n") << HistoryStore::defaultKeep();
    QTest::newRow("negative") << QByteArray("[history]\nkeep=-4\n") << HistoryStore::defaultKeep();
    QTest::newRow("not a number") << QByteArray("[history]\nkeep=lots\n")
                                  << HistoryStore::defaultKeep();
    // The same key under another section must not be picked up.
    QTest::newRow("another section")
        << QByteArray("[files]\nkeep=3\n") << HistoryStore::defaultKeep();
}

void TestHistoryStore::keepSetting()
{
    QFETCH(QByteArray, conf);
    QFETCH(int, keep);

    const QString file = m_config.filePath(QStringLiteral("user/Vantrel/vantrel.conf"));
    // The configuration folder lasts for the whole suite, so the file of the previous row has to
    // go, or the "no file" case could find one.
    QFile::remove(file);
    if (!conf.isEmpty())
        writeFile(file, conf);
    QCOMPARE(HistoryStore::keepSetting(), keep);
}

void TestHistoryStore::removeTakesOnlyThoseIds()
{
    HistoryStore store(historyPath(), QLatin1String(kKey), 10);
    QList<qint64> ids;
    for (int hour = 0; hour < 4; ++hour)
        ids.append(store.record(sampleRecord(kDay1 + hour * kHour)).id);
    // 9999 was never given out. An unknown id among the others is passed over and the call still
    // succeeds.
    QVERIFY2(store.remove({ids.at(0), ids.at(2), 9999}), qPrintable(store.errorMessage()));
    QList<qint64> left;
    for (const HistoryEntry& entry : store.list())
        left.append(entry.id);
    QCOMPARE(left, (QList<qint64>{ids.at(3), ids.at(1)}));
    // Removing nothing counts as success.
    QVERIFY(store.remove({}));
}

void TestHistoryStore::providerSideIsKeptWithItsTest()
{
    HistoryStore store(historyPath(), QLatin1String(kKey), 2);
    HistoryRecord withHop = sampleRecord(kDay1);
    withHop.provider = TestDataFile::SavedProvider{
        QStringLiteral("203.0.113.2"),
        QStringLiteral("no answer yet for icmp_seq=1\n64 bytes from 203.0.113.2: icmp_seq=2 ttl=63 time=8.5 ms"),
        1, QString()};
    HistoryRecord notFound = sampleRecord(kDay1 + kHour);
    // A provider that was not found is kept too: address and output are empty, and the sentence
    // says why.
    notFound.provider = TestDataFile::SavedProvider{{}, {}, 0, QStringLiteral("no hop between the router and the remote host answered")};
    const qint64 first = store.record(withHop).id;
    const qint64 second = store.record(notFound).id;
    const qint64 third = store.record(sampleRecord(kDay1 + 2 * kHour)).id;
    // A record that is kept has an id above zero, and later ones get higher ids.
    QVERIFY(first > 0 && second > first && third > second);

    // The oldest went with its hop; the others keep theirs, read with the outputs only.
    QVERIFY(!store.entry(first));
    QCOMPARE(store.entry(second)->provider, notFound.provider);
    QVERIFY(!store.entry(third)->provider);
    for (const HistoryEntry& entry : store.list())
        QVERIFY(!entry.provider);
    // This also makes room. The next record starts at kDay1, earlier than the third; with the
    // second still there it would be the oldest of three under a limit of two and would go at
    // once.
    QVERIFY(store.remove({second}));
    const qint64 fourth = store.record(withHop).id;
    QCOMPARE(store.entry(fourth)->provider, withHop.provider);
    QCOMPARE(store.entry(fourth)->wan, withHop.wan);
}

void TestHistoryStore::idsAreNeverReused()
{
    HistoryStore store(historyPath(), QLatin1String(kKey), 2);
    const qint64 first = store.record(sampleRecord(kDay1)).id;
    const qint64 second = store.record(sampleRecord(kDay1 + kHour)).id;
    // The highest id is the one to remove: SQLite by default gives a new row the highest id
    // present plus one, which would hand out this same id again. Whoever still holds the old id
    // would then get another test.
    QVERIFY(store.remove({second}));
    const qint64 third = store.record(sampleRecord(kDay1 + 2 * kHour)).id;
    QVERIFY(third > second);
    QVERIFY(second > first);
}

void TestHistoryStore::defaultPathFollowsXdgDataHome()
{
    const QString data = m_dir->filePath(QStringLiteral("data"));
    // The variable stays set for the rest of the process. The other tests pass their own path and
    // do not depend on it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    QCOMPARE(HistoryStore::defaultPath(), data + QStringLiteral("/Vantrel/history.db"));
}

void TestHistoryStore::damagedFileIsMovedAsideOnce_data()
{
    QTest::addColumn<FixtureBuilder>("damage");
    QTest::addColumn<QString>("reason");

    QTest::newRow("text") << FixtureBuilder([](const QString& path) {
        writeFile(path, QByteArray("not a database at all\n").repeated(100));
    }) << QStringLiteral("it is a text file");
    QTest::newRow("random bytes") << FixtureBuilder([](const QString& path) {
        // The size is a whole number of pages, so the file is not taken for one cut short. The
        // bytes are computed, not drawn at random: they start with 13 and 151, stay below 251 and
        // are the same on each run.
        QByteArray bytes(4096, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + 13) % 251);
        writeFile(path, bytes);
    }) << QStringLiteral("it cannot be decrypted with the configured key");
    QTest::newRow("short garbage") << FixtureBuilder([](const QString& path) {
        // Three control bytes and the eight characters of " garbage" make the 11 bytes named in
        // the reason.
        writeFile(path, QByteArray("\x01\x02\x03 garbage"));
    }) << QStringLiteral("it is cut short (11 bytes, not a whole number of pages)");
    QTest::newRow("plain database header") << FixtureBuilder([](const QString& path) {
        // The length is given because the header ends in a zero byte that a plain C string would
        // lose. 16 and 4080 bytes make 4096.
        writeFile(path, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
    }) << QStringLiteral("it is a database without encryption");
    QTest::newRow("another key") << FixtureBuilder([](const QString& path) {
        // A sound history under the wrong key looks just like noise, so the reason is the same as
        // for the random bytes.
        HistoryStore other(path, QLatin1String(kOtherKey), 10);
        QVERIFY(other.record(sampleRecord(kDay1)).ok);
    }) << QStringLiteral("it cannot be decrypted with the configured key");
    QTest::newRow("a test data file") << FixtureBuilder([](const QString& path) {
        // Saved with the right key, so it decrypts; what gives it away is that it holds no
        // history.
        QVERIFY(TestDataFile::save(path, QStringLiteral("lan"), QStringLiteral("wan"),
                                   QLatin1String(kKey))
                    .ok());
    }) << QStringLiteral("it holds no Vantrel history");
    QTest::newRow("wrong table") << FixtureBuilder([](const QString& path) {
        SqlCipherDatabase database;
        QVERIFY(database.open(path, SqlCipherDatabase::OpenMode::ReadWriteCreate));
        QVERIFY(database.setKey(QLatin1String(kKey)));
        // The key, the table's name and a version number are all there, so the columns are what
        // has to be looked at.
        QVERIFY(database.execute("CREATE TABLE tests (id INTEGER, what TEXT);"
                                 "PRAGMA user_version = 1;"));
        QVERIFY(database.close());
    }) << QStringLiteral("its table of tests is not one this program reads");
}

void TestHistoryStore::damagedFileIsMovedAsideOnce()
{
    QFETCH(FixtureBuilder, damage);
    QFETCH(QString, reason);

    // Made here for the builders that do not make the folder themselves.
    QDir().mkpath(QFileInfo(historyPath()).absolutePath());
    damage(historyPath());
    if (QTest::currentTestFailed())
        return;
    // Read before the store touches the file, to be compared with the file that was moved aside.
    const QByteArray damagedBytes = readFile(historyPath());

    HistoryStore store(historyPath(), QLatin1String(kKey), 10);
    // Damage does not make the call fail: the old file is moved, a new history is started and this
    // test goes into it.
    const HistoryRecordResult result = store.record(sampleRecord(kDay1 + kHour));
    QVERIFY2(result.ok, qPrintable(result.message));

    // Moved aside whole, under a name that says so, and said once.
    const QStringList aside = damagedFiles(historyPath());
    QCOMPARE(aside.size(), 1);
    const QString asidePath = QFileInfo(historyPath()).dir().filePath(aside.first());
    QCOMPARE(readFile(asidePath), damagedBytes);
    QCOMPARE(result.notice,
             QStringLiteral("The history file was damaged (%1); it was moved aside as %2 and a "
                            "new history was started.")
                 .arg(reason, QDir::toNativeSeparators(asidePath)));

    // The new history holds the test; nothing more is said or moved.
    const QList<HistoryEntry> entries = store.list();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().id, result.id);
    // The notice went out with the result of record(), so none is left to take.
    QCOMPARE(store.takeNotice(), QString());
    const HistoryRecordResult next = store.record(sampleRecord(kDay1 + 2 * kHour));
    QVERIFY(next.ok);
    QCOMPARE(next.notice, QString());
    // The same list of names as before shows that the second record moved nothing.
    QCOMPARE(damagedFiles(historyPath()), aside);
}

void TestHistoryStore::damageFoundByListIsToldOnce()
{
    writeFile(historyPath(), QByteArray(3000, 'x'));
    HistoryStore store(historyPath(), QLatin1String(kKey), 10);
    // A damaged file reads as an empty history with no error message. What happened is told by the
    // notice alone.
    QVERIFY(store.list().isEmpty());
    QCOMPARE(store.errorMessage(), QString());
    // Taking the notice clears it, so a second call returns an empty text.
    const QString notice = store.takeNotice();
    QVERIFY2(notice.startsWith(QStringLiteral("The history file was damaged")), qPrintable(notice));
    QCOMPARE(store.takeNotice(), QString());
    QCOMPARE(damagedFiles(historyPath()).size(), 1);
    // The store goes on working after the move, without being made anew.
    QVERIFY(store.record(sampleRecord(kDay1)).ok);
}

void TestHistoryStore::damageInsideIsFoundWhenRead_data()
{
    QTest::addColumn<bool>("byRecord");
    QTest::newRow("by list") << false;
    QTest::newRow("by record") << true;
}

void TestHistoryStore::damageInsideIsFoundWhenRead()
{
    QFETCH(bool, byRecord);

    // A sound first page (the schema) over damaged pages: only reading the entries finds it.
    HistoryStore store(historyPath(), QLatin1String(kKey), 100);
    for (int i = 0; i < 6; ++i)
        QVERIFY(store.record(sampleRecord(kDay1 + i * kHour)).ok);
    QByteArray bytes = readFile(historyPath());
    constexpr int kPage = 1024;
    // Makes sure that there are pages after the first for the loop to damage.
    QVERIFY(bytes.size() > 2 * kPage);
    // Starts at the second page and changes the middle byte of each one, at 1536, 2560 and so on.
    // XOR with a value other than zero always changes a byte, and SQLCipher then finds that the
    // page no longer matches its authentication code.
    for (qsizetype page = kPage; page < bytes.size(); page += kPage)
        bytes[page + kPage / 2] = char(bytes[page + kPage / 2] ^ 0x5a);
    writeFile(historyPath(), bytes);

    QString notice;
    if (byRecord) {
        const HistoryRecordResult result = store.record(sampleRecord(kDay1 + 10 * kHour));
        QVERIFY2(result.ok, qPrintable(result.message));
        notice = result.notice;
        // Just the new test is there; the six earlier ones went aside with the damaged file.
        QCOMPARE(store.list().size(), 1);
    } else {
        QVERIFY(store.list().isEmpty());
        QCOMPARE(store.errorMessage(), QString());
        notice = store.takeNotice();
    }
    QVERIFY2(notice.startsWith(QStringLiteral("The history file was damaged (the file is damaged (")),
             qPrintable(notice));
    QCOMPARE(damagedFiles(historyPath()).size(), 1);
}

void TestHistoryStore::failureIsReportedNotThrown_data()
{
    QTest::addColumn<FixtureBuilder>("obstacle");
    QTest::addColumn<QString>("words");

    // As root no permission stops a write: these obstacles hold for anyone.
    QTest::newRow("a file where the folder goes") << FixtureBuilder([](const QString& path) {
        // Puts a plain file under the name of the folder, so that the folder cannot be created.
        writeFile(QFileInfo(path).absolutePath(), "a file");
    }) << QStringLiteral("cannot be made");
    QTest::newRow("a folder where the file goes") << FixtureBuilder([](const QString& path) {
        QVERIFY(QDir().mkpath(path));
    }) << QStringLiteral("is not a regular file");
}

void TestHistoryStore::failureIsReportedNotThrown()
{
    QFETCH(FixtureBuilder, obstacle);
    QFETCH(QString, words);

    obstacle(historyPath());
    HistoryStore store(historyPath(), QLatin1String(kKey), 10);
    const HistoryRecordResult result = store.record(sampleRecord(kDay1));
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith(QStringLiteral("The history could not be written: ")),
             qPrintable(result.message));
    QVERIFY2(result.message.contains(words), qPrintable(result.message));
    // The same words are to be had from the result and from the store, so a caller may use either.
    QCOMPARE(store.errorMessage(), result.message);
    QVERIFY(store.list().isEmpty());
    // The failed read replaces the message of the failed write: it now says "read" where it said
    // "written".
    QVERIFY(store.errorMessage().startsWith(QStringLiteral("The history could not be read: ")));
    QVERIFY(!store.entry(1));
    QVERIFY(!store.remove({1}));
    // Nothing was moved aside: this is no damage.
    QVERIFY(damagedFiles(historyPath()).isEmpty());
}

void TestHistoryStore::concurrentWritersInProcess()
{
    constexpr int kWriters = 3;
    constexpr int kEach = 8;
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so the counts need no lock. They are checked after
    // the join, on the main thread.
    std::array<int, kWriters> written{};
    for (int writer = 0; writer < kWriters; ++writer) {
        threads.emplace_back([this, writer, &written] {
            // One store each, as a window and a terminal have.
            HistoryStore store(historyPath(), QLatin1String(kKey), 1000);
            for (int i = 0; i < kEach; ++i) {
                // Writer and step together give the hours 0 to 23, so no two tests start at the
                // same time. The limit of 1000 keeps retention from taking any of the 24 away.
                if (store.record(sampleRecord(kDay1 + (writer * kEach + i) * kHour)).ok)
                    ++written[writer];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const int count : written)
        QCOMPARE(count, kEach);
    HistoryStore store(historyPath(), QLatin1String(kKey), 1000);
    // Asks the file itself, since a count of successes would not show a test that another writer
    // had overwritten.
    QCOMPARE(store.list().size(), kWriters * kEach);
    QVERIFY(damagedFiles(historyPath()).isEmpty());
}

void TestHistoryStore::concurrentWritersInProcesses()
{
    constexpr int kEach = 6;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int writer = 0; writer < 3; ++writer) {
        auto process = std::make_unique<QProcess>();
        // What a writer says on its error channel goes straight to the test's own output. Standard
        // output stays captured, because the count is read from it.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(VANTREL_HISTORY_WRITER),
                       {historyPath(), QLatin1String(kKey), QString::number(kEach),
                        QString::number(writer)});
        writers.push_back(std::move(process));
    }
    // Waiting starts after all three were launched, so that they can run side by side.
    for (const auto& process : writers) {
        // Two minutes in place of Qt's usual thirty seconds, as the writers may have to wait for
        // each other.
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        // A writer prints how many records it got in, here "6" and a line break.
        QCOMPARE(process->readAllStandardOutput(), QByteArray::number(kEach) + '\n');
    }
    HistoryStore store(historyPath(), QLatin1String(kKey), 1000);
    QCOMPARE(store.list().size(), 3 * kEach);
    QVERIFY(damagedFiles(historyPath()).isEmpty());
}

// Something that writes the history without its lock file (an older build, a tool) holds the
// database's own lock for a while: every call waits for it as the busy time-out says, even
// the key's check, which is the first read.
void TestHistoryStore::anotherWritersLockIsWaitedFor()
{
    {
        // The block ends this store before the other connection asks for the exclusive lock.
        HistoryStore store(historyPath(), QLatin1String(kKey), 1000);
        QVERIFY(store.record(sampleRecord(kDay1)).ok);
    }
    std::atomic<bool> locked = false;
    std::atomic<bool> released = false;
    std::thread holder([&] {
        SqlCipherDatabase database;
        if (!database.open(historyPath(), SqlCipherDatabase::OpenMode::ReadWrite)
            || !database.setKey(QLatin1String(kKey)) || !database.execute("BEGIN EXCLUSIVE;")) {
            // Set on failure as well, or the main thread would wait for ever. released then stays
            // false, and the check of waited fails the test.
            locked = true;
            return;
        }
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        // Set before the commit and not after it: the reader can get through as soon as the lock
        // is gone, and might otherwise still see false although it had waited.
        released = true;
        database.execute("COMMIT;");
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    HistoryStore store(historyPath(), QLatin1String(kKey), 1000);
    const QList<HistoryEntry> kept = store.list();
    // Taken before the join. After it the flag would be true even if list() had not waited at all.
    const bool waited = released;
    // Comes before the checks, because a failed one returns from the test, and destroying a thread
    // that was not joined ends the program.
    holder.join();
    QVERIFY2(store.errorMessage().isEmpty(), qPrintable(store.errorMessage()));
    QVERIFY(waited);
    // The test recorded at the start is there: the lock was waited out and not mistaken for an
    // empty or damaged history.
    QCOMPARE(kept.size(), 1);
    const HistoryRecordResult result = store.record(sampleRecord(kDay1 + kHour));
    QVERIFY2(result.ok, qPrintable(result.message));
    QVERIFY(damagedFiles(historyPath()).isEmpty());
}

// Runs with a core application, so no display is needed.
QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_historystore.moc"

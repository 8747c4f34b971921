#include "storage/HistoryStore.h"
#include "storage/WatchStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

// Watches beside the history: kept as they go, read back with their minutes, numbered with
// the tests, retention, removal, and a damaged file moved aside.
class TestWatchStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void keptAsItGoes();
    void listIsNewestFirstAndFilters();
    void idsComeFromTheTestsNumbering();
    void aRemovedWatchStaysRemoved();
    void aMinuteWrittenAgainIsNeverReplaced();
    void retentionRemovesTheOldestWithTheirMinutes();
    void listingMakesNoFile();
    void damagedFileIsMovedAside();
    void damageSaysWhatTheFileIs_data();
    void damageSaysWhatTheFileIs();

private:
    QString watchesPath() const { return m_dir->filePath(QStringLiteral("Vantrel/watches.db")); }
    QString historyPath() const { return m_dir->filePath(QStringLiteral("Vantrel/history.db")); }
    WatchStore store(int keep = 10) const
    {
        return WatchStore(watchesPath(), historyPath(), QLatin1String(kKey), keep);
    }
    static constexpr char kKey[] = "a key for these tests";
    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_config;
};

namespace {

constexpr qint64 kDay1 = 1765580400000; // 2025-12-12T23:00:00Z
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

WatchEntry sampleWatch(qint64 startedMs, int minutes = 0)
{
    WatchEntry watch;
    watch.started = at(startedMs);
    watch.source = QStringLiteral("monitor");
    watch.summary = "{\"episodes\":[]}";
    for (int i = 0; i < minutes; ++i)
        watch.minutes.append({startedMs + i * kMinute, QByteArray::number(i)});
    if (minutes > 0)
        watch.ended = at(startedMs + minutes * kMinute);
    return watch;
}

// The two parts of a minute, side by side: what a merge kept is plain to see.
QByteArray joined(const QByteArray& kept, const QByteArray& added)
{
    return kept + '+' + added;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

HistoryRecord sampleTest(qint64 startedMs)
{
    HistoryRecord record;
    record.started = at(startedMs);
    record.level = QStringLiteral("fast");
    record.summary = QStringLiteral("LAN: 1");
    record.verdictKind = QStringLiteral("clean");
    record.verdict = QStringLiteral("Clean.");
    record.figures = "{}";
    return record;
}

} // namespace

void TestWatchStore::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("user"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_config.filePath(QStringLiteral("system"))));
}

void TestWatchStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestWatchStore::keptAsItGoes()
{
    WatchStore watches = store();
    WatchEntry watch = sampleWatch(kDay1, 2);
    const std::optional<qint64> id = watches.begin(watch);
    QVERIFY2(id, qPrintable(watches.errorMessage()));
    watch.id = *id;

    // The next call brings the minutes since, the last one again with more in it (merged
    // with the part kept), and the summary so far.
    watch.minutes = {{kDay1 + kMinute, "again"}, {kDay1 + 2 * kMinute, "2"}};
    watch.ended = at(kDay1 + 3 * kMinute);
    watch.summary = "{\"episodes\":[1]}";
    QVERIFY2(watches.update(watch, joined), qPrintable(watches.errorMessage()));

    const std::optional<WatchEntry> kept = watches.entry(*id);
    QVERIFY2(kept, qPrintable(watches.errorMessage()));
    QCOMPARE(kept->id, *id);
    QCOMPARE(kept->started, at(kDay1));
    QCOMPARE(kept->ended, at(kDay1 + 3 * kMinute));
    QCOMPARE(kept->source, QStringLiteral("monitor"));
    QCOMPARE(kept->summary, QByteArray("{\"episodes\":[1]}"));
    QList<qint64> starts;
    QList<QByteArray> sides;
    for (const WatchMinuteRow& row : kept->minutes) {
        starts.append(row.startMs);
        sides.append(row.sides);
    }
    QCOMPARE(starts, (QList<qint64>{kDay1, kDay1 + kMinute, kDay1 + 2 * kMinute}));
    QCOMPARE(sides, (QList<QByteArray>{"0", "1+again", "2"}));
    QVERIFY(!watches.entry(*id + 100));
    QCOMPARE(watches.errorMessage(), QString());

    // As private as the history: owner-only, encrypted from its first byte.
    QCOMPARE(QFileInfo(watchesPath()).permissions() & 0x0077, QFileDevice::Permissions());
    QVERIFY(!readFile(watchesPath()).startsWith("SQLite format 3"));
    QVERIFY(!readFile(watchesPath()).contains("monitor"));
}

void TestWatchStore::listIsNewestFirstAndFilters()
{
    WatchStore watches = store();
    for (const qint64 started : {kDay1 + 2 * kHour, kDay1, kDay1 + 5 * kHour})
        QVERIFY(watches.begin(sampleWatch(started, 3)));
    QList<qint64> starts;
    for (const WatchEntry& watch : watches.list()) {
        starts.append(watch.started.toMSecsSinceEpoch());
        QVERIFY(watch.minutes.isEmpty()); // only when asked for
    }
    QCOMPARE(starts, (QList<qint64>{kDay1 + 5 * kHour, kDay1 + 2 * kHour, kDay1}));

    const QList<WatchEntry> since = watches.list(at(kDay1 + 2 * kHour), true);
    QCOMPARE(since.size(), 2);
    QCOMPARE(since.at(0).minutes.size(), 3);
    QCOMPARE(since.at(1).minutes.size(), 3);
}

void TestWatchStore::idsComeFromTheTestsNumbering()
{
    HistoryStore history(historyPath(), QLatin1String(kKey), 10);
    WatchStore watches = store();
    // Before any test too.
    const std::optional<qint64> first = watches.begin(sampleWatch(kDay1));
    QCOMPARE(first, std::optional<qint64>(1));
    const HistoryRecordResult test = history.record(sampleTest(kDay1 + kHour));
    QVERIFY2(test.ok, qPrintable(test.message));
    QCOMPARE(test.id, 2);
    const std::optional<qint64> second = watches.begin(sampleWatch(kDay1 + 2 * kHour));
    QCOMPARE(second, std::optional<qint64>(3));
    QCOMPARE(history.record(sampleTest(kDay1 + 3 * kHour)).id, 4);

    // A history started anew (its file lost) does not hand out a kept watch's id again.
    QVERIFY(QFile::remove(historyPath()));
    const std::optional<qint64> third = watches.begin(sampleWatch(kDay1 + 4 * kHour));
    QCOMPARE(third, std::optional<qint64>(4));
    QCOMPARE(history.record(sampleTest(kDay1 + 5 * kHour)).id, 5);
    // Nor does it give a test kept before the next watch one of theirs.
    QVERIFY(QFile::remove(historyPath()));
    QCOMPARE(history.record(sampleTest(kDay1 + 6 * kHour)).id, 5);
    QCOMPARE(watches.begin(sampleWatch(kDay1 + 7 * kHour)), std::optional<qint64>(6));

    // The history file itself keeps the format older builds read: no table of watches.
    QVERIFY(!readFile(historyPath()).isEmpty());
    QCOMPARE(history.list().size(), 1);
    // Keeping a test makes no watches file where there was none.
    const QString alone = m_dir->filePath(QStringLiteral("alone/history.db"));
    HistoryStore lone(alone, QLatin1String(kKey), 10);
    QCOMPARE(lone.record(sampleTest(kDay1)).id, 1);
    QVERIFY(!QFileInfo::exists(WatchStore::besideHistory(alone)));
}

void TestWatchStore::aRemovedWatchStaysRemoved()
{
    WatchStore watches = store();
    WatchEntry watch = sampleWatch(kDay1, 2);
    const std::optional<qint64> id = watches.begin(watch);
    QVERIFY(id);
    watch.id = *id;
    QVERIFY(watches.remove({*id, *id + 7}));
    QVERIFY(!watches.entry(*id));
    QCOMPARE(watches.errorMessage(), QString());

    // Removed from the History window while the monitor still records: its next write
    // makes nothing again, and says why.
    watch.minutes = {{kDay1 + 2 * kMinute, "2"}};
    QVERIFY(!watches.update(watch, joined));
    QVERIFY(watches.wasRemoved());
    QVERIFY2(watches.errorMessage().contains(QStringLiteral("removed")),
             qPrintable(watches.errorMessage()));
    QVERIFY(!watches.entry(*id));
    QVERIFY(watches.list().isEmpty());
    // A watch still kept is updated as before.
    const std::optional<qint64> other = watches.begin(sampleWatch(kDay1 + kHour, 1));
    QVERIFY(other);
    WatchEntry next = sampleWatch(kDay1 + kHour, 2);
    next.id = *other;
    next.minutes = next.minutes.mid(1);
    QVERIFY2(watches.update(next, joined), qPrintable(watches.errorMessage()));
    QVERIFY(!watches.wasRemoved());
    QCOMPARE(watches.entry(*other)->minutes.size(), 2);
}

void TestWatchStore::aMinuteWrittenAgainIsNeverReplaced()
{
    WatchStore watches = store();
    // Twice in one write (a clock set back while writes waited): merged in the order written.
    WatchEntry watch = sampleWatch(kDay1, 1);
    watch.minutes.append({kDay1, "again"});
    QVERIFY(!watches.begin(watch));
    QVERIFY2(watches.errorMessage().contains(QStringLiteral("overwritten")),
             qPrintable(watches.errorMessage()));
    QVERIFY(watches.list().isEmpty());
    const std::optional<qint64> id = watches.begin(watch, joined);
    QVERIFY2(id, qPrintable(watches.errorMessage()));
    watch.id = *id;
    // Without a merge an update that meets a kept minute writes nothing at all.
    watch.minutes = {{kDay1 + kMinute, "1"}, {kDay1, "third"}};
    watch.summary = "{\"episodes\":[2]}";
    QVERIFY(!watches.update(watch));
    QVERIFY(!watches.wasRemoved());
    std::optional<WatchEntry> kept = watches.entry(*id);
    QVERIFY(kept);
    QCOMPARE(kept->minutes.size(), 1);
    QCOMPARE(kept->minutes.first().sides, QByteArray("0+again"));
    QCOMPARE(kept->summary, QByteArray("{\"episodes\":[]}"));
    QVERIFY(watches.update(watch, joined));
    kept = watches.entry(*id);
    QCOMPARE(kept->minutes.size(), 2);
    QCOMPARE(kept->minutes.first().sides, QByteArray("0+again+third"));
}

void TestWatchStore::retentionRemovesTheOldestWithTheirMinutes()
{
    WatchStore watches = store(2);
    QList<qint64> ids;
    for (int i = 0; i < 3; ++i) {
        const std::optional<qint64> id = watches.begin(sampleWatch(kDay1 + i * kHour, 2));
        QVERIFY(id);
        ids.append(*id);
    }
    const QList<WatchEntry> kept = watches.list({}, true);
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.at(1).id, ids.at(1));
    QVERIFY(!watches.entry(ids.at(0)));
    // Its minutes went with it, and its recorder's next write does not make it again.
    WatchEntry again = sampleWatch(kDay1, 1);
    again.id = ids.at(0);
    QVERIFY(!watches.update(again, joined));
    QVERIFY(watches.wasRemoved());
    QVERIFY(!watches.entry(ids.at(0)));
    QCOMPARE(watches.list().size(), 2);
}

void TestWatchStore::listingMakesNoFile()
{
    WatchStore watches = store();
    QVERIFY(watches.list().isEmpty());
    QCOMPARE(watches.errorMessage(), QString());
    QVERIFY(!watches.entry(1));
    QVERIFY(!QFileInfo::exists(watchesPath()));
}

void TestWatchStore::damagedFileIsMovedAside()
{
    WatchStore watches = store();
    QVERIFY(watches.begin(sampleWatch(kDay1, 2)));
    QFile file(watchesPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'x'));
    file.close();

    QVERIFY(watches.list().isEmpty());
    QCOMPARE(watches.errorMessage(), QString());
    const QString notice = watches.takeNotice();
    QVERIFY2(notice.startsWith(QStringLiteral("The watches file was damaged")), qPrintable(notice));
    QCOMPARE(watches.takeNotice(), QString());
    const QStringList aside = QFileInfo(watchesPath()).dir().entryList(
        {QStringLiteral("watches.db.damaged-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    // And the next watch is kept in a new file.
    QVERIFY(watches.begin(sampleWatch(kDay1 + kHour, 1)));
    QCOMPARE(watches.list().size(), 1);
}

void TestWatchStore::damageSaysWhatTheFileIs_data()
{
    QTest::addColumn<int>("cutTo"); // bytes of a real watches file kept; 0: replaced by bytes
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a CSV export") << 0 << QByteArray("minute,side,sent\n2026-01-02T03:04,lan,60\n")
                                  << "it is a text file";
    QTest::newRow("a PNG image") << 0 << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                 << "it is a PNG image";
    QTest::newRow("cut inside page 1") << 700 << QByteArray()
                                       << "it is cut short (700 bytes, not a whole number of pages)";
    QTest::newRow("cut inside a later page")
        << 1500 << QByteArray() << "it is cut short (1500 bytes, not a whole number of pages)";
    // Whole pages of noise look like another key's, and are said so.
    QTest::newRow("whole pages of noise") << 0 << QByteArray(2048, '\x9c')
                                          << "it cannot be decrypted with the configured key";
}

void TestWatchStore::damageSaysWhatTheFileIs()
{
    QFETCH(int, cutTo);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    WatchStore watches = store();
    QVERIFY(watches.begin(sampleWatch(kDay1, 30)));
    QFile file(watchesPath());
    if (cutTo > 0) {
        QVERIFY(file.size() > cutTo);
        QVERIFY(file.resize(cutTo));
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
    }

    QVERIFY(watches.list().isEmpty());
    const QString notice = watches.takeNotice();
    QVERIFY2(notice.startsWith(QStringLiteral("The watches file was damaged (%1); it was moved aside")
                                   .arg(reason)),
             qPrintable(notice));
}

QTEST_GUILESS_MAIN(TestWatchStore)
#include "tst_watchstore.moc"

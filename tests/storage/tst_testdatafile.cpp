/*
 * Saves and opens encrypted test data files on the real file system and compares statuses, message
 * texts, contents and what is left on disk. The data functions mostly hand over closures that
 * build a file or a path; the test functions run them in a new folder, note what is there, call
 * save() or open() and compare afterwards. The Qt Test macros return only from the function they
 * stand in, so a failure inside a helper or closure has to be picked up with
 * QTest::currentTestFailed(). initTestCase() redirects the configuration and installs the fault
 * layer before the first test, and cleanup() takes away an armed fault and a written configuration
 * after each one.
 */
#include "FaultInjectingVfs.h"
#include "LinkLayouts.h"
#include "SpecialFiles.h"
#include "storage/SqlCipherDatabase.h"
#include "storage/SqlCipherStatement.h"
#include "SqlCipherPages.h"
#include "storage/PageOneCheck.h"
#include "storage/TestDataFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using Status = TestDataFile::OpenResult::Status;
using SaveStatus = TestDataFile::SaveResult::Status;
using FixtureBuilder = std::function<void(const QString& path)>;
// Qt Test stores each cell of a data table by its meta type, so a type used with addColumn() and
// QFETCH has to be declared here.
Q_DECLARE_METATYPE(FixtureBuilder)
// Makes something in the given folder and returns the path to open; empty when it cannot.
using PathBuilder = std::function<QString(const QString& folder)>;
Q_DECLARE_METATYPE(PathBuilder)
Q_DECLARE_METATYPE(FaultInjectingVfs::Operation)

namespace {

// The default key must stay what every earlier build used, or old files stop opening.
// Compared by digest so the key itself is written in one place only.
constexpr char kDefaultKeySha256[] =
    "bbb360120ed1a4b9d68ef1822e992dfa9960dc1e0f09972630312366e3325d3e";

// The destination name in most tests. Several of them list the folder afterwards and expect this
// one entry, and the staged file is expected to carry a longer name that begins with it.
constexpr char kFileName[] = "TestData.vnq";
// Must differ from whatever TestDataFile::fileKey() returns, because files made with it stand for
// files that cannot be decrypted.
constexpr char kOtherKey[] = "not the key of test data files";

// Has no white space at either end, so the trimming done by save() leaves it as it is and it can
// serve as its own expected value. The word icmp_seq in it is also what
// savedFileIsEncryptedAndOwnerOnly() looks for in the raw bytes.
const QString kReplyLines = QStringLiteral("PING 10.0.0.1 (10.0.0.1) 56(84) bytes of data.\n"
                                           "64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=1.234 ms\n"
                                           "no answer yet for icmp_seq=2\n"
                                           "64 bytes from 10.0.0.1: icmp_seq=3 ttl=64 time=0.987 ms");

// One file or folder as a snapshot sees it. The defaults remain where something could not be read:
// bytes stays empty for a folder or a file that does not open, and permissions stays 0 when stat
// fails.
struct Entry {
    bool isFolder = false;
    QByteArray bytes;
    QDateTime modified;
    unsigned permissions = 0;
};
using Snapshot = QMap<QString, Entry>;

// Everything under folder, to prove that an operation left it exactly as it was.
Snapshot snapshot(const QString& folder)
{
    Snapshot result;
    // Hidden and System widen the listing to dot files, pipes, sockets, devices and broken links.
    // Without them a leftover of that sort would be missing from both snapshots and the comparison
    // would still pass.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        Entry entry;
        entry.isFolder = info.isDir();
        entry.modified = info.lastModified();
        struct stat status {};
        // stat follows links, so for a link these are the permissions of its target. The mask
        // drops the file type and keeps the nine read, write and execute bits.
        if (::stat(QFile::encodeName(info.filePath()).constData(), &status) == 0)
            entry.permissions = status.st_mode & 0777;
        if (!entry.isFolder) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                entry.bytes = file.readAll();
        }
        // Keys are relative to the folder, so a failed comparison prints short names, and the map
        // sorts them, which makes the result independent of the order in which the directory is
        // walked.
        result.insert(QDir(folder).relativeFilePath(info.filePath()), entry);
    }
    return result;
}

// A mismatch returns from this function and not from the test. Callers that go on afterwards do so
// with the failure already recorded.
void compareSnapshots(const Snapshot& actual, const Snapshot& expected)
{
    // The key lists are compared first, so that the value() lookups below find an entry for every
    // name instead of falling back to a default one.
    QCOMPARE(actual.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const Entry& now = actual.value(it.key());
        QCOMPARE(now.isFolder, it->isFolder);
        QCOMPARE(now.bytes, it->bytes);
        // Bytes alone would not show a file that was rewritten with the same contents; the time
        // stamp does.
        QCOMPARE(now.modified, it->modified);
        QCOMPARE(now.permissions, it->permissions);
    }
}

// Gives 0 when the file cannot be examined, which cannot be mistaken for the 0600 the tests
// expect.
unsigned permissionsOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The file is flushed and closed when this object goes out of scope, so the bytes are on disk
    // by the time the caller goes on. Empty bytes give a file of length zero, which some fixtures
    // want.
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A database built directly with the engine; an empty key leaves it unencrypted.
void makeDatabase(const QString& path, const QString& key, const QByteArray& sql)
{
    // The steps have a fixed order: open, key, statements, close. Closing explicitly lets an error
    // at that point be reported, where the destructor could not tell the test.
    SqlCipherDatabase database;
    QVERIFY2(database.open(path, SqlCipherDatabase::OpenMode::ReadWriteCreate),
             qPrintable(database.errorMessage()));
    // SQLCipher takes the key before the first statement touches the file; given later it would
    // not apply to the pages already read or written.
    if (!key.isEmpty())
        QVERIFY2(database.setKey(key), qPrintable(database.errorMessage()));
    QVERIFY2(database.execute(sql), qPrintable(database.errorMessage()));
    QVERIFY2(database.close(), qPrintable(database.errorMessage()));
}

FixtureBuilder keyedDatabase(const QByteArray& sql)
{
    // The statement text is captured by value because the closure runs in the test function, after
    // the data function that made it has returned. The key is looked up when the closure runs.
    return [sql](const QString& path) { makeDatabase(path, TestDataFile::fileKey(), sql); };
}

FixtureBuilder savedFile(const QString& lan, const QString& wan)
{
    // Makes its fixture through save() itself, so the file has exactly the layout the current code
    // writes. A fault must therefore be armed after this has run, as
    // failedSaveKeepsTheEarlierFile() does.
    return [lan, wan](const QString& path) {
        const auto saved = TestDataFile::save(path, lan, wan, TestDataFile::fileKey());
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
    };
}

// A saved file of two pages cut after the first.
FixtureBuilder truncatedSave(qint64 size)
{
    return [size](const QString& path) {
        savedFile(kReplyLines, kReplyLines)(path);
        // Checks the premise before cutting. With 1024 the save has to be 2048 bytes long, and the
        // cut then leaves exactly the first page; if the page size or the number of pages changed,
        // this line would fail instead of the fixture quietly meaning something else.
        QCOMPARE(QFileInfo(path).size(), 2 * size);
        QVERIFY(QFile::resize(path, size));
    };
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the same name plus _data supplies its
// rows. initTestCase() and cleanup() are names it knows: the first runs once before the tests, the
// second after every test and every row.
class tst_TestDataFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void defaultKeyIsTheHistoricalOne();
    void keyComesFromTheConfigFile();
    void emptyKeySettingKeepsTheDefault();

    void roundTrip_data();
    void roundTrip();
    void savedFileIsEncryptedAndOwnerOnly();
    void savingTwiceLeavesOneRow();
    void contextTableLeavesDatiAsOlderReadersRead();
    void pathTablesLeaveTheOlderTablesAsTheyWere();
    void damagedPathTableCostsOnlyThePath_data();
    void damagedPathTableCostsOnlyThePath();
    void savingReplacesAnExistingFile_data();
    void savingReplacesAnExistingFile();
    void fileIsBuiltOwnerOnlyBesideTheDestination();
    void failedSaveKeepsTheEarlierFile_data();
    void failedSaveKeepsTheEarlierFile();
    void saveNeverReplacesWhatIsNotARegularFile_data();
    void saveNeverReplacesWhatIsNotARegularFile();
    void saveWithoutPath();
    void saveThroughALinkReplacesWhereItLeads_data();
    void saveThroughALinkReplacesWhereItLeads();
    void saveThroughALinkToNowhereFails_data();
    void saveThroughALinkToNowhereFails();

    void openReportsEveryKindOfFile_data();
    void openReportsEveryKindOfFile();
    void openWithoutPath();
    void openRefusesWhatIsNotARegularFile_data();
    void openRefusesWhatIsNotARegularFile();
    void pageOneGuard_data();
    void pageOneGuard();

private:
    // A new empty folder for the running test (and data row).
    QString freshFolder();
    void writeConfig(const QByteArray& text);
    void removeConfig();

    // Holds every folder the tests make as well as the configuration, and is deleted with its
    // contents when the test object goes.
    QTemporaryDir m_root;
    // Set in initTestCase(). The file itself exists only while a test has called writeConfig().
    QString m_configFile;
    // Only ever goes up, so no two tests or rows share a folder.
    int m_folders = 0;
};

void tst_TestDataFile::initTestCase()
{
    QVERIFY(m_root.isValid());
    // No real configuration is read: user and system folders both point into the test's own.
    const QString config = m_root.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(config + QStringLiteral("/Vantrel")));
    // Set before any test asks for the key. The tests of the key then work by writing
    // m_configFile, which is vantrel.conf in the Vantrel folder below this one.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    // Nothing here makes this system folder, so no setting can come from it and fileKey() falls
    // back to its default unless a test writes a configuration.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("system"))));
    m_configFile = config + QStringLiteral("/Vantrel/vantrel.conf");
    // In place before any database is opened, so that every later open passes through it and is
    // recorded. It injects nothing until a test arms it.
    FaultInjectingVfs::install();
}

// Runs after a failed test too. A failing QCOMPARE leaves its test at once, before any tidying at
// the end, and without this the next test would inherit the fault or the other key.
void tst_TestDataFile::cleanup()
{
    FaultInjectingVfs::disarm();
    removeConfig();
}

QString tst_TestDataFile::freshFolder()
{
    // The counter is raised before it is used, so the folders are case1, case2 and so on.
    const QString folder = m_root.filePath(QStringLiteral("case%1").arg(++m_folders));
    // A QVERIFY cannot stand in a function that returns a value, and without a folder no test
    // could say anything, so the whole run ends here.
    if (!QDir().mkpath(folder))
        qFatal("cannot make a test folder");
    return folder;
}

void tst_TestDataFile::writeConfig(const QByteArray& text)
{
    writeFile(m_configFile, text);
}

void tst_TestDataFile::removeConfig()
{
    // The result is not looked at: cleanup() calls this after every test, and for most of them
    // there is no file to remove.
    QFile::remove(m_configFile);
}

void tst_TestDataFile::defaultKeyIsTheHistoricalOne()
{
    // The digest is taken over the UTF-8 form of the key. toHex() writes lower-case digits, as the
    // constant has them.
    const QByteArray digest =
        QCryptographicHash::hash(TestDataFile::fileKey().toUtf8(), QCryptographicHash::Sha256);
    QCOMPARE(digest.toHex(), QByteArray(kDefaultKeySha256));
}

void tst_TestDataFile::keyComesFromTheConfigFile()
{
    // Read before the configuration is written, to have the fallback at hand for the two
    // comparisons further down.
    const QString defaultKey = TestDataFile::fileKey();
    writeConfig("[files]\nkey=deployment key 42\n");
    // The key has spaces in it and must come back whole. fileKey() has already been called once in
    // this process, so this also shows that the first answer is not kept for good.
    QCOMPARE(TestDataFile::fileKey(), QStringLiteral("deployment key 42"));

    const QString path = freshFolder() + QLatin1Char('/') + QLatin1String(kFileName);
    QVERIFY(TestDataFile::save(path, QStringLiteral("lan"), QStringLiteral("wan"),
                               TestDataFile::fileKey())
                .ok());
    const auto opened = TestDataFile::open(path, TestDataFile::fileKey());
    QCOMPARE(opened.status, Status::Ok);
    QCOMPARE(opened.wan, QStringLiteral("wan"));
    // Shows that the configured key really went into the file: if save() had used the default one
    // regardless, this open would succeed.
    QCOMPARE(TestDataFile::open(path, defaultKey).message, QStringLiteral("Error"));

    removeConfig();
    // The reverse change has to be noticed within the same process as well.
    QCOMPARE(TestDataFile::fileKey(), defaultKey);
}

void tst_TestDataFile::emptyKeySettingKeepsTheDefault()
{
    // Taken while no configuration exists. The one written next is left for cleanup() to remove.
    const QString defaultKey = TestDataFile::fileKey();
    // An empty key would store the file unencrypted.
    writeConfig("[files]\nkey=\n");
    QCOMPARE(TestDataFile::fileKey(), defaultKey);
}

// Gives the texts passed to save() and the texts open() should return. They differ where white
// space at the ends is trimmed or line endings are converted, and are equal otherwise.
void tst_TestDataFile::roundTrip_data()
{
    QTest::addColumn<QString>("lan");
    QTest::addColumn<QString>("wan");
    QTest::addColumn<QString>("expectedLan");
    QTest::addColumn<QString>("expectedWan");

    QTest::newRow("both sides") << kReplyLines << kReplyLines << kReplyLines << kReplyLines;
    // Only the two ends are trimmed. The line feed between the lines stays, while the two spaces
    // before the first line and the space, tab and line feed after the last one go.
    QTest::newRow("surrounding white space trimmed")
        << QStringLiteral("\n  line one\nline two \t\n") << QStringLiteral(" \r\nremote\r\n ")
        << QStringLiteral("line one\nline two") << QStringLiteral("remote");
    QTest::newRow("remote only") << QString() << kReplyLines << QString() << kReplyLines;
    // Two empty texts still make a file with a row in it: roundTrip() expects Ok here, not the
    // NoRow that an empty table gives.
    QTest::newRow("saved before any test") << QString() << QString() << QString() << QString();
    // White space alone is trimmed to nothing and must then behave like the row above.
    QTest::newRow("white space only") << QStringLiteral(" \n\t ") << QStringLiteral("\r\n")
                                      << QString() << QString();
    // A carriage return followed by a line feed counts as one break, a lone carriage return as one
    // too. The first text therefore has three breaks before and after: CR LF, CR and LF each
    // become one line feed.
    QTest::newRow("line endings become line feeds")
        << QStringLiteral("a\r\nb\rc\nd") << QStringLiteral("x\ry") << QStringLiteral("a\nb\nc\nd")
        << QStringLiteral("x\ny");
    // The last character lies outside the basic plane and takes two UTF-16 units in a QString, so
    // this also covers the conversion of surrogate pairs to UTF-8 and back.
    QTest::newRow("not ASCII") << QStringLiteral("Zeit=1,5 ms Überschreitung")
                               << QStringLiteral("durata=12 ms 速度 \U0001F600")
                               << QStringLiteral("Zeit=1,5 ms Überschreitung")
                               << QStringLiteral("durata=12 ms 速度 \U0001F600");
    // Quotes, a statement and parameter markers have to come back as plain text. Texts pasted
    // unescaped into the SQL would break the insert or lose the table.
    QTest::newRow("quotes and SQL") << QStringLiteral("'); DROP TABLE dati; --")
                                    << QStringLiteral("\"x\" ? ?1 :a")
                                    << QStringLiteral("'); DROP TABLE dati; --")
                                    << QStringLiteral("\"x\" ? ?1 :a");
}

void tst_TestDataFile::roundTrip()
{
    QFETCH(QString, lan);
    QFETCH(QString, wan);
    QFETCH(QString, expectedLan);
    QFETCH(QString, expectedWan);

    const QString folder = freshFolder();
    const QString path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    const auto saved = TestDataFile::save(path, lan, wan, TestDataFile::fileKey());
    // The message is compared before the status, so that a failing save shows its own explanation
    // in the test log.
    QCOMPARE(saved.message(), QStringLiteral("All done"));
    QCOMPARE(saved.status, SaveStatus::Ok);
    QVERIFY(saved.ok());
    // Listing hidden entries too catches a journal or a staged file left behind under a dot name.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QLatin1String(kFileName)});

    // Taken between save and open, so the comparison at the end is about opening alone.
    const Snapshot before = snapshot(folder);
    const auto opened = TestDataFile::open(path, TestDataFile::fileKey());
    QCOMPARE(opened.status, Status::Ok);
    QCOMPARE(opened.message, QString());
    QCOMPARE(opened.lan, expectedLan);
    QCOMPARE(opened.wan, expectedWan);
    compareSnapshots(snapshot(folder), before);
}

void tst_TestDataFile::savedFileIsEncryptedAndOwnerOnly()
{
    const QString path = freshFolder() + QLatin1Char('/') + QLatin1String(kFileName);
    QVERIFY(TestDataFile::save(path, kReplyLines, kReplyLines, TestDataFile::fileKey()).ok());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // An unencrypted SQLite database begins with these words.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    // One word from the stored text and one from the schema: neither the contents nor the table
    // definition may be readable in the raw bytes.
    QVERIFY(!bytes.contains("icmp_seq"));
    QVERIFY(!bytes.contains("dati"));
    // The key is the same in every copy of the program; only the permissions keep other
    // users of the machine out of the file.
    QCOMPARE(permissionsOf(path), 0600u);

    QCOMPARE(TestDataFile::open(path, QLatin1String(kOtherKey)).message, QStringLiteral("Error"));
}

void tst_TestDataFile::savingTwiceLeavesOneRow()
{
    const QString folder = freshFolder();
    const QString path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    QVERIFY(TestDataFile::save(path, QStringLiteral("first lan"), QStringLiteral("first wan"),
                               TestDataFile::fileKey())
                .ok());
    // Saves to the same path again, this time with spaces around the text and a CR LF inside it,
    // to show what is trimmed and what is stored as given.
    QVERIFY(TestDataFile::save(path, QStringLiteral(" second\r\nlan "),
                               QStringLiteral("second wan"), TestDataFile::fileKey())
                .ok());

    // The raw row: the trimmed texts as given, line breaks untouched, and nothing else.
    SqlCipherDatabase database;
    QVERIFY(database.open(path, SqlCipherDatabase::OpenMode::ReadOnly));
    // The database is read directly and not through open(), because open() turns line endings into
    // line feeds and looks at one row only, which would hide both things being tested.
    QVERIFY(database.setKey(TestDataFile::fileKey()));
    SqlCipherStatement rows;
    QVERIFY(rows.prepare(database, u"SELECT lan, wan FROM dati"));
    QCOMPARE(rows.step(), SqlCipherStatement::Step::Row);
    // Of " second\r\nlan " only the outer spaces are gone. The CR LF is still there: the
    // conversion to line feeds happens on reading.
    QCOMPARE(rows.columnBytes(0), QByteArray("second\r\nlan"));
    QCOMPARE(rows.columnBytes(1), QByteArray("second wan"));
    // A second row would be reported here as another Row, which is how an append instead of a
    // replacement would show.
    QCOMPARE(rows.step(), SqlCipherStatement::Step::Done);

    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QLatin1String(kFileName)});
}

void tst_TestDataFile::contextTableLeavesDatiAsOlderReadersRead()
{
    const QString path = freshFolder() + QLatin1Char('/') + QLatin1String(kFileName);
    // The order matters: lists compare element by element, so the pairs have to be read back in
    // the order in which they were saved.
    const QList<std::pair<QString, QString>> context = {
        {QStringLiteral("medium"), QStringLiteral("Wi-Fi")},
        {QStringLiteral("signal_dbm"), QStringLiteral("-71")},
        {QStringLiteral("started"), QStringLiteral("2026-12-13T21:14:05.833Z")}};
    TestDataFile::SavedLoad load;
    load.phases = {{QStringLiteral("idle"), 0, 5000}};
    load.figures = {{QStringLiteral("grade"), QStringLiteral("B")}};
    const TestDataFile::SavedRun stopped{QStringLiteral("lan"), QStringLiteral("stopped"), 100, 42, 0, {}};
    // The overload that takes Contents is filled by position: the two texts, the load, the
    // context, no provider, and one run.
    QVERIFY(TestDataFile::save(path,
                               TestDataFile::Contents{QStringLiteral("lan text"), QStringLiteral("wan text"),
                                                      load, context, std::nullopt, {stopped}},
                               TestDataFile::fileKey())
                .ok());
    QCOMPARE(TestDataFile::open(path, TestDataFile::fileKey()).runs, QList<TestDataFile::SavedRun>{stopped});

    // An older build reads "SELECT * FROM dati" and takes lan and wan of the first row: the
    // extra tables change nothing it sees.
    SqlCipherDatabase database;
    QVERIFY(database.open(path, SqlCipherDatabase::OpenMode::ReadOnly));
    QVERIFY(database.setKey(TestDataFile::fileKey()));
    SqlCipherStatement rows;
    QVERIFY(rows.prepare(database, u"SELECT * FROM dati"));
    // A reader using SELECT * sees every column, so a third one added to dati would change its
    // view. Anything new therefore goes into tables of its own.
    QCOMPARE(rows.columnCount(), 2);
    QCOMPARE(rows.columnIndex(u"lan"), 0);
    QCOMPARE(rows.columnIndex(u"wan"), 1);
    QCOMPARE(rows.step(), SqlCipherStatement::Step::Row);
    QCOMPARE(rows.columnBytes(0), QByteArray("lan text"));
    QCOMPARE(rows.columnBytes(1), QByteArray("wan text"));
    // One row, whatever else the file holds, since such a reader takes the first one it gets.
    QCOMPARE(rows.step(), SqlCipherStatement::Step::Done);

    // This build reads all of it back.
    const TestDataFile::OpenResult opened = TestDataFile::open(path, TestDataFile::fileKey());
    QCOMPARE(opened.status, Status::Ok);
    QCOMPARE(opened.lan, QStringLiteral("lan text"));
    QCOMPARE(opened.context, context);
    // Checked before it is dereferenced below, so that a load that was not read back fails the
    // test instead of reading an empty optional.
    QVERIFY(opened.load);
    QCOMPARE(*opened.load, load);
}

namespace {

// The schema of every table a file has, by name.
QMap<QString, QString> schema(const QString& path)
{
    // Returned empty, or as far as it got, when something fails. The caller asks for two
    // particular tables first, so an unreadable file cannot pass by comparing one empty map with
    // another.
    QMap<QString, QString> tables;
    SqlCipherDatabase database;
    if (!database.open(path, SqlCipherDatabase::OpenMode::ReadOnly) ||
        !database.setKey(TestDataFile::fileKey()))
        return tables;
    SqlCipherStatement rows;
    // The sql column holds the text of each CREATE TABLE, so a comparison covers the columns and
    // their declared types as well as the names. Indexes are left out by the type condition.
    if (!rows.prepare(database, u"SELECT name, sql FROM sqlite_master WHERE type = 'table'"))
        return tables;
    while (rows.step() == SqlCipherStatement::Step::Row)
        tables.insert(QString::fromUtf8(rows.columnBytes(0)), QString::fromUtf8(rows.columnBytes(1)));
    return tables;
}

// Three hops in rising order that between them cover both values of each flag, a zero and a
// non-zero offset, and, in the second, texts that are all empty. A value lost or swapped on the
// way through the tables would show in the comparison with this one.
const TestDataFile::SavedPath kPath{
    {{1, QStringLiteral("192.168.77.1"), QStringLiteral("router.home"), true, false, 0,
      QStringLiteral("64 bytes from 192.168.77.1: icmp_seq=1 ttl=64 time=0.3 ms")},
     {2, QString(), QString(), false, false, 0, QString()},
     {3, QStringLiteral("198.18.2.2"), QString(), false, true, 2,
      QStringLiteral("no answer yet for icmp_seq=1")}},
    QString()};

} // namespace

void tst_TestDataFile::pathTablesLeaveTheOlderTablesAsTheyWere()
{
    const QString folder = freshFolder();
    const QString withPath = folder + QStringLiteral("/with-path.vnq");
    const QString without = folder + QStringLiteral("/without.vnq");
    const TestDataFile::SavedProvider provider{QStringLiteral("100.64.1.1"), QStringLiteral("x"), 1, {}};
    // By position: no load, an empty context, the provider, no runs, and the path. The provider is
    // included because its table is one of those that must stay unchanged.
    TestDataFile::Contents contents{QStringLiteral("lan text"), QStringLiteral("wan text"),
                                    std::nullopt, {}, provider, {}, kPath};
    QVERIFY(TestDataFile::save(withPath, contents, TestDataFile::fileKey()).ok());
    // The same contents are saved again with nothing but the path removed, so any other difference
    // between the two files comes from the path.
    contents.path.reset();
    QVERIFY(TestDataFile::save(without, contents, TestDataFile::fileKey()).ok());

    // Every table an older build reads is made as before; the path's are beside them.
    QMap<QString, QString> tables = schema(withPath);
    // Establishes that the path's tables were made at all. The removal below ignores a missing
    // name, so without this the comparison could pass with no path stored.
    QVERIFY(tables.contains(QStringLiteral("path_hops")));
    QVERIFY(tables.contains(QStringLiteral("path_lookup")));
    tables.remove(QStringLiteral("path_hops"));
    tables.remove(QStringLiteral("path_lookup"));
    QCOMPARE(tables, schema(without));

    // An older build's reading of dati and of the provider's table sees the same rows.
    for (const QString& path : {withPath, without}) {
        SqlCipherDatabase database;
        QVERIFY(database.open(path, SqlCipherDatabase::OpenMode::ReadOnly));
        QVERIFY(database.setKey(TestDataFile::fileKey()));
        SqlCipherStatement rows;
        QVERIFY(rows.prepare(database, u"SELECT * FROM dati"));
        QCOMPARE(rows.step(), SqlCipherStatement::Step::Row);
        QCOMPARE(rows.columnBytes(1), QByteArray("wan text"));
        SqlCipherStatement hop;
        // The columns are named one by one, so prepare() fails if any of them is renamed or
        // dropped, even though only the first value is looked at.
        QVERIFY(hop.prepare(database, u"SELECT hop, output, row_offset, problem FROM provider"));
        QCOMPARE(hop.step(), SqlCipherStatement::Step::Row);
        QCOMPARE(hop.columnBytes(0), QByteArray("100.64.1.1"));
    }

    const TestDataFile::OpenResult opened = TestDataFile::open(withPath, TestDataFile::fileKey());
    QCOMPARE(opened.status, Status::Ok);
    QCOMPARE(opened.provider, std::optional<TestDataFile::SavedProvider>(provider));
    // The path must be there before it is dereferenced in the next comparison.
    QVERIFY(opened.path);
    QCOMPARE(*opened.path, kPath);
    // A file without the tables gives no path at all, which differs from a path with no hops.
    QVERIFY(!TestDataFile::open(without, TestDataFile::fileKey()).path);
}

// Each row is the list of values put after INSERT INTO path_hops in the test, in the order hop,
// address, name, home, reached, row_offset, output. All columns are text, so the numbers are
// quoted and have to be parsed by the reader.
void tst_TestDataFile::damagedPathTableCostsOnlyThePath_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::newRow("hop not a number") << QByteArray("('x', '10.0.0.1', '', '0', '0', '0', '')");
    QTest::newRow("hops out of order")
        << QByteArray("('2', '10.0.0.1', '', '0', '0', '0', ''), ('1', '10.0.0.2', '', '0', '0', '0', '')");
    // The sixth value is row_offset. It parses as a number, so a check for digits alone would let
    // it through.
    QTest::newRow("negative offset") << QByteArray("('1', '10.0.0.1', '', '0', '0', '-3', '')");
    // The fourth value, home, is the one at fault here; the flag after it is a proper 0.
    QTest::newRow("flag neither 0 nor 1") << QByteArray("('1', '10.0.0.1', '', 'yes', '0', '0', '')");
    // One past the highest hop number that is accepted.
    QTest::newRow("beyond 255 hops") << QByteArray("('256', '10.0.0.1', '', '0', '0', '0', '')");
}

void tst_TestDataFile::damagedPathTableCostsOnlyThePath()
{
    QFETCH(QByteArray, rows);
    const QString path = freshFolder() + QLatin1Char('/') + QLatin1String(kFileName);
    // Written with plain SQL so that the rows can hold values of any kind. The table dati and
    // path_lookup are in order, which leaves path_hops as the single cause of what follows.
    makeDatabase(path, TestDataFile::fileKey(),
                 "CREATE TABLE dati (lan TEXT, wan TEXT); INSERT INTO dati VALUES ('l', 'w'); "
                 "CREATE TABLE path_lookup (problem TEXT); INSERT INTO path_lookup VALUES (''); "
                 "CREATE TABLE path_hops (hop TEXT, address TEXT, name TEXT, home TEXT, "
                 "reached TEXT, row_offset TEXT, output TEXT); INSERT INTO path_hops VALUES " +
                     rows + ";");
    const TestDataFile::OpenResult opened = TestDataFile::open(path, TestDataFile::fileKey());
    // The file still opens and its text is read; the damage shows only in the missing path.
    QCOMPARE(opened.status, Status::Ok);
    QCOMPARE(opened.wan, QStringLiteral("w"));
    QVERIFY(!opened.path);
}

void tst_TestDataFile::savingReplacesAnExistingFile_data()
{
    QTest::addColumn<FixtureBuilder>("existing");

    QTest::newRow("an earlier save") << savedFile(QStringLiteral("old"), QStringLiteral("old"));
    QTest::newRow("an empty file") << FixtureBuilder([](const QString& path) { writeFile(path, {}); });
    QTest::newRow("a text file")
        << FixtureBuilder([](const QString& path) { writeFile(path, "just some text\n"); });
    // The old file cannot be read with the key in use. Saving must work all the same, which it
    // could not if it opened the old database and altered it.
    QTest::newRow("a database with another key")
        << FixtureBuilder([](const QString& path) {
               makeDatabase(path, QLatin1String(kOtherKey),
                            "CREATE TABLE dati (lan TEXT, wan TEXT);"
                            "INSERT INTO dati VALUES ('x', 'y');");
           });
}

void tst_TestDataFile::savingReplacesAnExistingFile()
{
    QFETCH(FixtureBuilder, existing);
    const QString folder = freshFolder();
    const QString path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    existing(path);
    // The closure's own checks return from the closure, so its failure has to be noticed here;
    // going on would blame save() for a bad fixture.
    if (QTest::currentTestFailed())
        return;

    const auto saved = TestDataFile::save(path, QStringLiteral("new lan"), QStringLiteral("new wan"),
                                          TestDataFile::fileKey());
    QCOMPARE(saved.message(), QStringLiteral("All done"));
    const auto opened = TestDataFile::open(path, TestDataFile::fileKey());
    QCOMPARE(opened.status, Status::Ok);
    QCOMPARE(opened.lan, QStringLiteral("new lan"));
    QCOMPARE(opened.wan, QStringLiteral("new wan"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QLatin1String(kFileName)});
}

void tst_TestDataFile::fileIsBuiltOwnerOnlyBesideTheDestination()
{
    const QString folder = freshFolder();
    const QString path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    // Opens by earlier tests are recorded as well. Clearing the list first makes the count below
    // belong to this save.
    FaultInjectingVfs::clearOpenedFiles();
    QVERIFY(TestDataFile::save(path, kReplyLines, kReplyLines, TestDataFile::fileKey()).ok());

    const auto opened = FaultInjectingVfs::openedFiles();
    // One open in all. Together with the name check below it means that the engine worked on the
    // staged file and did not open the destination.
    QCOMPARE(opened.size(), 1);
    const QFileInfo staged(opened.first().path);
    // Built beside the destination (never in the shared temporary folder), under a name of
    // its own, already owner-only when the engine first opened it, and gone afterwards.
    QCOMPARE(staged.absolutePath(), QFileInfo(folder).absoluteFilePath());
    QVERIFY(staged.fileName() != QLatin1String(kFileName));
    QVERIFY(staged.fileName().startsWith(QLatin1String(kFileName)));
    // These are the permissions noted at the moment of opening. Looking at the finished file would
    // not show a staged file that was readable by others until the end.
    QCOMPARE(opened.first().permissions, 0600u);
    QVERIFY(!staged.exists());
}

// The rows follow the stages of a save: the destination is examined, the new file opened, the key
// applied, the table made, the row inserted. Each stage has a status and a wording of its own.
void tst_TestDataFile::failedSaveKeepsTheEarlierFile_data()
{
    QTest::addColumn<QString>("destination"); // relative to the test's folder; empty: none
    QTest::addColumn<FixtureBuilder>("prepare");
    QTest::addColumn<FaultInjectingVfs::Operation>("fault");
    // Says which operation of that kind fails, counted from arming; the rows without a fault pass
    // 0.
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("key");
    // {destination} and {folder} stand for those paths in native form
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<SaveStatus>("expectedStatus");

    const QString name = QLatin1String(kFileName);
    const FixtureBuilder earlierSave = savedFile(QStringLiteral("old lan"), QStringLiteral("old wan"));
    const FixtureBuilder nothing = [](const QString&) {};
    const QString key = TestDataFile::fileKey();
    using Op = FaultInjectingVfs::Operation;

    QTest::newRow("destination folder missing")
        << QStringLiteral("missing/") + name << nothing << Op::None << 0 << key
        << QStringLiteral("IO Exception during CreateDatabase: The folder {folder} does not "
                          "exist\n{destination}")
        << SaveStatus::FileFailed;
    // The destination is plain/TestData.vnq, and the fixture makes plain itself an ordinary file,
    // so the parent exists but cannot hold anything.
    QTest::newRow("destination folder is a file")
        << QStringLiteral("plain/") + name << FixtureBuilder([](const QString& path) {
               writeFile(QFileInfo(path).absolutePath(), "a file, not a folder");
           })
        << Op::None << 0 << key
        << QStringLiteral(
               "IO Exception during CreateDatabase: {folder} is not a folder\n{destination}")
        << SaveStatus::FileFailed;
    // The folder is not empty, so the snapshot also shows that what was inside it is still there.
    QTest::newRow("destination is a folder")
        << name << FixtureBuilder([](const QString& path) {
               QVERIFY(QDir().mkpath(path));
               writeFile(path + QStringLiteral("/inside"), "kept");
           })
        << Op::None << 0 << key
        << QStringLiteral("IO Exception during CreateDatabase: Is a directory\n{destination}")
        << SaveStatus::FileFailed;
    QTest::newRow("engine cannot open the new file")
        << name << earlierSave << Op::Open << 1 << key
        << QStringLiteral(
               "DB Exception during CreateDatabase: unable to open database file\n{destination}")
        << SaveStatus::DatabaseFailed;
    // A fault at the first lock is reported as a failure of the key: the key is put to the test by
    // the first read, and that read needs the lock.
    QTest::newRow("first read fails")
        << name << earlierSave << Op::Lock << 1 << key
        << QStringLiteral("Connect fallita: disk I/O error\n{destination}")
        << SaveStatus::KeyFailed;
    // No fault is injected. An empty key is refused outright, since a database without a key would
    // be written unencrypted.
    QTest::newRow("empty key") << name << earlierSave << Op::None << 0 << QString()
                               << QStringLiteral("Connect fallita: empty key\n{destination}")
                               << SaveStatus::KeyFailed;
    // Making the table and inserting the row reach the disk separately. The first sync belongs to
    // the table and gives SetupFailed; the second, in the next row, belongs to the insert and
    // gives InsertFailed.
    QTest::newRow("writing the table fails")
        << name << earlierSave << Op::Sync << 1 << key
        << QStringLiteral("DB Error (setup): disk I/O error") << SaveStatus::SetupFailed;
    QTest::newRow("writing the row fails")
        << name << earlierSave << Op::Sync << 2 << key
        << QStringLiteral("DB Error (insert): disk I/O error") << SaveStatus::InsertFailed;
}

void tst_TestDataFile::failedSaveKeepsTheEarlierFile()
{
    QFETCH(QString, destination);
    QFETCH(FixtureBuilder, prepare);
    QFETCH(FaultInjectingVfs::Operation, fault);
    QFETCH(int, occurrence);
    QFETCH(QString, key);
    QFETCH(QString, expectedMessage);
    QFETCH(SaveStatus, expectedStatus);

    const QString folder = freshFolder();
    const QString path = folder + QLatin1Char('/') + destination;
    prepare(path);
    if (QTest::currentTestFailed())
        return;
    // False for the first three rows, where the destination has no folder, has a file for a folder
    // or is a folder itself. They have no old contents to read back at the end.
    const bool hadEarlierFile = QFileInfo(path).isFile();
    const Snapshot before = snapshot(folder);

    // Armed just for the call under test. The fixture before it and the open() after it use the
    // same engine and would otherwise run into the fault.
    FaultInjectingVfs::arm(fault, occurrence);
    const auto saved = TestDataFile::save(path, QStringLiteral("new lan"), QStringLiteral("new wan"),
                                          key);
    // Disarmed before the checks, because the first one that fails leaves the function.
    FaultInjectingVfs::disarm();

    QVERIFY(!saved.ok());
    QCOMPARE(saved.status, expectedStatus);
    // The data function cannot know the folder a row will run in, so the messages carry markers
    // that are filled in here.
    expectedMessage.replace(QLatin1String("{destination}"), QDir::toNativeSeparators(path));
    // The folder meant is the parent of the destination, which for missing/TestData.vnq is the
    // missing folder and not the test's own.
    expectedMessage.replace(QLatin1String("{folder}"),
                            QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    QCOMPARE(saved.message(), expectedMessage);
    // No temporary left behind, and the earlier file byte for byte as it was.
    compareSnapshots(snapshot(folder), before);
    if (hadEarlierFile) {
        // Uses the usual key and not the one from the row, since the earlier file was saved with
        // it even where the row tries an empty one.
        const auto opened = TestDataFile::open(path, TestDataFile::fileKey());
        QCOMPARE(opened.status, Status::Ok);
        QCOMPARE(opened.lan, QStringLiteral("old lan"));
        QCOMPARE(opened.wan, QStringLiteral("old wan"));
    }
}

void tst_TestDataFile::saveNeverReplacesWhatIsNotARegularFile_data()
{
    QTest::addColumn<PathBuilder>("build");
    QTest::addColumn<QString>("kind");

    const QString name = QLatin1String(kFileName);
    // The closures return an empty path when the object could not be made, which the test reports
    // together with the system's error text.
    QTest::newRow("named pipe") << PathBuilder([name](const QString& folder) {
        const QString path = folder + QLatin1Char('/') + name;
        return SpecialFiles::makeNamedPipe(path) ? path : QString();
    }) << QStringLiteral("a named pipe");
    // As root the rename would have put a plain file in place of the device.
    QTest::newRow("link to /dev/null") << PathBuilder([name](const QString& folder) {
        const QString link = folder + QLatin1Char('/') + name;
        return QFile::link(QStringLiteral("/dev/null"), link) ? link : QString();
    }) << QStringLiteral("a character device");
}

void tst_TestDataFile::saveNeverReplacesWhatIsNotARegularFile()
{
    QFETCH(PathBuilder, build);
    QFETCH(QString, kind);
    const QString folder = freshFolder();
    const QString path = build(folder);
    // Unlike the corresponding test of open(), this one fails when the object cannot be made,
    // since neither a pipe nor a link should need special rights.
    QVERIFY2(!path.isEmpty(), std::strerror(errno));
    // System is needed here: without it Qt leaves pipes and devices out of the listing, and their
    // disappearance would go unnoticed.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    const bool pipe = SpecialFiles::isNamedPipe(path);

    const auto saved = TestDataFile::save(path, kReplyLines, kReplyLines, TestDataFile::fileKey());
    QCOMPARE(saved.status, SaveStatus::FileFailed);
    const QString native = QDir::toNativeSeparators(path);
    // The path appears twice: in the sentence that says what it is, and alone on the second line,
    // where messages about the file repeat the destination.
    QCOMPARE(saved.message(), QStringLiteral("IO Exception during CreateDatabase: ") + native +
                                  QStringLiteral(" is ") + kind +
                                  QStringLiteral(", not a regular file\n") + native);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
             entries);
    QCOMPARE(SpecialFiles::isNamedPipe(path), pipe);
    // isFile() is true for regular files only, so this would fail if the device had been replaced
    // by a saved file.
    QVERIFY(!QFileInfo(QStringLiteral("/dev/null")).isFile());
}

void tst_TestDataFile::saveWithoutPath()
{
    const auto saved =
        TestDataFile::save(QString(), kReplyLines, kReplyLines, TestDataFile::fileKey());
    QCOMPARE(saved.status, SaveStatus::FileFailed);
    QVERIFY(!saved.ok());
    // The text ends in a line feed because the destination, which normally follows it, is empty.
    QCOMPARE(saved.message(), QStringLiteral("IO Exception during CreateDatabase: No file name\n"));
}

void tst_TestDataFile::saveThroughALinkReplacesWhereItLeads_data()
{
    LinkLayouts::addLandingRows();
}

void tst_TestDataFile::saveThroughALinkReplacesWhereItLeads()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, destination);
    QFETCH(QString, end);
    QFETCH(bool, earlier);
    const QString root = freshFolder();
    LinkLayouts::make(root, layout);
    const QString endPath = QDir(root).filePath(end);
    // Where a row asks for it, an earlier save lies at the end of the links. Otherwise the save
    // has to make the file there.
    if (earlier)
        savedFile(QStringLiteral("old lan"), QStringLiteral("old wan"))(endPath);
    if (QTest::currentTestFailed())
        return;
    // Worked out before the save. The file at the end is added to the list where it does not exist
    // yet, as it is the one new entry a save may leave.
    const QStringList expected = LinkLayouts::withEntry(LinkLayouts::entriesUnder(root), end);
    const QString path = LinkLayouts::destinationPath(root, destination);

    // Cleared after the fixture, which may have saved a file and so added an open of its own.
    FaultInjectingVfs::clearOpenedFiles();
    const auto saved = TestDataFile::save(path, QStringLiteral("new lan"),
                                          QStringLiteral("new wan"), TestDataFile::fileKey());
    QCOMPARE(saved.message(), QStringLiteral("All done"));
    // Copied before the loop below opens the result twice, since those opens would be recorded too
    // and spoil the count.
    const auto staged = FaultInjectingVfs::openedFiles();

    // Every link kept, the file at the end of them replaced, and nothing staged left over.
    LinkLayouts::compareLinks(root, layout);
    QVERIFY(QFileInfo(endPath).isFile());
    // isFile() follows links and would be true for a link to a file as well, so this is needed to
    // show that the end is a real file.
    QVERIFY(!QFileInfo(endPath).isSymLink());
    // Read once directly and once through the links. Had the save replaced a link instead of its
    // target, the two would no longer lead to the same contents.
    for (const QString& through : {endPath, path}) {
        const auto opened = TestDataFile::open(through, TestDataFile::fileKey());
        QCOMPARE(opened.status, Status::Ok);
        QCOMPARE(opened.lan, QStringLiteral("new lan"));
        QCOMPARE(opened.wan, QStringLiteral("new wan"));
    }
    QCOMPARE(LinkLayouts::entriesUnder(root), expected);
    // Built beside the file it replaced, so the rename stayed in one folder.
    QCOMPARE(staged.size(), 1);
    // Both folders are reduced to their canonical form, because the same folder can be reached
    // under different names when a part of the path is a link.
    QCOMPARE(QFileInfo(QFileInfo(staged.first().path).absolutePath()).canonicalFilePath(),
             QFileInfo(endPath).canonicalPath());
    QCOMPARE(staged.first().permissions, 0600u);
}

void tst_TestDataFile::saveThroughALinkToNowhereFails_data()
{
    LinkLayouts::addDeadEndRows();
}

void tst_TestDataFile::saveThroughALinkToNowhereFails()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, destination);
    QFETCH(QString, reason);
    const QString root = freshFolder();
    LinkLayouts::make(root, layout);
    if (QTest::currentTestFailed())
        return;
    const QString path = QDir(root).filePath(destination);
    const QStringList before = LinkLayouts::entriesUnder(root);

    const auto saved = TestDataFile::save(path, kReplyLines, kReplyLines, TestDataFile::fileKey());
    QCOMPARE(saved.status, SaveStatus::FileFailed);
    // The expected reason names paths that exist only once the folder has been made, so the
    // markers are filled in here.
    reason.replace(QLatin1String("{path}"), QDir::toNativeSeparators(path));
    reason.replace(QLatin1String("{root}"), QDir::toNativeSeparators(root));
    QCOMPARE(saved.message(), QStringLiteral("IO Exception during CreateDatabase: ") + reason +
                                  QLatin1Char('\n') + QDir::toNativeSeparators(path));
    LinkLayouts::compareLinks(root, layout);
    // The listing is unchanged, so the save made neither a file nor a folder where the links break
    // off.
    QCOMPARE(LinkLayouts::entriesUnder(root), before);
}

// The rows come in three groups: files stopped at the key, with the bare message; databases that
// open but lack the table or a column, with the engine's words; and files that are read.
void tst_TestDataFile::openReportsEveryKindOfFile_data()
{
    QTest::addColumn<FixtureBuilder>("build");
    QTest::addColumn<Status>("expectedStatus");
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<QString>("expectedLan");
    QTest::addColumn<QString>("expectedWan");

    const QString error = QStringLiteral("Error");
    const QString none;
    const QByteArray dati = "CREATE TABLE dati (lan TEXT, wan TEXT);";

    // Files the engine cannot read with the key: refused at the key check.
    QTest::newRow("random bytes") << FixtureBuilder([](const QString& path) {
        // A fixed seed gives the same bytes in every run, so a failure can be repeated.
        QRandomGenerator generator(261);
        QByteArray bytes(8192, '\0');
        // The generator fills 32-bit words, so 8192 bytes are passed as 2048 words.
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        writeFile(path, bytes);
    }) << Status::Failed << error << none << none;
    QTest::newRow("text file") << FixtureBuilder([](const QString& path) {
        writeFile(path, kReplyLines.repeated(40).toUtf8());
    }) << Status::Failed << error << none << none;
    // A sound database with the right table, yet refused: open() does not fall back to reading
    // without a key.
    QTest::newRow("unencrypted database") << FixtureBuilder([dati](const QString& path) {
        makeDatabase(path, {}, dati + "INSERT INTO dati VALUES ('lan', 'wan');");
    }) << Status::Failed << error << none << none;
    QTest::newRow("another key") << FixtureBuilder([dati](const QString& path) {
        makeDatabase(path, QLatin1String(kOtherKey), dati + "INSERT INTO dati VALUES ('l', 'w');");
    }) << Status::Failed << error << none << none;
    QTest::newRow("cut in half") << truncatedSave(1024) << Status::Failed << error << none << none;
    // Found by fuzzing: SQLCipher's key check overran a buffer reading this plain header.
    QTest::newRow("plain header, odd page size") << FixtureBuilder([](const QString& path) {
        writeFile(path, QByteArray::fromBase64(
                            "U1FMaXRlIGZvcm1hdCAzAAIAAQEwQCAgzyY2wwAAAAIAAAAACwAAAAAAAAAAAAAAAAAAAAAA"
                            "AAAAAAAAAAAAAAAAAAAAAAABAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAbGFuAABix43XUwAu"
                            "AVoNAAAAAVFMaXQDZZQAIGY="));
    }) << Status::Failed << error << none << none;
    // The same page made with the key: SQLCipher itself would have overrun its buffer.
    QTest::newRow("made with the key, odd page size") << FixtureBuilder([](const QString& path) {
        const QByteArray plain = QByteArray::fromBase64(
            "U1FMaXRlIGZvcm1hdCAzAAIAAQEwQCAgzyY2wwAAAAIAAAAACwAAAAAAAAAAAAAAAAAAAAAA"
            "AAAAAAAAAAAAAAAAAAAAAAABAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAbGFuAABix43XUwAu"
            "AVoNAAAAAVFMaXQDZZQAIGY=");
        // Encrypted with the key that open() will use, so the page decrypts and the refusal has to
        // come from what it holds. pageOneGuard_data() has the same page and checks the words used
        // for it.
        writeFile(path, SqlCipherPages::encrypt(plain, TestDataFile::fileKey()));
    }) << Status::Failed << error << none << none;
    // The closure makes nothing. The snapshot comparison then also shows that opening does not
    // create the missing file.
    QTest::newRow("missing file") << FixtureBuilder([](const QString&) {}) << Status::Failed
                                  << error << none << none;

    // Readable databases that are not test data files.
    QTest::newRow("zero bytes") << FixtureBuilder([](const QString& path) { writeFile(path, {}); })
                                << Status::Failed << QStringLiteral("DB Error: no such table: dati")
                                << none << none;
    // Gives the same words as the file of zero bytes above, which SQLite takes for an empty
    // database: both get past the key and stop at the missing table.
    QTest::newRow("no table dati") << keyedDatabase("CREATE TABLE other (lan TEXT, wan TEXT);")
                                   << Status::Failed
                                   << QStringLiteral("DB Error: no such table: dati") << none << none;
    // The error names the missing column, and the next row does the same for the other one, so
    // both are asked for by name.
    QTest::newRow("dati without lan")
        << keyedDatabase("CREATE TABLE dati (a TEXT, wan TEXT); INSERT INTO dati VALUES ('1', '2');")
        << Status::Failed << QStringLiteral("DB Error: no such column: lan") << none << none;
    QTest::newRow("dati without wan")
        << keyedDatabase("CREATE TABLE dati (lan TEXT, b TEXT); INSERT INTO dati VALUES ('1', '2');")
        << Status::Failed << QStringLiteral("DB Error: no such column: wan") << none << none;

    // Test data files.
    QTest::newRow("empty table") << keyedDatabase(dati) << Status::NoRow << none << none << none;
    // A row of NULLs is still a row: the status is Ok with two empty texts, while the table
    // without rows just above gives NoRow.
    QTest::newRow("NULLs") << keyedDatabase(dati + "INSERT INTO dati VALUES (NULL, NULL);")
                           << Status::Ok << none << none << none;
    QTest::newRow("three rows, the first used")
        << keyedDatabase(dati + "INSERT INTO dati VALUES ('first lan', 'first wan');"
                                "INSERT INTO dati VALUES ('second lan', 'second wan');"
                                "INSERT INTO dati VALUES ('third lan', 'third wan');")
        << Status::Ok << none << QStringLiteral("first lan") << QStringLiteral("first wan");
    // The columns are found by name without regard to case. Taken by position, the first one would
    // give remote as the lan text.
    QTest::newRow("columns in another order and case")
        << keyedDatabase("CREATE TABLE dati (WAN TEXT, extra INTEGER, Lan TEXT);"
                         "INSERT INTO dati VALUES ('remote', 7, 'local');")
        << Status::Ok << none << QStringLiteral("local") << QStringLiteral("remote");
    // Each byte that cannot be decoded becomes one replacement character. In 61 FF 62 C3 the FF
    // never occurs in UTF-8 and the C3 announces a second byte that does not come, so the text is
    // a, replacement, b, replacement. The cast stores the bytes as text without checking them.
    QTest::newRow("invalid UTF-8")
        << keyedDatabase(dati + "INSERT INTO dati VALUES (CAST(X'61FF62C3' AS TEXT), "
                                "CAST(X'FE' AS TEXT));")
        << Status::Ok << none << QStringLiteral("a\uFFFDb\uFFFD") << QStringLiteral("\uFFFD");
    // The text column turns the number into the digits 42, while the blob stays a blob; its bytes
    // 68 69 are read as the letters hi.
    QTest::newRow("numbers and blobs as text")
        << keyedDatabase(dati + "INSERT INTO dati VALUES (42, X'6869');") << Status::Ok << none
        << QStringLiteral("42") << QStringLiteral("hi");
    // The break at the end survives. Trimming belongs to save(), so a text that was stored
    // untrimmed is shown with its last line feed.
    QTest::newRow("CR") << keyedDatabase(dati + "INSERT INTO dati VALUES ("
                                                "'a' || char(13) || 'b' || char(13), 'c');")
                        << Status::Ok << none << QStringLiteral("a\nb\n") << QStringLiteral("c");
    QTest::newRow("LF") << keyedDatabase(dati + "INSERT INTO dati VALUES ("
                                                "'a' || char(10) || 'b' || char(10), 'c');")
                        << Status::Ok << none << QStringLiteral("a\nb\n") << QStringLiteral("c");
    // Each pair becomes one line feed: the four characters of the second value give two, not four.
    QTest::newRow("CR LF") << keyedDatabase(dati + "INSERT INTO dati VALUES ("
                                                   "'a' || char(13, 10) || 'b' || char(13, 10), "
                                                   "char(13, 10, 13, 10));")
                           << Status::Ok << none << QStringLiteral("a\nb\n")
                           << QStringLiteral("\n\n");
    // The order within a pair counts. CR LF is one break, but the second value is LF then CR,
    // which are two separate breaks and give two line feeds.
    QTest::newRow("mixed line endings")
        << keyedDatabase(dati + "INSERT INTO dati VALUES ("
                                "'a' || char(13) || 'b' || char(10) || 'c' || char(13, 10) || 'd',"
                                "char(10, 13));")
        << Status::Ok << none << QStringLiteral("a\nb\nc\nd") << QStringLiteral("\n\n");
}

void tst_TestDataFile::openReportsEveryKindOfFile()
{
    QFETCH(FixtureBuilder, build);
    QFETCH(Status, expectedStatus);
    QFETCH(QString, expectedMessage);
    QFETCH(QString, expectedLan);
    QFETCH(QString, expectedWan);

    const QString folder = freshFolder();
    const QString path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    build(path);
    if (QTest::currentTestFailed())
        return;
    // Taken after the fixture is complete, so any difference later is the work of open().
    const Snapshot before = snapshot(folder);

    const auto opened = TestDataFile::open(path, TestDataFile::fileKey());
    QCOMPARE(opened.message, expectedMessage);
    QCOMPARE(opened.status, expectedStatus);
    QCOMPARE(opened.lan, expectedLan);
    QCOMPARE(opened.wan, expectedWan);
    // Opening reads only: every byte and time stamp as before, nothing created.
    compareSnapshots(snapshot(folder), before);
}

void tst_TestDataFile::openWithoutPath()
{
    const auto opened = TestDataFile::open(QString(), TestDataFile::fileKey());
    // An empty path ends like a missing file, with the same bare message.
    QCOMPARE(opened.status, Status::Failed);
    QCOMPARE(opened.message, QStringLiteral("Error"));
}

void tst_TestDataFile::openRefusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<PathBuilder>("build");
    QTest::addColumn<Status>("expectedStatus");
    QTest::addColumn<QString>("expectedMessage"); // {path}: the path opened, in native form

    const QString name = QLatin1String(kFileName);
    // Makes a link with the usual name in the folder and gives its path, or an empty one when that
    // fails. The closures below copy it, because they run after this function has returned.
    const auto linkTo = [name](const QString& folder, const QString& target) {
        const QString link = folder + QLatin1Char('/') + name;
        return QFile::link(target, link) ? link : QString();
    };
    // Fills in the kind and leaves the path marker for the test, which knows the folder.
    const auto notRegular = [](const char* kind) {
        return QStringLiteral("Error: {path} is %1, not a regular file").arg(QLatin1String(kind));
    };

    QTest::newRow("named pipe") << PathBuilder([name](const QString& folder) {
        const QString path = folder + QLatin1Char('/') + name;
        return SpecialFiles::makeNamedPipe(path) ? path : QString();
    }) << Status::Failed << notRegular("a named pipe");
    // A link is judged by what it leads to, while the message names the path that was opened,
    // which is the link and not the pipe.
    QTest::newRow("link to a named pipe") << PathBuilder([linkTo](const QString& folder) {
        const QString pipe = folder + QStringLiteral("/pipe");
        return SpecialFiles::makeNamedPipe(pipe) ? linkTo(folder, pipe) : QString();
    }) << Status::Failed << notRegular("a named pipe");
    QTest::newRow("character device")
        << PathBuilder([](const QString&) { return QStringLiteral("/dev/null"); }) << Status::Failed
        << notRegular("a character device");
    QTest::newRow("link to a character device") << PathBuilder([linkTo](const QString& folder) {
        return linkTo(folder, QStringLiteral("/dev/null"));
    }) << Status::Failed << notRegular("a character device");
    QTest::newRow("block device") << PathBuilder([name](const QString& folder) {
        // A loop device's node; it is never opened, so no such device needs to exist.
        const QString path = folder + QLatin1Char('/') + name;
        // Making a device node normally needs special rights. Without them the path comes back
        // empty and the test skips the row.
        return ::mknod(QFile::encodeName(path).constData(), S_IFBLK | 0600, makedev(7, 0)) == 0
                   ? path
                   : QString();
    }) << Status::Failed << notRegular("a block device");
    QTest::newRow("unix socket") << PathBuilder([name](const QString& folder) {
        const QString path = folder + QLatin1Char('/') + name;
        return SpecialFiles::makeSocket(path) ? path : QString();
    }) << Status::Failed << notRegular("a socket");
    QTest::newRow("folder") << PathBuilder([name](const QString& folder) {
        const QString path = folder + QLatin1Char('/') + name;
        return QDir().mkpath(path) ? path : QString();
    }) << Status::Failed << notRegular("a folder");
    QTest::newRow("link to a folder")
        << PathBuilder([linkTo](const QString& folder) { return linkTo(folder, folder); })
        << Status::Failed << notRegular("a folder");
    // Nothing to tell about a link that leads nowhere: the engine's failure, as for a
    // missing file.
    QTest::newRow("dangling link") << PathBuilder([linkTo](const QString& folder) {
        return linkTo(folder, folder + QStringLiteral("/gone.vnq"));
    }) << Status::Failed << QStringLiteral("Error");
    // The one row that succeeds: being a link is no reason for refusal when a regular file is at
    // the end.
    QTest::newRow("link to a saved file") << PathBuilder([linkTo](const QString& folder) {
        const QString saved = folder + QStringLiteral("/saved.vnq");
        savedFile(QStringLiteral("lan side"), QStringLiteral("wan side"))(saved);
        return linkTo(folder, saved);
    }) << Status::Ok << QString();
}

void tst_TestDataFile::openRefusesWhatIsNotARegularFile()
{
    QFETCH(PathBuilder, build);
    QFETCH(Status, expectedStatus);
    QFETCH(QString, expectedMessage);

    const QString folder = freshFolder();
    const QString path = build(folder);
    // Checked before the empty path, so that a fixture that failed counts as a failure and is not
    // passed over as a skip.
    if (QTest::currentTestFailed())
        return;
    if (path.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot make it here: ") +
                         QString::fromLocal8Bit(std::strerror(errno))));
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    const bool pipe = SpecialFiles::isNamedPipe(path);

    // Opening a pipe for reading normally waits until someone opens it for writing. The helper is
    // there for the length of the call, so that an open() that did wait would not be left hanging.
    std::optional<SpecialFiles::PipeUnblocker> unblocker;
    if (pipe)
        unblocker.emplace(path);
    QElapsedTimer timer;
    timer.start();
    const auto opened = TestDataFile::open(path, TestDataFile::fileKey());
    // Read before the helper is taken down, so that its own ending is not counted as part of the
    // call.
    const qint64 elapsed = timer.elapsed();
    unblocker.reset();

    // The time is what tells a refusal made by looking at the path from an open that waited on the
    // pipe and failed afterwards.
    QVERIFY2(elapsed < SpecialFiles::kPromptMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(opened.status, expectedStatus);
    expectedMessage.replace(QLatin1String("{path}"), QDir::toNativeSeparators(path));
    QCOMPARE(opened.message, expectedMessage);
    if (expectedStatus == Status::Ok) {
        QCOMPARE(opened.lan, QStringLiteral("lan side"));
        QCOMPARE(opened.wan, QStringLiteral("wan side"));
    }
    // Refused without a trace: the same entries, a pipe still a pipe.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
             entries);
    QCOMPARE(SpecialFiles::isNamedPipe(path), pipe);
}

// One guard stands before the engine for test data files, the history and the watches, with
// one set of words; a test data file says the key's part in its own words, as it always has.
void tst_TestDataFile::pageOneGuard_data()
{
    QTest::addColumn<FixtureBuilder>("build");
    QTest::addColumn<QString>("refusal"); // empty: the engine may read it
    // A piece of text expected somewhere in the reason given by open(). The wording differs from
    // the guard's because open() adds that the file is damaged, or describes a failed decryption
    // in its own way.
    QTest::addColumn<QString>("openReason");

    // A wrong key and a damaged first page look the same when decryption fails, so the text names
    // both possibilities.
    const QString undecryptable = QStringLiteral(
        "the file could not be decrypted with the configured key: it was saved with another "
        "key, or it is damaged");
    const QByteArray dati = "CREATE TABLE dati (lan TEXT, wan TEXT);";
    QTest::newRow("sound") << keyedDatabase(dati + "INSERT INTO dati VALUES ('l', 'w');")
                           << QString() << QString();
    // The guard has nothing to object to in a file without a first page. open() still fails on it
    // later, at the missing table.
    QTest::newRow("empty") << FixtureBuilder([](const QString& path) { writeFile(path, {}); })
                           << QString() << QString();
    QTest::newRow("text") << FixtureBuilder([](const QString& path) {
        // One copy is 187 characters, so 40 make 7480 bytes, which is no whole number of 1024-byte
        // pages either. The answer is nevertheless about text, so that finding comes before the
        // one about the length.
        writeFile(path, kReplyLines.repeated(40).toUtf8());
    }) << QStringLiteral("it is a text file")
       << QStringLiteral("it is a text file, not a Vantrel test data file");
    QTest::newRow("less than a page") << FixtureBuilder([](const QString& path) {
        // 700 bytes do not fill one page of 1024. The filler must not be readable, or the answer
        // would be the one for a text file.
        writeFile(path, QByteArray(700, '\x9a')); // not text, not UTF-8
    }) << QStringLiteral("it is cut short (700 bytes, not a whole number of pages)")
       << QStringLiteral("the file is damaged: it is cut short (700 bytes, not a whole number "
                         "of pages)");
    QTest::newRow("another key") << FixtureBuilder([dati](const QString& path) {
        makeDatabase(path, QLatin1String(kOtherKey), dati + "INSERT INTO dati VALUES ('l', 'w');");
    }) << QStringLiteral("it cannot be decrypted with the configured key") << undecryptable;
    QTest::newRow("made with the key, odd page size") << FixtureBuilder([](const QString& path) {
        const QByteArray plain = QByteArray::fromBase64(
            "U1FMaXRlIGZvcm1hdCAzAAIAAQEwQCAgzyY2wwAAAAIAAAAACwAAAAAAAAAAAAAAAAAAAAAA"
            "AAAAAAAAAAAAAAAAAAAAAAABAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAbGFuAABix43XUwAu"
            "AVoNAAAAAVFMaXQDZZQAIGY=");
        // The key is the right one, so this row separates a page that decrypts to something
        // unexpected from one that does not decrypt at all.
        writeFile(path, SqlCipherPages::encrypt(plain, TestDataFile::fileKey()));
    }) << QStringLiteral("its first page is not one this program writes")
       << QStringLiteral("the file is damaged: its first page is not one this program writes");
}

void tst_TestDataFile::pageOneGuard()
{
    QFETCH(FixtureBuilder, build);
    QFETCH(QString, refusal);
    QFETCH(QString, openReason);
    const QString path = freshFolder() + QLatin1Char('/') + QLatin1String(kFileName);
    build(path);
    if (QTest::currentTestFailed())
        return;
    // The guard is asked directly first, with the same path and key that open() gets below, to
    // compare the shared wording apart from what open() makes of it.
    const std::optional<PageOneCheck::Refusal> refused =
        PageOneCheck::refusal(path, TestDataFile::fileKey());
    // No refusal is turned into an empty text so that it can be compared with the column.
    QCOMPARE(refused ? refused->reason : QString(), refusal);
    const auto opened = TestDataFile::open(path, TestDataFile::fileKey());
    // Looks for a part and not the whole, as the reason may say more around it. An empty expected
    // part is contained in any text, so the two rows without a refusal demand nothing here.
    QVERIFY2(opened.reason.contains(openReason), qPrintable(opened.reason));
}

// Runs the tests with a core application and no window system, so they work without a display. The
// include after it is needed because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(tst_TestDataFile)
#include "tst_testdatafile.moc"

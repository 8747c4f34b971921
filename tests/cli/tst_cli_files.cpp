/*
 * Runs the command-line program as a child process on files built in temporary folders and
 * compares its exit code, standard output and standard error with exact expectations. A test takes
 * a fresh folder, builds or saves its input there, usually records the input's state, runs one or
 * more commands and then checks both the replies and what is left on disk. Expected text comes
 * either from hand-written rows or from the program's own library functions run in the test
 * process. Exit codes follow one scheme here: 0 for success, 1 for a file that cannot be read or
 * written, 2 for a wrong command line.
 */
#include "../storage/SpecialFiles.h"
#include "CliProcess.h"

#include "cli/CliReport.h"
#include "engine/LinkContext.h"
#include "engine/PingLine.h"
#include "load/LoadRecord.h"
#include "results/Insight.h"
#include "results/TestSummary.h"
#include "savedtest/SavedTest.h"
#include "storage/SqlCipherDatabase.h"
#include "storage/TestDataFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <functional>
#include <optional>

#include <csignal>
#include <sys/resource.h>

using FileBuilder = std::function<void(const QString& path)>;
// Registers the function type with Qt's meta-type system, through which a data column stores its
// values. A row can then carry the code that builds its file, to be run later by the test function
// in that row's own folder.
Q_DECLARE_METATYPE(FileBuilder)
// Makes something that is not a regular file in folder under name; its path, empty on failure.
using SpecialBuilder = std::function<QString(const QString& folder, const QString& name)>;
Q_DECLARE_METATYPE(SpecialBuilder)

// vantrel-cli show and export on test data files: files saved by the program's own save
// code read back exactly as the window reads them, and every kind of bad file refused
// with the window's message, without a crash and without a change to the file.
class TestCliFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    // Qt Test runs these slots in the order they are declared. It calls a slot ending in _data
    // first and then runs its partner once for each row, so the two names must match apart from
    // the ending.
    void savedFilesShowAsTheWindowShowsThem_data();
    void savedFilesShowAsTheWindowShowsThem();
    void fileTextCannotControlTheTerminal();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void exportNeverOverwritesTheTestFile_data();
    void exportNeverOverwritesTheTestFile();
    void exportToAPlaceThatCannotBeWritten_data();
    void exportToAPlaceThatCannotBeWritten();
    void exportReplacesAnEarlierCsv();
    void unwritableOutputIsAFailure();
    void closedOutputIsAFailure_data();
    void closedOutputIsAFailure();
    void notRegularFilesAreRefusedAtOnce_data();
    void notRegularFilesAreRefusedAtOnce();
    void exportNeverReplacesAnOutputThatIsNotARegularFile_data();
    void exportNeverReplacesAnOutputThatIsNotARegularFile();
    void exportThatWritesShortLeavesNothing_data();
    void exportThatWritesShortLeavesNothing();
    void usageErrors_data();
    void usageErrors();
    void testUnderLoadShowsItsContext();
    void exportKeepsTheProviderHop();
    void namesReadRightWithoutAUtf8Locale_data();
    void namesReadRightWithoutAUtf8Locale();

private:
    // Gives each test, and each row of a test with data, a folder of its own, so that a listing of
    // the folder shows just what that one case left behind.
    QString freshFolder();
    QTemporaryDir m_root;
    int m_folders = 0;
};

namespace {

// Serves both to build paths and as the entry expected in folder listings, so the two cannot drift
// apart.
const QString kFileName = QStringLiteral("TestData.vnq");

// Builds ping output as text, one line for each sequence number from 1 to count, between a header
// and the start of the statistics. The reply numbered lostAt is replaced by a "no answer yet"
// line, so the total stays at count: with lostAt 5 and count 10 there are nine replies and one
// loss. The default of -1 matches no number and loses nothing. The time is passed as text, so
// "0.512" reaches the parser just as written.
QString iputils(const QString& host, const QString& ms, int lostAt = -1, int count = 10)
{
    QString text = QStringLiteral("PING %1 (%1) 56(84) bytes of data.\n").arg(host);
    for (int seq = 1; seq <= count; ++seq) {
        if (seq == lostAt)
            text += QStringLiteral("no answer yet for icmp_seq=%1\n").arg(seq);
        else
            text += QStringLiteral("64 bytes from %1: icmp_seq=%2 ttl=64 time=%3 ms\n")
                        .arg(host)
                        .arg(seq)
                        .arg(ms);
    }
    return text + QStringLiteral("\n--- %1 ping statistics ---\n").arg(host);
}

// The checks leave only this helper when they fail, not the test that called it. The failure is
// recorded all the same, and a caller that must stop has to ask QTest::currentTestFailed().
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Creates a database by hand, bypassing the program's save code, for contents that code would not
// write. An empty key skips encryption and leaves a plain database. As in writeBytes, a failed
// check ends this helper only.
void makeDatabase(const QString& path, const QString& key, const QByteArray& sql)
{
    SqlCipherDatabase database;
    QVERIFY2(database.open(path, SqlCipherDatabase::OpenMode::ReadWriteCreate),
             qPrintable(database.errorMessage()));
    // SQLCipher takes the key before the first statement touches the database; set after the
    // execute below, it would come too late to encrypt what was written.
    if (!key.isEmpty())
        QVERIFY2(database.setKey(key), qPrintable(database.errorMessage()));
    QVERIFY2(database.execute(sql), qPrintable(database.errorMessage()));
    // Closed explicitly so that an error while closing fails the test, and so that the child opens
    // a file no longer held by this process.
    QVERIFY2(database.close(), qPrintable(database.errorMessage()));
}

// Wraps SQL as a builder that writes a database with the regular key, so the file decrypts and is
// refused for its contents alone. The SQL is captured by copy because the builder runs after the
// _data function that made it has returned.
FileBuilder keyed(const QByteArray& sql)
{
    return [sql](const QString& path) { makeDatabase(path, TestDataFile::fileKey(), sql); };
}

// What must stay the same about a file while the program runs. The bytes catch a change of
// content; the time also catches a rewrite with identical content.
struct FileState {
    bool exists = false;
    QByteArray bytes;
    QDateTime modified;
};

// Makes a new QFileInfo at each call, since one object may keep cached values and hide a later
// change. For an absent path the result has exists false, no bytes and an invalid time. A folder
// exists but has no bytes either. The isFile test also keeps this from opening something like a
// named pipe, where the read could block.
FileState stateOf(const QString& path)
{
    FileState state;
    const QFileInfo info(path);
    state.exists = info.exists();
    state.modified = info.lastModified();
    QFile file(path);
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        state.bytes = file.readAll();
    return state;
}

// Stops at the first difference, so a report of changed bytes says nothing about the time. It
// returns to its caller even then, with the failure already recorded.
void compareStates(const FileState& now, const FileState& before)
{
    QCOMPARE(now.exists, before.exists);
    QCOMPARE(now.bytes, before.bytes);
    QCOMPARE(now.modified, before.modified);
}

} // namespace

// Qt Test runs this before the other slots and skips them if it fails, so an unusable temporary
// folder or an absent executable gives one clear failure here instead of one in each test.
void TestCliFiles::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The default key of test data files; no configuration of the machine is read.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("config"))));
    // Both variables must be set before the first child starts. The default environment argument
    // of runCliProcess is evaluated anew at each call, so later children inherit these values.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("system"))));
    QVERIFY(QFileInfo(QStringLiteral(VANTREL_CLI)).isExecutable());
}

// Counts up before use, giving case1, case2 and so on below the temporary root, which is removed
// with the test object. A failure ends the whole run through qFatal, because a function returning
// a string cannot use the QVERIFY macros.
QString TestCliFiles::freshFolder()
{
    const QString folder = m_root.filePath(QStringLiteral("case%1").arg(++m_folders));
    if (!QDir().mkpath(folder))
        qFatal("cannot make a test folder");
    return folder;
}

// The summaries are written out by hand, so a change in the shared summary code shows up even
// though the program and the test both use it. A lost ping counts as a sample of -100 in MIN and
// in MED, which is a mean: nine replies of 0.512 and one loss give (4.608 - 100) / 10 = -9.5392.
void TestCliFiles::savedFilesShowAsTheWindowShowsThem_data()
{
    QTest::addColumn<QString>("lan");
    QTest::addColumn<QString>("wan");
    QTest::addColumn<QString>("summary");

    const QString lanHost = QStringLiteral("192.0.2.1");
    const QString remoteHost = QStringLiteral("142.250.184.4");
    QTest::newRow("both sides, one loss each")
        << iputils(lanHost, QStringLiteral("0.512"), 5)
        << iputils(remoteHost, QStringLiteral("23.4"), 5)
        << QStringLiteral("LAN: 10 (PL:1-MAX:0.512-MIN:-100-MED:-9.5392) - Remote: 10 "
                          "(PL:1-MAX:23.4-MIN:-100-MED:11.06)");
    // A side without samples keeps its starting values: MAX 0, MIN 999999, and NaN for a mean over
    // nothing.
    QTest::newRow("remote only") << QString() << iputils(remoteHost, QStringLiteral("21.5"))
                                 << QStringLiteral(
                                        "LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 10 "
                                        "(PL:0-MAX:21.5-MIN:21.5-MED:21.5)");
    // With three samples the mean divides by three: 30 + 30 - 100 = -40, and -40 / 3 is shown as
    // -13.33333.
    QTest::newRow("fewer than ten rows: shown at once")
        << iputils(lanHost, QStringLiteral("1"), -1, 3)
        << iputils(remoteHost, QStringLiteral("30"), 2, 3)
        << QStringLiteral(
               "LAN: 3 (PL:0-MAX:1-MIN:1-MED:1) - Remote: 3 (PL:1-MAX:30-MIN:-100-MED:-13.33333)");
    // The carriage returns must not spoil the parsing of a line or add samples. The loss on the
    // last number gives (9 * 20 - 100) / 10 = 8.
    QTest::newRow("CR LF line endings")
        << iputils(lanHost, QStringLiteral("0.4")).replace(u'\n', QStringLiteral("\r\n"))
        << iputils(remoteHost, QStringLiteral("20"), 10).replace(u'\n', QStringLiteral("\r\n"))
        << QStringLiteral(
               "LAN: 10 (PL:0-MAX:0.4-MIN:0.4-MED:0.4) - Remote: 10 (PL:1-MAX:20-MIN:-100-MED:8)");
    QTest::newRow("saved before any test")
        << QString() << QString()
        << QStringLiteral("LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 0 "
                          "(PL:0-MAX:0-MIN:999999-MED:NaN)");
}

// Saves a file, works out the expected results in this process, and then compares each output form
// of the program with them in full. The input's state is taken after saving and before the first
// command, so the last check covers all the runs together.
void TestCliFiles::savedFilesShowAsTheWindowShowsThem()
{
    QFETCH(QString, lan);
    QFETCH(QString, wan);
    QFETCH(QString, summary);

    const QString folder = freshFolder();
    const QString path = QDir(folder).filePath(kFileName);
    // Saved by the code behind the window's Save data.
    const auto saved = TestDataFile::save(path, lan, wan, TestDataFile::fileKey());
    QVERIFY2(saved.ok(), qPrintable(saved.message()));
    const FileState before = stateOf(path);

    // What the window's open and completion make of the file.
    const auto opened = TestDataFile::open(path, TestDataFile::fileKey());
    const TestSummary expected = summarize(classifyOutput(opened.lan), classifyOutput(opened.wan));
    // Ties the calculated summary to the hand-written one before the program runs. A mismatch here
    // points at the shared parsing or summary code, a later one at the command-line program.
    QCOMPARE(expected.text, summary);
    const Insight insight = analyze(expected.PingLoc, expected.PingRemote);

    const CliResult shown = runCliProcess({QStringLiteral("show"), path});
    QVERIFY2(shown.exitCode == 0 && shown.status == QProcess::NormalExit, describe(shown));
    QCOMPARE(shown.err, QString());
    QCOMPARE(shown.firstLine(), summary);
    QCOMPARE(shown.out, CliReport::reportText(summary, insight));

    const CliResult json = runCliProcess({QStringLiteral("show"), path, QStringLiteral("--json")});
    QVERIFY2(json.exitCode == 0, describe(json));
    // Ending in a line feed and holding exactly one means the JSON is a single complete line,
    // which a script can read line by line.
    QVERIFY(json.out.endsWith(u'\n'));
    QCOMPARE(json.out.count(u'\n'), 1);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isObject());
    // Compares parsed objects rather than text, so the order of keys and the spacing do not
    // matter.
    QCOMPARE(document.object(), CliReport::reportJson(summary, insight));

    const QString csv = samplesCsv(expected.PingLoc, expected.PingRemote);
    const CliResult exported =
        runCliProcess({QStringLiteral("export"), path, QStringLiteral("--csv")});
    QVERIFY2(exported.exitCode == 0, describe(exported));
    QCOMPARE(exported.out, csv);
    QCOMPARE(exported.err, QString());

    const QString out = QDir(folder).filePath(QStringLiteral("samples.csv"));
    const CliResult toFile =
        runCliProcess({QStringLiteral("export"), path, QStringLiteral("--csv"), out});
    QVERIFY2(toFile.exitCode == 0, describe(toFile));
    // With an output file named, nothing goes to standard output; the CSV must be in the file
    // only, and equal to what the run without a name printed.
    QCOMPARE(toFile.out, QString());
    QCOMPARE(QString::fromUtf8(stateOf(out).bytes), csv);

    // Reading never changes the test data file.
    compareStates(stateOf(path), before);
}

// Each control character in text, but the line feed: what a terminal would act on.
QString controlsIn(const QString& text)
{
    // Collects the characters found instead of returning a yes or no, so a failed comparison with
    // an empty string prints which ones got through. An escape character appears as "U+001b ".
    QString found;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The characters that steer the direction of text: the marks U+061C, U+200E and U+200F,
        // the embeddings and overrides U+202A to U+202E, and the isolates U+2066 to U+2069. They
        // are not control codes by range, yet they can make a name display in another order than
        // it is stored.
        const bool bidi = u == 0x061C || u == 0x200E || u == 0x200F ||
                          (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        // Covers the codes below U+0020 except the line feed, then DEL and the C1 range up to
        // U+009F. A tab or a carriage return counts too, so output that passes uses neither.
        if ((u < 0x20 && u != u'\n') || (u >= 0x7F && u <= 0x9F) || bidi)
            found += QStringLiteral("U+%1 ").arg(u, 4, 16, QChar(u'0'));
    }
    return found;
}

void TestCliFiles::fileTextCannotControlTheTerminal()
{
    // A crafted file whose context and hop hold a screen clear, a terminal title ended by
    // BEL, a C1 CSI, a carriage return and a right-to-left override: shown, none of them
    // reaches the terminal, and
    // the JSON still carries each value exactly.
    const QString ssid =
        QStringLiteral("Home\x1b[2J\x1b]0;owned\x07") + QChar(0x9B) + QStringLiteral("31mNet\x7f") +
        QChar(0x202E) + QStringLiteral("fdp.exe") + QChar(0x2067) + QChar(0x200F) + u'!';
    // A carriage return moves the cursor back to the start of the line, so "EVIL" would be printed
    // over the text before it.
    const QString interface = QStringLiteral("wlan0\rEVIL");
    const QString hop = QStringLiteral("203.0.113.2\x1b[8m");
    const QList<std::pair<QString, QString>> context{
        {QStringLiteral("interface"), interface},
        {QStringLiteral("medium"), QStringLiteral("Wi-Fi")},
        {QStringLiteral("ssid"), ssid},
        {QStringLiteral("started"), QStringLiteral("2026-01-02T03:04:05.000Z")}};
    // Only the hop's name carries the escape sequence; the ping text beside it uses the plain
    // address and parses as usual.
    const TestDataFile::SavedProvider provider{
        hop, iputils(QStringLiteral("203.0.113.2"), QStringLiteral("8.5")), 0, QString()};
    const QString path = QDir(freshFolder()).filePath(kFileName);
    // The eleventh remote line has an escape sequence where its time should be, so the raw ping
    // text is hostile as well as the context and the hop. Contents is filled by position: LAN
    // text, remote text, then the context pairs and the provider in fourth and fifth place.
    const auto saved = TestDataFile::save(
        path,
        TestDataFile::Contents{
            iputils(QStringLiteral("192.0.2.1"), QStringLiteral("0.5")),
            iputils(QStringLiteral("198.51.100.10"), QStringLiteral("21.5")) +
                QStringLiteral("64 bytes from 198.51.100.10: icmp_seq=11 ttl=64 time=\x1b[2J ms\n"),
            std::nullopt, context, provider, {}},
        TestDataFile::fileKey());
    QVERIFY2(saved.ok(), qPrintable(saved.message()));

    const CliResult shown = runCliProcess({QStringLiteral("show"), path});
    QVERIFY2(shown.exitCode == 0, describe(shown));
    QCOMPARE(controlsIn(shown.out), QString());
    QCOMPARE(controlsIn(shown.err), QString());
    // Each control character stands as U+FFFD, the text around it as it was.
    QVERIFY2(shown.out.contains(QStringLiteral("wlan0\uFFFDEVIL")), qPrintable(shown.out));
    // Replacement is one for one: the eight control characters of the SSID become eight U+FFFD,
    // and the harmless rest of each sequence, such as "[2J", stays visible.
    QVERIFY2(
        shown.out.contains(
            QStringLiteral("Home\uFFFD[2J\uFFFD]0;owned\uFFFD\uFFFD31mNet\uFFFD\uFFFDfdp.exe\uFFFD\uFFFD!")),
        qPrintable(shown.out));
    QVERIFY2(shown.out.contains(QStringLiteral("203.0.113.2\uFFFD[8m")), qPrintable(shown.out));

    const CliResult json = runCliProcess({QStringLiteral("show"), path, QStringLiteral("--json")});
    QVERIFY2(json.exitCode == 0, describe(json));
    // JSON itself demands escapes only below U+0020. To pass this check and still parse back to
    // the exact values below, the output must also escape DEL, the C1 codes and the direction
    // marks.
    QCOMPARE(controlsIn(json.out), QString());
    QCOMPARE(controlsIn(json.err), QString());
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject savedContext = object.value(QStringLiteral("context")).toObject();
    QCOMPARE(savedContext.value(QStringLiteral("ssid")).toString(), ssid);
    QCOMPARE(savedContext.value(QStringLiteral("interface")).toString(), interface);
    QCOMPARE(object.value(QStringLiteral("providerHop")).toString(), hop);

    // Comparing the file with itself is enough here, since the interest lies in how the saved
    // names are printed by a third command and not in the differences.
    const CliResult compared = runCliProcess({QStringLiteral("compare"), path, path});
    QVERIFY2(compared.exitCode == 0, describe(compared));
    QCOMPARE(controlsIn(compared.out), QString());
    QVERIFY2(compared.out.contains(QStringLiteral("wlan0\uFFFDEVIL")), qPrintable(compared.out));
}

// Each row pairs a builder with the reason expected after the path. The rows fall into three
// groups: files recognised as another kind, files that do not decrypt, and files that decrypt but
// lack a table, a column or a row.
void TestCliFiles::badFilesAreRefused_data()
{
    QTest::addColumn<FileBuilder>("build");
    QTest::addColumn<QString>("message");

    const QByteArray dati = "CREATE TABLE dati (lan TEXT, wan TEXT);";
    // Encrypted from the first byte: a wrong key and damage look alike.
    const QString undecryptable = QStringLiteral(
        "the file could not be decrypted with the configured key: it was saved with another "
        "key, or it is damaged");
    // Ends a message that can say what the file is or lacks. The messages for undecryptable, empty
    // and absent files and for a file without results go without it.
    const QString notOurs = QStringLiteral(", not a Vantrel test data file");

    QTest::newRow("random bytes") << FileBuilder([](const QString& path) {
        // The fixed seed gives the same bytes in each run, so a failure can be repeated. The
        // generator fills whole 32-bit numbers: 8192 / 4 = 2048 of them.
        QRandomGenerator generator(261);
        QByteArray bytes(8192, '\0');
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        writeBytes(path, bytes);
    }) << undecryptable;
    QTest::newRow("text file") << FileBuilder([](const QString& path) {
        writeBytes(path,
                   iputils(QStringLiteral("192.0.2.1"), QStringLiteral("1")).repeated(20).toUtf8());
    }) << QStringLiteral("it is a text file") + notOurs;
    QTest::newRow("exported CSV") << FileBuilder([](const QString& path) {
        writeBytes(path, "ping,lan,remote\r\n1,1.2,20.5\r\n2,-100,21\r\n");
    }) << QStringLiteral("it is a text file") + notOurs;
    // Only the first 20 bytes of an image are there, so the kind has to be recognised from the
    // start of the file and not by decoding it.
    QTest::newRow("exported chart image") << FileBuilder([](const QString& path) {
        // The signature and the start of the header chunk of a real image.
        writeBytes(path, QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000320"));
    }) << QStringLiteral("it is a PNG image") + notOurs;
    QTest::newRow("unencrypted database") << FileBuilder([dati](const QString& path) {
        makeDatabase(path, {}, dati + "INSERT INTO dati VALUES ('lan', 'wan');");
    }) << QStringLiteral("it is a database without encryption") + notOurs;
    // A sound database with the right table and a row; only the key differs. The message matches
    // that of the random bytes because neither case yields anything readable.
    QTest::newRow("another key") << FileBuilder([dati](const QString& path) {
        makeDatabase(path, QStringLiteral("not the key of test data files"),
                     dati + "INSERT INTO dati VALUES ('l', 'w');");
    }) << undecryptable;
    QTest::newRow("cut in half") << FileBuilder([](const QString& path) {
        // Two pages, cut after the first.
        const QString text = iputils(QStringLiteral("10.0.0.1"), QStringLiteral("1.234"), 2, 3);
        QVERIFY(TestDataFile::save(path, text, text, TestDataFile::fileKey()).ok());
        // Makes sure that the cut below falls after the first of two pages of 1024 bytes. If the
        // saved size ever changes, the row fails here and does not quietly test another kind of
        // damage.
        QCOMPARE(QFileInfo(path).size(), 2048);
        QVERIFY(QFile::resize(path, 1024));
    }) << undecryptable;
    QTest::newRow("zero bytes") << FileBuilder([](const QString& path) { writeBytes(path, {}); })
                                << QStringLiteral("the file is empty");
    QTest::newRow("no table dati") << keyed("CREATE TABLE other (lan TEXT, wan TEXT);")
                                   << QStringLiteral("the file holds no test (it has no table of results)");
    // Each of the two column rows leaves out one column and keeps the other, with a row of data
    // present, so the message must name the right column.
    QTest::newRow("dati without lan")
        << keyed("CREATE TABLE dati (a TEXT, wan TEXT); INSERT INTO dati VALUES ('1', '2');")
        << QStringLiteral("its table of results has no column lan") + notOurs;
    QTest::newRow("dati without wan")
        << keyed("CREATE TABLE dati (lan TEXT, b TEXT); INSERT INTO dati VALUES ('1', '2');")
        << QStringLiteral("its table of results has no column wan") + notOurs;
    // Table and columns are right but there is no row. The message is shorter than the one for an
    // absent table, and the two must not be mixed up.
    QTest::newRow("empty table") << keyed(dati) << QStringLiteral("the file holds no test");
    QTest::newRow("a folder") << FileBuilder([](const QString& path) {
        QVERIFY(QDir().mkpath(path));
    }) << QStringLiteral("it is a folder") + notOurs;
    // The builder does nothing, so the path stays free. The test then also proves that no command
    // creates the file it was asked to read.
    QTest::newRow("missing file") << FileBuilder([](const QString&) {})
                                  << QStringLiteral("the file does not exist");
}

// Runs four commands on the same bad file and expects the same single error line, exit code 1 and
// no output from each. Sharing one file shows in addition that an earlier refusal does not alter
// what a later command sees.
void TestCliFiles::badFilesAreRefused()
{
    QFETCH(FileBuilder, build);
    QFETCH(QString, message);

    const QString folder = freshFolder();
    const QString path = QDir(folder).filePath(kFileName);
    build(path);
    // A failed check inside the builder leaves only the builder, so the test has to stop here
    // itself; otherwise it would judge the program on a half-made file.
    if (QTest::currentTestFailed())
        return;
    const FileState before = stateOf(path);
    const QString expected =
        QStringLiteral("vantrel-cli: ") + path + QStringLiteral(": ") + message + u'\n';

    const QString out = QDir(folder).filePath(QStringLiteral("samples.csv"));
    const QList<QStringList> commands = {
        {QStringLiteral("show"), path},
        {QStringLiteral("show"), path, QStringLiteral("--json")},
        {QStringLiteral("export"), path, QStringLiteral("--csv")},
        {QStringLiteral("export"), path, QStringLiteral("--csv"), out},
    };
    for (const QStringList& command : commands) {
        const CliResult result = runCliProcess(command);
        QVERIFY2(result.status == QProcess::NormalExit, describe(result));
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, expected);
        QCOMPARE(result.out, QString());
    }
    compareStates(stateOf(path), before);
    // Nothing else was left in the folder: no CSV, no temporary file.
    QStringList expectedEntries;
    // If the builder made nothing, the folder must still be empty. Otherwise it holds one entry,
    // which for the folder row is the folder of that name. Listing hidden entries as well would
    // reveal a temporary file whose name starts with a dot.
    if (before.exists)
        expectedEntries.append(kFileName);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             expectedEntries);
}

// The second row reaches the same file under another name, so a plain comparison of the two paths
// would not notice the clash.
void TestCliFiles::exportNeverOverwritesTheTestFile_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("same name") << false;
    QTest::newRow("a link to it") << true;
}

void TestCliFiles::exportNeverOverwritesTheTestFile()
{
    QFETCH(bool, throughLink);
    const QString folder = freshFolder();
    const QString path = QDir(folder).filePath(kFileName);
    const QString text = iputils(QStringLiteral("192.0.2.1"), QStringLiteral("1"));
    QVERIFY(TestDataFile::save(path, text, text, TestDataFile::fileKey()).ok());
    QString out = path;
    if (throughLink) {
        out = QDir(folder).filePath(QStringLiteral("link.csv"));
        QVERIFY(QFile::link(path, out));
    }
    const FileState before = stateOf(path);

    const CliResult result =
        runCliProcess({QStringLiteral("export"), path, QStringLiteral("--csv"), out});
    // Code 2, as for usage errors: the file can be read and the fault lies in the chosen output.
    // The message names the output as typed, so in the link row it shows the link and not its
    // target.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.err,
             QStringLiteral("vantrel-cli: ") + out +
                 QStringLiteral(": is the test data file itself; choose another output\n"));
    compareStates(stateOf(path), before);
    // The link must still be a link. An export that renamed a finished file over it would leave
    // the test data intact but turn link.csv into a regular file.
    QVERIFY(QFileInfo(out).isSymLink() == throughLink);
}

void TestCliFiles::exportToAPlaceThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("output");
    QTest::newRow("missing folder") << QStringLiteral("no/such/folder/out.csv");
    QTest::newRow("a folder") << QStringLiteral("existing-folder");
}

void TestCliFiles::exportToAPlaceThatCannotBeWritten()
{
    QFETCH(QString, output);
    const QString folder = freshFolder();
    const QString path = QDir(folder).filePath(kFileName);
    const QString text = iputils(QStringLiteral("192.0.2.1"), QStringLiteral("1"));
    QVERIFY(TestDataFile::save(path, text, text, TestDataFile::fileKey()).ok());
    // Made for both rows, although only one uses it as the output, so the listing expected below
    // is the same for each.
    QVERIFY(QDir(folder).mkdir(QStringLiteral("existing-folder")));
    const QString out = QDir(folder).filePath(output);

    const CliResult result =
        runCliProcess({QStringLiteral("export"), path, QStringLiteral("--csv"), out});
    QVERIFY2(result.status == QProcess::NormalExit, describe(result));
    QCOMPARE(result.exitCode, 1);
    // Only the start of the line is compared, up to the output's path; the reason after it depends
    // on the row.
    QVERIFY2(result.err.startsWith(QStringLiteral("vantrel-cli: ") + out + QStringLiteral(": ")),
             describe(result));
    QCOMPARE(result.out, QString());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("existing-folder"), kFileName}));
    // An output that is a folder must not be taken as a place to put a file in, so nothing may
    // appear inside it.
    QCOMPARE(QDir(QDir(folder).filePath(QStringLiteral("existing-folder")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestCliFiles::exportReplacesAnEarlierCsv()
{
    const QString folder = freshFolder();
    const QString path = QDir(folder).filePath(kFileName);
    const QString text = iputils(QStringLiteral("192.0.2.1"), QStringLiteral("2.5"), 3);
    QVERIFY(TestDataFile::save(path, text, text, TestDataFile::fileKey()).ok());
    const QString out = QDir(folder).filePath(QStringLiteral("samples.csv"));
    // The old content differs from a CSV and is compared away in full below: an export that
    // appended to it or kept a part of it would fail.
    writeBytes(out, "an older export\n");

    const CliResult result =
        runCliProcess({QStringLiteral("export"), path, QStringLiteral("--csv"), out});
    QVERIFY2(result.exitCode == 0, describe(result));
    const TestSummary expected = summarize(classifyOutput(text), classifyOutput(text));
    QCOMPARE(QString::fromUtf8(stateOf(out).bytes),
             samplesCsv(expected.PingLoc, expected.PingRemote));
}

// Linux offers /dev/full as a device on which writes fail as if the disk were full. The program
// has to notice this, although its output may be buffered and the error may surface only when that
// is flushed.
void TestCliFiles::unwritableOutputIsAFailure()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this system");
    const QString path = QDir(freshFolder()).filePath(kFileName);
    const QString text = iputils(QStringLiteral("192.0.2.1"), QStringLiteral("1"));
    QVERIFY(TestDataFile::save(path, text, text, TestDataFile::fileKey()).ok());

    for (const QStringList& command :
         {QStringList{QStringLiteral("show"), path},
          QStringList{QStringLiteral("export"), path, QStringLiteral("--csv")}}) {
        QProcess process;
        // Redirects the child's output to the device. The runCliProcess helper collects standard
        // output itself, so this test starts the process directly.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(QStringLiteral(VANTREL_CLI), command);
        QVERIFY(process.waitForFinished(kCliTimeoutMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
                 QStringLiteral("vantrel-cli: cannot write standard output\n"));
    }
}

// The rows leave out the path, which is known only once the test has its folder. The last two rows
// show that "-" as the output means the same as giving no output.
void TestCliFiles::closedOutputIsAFailure_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("show") << QStringList{QStringLiteral("show")};
    QTest::newRow("show --json") << QStringList{QStringLiteral("show"), QStringLiteral("--json")};
    QTest::newRow("export to standard output")
        << QStringList{QStringLiteral("export"), QStringLiteral("--csv")};
    QTest::newRow("export to -") << QStringList{QStringLiteral("export"), QStringLiteral("--csv"),
                                                QStringLiteral("-")};
}

void TestCliFiles::closedOutputIsAFailure()
{
    QFETCH(QStringList, options);
    const QString path = QDir(freshFolder()).filePath(kFileName);
    const QString text = iputils(QStringLiteral("192.0.2.1"), QStringLiteral("1"));
    QVERIFY(TestDataFile::save(path, text, text, TestDataFile::fileKey()).ok());
    const FileState before = stateOf(path);

    // A reader that has gone: said on standard error, not a death by SIGPIPE.
    ClosedPipe pipe;
    QVERIFY(pipe.isValid());
    QStringList arguments = options;
    // The path belongs straight after the command: {"export", "--csv", "-"} becomes {"export",
    // path, "--csv", "-"}.
    arguments.insert(1, path);
    // QProcess runs the modifier in the child after setting up its channels, so the closed pipe
    // takes the place of the one that would collect the output, and result.out stays empty. The
    // modifier holds just the number of the descriptor, so the pipe object must live until the
    // child has started.
    const CliResult result = runCliProcess(arguments, QProcessEnvironment::systemEnvironment(),
                                           kCliTimeoutMs, pipe.asStandardOutput());
    QVERIFY2(result.finished, describe(result));
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QStringLiteral("vantrel-cli: cannot write standard output\n"));
    compareStates(stateOf(path), before);
}

namespace {

// Shared by the tests for input and for output, which differ only in the name they give the
// builder. A builder returns the path to use, or an empty string on failure, with errno left for
// the caller's message.
void addNotRegularRows()
{
    QTest::addColumn<SpecialBuilder>("build");
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << SpecialBuilder([](const QString& folder, const QString& name) {
        const QString path = QDir(folder).filePath(name);
        return SpecialFiles::makeNamedPipe(path) ? path : QString();
    }) << QStringLiteral("a named pipe");
    // The pipe gets a name of its own and the link takes the requested one. The expected kind is
    // that of the target, so a link does not hide what lies behind it.
    QTest::newRow("link to a named pipe") << SpecialBuilder([](const QString& folder,
                                                               const QString& name) {
        const QString pipe = QDir(folder).filePath(QStringLiteral("pipe"));
        const QString link = QDir(folder).filePath(name);
        return SpecialFiles::makeNamedPipe(pipe) && QFile::link(pipe, link) ? link : QString();
    }) << QStringLiteral("a named pipe");
    // Uses a device that exists already, since creating one takes privileges that a test run
    // normally lacks.
    QTest::newRow("link to /dev/null")
        << SpecialBuilder([](const QString& folder, const QString& name) {
               const QString link = QDir(folder).filePath(name);
               return QFile::link(QStringLiteral("/dev/null"), link) ? link : QString();
           })
        << QStringLiteral("a character device");
    QTest::newRow("unix socket") << SpecialBuilder([](const QString& folder, const QString& name) {
        const QString path = QDir(folder).filePath(name);
        return SpecialFiles::makeSocket(path) ? path : QString();
    }) << QStringLiteral("a socket");
}

// A child that hangs is killed after this, so a regression fails instead of hanging.
constexpr int kHangMs = 3 * SpecialFiles::kPromptMs;

} // namespace

void TestCliFiles::notRegularFilesAreRefusedAtOnce_data()
{
    addNotRegularRows();
}

// Opening a named pipe blocks while nobody holds the other end, so a program that opens first and
// asks later would hang. The test therefore checks the time as well as the message, for each of
// three commands on the same path.
void TestCliFiles::notRegularFilesAreRefusedAtOnce()
{
    QFETCH(SpecialBuilder, build);
    QFETCH(QString, kind);
    const QString folder = freshFolder();
    const QString path = build(folder, kFileName);
    QVERIFY2(!path.isEmpty(), std::strerror(errno));
    // Pipes, sockets and devices are listed only with QDir::System. Without that flag the
    // comparison at the end could not see them disappear.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot);
    const bool pipe = SpecialFiles::isNamedPipe(path);
    const QString expected = QStringLiteral("vantrel-cli: ") + path + QStringLiteral(": it is ") +
                             kind + QStringLiteral(", not a Vantrel test data file\n");

    for (const QStringList& command :
         {QStringList{QStringLiteral("show"), path},
          QStringList{QStringLiteral("export"), path, QStringLiteral("--csv")},
          QStringList{QStringLiteral("export"), path, QStringLiteral("--csv"),
                      QDir(folder).filePath(QStringLiteral("samples.csv"))}}) {
        // A new one for each command, and only if the path is a pipe. It is made before the timer
        // starts and released after the elapsed time is read, so neither step counts towards the
        // program's time.
        std::optional<SpecialFiles::PipeUnblocker> unblocker;
        if (pipe)
            unblocker.emplace(path);
        QElapsedTimer timer;
        timer.start();
        const CliResult result =
            runCliProcess(command, QProcessEnvironment::systemEnvironment(), kHangMs);
        const qint64 elapsed = timer.elapsed();
        unblocker.reset();
        QVERIFY2(result.finished, describe(result));
        // Two limits work together: a child still running after kHangMs is killed and fails the
        // check above, while one that ends by itself but takes kPromptMs or longer fails here.
        QVERIFY2(elapsed < SpecialFiles::kPromptMs, qPrintable(QString::number(elapsed)));
        QCOMPARE(result.status, QProcess::NormalExit);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, expected);
        QCOMPARE(result.out, QString());
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
             before);
    // The listing compares names only; this shows that the entry is still of the same kind and was
    // not replaced by a regular file of that name.
    QCOMPARE(SpecialFiles::isNamedPipe(path), pipe);
}

void TestCliFiles::exportNeverReplacesAnOutputThatIsNotARegularFile_data()
{
    addNotRegularRows();
}

// The counterpart for the output side: the input is a good test data file and the special object
// stands where the CSV should go. The program must refuse it promptly, neither writing into it nor
// replacing it.
void TestCliFiles::exportNeverReplacesAnOutputThatIsNotARegularFile()
{
    QFETCH(SpecialBuilder, build);
    QFETCH(QString, kind);
    const QString folder = freshFolder();
    const QString path = QDir(folder).filePath(kFileName);
    const QString text = iputils(QStringLiteral("192.0.2.1"), QStringLiteral("1"));
    QVERIFY(TestDataFile::save(path, text, text, TestDataFile::fileKey()).ok());
    const QString out = build(folder, QStringLiteral("samples.csv"));
    QVERIFY2(!out.isEmpty(), std::strerror(errno));
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot);
    const bool pipe = SpecialFiles::isNamedPipe(out);

    std::optional<SpecialFiles::PipeUnblocker> unblocker;
    if (pipe)
        unblocker.emplace(out);
    QElapsedTimer timer;
    timer.start();
    const CliResult result =
        runCliProcess({QStringLiteral("export"), path, QStringLiteral("--csv"), out},
                      QProcessEnvironment::systemEnvironment(), kHangMs);
    const qint64 elapsed = timer.elapsed();
    unblocker.reset();

    QVERIFY2(result.finished, describe(result));
    QVERIFY2(elapsed < SpecialFiles::kPromptMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    // The output's path appears twice, once as the prefix and once within the reason. Passing both
    // values to a single arg call fills them in one pass, so a percent sign in the path is not
    // taken for a placeholder.
    QCOMPARE(result.err,
             QStringLiteral("vantrel-cli: %1: %1 is %2, not a regular file\n").arg(out, kind));
    QCOMPARE(result.out, QString());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
             before);
    QCOMPARE(SpecialFiles::isNamedPipe(out), pipe);
    // Run with full privileges, an export that followed the link and renamed its result into place
    // could turn the system's /dev/null into an ordinary file.
    QVERIFY(!QFileInfo(QStringLiteral("/dev/null")).isFile());
}

void TestCliFiles::exportThatWritesShortLeavesNothing_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::newRow("no earlier export") << false;
    QTest::newRow("an earlier export") << true;
}

// Makes the write fail part of the way through by capping the size of files the child may write.
// The folder and any earlier export must then look as they did before the run.
void TestCliFiles::exportThatWritesShortLeavesNothing()
{
    QFETCH(bool, earlier);
    const QString folder = freshFolder();
    const QString path = QDir(folder).filePath(kFileName);
    // 200 pings on each side give 400 CSV rows, so that half of the CSV is still a text of a few
    // thousand bytes and the write fails well after it has begun.
    const QString text = iputils(QStringLiteral("192.0.2.1"), QStringLiteral("0.25"), 4, 200);
    QVERIFY(TestDataFile::save(path, text, text, TestDataFile::fileKey()).ok());
    const TestSummary summary = summarize(classifyOutput(text), classifyOutput(text));
    const QByteArray csv = samplesCsv(summary.PingLoc, summary.PingRemote).toUtf8();
    const QString out = QDir(folder).filePath(QStringLiteral("samples.csv"));
    const QByteArray earlierBytes = "an earlier export\n";
    if (earlier)
        writeBytes(out, earlierBytes);
    const QStringList before =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // The child may write half the CSV; the rest fails with EFBIG instead of killing it.
    const rlim_t limit = rlim_t(csv.size() / 2);
    // The cap has to lie above the 18 bytes of the earlier export, so that it is the new CSV that
    // hits the limit and not the size of the old file.
    QVERIFY(limit > rlim_t(earlierBytes.size()));
    QProcess process;
    process.setChildProcessModifier([limit] {
        // A signal that is ignored stays ignored across exec. With its default action SIGXFSZ
        // would end the child, and there would be no error message to check.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered{};
        ::getrlimit(RLIMIT_FSIZE, &lowered);
        // Lowers only the soft limit and passes the hard one back as it was read. The limit
        // applies to files, not to the pipe for standard error, so the message still arrives
        // whole.
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    });
    process.start(QStringLiteral(VANTREL_CLI),
                  {QStringLiteral("export"), path, QStringLiteral("--csv"), out});
    QVERIFY(process.waitForFinished(kCliTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    // The reason is the system's own text for EFBIG, asked for here as well so that the
    // expectation does not depend on the wording of one system.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("vantrel-cli: ") + out + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(EFBIG)) + u'\n');
    // No cut-off CSV under the name, and no staged piece beside it.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
    // Without an earlier export an absent file and an empty one would both compare equal here; the
    // listing above tells them apart.
    QCOMPARE(stateOf(out).bytes, earlier ? earlierBytes : QByteArray());
}

// The rows that name a.vnq expect a complaint about the command line and not about that file, so
// the arguments have to be checked before a file is opened.
void TestCliFiles::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << QStringList() << QStringLiteral("no command given");
    QTest::newRow("show nothing") << QStringList{QStringLiteral("show")}
                                  << QStringLiteral("'show' needs a test data file");
    QTest::newRow("export without --csv")
        << QStringList{QStringLiteral("export"), QStringLiteral("a.vnq")}
        << QStringLiteral("'export' needs a format: --csv");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("show"), QStringLiteral("a.vnq"), QStringLiteral("--all")}
        << QStringLiteral("unknown option '--all'");
}

// Nothing may go to standard output, so a script that captures it does not take an error for a
// result. The hint at --help follows on a second line of standard error.
void TestCliFiles::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CliResult result = runCliProcess(arguments);
    QVERIFY2(result.status == QProcess::NormalExit, describe(result));
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QStringLiteral("vantrel-cli: ") + error +
                             QStringLiteral("\nTry 'vantrel-cli --help'.\n"));
}

// Each entry is a NAME=value setting, applied after the locale variables inherited from the
// machine are removed. LC_ALL outranks LANG, so the third row ends up in the C locale despite its
// UTF-8 LANG.
void TestCliFiles::namesReadRightWithoutAUtf8Locale_data()
{
    QTest::addColumn<QStringList>("locale");
    QTest::newRow("no locale at all") << QStringList();
    QTest::newRow("LANG=C") << QStringList{QStringLiteral("LANG=C")};
    QTest::newRow("LC_ALL=C over a UTF-8 LANG")
        << QStringList{QStringLiteral("LANG=C.UTF-8"), QStringLiteral("LC_ALL=C")};
    QTest::newRow("LC_CTYPE=POSIX") << QStringList{QStringLiteral("LC_CTYPE=POSIX")};
}

// A test under load opened again says when and how it ran, as any other test does, and the
// Wi-Fi signal weighs in its verdict.
void TestCliFiles::testUnderLoadShowsItsContext()
{
    // Builds the test through SavedTest and saveTest, unlike the other tests here, because it
    // needs a load measurement next to the ping texts and the context.
    SavedTest test;
    test.lan = iputils(QStringLiteral("192.0.2.1"), QStringLiteral("0.5"));
    test.wan = iputils(QStringLiteral("192.0.2.9"), QStringLiteral("20"));
    test.context.link.interface = QStringLiteral("wlp2s0");
    test.context.link.medium = LinkContext::Medium::WiFi;
    test.context.link.signalDbm = -80;
    test.context.started = QDateTime(QDate(2026, 12, 13), QTime(21, 25), QTimeZone::utc());
    LoadMeasurement measurement;
    measurement.intervalMs = 1000;
    // The phases join without a gap: each begins where the one before it ends, from 0 to 10000.
    measurement.phases = {{LoadPhase::Idle, 0, 4000}, {LoadPhase::Download, 4000, 7000},
                          {LoadPhase::Upload, 7000, 10000}};
    test.load = LoadRecord::toSaved(measurement);
    const QString path = QDir(freshFolder()).filePath(QStringLiteral("under-load.vnq"));
    QVERIFY(saveTest(path, test).ok());

    const CliResult shown = runCliProcess({QStringLiteral("show"), path});
    QVERIFY2(shown.exitCode == 0, describe(shown));
    QVERIFY2(shown.out.contains(QStringLiteral("Tested ")), qPrintable(shown.out));
    QVERIFY2(shown.out.contains(QStringLiteral("wlp2s0")), qPrintable(shown.out));
    const CliResult json = runCliProcess({QStringLiteral("show"), path, QStringLiteral("--json")});
    QVERIFY2(json.exitCode == 0, describe(json));
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // Looks for the key "load" in the object, whereas the interface is searched for in the raw
    // text, wherever the report puts it.
    QVERIFY2(object.contains(QStringLiteral("load")), qPrintable(json.out));
    QVERIFY2(json.out.contains(QStringLiteral("wlp2s0")), qPrintable(json.out));
}

// A minimal system, cron or a service without LANG: no warning of Qt's on any run, and
// names with letters beyond ASCII (a folder, a file, an SSID) still read and write right.
void TestCliFiles::namesReadRightWithoutAUtf8Locale()
{
    QFETCH(QStringList, locale);

    const QString folder = QDir(freshFolder()).filePath(QStringLiteral("Messungen Kühlschrank"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("Straße ☕.vnq"));
    TestContext context;
    context.link.interface = QStringLiteral("wlp2s0");
    context.link.medium = LinkContext::Medium::WiFi;
    context.link.ssid = QStringLiteral("Café Zoë");
    context.started = QDateTime(QDate(2026, 12, 13), QTime(21, 25), QTimeZone::utc());
    const auto pairs = context.toPairs();
    const auto saved = TestDataFile::save(
        path,
        TestDataFile::Contents{iputils(QStringLiteral("192.0.2.1"), QStringLiteral("0.5")),
                               iputils(QStringLiteral("192.0.2.9"), QStringLiteral("20")),
                               std::nullopt, pairs, std::nullopt, {}},
        TestDataFile::fileKey());
    QVERIFY2(saved.ok(), qPrintable(saved.message()));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The call to keys() returns a list of its own, so removing variables does not disturb the
    // loop. Only the child's environment changes; this process keeps its locale.
    for (const QString& name : environment.keys()) {
        if (name == u"LANG" || name == u"LANGUAGE" || name.startsWith(u"LC_"))
            environment.remove(name);
    }
    // Splits at the first equals sign: "LC_ALL=C" gives the name LC_ALL and the value C. This has
    // to come after the removal, which would otherwise delete the settings again.
    for (const QString& setting : locale)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));

    const CliResult shown = runCliProcess({QStringLiteral("show"), path}, environment);
    QVERIFY2(shown.exitCode == 0, describe(shown));
    QCOMPARE(shown.err, QString());
    // Exit 0: the file's name reached the program whole.
    QVERIFY2(shown.out.contains(QStringLiteral("(wlp2s0, “Café Zoë”)")), qPrintable(shown.out));

    // The name of the output goes the other way: the program must create the file under exactly
    // this name, or the last check does not find it.
    const QString csv = QDir(folder).filePath(QStringLiteral("Übersicht.csv"));
    const CliResult exported =
        runCliProcess({QStringLiteral("export"), path, QStringLiteral("--csv"), csv}, environment);
    QVERIFY2(exported.exitCode == 0, describe(exported));
    QCOMPARE(exported.err, QString());
    QVERIFY(QFileInfo(csv).isFile());
}

void TestCliFiles::exportKeepsTheProviderHop()
{
    // A test that pinged the provider's first hop: its rows follow the Remote rows, under
    // a side name of their own, with the columns and the LAN and Remote rows as ever.
    const QString lan = iputils(QStringLiteral("192.0.2.1"), QStringLiteral("0.5"), -1, 3);
    const QString wan = iputils(QStringLiteral("198.51.100.10"), QStringLiteral("21.5"), 2, 3);
    // The hop loses its first of two pings, a different position from the loss on the remote side,
    // so rows assigned to the wrong side would show.
    const TestDataFile::SavedProvider provider{
        QStringLiteral("203.0.113.2"),
        iputils(QStringLiteral("203.0.113.2"), QStringLiteral("8.5"), 1, 2), 1, QString()};
    const QString path = QDir(freshFolder()).filePath(kFileName);
    const auto saved = TestDataFile::save(
        path, TestDataFile::Contents{lan, wan, std::nullopt, {}, provider, {}},
        TestDataFile::fileKey());
    QVERIFY2(saved.ok(), qPrintable(saved.message()));

    const CliResult exported =
        runCliProcess({QStringLiteral("export"), path, QStringLiteral("--csv")});
    QVERIFY2(exported.exitCode == 0, describe(exported));
    QCOMPARE(exported.err, QString());
    // The numbering starts again at 1 for each side. A lost ping has an empty time and lost set to
    // 1, as in "2,Remote,,1,", and not the -100 that the summary counts. The last column is empty
    // throughout here, which leaves a comma at the end of each row.
    QCOMPARE(exported.out, QStringLiteral("index,side,rtt_ms,lost,time\n"
                                          "1,LAN,0.5,0,\n"
                                          "2,LAN,0.5,0,\n"
                                          "3,LAN,0.5,0,\n"
                                          "1,Remote,21.5,0,\n"
                                          "2,Remote,,1,\n"
                                          "3,Remote,21.5,0,\n"
                                          "1,Provider hop,,1,\n"
                                          "2,Provider hop,8.5,0,\n"));
}

// Runs the tests under a QCoreApplication, so no display is needed; starting child processes does
// not require one.
QTEST_GUILESS_MAIN(TestCliFiles)
#include "tst_cli_files.moc"

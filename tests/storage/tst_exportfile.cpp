#include "../support/FileSizeLimit.h"
#include "LinkLayouts.h"
#include "SpecialFiles.h"

#include "storage/ExportFile.h"
#include "storage/HistoryStore.h"
#include "storage/TestDataFile.h"
#include "storage/WatchStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

// Makes something in the given folder and returns the destination to export to.
using PathBuilder = std::function<QString(const QString& folder)>;
Q_DECLARE_METATYPE(PathBuilder)

// Exports (the window's CSV and image, vantrel-cli export) are written aside and renamed
// into place: a destination gets every byte or stays as it was, and a named pipe or a
// device is never replaced by a plain file.
class TestExportFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void writesEveryByte_data();
    void writesEveryByte();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void shortWriteLeavesNothing_data();
    void shortWriteLeavesNothing();
    void exportThroughALinkReplacesWhereItLeads_data();
    void exportThroughALinkReplacesWhereItLeads();
    void exportThroughALinkToNowhereFails_data();
    void exportThroughALinkToNowhereFails();
    void keptFilesAreNeverReplaced_data();
    void keptFilesAreNeverReplaced();

private:
    QString freshFolder();
    QTemporaryDir m_root;
    int m_folders = 0;
};

namespace {

const QString kName = QStringLiteral("samples.csv");
const QByteArray kEarlier = "an earlier export\n";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}


} // namespace

void TestExportFile::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The history and the watches of this test alone.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("data"))));
}

QString TestExportFile::freshFolder()
{
    const QString folder = m_root.filePath(QStringLiteral("case%1").arg(++m_folders));
    if (!QDir().mkpath(folder))
        qFatal("cannot make a test folder");
    return folder;
}

void TestExportFile::writesEveryByte_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray csv = "sample,lan_ms,remote_ms\n1,0.5,20.1\n2,-100,19.8\n";
    QTest::newRow("new file") << false << csv;
    QTest::newRow("replaces an earlier export") << true << csv;
    QTest::newRow("nothing to write") << true << QByteArray();
    QTest::newRow("a megabyte") << false << QByteArray(1024 * 1024, '7');
}

void TestExportFile::writesEveryByte()
{
    QFETCH(bool, earlier);
    QFETCH(QByteArray, bytes);
    const QString folder = freshFolder();
    const QString path = QDir(folder).filePath(kName);
    if (earlier)
        writeFile(path, kEarlier);

    QCOMPARE(writeExportFile(path, bytes), QString());
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(entriesOf(folder), QStringList{kName});
}

void TestExportFile::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<PathBuilder>("build");
    QTest::addColumn<QString>("reason"); // {path}: the destination in native form

    const auto linkTo = [](const QString& folder, const QString& target) {
        const QString link = QDir(folder).filePath(kName);
        return QFile::link(target, link) ? link : QString();
    };
    const auto notRegular = [](const char* kind) {
        return QStringLiteral("{path} is %1, not a regular file").arg(QLatin1String(kind));
    };

    QTest::newRow("named pipe") << PathBuilder([](const QString& folder) {
        const QString path = QDir(folder).filePath(kName);
        return SpecialFiles::makeNamedPipe(path) ? path : QString();
    }) << notRegular("a named pipe");
    QTest::newRow("link to a named pipe") << PathBuilder([linkTo](const QString& folder) {
        const QString pipe = QDir(folder).filePath(QStringLiteral("pipe"));
        return SpecialFiles::makeNamedPipe(pipe) ? linkTo(folder, pipe) : QString();
    }) << notRegular("a named pipe");
    // As root the rename would have replaced the device itself.
    QTest::newRow("link to /dev/null") << PathBuilder([linkTo](const QString& folder) {
        return linkTo(folder, QStringLiteral("/dev/null"));
    }) << notRegular("a character device");
    QTest::newRow("unix socket") << PathBuilder([](const QString& folder) {
        const QString path = QDir(folder).filePath(kName);
        return SpecialFiles::makeSocket(path) ? path : QString();
    }) << notRegular("a socket");
    // A folder is named as one, with or without a slash at the end, through a link too.
    QTest::newRow("folder") << PathBuilder([](const QString& folder) {
        const QString path = QDir(folder).filePath(kName);
        return QDir().mkpath(path) ? path : QString();
    }) << notRegular("a folder");
    QTest::newRow("folder, slash at the end") << PathBuilder([](const QString& folder) {
        const QString path = QDir(folder).filePath(kName);
        return QDir().mkpath(path) ? path + u'/' : QString();
    }) << notRegular("a folder");
    QTest::newRow("link to a folder") << PathBuilder([linkTo](const QString& folder) {
        const QString inner = QDir(folder).filePath(QStringLiteral("inner"));
        return QDir().mkpath(inner) ? linkTo(folder, inner) : QString();
    }) << notRegular("a folder");
}

void TestExportFile::refusesWhatIsNotARegularFile()
{
    QFETCH(PathBuilder, build);
    QFETCH(QString, reason);
    const QString folder = freshFolder();
    const QString path = build(folder);
    QVERIFY2(!path.isEmpty(), std::strerror(errno));
    const QStringList before = entriesOf(folder);
    const bool pipe = SpecialFiles::isNamedPipe(path);

    std::optional<SpecialFiles::PipeUnblocker> unblocker;
    if (pipe)
        unblocker.emplace(path);
    QElapsedTimer timer;
    timer.start();
    const QString bare = writeExportBytes(path, "1,2,3\n");
    const QString sentence = writeExportFile(path, "1,2,3\n");
    const qint64 elapsed = timer.elapsed();
    unblocker.reset();

    QVERIFY2(elapsed < SpecialFiles::kPromptMs, qPrintable(QString::number(elapsed)));
    reason.replace(QLatin1String("{path}"), QDir::toNativeSeparators(path));
    QCOMPARE(bare, reason);
    QCOMPARE(sentence, QStringLiteral("could not write ") + QDir::toNativeSeparators(path) +
                           QStringLiteral(": ") + reason);
    QCOMPARE(entriesOf(folder), before);
    QCOMPARE(SpecialFiles::isNamedPipe(path), pipe);
    QCOMPARE(QFileInfo(QStringLiteral("/dev/null")).isFile(), false);
}

void TestExportFile::shortWriteLeavesNothing_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::newRow("no earlier export") << false;
    QTest::newRow("an earlier export") << true;
}

void TestExportFile::shortWriteLeavesNothing()
{
    QFETCH(bool, earlier);
    const QString folder = freshFolder();
    const QString path = QDir(folder).filePath(kName);
    if (earlier)
        writeFile(path, kEarlier);
    const QStringList before = entriesOf(folder);

    QString error;
    {
        // The first 4 KiB go through, the rest is refused: a write that stops short.
        FileSizeLimit limit(4096);
        QVERIFY(limit.isSet());
        error = writeExportFile(path, QByteArray(64 * 1024, 'x'));
    }
    QCOMPARE(error, QStringLiteral("could not write ") + QDir::toNativeSeparators(path) +
                        QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(entriesOf(folder), before);
    QCOMPARE(readAll(path), earlier ? kEarlier : QByteArray());
}

void TestExportFile::exportThroughALinkReplacesWhereItLeads_data()
{
    LinkLayouts::addLandingRows();
}

void TestExportFile::exportThroughALinkReplacesWhereItLeads()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, destination);
    QFETCH(QString, end);
    QFETCH(bool, earlier);
    const QString root = freshFolder();
    LinkLayouts::make(root, layout);
    const QString endPath = QDir(root).filePath(end);
    if (earlier)
        writeFile(endPath, kEarlier);
    if (QTest::currentTestFailed())
        return;
    const QStringList expected = LinkLayouts::withEntry(LinkLayouts::entriesUnder(root), end);
    const QString path = LinkLayouts::destinationPath(root, destination);

    const QByteArray csv = "sample,lan_ms,remote_ms\n1,0.5,20.1\n";
    QCOMPARE(writeExportFile(path, csv), QString());

    // Every link kept, the file at the end of them replaced, and nothing staged left over.
    LinkLayouts::compareLinks(root, layout);
    QVERIFY(QFileInfo(endPath).isFile());
    QVERIFY(!QFileInfo(endPath).isSymLink());
    QCOMPARE(readAll(endPath), csv);
    QCOMPARE(readAll(path), csv);
    QCOMPARE(LinkLayouts::entriesUnder(root), expected);
}

void TestExportFile::exportThroughALinkToNowhereFails_data()
{
    LinkLayouts::addDeadEndRows();
}

void TestExportFile::exportThroughALinkToNowhereFails()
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

    reason.replace(QLatin1String("{path}"), QDir::toNativeSeparators(path));
    reason.replace(QLatin1String("{root}"), QDir::toNativeSeparators(root));
    QCOMPARE(writeExportFile(path, "1,2,3\n"), QStringLiteral("could not write ") +
                                                   QDir::toNativeSeparators(path) +
                                                   QStringLiteral(": ") + reason);
    LinkLayouts::compareLinks(root, layout);
    QCOMPARE(LinkLayouts::entriesUnder(root), before);
}

void TestExportFile::keptFilesAreNeverReplaced_data()
{
    QTest::addColumn<bool>("save"); // a test data file saved, or an export written
    QTest::addColumn<bool>("watches");
    QTest::addColumn<bool>("throughLink");

    for (const bool save : {false, true}) {
        for (const bool watches : {false, true}) {
            for (const bool throughLink : {false, true}) {
                QTest::addRow("%s onto the %s%s", save ? "save" : "export",
                              watches ? "watches" : "history", throughLink ? ", by a link" : "")
                    << save << watches << throughLink;
            }
        }
    }
}

// What another process is keeping there would be replaced under its feet.
void TestExportFile::keptFilesAreNeverReplaced()
{
    QFETCH(bool, save);
    QFETCH(bool, watches);
    QFETCH(bool, throughLink);
    const QString kept = watches ? WatchStore::defaultPath() : HistoryStore::defaultPath();
    QVERIFY(QDir().mkpath(QFileInfo(kept).absolutePath()));
    writeFile(kept, kEarlier);
    QString path = kept;
    if (throughLink) {
        path = QDir(freshFolder()).filePath(kName);
        QVERIFY(QFile::link(kept, path));
    }
    const QString folder = QFileInfo(kept).absolutePath();
    const QStringList before = entriesOf(folder);

    const QString reason =
        save ? TestDataFile::save(path, QStringLiteral("lan"), QStringLiteral("wan"),
                                  QStringLiteral("key"))
                   .reason
             : writeExportBytes(path, "1,2,3\n");

    QCOMPARE(reason, QStringLiteral("%1 is the %2 file; choose another file")
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                              QLatin1String(watches ? "watches" : "history")));
    QCOMPARE(readAll(kept), kEarlier);
    QCOMPARE(entriesOf(folder), before);
    QVERIFY(QFile::remove(kept));
}

QTEST_GUILESS_MAIN(TestExportFile)
#include "tst_exportfile.moc"

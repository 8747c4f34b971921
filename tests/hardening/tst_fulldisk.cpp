/*
 * Checks two writers, TestDataFile::save and writeExportFile, against a tmpfs that has run out of
 * space or inodes. Each test function mounts the file system, writes a small first file, uses up
 * what the row names, then writes again over the same path and expects an error. Contents and
 * folder listing are compared with what was recorded just before that second write. Both functions
 * run on one set of rows and share the mount held in m_tmpfs, which cleanup() drops after each row
 * so that the next one starts empty.
 */
#include "storage/ExportFile.h"
#include "storage/TestDataFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/mount.h>
#include <unistd.h>

// Saving or exporting onto a file system that is full, or fills up during the write: a
// small tmpfs mounted by the test (root only). The save or export fails, says so, and leaves
// the earlier file exactly as it was and nothing else behind.
class TestFullDisk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void saveOntoFullFileSystem_data();
    void saveOntoFullFileSystem();
    void exportOntoFullFileSystem_data();
    void exportOntoFullFileSystem();

private:
    // Mounts a tmpfs with options on a new folder; the system's words when it cannot.
    QString mountSmallFolder(const QByteArray& options, QString& folder);

    // A tmpfs on a folder of its own; unmounted when it goes, whatever the test did.
    class Tmpfs {
    public:
        explicit Tmpfs(const QString& folder) : m_folder(QFile::encodeName(folder)) {}
        ~Tmpfs() { unmount(); }
        Tmpfs(const Tmpfs&) = delete;
        Tmpfs& operator=(const Tmpfs&) = delete;

        QString mount(const QByteArray& options)
        {
            // A tmpfs has no backing device, so the first argument is only a label. The size and
            // inode limits come from the options string.
            if (::mount("vantrel-test", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData())
                != 0)
                return QString::fromLocal8Bit(std::strerror(errno));
            // Set only after a successful mount, so that unmount() never detaches something this
            // object did not mount.
            m_mounted = true;
            return {};
        }
        void unmount()
        {
            // MNT_DETACH takes the folder out of the tree even while a file on it is still open,
            // as can happen after a check fails midway. If the call fails the flag stays set, and
            // the destructor tries once more.
            if (m_mounted && ::umount2(m_folder.constData(), MNT_DETACH) == 0)
                m_mounted = false;
        }

    private:
        QByteArray m_folder;
        bool m_mounted = false;
    };

    QTemporaryDir m_dir;
    // Declared after m_dir so that it is destroyed first: the tmpfs has to be gone before
    // QTemporaryDir removes the folder it is mounted on.
    std::optional<Tmpfs> m_tmpfs;
};

namespace {

// The two old texts differ, one a reply and one a loss, so a reopened file with its sides swapped
// would fail the checks.
const QString kOldLan = QStringLiteral("64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=0.5 ms");
const QString kOldWan = QStringLiteral("no answer yet for icmp_seq=1");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes zeros into a new file until the file system refuses more.
void fillUp(const QString& path)
{
    QFile filler(path);
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, '\0');
    // QFile buffers writes, so write() can succeed with nothing stored yet; flush() is what brings
    // out the refusal by the file system.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}

// Takes every free inode with empty files.
void useAllInodes(const QString& folder)
{
    for (int i = 0;; ++i) {
        QFile empty(folder + QStringLiteral("/inode-%1").arg(i));
        // Empty files need an inode but no data pages, so space remains and the later failure can
        // only come from the inode limit.
        if (!empty.open(QIODevice::WriteOnly))
            return;
        // Ends the loop on a file system that has no inode limit, where open() would go on
        // succeeding.
        QVERIFY(i < 100000);
    }
}

} // namespace

void TestFullDisk::initTestCase()
{
    // A skip here skips the whole test class, so the rows never try to mount without root.
    if (::geteuid() != 0)
        QSKIP("mounting a tmpfs needs root; CI runs as root");
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
}

void TestFullDisk::cleanup()
{
    m_tmpfs.reset(); // also after a failed check
}

QString TestFullDisk::mountSmallFolder(const QByteArray& options, QString& folder)
{
    folder = m_dir.filePath(QStringLiteral("small"));
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make ") + folder;
    // The folder must exist before this, as mount() needs a mount point. emplace() also destroys
    // an earlier Tmpfs, which unmounts it.
    m_tmpfs.emplace(folder);
    return m_tmpfs->mount(options);
}

void TestFullDisk::saveOntoFullFileSystem_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QString>("fill"); // "", "space" or "inodes"
    QTest::addColumn<int>("newTextSize");
    QTest::addColumn<QString>("reason"); // part of the message shown

    // 1024 * 1024 is 1048576 characters against 131072 bytes of space, eight times too many, so
    // nothing has to be filled first.
    QTest::newRow("new file larger than the space left")
        << QByteArray("size=128k,mode=0700") << "" << 1024 * 1024 << "full";
    QTest::newRow("no space left at all") << QByteArray("size=128k,mode=0700") << "space" << 100
                                          << "full";
    // With 1 MiB of space and 16 inodes, the inodes run out long before the space does.
    QTest::newRow("no inode left for the new file")
        << QByteArray("size=1m,nr_inodes=16,mode=0700") << "inodes" << 100 << "No space left";
}

void TestFullDisk::saveOntoFullFileSystem()
{
    QFETCH(QByteArray, options);
    QFETCH(QString, fill);
    QFETCH(int, newTextSize);
    QFETCH(QString, reason);

    QString folder;
    const QString mountError = mountSmallFolder(options, folder);
    if (!mountError.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + mountError));

    const QString key = TestDataFile::fileKey();
    const QString target = folder + QStringLiteral("/TestData.vnq");
    const auto first = TestDataFile::save(target, kOldLan, kOldWan, key);
    QVERIFY2(first.ok(), qPrintable(first.message()));
    const QByteArray oldBytes = readAll(target);
    // readAll() gives an empty array when it cannot open the file, so without this check two
    // failed reads would compare as equal.
    QVERIFY(!oldBytes.isEmpty());

    if (fill == u"space")
        fillUp(folder + QStringLiteral("/filler"));
    else if (fill == u"inodes")
        useAllInodes(folder);
    // Taken after the filling, so the filler files count as expected. Hidden names are included to
    // catch a leftover temporary file that starts with a dot.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    const QString newText = QString(newTextSize, u'7');
    const auto second = TestDataFile::save(target, newText, newText, key);
    QVERIFY(!second.ok());
    QVERIFY2(second.message().contains(reason), qPrintable(second.message()));

    QCOMPARE(readAll(target), oldBytes);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
    const auto reopened = TestDataFile::open(target, key);
    QCOMPARE(reopened.status, TestDataFile::OpenResult::Status::Ok);
    QCOMPARE(reopened.lan, kOldLan);
    QCOMPARE(reopened.wan, kOldWan);
}

void TestFullDisk::exportOntoFullFileSystem_data()
{
    // The reason column is shared as well, so its words must occur in the messages of both
    // writers.
    saveOntoFullFileSystem_data();
}

// The writer behind the window's CSV and image exports and vantrel-cli export.
void TestFullDisk::exportOntoFullFileSystem()
{
    QFETCH(QByteArray, options);
    QFETCH(QString, fill);
    QFETCH(int, newTextSize);
    QFETCH(QString, reason);

    QString folder;
    const QString mountError = mountSmallFolder(options, folder);
    if (!mountError.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + mountError));

    const QString target = folder + QStringLiteral("/samples.csv");
    const QByteArray oldBytes = "sample,lan_ms,remote_ms\n1,0.5,20.1\n";
    // An empty string is how writeExportFile reports success.
    QCOMPARE(writeExportFile(target, oldBytes), QString());

    if (fill == u"space")
        fillUp(folder + QStringLiteral("/filler"));
    else if (fill == u"inodes")
        useAllInodes(folder);
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    const QString error = writeExportFile(target, QByteArray(newTextSize, '7'));
    QVERIFY2(error.startsWith(QStringLiteral("could not write ") + target + QStringLiteral(": ")),
             qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));

    // The old export must survive byte for byte, so a writer that truncated the target before
    // finding the disk full would fail here.
    QCOMPARE(readAll(target), oldBytes);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"

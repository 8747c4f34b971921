// What the program remembers between starts: read back as written, and a missing, damaged
// or unwritable state file costs nothing.

#include "../storage/SpecialFiles.h"

#include "core/UserState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>

class TestUserState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void pathFollowsXdgStateHome();
    void rememberedAndReadBack();
    void badFilesReadAsEmpty_data();
    void badFilesReadAsEmpty();
    void unwritableFolderIsIgnored();
    void whatIsNotAFileIsIgnored_data();
    void whatIsNotAFileIsIgnored();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUserState::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("state"))));
}

void TestUserState::pathFollowsXdgStateHome()
{
    QCOMPARE(UserState::path(), m_dir->filePath(QStringLiteral("state/Vantrel/state.conf")));
    // A relative value is no base directory: the default under the home folder.
    qputenv("XDG_STATE_HOME", "relative/state");
    QCOMPARE(UserState::path(),
             QDir::homePath() + QStringLiteral("/.local/state/Vantrel/state.conf"));
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(UserState::path(),
             QDir::homePath() + QStringLiteral("/.local/state/Vantrel/state.conf"));
}

void TestUserState::rememberedAndReadBack()
{
    QCOMPARE(UserState::folder(QStringLiteral("vnq")), QString());
    QCOMPARE(UserState::flag(QLatin1String(UserState::kProviderHopShown), false), false);

    const QString tests = m_dir->filePath(QStringLiteral("my tests \u00e9t\u00e9"));
    QVERIFY(QDir().mkpath(tests));
    UserState::setFolder(QStringLiteral("vnq"), tests);
    UserState::setFolder(QStringLiteral("PDF"), m_dir->path());
    UserState::setFlag(QLatin1String(UserState::kProviderHopShown), true);
    QCOMPARE(UserState::folder(QStringLiteral("vnq")), tests);
    QCOMPARE(UserState::folder(QStringLiteral("pdf")), m_dir->path());
    QCOMPARE(UserState::flag(QLatin1String(UserState::kProviderHopShown), false), true);
    // Its folder is the user's alone: it names the folders they work in.
    const QFileInfo folder(QFileInfo(UserState::path()).absolutePath());
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
             QFile::Permissions());

    // A folder that has gone is no place to start a dialog; a kind that is no extension is
    // never a key.
    QVERIFY(QDir(tests).removeRecursively());
    QCOMPARE(UserState::folder(QStringLiteral("vnq")), QString());
    UserState::setFolder(QStringLiteral("../x"), m_dir->path());
    UserState::setFolder(QStringLiteral("csv"), QStringLiteral("relative/folder"));
    QCOMPARE(UserState::folder(QStringLiteral("../x")), QString());
    QCOMPARE(UserState::folder(QStringLiteral("csv")), QString());

    // Forgotten is gone from the file, not kept empty; the rest stays.
    const QString server = QLatin1String(UserState::kLoadServer);
    UserState::setText(server, QStringLiteral("https://nq.example.net/.well-known/nq"));
    QCOMPARE(UserState::text(server), QStringLiteral("https://nq.example.net/.well-known/nq"));
    UserState::remove(server);
    QCOMPARE(UserState::text(server), QString());
    QFile file(UserState::path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("config_url"));
    QCOMPARE(UserState::flag(QLatin1String(UserState::kProviderHopShown), false), true);
}

void TestUserState::badFilesReadAsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe[\x01\x02\n=\x80\x81", 11);
    QTest::newRow("not a flag, not a path")
        << QByteArray("[chart]\nproviderHop=maybe\n[folders]\nvnq=@Variant(\\0\\0\\0\\x7f)\n");
    QTest::newRow("empty") << QByteArray();
}

void TestUserState::badFilesReadAsEmpty()
{
    QFETCH(QByteArray, content);
    QVERIFY(QDir().mkpath(QFileInfo(UserState::path()).absolutePath()));
    QFile file(UserState::path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(UserState::flag(QLatin1String(UserState::kProviderHopShown), true), true);
    QCOMPARE(UserState::flag(QLatin1String(UserState::kProviderHopShown), false), false);
    QCOMPARE(UserState::folder(QStringLiteral("vnq")), QString());
    // Written over, it is sound again.
    UserState::setFlag(QLatin1String(UserState::kProviderHopShown), true);
    QCOMPARE(UserState::flag(QLatin1String(UserState::kProviderHopShown), false), true);
}

void TestUserState::unwritableFolderIsIgnored()
{
    // A file where the folder should be: nothing can be written, and nothing complains.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("state"))));
    QFile blocker(m_dir->filePath(QStringLiteral("state/Vantrel")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserState::setFlag(QLatin1String(UserState::kProviderHopShown), true);
    UserState::setFolder(QStringLiteral("vnq"), m_dir->path());
    QCOMPARE(UserState::flag(QLatin1String(UserState::kProviderHopShown), false), false);
    QCOMPARE(UserState::folder(QStringLiteral("vnq")), QString());
}

// Makes something at the state file's path (its folder exists).
using Maker = std::function<bool(const QString& path)>;
Q_DECLARE_METATYPE(Maker)

void TestUserState::whatIsNotAFileIsIgnored_data()
{
    QTest::addColumn<Maker>("make");
    const auto pipe = [](const QString& path) { return SpecialFiles::makeNamedPipe(path); };
    const auto linkTo = [](const QString& path, const QString& target) {
        return QFile::link(target, path);
    };
    QTest::newRow("named pipe") << Maker(pipe);
    QTest::newRow("link to a named pipe") << Maker([pipe, linkTo](const QString& path) {
        const QString target = path + QStringLiteral(".pipe");
        return pipe(target) && linkTo(path, target);
    });
    QTest::newRow("unix socket") << Maker([](const QString& path) {
        return SpecialFiles::makeSocket(path);
    });
    // A private copy of /dev/null where the test may make one (as root): a save through the
    // link would replace the device it leads to. Elsewhere the system's, which only root
    // could replace.
    QTest::newRow("link to a device") << Maker([linkTo](const QString& path) {
        const QString device = path + QStringLiteral(".null");
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
            return linkTo(path, device);
        return linkTo(path, QStringLiteral("/dev/null"));
    });
    QTest::newRow("folder") << Maker([](const QString& path) { return QDir().mkpath(path); });
}

// Read as empty at once (a named pipe waited for a writer for ever), and never written
// through or replaced.
void TestUserState::whatIsNotAFileIsIgnored()
{
    QFETCH(Maker, make);
    const QString path = UserState::path();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY2(make(path), std::strerror(errno));
    const QFileInfo before(path);
    const QString target = before.symLinkTarget();
    const bool pipe = SpecialFiles::isNamedPipe(path);
    std::optional<SpecialFiles::PipeUnblocker> unblocker;
    if (pipe)
        unblocker.emplace(path);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(UserState::flag(QLatin1String(UserState::kProviderHopShown), true), true);
    UserState::setFlag(QLatin1String(UserState::kProviderHopShown), false);
    UserState::setFolder(QStringLiteral("vnq"), m_dir->path());
    QCOMPARE(UserState::folder(QStringLiteral("vnq")), QString());
    QCOMPARE(UserState::text(QLatin1String(UserState::kLoadServer)), QString());
    UserState::remove(QLatin1String(UserState::kLoadServer));
    const qint64 elapsed = timer.elapsed();
    unblocker.reset();

    QVERIFY2(elapsed < SpecialFiles::kPromptMs, qPrintable(QString::number(elapsed)));
    const QFileInfo after(path);
    QCOMPARE(after.symLinkTarget(), target);
    QCOMPARE(after.isFile(), false);
    QCOMPARE(SpecialFiles::isNamedPipe(path), pipe);
    QCOMPARE(QFileInfo(QStringLiteral("/dev/null")).isFile(), false);
}

QTEST_GUILESS_MAIN(TestUserState)
#include "tst_userstate.moc"

// What the program remembers between starts: read back as written, and a missing, damaged
// or unwritable state file costs nothing.

#include "core/UserState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestUserState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void pathFollowsXdgStateHome();
    void rememberedAndReadBack();
    void badFilesReadAsEmpty_data();
    void badFilesReadAsEmpty();
    void unwritableFolderIsIgnored();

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

QTEST_GUILESS_MAIN(TestUserState)
#include "tst_userstate.moc"

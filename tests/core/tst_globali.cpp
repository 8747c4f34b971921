#include "core/AppInfo.h"
#include "core/FileTypes.h"
#include "core/Globali.h"

#include <QtTest>

class TestGlobali : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lossPhrases();
    void fileType();
};

void TestGlobali::lossPhrases()
{
    // Nothing prepares them: the first use finds them complete.
    const QStringList& phrases = Globali::ElencoDicitureLoss();
    QCOMPARE(phrases,
             (QStringList{QStringLiteral("timeout"), QStringLiteral("scaduta"),
                          QStringLiteral("non raggiungibile"), QStringLiteral("timed out"),
                          QStringLiteral("unreachable"), QStringLiteral("Anforderung"),
                          QStringLiteral("nicht"), QStringLiteral("answer yet")}));
    // The seven historical phrases take 73 characters joined; Linux adds an eighth.
    QCOMPARE(phrases.mid(0, 7).join(QLatin1Char('\n')).size(), 73);
    for (const QString& p : phrases) {
        QVERIFY(!p.contains(QLatin1Char('\n')));
        QVERIFY(!p.contains(QLatin1Char('\r')));
    }
    // One list for the whole process, which a classifier reads and a test may change.
    QCOMPARE(&Globali::ElencoDicitureLoss(), &phrases);
}

void TestGlobali::fileType()
{
    QCOMPARE(FileTypeGroup1::All(), QStringLiteral("TestData"));
    QCOMPARE(QString::fromLatin1(FileTypeGroup1::kTestDataExtension), QStringLiteral(".vnq"));
    QCOMPARE(FileTypeGroup1::dialogFilter(), QStringLiteral("TestData (*.vnq)"));
    QCOMPARE(QString::fromLatin1(AppInfo::kVersion),
             QStringLiteral("%1.%2.%3").arg(AppInfo::kMajorVersion).arg(AppInfo::kMinorVersion)
                 .arg(AppInfo::kBugVersion));
}

QTEST_GUILESS_MAIN(TestGlobali)
#include "tst_globali.moc"

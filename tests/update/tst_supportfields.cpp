/*
 * Checks two conversions: bytes of a database column into text, and text into a web address that
 * may be opened. Both are written as tables, where a _data function lists inputs with their
 * expected results and the function of the same name runs once per row. No database or network
 * takes part.
 */
#include "core/Globali.h"
#include "update/DownloadAddress.h"

#include <QTest>

// Texts read from the support database, and which download addresses may be opened.
class TestSupportFields : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldIsUtf8_data();
    void fieldIsUtf8();
    void webAddress_data();
    void webAddress();
};

void TestSupportFields::fieldIsUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("2026.4.1") << QStringLiteral("2026.4.1");
    QTest::newRow("two-byte letters")
        << QByteArray("Pi\xc3\xb9 tardi") << QStringLiteral("Più tardi");
    QTest::newRow("greek") << QByteArray("2026.5.0-\xce\xb2") << QStringLiteral("2026.5.0-β");
    // Four bytes in UTF-8 become two QString units, a surrogate pair, so decoding byte by byte or
    // assuming one unit per character would fail here.
    QTest::newRow("four-byte character")
        << QByteArray("\xf0\x9f\x93\xa6") << QString::fromUtf8("\xf0\x9f\x93\xa6");
}

// Besides the expected text, this checks that only empty bytes give empty text and that encoding
// the text again restores the input.
void TestSupportFields::fieldIsUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    const QString field = Globali::definisciCodificaCampo(bytes);
    QCOMPARE(field, text);
    QCOMPARE(field.isEmpty(), bytes.isEmpty());
    // Relabelled, not converted: the same bytes come back out.
    QCOMPARE(field.toUtf8(), bytes);
}

void TestSupportFields::webAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QUrl>("url");

    const auto web = [](const char* name, const QString& text, const QUrl& url) {
        QTest::newRow(name) << text << true << url;
    };
    // The empty QUrl only fills the column; webAddress does not compare it for refused texts.
    const auto refused = [](const char* name, const QString& text) {
        QTest::newRow(name) << text << false << QUrl();
    };

    web("https", QStringLiteral("https://example.com/vantrel.dmg"),
        QUrl(QStringLiteral("https://example.com/vantrel.dmg")));
    web("http with port and query", QStringLiteral("http://example.com:8080/get?v=2026.5"),
        QUrl(QStringLiteral("http://example.com:8080/get?v=2026.5")));
    // Scheme and host ignore case and come out in lower case, so the scheme must be recognised
    // however it is written.
    web("scheme in capitals", QStringLiteral("HTTPS://Example.COM/x"),
        QUrl(QStringLiteral("https://example.com/x")));
    web("letters beyond ascii", QStringLiteral("https://example.com/versión"),
        QUrl(QStringLiteral("https://example.com/versión")));
    // Blanks around the address are dropped, as a field may well carry a line break. A blank
    // inside the host, in the last row, still makes the address unusable.
    web("surrounding blanks", QStringLiteral("  https://example.com/x\n"),
        QUrl(QStringLiteral("https://example.com/x")));
    refused("empty", QString());
    refused("blank", QStringLiteral("   "));
    refused("file", QStringLiteral("file:///etc/passwd"));
    refused("ftp", QStringLiteral("ftp://example.com/vantrel.dmg"));
    refused("javascript", QStringLiteral("javascript:alert(1)"));
    refused("mailto", QStringLiteral("mailto:support@example.com"));
    refused("another program's scheme", QStringLiteral("smb://example.com/share"));
    refused("relative path", QStringLiteral("vantrel.dmg"));
    // The third slash starts the path at once and leaves the host empty: https alone is not enough
    // to be accepted.
    refused("no host", QStringLiteral("https:///vantrel.dmg"));
    refused("scheme only", QStringLiteral("https:"));
    refused("blank inside", QStringLiteral("https://exa mple.com/x"));
}

void TestSupportFields::webAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, opened);
    QFETCH(QUrl, url);

    const auto address = DownloadAddress::webAddress(text);
    // Comes before the dereference below: a failed QCOMPARE returns, so an empty optional is never
    // read.
    QCOMPARE(address.has_value(), opened);
    if (opened)
        QCOMPARE(*address, url);
}

QTEST_GUILESS_MAIN(TestSupportFields)
#include "tst_supportfields.moc"

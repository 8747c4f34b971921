// The server's configuration document and the settings of the test under load: bytes or
// settings in, addresses or one clear reason out.

#include "core/UserState.h"
#include "load/LoadSettings.h"
#include "load/NqConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Feeds JSON documents from the test data directory to NqConfig::parse and in-memory key/value
// maps to LoadSettings::read, then checks what comes back. The two larger tests are table-driven:
// a _data function fills rows and Qt Test runs the matching function once per row. A row that
// expects a reason checks only the failure and returns early. The tests share one temporary
// directory, which initTestCase puts in the environment before a setting is read. The test of the
// entered server stores an address in the state there, which the settings rows without an address
// count on being absent.
class TestNqConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The window's state file is a private one: an address entered there is a settings source.
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so none of them runs with the
        // paths of a directory that was not created.
        QVERIFY(m_state.isValid());
        // State goes to the root of the temporary directory and configuration to conf below it.
        // The last test relies on this layout when it looks for conf/Vantrel/vantrel.conf in a
        // message.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
        // Read once per process: set before anything reads a setting.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_state.filePath(QStringLiteral("conf"))));
    }
    // Qt Test pairs the two by name: the rows for parsesDocuments come from the slot with _data
    // added. Rename one and the other must follow, or QFETCH finds no columns.
    void parsesDocuments_data();
    void parsesDocuments();
    void refusesLargeDocuments();
    void readsSettings_data();
    void readsSettings();
    // Keep this one last. Slots run in the order of their declaration, and this one writes a
    // server address to the shared state, while readsSettings has rows that expect no address from
    // any source.
    void enteredServerComesAfterTheConfiguration();

private:
    // Lives as long as the test object, since the environment variables point into it; its
    // destructor removes the directory and what was written there.
    QTemporaryDir m_state;
};

// Rows that expect a reason leave the address columns empty: parsesDocuments returns before it
// would compare them.
void TestNqConfig::parsesDocuments_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("large");
    QTest::addColumn<QString>("upload");
    QTest::addColumn<QString>("small");
    QTest::addColumn<QString>("error"); // a part of the reason; empty when usable
    QTest::addColumn<QString>("endpoint");

    // The endpoint is on another host than the addresses, so a value derived from one of the
    // addresses would not match.
    QTest::newRow("complete, older keys") << "Complete.json"
                              << "https://nq.example.net/api/v1/large"
                              << "https://nq.example.net/api/v1/upload"
                              << "https://nq.example.net/api/v1/small"
                              << "" << "nq-edge.example.net";
    QTest::newRow("current keys") << "CurrentKeys.json"
                                  << "https://nq.example.org/large"
                                  << "https://nq.example.org/upload"
                                  << "https://nq.example.org/small"
                                  << "" << "edge-7.nq.example.org";
    // The spelling is chosen address by address, not once for the document: large and small come
    // from the new host while upload still comes from the old one.
    QTest::newRow("both spellings: the current wins") << "BothSpellings.json"
                                  << "https://new.example.org/large"
                                  << "https://old.example.org/upload"
                                  << "https://new.example.org/small"
                                  << "" << "";
    // The endpoint keeps the square brackets around its IPv6 address.
    QTest::newRow("no version, IPv6 endpoint") << "EndpointIpv6.json"
                                  << "https://nq.example.org/large"
                                  << "https://nq.example.org/upload"
                                  << ""
                                  << "" << "[2001:db8::7]";
    QTest::newRow("later version") << "LaterVersion.json" << "" << "" << ""
                                   << "of version 2; only version 1" << "";
    // A bad endpoint costs the whole document, though a document that yields no endpoint at all is
    // usable, as the row without a small download shows.
    QTest::newRow("endpoint with a path") << "EndpointWithPath.json" << "" << "" << ""
                                          << "\"test_endpoint\" is not a host name" << "";
    // Plain http is accepted as well as https, and the small address may be absent: the result is
    // still a server, with an empty smallDownload.
    QTest::newRow("no small download") << "NoSmallDownload.json"
                                       << "http://load.test/large"
                                       << "http://load.test/upload"
                                       << ""
                                       << "" << "";
    // The reason gives both spellings of the key, the current one first.
    QTest::newRow("no upload address") << "NoUploadAddress.json"
                                       << ""
                                       << ""
                                       << ""
                                       << "no \"upload_url\" (or \"https_upload_url\")" << "";
    QTest::newRow("ftp upload") << "FtpUpload.json"
                                << ""
                                << ""
                                << ""
                                << "\"https_upload_url\" is not an http or https address" << "";
    QTest::newRow("file download") << "FileDownload.json"
                                   << ""
                                   << ""
                                   << ""
                                   << "\"large_https_download_url\" is not an http or https" << "";
    // A relative address has no scheme, so it fails the same check as a file address.
    QTest::newRow("relative download") << "RelativeDownload.json"
                                       << ""
                                       << ""
                                       << ""
                                       << "\"large_https_download_url\" is not an http or https" << "";
    QTest::newRow("number for an address") << "NumberForAddress.json"
                                           << ""
                                           << ""
                                           << ""
                                           << "\"large_https_download_url\" is not a text" << "";
    QTest::newRow("urls not an object") << "UrlsNotAnObject.json"
                                        << ""
                                        << ""
                                        << ""
                                        << "no \"urls\" object" << "";
    QTest::newRow("html error page") << "HtmlErrorPage.json"
                                     << ""
                                     << ""
                                     << ""
                                     << "not JSON" << "";
    // Unlike the error page this is valid JSON, so it gets past the parser and must be refused for
    // its shape, with a reason of its own.
    QTest::newRow("top-level array") << "TopLevelArray.json"
                                     << ""
                                     << ""
                                     << ""
                                     << "not a JSON object" << "";
}

void TestNqConfig::parsesDocuments()
{
    QFETCH(QString, file);
    QFETCH(QString, large);
    QFETCH(QString, upload);
    QFETCH(QString, small);
    QFETCH(QString, error);
    QFETCH(QString, endpoint);

    // VANTREL_TEST_DATA must be defined by the build as a string literal: it is joined with "/nq/"
    // at compile time.
    QFile document(QStringLiteral(VANTREL_TEST_DATA "/nq/") + file);
    QVERIFY2(document.open(QIODevice::ReadOnly), qPrintable(document.fileName()));
    const NqParseResult parsed = NqConfig::parse(document.readAll());
    // The reason is matched as a part of the message, so the wording around it may change without
    // touching the rows.
    if (!error.isEmpty()) {
        QVERIFY(!parsed.server);
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        return;
    }
    // QVERIFY2 leaves the function when it fails, so the dereferences below are reached only with
    // a server present.
    QVERIFY2(parsed.server, qPrintable(parsed.error));
    QCOMPARE(parsed.error, QString());
    QCOMPARE(parsed.server->largeDownload.toString(), large);
    QCOMPARE(parsed.server->upload.toString(), upload);
    QCOMPARE(parsed.server->smallDownload.toString(), small);
    QCOMPARE(parsed.server->testEndpoint, endpoint);
}

void TestNqConfig::refusesLargeDocuments()
{
    // Padding a valid document past the limit: refused unread, whatever it holds.
    QByteArray document = R"({"urls":{"large_https_download_url":"https://a.example/l",)"
                          R"("https_upload_url":"https://a.example/u"},"pad":")";
    // The padding alone is as long as the limit, so the text around it takes the document past it
    // whatever the limit's value.
    document += QByteArray(NqConfig::kMaxDocumentBytes, 'x') + "\"}";
    const NqParseResult parsed = NqConfig::parse(document);
    QVERIFY(!parsed.server);
    // Checking the reason keeps a refusal on other grounds, such as a JSON error, from passing for
    // the size check.
    QVERIFY2(parsed.error.contains(QStringLiteral("larger than")), qPrintable(parsed.error));
}

void TestNqConfig::readsSettings_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("problem"); // a part of it; empty when usable
    // The rows must stream qint64 values here: Qt Test checks the type against the column, and a
    // bare 0 would be an int.
    QTest::addColumn<qint64>("budgetBytes");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("downloadMs");
    QTest::addColumn<int>("uploadMs");

    const QString url = QStringLiteral("https://nq.example.net/.well-known/nq");
    const QString urlKey = QStringLiteral("load/config_url");
    QTest::newRow("nothing set") << QVariantMap{} << "needs a server" << qint64(0) << 0 << 0 << 0;
    // Spaces alone count as no address and give the same reason as a missing key, not the
    // complaint about the scheme.
    QTest::newRow("blank address")
        << QVariantMap{{urlKey, "  "}} << "needs a server" << qint64(0) << 0 << 0 << 0;
    QTest::newRow("defaults") << QVariantMap{{urlKey, url}} << "" << qint64(500'000'000) << 10000
                              << 15000 << 15000;
    // Values arrive as text. Megabytes are decimal, 50 giving 50,000,000 bytes, and seconds may
    // have a fraction, 4.5 giving 4500 ms.
    QTest::newRow("all set") << QVariantMap{{urlKey, url},
                                            {"load/max_megabytes", "50"},
                                            {"load/idle_seconds", "3"},
                                            {"load/download_seconds", "4.5"},
                                            {"load/upload_seconds", "5"}}
                             << "" << qint64(50'000'000) << 3000 << 4500 << 5000;
    QTest::newRow("ftp address") << QVariantMap{{urlKey, "ftp://nq.example.net/nq"}}
                                 << "load/config_url in vantrel.conf is not an http or https "
                                    "address: ftp://nq.example.net/nq"
                                 << qint64(0) << 0 << 0 << 0;
    QTest::newRow("file address") << QVariantMap{{urlKey, "/etc/vantrel/nq.json"}}
                                  << "not an http or https address" << qint64(0) << 0 << 0 << 0;
    // A value that is set but does not read is a problem; it does not fall back to the default of
    // 500 megabytes.
    QTest::newRow("budget not a number")
        << QVariantMap{{urlKey, url}, {"load/max_megabytes", "lots"}} << "load/max_megabytes"
        << qint64(0) << 0 << 0 << 0;
    QTest::newRow("budget zero") << QVariantMap{{urlKey, url}, {"load/max_megabytes", "0"}}
                                 << "load/max_megabytes in vantrel.conf must be a number of "
                                    "megabytes from 1 to 1000000"
                                 << qint64(0) << 0 << 0 << 0;
    // One past the upper bound of 600 seconds.
    QTest::newRow("phase too long") << QVariantMap{{urlKey, url}, {"load/upload_seconds", "601"}}
                                    << "load/upload_seconds in vantrel.conf must be a number of "
                                       "seconds from 1 to 600"
                                    << qint64(0) << 0 << 0 << 0;
    QTest::newRow("phase negative") << QVariantMap{{urlKey, url}, {"load/idle_seconds", "-1"}}
                                    << "load/idle_seconds" << qint64(0) << 0 << 0 << 0;
}

void TestNqConfig::readsSettings()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, problem);
    // LoadSettings takes its values through a lookup by key. A key absent from the map yields an
    // invalid QVariant, which stands for a setting that is not set.
    const LoadSettings settings =
        LoadSettings::read([&values](const QString& key) { return values.value(key); });
    if (!problem.isEmpty()) {
        QVERIFY2(settings.problem.contains(problem), qPrintable(settings.problem));
        return;
    }
    QCOMPARE(settings.problem, QString());
    // QTEST compares with the column of that name in the current row, so these columns need no
    // QFETCH.
    QTEST(settings.budgetBytes(), "budgetBytes");
    QTEST(settings.idleMs, "idleMs");
    QTEST(settings.downloadMs, "downloadMs");
    QTEST(settings.uploadMs, "uploadMs");
}

// An address entered in the window serves when vantrel.conf names none; vantrel.conf's comes
// first, and a state that holds no usable address counts as none.
void TestNqConfig::enteredServerComesAfterTheConfiguration()
{
    // The two addresses differ in host, so configUrl shows which source was used.
    const QString entered = QStringLiteral("https://nq.home.example/.well-known/nq");
    const QString configured = QStringLiteral("https://nq.example.net/.well-known/nq");
    const auto read = [](const QVariantMap& values) {
        return LoadSettings::read([&values](const QString& key) { return values.value(key); });
    };
    UserState::setText(QLatin1String(UserState::kLoadServer), entered);
    LoadSettings settings = read({});
    QCOMPARE(settings.problem, QString());
    QCOMPARE(settings.configUrl, entered);
    // The entered address is still in the state at this point, so this shows precedence and not
    // just a lone source.
    QCOMPARE(read({{QStringLiteral("load/config_url"), configured}}).configUrl, configured);
    UserState::setText(QLatin1String(UserState::kLoadServer),
                       QStringLiteral("ftp://nq.home.example/"));
    settings = read({});
    // The same scheme in vantrel.conf is reported as a bad address; from the state it only leaves
    // the test without a server, which noServer also tells.
    QVERIFY(settings.noServer);
    QVERIFY(settings.problem.contains(QStringLiteral("needs a server")));
    UserState::setText(QLatin1String(UserState::kLoadServer), QString());
    // The message names the user's own configuration file, wherever it is.
    QVERIFY2(
        read({}).problem.contains(m_state.filePath(QStringLiteral("conf/Vantrel/vantrel.conf"))),
        qPrintable(read({}).problem));
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestNqConfig)
#include "tst_nqconfig.moc"

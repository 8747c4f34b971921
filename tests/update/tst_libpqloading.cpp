#include "FakePostgresServer.h"
#include "SupportSettingsFile.h"
#include "update/AppoggioDbSupporto.h"
#include "update/LibPq.h"
#include "update/SupportConnection.h"
#include "update/TimerVersione.h"
#include "update/UpdateUi.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Longer than the connection's time-outs (10 s), far shorter than a hang.
constexpr int kBoundMs = 15000;

constexpr char kMissingName[] = "vantrel-no-such-library";

// Whether libpq is mapped into this process. The test executable does not link it, so only
// code that opens it on purpose can bring it in.
bool libpqMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    return maps.readAll().contains("/libpq.so");
}

// Records what a check shows; answers no alert.
class RecordingUpdateUi : public UpdateUi {
public:
    QStringList messages;
    int alerts = 0;
    int opened = 0;
    int quits = 0;

    void showUpdateMessage(const QString& text) override { messages << text; }
    UpdateAnswer showUpdateAlert(const UpdateAlert&) override
    {
        ++alerts;
        return UpdateAnswer::Other;
    }
    void openDownload(const QUrl&) override { ++opened; }
    void quitApplication() override { ++quits; }
};

} // namespace

// libpq is opened only when a connection is attempted, and a libpq that cannot be opened
// ends the attempt as a failed connect. The functions run in order: the last one opens the
// real library, which stays mapped.
class TestLibPqLoading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void checkWithoutServerLeavesLibpqUnloaded_data();
    void checkWithoutServerLeavesLibpqUnloaded();
    void missingLibraryFailsConnect();
    void missingLibraryEndsCheckAsFailedConnect();
    void realLibraryIsSeenMapped();

private:
    void runOneCheck(RecordingUpdateUi& ui);

    QTemporaryDir m_dir;
    std::unique_ptr<SupportSettingsFile> m_settings;
};

void TestLibPqLoading::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_settings = std::make_unique<SupportSettingsFile>(m_dir.path());
    QVERIFY(!libpqMapped());
}

void TestLibPqLoading::runOneCheck(RecordingUpdateUi& ui)
{
    TimerVersione timer(&ui);
    QSignalSpy finished(&timer, &TimerVersione::checkFinished);
    QVERIFY(finished.wait(kBoundMs));
}

void TestLibPqLoading::checkWithoutServerLeavesLibpqUnloaded_data()
{
    QTest::addColumn<std::optional<SupportSettingsFile::Entries>>("settings");

    const auto host = QStringLiteral("host");
    QTest::newRow("no settings file") << std::optional<SupportSettingsFile::Entries>();
    QTest::newRow("empty host") << std::optional(SupportSettingsFile::Entries{
        {host, QString()},
        {QStringLiteral("port"), SupportSettingsFile::encoded(QStringLiteral("5432"))}});
    QTest::newRow("host not base64")
        << std::optional(SupportSettingsFile::Entries{{host, QStringLiteral("127.0.0.1")}});
}

void TestLibPqLoading::checkWithoutServerLeavesLibpqUnloaded()
{
    QFETCH(std::optional<SupportSettingsFile::Entries>, settings);
    if (settings)
        QVERIFY(m_settings->write(*settings));
    else
        m_settings->remove();

    // As the window does at start: its version check, which has nowhere to go.
    RecordingUpdateUi ui;
    runOneCheck(ui);
    QCOMPARE(ui.messages, QStringList());
    QCOMPARE(ui.alerts, 0);
    QVERIFY(AppoggioDbSupporto::SupportDb);
    QCOMPARE(AppoggioDbSupporto::SupportDb->ErrorMessage(), QStringLiteral("no host configured"));
    QVERIFY(!libpqMapped());
}

void TestLibPqLoading::missingLibraryFailsConnect()
{
    const LibPq missing(QString::fromLatin1(kMissingName), 5);
    QVERIFY(!missing.isLoaded());
    QVERIFY2(missing.errorString().contains(QLatin1String(kMissingName)),
             qPrintable(missing.errorString()));

    // A server that would hold a real attempt for the whole connect time-out.
    FakePostgresServer server(FakePostgresServer::Mode::Silent);
    QVERIFY(server.listen());
    SupportConnection connection(missing);
    connection.Host = "127.0.0.1";
    connection.Port = QByteArray::number(server.port());
    connection.SslMode = "disable";

    QVERIFY(!connection.Connect());
    QVERIFY(!connection.IsConnected());
    QCOMPARE(connection.ErrorMessage(), missing.errorString());
    QVERIFY(!connection.SelectSQL(QStringLiteral("select 1")));
    QCOMPARE(connection.ErrorMessage(), QStringLiteral("not connected"));
    connection.Close();
    QCoreApplication::processEvents();
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(!libpqMapped());
}

void TestLibPqLoading::missingLibraryEndsCheckAsFailedConnect()
{
    QVERIFY2(LibPq::setSharedNameForTests(QString::fromLatin1(kMissingName)),
             "libpq was opened before this test");
    FakePostgresServer server(FakePostgresServer::Mode::Silent);
    QVERIFY(server.listen());
    QVERIFY(m_settings->write({
        {QStringLiteral("host"), SupportSettingsFile::encoded(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("port"), SupportSettingsFile::encoded(QString::number(server.port()))},
        {QStringLiteral("sslmode"), QStringLiteral("disable")},
    }));

    // Ends silently, as when the server cannot be reached, and is re-armed.
    RecordingUpdateUi ui;
    runOneCheck(ui);
    QCOMPARE(ui.messages, QStringList());
    QCOMPARE(ui.alerts, 0);
    QCOMPARE(ui.opened, 0);
    QCOMPARE(ui.quits, 0);
    QVERIFY(AppoggioDbSupporto::SupportDb);
    QVERIFY(!AppoggioDbSupporto::SupportDb->IsConnected());
    QCOMPARE(AppoggioDbSupporto::SupportDb->ErrorMessage(), LibPq::shared().errorString());
    QVERIFY(!LibPq::shared().isLoaded());
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(!libpqMapped());
    AppoggioDbSupporto::SupportDb.reset();
}

void TestLibPqLoading::realLibraryIsSeenMapped()
{
    // Proves that libpqMapped() would have seen it.
    const LibPq real(QStringLiteral("pq"), 5);
    QVERIFY2(real.isLoaded(), qPrintable(real.errorString()));
    QVERIFY(real.PQconnectStartParams);
    QVERIFY(real.PQgetlength);
    QVERIFY(libpqMapped());
}

QTEST_GUILESS_MAIN(TestLibPqLoading)
#include "tst_libpqloading.moc"

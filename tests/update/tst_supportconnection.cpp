/*
 * Exercises SupportConnection from login to column values, and the ConnessioneDbSupporto call that
 * builds one from a settings file. Ordinary tests log in to a real server started beforehand by a
 * fixture, whose address and account initTestCase keeps in m_server. The two tests about waiting
 * use an in-process fake server that falls silent at a chosen stage. They make the blocking calls
 * on a pool thread, so the test thread's event loop stays free for the fake, and take the outcome
 * back as an Attempt. The settings tests share the global SupportDb and empty it when they end.
 */
#include "FakePostgresServer.h"
#include "SupportServer.h"
#include "SupportSettingsFile.h"
#include "update/AppoggioDbSupporto.h"
#include "update/SupportConnection.h"

#include <QFuture>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <stop_token>

namespace {

// Longer than any time-out of the connection (10 s), far shorter than a hang.
constexpr int kBoundMs = 15000;
// Far shorter than the connection's time-outs: an answer within it was not one of them.
constexpr int kStopBoundMs = 5000;

// A numeric address, so no name lookup adds its own delay or failure to the time limits above.
const QByteArray kLoopback = "127.0.0.1";

// What a worker thread hands back. These are plain values because the connection itself is created
// and destroyed on the worker. rows also stays false when the login failed, so a test looks at
// connected to tell the two cases apart.
struct Attempt {
    bool connected = false;
    bool rows = false;
    // Read after the last call made: it comes from Connect if the login failed, otherwise from
    // SelectSQL.
    QString error;
};

} // namespace

// The connection to the support database over libpq, against the fixture's server.
class TestSupportConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void connectLogsIn_data();
    void connectLogsIn();
    void selectBindsParameter_data();
    void selectBindsParameter();
    void columnValues();
    void failedQueryReportsServerError();
    void closedConnectionRunsNothing();
    void queryGivesUpWhenServerNeverAnswers();
    void stopEndsWait_data();
    void stopEndsWait();
    void settingsDecodedAtEveryCall();
    void settingsKeptAsBytes_data();
    void settingsKeptAsBytes();

private:
    // Returns a configured but unconnected object that the caller owns; the caller decides when,
    // and whether, to call Connect.
    std::unique_ptr<SupportConnection> connectionTo(const QByteArray& database) const;
    void writeSettings(const QString& password);

    // Declared before m_settings, which works inside this directory. Members are destroyed in
    // reverse order, so the directory outlives its user.
    QTemporaryDir m_dir;
    SupportServer m_server;
    std::unique_ptr<SupportSettingsFile> m_settings;
};

// When a check fails here, Qt Test runs none of the test functions. That is why an empty port, the
// sign that the fixture left no server, is caught once here instead of surfacing as a login error
// in test after test.
void TestSupportConnection::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_settings = std::make_unique<SupportSettingsFile>(m_dir.path());
    m_server = SupportServer::fromFixture();
    QVERIFY2(!m_server.port.isEmpty(), "the support server fixture has not run");
}

std::unique_ptr<SupportConnection>
TestSupportConnection::connectionTo(const QByteArray& database) const
{
    auto connection = std::make_unique<SupportConnection>();
    connection->Host = kLoopback;
    connection->Port = m_server.port.toLatin1();
    connection->DatabaseName = database;
    connection->UserName = m_server.user.toUtf8();
    connection->Password = m_server.password.toUtf8();
    // The fixture's server has no SSL, so switching it off spares libpq the SSL request it would
    // otherwise make first.
    connection->SslMode = "disable";
    return connection;
}

// Rows hold a complete set of login values and whether the login should succeed. Most failing rows
// differ from the "tcp" row in a single value, so the failure can be put down to that value.
void TestSupportConnection::connectLogsIn_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("database");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("sslMode");
    QTest::addColumn<bool>("connected");

    const SupportServer server = SupportServer::fromFixture();
    const QByteArray database = server.database.toUtf8();
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();

    QTest::newRow("tcp") << kLoopback << database << user << password << QByteArray("disable")
                         << true;
    // With "prefer", libpq asks for SSL first and carries on in plain text when the server
    // declines. The "require" row below meets the same refusal and must fail.
    QTest::newRow("ssl preferred, server without ssl")
        << kLoopback << database << user << password << QByteArray("prefer") << true;
    // An empty SslMode leaves the choice to libpq, whose built-in default tolerates a server
    // without SSL.
    QTest::newRow("libpq's default ssl mode")
        << kLoopback << database << user << password << QByteArray() << true;
    // libpq takes a host that starts with a slash as a socket directory. The port is still needed
    // there, since it forms part of the socket's file name.
    QTest::newRow("unix socket") << server.socketDir.toUtf8() << database << user << password
                                 << QByteArray() << true;
    QTest::newRow("wrong password")
        << kLoopback << database << user << QByteArray("wrong") << QByteArray("disable") << false;
    QTest::newRow("no password") << kLoopback << database << user << QByteArray()
                                 << QByteArray("disable") << false;
    QTest::newRow("unknown user") << kLoopback << database << QByteArray("nessuno") << password
                                  << QByteArray("disable") << false;
    QTest::newRow("missing database") << kLoopback << QByteArray("mancante") << user << password
                                      << QByteArray("disable") << false;
    // libpq can be told to expand a database name containing "=" into further connection settings.
    // Here that would lead to the real database and a successful login, so the expected failure
    // shows that the text is used as a plain name.
    QTest::newRow("database name is no connection string")
        << kLoopback << QByteArray("dbname=" + database + " host=" + kLoopback) << user << password
        << QByteArray("disable") << false;
    QTest::newRow("ssl required, server without ssl")
        << kLoopback << database << user << password << QByteArray("require") << false;
    // Left to itself, libpq replaces an empty host with a default local one. The row requires a
    // refusal instead, so an unset host cannot end up at some server on the same machine.
    QTest::newRow("no host") << QByteArray() << database << user << password
                             << QByteArray("disable") << false;
}

// Connect's result and IsConnected must agree, and a failed login must leave a message. The
// password check skips empty passwords because any string contains the empty one, which would fail
// the "no password" row.
void TestSupportConnection::connectLogsIn()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, database);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, sslMode);
    QFETCH(bool, connected);

    SupportConnection connection;
    connection.Host = host;
    connection.Port = m_server.port.toLatin1();
    connection.DatabaseName = database;
    connection.UserName = user;
    connection.Password = password;
    connection.SslMode = sslMode;

    QCOMPARE(connection.Connect(), connected);
    QCOMPARE(connection.IsConnected(), connected);
    if (!connected)
        QVERIFY(!connection.ErrorMessage().isEmpty());
    // No libpq message ever carries the password.
    QVERIFY(password.isEmpty() || !connection.ErrorMessage().contains(QString::fromUtf8(password)));
}

// For names that are not found, version is empty, which is also what ColumnAt gives on an empty
// result. One comparison therefore serves both kinds of row.
void TestSupportConnection::selectBindsParameter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("version");

    QTest::newRow("listed") << QStringLiteral("Nuova") << true << QByteArray("2026.5.0");
    QTest::newRow("not listed") << QStringLiteral("Sconosciuta") << false << QByteArray();
    QTest::newRow("quote, listed") << QStringLiteral("O'Brien") << true << QByteArray("2026.6.0");
    // Pasted between quotes, this would select every row.
    QTest::newRow("quote, always true when pasted")
        << QStringLiteral("x' or '1'='1") << false << QByteArray();
    // Pasted, this would be a syntax error.
    QTest::newRow("lone quote") << QStringLiteral("Rotta'") << false << QByteArray();
    QTest::newRow("statement separator")
        << QStringLiteral("x'; drop table prodotti; --") << false << QByteArray();
    // The query has no order by, so this row relies on the server returning the expected one of
    // the matching rows first.
    QTest::newRow("several rows: the first")
        << QStringLiteral("Doppia") << true << QByteArray("2026.7.0");
}

void TestSupportConnection::selectBindsParameter()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(QByteArray, version);

    const auto connection = connectionTo(m_server.database.toUtf8());
    QVERIFY(connection->Connect());
    // The name travels as a separate value for $1 and is never parsed as SQL. For x' or '1'='1 the
    // server looks for a product with exactly that name and finds none.
    const auto rows = connection->SelectSQL(
        QStringLiteral("select versione,download,downloadwin from prodotti where nomesw=$1"),
        {name.toUtf8()});
    // A null result means the statement failed. A query that matches nothing still returns an
    // object, one that already stands after its last row.
    QVERIFY2(rows, qPrintable(connection->ErrorMessage()));
    QCOMPARE(!rows->AfterLastRow(), found);
    QCOMPARE(rows->ColumnAt(0).StringValue(), version);

    // The table is still whole.
    const auto all = connection->SelectSQL(QStringLiteral("select count(*) from prodotti"));
    QVERIFY2(all, qPrintable(connection->ErrorMessage()));
    // The number of products in the fixture's table; adding or removing one there means changing
    // it here. It comes back as text, like the other column values.
    QCOMPARE(all->ColumnAt(0).StringValue(), QByteArray("13"));
}

// Covers what a column yields in four situations: text beyond ASCII, an index out of range, a
// null, and a result without rows. The last three all give empty bytes, so a caller that needs to
// tell them apart has to ask AfterLastRow or know its columns.
void TestSupportConnection::columnValues()
{
    const auto connection = connectionTo(m_server.database.toUtf8());
    QVERIFY(connection->Connect());
    const QString sql = QStringLiteral("select versione,download,downloadwin from prodotti "
                                       "where nomesw=$1");

    const auto unicode = connection->SelectSQL(sql, {"Unicode"});
    QVERIFY2(unicode, qPrintable(connection->ErrorMessage()));
    // Text arrives as UTF-8 bytes whatever the server's or this process's locale.
    QCOMPARE(unicode->ColumnAt(0).StringValue(), QByteArray("2026.5.0-\xce\xb2"));
    // A hex escape runs on for as long as hex digits follow. \xb3 ends here because n is not one;
    // before a letter from a to f the literal would have to be split.
    QCOMPARE(unicode->ColumnAt(1).StringValue(), QByteArray("https://example.com/versi\xc3\xb3n"));
    QCOMPARE(unicode->ColumnAt(2).StringValue(),
             QByteArray("https://example.com/versi\xc3\xb3n.exe"));
    // The query selects three columns, so valid indexes are 0 to 2. One past the end and a
    // negative index must both give empty bytes.
    QCOMPARE(unicode->ColumnAt(3).StringValue(), QByteArray());
    QCOMPARE(unicode->ColumnAt(-1).StringValue(), QByteArray());

    const auto nulls = connection->SelectSQL(sql, {"Nulla"});
    QVERIFY2(nulls, qPrintable(connection->ErrorMessage()));
    // The product's row exists even though its download column is null, unlike the unknown name
    // below, which has no row at all.
    QVERIFY(!nulls->AfterLastRow());
    QCOMPARE(nulls->ColumnAt(0).StringValue(), QByteArray("2026.5.0"));
    QCOMPARE(nulls->ColumnAt(1).StringValue(), QByteArray());

    const auto none = connection->SelectSQL(sql, {"Sconosciuta"});
    QVERIFY2(none, qPrintable(connection->ErrorMessage()));
    QVERIFY(none->AfterLastRow());
    QCOMPARE(none->ColumnAt(0).StringValue(), QByteArray());
}

// Uses the database without the table prodotti: login succeeds there, so the error can only come
// from the statement.
void TestSupportConnection::failedQueryReportsServerError()
{
    const auto connection = connectionTo(m_server.emptyDatabase.toUtf8());
    QVERIFY(connection->Connect());
    const auto rows = connection->SelectSQL(
        QStringLiteral("select versione,download,downloadwin from prodotti where nomesw=$1"),
        {"Nuova"});
    QVERIFY(!rows);
    const QString error = connection->ErrorMessage();
    // Looks for a part of the message because the server's text may carry a severity and a
    // position around it. The wording is that of a server reporting in English.
    QVERIFY2(error.contains(QStringLiteral("relation \"prodotti\" does not exist")),
             qPrintable(error));
    // libpq ends its messages with a line break; ErrorMessage must have removed it.
    QCOMPARE(error, error.trimmed());

    // A failed statement leaves the connection usable, and a success clears the error.
    const auto next = connection->SelectSQL(QStringLiteral("select 1"));
    QVERIFY2(next, qPrintable(connection->ErrorMessage()));
    QCOMPARE(connection->ErrorMessage(), QString());
}

// Covers both ways of having no connection: never opened, and closed again. SelectSQL must return
// null with a message in each. The failed first attempt must not keep the same object from
// connecting afterwards.
void TestSupportConnection::closedConnectionRunsNothing()
{
    const auto connection = connectionTo(m_server.database.toUtf8());
    QVERIFY(!connection->SelectSQL(QStringLiteral("select 1")));
    QVERIFY(!connection->ErrorMessage().isEmpty());

    QVERIFY(connection->Connect());
    connection->Close();
    QVERIFY(!connection->IsConnected());
    QVERIFY(!connection->SelectSQL(QStringLiteral("select 1")));
    QVERIFY(!connection->ErrorMessage().isEmpty());
    // A second Close on an already closed connection must do no harm.
    connection->Close();
}

// The fake server accepts the login and then never answers the statement, so the query has to end
// by its own time limit. kBoundMs leaves room for the 10 s limit plus some delay, yet still
// catches a call that hangs.
void TestSupportConnection::queryGivesUpWhenServerNeverAnswers()
{
    FakePostgresServer server(FakePostgresServer::Mode::MuteAfterLogin);
    QVERIFY(server.listen());
    QSignalSpy statements(&server, &FakePostgresServer::statementReceived);
    const QByteArray port = QByteArray::number(server.port());

    // The lambda captures only a copy of the port. The server object belongs to the test thread
    // and is not touched from the worker.
    QFuture<Attempt> future = QtConcurrent::run([port] {
        SupportConnection connection;
        connection.Host = kLoopback;
        connection.Port = port;
        connection.SslMode = "disable";
        Attempt attempt;
        attempt.connected = connection.Connect();
        if (attempt.connected)
            attempt.rows = bool(connection.SelectSQL(QStringLiteral("select 1")));
        attempt.error = connection.ErrorMessage();
        return attempt;
    });
    // Waits by running the event loop, which the fake server needs to accept the login. Calling
    // future.result() straight away would block that loop, and the login with it.
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), kBoundMs);

    const Attempt attempt = future.result();
    QVERIFY2(attempt.connected, qPrintable(attempt.error));
    // Proves that the statement reached the server, so the time was spent waiting for rows and not
    // before sending.
    QVERIFY(!statements.isEmpty());
    QVERIFY(!attempt.rows);
    // Compared exactly, since a stopped wait reports "cancelled" instead; the text tells the two
    // endings apart.
    QCOMPARE(attempt.error, QStringLiteral("timeout expired"));
}

void TestSupportConnection::stopEndsWait_data()
{
    QTest::addColumn<FakePostgresServer::Mode>("mode");

    QTest::newRow("while logging in") << FakePostgresServer::Mode::Silent;
    QTest::newRow("while waiting for rows") << FakePostgresServer::Mode::MuteAfterLogin;
}

// Requests a stop while a worker waits, once during login and once during a query. The worker must
// end within 5 s, half the connection's own time limit, so an ordinary time-out cannot pass for a
// stop.
void TestSupportConnection::stopEndsWait()
{
    QFETCH(FakePostgresServer::Mode, mode);

    FakePostgresServer server(mode);
    QVERIFY(server.listen());
    // Picks the signal that shows the worker has got to the stage under test: the accepted
    // connection for Silent, the received statement for MuteAfterLogin.
    QSignalSpy waiting(&server, mode == FakePostgresServer::Mode::Silent
                                    ? &FakePostgresServer::clientConnected
                                    : &FakePostgresServer::statementReceived);
    const QByteArray port = QByteArray::number(server.port());
    std::stop_source stop;

    // The token is a copy that shares its state with stop, so request_stop on the test thread is
    // seen by the worker.
    QFuture<Attempt> future = QtConcurrent::run([port, token = stop.get_token()] {
        SupportConnection connection;
        connection.Host = kLoopback;
        connection.Port = port;
        connection.SslMode = "disable";
        // Set before Connect, so that it covers the login as well as the query.
        connection.setStopToken(token);
        Attempt attempt;
        attempt.connected = connection.Connect();
        if (attempt.connected)
            attempt.rows = bool(connection.SelectSQL(QStringLiteral("select 1")));
        attempt.error = connection.ErrorMessage();
        return attempt;
    });
    // The stop must come after this signal. Requested earlier, it would only show that a
    // connection refuses to start, not that a running wait ends.
    QVERIFY(waiting.wait(kStopBoundMs));
    stop.request_stop();
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), kStopBoundMs);

    const Attempt attempt = future.result();
    // MuteAfterLogin completes the login before the stop arrives; in Silent mode it is Connect
    // itself that is cut short.
    QCOMPARE(attempt.connected, mode == FakePostgresServer::Mode::MuteAfterLogin);
    QVERIFY(!attempt.rows);
    QCOMPARE(attempt.error, QStringLiteral("cancelled"));
}

// Writes a complete set of entries with a password of the caller's choice. Values are stored in
// base64 except sslmode, which stays plain text. A failed QVERIFY leaves only this helper; the
// calling test runs on but is marked as failed.
void TestSupportConnection::writeSettings(const QString& password)
{
    using E = SupportSettingsFile;
    QVERIFY(m_settings->write({
        {QStringLiteral("host"), E::encoded(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("port"), E::encoded(m_server.port)},
        {QStringLiteral("database"), E::encoded(m_server.database)},
        {QStringLiteral("user"), E::encoded(m_server.user)},
        {QStringLiteral("password"), E::encoded(password)},
        {QStringLiteral("sslmode"), QStringLiteral("disable")},
    }));
}

// ConnessioneDbSupporto only builds SupportDb from the settings; connecting is a separate step.
// Changing the password between two calls shows that the file is read anew and that no values are
// carried over.
void TestSupportConnection::settingsDecodedAtEveryCall()
{
    using AppoggioDbSupporto::SupportDb;

    writeSettings(m_server.password);
    AppoggioDbSupporto::ConnessioneDbSupporto();
    QVERIFY(SupportDb);
    QCOMPARE(SupportDb->Host, kLoopback);
    QCOMPARE(SupportDb->Port, m_server.port.toLatin1());
    QCOMPARE(SupportDb->DatabaseName, m_server.database.toUtf8());
    QCOMPARE(SupportDb->UserName, m_server.user.toUtf8());
    QCOMPARE(SupportDb->Password, m_server.password.toUtf8());
    QCOMPARE(SupportDb->SslMode, QByteArray("disable"));
    QVERIFY(!SupportDb->IsConnected());
    // Connecting here matters for the second half: had the old object been kept, IsConnected would
    // still be true after the next call.
    QVERIFY(SupportDb->Connect());

    // The next call replaces the connected object with a fresh, unconnected one, made
    // from the settings as they are now.
    writeSettings(QStringLiteral("wrong"));
    AppoggioDbSupporto::ConnessioneDbSupporto();
    QVERIFY(SupportDb);
    QVERIFY(!SupportDb->IsConnected());
    QCOMPARE(SupportDb->Password, QByteArray("wrong"));
    QVERIFY(!SupportDb->Connect());
    // SupportDb is global, so it is emptied here rather than left for the next test to find.
    SupportDb.reset();
}

// Rows pair the entries as stored in the file with the bytes expected in SupportDb. Keys missing
// from a row show the defaults: empty bytes for host and password, "prefer" for sslmode.
void TestSupportConnection::settingsKeptAsBytes_data()
{
    QTest::addColumn<SupportSettingsFile::Entries>("entries");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("sslMode");

    const auto host = QStringLiteral("host");
    const auto password = QStringLiteral("password");
    const auto sslMode = QStringLiteral("sslmode");
    // Holds characters that act as separators in many settings formats; base64 keeps them out of
    // the file's text.
    const QString examplePassword = QString::fromLatin1(QByteArray("pa:ss=w;rd").toBase64());

    QTest::newRow("decoded")
        << SupportSettingsFile::Entries{{host, SupportSettingsFile::encoded(
                                                   QStringLiteral("supporto.example.invalid"))},
                                        {password, examplePassword}}
        << QByteArray("supporto.example.invalid") << QByteArray("pa:ss=w;rd")
        << QByteArray("prefer");
    // The bytes ff and fe never occur in valid UTF-8, so a detour through QString would replace
    // them. They are encoded directly here because SupportSettingsFile::encoded is given text
    // elsewhere.
    QTest::newRow("bytes that are not UTF-8 stay as they are")
        << SupportSettingsFile::Entries{{password, QString::fromLatin1(
                                                       QByteArray("\xff\xfe\x80").toBase64())}}
        << QByteArray() << QByteArray("\xff\xfe\x80") << QByteArray("prefer");
    // The dots and the exclamation mark are outside the base64 alphabet. Qt's lenient decoding
    // would skip them and yield stray bytes; the expected result is an empty host.
    QTest::newRow("not base64")
        << SupportSettingsFile::Entries{{host, QStringLiteral("supporto.example.invalid!")}}
        << QByteArray() << QByteArray() << QByteArray("prefer");
    QTest::newRow("sslmode plain")
        << SupportSettingsFile::Entries{{sslMode, QStringLiteral("verify-full")}} << QByteArray()
        << QByteArray() << QByteArray("verify-full");
    QTest::newRow("nothing set") << SupportSettingsFile::Entries{} << QByteArray() << QByteArray()
                                 << QByteArray("prefer");
}

// Only rows without a host go on to Connect, which must refuse. The host in the remaining row ends
// in .invalid, a reserved ending that resolves nowhere, so an attempt would prove nothing.
void TestSupportConnection::settingsKeptAsBytes()
{
    QFETCH(SupportSettingsFile::Entries, entries);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, sslMode);

    using AppoggioDbSupporto::SupportDb;
    QVERIFY(m_settings->write(entries));
    AppoggioDbSupporto::ConnessioneDbSupporto();
    QCOMPARE(SupportDb->Host, host);
    QCOMPARE(SupportDb->Password, password);
    QCOMPARE(SupportDb->SslMode, sslMode);
    if (host.isEmpty())
        QVERIFY(!SupportDb->Connect());
    SupportDb.reset();
}

// Runs the tests under a QCoreApplication, which supplies the event loop without needing a
// display. The .moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSupportConnection)
#include "tst_supportconnection.moc"

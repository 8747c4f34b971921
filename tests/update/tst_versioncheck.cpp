/*
 * Runs TimerVersione's version check end to end, from settings file and database query to what the
 * user is asked and what happens next. FakeUpdateUi takes the place of the window: it gives a
 * preset answer and records the messages, alerts, opened addresses and quit requests that the
 * tests then compare. check() goes through a table of products and settings; other tests cover the
 * first firing, a server that stays silent, and a timer deleted during a check or under its own
 * alert. Settings are written before the event loop runs, since the timer can fire only then.
 */
#include "FakePostgresServer.h"
#include "SupportServer.h"
#include "SupportSettingsFile.h"
#include "update/TimerVersione.h"
#include "update/UpdateUi.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace {

// Longer than the connection's time-outs (10 s), far shorter than a hang.
constexpr int kBoundMs = 15000;
// Far shorter than the connection's time-outs.
constexpr int kStopBoundMs = 5000;

// The alert's explanation depends on ObbligoQuit: this one when it is false, kMandatory when it is
// true. Both are compared in full, so a change of wording in the program has to be repeated here.
const QString kOptional = QStringLiteral("Vuoi scaricarla?");
const QString kMandatory = QStringLiteral("AGGIORNAMENTO OBBLIGATORIO");
const QString kNotFound = QStringLiteral("Applicazione non trovata sui nostri server. Spiacente.");

// For "Nuova" and "2026.5.0" the text ends in "di Nuova 2026.5.0". The name is the executable's,
// with any Debug prefix still in it.
QString alertText(const QString& name, const QString& version)
{
    return QStringLiteral("È disponibile una nuova versione di ") + name + QLatin1Char(' ') +
           version;
}

QString laterText(const QString& name)
{
    return QStringLiteral("Il controllo della nuova versione avverrà al prossimo avvio di ") + name;
}

// Answers the alert as told and records everything the check asks of the window.
class FakeUpdateUi : public UpdateUi {
public:
    // Other is the neutral answer: it neither opens the download nor quits, so a test that sets
    // nothing sees only the alert.
    UpdateAnswer answer = UpdateAnswer::Other;
    QStringList messages;
    QList<UpdateAlert> alerts;
    QList<QUrl> opened;
    int quits = 0;
    // Runs inside showUpdateAlert, while the check is still waiting for its answer. It may delete
    // the calling timer, because the fake afterwards uses nothing but its own members.
    std::function<void()> whileAlertShown; // what happens in the alert's own event loop

    void showUpdateMessage(const QString& text) override { messages << text; }
    UpdateAnswer showUpdateAlert(const UpdateAlert& alert) override
    {
        // Recorded before the callback runs, so the alert counts even when the callback destroys
        // the timer.
        alerts << alert;
        if (whileAlertShown)
            whileAlertShown();
        return answer;
    }
    void openDownload(const QUrl& url) override { opened << url; }
    // Only counted, so the test process lives on to compare the number.
    void quitApplication() override { ++quits; }
};

// Where the settings point the check.
enum class Target {
    Tcp,            // the fixture's server over TCP, with the test account's password
    Socket,         // the same over its unix socket
    DefaultSslMode, // over TCP without an sslmode setting
    WithoutTable,   // a database of the server without the table prodotti
    // Reaches the server but fails at login, whereas ServerDown gets no connection at all.
    WrongPassword,
    ServerDown, // a loopback port where nothing listens
    NoFile,     // no settings file at all
    // The host entry is present with an empty value, unlike NoFile, where there are no entries.
    EmptyHost,
    // The host is a correct address, but written as plain text where base64 is expected.
    HostNotBase64,
};

} // namespace

// One version check after another through TimerVersione, against the fixture's server.
class TestVersionCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void firstCheckOneSecondAfterCreation();
    void check_data();
    void check();
    void windowKeepsRunningWhileServerIsSilent();
    void destroyedDuringCheck();
    void destroyedWhileAlertShown();

private:
    // An empty result stands for "no settings file"; check() then removes the file instead of
    // writing one.
    std::optional<SupportSettingsFile::Entries> settingsFor(Target target) const;
    SupportSettingsFile::Entries settingsForPort(quint16 port) const;
    void verifyRearmed(const TimerVersione& timer);

    QTemporaryDir m_dir;
    SupportServer m_server;
    std::unique_ptr<SupportSettingsFile> m_settings;
    // A port number that was free when initTestCase looked, used for Target::ServerDown.
    QString m_downPort;
};

void TestVersionCheck::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_settings = std::make_unique<SupportSettingsFile>(m_dir.path());
    m_server = SupportServer::fromFixture();
    QVERIFY2(!m_server.port.isEmpty(), "the support server fixture has not run");

    // Port 0 lets the system pick a free port. The listener is destroyed when this function
    // returns, so later connections to that number are refused at once instead of running into the
    // time-out.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    m_downPort = QString::number(closed.serverPort());
}

// Starts from the values of Target::Tcp and lets the other targets change one thing, so a row that
// behaves differently does so because of that one setting.
std::optional<SupportSettingsFile::Entries> TestVersionCheck::settingsFor(Target target) const
{
    if (target == Target::NoFile)
        return std::nullopt;

    // Already encoded here, while the other values are encoded when the entries are built.
    // HostNotBase64 needs this, as it has to put unencoded text into the file.
    QString host = SupportSettingsFile::encoded(QStringLiteral("127.0.0.1"));
    QString port = m_server.port;
    QString database = m_server.database;
    QString password = m_server.password;
    // Optional because a missing entry is not the same as an empty one: DefaultSslMode leaves the
    // key out of the file altogether.
    std::optional<QString> sslMode = QStringLiteral("disable");
    switch (target) {
    case Target::Tcp:
    // Has already returned above. It is listed so that the switch names all targets without a
    // default, which lets a compiler warn when a new one is forgotten.
    case Target::NoFile:
        break;
    case Target::Socket:
        host = SupportSettingsFile::encoded(m_server.socketDir);
        break;
    case Target::DefaultSslMode:
        sslMode.reset();
        break;
    case Target::WithoutTable:
        database = m_server.emptyDatabase;
        break;
    case Target::WrongPassword:
        password = QStringLiteral("wrong");
        break;
    case Target::ServerDown:
        port = m_downPort;
        break;
    case Target::EmptyHost:
        host.clear();
        break;
    case Target::HostNotBase64:
        host = QStringLiteral("127.0.0.1");
        break;
    }
    SupportSettingsFile::Entries entries{
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), SupportSettingsFile::encoded(port)},
        {QStringLiteral("database"), SupportSettingsFile::encoded(database)},
        {QStringLiteral("user"), SupportSettingsFile::encoded(m_server.user)},
        {QStringLiteral("password"), SupportSettingsFile::encoded(password)},
    };
    if (sslMode)
        entries.append({QStringLiteral("sslmode"), *sslMode});
    return entries;
}

// Settings that lead to a fake server on this machine. They match Target::Tcp except for the port;
// the account is that of the real server and only makes the set complete.
SupportSettingsFile::Entries TestVersionCheck::settingsForPort(quint16 port) const
{
    return {
        {QStringLiteral("host"), SupportSettingsFile::encoded(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("port"), SupportSettingsFile::encoded(QString::number(port))},
        {QStringLiteral("database"), SupportSettingsFile::encoded(m_server.database)},
        {QStringLiteral("user"), SupportSettingsFile::encoded(m_server.user)},
        {QStringLiteral("password"), SupportSettingsFile::encoded(m_server.password)},
        {QStringLiteral("sslmode"), QStringLiteral("disable")},
    };
}

// The timer starts as a single shot and must turn into a repeating one once a check is over,
// whatever its outcome. Without this a failed check would be the last one until the program
// restarts.
void TestVersionCheck::verifyRearmed(const TimerVersione& timer)
{
    QCOMPARE(timer.interval(), TimerVersione::kRepeatPeriodMs);
    QCOMPARE(timer.isSingleShot(), false);
    QVERIFY(timer.isActive());
}

// The only test here that leaves the first period untouched and sets no executable path, so it
// covers what the constructor sets up.
void TestVersionCheck::firstCheckOneSecondAfterCreation()
{
    QVERIFY(m_settings->write(*settingsFor(Target::Tcp)));
    FakeUpdateUi ui;
    TimerVersione timer(&ui);
    QCOMPARE(timer.interval(), TimerVersione::kFirstPeriodMs);
    QCOMPARE(timer.isSingleShot(), true);
    QVERIFY(timer.isActive());

    // Creating the spy after the timer loses nothing: the timer fires only from the event loop,
    // which first runs inside wait().
    QSignalSpy finished(&timer, &TimerVersione::checkFinished);
    QVERIFY(finished.wait(kBoundMs));
    // The product name comes from the running executable, which the server does not list.
    QCOMPARE(ui.messages, QStringList{kNotFound});
    verifyRearmed(timer);
}

// A row names the product through its executable, the settings through target and the user's reply
// through answer; the remaining columns say what must follow. If errorContains is set, check()
// looks for it in a single message and ignores the messages column.
void TestVersionCheck::check_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<UpdateAnswer>("answer");
    QTest::addColumn<QString>("alertMessage"); // empty: no alert
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("errorContains"); // else: the one message holds this
    QTest::addColumn<QList<QUrl>>("opened");
    QTest::addColumn<bool>("quit");

    const QString dir = QStringLiteral("/opt/vantrel/");
    const auto url = [](const char* text) { return QList<QUrl>{QUrl(QString::fromUtf8(text))}; };
    const auto none = QList<QUrl>();
    // The reply is Action on purpose: an alert shown by mistake would also open a download and
    // quit, so it would fail several comparisons.
    const auto nothing = [&](const char* row, const QString& name, Target target) {
        QTest::newRow(row) << dir + name << target << false << UpdateAnswer::Action << QString()
                           << QStringList() << QString() << none << false;
    };
    const auto notFound = [&](const char* row, const QString& name) {
        QTest::newRow(row) << dir + name << Target::Tcp << false << UpdateAnswer::Action
                           << QString() << QStringList{kNotFound} << QString() << none << false;
    };
    const auto alert = [&](const char* row, const QString& executable, Target target,
                           bool mandatory, UpdateAnswer answer, const QString& message,
                           const QStringList& messages, const QList<QUrl>& opened, bool quit) {
        QTest::newRow(row) << dir + executable << target << mandatory << answer << message
                           << messages << QString() << opened << quit;
    };
    const QString nuova = QStringLiteral("Nuova");
    const QString nuovaAlert = alertText(nuova, QStringLiteral("2026.5.0"));

    // The same product is used again with mandatory updates below: without a different version,
    // ObbligoQuit alone causes neither alert nor quit.
    nothing("same version", QStringLiteral("Stessa"), Target::Tcp);
    QTest::newRow("same version, mandatory updates")
        << dir + QStringLiteral("Stessa") << Target::Tcp << true << UpdateAnswer::Action
        << QString() << QStringList() << QString() << none << false;
    alert("newer version, download", nuova, Target::Tcp, false, UpdateAnswer::Action, nuovaAlert,
          {}, url("https://example.com/nuova"), true);
    // Versions are compared as text for being different, not for being newer. An older 2025.1.0 is
    // announced too, and in the next row so is 2026.04.01 because of its leading zeros.
    alert("older version", QStringLiteral("Vecchia"), Target::Tcp, false, UpdateAnswer::Other,
          alertText(QStringLiteral("Vecchia"), QStringLiteral("2025.1.0")), {}, none, false);
    alert("differently written version", QStringLiteral("Scritta"), Target::Tcp, false,
          UpdateAnswer::Other, alertText(QStringLiteral("Scritta"), QStringLiteral("2026.04.01")),
          {}, none, false);
    // The address keeps its non-ASCII letter all the way from the column's UTF-8 bytes to the QUrl
    // that is opened.
    alert("text beyond ascii", QStringLiteral("Unicode"), Target::Tcp, false, UpdateAnswer::Action,
          alertText(QStringLiteral("Unicode"), QStringLiteral("2026.5.0-β")), {},
          url("https://example.com/versi\xc3\xb3n"), true);
    // Same product and reply as "newer version, download", with the same outcome. The difference
    // lies in the alert itself, where check() expects kMandatory and no alternate button.
    alert("mandatory update", nuova, Target::Tcp, true, UpdateAnswer::Action, nuovaAlert, {},
          url("https://example.com/nuova"), true);
    // Choosing later shows one more message and leaves the program running; any reply other than
    // the two buttons, as in the next row, does nothing further.
    alert("later", nuova, Target::Tcp, false, UpdateAnswer::Alternate, nuovaAlert,
          {laterText(nuova)}, none, false);
    alert("alert dismissed otherwise", nuova, Target::Tcp, false, UpdateAnswer::Other, nuovaAlert,
          {}, none, false);
    // The database lists this product without the leading Debug: the version is the 2026.9.0 that
    // the "extension dropped" row finds for Vantrel. The texts still show the executable's own
    // name.
    alert("Debug build, later", QStringLiteral("DebugVantrel"), Target::Tcp, false,
          UpdateAnswer::Alternate,
          alertText(QStringLiteral("DebugVantrel"), QStringLiteral("2026.9.0")),
          {laterText(QStringLiteral("DebugVantrel"))}, none, false);
    alert("Debug build, download", QStringLiteral("DebugVantrel"), Target::Tcp, false,
          UpdateAnswer::Action,
          alertText(QStringLiteral("DebugVantrel"), QStringLiteral("2026.9.0")), {},
          url("https://example.com/vantrel"), true);
    // Removing one Debug from DebugVantrelDebug leaves VantrelDebug, a product of its own with
    // version 2026.9.1. Removing both would find Vantrel and its 2026.9.0.
    alert("only the first Debug removed", QStringLiteral("DebugVantrelDebug"), Target::Tcp, false,
          UpdateAnswer::Other,
          alertText(QStringLiteral("DebugVantrelDebug"), QStringLiteral("2026.9.1")), {}, none,
          false);
    alert("extension dropped", QStringLiteral("Vantrel.exe"), Target::Tcp, false,
          UpdateAnswer::Other, alertText(QStringLiteral("Vantrel"), QStringLiteral("2026.9.0")), {},
          none, false);
    notFound("not listed", QStringLiteral("Sconosciuta"));
    // The version and the address must come from the same row of the several that match.
    alert("several rows: the first decides", QStringLiteral("Doppia"), Target::Tcp, false,
          UpdateAnswer::Action, alertText(QStringLiteral("Doppia"), QStringLiteral("2026.7.0")), {},
          url("https://example.com/prima"), true);
    alert("quote in the name, listed", QStringLiteral("O'Brien"), Target::Tcp, false,
          UpdateAnswer::Other, alertText(QStringLiteral("O'Brien"), QStringLiteral("2026.6.0")), {},
          none, false);
    // Pasted between quotes, this name would select every row.
    notFound("quote in the name, always true when pasted", QStringLiteral("x' or '1'='1"));
    // Pasted, this name would be a syntax error.
    notFound("lone quote in the name", QStringLiteral("Rotta'"));
    // With nothing to open, choosing the download still quits. The next two rows expect the same
    // for a null address and for one that is not a web address.
    alert("empty download address", QStringLiteral("Vuota"), Target::Tcp, false,
          UpdateAnswer::Action, alertText(QStringLiteral("Vuota"), QStringLiteral("2026.5.0")), {},
          none, true);
    alert("no download address", QStringLiteral("Nulla"), Target::Tcp, false, UpdateAnswer::Action,
          alertText(QStringLiteral("Nulla"), QStringLiteral("2026.5.0")), {}, none, true);
    alert("download address not on the web", QStringLiteral("Locale"), Target::Tcp, false,
          UpdateAnswer::Action, alertText(QStringLiteral("Locale"), QStringLiteral("2026.5.0")), {},
          none, true);
    // A failed query is the one failure here that the user is told about. It has its own row
    // because the server's message is matched in part, not in full.
    QTest::newRow("query fails") << dir + nuova << Target::WithoutTable << false
                                 << UpdateAnswer::Action << QString() << QStringList()
                                 << QStringLiteral("relation \"prodotti\" does not exist") << none
                                 << false;
    // From here to "host not base64" no connection comes about. Such a check must end without a
    // word, so a user who is offline is not bothered.
    nothing("wrong password", nuova, Target::WrongPassword);
    nothing("server down", nuova, Target::ServerDown);
    nothing("no settings file", nuova, Target::NoFile);
    nothing("empty host", nuova, Target::EmptyHost);
    nothing("host not base64", nuova, Target::HostNotBase64);
    alert("unix socket", nuova, Target::Socket, false, UpdateAnswer::Other, nuovaAlert, {}, none,
          false);
    alert("default ssl mode", nuova, Target::DefaultSslMode, false, UpdateAnswer::Other, nuovaAlert,
          {}, none, false);
}

// Checks one row from settings to outcome. The interval is shortened last, after mandatory and the
// path are set, though nothing can fire before finished.wait() starts the event loop.
void TestVersionCheck::check()
{
    QFETCH(QString, executable);
    QFETCH(Target, target);
    QFETCH(bool, mandatory);
    QFETCH(UpdateAnswer, answer);
    QFETCH(QString, alertMessage);
    QFETCH(QStringList, messages);
    QFETCH(QString, errorContains);
    QFETCH(QList<QUrl>, opened);
    QFETCH(bool, quit);

    // The file is shared by all rows, so it is rewritten or removed for each one; otherwise NoFile
    // would find the previous row's settings.
    if (const auto settings = settingsFor(target))
        QVERIFY(m_settings->write(*settings));
    else
        m_settings->remove();

    FakeUpdateUi ui;
    ui.answer = answer;
    TimerVersione timer(&ui);
    timer.ObbligoQuit = mandatory;
    timer.setExecutablePath(executable);
    QSignalSpy finished(&timer, &TimerVersione::checkFinished);
    // Changing the interval of a running QTimer restarts it with the new value. It stays a single
    // shot, so the check comes exactly once.
    timer.setInterval(0); // now rather than in a second
    QVERIFY(finished.wait(kBoundMs));
    QCOMPARE(finished.size(), 1);

    // The sizes are compared before first() is called, since that needs a list that is not empty.
    if (alertMessage.isEmpty()) {
        QCOMPARE(ui.alerts.size(), 0);
    } else {
        QCOMPARE(ui.alerts.size(), 1);
        const UpdateAlert& alert = ui.alerts.first();
        QCOMPARE(alert.message, alertMessage);
        QCOMPARE(alert.explanation, mandatory ? kMandatory : kOptional);
        QCOMPARE(alert.actionCaption, QStringLiteral("Scarica"));
        // A mandatory update offers no way to postpone, so the second button is hidden; its
        // caption is set all the same.
        QCOMPARE(alert.alternateVisible, !mandatory);
        QCOMPARE(alert.alternateCaption, QStringLiteral("Più tardi"));
    }
    if (errorContains.isEmpty()) {
        QCOMPARE(ui.messages, messages);
    } else {
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY2(ui.messages.first().contains(errorContains), qPrintable(ui.messages.first()));
    }
    QCOMPARE(ui.opened, opened);
    QCOMPARE(ui.quits, quit ? 1 : 0);
    verifyRearmed(timer);
}

// The fake server accepts the connection and never answers, which keeps the check waiting until
// its time-out. A ticker on the test thread shows whether the event loop, and so a real window,
// stays alive meanwhile.
void TestVersionCheck::windowKeepsRunningWhileServerIsSilent()
{
    FakePostgresServer server(FakePostgresServer::Mode::Silent);
    QVERIFY(server.listen());
    QVERIFY(m_settings->write(settingsForPort(server.port())));

    FakeUpdateUi ui;
    TimerVersione timer(&ui);
    timer.setExecutablePath(QStringLiteral("/opt/vantrel/Nuova"));
    QSignalSpy finished(&timer, &TimerVersione::checkFinished);
    QSignalSpy connected(&server, &FakePostgresServer::clientConnected);

    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(50);

    timer.setInterval(0);
    // Once the server has seen the client, the check is certainly under way, so the extra firing
    // below falls right into its wait.
    QVERIFY(connected.wait(kStopBoundMs));
    // A firing while the check waits starts no second one.
    timer.start(0);
    QVERIFY(finished.wait(kBoundMs));

    // The check took the whole connect time-out, and the event loop ran all along.
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(server.connectionCount(), 1);
    // A login that times out stays silent, like the failed connections in check_data.
    QCOMPARE(ui.messages, QStringList());
    QCOMPARE(ui.alerts.size(), 0);
    verifyRearmed(timer);
}

// Deletes the timer while its worker waits for a silent server. The worker must neither hold on to
// its pool thread nor reach the window through the deleted timer.
void TestVersionCheck::destroyedDuringCheck()
{
    FakePostgresServer server(FakePostgresServer::Mode::Silent);
    QVERIFY(server.listen());
    QVERIFY(m_settings->write(settingsForPort(server.port())));

    FakeUpdateUi ui;
    auto* timer = new TimerVersione(&ui);
    timer->setExecutablePath(QStringLiteral("/opt/vantrel/Nuova"));
    QSignalSpy connected(&server, &FakePostgresServer::clientConnected);
    timer->setInterval(0);
    QVERIFY(connected.wait(kStopBoundMs));
    // From here the worker has lost its owner. Its wait has to be ended by the deletion, because
    // the pool must be idle within 5 s and the connect time-out is 10 s.
    delete timer;

    // The abandoned worker gives up long before its connect time-out, and shows nothing.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(kStopBoundMs));
    // Delivers whatever the worker may have posted to this thread. Without it a late result would
    // go unnoticed by the checks below.
    QCoreApplication::processEvents();
    QCOMPARE(ui.messages, QStringList());
    QCOMPARE(ui.alerts.size(), 0);

    // The next check works as before.
    QVERIFY(m_settings->write(*settingsFor(Target::Tcp)));
    // Uses the same ui as the deleted timer, so a single alert at the end also shows that the
    // first check contributed none.
    TimerVersione next(&ui);
    next.setExecutablePath(QStringLiteral("/opt/vantrel/Nuova"));
    QSignalSpy finished(&next, &TimerVersione::checkFinished);
    next.setInterval(0);
    QVERIFY(finished.wait(kBoundMs));
    QCOMPARE(ui.alerts.size(), 1);
    QCOMPARE(ui.alerts.first().message,
             alertText(QStringLiteral("Nuova"), QStringLiteral("2026.5.0")));
}

// Deletes the timer from inside its own call to showUpdateAlert. When that call returns, the check
// must notice that its object is gone before it touches a member.
void TestVersionCheck::destroyedWhileAlertShown()
{
    QVERIFY(m_settings->write(*settingsFor(Target::Tcp)));
    FakeUpdateUi ui;
    // This reply normally opens the download and quits. That neither happens below shows that the
    // check stops once its timer is gone.
    ui.answer = UpdateAnswer::Action;
    auto* timer = new TimerVersione(&ui);
    // Becomes null when the timer is destroyed. The test waits for that instead of checkFinished,
    // as the timer no longer exists to announce the end.
    const QPointer<TimerVersione> alive(timer);
    timer->setExecutablePath(QStringLiteral("/opt/vantrel/Nuova"));
    // The window, and its timer with it, closes while the alert is up.
    ui.whileAlertShown = [timer] { delete timer; };
    timer->setInterval(0);

    QTRY_VERIFY_WITH_TIMEOUT(!alive, kBoundMs);
    // Confirms that the timer died under the alert, the only place where this test deletes it.
    QCOMPARE(ui.alerts.size(), 1);
    QCOMPARE(ui.opened, QList<QUrl>());
    QCOMPARE(ui.quits, 0);
}

QTEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"

// The test under load in the window, with the fake ping and a real web server (nginx) that
// the test starts on loopback: starting it from the status line and the menu, what shows
// while it runs, the chart with its phases and the load figures, stopping it, saving it and
// opening it again. Without a server setting nothing starts and the user is told why.

#include "WindowFixture.h"

#include "../support/LoadServer.h"

#include "core/UserState.h"
#include "load/LoadSettings.h"
#include "load/LoadTest.h"
#include "ui/FitLabel.h"
#include "ui/InsightPanel.h"
#include "ui/LiveView.h"
#include "ui/LoadServerDialog.h"
#include "ui/MainMenuBar.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kGateway = QString::fromLatin1(kTestGateway);
const QString kRemote = QString::fromLatin1(kTestRemote);
// 3 s at five pings a second: enough replies in a phase to grade it, also when a busy
// machine starts a phase late.
constexpr int kPhasePings = 15;
constexpr int kFinishMs = 60000;

// n replies of ms each. A reply's phase is that of its request, by its number, so they may
// come early: one every 0.1 s, then the ping waits to be ended, so that a busy machine's slow
// script never leaves the last phase short of replies.
QString pacedReplies(int n, const char* ms)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("replies 1 %1\nsleep 0.1\n").arg(QLatin1String(ms));
    return text;
}

} // namespace

class TestWindowLoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void withoutServerNothingStarts_data();
    void withoutServerNothingStarts();
    void finishedTestShowsItsPhases();
    void stopEndsTheLoadAtOnce();
    void budgetReachedAtOnceHasNoGrade();
    void enteredServerIsTriedKeptAndUsed();
    void tryTrustsWhatTheTestTrusts();
    void failedTryHoldsOkAndForgetRemoves();

private:
    void configure(const QString& settings);
    // A window with its targets found, shown.
    std::unique_ptr<FinestraGrafica> window();
    bool startServer();
    void setScenarios();

    std::unique_ptr<WindowFixture> m_fixture;
    FakeDialogs m_dialogs;
    QProcess m_server;
    QString m_serverProblem;
    int m_port = 0;
};

void TestWindowLoad::initTestCase()
{
    m_fixture = std::make_unique<WindowFixture>();
    QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
}

void TestWindowLoad::setScenarios()
{
    // The gateway stays flat; the remote host's replies rise with each loaded phase, as
    // behind a bloated queue on the access link.
    m_fixture->setScenario(kGateway,
                           QStringLiteral("out PING\n") + pacedReplies(3 * kPhasePings, "0.8") +
                               QStringLiteral("hang\n"));
    m_fixture->setScenario(kRemote,
                           QStringLiteral("out PING\n") + pacedReplies(kPhasePings, "10.5") +
                               pacedReplies(kPhasePings, "95") + pacedReplies(kPhasePings, "160") +
                               QStringLiteral("hang\n"));
}

void TestWindowLoad::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
    }
}

void TestWindowLoad::init()
{
    setScenarios();
    m_dialogs = FakeDialogs();
    m_fixture->clearCalls();
}

void TestWindowLoad::configure(const QString& settings)
{
    const QString folder = m_fixture->path(QStringLiteral("config/Vantrel"));
    QDir(folder).removeRecursively();
    if (settings.isEmpty())
        return;
    QVERIFY(QDir().mkpath(folder));
    WindowFixture::write(folder + QStringLiteral("/vantrel.conf"), settings);
}

std::unique_ptr<FinestraGrafica> TestWindowLoad::window()
{
    auto w = std::make_unique<FinestraGrafica>(m_dialogs);
    w->show();
    w->Event_Opening();
    return w;
}

bool TestWindowLoad::startServer()
{
    if (m_server.state() == QProcess::Running)
        return true;
    if (QStandardPaths::findExecutable(QStringLiteral("nginx")).isEmpty()) {
        m_serverProblem =
            QStringLiteral("no nginx (Debian package nginx-light; scripts/deps.sh --tests)");
        return false;
    }
    m_port = loadserver::freePort();
    m_serverProblem =
        loadserver::startOnLoopback(m_server, m_fixture->path(QStringLiteral("server")), m_port);
    if (!m_serverProblem.isEmpty())
        return false;
    // Phases of 3 s and a budget the loopback cannot reach in them.
    configure(QStringLiteral("[load]\nconfig_url=http://127.0.0.1:%1/.well-known/nq\n"
                             "max_megabytes=1000000\nidle_seconds=3\ndownload_seconds=3\n"
                             "upload_seconds=3\n")
                  .arg(m_port));
    return true;
}

void TestWindowLoad::withoutServerNothingStarts_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("status line button") << false;
    QTest::newRow("menu") << true;
}

void TestWindowLoad::withoutServerNothingStarts()
{
    QFETCH(bool, fromMenu);
    configure({});
    auto w = window();
    const QString status = w->LabelStatus->text();
    if (fromMenu)
        w->menu()->item(MenuCommand::StartLoadTest)->trigger();
    else
        w->ButtonUnderLoad->click();
    // The user is asked for a server; cancelled, nothing more is said and nothing starts.
    QCOMPARE(m_dialogs.serverQuestions, 1);
    QCOMPARE(m_dialogs.messages, QStringList());
    QVERIFY(!w->isTestRunning());
    QVERIFY(w->GroupBox1->isEnabled());
    QVERIFY(w->ButtonUnderLoad->isEnabled());
    QCOMPARE(w->LabelStatus->text(), status);
    QVERIFY(m_fixture->calls(kRemote).isEmpty());
    QVERIFY(m_fixture->calls(kGateway).isEmpty());
}

void TestWindowLoad::finishedTestShowsItsPhases()
{
    if (!startServer())
        QSKIP(qPrintable(m_serverProblem));
    auto w = window();
    w->ButtonUnderLoad->click();
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.join(u'\n')));
    QVERIFY(w->isTestRunning());
    QVERIFY(!w->GroupBox1->isEnabled());
    QVERIFY(!w->ButtonUnderLoad->isEnabled());
    QVERIFY(w->menu()->item(MenuCommand::StopTest)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(
        w->LabelStatus->text().startsWith(QStringLiteral("Under load: download")), 10000);
    QVERIFY(WindowFixture::waitForCompletion(*w, kFinishMs));
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.join(u'\n')));

    // Five pings a second with -D, so each point has its time.
    QVERIFY2(m_fixture->calls(kRemote).value(0).contains(QStringLiteral("-i 0.2")),
             qPrintable(m_fixture->calls(kRemote).value(0)));
    QVERIFY(w->loadResult().has_value());
    const LoadResult& result = *w->loadResult();
    QVERIFY2(result.measurement.loadError.isEmpty(), qPrintable(result.measurement.loadError));
    QVERIFY(result.measurement.download.bytes > 0);
    QVERIFY(result.measurement.upload.bytes > 0);
    QCOMPARE(result.grade, QStringLiteral("C"));
    QCOMPARE(result.queue, QueuePlace::AccessLink);

    // The chart marks the three phases over the pings sent in each.
    const QList<PhaseBands::Band> bands = w->Grafico->phases();
    QCOMPARE(bands.size(), 3);
    QStringList captions;
    for (const PhaseBands::Band& band : bands)
        captions.append(band.caption + (band.tinted ? QStringLiteral("*") : QString()));
    QCOMPARE(captions, (QStringList{"Idle", "Download*", "Upload*"}));
    // Each phase begins when its timer fires, which a loaded machine may delay a little.
    QCOMPARE(bands.first().from, 1.0);
    QVERIFY2(bands[1].from >= kPhasePings + 1 && bands[1].from < kPhasePings + 3,
             qPrintable(QString::number(bands[1].from)));
    QVERIFY2(bands[2].from >= 2 * kPhasePings + 1 && bands[2].from < 2 * kPhasePings + 4,
             qPrintable(QString::number(bands[2].from)));
    QCOMPARE(bands[1].to, bands[2].from);
    // Its axis is in seconds since the first ping, as the phases are timed.
    QCOMPARE(w->Grafico->axisTitle(Qt::Horizontal), QStringLiteral("Time since start (s)"));
    QCOMPARE(w->Grafico->axisRange(Qt::Horizontal).x(), 0.0);
    QCOMPARE(w->Grafico->axisRange(Qt::Horizontal).y(),
             double(std::max(w->PingLoc.size(), w->PingRemote.size()) - 1) *
                 result.measurement.intervalMs / 1000.0);

    // The headline above the chart gives each phase's median, never the whole test's, which
    // mixes idle and loaded pings.
    // (A busy machine may start a phase a ping late: the counts are not pinned.)
    QCOMPARE(w->Grafico->titleText(), loadHeadline(result));
    QVERIFY2(w->Grafico->titleText().contains(
                 QStringLiteral(" - Remote: idle 10.5 ms, download 95.0 ms, upload 160.0 ms (lost 0/")),
             qPrintable(w->Grafico->titleText()));

    // The figures are the load's, with where the queue is as the verdict.
    QVERIFY(w->Figures->isShowingLoad());
    using Side = InsightPanel::Side;
    using Column = InsightPanel::LoadColumn;
    QCOMPARE(w->Figures->loadFigure(Side::Remote, Column::IdleMedian), QStringLiteral("10.5 ms"));
    QCOMPARE(w->Figures->loadFigure(Side::Remote, Column::AddedDownload),
             QStringLiteral("+84.5 ms"));
    QCOMPARE(w->Figures->loadFigure(Side::Lan, Column::AddedUpload), QStringLiteral("+0.0 ms"));
    QCOMPARE(w->Figures->verdictText(), queueSentence(QueuePlace::AccessLink));
    // The grade heads the result; graded from both directions, the line need not repeat it.
    QCOMPARE(w->Figures->gradeText(), QStringLiteral("C"));
    // Its tooltip says what the letter means.
    const QString gradeTip =
        w->Figures->findChild<QLabel*>(QStringLiteral("InsightGrade"))->toolTip();
    QVERIFY2(gradeTip.contains(QStringLiteral("+149.5 ms")) &&
                 gradeTip.contains(QStringLiteral("C under 200 ms")),
             qPrintable(gradeTip));
    QVERIFY2(w->Figures->comparisonText().startsWith(QStringLiteral("Download: ")),
             qPrintable(w->Figures->comparisonText()));
    // The server has a small object: the probes give the responsiveness too (of the phases
    // that had probes after their first second: these phases are short).
    QVERIFY2(w->Figures->comparisonText().contains(QStringLiteral("Responsiveness: ")),
             qPrintable(w->Figures->comparisonText()));
    QVERIFY(w->GroupBox1->isEnabled());
    QVERIFY(w->ButtonUnderLoad->isEnabled());
    QVERIFY(!w->menu()->item(MenuCommand::StopTest)->isEnabled());
    QCOMPARE(w->BarraProgresso->value(), w->BarraProgresso->maximum());
    WindowFixture::screenshot(*w, QStringLiteral("finished-under-load"));

    // Saved and opened again: the same phases and figures.
    const QString file = m_fixture->path(QStringLiteral("under-load.vnq"));
    m_dialogs.saveAnswers = {file};
    w->Button2->click();
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("All done")});
    auto opened = window();
    m_dialogs.openAnswers = {file};
    opened->Button3->click();
    QVERIFY(WindowFixture::waitForCompletion(*opened));
    QCOMPARE(opened->Grafico->phases(), bands);
    QVERIFY(opened->Figures->isShowingLoad());
    QCOMPARE(opened->loadResult()->grade, QStringLiteral("C"));
    QCOMPARE(opened->PingRemote, w->PingRemote);
    QVERIFY(opened->Figures->sourceText().startsWith(QStringLiteral("File: under-load.vnq")));

    // A normal test after it shows no phases and the normal figures; its pings end by
    // themselves.
    m_fixture->clearCalls();
    for (const QString& target : {kGateway, kRemote})
        m_fixture->setScenario(target, QStringLiteral("out PING\n") + pacedReplies(10, "0.8"));
    opened->SelezionePing->setSelectedIndex(0);
    opened->Button1->click();
    QVERIFY(WindowFixture::waitForCompletion(*opened, kFinishMs));
    QVERIFY(opened->Grafico->phases().isEmpty());
    QCOMPARE(opened->Grafico->axisTitle(Qt::Horizontal), QStringLiteral("Ping"));
    QVERIFY(!opened->Figures->isShowingLoad());
    QVERIFY(!opened->loadResult().has_value());
}

void TestWindowLoad::stopEndsTheLoadAtOnce()
{
    if (!startServer())
        QSKIP(qPrintable(m_serverProblem));
    auto w = window();
    w->menu()->item(MenuCommand::StartLoadTest)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w->loadTest().phase() == LoadPhase::Download, 10000);
    w->TimerLive_Action();
    // The live view shades the phases so far as the final chart will: idle, then the
    // download up to now.
    const QList<PhaseBands::Band> live = w->Live->phases();
    QCOMPARE(live.size(), 2);
    QCOMPARE(live.at(0).caption, QStringLiteral("Idle"));
    QVERIFY(!live.at(0).tinted && live.at(1).tinted);
    QCOMPARE(live.at(1).caption, QStringLiteral("Download"));
    QVERIFY(live.at(1).to > live.at(1).from);
    // Its running figures are the download's alone, never mixed with the idle pings.
    QVERIFY2(w->Live->headline().startsWith(QStringLiteral("Live, download \u2013 ")),
             qPrintable(w->Live->headline()));
    QVERIFY2(!w->Live->headline().contains(QStringLiteral("median 10.5 ms")),
             qPrintable(w->Live->headline()));
    // Its axis counts seconds since the start, as the final chart's does.
    QCOMPARE(w->Live->pingIntervalMs(), LoadTest::kIntervalMs);
    WindowFixture::screenshot(*w, QStringLiteral("live-under-load"));

    // Quitting asks first, counting the load test's pings; declined, it runs on.
    m_dialogs.confirmAnswers = {false};
    w->Quit();
    QCOMPARE(m_dialogs.questions.size(), 1);
    QVERIFY2(
        m_dialogs.questions.first().endsWith(
            QStringLiteral(" of %1 pings). Stop it and quit?").arg(3 * kPhasePings)),
        qPrintable(m_dialogs.questions.first()));
    QVERIFY(w->isTestRunning());

    // Esc ends the load and the pings at once and shows what was measured.
    QSignalSpy completed(w.get(), &FinestraGrafica::testCompleted);
    w->menu()->item(MenuCommand::StopTest)->trigger();
    QCOMPARE(completed.size(), 1);
    QVERIFY(!w->isTestRunning());
    QVERIFY(!w->loadTest().isRunning());
    QVERIFY(w->loadResult()->measurement.stopped);
    QVERIFY2(w->Figures->notesText().contains(QStringLiteral("Stopped before the end")),
             qPrintable(w->Figures->notesText()));
    // Stopped during the download: the upload has no figures, and a grade says it is the
    // download's alone.
    QCOMPARE(
        w->Figures->loadFigure(InsightPanel::Side::Remote, InsightPanel::LoadColumn::UploadMedian),
        QStringLiteral("-"));
    // Stopped at once, the download (or, on a busy machine whose pings lag, the idle phase
    // too) has too few pings to grade: no letter, and the reason.
    QVERIFY2(w->Figures->comparisonText().contains(
                 w->loadResult()->grade.isEmpty()
                     ? QStringLiteral("(too few pings under load to grade: the ")
                     : QStringLiteral("(from the download alone: the upload did not run)")),
             qPrintable(w->Figures->comparisonText()));
    QCOMPARE(w->Figures->gradeText().isEmpty() || w->Figures->gradeText() == u"\u2013",
             w->loadResult()->grade.isEmpty());
    WindowFixture::screenshot(*w, QStringLiteral("finished-under-load-stopped"));
    for (const QString& target : {kGateway, kRemote}) {
        for (const qint64 pid : m_fixture->pids(target))
            QTRY_VERIFY(!WindowFixture::processAlive(pid));
    }
}

// A budget the loopback reaches almost at once leaves too few pings under load: no letter, the
// reason with the count, and the probes' bytes in the data used.
void TestWindowLoad::budgetReachedAtOnceHasNoGrade()
{
    if (!startServer())
        QSKIP(qPrintable(m_serverProblem));
    configure(QStringLiteral("[load]\nconfig_url=http://127.0.0.1:%1/.well-known/nq\n"
                             "max_megabytes=1\nidle_seconds=2\ndownload_seconds=2\n"
                             "upload_seconds=2\n")
                  .arg(m_port));
    auto w = window();
    w->ButtonUnderLoad->click();
    QVERIFY(WindowFixture::waitForCompletion(*w, kFinishMs));
    QVERIFY(w->loadResult().has_value());
    const LoadResult& result = *w->loadResult();
    QVERIFY(result.measurement.budgetReached);
    QVERIFY2(result.remote.stats(LoadPhase::Download).replies() < LoadRules::kMinPhaseReplies,
             qPrintable(QString::number(result.remote.stats(LoadPhase::Download).replies())));
    QCOMPARE(result.grade, QString());
    QCOMPARE(w->Figures->gradeText(), QStringLiteral("\u2013"));
    QVERIFY2(w->Figures->comparisonText().contains(
                 QStringLiteral("Grade: none (too few pings under load to grade: ")),
             qPrintable(w->Figures->comparisonText()));
    QVERIFY(result.measurement.probeBytes > 0);
    QCOMPARE(dataUsedBytes(result.measurement),
             result.measurement.download.bytes + result.measurement.upload.bytes +
                 result.measurement.probeBytes);
    WindowFixture::screenshot(*w, QStringLiteral("finished-under-load-budget"));
}

// Without a server in vantrel.conf, the window asks for one: the dialog reads the address's
// configuration document when asked, the address is kept in the user's state file and the
// test starts with it; the next start does not ask again.
void TestWindowLoad::enteredServerIsTriedKeptAndUsed()
{
    if (!startServer())
        QSKIP(qPrintable(m_serverProblem));
    const QString url = QStringLiteral("http://127.0.0.1:%1/.well-known/nq").arg(m_port);
    {
        LoadServerDialog dialog;
        dialog.show();
        QVERIFY(!dialog.okButton()->isEnabled());
        dialog.addressEdit()->setText(QStringLiteral("ftp://127.0.0.1/nq"));
        QVERIFY(!dialog.okButton()->isEnabled());
        QVERIFY(dialog.resultText().contains(QStringLiteral("https://")));
        dialog.addressEdit()->setText(url);
        QVERIFY(dialog.okButton()->isEnabled());
        dialog.tryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            dialog.resultText().startsWith(QStringLiteral("The server answers")), 10000);
        WindowFixture::screenshot(dialog, QStringLiteral("load-server-dialog"));
        // A document that is not there is said plainly.
        dialog.addressEdit()->setText(QStringLiteral("http://127.0.0.1:%1/refuse").arg(m_port));
        dialog.tryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.resultText().startsWith(QStringLiteral("No configuration")),
                                 10000);
    }

    configure(QStringLiteral("[load]\nmax_megabytes=1000000\nidle_seconds=1.2\n"
                             "download_seconds=1.2\nupload_seconds=1.2\n"));
    const auto restore = qScopeGuard([this] {
        UserState::setText(QLatin1String(UserState::kLoadServer), QString());
        configure(QStringLiteral("[load]\nconfig_url=http://127.0.0.1:%1/.well-known/nq\n"
                                 "max_megabytes=1000000\nidle_seconds=1.2\ndownload_seconds=1.2\n"
                                 "upload_seconds=1.2\n")
                      .arg(m_port));
    });
    auto w = window();
    m_dialogs.serverAnswers = {url};
    w->ButtonUnderLoad->click();
    QCOMPARE(m_dialogs.serverQuestions, 1);
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.join(u'\n')));
    QVERIFY(w->isTestRunning());
    QCOMPARE(UserState::text(QLatin1String(UserState::kLoadServer)), url);
    w->StopTest();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isTestRunning(), kFinishMs);
    w->ButtonUnderLoad->click();
    QCOMPARE(m_dialogs.serverQuestions, 1);
    QVERIFY(w->isTestRunning());
    w->StopTest();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isTestRunning(), kFinishMs);
}

// Try reads the document with the settings the test runs with: an https server signed by an
// authority of the test's own is trusted once ca_file names it, and until then Try says that
// a certificate is the trouble and which setting mends it.
void TestWindowLoad::tryTrustsWhatTheTestTrusts()
{
    if (QStandardPaths::findExecutable(QStringLiteral("nginx")).isEmpty())
        QSKIP("no nginx (Debian package nginx-light; scripts/deps.sh --tests)");
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        QSKIP("no openssl or curl (scripts/deps.sh --tests)");
    const QString root = m_fixture->path(QStringLiteral("https-server"));
    const int port = loadserver::freePort();
    QProcess server;
    const auto stop = qScopeGuard([&server, this] {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished();
        configure({});
    });
    const QString problem =
        loadserver::startOnLoopback(server, root, port, loadserver::Scheme::Https);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString url = QStringLiteral("https://127.0.0.1:%1/.well-known/nq").arg(port);
    const auto tried = [&url](LoadServerDialog& dialog) {
        dialog.addressEdit()->setText(url);
        dialog.tryButton()->click();
        // Try is open again once it has an answer.
        if (!QTest::qWaitFor([&dialog] { return dialog.tryButton()->isEnabled(); }, 20000))
            return QStringLiteral("no answer");
        return dialog.resultText();
    };

    configure(QStringLiteral("[load]\nmax_megabytes=1000000\n"));
    {
        LoadServerDialog dialog;
        dialog.show();
        const QString said = tried(dialog);
        QVERIFY2(said.startsWith(QStringLiteral("No configuration document there: ")) &&
                     said.contains(QStringLiteral("certificate")) &&
                     said.contains(QStringLiteral("as load/ca_file in ")),
                 qPrintable(said));
        QVERIFY(!dialog.okButton()->isEnabled());
        WindowFixture::screenshot(dialog, QStringLiteral("load-server-untrusted"));
    }

    const QString authority = root + QStringLiteral("/ca.pem");
    configure(QStringLiteral("[load]\nca_file=%1\nmax_megabytes=1000000\n").arg(authority));
    QCOMPARE(LoadSettings::readFor(url).caFile, authority);
    {
        LoadServerDialog dialog;
        dialog.show();
        const QString said = tried(dialog);
        QVERIFY2(said.startsWith(QStringLiteral("The server answers: downloads from 127.0.0.1")),
                 qPrintable(said));
        QVERIFY(dialog.okButton()->isEnabled());
        WindowFixture::screenshot(dialog, QStringLiteral("load-server-trusted"));
    }

    // A setting the test could not run with is what Try says, before any fetch.
    configure(QStringLiteral("[load]\nca_file=%1/missing.pem\n").arg(root));
    {
        LoadServerDialog dialog;
        dialog.show();
        const QString said = tried(dialog);
        QVERIFY2(said.startsWith(QStringLiteral("load/ca_file in vantrel.conf names no readable "
                                                "file")),
                 qPrintable(said));
        QVERIFY(!dialog.okButton()->isEnabled());
    }
}

// After a failed Try, OK waits for another address or a Try that works (Return too); Forget
// removes the kept address. The dialog is at hand from the menu whenever the window is.
void TestWindowLoad::failedTryHoldsOkAndForgetRemoves()
{
    configure({});
    const QString closed = QStringLiteral("http://127.0.0.1:%1/nq").arg(loadserver::freePort());
    UserState::setText(QLatin1String(UserState::kLoadServer), closed);
    const auto restore =
        qScopeGuard([] { UserState::remove(QLatin1String(UserState::kLoadServer)); });
    {
        LoadServerDialog dialog;
        dialog.show();
        QCOMPARE(dialog.address(), closed);
        QVERIFY(dialog.overrideText().isEmpty());
        QVERIFY(dialog.okButton()->isEnabled());
        QVERIFY(dialog.forgetButton()->isEnabled());
        dialog.tryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            dialog.resultText().startsWith(QStringLiteral("No configuration document there")),
            20000);
        QVERIFY(!dialog.okButton()->isEnabled());
        QTest::keyClick(dialog.addressEdit(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        WindowFixture::screenshot(dialog, QStringLiteral("load-server-failed-try"));
        dialog.addressEdit()->setText(closed + QStringLiteral("2"));
        QVERIFY(dialog.okButton()->isEnabled());
        dialog.forgetButton()->click();
        QCOMPARE(dialog.result(), LoadServerDialog::kForgotten);
        QVERIFY(dialog.isHidden());
    }
    QCOMPARE(UserState::text(QLatin1String(UserState::kLoadServer)), QString());
    {
        LoadServerDialog dialog;
        QCOMPARE(dialog.address(), QString());
        QVERIFY(!dialog.forgetButton()->isEnabled());
        QVERIFY(!dialog.okButton()->isEnabled());
    }

    // From the menu at any time; it only asks, nothing starts.
    configure(QStringLiteral("[load]\nconfig_url=http://127.0.0.1:9/nq\n"));
    auto w = window();
    w->menu()->item(MenuCommand::LoadServer)->trigger();
    QCOMPARE(m_dialogs.serverQuestions, 1);
    QVERIFY(!w->isTestRunning());
    QVERIFY(m_dialogs.messages.isEmpty());
    {
        LoadServerDialog dialog;
        QVERIFY(dialog.overrideText().contains(QStringLiteral("http://127.0.0.1:9/nq")));
    }
    configure({});
}

QTEST_MAIN(TestWindowLoad)
#include "tst_window_load.moc"

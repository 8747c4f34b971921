#include "../ui/WindowFixture.h"
#include "CliProcess.h"

#include "results/Insight.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"

#include <QCheckBox>
#include <QPushButton>

// vantrel-cli and the window side by side, on the same fake ping output: the same summary
// line for a test, and each one reads the other's saved files.
class TestCliWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void sameSummaryAsTheWindow_data();
    void sameSummaryAsTheWindow();
    void showsWhatTheWindowSaved_data();
    void showsWhatTheWindowSaved();
    void windowOpensWhatRunSaved_data();
    void windowOpensWhatRunSaved();

private:
    QString windowSummary(int level, bool remoteOnly);
    std::unique_ptr<WindowFixture> m_fixture;
    FakeDialogs m_dialogs;
};

namespace {

const QString kGateway = QString::fromLatin1(kTestGateway);
const QString kRemote = QString::fromLatin1(kTestRemote);

const QStringList kLevelNames = {QStringLiteral("very-fast"), QStringLiteral("fast"),
                                 QStringLiteral("accurate"), QStringLiteral("heavy")};

QStringList runArguments(int level, bool remoteOnly)
{
    QStringList arguments = {QStringLiteral("run"), QStringLiteral("--level"),
                             kLevelNames.at(level)};
    if (remoteOnly)
        arguments.append(QStringLiteral("--remote-only"));
    return arguments;
}

} // namespace

void TestCliWindow::initTestCase()
{
    m_fixture = std::make_unique<WindowFixture>();
    QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
    QVERIFY(QFileInfo(QStringLiteral(VANTREL_CLI)).isExecutable());
}

void TestCliWindow::init()
{
    QVERIFY(WindowFixture::pingIsFake());
    m_dialogs = FakeDialogs();
    m_fixture->clearCalls();
}

QString TestCliWindow::windowSummary(int level, bool remoteOnly)
{
    FinestraGrafica w(m_dialogs);
    w.show();
    w.Event_Opening();
    w.SelezionePing->setSelectedIndex(level);
    w.CheckRemoteOnly->setChecked(remoteOnly);
    w.Button1->click();
    if (!WindowFixture::waitForCompletion(w))
        return QStringLiteral("the window's test did not finish");
    return w.Grafico->titleText();
}

void TestCliWindow::sameSummaryAsTheWindow_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("remoteOnly");
    QTest::addColumn<QString>("lanScenario");
    QTest::addColumn<QString>("remoteScenario");

    QTest::newRow("very fast, losses and noise")
        << 0 << false
        << QStringLiteral(
               "out PING 192.0.2.1 (192.0.2.1) 56(84) bytes of data.\nreplies 3 0.7\nlosses 2\n"
               "replies 5 1.25\nout \nout --- 192.0.2.1 ping statistics ---\n")
        << QStringLiteral(
               "err ping: a warning\nout PING\nreplies 6 30.5\nlosses 1\nreplies 3 19.125\n");
    QTest::newRow("fast, split lines and a short remote run")
        << 1 << false
        << QStringLiteral("replies 40 0.333\noutn 64 bytes from 192.0.2.1: icmp_seq=41 ttl=64 ti\n"
                          "sleep 0.1\nout me=0.5 ms\nreplies 59 0.25\n")
        << QStringLiteral(
               "replies 37 48.75\nlosses 3\nerr ping: sendmsg: Network is unreachable\nexit 1\n");
    QTest::newRow("very fast, remote only")
        << 0 << true << QStringLiteral("replies count 0.4\n")
        << QStringLiteral("replies 2 17\nlosses 4\nreplies 4 1234.5\n");
}

void TestCliWindow::sameSummaryAsTheWindow()
{
    QFETCH(int, level);
    QFETCH(bool, remoteOnly);
    QFETCH(QString, lanScenario);
    QFETCH(QString, remoteScenario);
    m_fixture->setScenario(kGateway, lanScenario);
    m_fixture->setScenario(kRemote, remoteScenario);

    const QString fromWindow = windowSummary(level, remoteOnly);
    QVERIFY(fromWindow.startsWith(QStringLiteral("LAN: ")));
    const QStringList windowCalls = m_fixture->calls(kRemote) + m_fixture->calls(kGateway);
    m_fixture->clearCalls();

    const CliResult result = runCliProcess(runArguments(level, remoteOnly));
    QVERIFY2(result.status == QProcess::NormalExit && result.exitCode == 0, describe(result));
    QCOMPARE(result.firstLine(), fromWindow);
    // Started exactly as the window starts them.
    QCOMPARE(m_fixture->calls(kRemote) + m_fixture->calls(kGateway), windowCalls);
}

void TestCliWindow::showsWhatTheWindowSaved_data()
{
    QTest::addColumn<bool>("remoteOnly");
    QTest::newRow("both sides") << false;
    QTest::newRow("remote only") << true;
}

void TestCliWindow::showsWhatTheWindowSaved()
{
    QFETCH(bool, remoteOnly);
    m_fixture->setScenario(kGateway,
                           QStringLiteral("out PING\nreplies 3 0.7\nlosses 2\nreplies 5 1.25\n"));
    m_fixture->setScenario(kRemote,
                           QStringLiteral("out PING\nreplies 6 30.5\nlosses 1\nreplies 3 19\n"));
    FinestraGrafica w(m_dialogs);
    w.show();
    w.Event_Opening();
    w.SelezionePing->setSelectedIndex(0);
    w.CheckRemoteOnly->setChecked(remoteOnly);
    w.Button1->click();
    QVERIFY(WindowFixture::waitForCompletion(w));
    const QString file = m_fixture->path(QStringLiteral("from-window-%1.vnq").arg(remoteOnly));
    m_dialogs.saveAnswers = {file};
    w.Button2->click();
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("All done")});

    const CliResult shown = runCliProcess({QStringLiteral("show"), file});
    QVERIFY2(shown.exitCode == 0, describe(shown));
    QCOMPARE(shown.firstLine(), w.Grafico->titleText());
    const CliResult exported =
        runCliProcess({QStringLiteral("export"), file, QStringLiteral("--csv")});
    QVERIFY2(exported.exitCode == 0, describe(exported));
    // The same rows with the same times: the times come from the saved output itself.
    QCOMPARE(exported.out, samplesCsv(w.PingLoc, w.PingRemote, w.TimesLoc, w.TimesRemote));
    QVERIFY(!w.TimesRemote.isEmpty());
}

void TestCliWindow::windowOpensWhatRunSaved_data()
{
    QTest::addColumn<bool>("remoteOnly");
    QTest::newRow("both sides") << false;
    QTest::newRow("remote only") << true;
}

void TestCliWindow::windowOpensWhatRunSaved()
{
    QFETCH(bool, remoteOnly);
    m_fixture->setScenario(kGateway, QStringLiteral("replies 7 2.5\nlosses 3\n"));
    m_fixture->setScenario(kRemote, QStringLiteral("out PING\nlosses 1\nreplies 9 44.25\n"));
    const QString file = m_fixture->path(QStringLiteral("from-cli-%1.vnq").arg(remoteOnly));
    QStringList arguments = runArguments(0, remoteOnly) << QStringLiteral("--save") << file;
    const CliResult run = runCliProcess(arguments);
    QVERIFY2(run.exitCode == 0, describe(run));

    FinestraGrafica w(m_dialogs);
    w.show();
    w.Event_Opening();
    w.OpenDataFile(file);
    QVERIFY(WindowFixture::waitForCompletion(w));
    QCOMPARE(m_dialogs.messages, QStringList());
    QCOMPARE(w.Grafico->titleText(), run.firstLine());
}

QTEST_MAIN(TestCliWindow)
#include "tst_cli_window.moc"

// vantrel-cli monitor as a child process with the fake ping and ip: its pings, metrics
// over HTTP and in a text file, and the faults a monitor of days meets: a ping killed, a
// listen port taken, a text file folder that goes away, and the signal that stops it.

#include "../support/FakeTools.h"
#include "../support/HttpGet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the real monitor program as a child process against scripted tools and judges it from
// outside, by its standard error, its exit status, the metrics it publishes and the processes it
// starts. Each case starts from the same scripts and cleared call records, then launches a child
// with its own arguments. Most progress is polled with long limits, because the child works at its
// own pace; only the reaction to a signal is held to one second. A case waits for a known state
// before it disturbs anything, so later counts can be compared exactly.
const QString kGateway = QLatin1String(kFakeGateway);
const QString kRemote = QStringLiteral("198.51.100.7");
// Generous: CI machines are shared and noisy.
constexpr int kWaitMs = 30000;

// One monitor child, stopped at the end if a test left it running.
class MonitorChild {
public:
    // ownGroup: the child leads a process group of its own, as a shell's job does.
    explicit MonitorChild(const QStringList& arguments, bool ownGroup = false)
    {
        // The modifier has to be set before start(), since it runs in the forked child before the
        // program is loaded. With setpgid(0, 0) the child's pid is also its group id, which lets a
        // test signal the child and its pings without hitting the test program itself.
        if (ownGroup)
            m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.start(QStringLiteral(VANTREL_CLI),
                        QStringList{QStringLiteral("monitor")} + arguments, QIODevice::ReadOnly);
        // Blocks until the program is running, so pid() is usable straight away. After a failed
        // start the state is NotRunning, and waitForLog() gives up at once instead of using its
        // whole timeout.
        m_process.waitForStarted();
    }
    // Stopped as a service manager stops it, so that it ends its pings; killed only when
    // it does not end.
    ~MonitorChild()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(kWaitMs)) {
                // The second wait lets QProcess collect the killed child before the member is
                // destroyed.
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    QProcess& process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }

    // Everything it wrote to standard error so far.
    const QString& log()
    {
        // Reading drains QProcess's buffer, so the text is gathered in m_log. Any other reader of
        // standard error would take text away from waitForLog() and from the comparisons of the
        // whole log.
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    // Searches everything logged since the start, so text that came before the call counts too. It
    // returns false on a timeout or when the child has ended without writing the text.
    bool waitForLog(const QString& text, int timeoutMs = kWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        // When the child has ended or time is up, log() is read once more, so a message written
        // just before the exit is still found.
        while (!log().contains(text)) {
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return log().contains(text);
            // Short slices keep the timeout and the child's state under watch, and the call reads
            // the child's pipes without needing an event loop.
            m_process.waitForReadyRead(100);
        }
        return true;
    }
    // The port it listens on, from its first line.
    int port()
    {
        static const QRegularExpression served(QStringLiteral("metrics at http://[^:]+:(\\d+)/"));
        if (!waitForLog(QStringLiteral("/metrics")))
            return 0;
        return served.match(log()).captured(1).toInt();
    }

private:
    QProcess m_process;
    QString m_log;
};

// A missing or unreadable file gives an empty string, so polling can begin before the monitor has
// written the file.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestCliMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void pingsBothSidesAndServesMetrics();
    void killedPingIsRestartedAndCounted();
    void takenPortEndsWithAClearError();
    void signalEndsItWithinASecond_data();
    void signalEndsItWithinASecond();
    void signalEndsItWhileTheRoutingToolHangs();
    void vanishedTextfileFolderIsRetried();
    void textfileOnANamedPipeIsRefusedAtStart();

private:
    std::unique_ptr<FakeTools> m_tools;
};

void TestCliMonitor::initTestCase()
{
    m_tools = std::make_unique<FakeTools>();
    // The children inherit this PATH. If the check fails, Qt Test runs none of the cases, so none
    // of them can reach the real tools.
    QVERIFY2(FakeTools::fakeToolsFirst(), "the fake ping and ip must come first on PATH");
}

void TestCliMonitor::init()
{
    // Cases compare calls() and pids() with exact contents and sizes, so records of the case
    // before would break them.
    m_tools->clearCalls();
    // Three replies, then the fake ping stays alive without printing more. The totals therefore
    // settle at 3 and can be compared exactly.
    m_tools->setScenario(kGateway, QStringLiteral("out PING %1 (%1) 56(84) bytes of data.\n"
                                                  "replies 3 0.5\nhang\n")
                                       .arg(kGateway));
    // 2 replies, 1 loss and 1 more reply make 4 requests with 3 replies. The last reply comes
    // after the loss, so a count of 3 replies means that the loss has been passed as well.
    m_tools->setScenario(kRemote, QStringLiteral("out PING %1 (%1) 56(84) bytes of data.\n"
                                                 "replies 2 20\nlosses 1\nreplies 1 30\nhang\n")
                                      .arg(kRemote));
}

void TestCliMonitor::pingsBothSidesAndServesMetrics()
{
    // Port 0 lets the kernel pick a free port, so runs side by side do not collide; the real
    // number is then read from the log.
    MonitorChild monitor({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--remote"), kRemote, QStringLiteral("--interval"),
                          QStringLiteral("0.5")});
    const int port = monitor.port();
    QVERIFY2(port > 0, qPrintable(monitor.log()));
    // The gateway comes from the (fake) routing tool; each side gets one ping without count.
    QTRY_COMPARE_WITH_TIMEOUT(m_tools->calls(kGateway), QStringList{"-D -n -O -l 2 -i 0.5 192.0.2.1"}, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_tools->calls(kRemote), QStringList{"-D -n -O -l 2 -i 0.5 198.51.100.7"}, kWaitMs);

    const QString remoteLabels =
        QStringLiteral("{host=\"%1\",ip=\"%1\",role=\"remote\",source=\"\"}").arg(kRemote);
    QString metrics;
    // The fetch is part of the polled expression, so each try gets a new page and a failed request
    // counts as an empty one. The last page stays in metrics for the checks below.
    QTRY_VERIFY_WITH_TIMEOUT(
        (metrics = QString::fromUtf8(httpGet(QStringLiteral("127.0.0.1"), port, "/metrics")
                                         .value_or(QByteArray())))
            .contains(QStringLiteral("smokeping_response_duration_seconds_count") + remoteLabels +
                      QStringLiteral(" 3")),
        kWaitMs);
    // A loss adds to the requests but not to the durations: 4 here against the 3 above.
    QVERIFY2(metrics.contains(QStringLiteral("smokeping_requests_total") + remoteLabels +
                              QStringLiteral(" 4")),
             qPrintable(metrics));
    QVERIFY2(metrics.contains(QStringLiteral("smokeping_requests_total{host=\"192.0.2.1\",ip=\"192.0.2.1\","
                                             "role=\"gateway\",source=\"\"} 3")),
             qPrintable(metrics));
    QVERIFY2(metrics.contains(QStringLiteral(
                 "vantrel_target_info{host=\"192.0.2.1\",ip=\"192.0.2.1\",role=\"gateway\"} 1")),
             qPrintable(metrics));
}

void TestCliMonitor::killedPingIsRestartedAndCounted()
{
    QTemporaryDir dir;
    const QString textfile = dir.filePath(QStringLiteral("vantrel.prom"));
    MonitorChild monitor({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--remote"), kRemote, QStringLiteral("--textfile"),
                          textfile, QStringLiteral("--interval"), QStringLiteral("0.2")});
    QTRY_COMPARE_WITH_TIMEOUT(m_tools->pids(kGateway).size(), 1, kWaitMs);
    const qint64 first = m_tools->pids(kGateway).first();
    // The first run's total must have reached 3 before the kill, or the sum expected after the
    // restart would not be known.
    QTRY_VERIFY_WITH_TIMEOUT(fileText(textfile).contains(QStringLiteral(
                                 "smokeping_requests_total{host=\"192.0.2.1\",ip=\"192.0.2.1\","
                                 "role=\"gateway\",source=\"\"} 3")),
                             kWaitMs);

    // SIGKILL cannot be caught, so the ping gets no chance to print its closing statistics.
    QCOMPARE(::kill(pid_t(first), SIGKILL), 0);
    QVERIFY2(monitor.waitForLog(QStringLiteral(
                 "LAN ping of 192.0.2.1 ended by signal 9; starting it again in 1 s")),
             qPrintable(monitor.log()));
    // pids() keeps the dead ping too, so a restart shows as a second entry and last() is the new
    // process.
    QTRY_COMPARE_WITH_TIMEOUT(m_tools->pids(kGateway).size(), 2, kWaitMs);
    QVERIFY(FakeTools::processAlive(m_tools->pids(kGateway).last()));
    // Counted, and the new run's requests add to the old ones instead of starting over.
    QTRY_VERIFY_WITH_TIMEOUT(
        fileText(textfile).contains(QStringLiteral("vantrel_ping_restarts_total{role=\"gateway\"} 1")),
        kWaitMs);
    // The new run plays the same script from its beginning: 3 + 3 = 6. A total that started over
    // would stop at 3.
    QTRY_VERIFY_WITH_TIMEOUT(fileText(textfile).contains(QStringLiteral(
                                 "smokeping_requests_total{host=\"192.0.2.1\",ip=\"192.0.2.1\","
                                 "role=\"gateway\",source=\"\"} 6")),
                             kWaitMs);
    QVERIFY(fileText(textfile).contains(QStringLiteral("vantrel_ping_restarts_total{role=\"remote\"} 0")));
    QCOMPARE(monitor.process().state(), QProcess::Running);
}

void TestCliMonitor::takenPortEndsWithAClearError()
{
    // Close-on-exec keeps the socket out of the monitor child, so only the test holds the port.
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, so the kernel chooses one; getsockname() below replaces it
    // with the real number, in network byte order.
    QVERIFY(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(taken, 1) == 0);
    QVERIFY(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    const QString listen = QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port));

    MonitorChild monitor({QStringLiteral("--listen"), listen, QStringLiteral("--remote"), kRemote});
    QVERIFY(monitor.process().waitForFinished(kWaitMs));
    ::close(taken);
    QCOMPARE(monitor.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(monitor.process().exitCode(), 1);
    // Compares the whole log, so any additional line fails the case too.
    QCOMPARE(monitor.log(),
             QStringLiteral("vantrel-cli: cannot listen on %1: Address already in use\n").arg(listen));
    // Nothing was pinged.
    QCOMPARE(m_tools->pids(kRemote).size(), 0);
    QCOMPARE(m_tools->pids(kGateway).size(), 0);
}

// Refused before anything is pinged, and the pipe stays a pipe.
void TestCliMonitor::textfileOnANamedPipeIsRefusedAtStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("vantrel.prom"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    MonitorChild monitor({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--remote"), kRemote, QStringLiteral("--textfile"), pipe});
    // Opening a pipe for writing normally blocks until a reader appears, so a monitor that tried
    // it would hang and fail at this limit.
    QVERIFY(monitor.process().waitForFinished(kWaitMs));
    // A text file that cannot be used ends with 2, while the taken port ends with 1.
    QCOMPARE(monitor.process().exitCode(), 2);
    QCOMPARE(monitor.log(),
             QStringLiteral("vantrel-cli: cannot write %1: it is a named pipe, not a regular "
                            "file\n")
                 .arg(pipe));
    QCOMPARE(m_tools->pids(kRemote).size(), 0);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(pipe).constData(), &status), 0);
    // Writing a new file and renaming it over the path would leave a regular file here.
    QVERIFY(S_ISFIFO(status.st_mode));
}

void TestCliMonitor::signalEndsItWithinASecond_data()
{
    // Column names and types must match the QFETCH lines of the test function, which runs once per
    // row.
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("wholeGroup"); // as Ctrl+C at a terminal, which reaches the pings too
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("Ctrl+C at the terminal") << int(SIGINT) << true;
}

void TestCliMonitor::signalEndsItWithinASecond()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, wholeGroup);
    MonitorChild monitor({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--remote"), kRemote},
                         wholeGroup);
    // Both pings must be running before the signal is sent, or there would be nothing to show that
    // the monitor ends them.
    QTRY_COMPARE_WITH_TIMEOUT(m_tools->pids(kGateway).size(), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_tools->pids(kRemote).size(), 1, kWaitMs);
    const QList<qint64> pings = m_tools->pids(kGateway) + m_tools->pids(kRemote);

    QElapsedTimer timer;
    timer.start();
    // A negative pid addresses a whole group: for a monitor with pid 4200 that leads its group,
    // -4200 reaches it and the pings that stayed in that group.
    QCOMPARE(::kill(wholeGroup ? -pid_t(monitor.pid()) : pid_t(monitor.pid()), signalNumber), 0);
    QVERIFY2(monitor.process().waitForFinished(1000), qPrintable(monitor.log()));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    // A process that died of the signal itself would give CrashExit, so this shows that the
    // monitor handled it and left in its own way.
    QCOMPARE(monitor.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(monitor.process().exitCode(), 0);
    // Checked right after the monitor's exit: no ping may outlive it.
    for (const qint64 ping : pings)
        QVERIFY2(!FakeTools::processAlive(ping), qPrintable(QString::number(ping)));
    QVERIFY2(monitor.log().contains(QStringLiteral("stopped by signal %1").arg(signalNumber)),
             qPrintable(monitor.log()));
    // The pings that the same signal ended are no deaths to report.
    QVERIFY2(!monitor.log().contains(QStringLiteral("starting it again")), qPrintable(monitor.log()));
}

void TestCliMonitor::signalEndsItWhileTheRoutingToolHangs()
{
    // The gateway lookup waits for the routing tool without holding up anything else.
    FakeTools::write(m_tools->path(QStringLiteral("hang")), QString());
    MonitorChild monitor({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--remote"), kRemote});
    // The remote ping starts while the gateway lookup is still stuck, so the one does not wait for
    // the other.
    QTRY_COMPARE_WITH_TIMEOUT(m_tools->pids(kRemote).size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!fileText(m_tools->path(QStringLiteral("calls"))).isEmpty(), kWaitMs);
    // Removed only once a call is on record, and before the next case, whose lookups would
    // otherwise hang as well.
    QFile::remove(m_tools->path(QStringLiteral("hang")));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::kill(pid_t(monitor.pid()), SIGTERM), 0);
    QVERIFY2(monitor.process().waitForFinished(1000), qPrintable(monitor.log()));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(monitor.process().exitCode(), 0);
    QVERIFY(!FakeTools::processAlive(m_tools->pids(kRemote).first()));
    // The remote side ran all along; the LAN side never started.
    QCOMPARE(m_tools->pids(kGateway).size(), 0);
}

void TestCliMonitor::vanishedTextfileFolderIsRetried()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("textfiles"));
    QVERIFY(QDir().mkpath(folder));
    const QString textfile = folder + QStringLiteral("/vantrel.prom");
    MonitorChild monitor({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--remote"), kRemote, QStringLiteral("--textfile"),
                          textfile, QStringLiteral("--interval"), QStringLiteral("0.2")});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(textfile), kWaitMs);
    // Readable by node_exporter, which runs as another user.
    QCOMPARE(QFileInfo(textfile).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);

    // The folder is taken away only after a first successful write, so this meets the failure of a
    // running monitor and not a refusal at the start.
    QVERIFY(QDir(folder).removeRecursively());
    const QString failure =
        QStringLiteral("cannot write %1: its folder does not exist; trying again at every interval")
            .arg(textfile);
    QVERIFY2(monitor.waitForLog(failure), qPrintable(monitor.log()));
    // Said once, not at every interval.
    QTest::qWait(1000);
    // The second that passed holds about five intervals of 0.2 s, so a message repeated on each
    // failed try would be counted several times.
    QCOMPARE(monitor.log().count(failure), 1);
    QCOMPARE(monitor.process().state(), QProcess::Running);

    QVERIFY(QDir().mkpath(folder));
    // The message follows a successful write, so the file can be read below without polling.
    QVERIFY2(monitor.waitForLog(textfile + QStringLiteral(": written again")), qPrintable(monitor.log()));
    QVERIFY(fileText(textfile).contains(QStringLiteral("smokeping_requests_total")));
    // Only the file itself: no temporary file left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"vantrel.prom"});
}

// Needs no display: the test runs on QCoreApplication. The .moc include below is required because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestCliMonitor)
#include "tst_cli_monitor.moc"

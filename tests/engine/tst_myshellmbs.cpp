#include "engine/MyShellMBS.h"
#include "engine/OutputText.h"
#include "engine/PingCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/types.h>

// Run objects against the fake ping of tests/support, first on PATH. It plays the
// scenario file named after the target and records its arguments and pid.
class TestMyShellMBS : public QObject {
    Q_OBJECT

    // One side of a test as the main window holds it.
    struct Side {
        OutputText field;
        QStringList table;
        std::unique_ptr<MyShellMBS> run = std::make_unique<MyShellMBS>();
        Side()
        {
            run->myField = &field;
            run->myTable = &table;
        }
    };

    std::unique_ptr<QTemporaryDir> m_dir;

    void writeScenario(const QString& target, const QByteArray& scenario)
    {
        QFile file(m_dir->filePath(target + QStringLiteral(".scenario")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(scenario);
    }

    QString recorded(const QString& target, const char* suffix)
    {
        QFile file(m_dir->filePath(target + QLatin1StringView(suffix)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    pid_t childPid(const QString& target) { return pid_t(recorded(target, ".pid").trimmed().toInt()); }

    static void start(Side& side, const QString& target, int count)
    {
        side.run->SetArguments(PingCommand::arguments(count, target));
        side.run->Execute(PingCommand::program());
    }

    static bool isAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

private Q_SLOTS:
    void initTestCase()
    {
        const QString support = QStringLiteral(VANTREL_TEST_SUPPORT);
        QVERIFY(QFileInfo(support + QStringLiteral("/ping")).isExecutable());
        qputenv("PATH", (support + u':' + qEnvironmentVariable("PATH")).toLocal8Bit());
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("FAKEPING_DIR", QFile::encodeName(m_dir->path()));
    }

    void countIsPlainDigitsInAnyLocale()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QStringList arguments = PingCommand::arguments(1000, QStringLiteral("192.0.2.1"));
        QLocale::setDefault(before);
#if defined(Q_OS_BSD4)
        QCOMPARE(arguments, (QStringList{"-c", "1000", "192.0.2.1"}));
#else
        QCOMPARE(arguments, (QStringList{"-D", "-n", "-O", "-c", "1000", "192.0.2.1"}));
#endif
    }

#if !defined(Q_OS_BSD4)
    void programIsThePingOnPath()
    {
        QCOMPARE(QFileInfo(PingCommand::program()).canonicalFilePath(),
                 QFileInfo(QStringLiteral(VANTREL_TEST_SUPPORT "/ping")).canonicalFilePath());
    }
#endif

    void runCollectsAndClassifies()
    {
        writeScenario(QStringLiteral("gw.test"),
                      "out PING gw.test (192.0.2.1) 56(84) bytes of data.\n"
                      "replies 2 0.5\n"
                      "err ping: sendmsg: No buffer space available\n"
                      "sleep 0.2\n"
                      "losses 1\n"
                      "outn 64 bytes from gw.test: icmp_seq=4 ttl=64 time=7.25 ms\n");
        Side side;
        QSignalSpy completed(side.run.get(), &MyShellMBS::Completed);
        start(side, QStringLiteral("gw.test"), 4);
        QCOMPARE(side.run->ErrorCode(), 0);
        QVERIFY(completed.wait(10000));
        QCOMPARE(completed.count(), 1);

        QCOMPARE(recorded(QStringLiteral("gw.test"), ".args"), QStringLiteral("-D -n -O -c 4 gw.test\n"));
        const QString output = QStringLiteral(
            "PING gw.test (192.0.2.1) 56(84) bytes of data.\n"
            "64 bytes from gw.test: icmp_seq=1 ttl=64 time=0.5 ms\n"
            "64 bytes from gw.test: icmp_seq=2 ttl=64 time=0.5 ms\n"
            "no answer yet for icmp_seq=3\n"
            "64 bytes from gw.test: icmp_seq=4 ttl=64 time=7.25 ms");
        const QString errors = QStringLiteral("ping: sendmsg: No buffer space available\n");
        // ping -D put each reply's and loss' time before it.
        const QRegularExpression stamp(QStringLiteral("^\\[[0-9]+\\.[0-9]{6}\\] "),
                                       QRegularExpression::MultilineOption);
        QCOMPARE(QString(side.run->output()).remove(stamp), output);
        QCOMPARE(side.run->output().count(stamp), 3);
        QCOMPARE(side.run->Errors(), errors);
        QCOMPARE(side.field.text(), side.run->output() + errors);
        QCOMPARE(side.table, (QStringList{"0.5", "0.5", "Packet Loss", "7.25"}));
        QVERIFY(side.run->hasCompleted());
        QVERIFY(!side.run->isRunning());
    }

    // The rows of a run appear all at once, when it ends; the text grows before that.
    void rowsArriveOnlyAtTheEnd()
    {
        writeScenario(QStringLiteral("slow.test"), "replies 2\nsleep 0.5\nreplies 1\n");
        Side side;
        QSignalSpy completed(side.run.get(), &MyShellMBS::Completed);
        start(side, QStringLiteral("slow.test"), 3);
        QTRY_COMPARE(side.field.fieldCount(), qsizetype(3));
        QVERIFY(side.table.isEmpty());
        QVERIFY(!side.run->hasCompleted());
        QVERIFY(completed.wait(10000));
        QCOMPARE(side.table.size(), 3);
    }

    void childRunsInTheCLocale()
    {
        const QByteArray lang = qgetenv("LANG");
        qputenv("LANG", "de_DE.UTF-8");
        writeScenario(QStringLiteral("env.test"), "env LC_ALL\nenv LANG\nenv FAKEPING_DIR\n");
        Side side;
        QSignalSpy completed(side.run.get(), &MyShellMBS::Completed);
        start(side, QStringLiteral("env.test"), 1);
        qputenv("LANG", lang);
        QVERIFY(completed.wait(10000));
        // The rest of the environment is inherited: the fake needs FAKEPING_DIR to run.
        QCOMPARE(side.run->output(),
                 QStringLiteral("LC_ALL=C\nLANG=C\nFAKEPING_DIR=") + m_dir->path() + u'\n');
    }

    void unknownHostEndsWithErrorsOnly()
    {
        Side side; // no scenario: the fake fails like ping does for a name it cannot resolve
        QSignalSpy completed(side.run.get(), &MyShellMBS::Completed);
        start(side, QStringLiteral("nowhere.test"), 10);
        QCOMPARE(side.run->ErrorCode(), 0);
        QVERIFY(completed.wait(10000));
        QCOMPARE(side.field.text(), QStringLiteral("ping: nowhere.test: Name or service not known\n"));
        QVERIFY(side.table.isEmpty());
    }

    void failedStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/vantrel/ping");
        QTest::newRow("not executable") << QStringLiteral("NOT_EXECUTABLE");
        QTest::newRow("no ping on PATH") << QString();
    }

    // The window reads the error code right after Execute, then finishes the test when
    // Completed comes: it must come, and only after Execute has returned.
    void failedStart()
    {
        QFETCH(QString, program);
        if (program == u"NOT_EXECUTABLE") {
            program = m_dir->filePath(QStringLiteral("ping"));
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\necho 64 bytes: time=1 ms\n");
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        Side side;
        QSignalSpy completed(side.run.get(), &MyShellMBS::Completed);
        side.run->SetArguments(PingCommand::arguments(10, QStringLiteral("192.0.2.1")));
        side.run->Execute(program);
        QCOMPARE(side.run->ErrorCode(), -1);
        QCOMPARE(completed.count(), 0);
        QVERIFY(completed.wait(5000));
        QTest::qWait(50);
        QCOMPARE(completed.count(), 1);
        QVERIFY(side.run->hasCompleted());
        QVERIFY(!side.run->isRunning());
        QVERIFY(side.table.isEmpty());
        QVERIFY(side.field.isEmpty());
    }

    void destroyingARunningRunEndsItsChild()
    {
        writeScenario(QStringLiteral("hang.test"), "out PING hang.test\nhang\n");
        Side side;
        QSignalSpy completed(side.run.get(), &MyShellMBS::Completed);
        start(side, QStringLiteral("hang.test"), 10);
        QTRY_VERIFY(side.run->output().startsWith(u"PING"));
        const pid_t pid = childPid(QStringLiteral("hang.test"));
        QVERIFY(pid > 0);
        QVERIFY(isAlive(pid));

        side.run.reset();
        QVERIFY2(!isAlive(pid), "the ping child outlived its run object");
        QCoreApplication::processEvents();
        QCOMPARE(completed.count(), 0);
        QVERIFY(side.table.isEmpty());
    }

    void childKilledHalfwayKeepsItsRows()
    {
        writeScenario(QStringLiteral("cut.test"),
                      "out PING cut.test\n"
                      "replies 2 3.5\n"
                      "losses 1\n"
                      "outn 64 bytes from cut.test: icmp_seq=4 ttl=64 time=8 ms\n"
                      "hang\n");
        Side side;
        QSignalSpy completed(side.run.get(), &MyShellMBS::Completed);
        start(side, QStringLiteral("cut.test"), 10);
        QTRY_VERIFY(side.run->output().endsWith(u"time=8 ms"));
        QCOMPARE(::kill(childPid(QStringLiteral("cut.test")), SIGKILL), 0);
        QVERIFY(completed.wait(10000));
        QCOMPARE(side.run->ErrorCode(), 0);
        QCOMPARE(side.table, (QStringList{"3.5", "3.5", "Packet Loss", "8"}));
    }

    // The two sides of a test run at once, each into its own text and list.
    void twoRunsAtOnce()
    {
        writeScenario(QStringLiteral("lan.test"), "replies count 0.4\n");
        writeScenario(QStringLiteral("remote.test"), "replies 1 20.1\nlosses 1\nreplies 1 22.5\n");
        Side lan;
        Side remote;
        QSignalSpy lanDone(lan.run.get(), &MyShellMBS::Completed);
        QSignalSpy remoteDone(remote.run.get(), &MyShellMBS::Completed);
        start(lan, QStringLiteral("lan.test"), 3);
        start(remote, QStringLiteral("remote.test"), 3);
        QTRY_VERIFY_WITH_TIMEOUT(lanDone.count() == 1 && remoteDone.count() == 1, 10000);
        QCOMPARE(lan.table, (QStringList{"0.4", "0.4", "0.4"}));
        QCOMPARE(remote.table, (QStringList{"20.1", "Packet Loss", "22.5"}));
        QCOMPARE(lan.field.fieldCount(), qsizetype(4));
        QCOMPARE(remote.field.fieldCount(), qsizetype(4));
    }
};

QTEST_GUILESS_MAIN(TestMyShellMBS)
#include "tst_myshellmbs.moc"

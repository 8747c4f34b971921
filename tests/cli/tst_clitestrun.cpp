#include "cli/CliCommands.h"
#include "cli/CliTestRun.h"
#include "engine/ConnectionTest.h"

#include <QTest>

#include <csignal>

// How `run` and `load` end: one ladder of exit codes for both, whatever stopped the test.
class TestCliTestRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exitCode_data();
    void exitCode();
    void endSavesKeepsPrintsThenGivesTheCode_data();
    void endSavesKeepsPrintsThenGivesTheCode();
};

void TestCliTestRun::exitCode_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("expected");

    QTest::newRow("done") << true << 0 << true << false << false << CliExit::kDone;
    QTest::newRow("a run failed to start")
        << true << 0 << true << false << true << CliExit::kFailed;
    // The file is what the user asked to keep: losing it outranks the signal.
    QTest::newRow("save failed after Ctrl+C")
        << false << int(SIGINT) << true << true << false << CliExit::kFailed;
    // The signal often closed the output too, and tells the caller more.
    QTest::newRow("terminal closed, output gone")
        << true << int(SIGHUP) << false << true << false << 128 + SIGHUP;
    QTest::newRow("output gone") << true << 0 << false << false << false << CliExit::kFailed;
    QTest::newRow("kill") << true << int(SIGTERM) << true << true << false << 128 + SIGTERM;
    QTest::newRow("before the test began")
        << true << int(SIGINT) << true << false << false << 128 + SIGINT;
    QTest::newRow("nothing measured, signal")
        << true << int(SIGTERM) << true << false << true << 128 + SIGTERM;
    // Stopped while no signal number is known: counted as Ctrl+C, never as 128 + 0.
    QTest::newRow("stopped, no signal known") << true << 0 << true << true << false << 128 + SIGINT;
    QTest::newRow("stopped, no signal known, a run failed")
        << true << 0 << true << true << true << 128 + SIGINT;
}

void TestCliTestRun::exitCode()
{
    QFETCH(bool, saved);
    QFETCH(int, signalNumber);
    QFETCH(bool, printed);
    QFETCH(bool, interrupted);
    QFETCH(bool, failed);
    QFETCH(int, expected);
    QCOMPARE(cliTestExitCode({.saved = saved,
                              .signal = signalNumber,
                              .printed = printed,
                              .interrupted = interrupted,
                              .failed = failed}),
             expected);
}

void TestCliTestRun::endSavesKeepsPrintsThenGivesTheCode_data()
{
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<int>("expected");
    QTest::newRow("done") << false << true << CliExit::kDone;
    QTest::newRow("output gone") << false << false << CliExit::kFailed;
    QTest::newRow("stopped, no signal known") << true << true << 128 + SIGINT;
}

void TestCliTestRun::endSavesKeepsPrintsThenGivesTheCode()
{
    QFETCH(bool, interrupted);
    QFETCH(bool, printed);
    QFETCH(int, expected);
    const CliTestRun frame(QStringLiteral("note: signals cannot be caught"));
    const SavedTest test;
    int prints = 0;
    const int code = frame.end(test, QString(), false, {.interrupted = interrupted},
                               [&prints, printed] {
                                   ++prints;
                                   return printed;
                               });
    QCOMPARE(prints, 1);
    QCOMPARE(code, expected);
}

QTEST_GUILESS_MAIN(TestCliTestRun)
#include "tst_clitestrun.moc"

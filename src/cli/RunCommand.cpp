// `run`: find the gateway, ping both sides, report, save and keep the test.
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliShared.h"
#include "cli/CliTestRun.h"
#include "engine/ConnectionTest.h"
#include "engine/TestLevel.h"

#include <QEventLoop>

namespace {

// Checks the words after `run`, carries out one ping test and passes it to the shared end of a
// test run. runTest goes through CliTestRun for the save check, the gateway lookup and the
// announcement, in that order, and then starts a ConnectionTest and waits in a local event loop
// until finished arrives. Progress and start failures share one ProgressLine. The finished test is
// both analysed for the printed report and converted for saving.
const CliOptionSpec kLevelOption{"--level", CliValue::Text, "LEVEL",
                                 "pings per side: %2; %3 is the default"};
const CliOptionSpec kNoHistoryOption{"--no-history", CliValue::None, "",
                                     "run: do not keep the test in the history"};

// Built from TestLevels::kAll, so a level added there appears in the error message without a
// change here.
QString levelChoices()
{
    QStringList names;
    for (const TestLevelInfo& level : TestLevels::kAll)
        names.append(QLatin1String(level.word));
    return names.join(QStringLiteral(", "));
}

CliParseResult parseRun(const CliArguments& arguments, const QStringList& operands)
{
    CliParseResult result;
    CliOptions& options = result.options;
    options.command = CliOptions::Command::Run;
    if (!operands.isEmpty()) {
        result.error =
            QStringLiteral("'run' takes no file: did you mean --save %1?").arg(operands.first());
        return result;
    }
    // Without --level the field is left alone and keeps the default that CliOptions gives it.
    if (const std::optional<QString> word = arguments.value(kLevelOption)) {
        const auto level = TestLevels::fromWord(*word);
        if (!level) {
            result.error =
                QStringLiteral("unknown level '%1': choose %2").arg(*word, levelChoices());
            return result;
        }
        options.level = *level;
    }
    options.remoteOnly = arguments.given(kRemoteOnlyOption);
    options.savePath = arguments.value(kSaveOption).value_or(QString());
    options.json = arguments.given(kJsonOption);
    options.noHistory = arguments.given(kNoHistoryOption);
    return result;
}

int runTest(const CliOptions& options)
{
    CliTestRun frame(
        QStringLiteral("note: Ctrl+C cannot be caught; it will end the pings without a result"));
    if (const std::optional<int> stop = frame.checkSave(options.savePath))
        return *stop;
    ConnectionTest test;
    if (const std::optional<int> stop = frame.findGateway(test, options.remoteOnly))
        return *stop;
    frame.announce(test, options.remoteOnly);

    ProgressLine& progress = frame.progress();
    QEventLoop loop;
    QObject::connect(&test, &ConnectionTest::progressChanged, &test,
                     [&progress](int value, int maximum) { progress.show(value, maximum); });
    QObject::connect(&test, &ConnectionTest::startFailed, &test,
                     [&progress](const QString& message) { progress.message(message); });
    QObject::connect(&test, &ConnectionTest::finished, &loop, &QEventLoop::quit);
    // Interrupting the test does not leave the loop by itself; the loop still ends through
    // finished, so what was collected can be reported.
    QObject::connect(&frame.watcher(), &SignalWatcher::caught, &test,
                     [&test] { test.interrupt(); });

    test.start(options.level, options.remoteOnly);
    // A run that failed to start completes from the event loop, so the loop always ends.
    loop.exec();
    progress.clear();

    // Ctrl+C at a terminal reaches the pings too, and they may end, and so complete the test,
    // before the loop hears of it: the signal decides, not the order.
    const int caughtSignal = CliTestRun::caughtSignal();
    if (caughtSignal != 0)
        test.interrupt(); // the pings may have ended of the same signal before the loop heard it
    const bool interrupted = test.wasInterrupted() || caughtSignal != 0;
    // Taken after the interrupt above, so that the printed result and the saved one below are both
    // read from the test in its final state.
    const AnalysedTest shownResult = analyseRun(test);
    if (interrupted)
        Cli::fail(QStringLiteral("interrupted: the results cover what was collected"));
    Cli::noteUnreadable(shownResult.summary);

    // The history switch is turned round: without --no-history the third argument is true. A run
    // stopped by Ctrl+C with its pings started passes signal 2, interrupted true and failed false.
    return frame.end(
        savedFromRun(test, interrupted), options.savePath, !options.noHistory,
        {.signal = caughtSignal, .interrupted = interrupted, .failed = test.anyStartFailed()},
        [&] { return Cli::printReport(shownResult, options.json, interrupted); });
}

const CliUsageItem kRunUsage[] = {
    {&kLevelOption, "LEVEL"}, {&kRemoteOnlyOption}, {&kSaveOption, "FILE.vnq"},
    {&kJsonOption},           {&kNoHistoryOption},
};

} // namespace

// constinit has the compiler reject a value that would need code at start-up, so the command is
// ready before dynamic initialisation in other files.
constinit const CliCommand kRunCommand{
    "run",
    CliOptions::Command::Run,
    "find the gateway and run a test; while it runs, a progress bar\n"
    "follows the Remote side on standard error when that is a terminal",
    kRunUsage,
    parseRun,
    runTest};

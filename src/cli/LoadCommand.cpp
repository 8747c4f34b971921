// `load`: a test under load against the configured server, reported and saved.
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliReport.h"
#include "cli/CliShared.h"
#include "cli/CliTestRun.h"
#include "cli/Console.h"
#include "load/LoadSettings.h"
#include "load/LoadTest.h"

#include <QEventLoop>
#include <QJsonDocument>

namespace {

// Turns the words after `load` into options, runs one load test inside a CliTestRun frame and
// hands the measurement to frame.end with a callback that prints it. loadTest reads the settings,
// checks the save path and finds the gateway through the test's own pings, then connects the
// signals, starts the test and waits in a local event loop until finished arrives. After the loop,
// the caught signal, the failure text and the measured phases decide between an early exit code
// and a full report.
CliParseResult parseLoad(const CliArguments& arguments, const QStringList& operands)
{
    CliParseResult result;
    CliOptions& options = result.options;
    options.command = CliOptions::Command::Load;
    if (!operands.isEmpty()) {
        result.error =
            QStringLiteral("'load' takes no file: did you mean --save %1?").arg(operands.first());
        return result;
    }
    options.remoteOnly = arguments.given(kRemoteOnlyOption);
    options.savePath = arguments.value(kSaveOption).value_or(QString());
    options.json = arguments.given(kJsonOption);
    return result;
}

int loadTest(const CliOptions& options)
{
    // Read first: without a server nothing else happens, not even the gateway lookup.
    const LoadSettings settings = LoadSettings::read();
    if (!settings.problem.isEmpty()) {
        Cli::fail(settings.problem);
        return CliExit::kFailed;
    }
    CliTestRun frame(
        QStringLiteral("note: Ctrl+C cannot be caught; it will end the test without a result"));
    // The optional is tested for presence, not for its number: a value is the exit code to return,
    // even 0, and an empty one means go on.
    if (const std::optional<int> stop = frame.checkSave(options.savePath))
        return *stop;
    LoadTest test;
    ConnectionTest& pings = test.pings();
    if (const std::optional<int> stop = frame.findGateway(pings, options.remoteOnly))
        return *stop;
    frame.announce(pings, options.remoteOnly,
                   QStringLiteral(" - Load server: ") + settings.configUrl);

    ProgressLine& progress = frame.progress();
    // Shared by reference between the slots below: throughputChanged only stores the rate, and the
    // next progress or phase signal draws it.
    double rate = 0;
    const auto redraw = [&] {
        progress.showText(
            CliReport::loadProgressLine(test.phase(), test.elapsedMs(), test.totalMs(), rate));
    };
    QEventLoop loop;
    QObject::connect(&test, &LoadTest::progressChanged, &test, redraw);
    // Zeroed before the redraw so that the old phase's rate does not show under the new phase.
    // After a phase at 90,000,000 bits per second, the next one starts at 0 until
    // throughputChanged comes again.
    QObject::connect(&test, &LoadTest::phaseChanged, &test, [&rate, &redraw] {
        rate = 0;
        redraw();
    });
    QObject::connect(&test, &LoadTest::throughputChanged, &test,
                     [&rate](double bitsPerSecond) { rate = bitsPerSecond; });
    QObject::connect(&test, &LoadTest::startFailed, &test,
                     [&progress](const QString& message) { progress.message(message); });
    QObject::connect(&test, &LoadTest::finished, &loop, &QEventLoop::quit);
    // The signal stops the test and not the loop, which still waits for finished.
    QObject::connect(&frame.watcher(), &SignalWatcher::caught, &test, [&test] { test.stop(); });

    // A refusal comes back as text, and the loop must not be entered then, since only finished
    // quits it.
    if (const QString problem = test.start(settings, options.remoteOnly); !problem.isEmpty()) {
        Cli::fail(problem);
        return CliExit::kFailed;
    }
    loop.exec();
    progress.clear();

    const int caughtSignal = CliTestRun::caughtSignal();
    if (caughtSignal != 0)
        test.stop();
    // With a failure text the next check decides instead, and with even one phase measured the
    // partial result is reported.
    if (caughtSignal != 0 && test.failure().isEmpty() && test.measurement().phases.isEmpty()) {
        // Stopped while the server's configuration was read: no ping was sent.
        Cli::fail(QStringLiteral("interrupted before the test began"));
        return cliTestExitCode({.signal = caughtSignal});
    }
    // A failure after some Remote pings does not end here: the rows are still reported, and
    // loadFailed below carries the failure to the exit code.
    if (!test.failure().isEmpty() && test.pings().rows(ConnectionTest::Side::Remote).isEmpty()) {
        // Nothing was measured: the message has been given.
        return cliTestExitCode({.signal = caughtSignal, .failed = true});
    }
    const LoadResult result = test.result();
    const bool interrupted = result.measurement.stopped || caughtSignal != 0;
    if (interrupted)
        Cli::fail(QStringLiteral("interrupted: the results cover what was measured"));

    // A test whose load never filled the line has no grade: the notes say why.
    const bool loadFailed = !result.measurement.loadError.isEmpty() || !test.failure().isEmpty() ||
                            !anyPhaseLoaded(result.measurement);
    // The false stands where `run` passes !options.noHistory, so a load test is not kept in the
    // history.
    return frame.end(savedFromRun(pings, interrupted, &result.measurement), options.savePath, false,
                     {.signal = caughtSignal,
                      .interrupted = interrupted,
                      .failed = loadFailed || pings.anyStartFailed()},
                     [&] {
                         if (!options.json)
                             return Console::out(loadReportText(result));
                         // The key is added here because a signal noted late is known to this
                         // function and not to the result.
                         QJsonObject object = CliReport::loadReportJson(result);
                         object.insert(QStringLiteral("interrupted"), interrupted);
                         return Console::out(Console::jsonLine(QJsonDocument(object)));
                     });
}

const CliUsageItem kLoadUsage[] = {
    {&kRemoteOnlyOption},
    {&kSaveOption, "FILE.vnq"},
    {&kJsonOption},
};

} // namespace

constinit const CliCommand kLoadCommand{
    "load",
    CliOptions::Command::Load,
    "a test under load: pings five times a second while idle, then\n"
    "while downloading from and uploading to the server named by\n"
    "%5 in vantrel.conf; says how much latency the load\n"
    "adds and where the queue is",
    kLoadUsage,
    parseLoad,
    loadTest};

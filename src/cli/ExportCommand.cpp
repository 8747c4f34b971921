// `export`: the samples of a saved test as CSV.
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliShared.h"
#include "cli/Console.h"
#include "core/PingSample.h"
#include "storage/ExportFile.h"

namespace {

// Operands are read before the format is checked, so with both wrong the operand error is the one
// reported. The command and its output are filled in only once both pass.
CliParseResult parseExport(const CliArguments& arguments, const QStringList& operands)
{
    CliParseResult result;
    CliOptions& options = result.options;
    if (!readFileOperands(QStringLiteral("export"), operands, 2,
                          QStringLiteral("a file and an output"), &options, &result.error))
        return result;
    if (!arguments.csv) {
        result.error = QStringLiteral("'export' needs a format: --csv");
        return result;
    }
    options.command = CliOptions::Command::Export;
    options.csv = true;
    // value(1) gives an empty string when there is no second operand, which exportTest takes as
    // standard output; at(1) would be out of range there.
    options.csvOutput = operands.value(1);
    return result;
}

// Checks the output before it opens the test, so a clash ends with kUsage and nothing read or
// written. Later failures, in reading or writing, end with kFailed.
int exportTest(const CliOptions& options)
{
    const QString& output = options.csvOutput;
    const bool toStandardOutput = output.isEmpty() || output == u"-";
    // Compares the files rather than the names, since a link to the test data would otherwise let
    // the export replace its own input.
    if (!toStandardOutput && Cli::isSameFile(output, options.file)) {
        Cli::fail(Cli::shown(output) +
                  QStringLiteral(": is the test data file itself; choose another output"));
        return CliExit::kUsage;
    }
    if (const QString clash = toStandardOutput ? QString() : Cli::keptFileClash(output);
        !clash.isEmpty()) {
        Cli::fail(clash);
        return CliExit::kUsage;
    }
    const std::optional<AnalysedTest> opened = Cli::openTest(options.file);
    if (!opened)
        return CliExit::kFailed;
    Cli::noteUnreadable(opened->summary);
    // One value for each provider row, in row order; stays empty when the test has no provider
    // run.
    QList<double> hop;
    if (opened->runs.provider) {
        for (const QString& row : std::as_const(opened->runs.provider->rows))
            hop.append(readSampleRow(row).value);
    }
    const QString csv = samplesCsv(opened->summary.PingLoc, opened->summary.PingRemote,
                                   opened->lanTimes, opened->remoteTimes, hop,
                                   opened->providerTimes);
    if (toStandardOutput)
        return Cli::reportWritten(Console::out(csv)) ? CliExit::kDone : CliExit::kFailed;

    // Written aside and renamed into place: a failure, a short write too, leaves no
    // half-written file, and a named pipe or a device is refused, not replaced.
    if (const QString reason = writeExportBytes(output, csv.toUtf8()); !reason.isEmpty()) {
        Cli::fail(Cli::shown(output) + QStringLiteral(": ") + reason);
        return CliExit::kFailed;
    }
    return CliExit::kDone;
}

} // namespace

const CliCommand kExportCommand{"export", CliOptions::Command::Export, unsigned(CliOption::Csv),
                                parseExport, exportTest};

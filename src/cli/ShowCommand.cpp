// `show`: the results of a saved test.
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliShared.h"

namespace {

// The options are filled in only after the operands pass, so a failed parse returns before the
// command and the JSON flag are set.
CliParseResult parseShow(const CliArguments& arguments, const QStringList& operands)
{
    CliParseResult result;
    const QString command = QStringLiteral("show");
    result.error =
        readFileOperands(command, operands, 1, QStringLiteral("one file"), &result.options);
    if (!result.ok())
        return result;
    result.options.command = CliOptions::Command::Show;
    result.options.json = arguments.given(kJsonOption);
    return result;
}

int showTest(const CliOptions& options)
{
    // An empty result ends the command here with kFailed, before any note or report is produced.
    const std::optional<AnalysedTest> shown = Cli::openTest(options.file);
    if (!shown)
        return CliExit::kFailed;
    Cli::noteUnreadable(shown->summary);
    // Opening the test is not enough for kDone: reportWritten's answer on the printed report
    // decides the exit code.
    return Cli::reportWritten(Cli::printReport(*shown, options.json)) ? CliExit::kDone
                                                                      : CliExit::kFailed;
}

const CliUsageItem kShowUsage[] = {{nullptr, "FILE.vnq"}, {&kJsonOption}};

} // namespace

constinit const CliCommand kShowCommand{
    "show",  CliOptions::Command::Show, "print the results of a saved test", kShowUsage, parseShow,
    showTest};

#include "cli/CliCommands.h"

#include "cli/CliArguments.h"
#include "cli/CliOptions.h"
#include "cli/CliShared.h"
#include "cli/Console.h"

int runCli(const QStringList& arguments)
{
    const CliParseResult parsed = parseCliArguments(arguments);
    if (!parsed.ok()) {
        Cli::fail(parsed.error + QStringLiteral("\nTry 'vantrel-cli --help'."));
        return CliExit::kUsage;
    }
    const CliOptions& options = parsed.options;
    switch (options.command) {
    case CliOptions::Command::Help:
        return Cli::reportWritten(Console::out(cliUsageText())) ? CliExit::kDone : CliExit::kFailed;
    case CliOptions::Command::Version:
        return Cli::reportWritten(Console::out(cliVersionText())) ? CliExit::kDone
                                                                  : CliExit::kFailed;
    default:
        break;
    }
    const CliCommand* command = cliCommand(options.command);
    if (!command)
        return CliExit::kUsage;
    return command->execute(options);
}

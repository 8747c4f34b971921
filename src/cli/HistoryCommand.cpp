// `history`: the tests and watches kept in the history, newest first.
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliReport.h"
#include "cli/CliShared.h"
#include "cli/Console.h"
#include "storage/HistoryStore.h"
#include "storage/WatchStore.h"

#include <QJsonDocument>

namespace {

CliParseResult parseHistory(const CliArguments& arguments, const QStringList& operands)
{
    CliParseResult result;
    CliOptions& options = result.options;
    options.command = CliOptions::Command::History;
    if (!operands.isEmpty()) {
        result.error = QStringLiteral("'history' takes no operand: '%1'").arg(operands.first());
        return result;
    }
    if (!readSinceOption(arguments, &options, &result.error))
        return result;
    options.json = arguments.json;
    return result;
}

int listHistory(const CliOptions& options)
{
    HistoryStore store;
    const QList<HistoryEntry> entries = store.list(options.since);
    if (const QString notice = store.takeNotice(); !notice.isEmpty())
        Cli::fail(QStringLiteral("warning: ") + notice);
    if (!store.errorMessage().isEmpty()) {
        Cli::fail(store.errorMessage());
        return CliExit::kFailed;
    }
    // The watches are kept beside the tests; a watches file that cannot be read costs the
    // watches, never the tests.
    WatchStore watchStore;
    const QList<WatchEntry> watches = watchStore.list(options.since, options.json);
    if (const QString notice = watchStore.takeNotice(); !notice.isEmpty())
        Cli::fail(QStringLiteral("warning: ") + notice);
    if (!watchStore.errorMessage().isEmpty())
        Cli::fail(QStringLiteral("warning: ") + watchStore.errorMessage());
    const QString text =
        options.json ? Console::jsonLine(QJsonDocument(CliReport::historyJson(entries, watches)))
        : entries.isEmpty() && watches.isEmpty()
            ? QStringLiteral("The history holds no test.\n")
            : CliReport::historyText(entries, Console::outputWidth(), watches);
    return Cli::reportWritten(Console::out(text)) ? CliExit::kDone : CliExit::kFailed;
}

} // namespace

const CliCommand kHistoryCommand{"history", CliOptions::Command::History,
                                 CliOption::Json | CliOption::Since, parseHistory, listHistory};

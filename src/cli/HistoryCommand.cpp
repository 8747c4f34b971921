// `history`: the tests and watches kept in the history, newest first.
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliReport.h"
#include "cli/CliShared.h"
#include "cli/Console.h"
#include "storage/HistoryStore.h"
#include "storage/WatchStore.h"

#include <QJsonDocument>
#include <QTimeZone>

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
    result.error = readSinceOption(arguments, &options);
    if (!result.ok())
        return result;
    options.json = arguments.given(kJsonOption);
    return result;
}

// Output in pieces of about this many characters: the history is written as it is read.
constexpr qsizetype kChunk = 64 * 1024;

// Standard output, written whenever a piece is full.
class ChunkedOutput {
public:
    bool add(const QString& text)
    {
        m_buffer += text;
        return m_buffer.size() < kChunk || flush();
    }
    bool flush()
    {
        const bool written = m_buffer.isEmpty() || Console::out(m_buffer);
        m_buffer.clear();
        m_ok = m_ok && written;
        return m_ok;
    }
    bool ok() const { return m_ok; }

private:
    QString m_buffer;
    bool m_ok = true;
};

// One item as a compact JSON text, without a line end.
QString jsonItem(const QJsonObject& object)
{
    return Console::jsonLine(QJsonDocument(object)).chopped(1);
}

// A watch with its minutes, written minute by minute: a month's watch is never held as one
// JSON document.
bool writeWatchJson(const WatchEntry& listed, WatchStore& store, ChunkedOutput& out)
{
    // The minutes are read for this watch alone, then let go.
    std::optional<WatchEntry> watch = store.entry(listed.id);
    if (!watch)
        watch = listed; // gone meanwhile, or unreadable: as listed, without minutes
    CliReport::writeHistoryWatchJson(*watch, [&out](const QString& piece) { out.add(piece); });
    return out.ok();
}

int listHistory(const CliOptions& options)
{
    HistoryStore store;
    // The watches are kept beside the tests; a watches file that cannot be read costs the
    // watches, never the tests. Listed without their minutes: a watch's come when it is
    // written.
    WatchStore watchStore;
    const QList<WatchEntry> watches = watchStore.list(options.since, false);
    const auto warnWatches = [&watchStore] {
        if (const QString notice = watchStore.takeNotice(); !notice.isEmpty())
            Cli::fail(QStringLiteral("warning: ") + notice);
        if (!watchStore.errorMessage().isEmpty())
            Cli::fail(QStringLiteral("warning: ") + watchStore.errorMessage());
    };
    const int width = Console::outputWidth();
    ChunkedOutput out;
    CliReport::HistoryColumns columns;
    bool writing = false; // the second pass: the first only measures the columns
    bool any = false;
    qsizetype nextWatch = 0;
    const auto item = [&](const QStringList& cells) {
        any = true;
        if (writing)
            out.add(columns.line(cells, width));
        else
            columns.measure(cells);
    };
    // Newest first, tests and watches by their start, a watch first when both started at once.
    const auto watchesFrom = [&](const QDateTime* started) {
        while (nextWatch < watches.size() &&
               (!started || watches.at(nextWatch).started >= *started)) {
            const WatchEntry& watch = watches.at(nextWatch++);
            if (!options.json) {
                item(CliReport::historyWatchRow(watch));
                continue;
            }
            out.add(any ? QStringLiteral(",") : QString());
            any = true;
            writeWatchJson(watch, watchStore, out);
        }
    };
    const QTimeZone local = QTimeZone::systemTimeZone();
    const auto pass = [&]() {
        nextWatch = 0;
        any = false;
        const auto each = [&](const HistoryEntry& entry) {
            watchesFrom(&entry.started);
            if (options.json) {
                out.add((any ? QStringLiteral(",") : QString()) +
                        jsonItem(CliReport::historyTestJson(entry)));
                any = true;
            } else {
                item(CliReport::historyRow(entry, local));
            }
            return out.ok();
        };
        // Measuring needs the columns before the outputs only: a figure's cell is no wider
        // than its header (a loss is at most "100.0%", a median under 100 s fits), and the
        // verdict, last, is not padded.
        const bool read =
            !options.json && !writing
                ? store.forEachBrief(options.since, each)
                : store.forEach(options.since, HistoryStore::Order::NewestFirst, false, each,
                                false);
        if (read)
            watchesFrom(nullptr);
        return read;
    };
    // A damaged file moved aside is said once, failure or not.
    const auto readFailed = [&store](bool read) {
        if (const QString notice = store.takeNotice(); !notice.isEmpty())
            Cli::fail(QStringLiteral("warning: ") + notice);
        if (read || store.errorMessage().isEmpty())
            return false;
        Cli::fail(store.errorMessage());
        return true;
    };
    if (options.json) {
        out.add(QStringLiteral("["));
        const bool read = pass();
        const bool failed = readFailed(read);
        warnWatches();
        if (failed)
            return CliExit::kFailed;
        out.add(QStringLiteral("]\n"));
        return Cli::reportWritten(out.flush()) ? CliExit::kDone : CliExit::kFailed;
    }
    // First the widths, then the lines: two reads of the history, one line held.
    const bool measured = pass();
    const bool failed = readFailed(measured);
    warnWatches();
    if (failed)
        return CliExit::kFailed;
    if (!any)
        return Cli::reportWritten(Console::out(QStringLiteral("The history holds no test.\n")))
                   ? CliExit::kDone
                   : CliExit::kFailed;
    writing = true;
    out.add(columns.line(CliReport::historyHeader(), width));
    if (readFailed(pass()))
        return CliExit::kFailed;
    return Cli::reportWritten(out.flush()) ? CliExit::kDone : CliExit::kFailed;
}

const CliUsageItem kHistoryUsage[] = {{&kSinceOption, "DATE"}, {&kJsonOption}};

} // namespace

constinit const CliCommand kHistoryCommand{
    "history",
    CliOptions::Command::History,
    "list the tests kept in the history, newest first: id, date and\n"
    "time, level, wired or Wi-Fi, LAN and Remote loss and median,\n"
    "verdict (every test 'run' completes is kept there), and the\n"
    "watches of the connection ('monitor --record')",
    kHistoryUsage,
    parseHistory,
    listHistory};

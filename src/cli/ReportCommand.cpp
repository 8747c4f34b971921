// `report`: a PDF of saved tests, kept ones and kept watches too, for the internet provider.
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliShared.h"
#include "cli/Console.h"
#include "report/ReportWriter.h"
#include "storage/HistoryStore.h"
#include "storage/WatchStore.h"
#include "watch/KeptWatch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

namespace {

// Gathers saved tests and watches from files, history ids and a start date, and writes them as one
// PDF. parseReport only checks the words and copies them into the options; writePdf loads the
// named sources in the order given, adds the period from --since, and calls writeReport once at
// the end. Two lists hold what is to be printed, while a third remembers the history ids already
// taken so that the period does not add them again. An output that clashes with a kept or source
// file gives kUsage, and a source or report that fails gives kFailed.
const QStringList kPaperWords = {QStringLiteral("a4"), QStringLiteral("letter")};

// The first check that fails sets the error and ends the parsing. `report --pdf out.pdf` stops at
// the missing source, and `report 12` passes that one and stops at the missing --pdf.
CliParseResult parseReport(const CliArguments& arguments, const QStringList& operands)
{
    CliParseResult result;
    CliOptions& options = result.options;
    options.command = CliOptions::Command::Report;
    if (operands.isEmpty() && !arguments.since) {
        result.error = QStringLiteral("'report' needs at least one test: a test data file, a "
                                      "history id or --since DATE");
        return result;
    }
    if (!readSinceOption(arguments, &options, &result.error))
        return result;
    if (!arguments.pdf) {
        result.error = QStringLiteral("'report' needs its output: --pdf OUT.pdf");
        return result;
    }
    if (arguments.paper) {
        // Compared in lower case, so A4 and a4 both pass, while the message quotes the word as it
        // was typed.
        const QString word = arguments.paper->toLower();
        if (!kPaperWords.contains(word)) {
            result.error = QStringLiteral("--paper '%1': choose %2")
                               .arg(*arguments.paper, kPaperWords.join(QStringLiteral(" or ")));
            return result;
        }
        options.paper = word;
    }
    options.sources = operands;
    options.pdfOutput = *arguments.pdf;
    return result;
}

// Every source is opened before anything is written: a source that fails leaves no report.
int writePdf(const CliOptions& options)
{
    const QString& output = options.pdfOutput;
    // The painter needs fonts, and fonts a GUI application (main makes one, offscreen).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        Cli::fail(QStringLiteral("report: no font system"));
        return CliExit::kFailed;
    }
    if (const QString clash = Cli::keptFileClash(output); !clash.isEmpty()) {
        Cli::fail(clash);
        return CliExit::kUsage;
    }
    QList<SavedTest> tests;
    QList<LoadedWatch> watches;
    HistoryStore store;
    WatchStore watchStore;
    const auto warn = [](const QString& notice) {
        if (!notice.isEmpty())
            Cli::fail(QStringLiteral("warning: ") + notice);
    };
    // Holds tests and watches alike, since they share one numbering; the --since part below looks
    // here before it adds an entry.
    QList<qint64> ids;
    for (const QString& source : options.sources) {
        // An existing file wins over an id: with a file named 12 in the current directory, `report
        // 12` opens that file, and without one it looks up history entry 12.
        if (!QFileInfo::exists(source) && Cli::isHistoryId(source)) {
            const qint64 id = source.toLongLong();
            OpenedTest opened = openSavedHistory(store, id);
            warn(opened.notice);
            // An id the tests do not hold may be a watch's: both come from one numbering.
            if (!opened.ok() && opened.missing) {
                const std::optional<WatchEntry> watch = watchStore.entry(id);
                warn(watchStore.takeNotice());
                if (watch) {
                    watches.append(WatchJson::loadWatch(*watch));
                    ids.append(id);
                    continue;
                }
                // Tells a store that could not be read from an id that is not there. Without this
                // check, a read error would fall through to the message below and be reported as
                // "no such test".
                if (!watchStore.errorMessage().isEmpty()) {
                    Cli::fail(watchStore.errorMessage());
                    return CliExit::kFailed;
                }
            }
            if (!opened.ok()) {
                Cli::fail(opened.missing ? QStringLiteral("history %1: no such test").arg(id)
                                         : opened.reason);
                return CliExit::kFailed;
            }
            // Set for tests named by id or file; those that --since adds keep what
            // savedFromHistory gave them.
            opened.test->picked = true;
            tests.append(std::move(*opened.test));
            ids.append(id);
            continue;
        }
        // Compared before the source is opened, because writing the report there would replace the
        // test data it is made from.
        if (Cli::isSameFile(output, source)) {
            Cli::fail(Cli::shown(output) +
                      QStringLiteral(": is one of the test data files; choose another output"));
            return CliExit::kUsage;
        }
        OpenedTest opened = openSavedFile(source);
        if (!opened.ok()) {
            Cli::fail(Cli::shown(source) + QStringLiteral(": ") + opened.reason);
            return CliExit::kFailed;
        }
        opened.test->picked = true;
        tests.append(std::move(*opened.test));
    }
    if (options.since) {
        // Oldest first, as a period reads, each entry read once through one open history;
        // a test named twice is reported once.
        const bool read = store.forEach(options.since, HistoryStore::Order::OldestFirst, true,
                                        [&](const HistoryEntry& entry) {
                                            // With `report 7 --since DATE` and test 7 inside the
                                            // period, 7 is already in ids, so it is skipped here
                                            // and keeps its place ahead of the period's tests.
                                            if (!ids.contains(entry.id))
                                                tests.append(savedFromHistory(entry));
                                            return true;
                                        });
        warn(store.takeNotice());
        if (!read) {
            Cli::fail(store.errorMessage());
            return CliExit::kFailed;
        }
        // The watches that started in the period, with their minutes for the timeline.
        const QList<WatchEntry> watched = watchStore.list(options.since, true);
        warn(watchStore.takeNotice());
        if (!watchStore.errorMessage().isEmpty()) {
            Cli::fail(watchStore.errorMessage());
            return CliExit::kFailed;
        }
        // Walked from the back, so the last entry is appended first. This matches the oldest-first
        // order of the tests as long as the list comes newest first.
        for (auto it = watched.crbegin(); it != watched.crend(); ++it) {
            if (!ids.contains(it->id))
                watches.append(WatchJson::loadWatch(*it));
        }
        // Checked only under --since: without it parseReport demands an operand, and each operand
        // either adds an entry or returns. One named source is enough to go on when the period
        // itself is empty.
        if (tests.isEmpty() && watches.isEmpty()) {
            Cli::fail(QStringLiteral("the history holds no test since %1")
                          .arg(options.since->toLocalTime().toString(Qt::ISODate)));
            return CliExit::kFailed;
        }
    }
    ReportOptions reportOptions;
    // An empty word means --paper was not given. The A4 fallback would matter only if kPaperWords
    // held a word that paperFromWord does not know, so the two must be kept in step.
    reportOptions.paper = options.paper.isEmpty()
                              ? paperForLocale(QLocale::system())
                              : paperFromWord(options.paper).value_or(QPageSize::A4);
    const ReportResult result = writeReport(output, tests, reportOptions, watches);
    if (!result.ok()) {
        Cli::fail(Cli::shown(output) + QStringLiteral(": ") + result.error);
        return CliExit::kFailed;
    }
    // On standard error, so that a script reading standard output gets nothing new.
    Console::err(QStringLiteral("Wrote %1 (%2)\n")
                     .arg(Cli::shown(QFileInfo(output).absoluteFilePath()),
                          result.pageCount == 1
                              ? QStringLiteral("1 page")
                              : QStringLiteral("%1 pages").arg(result.pageCount)));
    return CliExit::kDone;
}

} // namespace

const CliCommand kReportCommand{"report", CliOptions::Command::Report,
                                CliOption::Pdf | CliOption::Paper | CliOption::Since, parseReport,
                                writePdf};

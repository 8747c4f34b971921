// `compare`: one test beside another, with the differences.
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliReport.h"
#include "cli/CliShared.h"
#include "cli/Console.h"
#include "results/Comparison.h"
#include "storage/HistoryStore.h"

#include <QJsonDocument>

namespace {

// Accepts exactly two operands and keeps them as typed: whether each names a file or a history id
// is settled later by Cli::comparedTest. With any other number the result returns with its error
// set and no tests, so compareTwo can rely on both.
CliParseResult parseCompare(const CliArguments& arguments, const QStringList& operands)
{
    CliParseResult result;
    CliOptions& options = result.options;
    options.command = CliOptions::Command::Compare;
    if (operands.size() != 2) {
        // Too few and too many get their own message: one operand asks for two tests, three are
        // too many arguments.
        result.error = operands.size() < 2
                           ? QStringLiteral("'compare' needs two tests: test data files or "
                                            "history ids")
                           : QStringLiteral("'compare' takes two tests: too many arguments");
        return result;
    }
    options.tests = operands;
    options.json = arguments.given(kJsonOption);
    return result;
}

// Opens both tests before anything is printed, so a test that cannot be opened leaves standard
// output empty. The exit code is kDone only when the whole comparison was written.
int compareTwo(const CliOptions& options)
{
    HistoryStore store;
    std::optional<Cli::ComparedTest> first = Cli::comparedTest(options.tests.at(0), store);
    if (!first)
        return CliExit::kFailed;
    // Looked up only once the first test is open: when both are bad, just the first is reported.
    std::optional<Cli::ComparedTest> second = Cli::comparedTest(options.tests.at(1), store);
    if (!second)
        return CliExit::kFailed;
    Cli::noteUnreadable(first->shown.summary);
    Cli::noteUnreadable(second->shown.summary);
    // References into first and second, which must stay alive and unchanged until the output is
    // built.
    const Insight& a = first->shown.insight;
    const Insight& b = second->shown.insight;
    const Comparison comparison = compareTests(a, b);
    if (options.json) {
        const auto side = [](const Cli::ComparedTest& test, const Insight& insight) {
            QJsonObject object = CliReport::reportJson(test.shown.summary.text, insight,
                                                       Cli::contextPairs(test.shown.context));
            // Added after the report is built; insert() replaces a value already under that key,
            // so "source" is always the test's label.
            object.insert(QStringLiteral("source"), test.label);
            return object;
        };
        const QJsonObject object{{QStringLiteral("first"), side(*first, a)},
                                 {QStringLiteral("second"), side(*second, b)},
                                 {QStringLiteral("comparison"), comparisonJson(comparison)}};
        return Cli::reportWritten(Console::out(Console::jsonLine(QJsonDocument(object))))
                   ? CliExit::kDone
                   : CliExit::kFailed;
    }
    const auto report = [](const Cli::ComparedTest& test) {
        return CliReport::ComparedReport{test.label, test.shown.context.describe(),
                                         test.shown.summary.text};
    };
    return Cli::reportWritten(
               Console::out(CliReport::comparisonText(report(*first), report(*second), comparison)))
               ? CliExit::kDone
               : CliExit::kFailed;
}

// An operand has a name and no option, hence the null pointer; --json has an option and no value
// name.
const CliUsageItem kCompareUsage[] = {{nullptr, "A"}, {nullptr, "B"}, {&kJsonOption}};

} // namespace

constinit const CliCommand kCompareCommand{
    "compare",
    CliOptions::Command::Compare,
    "compare test B with test A, side by side with the differences;\n"
    "A and B are test data files or history ids",
    kCompareUsage,
    parseCompare,
    compareTwo};

#pragma once

#include "results/TestSummary.h"
#include "savedtest/SavedTest.h"

#include <QList>
#include <QString>

#include <optional>

class HistoryStore;

// What several commands of vantrel-cli share: messages, the way a test is opened and shown,
// and the checks that keep an output from replacing an input.
namespace Cli {

// A message on standard error, after the program's name.
void fail(const QString& message);
// A path as the user writes it.
QString shown(const QString& path);
// Says so when rows of the summary had to be guessed at.
void noteUnreadable(const TestSummary& summary);
// False, said on standard error, when the report could not be written.
bool reportWritten(bool written);

// The summary, the figures, the notes and the verdict, as text or as one JSON object.
bool printReport(const AnalysedTest& test, bool json, std::optional<bool> interrupted = {});
QList<std::pair<QString, QString>> contextPairs(const TestContext& context);

// A saved test as the window shows it after "Open data"; none (said) when it cannot be read.
std::optional<AnalysedTest> openTest(const QString& path);

// A test to compare, with the name it goes by in the comparison.
struct ComparedTest {
    QString label;
    AnalysedTest shown;
};

// A file when one is there by that name, else a history id; said clearly when neither.
std::optional<ComparedTest> comparedTest(const QString& argument, HistoryStore& store);

// Saves the test at path; false, said, when it could not.
bool saveTo(const QString& path, const SavedTest& test);
// Keeps the test in the history; a history that fails is a warning.
void recordInHistory(const SavedTest& test);

// One file under two names, through symbolic or hard links.
bool isSameFile(const QString& a, const QString& b);
// Why output must not be written: it is the history or the watches file; empty otherwise.
QString keptFileClash(const QString& output);
// A plain number that no file is named after: a history id.
bool isHistoryId(const QString& text);

} // namespace Cli

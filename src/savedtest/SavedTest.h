#pragma once

#include "engine/ConnectionTest.h"
#include "engine/LinkContext.h"
#include "results/Insight.h"
#include "results/LoadSummary.h"
#include "results/PathReading.h"
#include "results/TestSummary.h"
#include "storage/HistoryStore.h"
#include "storage/TestDataFile.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A test as it is kept: what a test data file or a history entry holds, and where it came
// from. Every front end opens, analyses, saves and records tests through this one type, so
// what a test says cannot differ between the window, the terminal and the report.
struct SavedTest {
    enum class Origin { Run, File, History };
    Origin origin = Origin::Run;
    QString path;         // a file's
    qint64 historyId = 0; // a history entry's

    QString lan; // the raw outputs, as dati keeps them
    QString wan;
    TestContext context;                                 // empty for files saved without one
    std::optional<TestDataFile::SavedLoad> load;         // a test under load's record
    std::optional<TestDataFile::SavedProvider> provider; // the provider's hop side, if kept
    std::optional<TestDataFile::SavedPath> wholePath;    // every hop to the remote host, if kept
    // How each run ended that did not run to its end; empty when all did (or the source
    // predates keeping it).
    QList<std::pair<ConnectionTest::Side, RunEnd>> runEnds;
    bool stopped = false; // the user ended it early (Stop, Ctrl+C)
    QString name;         // what to call it instead of label()'s own, when the caller knows better
    bool picked = false;  // named by the user for a report: a long period's report gives it its pages

    // How a list or a report names it: the name given, else the file's name, "History 12",
    // or "Test".
    QString label() const;
    // "File: monday.vnq", "History: test 12"; empty for a test run here.
    QString sourceText() const;
};

// A finished test (run here, or a test under load's pings) as it is kept. stopped: the user
// ended it early. load: a test under load's measurement.
SavedTest savedFromRun(const ConnectionTest& test, bool stopped,
                       const LoadMeasurement* load = nullptr);

// What opening a test gives: the test, or why not; a notice either way (a damaged history
// moved aside, a test under load's record that does not read).
struct OpenedTest {
    std::optional<SavedTest> test;
    QString error;  // the headline a dialog shows: "Error", "DB Error: ..."
    QString reason; // why, in plain words, without the source's name
    QString notice;
    bool missing = false; // the history has no test of that id (any more)
    bool ok() const { return test.has_value(); }
};

OpenedTest openSavedFile(const QString& path);
OpenedTest openSavedHistory(HistoryStore& store, qint64 id);
// A kept test read with its outputs (HistoryStore::forEach) as a saved test.
SavedTest savedFromHistory(const HistoryEntry& entry);

// Gives test the saved one: its outputs, context, provider side and run ends; it is then
// complete, as an opened file is.
void restoreSaved(const SavedTest& saved, ConnectionTest& test);

// A test with every figure the front ends show.
struct AnalysedTest {
    QString label;
    TestContext context;
    TestSummary summary;
    RunContext runs; // what the runs said beyond their rows
    Insight insight;
    std::optional<LoadResult> load; // when the record reads as a measurement
    // The whole path read against the remote host; no hops when the test has none.
    PathReading path;
    QString pathProblem; // why a test that looked for the path has none
    QList<double> lanTimes;         // when each row happened (seconds since 1970, NaN for none)
    QList<double> remoteTimes;
    QList<double> providerTimes; // the hop's rows', when the test pinged it
    bool picked = false; // as the saved test's
    // When the test ran: from its context, else from its rows' own times; invalid when
    // neither says.
    QDateTime started;
    QDateTime ended;
    // The one verdict every front end shows: for a test under load where the queue is (the
    // load's own test of the line), otherwise the two-sided verdict; empty when there is none.
    QString verdict() const { return load ? load->queueSentence : insight.verdict; }
};

// The figures of a test as it stands (run here, or a saved one restored): every front end's
// one analysis. The load's figures are the caller's to add.
AnalysedTest analyseRun(const ConnectionTest& test);
AnalysedTest analyseSaved(const SavedTest& saved);

// Writes the test to a test data file, every table it has.
TestDataFile::SaveResult saveTest(const QString& path, const SavedTest& saved);

// Keeps the test in the history, with its figures and verdict.
HistoryRecordResult recordTest(HistoryStore& store, const SavedTest& saved);

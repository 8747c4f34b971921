#pragma once

#include "engine/LinkContext.h"
#include "results/Insight.h"
#include "results/LoadSummary.h"
#include "results/TestSummary.h"
#include "storage/TestDataFile.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One test as a report takes it: what a test data file (or a history entry) keeps, nothing
// computed yet. A history entry fills the same fields: its two outputs, its context pairs
// through TestContext::fromPairs, its load tables if any, and a label of its own.
struct ReportTest {
    QString label;       // how the report names the test: a file name, a history id
    QString lan;         // the LAN output as saved (dati.lan)
    QString wan;         // the Remote output as saved (dati.wan)
    TestContext context; // interface, medium, signal, targets, level, start and end
    std::optional<TestDataFile::SavedLoad> load; // a test under load's record
    std::optional<TestDataFile::SavedProvider> provider; // the provider's hop side, if kept
};

// A test read from an opened test data file.
ReportTest reportTestFromFile(const QString& label, const TestDataFile::OpenResult& opened);

// A test with its figures, as the window and the terminal compute them: the saved outputs
// classified by the connection test, then summarize and analyzeSummary.
struct AnalysedTest {
    QString label;
    TestContext context;
    TestSummary summary;
    Insight insight;
    std::optional<LoadResult> load; // when the record reads as a measurement
    QList<double> lanTimes;         // when each row happened (seconds since 1970, NaN for none)
    QList<double> remoteTimes;
    // When the test ran: from its context, else from its rows' own times; invalid when
    // neither says.
    QDateTime started;
    QDateTime ended;
};

AnalysedTest analyseReportTest(const ReportTest& test);

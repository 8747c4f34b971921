#pragma once

#include "results/Insight.h"
#include "results/TestSummary.h"
#include "storage/HistoryStore.h"
#include "storage/TestDataFile.h"

#include <QList>
#include <QString>

#include <utility>

class ConnectionTest;

// A test's summary and figures, as the window and the terminal show them.
struct TestFigures {
    TestSummary summary;
    Insight insight;
};

// The figures of the test on show in test (live, or loaded from a file).
TestFigures testFigures(const ConnectionTest& test);

// The figures of a saved test (a file's or a history entry's texts and context), read as
// opening the file reads them.
TestFigures savedTestFigures(const QString& lan, const QString& wan,
                             const QList<std::pair<QString, QString>>& context);

// The provider's hop side as a test data file keeps it: the hop's output, or why none was
// found; none for a test that did not look for one.
std::optional<TestDataFile::SavedProvider> savedProvider(const ConnectionTest& test);
// Gives an opened test the provider's side its file kept (nothing for a file without one).
void restoreProvider(ConnectionTest& test, const std::optional<TestDataFile::SavedProvider>& saved);

// What the history keeps of a finished test: its context, both outputs, the figures and the
// verdict. stopped: the user ended it early. The window and vantrel-cli record with this.
HistoryRecord historyRecord(const ConnectionTest& test, bool stopped);

// The history's list as people read it, in the terminal and the window alike: "wired",
// "wifi" or a dash; a loss share or a dash for a side without figures; its median, a dash
// when the side has none.
QString historyMediumText(const HistoryEntry& entry);
QString historyLossText(const std::optional<double>& loss);
QString historyMedianText(const std::optional<double>& loss, const std::optional<double>& median);

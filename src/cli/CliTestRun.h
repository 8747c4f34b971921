#pragma once

#include "cli/ProgressLine.h"
#include "cli/SignalWatcher.h"
#include "savedtest/SavedTest.h"

#include <QString>

#include <functional>
#include <optional>

class ConnectionTest;

// How a test run from the terminal ended, as its exit code needs it.
struct CliTestEnd {
    bool saved = true;        // false: it was to be saved, and that failed
    int signal = 0;           // the signal that ended it; 0 when none is known
    bool printed = true;      // false: the report could not be written
    bool interrupted = false; // stopped before its end, by a signal or otherwise
    bool failed = false;      // a run could not start, or the test has no result
};

// The exit code of a test run: a lost file first, then the signal, which tells the caller
// more than an output it often closed too. A stop without a known signal counts as Ctrl+C.
int cliTestExitCode(const CliTestEnd& end);

// What `run` and `load` share around their test: signals, the checks before it, the
// progress line, and saving, keeping and printing after it.
class CliTestRun {
public:
    // uncaughtNote: said when Ctrl+C cannot be caught.
    explicit CliTestRun(const QString& uncaughtNote);

    CliTestRun(const CliTestRun&) = delete;
    CliTestRun& operator=(const CliTestRun&) = delete;

    SignalWatcher& watcher() { return m_watcher; }
    ProgressLine& progress() { return m_progress; }
    bool terminal() const { return m_terminal; }

    // Why the test cannot be saved at savePath, found before an hour of pinging instead of
    // after it; the exit code when it cannot, none to go on.
    std::optional<int> checkSave(const QString& savePath) const;
    // The gateway, unless only the remote side is pinged; the exit code when the test
    // cannot begin, none to go on.
    std::optional<int> findGateway(ConnectionTest& pings, bool remoteOnly) const;
    // The targets and how long it takes, on a terminal; extra follows the targets.
    void announce(const ConnectionTest& pings, bool remoteOnlyAsked,
                  const QString& extra = {}) const;

    // The signal that ended the test, 0 for none.
    static int caughtSignal();

    // Saves the test when savePath is given, keeps it in the history when asked, then
    // prints it: in this order, since the reader of standard output may be gone (`| tee`
    // ended by the same Ctrl+C), and that must not cost the test. Returns the exit code.
    int end(const SavedTest& test, const QString& savePath, bool keepInHistory, CliTestEnd ending,
            const std::function<bool()>& print) const;

private:
    SignalWatcher m_watcher;
    bool m_terminal;
    ProgressLine m_progress;
};

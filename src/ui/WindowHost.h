#pragma once

#include "ui/OnShow.h"

#include <QString>

class ConnectionTest;
class QWidget;
struct LoadResult;
struct SavedTest;

// What the main window's helpers (files, history, the test under load, the watch) ask of the
// window. They never reach into it: what is on show and what runs is in OnShow.
class WindowHost {
public:
    // The big status text while nothing runs.
    static QString pressStartText() { return QStringLiteral("Press Start button"); }

    // The window, as the parent of messages and of the windows the helpers open.
    virtual QWidget* hostWidget() = 0;
    // Asks before an action would throw a running test or watch away; true when none runs.
    virtual bool confirmStop(const QString& then, const QString& action) = 0;
    // A saved test (a file, a kept test) in place of whatever was on show, a running test
    // ended first; the window comes to the front.
    virtual void showSaved(const SavedTest& saved) = 0;
    // A test under load that has just ended, as it ran.
    virtual void showLoadResult(const SavedTest& saved, const LoadResult& result) = 0;
    // A kept watch; the window comes to the front.
    virtual void showWatch(qint64 id) = 0;
    // Ends whatever runs, without showing it.
    virtual void endRuns() = 0;
    // Clears what is on show and readies the live view and the bar for a run of count pings
    // (progressMaximum: the bar's end); activity is the run's.
    virtual void prepareRun(OnShow::Activity activity, int count, bool remoteOnly,
                            int progressMaximum) = 0;
    // A run ended or did not start: the live view goes and the controls come back.
    virtual void endRun() = 0;
    // The progress bar: its value (at most its end), and its busy state while a file is read.
    virtual void setProgress(int value) = 0;
    virtual void setProgressBusy(bool busy) = 0;
    // The big status text above the chart.
    virtual void setStatus(const QString& text) = 0;
    // The window's own test, with the targets found at start-up.
    virtual const ConnectionTest& windowTest() const = 0;
    virtual bool remoteOnlyAsked() const = 0;

protected:
    ~WindowHost() = default;
};

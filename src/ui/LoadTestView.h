#pragma once

#include "ui/PhaseBands.h"

#include <QList>
#include <QObject>

class Dialogs;
class LoadTest;
class OnShow;
class WindowHost;

// The window's side of a test under load: starting it, its status text while it runs, and
// showing its result when it ends.
class LoadTestView : public QObject {
    Q_OBJECT
public:
    LoadTestView(WindowHost& host, OnShow& onShow, Dialogs& dialogs, QObject* parent);
    ~LoadTestView() override;

    const LoadTest& test() const { return *m_test; }
    LoadTest& test() { return *m_test; }
    bool isRunning() const;
    // The phases so far while it runs, the current one up to now, as the live view shades
    // them; none before the pings start.
    QList<PhaseBands::Band> livePhases() const;

    // StartLoadTest: asks before throwing a running test away; without a server, asks for
    // one (kept for the next time) and starts nothing when none is given.
    void start();
    // Ends the test at once and shows what was measured.
    void stop();
    // Ends a running test without showing it (another action replaces it).
    void discard();

private:
    void showStatus();
    void finished();

    WindowHost& m_host;
    OnShow& m_onShow;
    Dialogs& m_dialogs;
    LoadTest* m_test;  // a child of this
    double m_rate = 0; // the load's throughput now, for the status text
    bool m_discarding = false;
};

#pragma once

#include "engine/LinkContext.h"
#include "engine/LiveSamples.h"
#include "engine/MyShellMBS.h"
#include "engine/OutputText.h"
#include "engine/PathTrace.h"
#include "engine/ProviderHop.h"
#include "engine/TestLevel.h"

#include "core/RunEnd.h"
#include "core/Side.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

// Whether a test is over: the rule every front end applies.
struct CompletionState {
    qsizetype remoteRows = 0;
    bool remoteRunEnded = false;  // the Remote run has completed (or failed to start)
    bool lanRunRunning = false;   // a LAN run of this test is still running
    bool openedFile = false;      // the rows come from an opened file
    bool providerPending = false; // the provider's hop is still looked up or pinged
    bool pathPending = false;     // the path is still traced, named or its hops pinged
};
bool isTestComplete(const CompletionState& state);

// One hop of the whole path as a test pinged it (or a file kept it): a gap has no address and
// no rows. Its rows went out about when Remote rows rowOffset onwards did.
struct PathHopResult {
    PathHop hop;
    QString name; // from local sources unless the path/names_online setting allows more
    QString output; // what its ping printed, as a file keeps it
    QStringList rows;
    int rowOffset = 0;
};

// One connection test, for every front end: the targets (the gateway lookup and the remote
// host), the level, the two ping runs with their output texts and result rows, the samples
// seen so far, the completion rule and the failure texts. Beside the LAN and Remote sides a
// test may have a third, the provider's first hop, looked up with tracepath when the test
// starts and pinged with the same count. The window, vantrel-cli and what
// comes next only show what it reports. It needs an event loop (QCoreApplication is enough).
//
// One object serves test after test: preparing a new test ends the runs of the one before.
class ConnectionTest : public QObject {
    Q_OBJECT
public:
    using Side = Sides::Side;

    // As long as the window waits for the routing tool.
    static constexpr int kGatewayTimeoutMs = 5000;

    explicit ConnectionTest(QObject* parent = nullptr);
    // Ends any ping still running.
    ~ConnectionTest() override;

    ConnectionTest(const ConnectionTest&) = delete;
    ConnectionTest& operator=(const ConnectionTest&) = delete;

    // Targets. The remote host starts as the program's; the gateway is empty until found.
    // Finding it keeps what the routing tool says. A default route without a gateway (a
    // point-to-point link) is found too, and leaves the gateway empty: the tests are then
    // remote-only, for the reason linkReason() gives. False without any default route.
    bool findGateway(int timeoutMs = kGatewayTimeoutMs);
    // "ppp0 has no gateway to ping" for a point-to-point default route; empty otherwise.
    QString linkReason() const;
    QString& gateway() { return m_gateway; }
    const QString& gateway() const { return m_gateway; }
    QString& remoteHost() { return m_remoteHost; }
    const QString& remoteHost() const { return m_remoteHost; }

    // The provider's hop being pinged; empty when the test has none (not looked up, not
    // found, remote-only, or a file saved without one).
    const QString& providerHop() const { return m_providerHop; }
    // Why the test has no provider's hop although it looked for one ("no hop beyond the
    // router answered"); empty otherwise.
    const QString& providerProblem() const { return m_providerProblem; }
    // Provider row i went out about when Remote row i + offset did: its run starts once the
    // hop is known.
    int providerRowOffset() const { return m_providerRowOffset; }
    bool hasProviderSide() const { return !m_providerHop.isEmpty(); }
    // Whether tests look for the provider's hop (the provider/hop setting, on by default).
    static bool providerHopWanted();

    // The whole path to the remote host, every hop pinged as the sides are: found with
    // tracepath when a test of a level with a LAN side starts (the path/hops setting; a timed
    // test has none), each hop's run
    // started as soon as its distance is settled; the remote host itself (reached) is not
    // pinged again, its rows are the Remote side's. Empty when the test has none, or no router
    // but the remote host answered.
    QList<PathHopResult> path() const;
    bool hasPath() const { return !m_path.empty(); }
    // Why a test that looked for the path has none; empty otherwise.
    const QString& pathProblem() const { return m_pathProblem; }
    static bool pathWanted();

    // A test is remote-only when it was asked to be, or when there is no gateway to ping.
    bool wouldBeRemoteOnly(bool remoteOnlyAsked) const;

    // A new test: ends the runs of the last one, clears its texts, rows and samples.
    void prepare(TestLevel level, bool remoteOnlyAsked);
    // A test of count requests every intervalMs instead of a level's one a second (the test
    // under load pings five times a second).
    void prepareTimed(int count, int intervalMs, bool remoteOnlyAsked);
    // Starts the runs of the prepared test, the LAN one first. A run that cannot start is
    // reported by startFailed before this returns; it completes from the event loop with no
    // rows, so the test still ends.
    void startRuns();
    // Both in one step, for front ends with nothing to show between them.
    void start(TestLevel level, bool remoteOnlyAsked);

    // A saved test instead of a running one: its runs end, the texts are the file's and
    // the rows come from them, and the test is complete at once.
    void loadSaved(const QString& lanText, const QString& remoteText,
                   const TestContext& context = {});
    // A saved test's provider side, after loadSaved: the hop, its output and row offset, or
    // the reason none was found (hop and text empty).
    void loadSavedProvider(const QString& hop, const QString& text, int rowOffset,
                           const QString& problem);
    // A saved test's path, after loadSaved: each hop's output gives its rows again.
    void loadSavedPath(const QList<PathHopResult>& hops, const QString& problem);
    // How a saved test's runs ended, after loadSaved, as its file or history entry kept it;
    // a side not named ran to its end (or its file does not say).
    void loadSavedRunEnd(Side side, const RunEnd& end);

    // Ends the pings now and keeps as rows what they had printed. After the end, it only
    // marks runs that a signal ended as stopped (the user's Ctrl+C reached them first).
    void interrupt();
    // Ends the pings (and the hop's lookup) and forgets them: nothing more is added.
    void endRuns();

    bool isComplete() const;
    // Samples of the runs read since the last call; whether any changed.
    bool updateLive();

    TestLevel level() const { return m_level; }
    int count() const { return m_timedCount > 0 ? m_timedCount : TestLevels::pings(m_level); }
    // Between requests; 0 for the tool's own one second.
    int intervalMs() const { return m_intervalMs; }
    bool isRemoteOnly() const { return m_remoteOnly; }
    bool isSaved() const { return m_saved; }
    // The running test has ended: complete by the rule, or interrupted.
    bool isFinished() const { return m_finished; }
    bool wasInterrupted() const { return m_interrupted; }
    bool anyStartFailed() const { return m_startFailed; }
    // The Remote output's line count, at most the ping count: what a progress bar shows.
    int progress() const;

    // The circumstances of the test on show: taken when its runs start, or read from its
    // file (empty for a file saved without them).
    const TestContext& testContext() const { return m_testContext; }

    // When each of a side's rows happened (seconds since 1970, NaN for none), as ping -D
    // printed it; empty for output without times (older files, other tools).
    QList<double> rowTimes(Side side) const;

    // How a side's run ended; Complete for a side that was not tested.
    RunEnd runEnd(Side side) const;
    // What the ping tool of a side said when it could not ping.
    ToolProblem toolProblem(Side side) const;
    // Sentences for the figures: a remote-only test's reason, runs that ended early.
    QStringList notes() const;
    // The notes and each side's tool problem, for the figures and the verdict.
    RunContext context() const;

    // The data stores of each side; the window's Risultato / ElencoDati / sh refer to them.
    OutputText& output(Side side) { return at(side).output; }
    const OutputText& output(Side side) const { return at(side).output; }
    QStringList& rows(Side side) { return at(side).rows; }
    const QStringList& rows(Side side) const { return at(side).rows; }
    std::unique_ptr<MyShellMBS>& run(Side side) { return at(side).run; }
    const LiveSamples& live(Side side) const { return at(side).live; }

    // Texts every front end shows.
    // "LAN", "Remote" or "Provider hop".
    static QString sideName(Side side);
    // "Lan gateway: G - Wan address: R", or the Remote part alone for a remote-only test;
    // "Remote test only: <link reason> - Wan address: R" without a gateway to ping.
    QString targetsText(bool remoteOnly) const;
    // "Please wait", with " - Remote test only" for a remote-only test.
    static QString waitText(bool remoteOnly);
    // For a run that could not start: "Failed to run -1 ping /n 100 10.0.0.1".
    static QString failureMessage(int code, int count, const QString& target);
    static QString noGatewayMessage();

Q_SIGNALS:
    // The Remote output grew: its line count, capped at the ping count.
    void progressChanged(int value, int maximum);
    void startFailed(const QString& message);
    // A run's process has ended and its rows are in.
    void runCompleted(ConnectionTest::Side side);
    // Once per test: it is complete by the rule, or was interrupted.
    void finished();

private:
    struct SideRun {
        OutputText output;
        QStringList rows;
        std::unique_ptr<MyShellMBS> run;
        LiveSamples live;
        bool cut = false;               // interrupt() cut it short
        std::optional<RunEnd> savedEnd; // of a saved test, when its file kept one
    };
    static constexpr std::array<Side, 3> kSides{Side::Lan, Side::Remote, Side::Provider};
    // A hop of the path: a side's run and texts, its place and name.
    struct HopRun {
        PathHop hop;
        QString name;
        int rowOffset = 0;
        SideRun side;
    };
    SideRun& at(Side side) { return m_sides[std::size_t(side)]; }
    const SideRun& at(Side side) const { return m_sides[std::size_t(side)]; }
    // Whether a side has a run of this test (or rows of a saved one).
    bool sideTested(Side side) const;
    void startProviderRun(const ProviderHopLookup& lookup);
    void startHopRun(const PathHop& hop);
    void pathTraced(const PathLookup& lookup);
    void hopNamed(const QString& address, const QString& name);
    // The hop at a distance, made (a gap until its run starts) when there is none yet.
    HopRun& hopAt(int distance);
    // The row in the Remote run about which a run starting now sends its first ping.
    int rowOffsetNow() const;
    // Ends a run now and makes rows of what it printed so far.
    void cutShort(SideRun& state);
    // Ends the path's lookup, names and runs, and forgets them.
    void forgetPath();
    // A run just ended: the test may be complete now.
    void checkEnd();

    // The flags and live samples of the test before; saved: what comes next is a file.
    void forgetLastTest(bool saved);
    std::unique_ptr<MyShellMBS> makeRun(Side side);
    std::unique_ptr<MyShellMBS> makeRun(SideRun& state);
    void runEnded(Side side);
    void finish(bool interrupted);

    QString m_gateway;
    QString m_linkDevice;  // of a default route without a gateway
    QString m_routeDevice; // of the default route, gateway or not
    TestContext m_testContext;
    QString m_remoteHost;
    TestLevel m_level = TestLevels::kDefault;
    int m_timedCount = 0; // of a timed test; 0 for a level's
    int m_intervalMs = 0;
    std::array<SideRun, 3> m_sides;
    ProviderHopFinder m_hopFinder;
    PathFinder m_pathFinder;
    HopNamer m_namer;
    std::vector<std::unique_ptr<HopRun>> m_path; // in order of distance, gaps included
    QString m_pathProblem;
    QString m_providerHop;
    QString m_providerProblem;
    int m_providerRowOffset = 0;
    qint64 m_remoteStartedMs = 0;
    bool m_remoteOnly = false;
    bool m_saved = false;
    bool m_startFailed = false;
    bool m_finished = false;
    bool m_interrupted = false;
};

#pragma once

#include "engine/ConnectionTest.h"
#include "load/CurlFetch.h"
#include "load/LoadGenerator.h"
#include "load/LoadSettings.h"
#include "load/NqConfig.h"
#include "results/LoadSummary.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The test under load, for every front end: it reads the server's configuration, then
// pings the gateway and the remote host five times a second through three phases (idle,
// download load, upload load) with a ConnectionTest, and loads the line with a
// LoadGenerator during the last two. The window and vantrel-cli follow its signals, as
// they follow a ConnectionTest's, and show result(). One object serves test after test.
class LoadTest : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 200;
    // After the load ends, the pings' last replies may still be in a draining queue.
    static constexpr int kGraceMs = 2000;
    static constexpr int kProgressMs = 250;

    explicit LoadTest(QObject* parent = nullptr);
    ~LoadTest() override;

    LoadTest(const LoadTest&) = delete;
    LoadTest& operator=(const LoadTest&) = delete;

    // The pings: set their targets here (findGateway, remoteHost) before start.
    ConnectionTest& pings() { return m_pings; }
    const ConnectionTest& pings() const { return m_pings; }

    // Starts a test with these settings. Returns why it cannot start (settings.problem, for
    // one): nothing has started then. Empty when it started: finished() always follows.
    QString start(const LoadSettings& settings, bool remoteOnlyAsked);
    // Ends the load and the pings at once; the result covers what was measured.
    void stop();

    bool isRunning() const { return m_state != State::Idle && m_state != State::Finished; }
    bool isFinished() const { return m_state == State::Finished; }
    // The phase now (Idle before the pings start).
    LoadPhase phase() const { return m_phase; }
    bool isLoading() const { return m_phase != LoadPhase::Idle && m_generator.isRunning(); }
    int elapsedMs() const;
    int totalMs() const { return m_settings.totalMs(); }
    // Why the test ended without measuring (the configuration could not be read, the pings
    // could not start); empty otherwise.
    const QString& failure() const { return m_failure; }
    const NqServer& server() const { return m_server; }

    const LoadMeasurement& measurement() const { return m_measurement; }
    // The figures of the test as it stands (complete once finished).
    LoadResult result() const;
    // A saved test under load: the outputs and the measurement as a file gives them.
    void loadSaved(const QString& lanText, const QString& remoteText,
                   const LoadMeasurement& measurement);

Q_SIGNALS:
    void progressChanged(int elapsedMs, int totalMs);
    void phaseChanged(LoadPhase phase);
    // The load's throughput over the last second.
    void throughputChanged(double bitsPerSecond, int connections);
    // A message for the user: the configuration could not be read, a ping could not start.
    void startFailed(const QString& message);
    // Once per test.
    void finished();

private:
    enum class State { Idle, Fetching, Pinging, Draining, Finished };

    void configFetched(const QByteArray& body, const QString& error);
    void beginPings();
    void nextPhase();
    void startLoad(LoadPhase phase);
    // Stops the load and closes the phase now running at the time now.
    void endPhase(qint64 nowMs);
    // Keeps the probes answered so far, on the test's clock.
    void keepProbes();
    void loadEndedByItself(bool budget, const QString& error);
    void endEarly();
    void pingsFinished();
    void fail(const QString& message);
    void finish();

    ConnectionTest m_pings;
    CurlFetch m_fetch;
    LoadGenerator m_generator;
    LoadSettings m_settings;
    NqServer m_server;
    LoadMeasurement m_measurement;
    QTimer m_phaseTimer;
    QTimer m_graceTimer;
    QTimer m_progressTimer;
    QElapsedTimer m_clock;
    State m_state = State::Idle;
    LoadPhase m_phase = LoadPhase::Idle;
    bool m_remoteOnlyAsked = false;
    bool m_saved = false;
    QString m_failure;
};

#pragma once

#include "results/LoadSummary.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class CurlLoad;

// Loads the line in one direction: parallel HTTP(S) transfers through libcurl's multi
// interface on a worker thread, GETs of a large download or POSTs of generated data. It
// starts with kStartConnections and adds kAddConnections each second while the throughput
// still grows, up to kMaxConnections. It stops at stop(), at its data budget, or when the
// server keeps failing. Needs an event loop; its signals come on the thread that made it.
class LoadGenerator : public QObject {
    Q_OBJECT
public:
    enum class Direction { Download, Upload };
    Q_ENUM(Direction)

    static constexpr int kStartConnections = 4;
    static constexpr int kAddConnections = 4;
    static constexpr int kMaxConnections = 16;
    // Throughput is sampled this often; decisions come once per interval.
    static constexpr int kSampleMs = 250;
    static constexpr int kIntervalMs = 1000;
    // A second that does not beat the best before it by this share has not grown: no more
    // connections are added.
    static constexpr double kGrowth = 0.05;
    // Capacity as the responsiveness draft measures it: the moving average of the last
    // kAverageIntervals intervals (its MAD), saturated once the last kAverageIntervals such
    // averages deviate from the newest by less than kStableDeviation (its SDT).
    static constexpr int kAverageIntervals = 4;
    static constexpr double kStableDeviation = 0.05;

    explicit LoadGenerator(QObject* parent = nullptr);
    // Ends the transfers and the worker.
    ~LoadGenerator() override;

    LoadGenerator(const LoadGenerator&) = delete;
    LoadGenerator& operator=(const LoadGenerator&) = delete;

    // Where the next runs send their responsiveness probes (the server's small object; empty:
    // none), the host they connect to (the test endpoint; empty: the addresses' own) and the
    // certificates they trust (empty: the system's).
    void setServer(const QUrl& probeUrl, const QString& connectTo, const QString& caFile);
    // Starts loading url; budgetBytes bounds the bytes moved (0 or less: none at all). Probes
    // run beside the load from its first interval on, at a rate its capacity allows.
    void start(Direction direction, const QUrl& url, qint64 budgetBytes);
    // Probes alone, at ResponsivenessRules::kIdleRoundsPerSecond: the idle line's figures.
    // They stop at budgetBytes (0 or less: none at all).
    void startProbes(qint64 budgetBytes);
    // The probes answered since the last call, their startMs on QElapsedTimer's clock
    // (msecsSinceReference), in the order answered.
    QList<ProbeTiming> takeProbes();
    // The bytes the probes of the last run received, headers and bodies.
    qint64 probeBytes() const;
    // The probes' bytes since the last call (in this run or the last): what a test adds up.
    qint64 takeProbeBytes();
    // Ends the transfers at once; figures() then holds the phase's figures.
    void stop();
    // Stops, and forgets the last run's figures: a phase that loads nothing has none.
    void clear();
    bool isRunning() const;

    // The figures so far, or of the last run once stopped.
    LoadFigures figures() const;

Q_SIGNALS:
    // Once per interval: the throughput of the last interval, in bits per second.
    void throughputChanged(double bitsPerSecond, int connections);
    // The worker stopped by itself: the budget was reached, or the server kept failing.
    void budgetReached();
    void failed(const QString& message);

private:
    void sample();
    // The capacity figure and saturation after each interval.
    void updateCapacity();

    std::unique_ptr<CurlLoad> m_load;
    QUrl m_probeUrl;
    QString m_connectTo;
    QString m_caFile;
    QList<ProbeTiming> m_probes; // taken from a run that has ended
    qint64 m_probeBytes = 0;
    qint64 m_probeBytesTaken = 0; // of this run's, by takeProbeBytes
    QTimer m_sampler;
    QElapsedTimer m_clock;
    LoadFigures m_figures;
    QList<double> m_rates;    // per interval, bits per second
    QList<double> m_averages; // per interval from the kAverageIntervals-th on
    qsizetype m_stableFrom = -1; // the first interval of the saturated stretch
    qint64 m_intervalStartBytes = 0;
    qint64 m_intervalStartMs = 0;
};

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
    // A second that does not beat the best before it by this share has not grown.
    static constexpr double kGrowth = 0.05;
    // Levelled off for this many intervals in a row: saturated.
    static constexpr int kStableIntervals = 2;

    explicit LoadGenerator(QObject* parent = nullptr);
    // Ends the transfers and the worker.
    ~LoadGenerator() override;

    LoadGenerator(const LoadGenerator&) = delete;
    LoadGenerator& operator=(const LoadGenerator&) = delete;

    // Starts loading url; budgetBytes bounds the bytes moved (0 or less: none at all).
    void start(Direction direction, const QUrl& url, qint64 budgetBytes);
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
    void workerEnded();

    std::unique_ptr<CurlLoad> m_load;
    QTimer m_sampler;
    QElapsedTimer m_clock;
    LoadFigures m_figures;
    QList<double> m_rates; // per interval, bits per second
    qint64 m_intervalStartBytes = 0;
    qint64 m_intervalStartMs = 0;
    int m_stable = 0;
};

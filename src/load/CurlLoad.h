#pragma once

#include "results/LoadSummary.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// The worker of LoadGenerator: one thread running a libcurl multi handle with a number of
// transfers that it keeps going (a finished one starts again), and responsiveness probes
// beside them at the rate the owner sets. Everything the other thread reads is atomic or
// behind a mutex; the owner polls end() to learn that it stopped by itself. Plain C++ apart
// from the Qt value types.
class CurlLoad {
public:
    enum class End { Running, Stopped, BudgetReached, Failed };

    struct Options {
        QUrl url;
        bool upload = false;
        qint64 budgetBytes = 0; // 0: no limit
        int connections = 4;    // 0: probes only
        QUrl probeUrl;          // the server's small object; empty: no probes
        QString connectTo;      // the host every connection goes to (the test endpoint), or empty
        QString caFile;         // the certificates to trust instead of the system's, or empty
    };

    // Starts the worker at once.
    explicit CurlLoad(const Options& options);
    // Stops and joins the worker.
    ~CurlLoad();

    CurlLoad(const CurlLoad&) = delete;
    CurlLoad& operator=(const CurlLoad&) = delete;

    void setConnections(int connections);
    // Probe rounds (one foreign and one self probe each) per second; 0 stops probing.
    void setProbeRate(double roundsPerSecond);
    // The probes answered since the last call; startMs is on the monotonic clock that
    // QElapsedTimer::msecsSinceReference() reads.
    std::vector<ProbeTiming> takeProbes();
    // Bytes the probes received, their answers' bodies and headers.
    qint64 probeBytes() const { return m_probeBytes.load(std::memory_order_relaxed); }
    void stop();
    // Stops and waits for the worker: the counts are final afterwards.
    void join();

    // Bytes handed over: received, or given to the system to send. Never beyond the budget
    // by more than what the connections' buffers held when it was reached.
    qint64 bytes() const { return m_bytes.load(std::memory_order_relaxed); }
    // Bytes that crossed the line: for uploads, those the server has acknowledged. What still
    // waits in curl's or the system's send buffers (megabytes on a slow link) does not count,
    // nor what was thrown away with a connection that closed before it was sent.
    qint64 moved() const
    {
        // A download's bytes have crossed the line when they arrive: no count to wait for.
        return m_options.upload ? m_moved.load(std::memory_order_relaxed)
                                : m_bytes.load(std::memory_order_relaxed);
    }
    int connections() const { return m_connections.load(std::memory_order_relaxed); }
    End end() const { return m_end.load(); }
    QString error() const;

    // Each connection's receive buffer in curl (its upload buffer is smaller): a budget
    // reached in the middle of one is overrun by at most this much per connection.
    static constexpr long kBufferBytes = 512 * 1024;
    // Bytes of generated data per upload request; a transfer that ends starts again.
    static constexpr qint64 kUploadRequestBytes = qint64(1) << 30;
    // Probes still waiting for their answer beyond this many: the next round waits.
    static constexpr int kMaxProbesInFlight = 64;
    // A probe not answered in this time is given up (a queue of seconds is measured still).
    static constexpr long kProbeTimeoutMs = 10000;
    // A probe's answer beyond these is no small object (a byte, as servers publish it): it is
    // cut off and counts as unanswered. What arrived counts, also against the budget: at most
    // kMaxProbeBytes a probe, the two limits and one of curl's reads beyond them.
    static constexpr qint64 kMaxProbeBodyBytes = 4 * 1024;
    static constexpr qint64 kMaxProbeHeaderBytes = 16 * 1024;
    static constexpr qint64 kMaxProbeBytes = kMaxProbeBodyBytes + kMaxProbeHeaderBytes + 16 * 1024;

private:
    struct Transfer;
    class LoadRequests;
    class ProbeRounds;
    void run();
    // Keeps the load going and the probe rounds coming until it stops, the budget is reached
    // or the server refuses the load.
    void transfer(LoadRequests& load, ProbeRounds& probes);
    // Lets an upload's last bytes that curl holds go out, for a second at most.
    void drain(LoadRequests& load, ProbeRounds& probes);
    void record(const ProbeTiming& probe);
    // The transfer a message (CURLMsg) says has finished; null for any other message.
    static Transfer* doneTransfer(void* message);
    // Sets the options every request shares: protocols, endpoint, certificates.
    void common(void* easy) const;
    void fail(const QString& message);
    // Bytes the budget still allows; 0 marks it reached.
    qint64 budgetLeft();

    static size_t received(char* data, size_t size, size_t count, void* transfer);
    static size_t probeReceived(char* data, size_t size, size_t count, void* transfer);
    static size_t probeHeader(char* data, size_t size, size_t count, void* transfer);
    static size_t supply(char* buffer, size_t size, size_t count, void* transfer);
    static int socketOptions(void* owner, long socket, int purpose);
    static int closeSocket(void* owner, long socket);

    Options m_options;
    std::atomic<qint64> m_bytes{0};
    std::atomic<qint64> m_moved{0};
    std::atomic<bool> m_budgetReached{false};
    qint64 m_discarded = 0; // upload bytes thrown away unsent; the worker's alone
    std::atomic<int> m_connections{0};
    std::atomic<int> m_wanted{0};
    std::atomic<bool> m_stop{false};
    std::atomic<End> m_end{End::Running};
    void* m_multi = nullptr; // CURLM, made before the worker and freed after it
    mutable std::mutex m_errorMutex;
    QString m_error;
    std::set<long> m_sockets; // open load connections; the worker's alone
    void* m_connectTo = nullptr; // curl_slist, freed after the worker
    std::atomic<double> m_probeRate{0};
    std::atomic<qint64> m_probeBytes{0};
    std::mutex m_probeMutex;
    std::vector<ProbeTiming> m_probes; // answered, not yet taken
    std::thread m_thread;
};

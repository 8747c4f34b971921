#include "load/LoadGenerator.h"

#include "load/CurlLoad.h"

#include <algorithm>
#include <cmath>

LoadGenerator::LoadGenerator(QObject* parent)
    : QObject(parent)
{
    m_sampler.setInterval(kSampleMs);
    connect(&m_sampler, &QTimer::timeout, this, &LoadGenerator::sample);
}

LoadGenerator::~LoadGenerator() = default;

void LoadGenerator::setServer(const QUrl& probeUrl, const QString& connectTo,
                              const QString& caFile)
{
    m_probeUrl = probeUrl;
    m_connectTo = connectTo;
    m_caFile = caFile;
}

void LoadGenerator::startProbes(qint64 budgetBytes)
{
    stop();
    m_figures = LoadFigures();
    m_probes.clear();
    m_probeBytes = 0;
    m_probeBytesTaken = 0;
    CurlLoad::Options options;
    options.connections = 0;
    options.budgetBytes = std::max<qint64>(budgetBytes, 1);
    options.probeUrl = m_probeUrl;
    options.connectTo = m_connectTo;
    options.caFile = m_caFile;
    m_clock.start();
    m_load = std::make_unique<CurlLoad>(options);
    m_load->setProbeRate(ResponsivenessRules::kIdleRoundsPerSecond);
}

QList<ProbeTiming> LoadGenerator::takeProbes()
{
    QList<ProbeTiming> probes;
    probes.swap(m_probes);
    if (m_load) {
        for (const ProbeTiming& probe : m_load->takeProbes())
            probes.append(probe);
    }
    return probes;
}

qint64 LoadGenerator::probeBytes() const
{
    return m_load ? m_load->probeBytes() : m_probeBytes;
}

qint64 LoadGenerator::takeProbeBytes()
{
    const qint64 all = probeBytes();
    const qint64 taken = std::max<qint64>(0, all - m_probeBytesTaken);
    m_probeBytesTaken = all;
    return taken;
}

void LoadGenerator::start(Direction direction, const QUrl& url, qint64 budgetBytes)
{
    stop();
    m_probes.clear();
    m_probeBytes = 0;
    m_probeBytesTaken = 0;
    m_figures = LoadFigures();
    m_figures.ran = true;
    m_rates.clear();
    m_averages.clear();
    m_stableFrom = -1;
    m_intervalStartBytes = 0;
    m_intervalStartMs = 0;
    CurlLoad::Options options;
    options.url = url;
    options.upload = direction == Direction::Upload;
    options.budgetBytes = std::max<qint64>(budgetBytes, 1);
    options.connections = kStartConnections;
    options.probeUrl = m_probeUrl;
    options.connectTo = m_connectTo;
    options.caFile = m_caFile;
    m_figures.connections = kStartConnections;
    m_clock.start();
    m_load = std::make_unique<CurlLoad>(options);
    m_sampler.start();
}

void LoadGenerator::stop()
{
    if (!m_load)
        return;
    m_sampler.stop();
    m_load->join(); // its last count of unsent bytes is final then
    for (const ProbeTiming& probe : m_load->takeProbes())
        m_probes.append(probe);
    m_probeBytes = m_load->probeBytes();
    m_figures.bytes = m_load->moved();
    m_figures.failed = m_load->end() == CurlLoad::End::Failed;
    m_load.reset();
    // A load shorter than one interval (a budget soon reached) still has a throughput.
    const double wholeRate =
        m_clock.isValid() && m_clock.elapsed() > 0
            ? double(m_figures.bytes) * 8.0 * 1000.0 / double(m_clock.elapsed())
            : 0.0;
    if (m_rates.isEmpty())
        m_figures.bitsPerSecond = wholeRate;
    // What at least half of the seconds reached: a burst that then stalls does not count.
    double sustained = wholeRate;
    if (!m_rates.isEmpty()) {
        QList<double> rates = m_rates;
        const auto lowerMedian = rates.begin() + (rates.size() - 1) / 2;
        std::nth_element(rates.begin(), lowerMedian, rates.end());
        sustained = *lowerMedian;
    }
    m_figures.notLoaded = !m_figures.failed && !loadsTheLine(sustained);

}

void LoadGenerator::clear()
{
    stop();
    m_figures = LoadFigures();
}

bool LoadGenerator::isRunning() const
{
    return m_load && m_load->end() == CurlLoad::End::Running;
}

LoadFigures LoadGenerator::figures() const
{
    LoadFigures figures = m_figures;
    if (m_load)
        figures.bytes = m_load->moved();
    return figures;
}

void LoadGenerator::sample()
{
    if (!m_load)
        return;
    const qint64 bytes = m_load->moved();
    m_figures.bytes = bytes;
    const CurlLoad::End end = m_load->end();
    if (end == CurlLoad::End::BudgetReached || end == CurlLoad::End::Failed) {
        const QString error = m_load->error();
        stop();
        if (end == CurlLoad::End::BudgetReached)
            Q_EMIT budgetReached();
        else
            Q_EMIT failed(error);
        return;
    }

    const qint64 now = m_clock.elapsed();
    if (now - m_intervalStartMs < kIntervalMs)
        return;
    const double rate =
        double(bytes - m_intervalStartBytes) * 8.0 * 1000.0 / double(now - m_intervalStartMs);
    m_intervalStartBytes = bytes;
    m_intervalStartMs = now;
    m_rates.append(rate);

    updateCapacity();
    m_load->setProbeRate(probeRoundsPerSecond(m_figures.bitsPerSecond));

    // Growing while a second beats every second before it by kGrowth.
    const qsizetype n = m_rates.size();
    const double best = n >= 2 ? *std::max_element(m_rates.cbegin(), m_rates.cend() - 1) : 0.0;
    const bool grew = n < 2 || rate > best * (1.0 + kGrowth);
    const int connections = m_load->connections();
    if (grew && connections > 0 && connections < kMaxConnections) {
        const int more = std::min(kMaxConnections, connections + kAddConnections);
        m_load->setConnections(more);
        m_figures.connections = std::max(m_figures.connections, more);
    }
    Q_EMIT throughputChanged(rate, std::max(connections, m_figures.connections));
}

void LoadGenerator::updateCapacity()
{
    const qsizetype n = m_rates.size();
    const auto mean = [&](qsizetype from) {
        double sum = 0;
        for (qsizetype i = from; i < n; ++i)
            sum += m_rates.at(i);
        return sum / double(n - from);
    };
    if (n < kAverageIntervals) {
        m_figures.bitsPerSecond = mean(0);
        return;
    }
    m_averages.append(mean(n - kAverageIntervals));
    if (m_stableFrom < 0 && m_averages.size() >= kAverageIntervals) {
        const qsizetype a = m_averages.size();
        double sum = 0;
        for (qsizetype i = a - kAverageIntervals; i < a; ++i)
            sum += m_averages.at(i);
        const double average = sum / kAverageIntervals;
        double squares = 0;
        for (qsizetype i = a - kAverageIntervals; i < a; ++i)
            squares += (m_averages.at(i) - average) * (m_averages.at(i) - average);
        const double deviation = std::sqrt(squares / kAverageIntervals);
        if (m_averages.last() > 0 && deviation < kStableDeviation * m_averages.last()) {
            // The stretch those averages cover: from the first interval of the oldest one.
            m_stableFrom = n - (2 * kAverageIntervals - 1);
            m_figures.saturated = true;
        }
    }
    // Over the whole stable stretch once saturated. Before, over every whole interval so far:
    // through a deep queue a second's figure swings far above the line's rate (a lost packet
    // holds back what came after it, which then arrives at once), and so may the newest four.
    // Never the best of such estimates, which is biased upwards.
    m_figures.bitsPerSecond = m_stableFrom >= 0 ? mean(m_stableFrom) : mean(0);
}

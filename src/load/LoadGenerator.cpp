#include "load/LoadGenerator.h"

#include "load/CurlLoad.h"

#include <algorithm>

LoadGenerator::LoadGenerator(QObject* parent)
    : QObject(parent)
{
    m_sampler.setInterval(kSampleMs);
    connect(&m_sampler, &QTimer::timeout, this, &LoadGenerator::sample);
}

LoadGenerator::~LoadGenerator() = default;

void LoadGenerator::start(Direction direction, const QUrl& url, qint64 budgetBytes)
{
    stop();
    m_figures = LoadFigures();
    m_figures.ran = true;
    m_rates.clear();
    m_stable = 0;
    m_intervalStartBytes = 0;
    m_intervalStartMs = 0;
    CurlLoad::Options options;
    options.url = url;
    options.upload = direction == Direction::Upload;
    options.budgetBytes = std::max<qint64>(budgetBytes, 1);
    options.connections = kStartConnections;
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

    // Two intervals smooth out a single slow second; the best such average is what was held.
    const qsizetype n = m_rates.size();
    const double average = n >= 2 ? (m_rates.at(n - 1) + m_rates.at(n - 2)) / 2 : rate;
    m_figures.bitsPerSecond = std::max(m_figures.bitsPerSecond, average);

    // Growing while a second beats every second before it by kGrowth.
    const double best = n >= 2 ? *std::max_element(m_rates.cbegin(), m_rates.cend() - 1) : 0.0;
    const bool grew = n < 2 || rate > best * (1.0 + kGrowth);
    m_stable = grew ? 0 : m_stable + 1;
    if (m_stable >= kStableIntervals)
        m_figures.saturated = true;
    const int connections = m_load->connections();
    if (grew && connections > 0 && connections < kMaxConnections) {
        const int more = std::min(kMaxConnections, connections + kAddConnections);
        m_load->setConnections(more);
        m_figures.connections = std::max(m_figures.connections, more);
    }
    Q_EMIT throughputChanged(rate, std::max(connections, m_figures.connections));
}

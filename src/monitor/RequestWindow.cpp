#include "monitor/RequestWindow.h"

#include "core/PingSample.h"

#include <QtGlobal>

RequestWindow::RequestWindow(qsizetype capacity)
    : m_ring(size_t(qMax<qsizetype>(1, capacity)))
{
}

void RequestWindow::add(qint64 run, qint64 sequence, double sample)
{
    m_ring[size_t(m_next)] = {run, sequence, sample};
    m_next = (m_next + 1) % capacity();
    m_count = qMin(m_count + 1, capacity());
}

RequestWindow::Settled RequestWindow::settle(qint64 run, qint64 sequence, double sample)
{
    // Late replies belong to recent requests: search from the newest back.
    for (qsizetype i = 1; i <= m_count; ++i) {
        Entry& entry = m_ring[size_t((m_next - i + capacity()) % capacity())];
        if (entry.run != run || entry.sequence != sequence)
            continue;
        if (entry.sample != kLossSample)
            return Settled::WasReply;
        entry.sample = sample;
        return Settled::WasLoss;
    }
    return Settled::Unknown;
}

QList<double> RequestWindow::samples() const
{
    QList<double> result;
    result.reserve(m_count);
    const qsizetype first = (m_next - m_count + capacity()) % capacity();
    for (qsizetype i = 0; i < m_count; ++i)
        result.append(m_ring[size_t((first + i) % capacity())].sample);
    return result;
}

#pragma once

#include <QList>

#include <vector>

// The outcomes of the last requests of one side, oldest first, in a ring of fixed size:
// a round trip in milliseconds or kLossSample. A request is known by its run and sequence
// number, so a late reply can still turn its loss into a round trip.
class RequestWindow {
public:
    enum class Settled { WasLoss, WasReply, Unknown };

    explicit RequestWindow(qsizetype capacity);

    void add(qint64 run, qint64 sequence, double sample);
    // A reply to a request already in the window: its loss becomes the round trip.
    Settled settle(qint64 run, qint64 sequence, double sample);

    QList<double> samples() const;
    qsizetype size() const { return m_count; }
    qsizetype capacity() const { return qsizetype(m_ring.size()); }

private:
    struct Entry {
        qint64 run = -1;
        qint64 sequence = -1;
        double sample = 0.0;
    };
    std::vector<Entry> m_ring;
    qsizetype m_next = 0; // where the next entry goes
    qsizetype m_count = 0;
};

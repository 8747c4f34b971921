#pragma once

#include "engine/ConnectionTest.h"

#include <QString>

#include <optional>

struct Insight;

// Where a monitor reports what it sees, as it sees it. The metrics layer is one; tests
// and benchmarks record. Calls come from the monitor's thread, one line at a time.
class MonitorSink {
public:
    using Side = ConnectionTest::Side;

    virtual ~MonitorSink() = default;

    // A side pings host now; ip is the address it pings (empty until the tool named it).
    virtual void targetChanged(Side side, const QString& host, const QString& ip) = 0;
    // The side pings nothing now (no gateway found).
    virtual void targetDropped(Side side) = 0;
    // count more requests were sent. When the newest of them was answered on its own line,
    // newestReplySeconds holds its time: both are counted in one step, so that nobody
    // reading the counts sees the reply without its request or the request without it.
    // newestSentMs: when the newest went out (UTC ms), by the tool's own time on its line
    // (iputils -D); none when the line had none, and then it is about now.
    virtual void requestsSent(Side side, qint64 count, std::optional<double> newestReplySeconds,
                              std::optional<qint64> newestSentMs = std::nullopt) = 0;
    // The first reply to a request, however late.
    virtual void replied(Side side, double seconds) = 0;
    // A reply to a request that had one already.
    virtual void duplicateReplied(Side side) = 0;
    virtual void pingRestarted(Side side) = 0;
    virtual void gatewayChanged() = 0;
    // The figures and verdict over the sliding window, once an interval.
    virtual void windowJudged(const Insight& insight) = 0;
};

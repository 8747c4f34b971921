/*
 * Adds up what a monitor tells its sink, one record per side, in public fields that a test reads
 * directly. Calls about a side reach its record through side(), and a request told together with
 * its reply time passes through replied() as well, so both ways of telling a reply end in the same
 * count. A new target resets only the dropped flag; the totals run on across targets.
 */
#pragma once

// A monitor sink that keeps what it was told, for tests to compare.

#include "monitor/MonitorSink.h"
#include "results/Insight.h"

#include <QString>

#include <optional>

class RecordingSink : public MonitorSink {
public:
    struct SideRecord {
        QString host;
        QString ip;
        bool dropped = false;
        qint64 requests = 0;
        qint64 replies = 0;
        qint64 duplicates = 0;
        qint64 restarts = 0;
        QList<double> replySeconds;
        QList<std::optional<qint64>> sentAtMs; // when each newest request went out, as told
    };

    SideRecord& side(Side s)
    {
        switch (s) {
        case Side::Lan:
            return lan;
        case Side::Remote:
            return remote;
        case Side::Provider:
            return provider;
        }
        return remote;
    }

    void targetChanged(Side s, const QString& host, const QString& ip) override
    {
        side(s).host = host;
        side(s).ip = ip;
        side(s).dropped = false;
    }
    // The host and ip last told stay readable after the drop.
    void targetDropped(Side s) override { side(s).dropped = true; }
    void requestsSent(Side s, qint64 count, std::optional<double> newestReplySeconds,
                      std::optional<qint64> sentAtMs = std::nullopt) override
    {
        side(s).requests += count;
        // One entry per call, not per request: a count of 3 adds 3 to requests but a single time
        // here.
        side(s).sentAtMs.append(sentAtMs);
        if (newestReplySeconds)
            replied(s, *newestReplySeconds);
    }
    void replied(Side s, double seconds) override
    {
        ++side(s).replies;
        side(s).replySeconds.append(seconds);
    }
    void duplicateReplied(Side s) override { ++side(s).duplicates; }
    void pingRestarted(Side s) override { ++side(s).restarts; }
    void gatewayChanged() override { ++gatewayChanges; }
    void windowJudged(const Insight& insight) override
    {
        ++judged;
        last = insight;
    }

    SideRecord lan;
    SideRecord remote;
    SideRecord provider;
    int gatewayChanges = 0;
    int judged = 0;
    Insight last;
};

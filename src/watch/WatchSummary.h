#pragma once

#include "watch/WatchRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// A watch as kept, beside its minutes: the whole period of each side, the episodes, gaps
// and network changes, the hosts pinged.
struct WatchSummary {
    double intervalSeconds = 1.0;
    std::array<QString, kWatchSides> hosts;                            // empty: not pinged
    std::array<std::optional<PeriodSideFigures>, kWatchSides> sides;   // none: no request
    QList<WatchEpisode> episodes; // oldest first; the last may still go on (no end)
    QList<WatchGap> gaps;
    QList<NetworkChange> networkChanges;
};

// A kept watch read back whole: what the window shows and the report prints.
struct LoadedWatch {
    qint64 id = 0;
    QDateTime started; // UTC
    QDateTime ended;   // invalid when it never wrote an end
    QString source;
    WatchSummary summary;
    QList<WatchMinute> minutes; // oldest first; minutes that do not read are left out
};

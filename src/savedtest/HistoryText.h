#pragma once

#include "storage/HistoryStore.h"
#include "storage/WatchStore.h"

#include <QString>

#include <optional>

// The history's list as people read it, in the terminal and the window alike: "wired",
// "wifi" or a dash; a loss share or a dash for a side without figures; its median, a dash
// when the side has none.
QString historyMediumText(const HistoryEntry& entry);
QString historyLossText(const std::optional<double>& loss);
QString historyMedianText(const std::optional<double>& loss, const std::optional<double>& median);

// A side of a kept watch over its whole period, read from its summary: both none for a side
// it did not ping.
struct WatchSideText {
    std::optional<double> lossPercent;
    std::optional<double> medianMs;
};
// sideKey: "lan", "remote" or "provider", as the summary names the sides.
WatchSideText watchSideFigures(const WatchEntry& watch, const QString& sideKey);
// A watch's line in the history's list: how long it watched and what it found ("Watched
// 3 h 5 min; 2 episodes of trouble, the longest from 20:14 (41 min): ...").
QString watchVerdictText(const WatchEntry& watch);

#pragma once

#include "storage/HistoryStore.h"

#include <QString>

#include <optional>

// The history's list as people read it, in the terminal and the window alike: "wired",
// "wifi" or a dash; a loss share or a dash for a side without figures; its median, a dash
// when the side has none.
QString historyMediumText(const HistoryEntry& entry);
QString historyLossText(const std::optional<double>& loss);
QString historyMedianText(const std::optional<double>& loss, const std::optional<double>& median);

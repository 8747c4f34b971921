#pragma once

#include "watch/WatchRecord.h"
#include "watch/WatchSummary.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A watch as the history keeps it and as readers are given it, to JSON, CSV and back: pure
// data, no store.
namespace WatchJson {

// Marks a summary whose episodes come from its minutes (EpisodeBuilder); older builds ignore it.
inline constexpr char kEpisodeRuleKey[] = "episodes_from";
inline constexpr char kEpisodeRule[] = "minutes";

// "lan", "remote", "provider": the keys of the sides.
QString sideKey(WatchSide side);

// A watch's summary as it is kept and reported: snake_case, times as ISO 8601 UTC.
QJsonObject summaryJson(const WatchSummary& summary);
// A minute's sides as kept: [requests, losses, median, p5, p95, min, max] or null, per side.
QByteArray minuteSidesBytes(const WatchMinute& minute);
// A kept minute, read back; none when its bytes do not read as one, or when it starts
// outside the sane span below.
std::optional<WatchMinute> minuteFromBytes(qint64 startMs, const QByteArray& sides);
// The span a kept time must lie in to be read: 1970 to 2200. Beyond it a crafted or damaged
// file speaks, and every view that counts minutes or ticks across it would run for ever.
inline constexpr qint64 kEarliestMs = 0;
inline constexpr qint64 kLatestMs = 7'258'118'400'000; // 2200-01-01T00:00:00Z
bool saneTimeMs(qint64 ms);
// A minute kept before and the same minute written again, as the store merges them: the two
// read and merged (mergeMinutes); where one does not read, the other as it is.
QByteArray mergeMinuteBytes(const QByteArray& kept, const QByteArray& added);
// A minute for a reader: {"start": ..., "lan": {...} or null, ...}.
QJsonObject minuteJson(const WatchMinute& minute);
// The minutes as CSV for a spreadsheet, a row per minute and side that pinged:
// minute,side,requests,losses,loss_percent,median_ms,p5_ms,p95_ms,min_ms,max_ms (the
// minute's start in ISO 8601 UTC; a figure without a reply left empty).
QString minutesCsv(const QList<WatchMinute>& minutes);
// A kept summary, read back leniently: what does not read is left out (an episode of a kind
// this build does not know, a side whose figures are not numbers), never the whole.
WatchSummary summaryFromJson(const QByteArray& json);

} // namespace WatchJson

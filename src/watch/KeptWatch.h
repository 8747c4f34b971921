#pragma once

#include "storage/WatchStore.h"
#include "watch/WatchSummary.h"

// A watch's entry as the store hands it out, read back for the window, the History window
// and the report.
namespace WatchJson {

// Episodes kept by an older build (of a ten-minute verdict) are recomputed from the minutes.
LoadedWatch loadWatch(const WatchEntry& entry);
// The entry as this build tells its episodes: one kept by an older build, with its minutes,
// gets its episodes recomputed from them; any other comes back as it is.
WatchEntry withMinuteEpisodes(const WatchEntry& entry);

} // namespace WatchJson

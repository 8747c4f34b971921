/*
 * Turns a stored watch entry into a LoadedWatch, and replaces episodes that were kept under
 * another rule with ones recomputed from the minutes. Both functions compare the rule name in the
 * summary's JSON with the current one; withMinuteEpisodes takes the new episodes from loadWatch
 * and writes them back into the JSON.
 */
#include "watch/KeptWatch.h"

#include "watch/EpisodeBuilder.h"
#include "watch/WatchJson.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace WatchJson {

LoadedWatch loadWatch(const WatchEntry& entry)
{
    LoadedWatch watch;
    watch.id = entry.id;
    // A time outside the accepted range becomes an invalid QDateTime, the same as a missing one.
    const auto sane = [](const QDateTime& time) {
        return time.isValid() && saneTimeMs(time.toMSecsSinceEpoch()) ? time : QDateTime();
    };
    watch.started = sane(entry.started);
    watch.ended = sane(entry.ended);
    watch.source = entry.source;
    watch.summary = summaryFromJson(entry.summary);
    for (const WatchMinuteRow& row : entry.minutes) {
        // A row that cannot be read is dropped and the rest of the watch is kept.
        if (const std::optional<WatchMinute> minute = minuteFromBytes(row.startMs, row.sides))
            watch.minutes.append(*minute);
    }
    // An older build kept episodes of its ten-minute verdict: the minutes tell them again.
    const QJsonObject object = QJsonDocument::fromJson(entry.summary).object();
    // A missing key reads as an empty string and so counts as another rule.
    if (object.value(QLatin1String(kEpisodeRuleKey)).toString() != QLatin1String(kEpisodeRule) && !watch.minutes.isEmpty())
        watch.summary.episodes = EpisodeBuilder::episodesOf(watch.minutes, watch.summary.gaps, true);
    return watch;
}

WatchEntry withMinuteEpisodes(const WatchEntry& entry)
{
    const QJsonObject object = QJsonDocument::fromJson(entry.summary).object();
    if (object.value(QLatin1String(kEpisodeRuleKey)).toString() == QLatin1String(kEpisodeRule) || entry.minutes.isEmpty())
        return entry;
    QJsonObject summary = object;
    const QJsonObject recomputed = summaryJson(loadWatch(entry).summary);
    // Only these two keys change, so the rest of the stored summary survives as it was. With the
    // rule name written, a second call returns the entry untouched.
    summary.insert(QStringLiteral("episodes"), recomputed.value(QStringLiteral("episodes")));
    summary.insert(QLatin1String(kEpisodeRuleKey), QLatin1String(kEpisodeRule));
    WatchEntry got = entry;
    got.summary = QJsonDocument(summary).toJson(QJsonDocument::Compact);
    return got;
}

} // namespace WatchJson

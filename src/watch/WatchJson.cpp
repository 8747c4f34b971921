/*
 * Turns a watch's summary and minutes into JSON and CSV, and reads the summary and the kept
 * minutes back. The summary is an object with named keys, while a kept minute is a bare array read
 * by position, so its writer and reader must change together. What is read passes the same small
 * checks for counts, figures and times. A kept minute with one faulty field is refused whole,
 * whereas a summary loses only the faulty entry. The keyed minute and the CSV are output only, and
 * no state is held between calls.
 */
#include "watch/WatchJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <array>
#include <cmath>
#include <utility>

namespace {

// Length of one side's array in a kept minute. It must match what minuteSidesBytes appends and the
// indexes minuteFromBytes reads; another length makes the minute unreadable.
constexpr int kMinuteFields = 7;
// Order in which sides are looked up by key and CSV rows are written. The kept minute's array
// follows the index in minute.sides instead, so reordering this list does not touch stored bytes.
constexpr std::array<WatchSide, kWatchSides> kWatchSideOrder{WatchSide::Lan, WatchSide::Remote,
                                                             WatchSide::Provider};

// Writes null for a missing figure, so that no reply stays distinct from a round trip of 0 ms.
QJsonValue optionalJson(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Milliseconds are kept and the zone is UTC, so 0 becomes "1970-01-01T00:00:00.000Z" wherever it
// is written; timeMs parses this same format.
QString timeJson(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject periodJson(const PeriodSideFigures& f)
{
    return QJsonObject{{QStringLiteral("requests"), f.requests},
                       {QStringLiteral("losses"), f.losses},
                       {QStringLiteral("loss_percent"), f.lossPercent},
                       {QStringLiteral("median_ms"), optionalJson(f.medianMs)},
                       {QStringLiteral("p5_ms"), optionalJson(f.p5Ms)},
                       {QStringLiteral("p95_ms"), optionalJson(f.p95Ms)},
                       {QStringLiteral("min_ms"), optionalJson(f.minMs)},
                       {QStringLiteral("max_ms"), optionalJson(f.maxMs)}};
}

QJsonObject minuteSideJson(const MinuteSideFigures& f)
{
    return QJsonObject{{QStringLiteral("requests"), f.requests},
                       {QStringLiteral("losses"), f.losses},
                       {QStringLiteral("median_ms"), optionalJson(f.medianMs)},
                       {QStringLiteral("p5_ms"), optionalJson(f.p5Ms)},
                       {QStringLiteral("p95_ms"), optionalJson(f.p95Ms)},
                       {QStringLiteral("min_ms"), optionalJson(f.minMs)},
                       {QStringLiteral("max_ms"), optionalJson(f.maxMs)}};
}

// A kept number that must be a finite figure, or absent (null).
bool readOptional(const QJsonValue& value, std::optional<double>* out)
{
    // Only an explicit null means absent. A missing key or array element is undefined, not null,
    // and fails the number test below.
    if (value.isNull()) {
        out->reset();
        return true;
    }
    // Figures are durations or percentages, so a negative one is refused. On failure *out keeps
    // its earlier value.
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < 0)
        return false;
    *out = value.toDouble();
    return true;
}

// Reads a whole, non-negative count: 12 passes, while 12.5, -1 and "12" fail and leave *out alone.
bool readCount(const QJsonValue& value, qint64* out)
{
    const double d = value.toDouble(-1);
    // The bound of 1e15 lies below 2^53, about 9e15, up to which a double holds every whole number
    // exactly, so the cast to qint64 neither rounds nor overflows.
    if (!value.isDouble() || d < 0 || d > 1e15 || d != std::floor(d))
        return false;
    *out = qint64(d);
    return true;
}

} // namespace

namespace WatchJson {

// Writers and readers both take their keys from here, so changing a string would leave sides
// already kept under the old key unread.
QString sideKey(WatchSide side)
{
    switch (side) {
    case WatchSide::Lan:
        return QStringLiteral("lan");
    case WatchSide::Remote:
        return QStringLiteral("remote");
    case WatchSide::Provider:
        return QStringLiteral("provider");
    }
    // Reached only by a value outside the enumerators; the key is then empty.
    return {};
}

QJsonObject summaryJson(const WatchSummary& summary)
{
    QJsonObject hosts;
    QJsonObject sides;
    for (const WatchSide side : kWatchSideOrder) {
        const std::size_t i = std::size_t(side);
        // An empty host is written as null and comes back as an empty string, since toString() on
        // null gives one.
        hosts.insert(sideKey(side), summary.hosts[i].isEmpty() ? QJsonValue(QJsonValue::Null)
                                                               : QJsonValue(summary.hosts[i]));
        sides.insert(sideKey(side), summary.sides[i] ? QJsonValue(periodJson(*summary.sides[i]))
                                                     : QJsonValue(QJsonValue::Null));
    }
    QJsonArray episodes;
    for (const WatchEpisode& e : summary.episodes) {
        QJsonObject worst;
        for (const WatchSide side : kWatchSideOrder) {
            const EpisodeSideWorst& w = e.side(side);
            // A side without a worst loss figure is left out of "worst" altogether, its median
            // included; the reader then leaves that side at its defaults.
            if (!w.lossPercent)
                continue;
            QJsonObject figures{{QStringLiteral("loss_percent"), *w.lossPercent},
                                {QStringLiteral("median_ms"), optionalJson(w.medianMs)}};
            // Counts are written only when there are any, so a reader can tell a percentage with
            // counts behind it from one without.
            if (w.requests > 0) {
                figures.insert(QStringLiteral("requests"), w.requests);
                figures.insert(QStringLiteral("losses"), w.losses);
            }
            worst.insert(sideKey(side), figures);
        }
        QJsonObject episode{
            {QStringLiteral("start"), timeJson(e.startMs)},
            {QStringLiteral("end"), e.endMs ? QJsonValue(timeJson(*e.endMs)) : QJsonValue()},
            {QStringLiteral("verdict_kind"), verdictKindName(e.kind)},
            {QStringLiteral("verdict"), e.sentence},
            {QStringLiteral("worst"), worst}};
        // Left out at zero, which is also what summaryFromJson assumes when the key is absent.
        if (e.badMinutes > 0)
            episode.insert(QStringLiteral("bad_minutes"), e.badMinutes);
        // Needed only while the episode is open and its trouble reaches past the start. Otherwise
        // the reader derives the same moment: the end of a closed episode, the start of an open
        // one.
        if (!e.endMs && e.troubleEndMs > e.startMs)
            episode.insert(QStringLiteral("trouble_until"), timeJson(e.troubleEndMs));
        episodes.append(episode);
    }
    QJsonArray gaps;
    for (const WatchGap& g : summary.gaps) {
        gaps.append(QJsonObject{{QStringLiteral("start"), timeJson(g.startMs)},
                                {QStringLiteral("end"), timeJson(g.endMs)},
                                {QStringLiteral("reason"), gapReasonName(g.reason)}});
    }
    QJsonArray changes;
    for (const NetworkChange& c : summary.networkChanges) {
        changes.append(QJsonObject{{QStringLiteral("time"), timeJson(c.timeMs)},
                                   {QStringLiteral("old_gateway"), c.oldGateway},
                                   {QStringLiteral("new_gateway"), c.newGateway}});
    }
    return QJsonObject{{QStringLiteral("interval_seconds"), summary.intervalSeconds},
                       {QLatin1String(kEpisodeRuleKey), QLatin1String(kEpisodeRule)},
                       {QStringLiteral("hosts"), hosts},
                       {QStringLiteral("sides"), sides},
                       {QStringLiteral("episodes"), episodes},
                       {QStringLiteral("gaps"), gaps},
                       {QStringLiteral("network_changes"), changes}};
}

// Each side takes one place in the array, null included, because the reader knows a side only by
// its index. Dropping an idle side would shift the following ones.
QByteArray minuteSidesBytes(const WatchMinute& minute)
{
    QJsonArray sides;
    for (const MinuteSideFigures& f : minute.sides) {
        // A side that sent nothing has no figures to keep; on reading, null leaves it at its
        // defaults.
        if (f.requests == 0) {
            sides.append(QJsonValue(QJsonValue::Null));
            continue;
        }
        sides.append(QJsonArray{f.requests, f.losses, optionalJson(f.medianMs),
                                optionalJson(f.p5Ms), optionalJson(f.p95Ms),
                                optionalJson(f.minMs), optionalJson(f.maxMs)});
    }
    return QJsonDocument(sides).toJson(QJsonDocument::Compact);
}

// Both ends belong to the span, so 0 itself is accepted; mergeMinuteBytes relies on that.
bool saneTimeMs(qint64 ms)
{
    return ms >= kEarliestMs && ms <= kLatestMs;
}

QByteArray mergeMinuteBytes(const QByteArray& kept, const QByteArray& added)
{
    // The bytes hold no start time, so 0 stands in for it. It passes saneTimeMs, and the merged
    // start is dropped again when only the sides are written back.
    const std::optional<WatchMinute> a = minuteFromBytes(0, kept);
    const std::optional<WatchMinute> b = minuteFromBytes(0, added);
    // When neither reads, the kept bytes stay, so an unreadable addition never replaces what is
    // there.
    if (!a)
        return b ? added : kept;
    if (!b)
        return kept;
    return minuteSidesBytes(mergeMinutes(*a, *b));
}

std::optional<WatchMinute> minuteFromBytes(qint64 startMs, const QByteArray& bytes)
{
    // Checked before parsing, so a time out of range costs no work and never reaches a caller as a
    // minute.
    if (!saneTimeMs(startMs))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonArray sides = document.array();
    // array() gives an empty array for bytes that are not valid JSON or hold an object, so both
    // end here, as does a wrong number of sides.
    if (!document.isArray() || sides.size() != qsizetype(kWatchSides))
        return std::nullopt;
    WatchMinute minute;
    minute.startMs = startMs;
    for (std::size_t i = 0; i < kWatchSides; ++i) {
        const QJsonValue value = sides.at(qsizetype(i));
        if (value.isNull())
            continue;
        const QJsonArray f = value.toArray();
        MinuteSideFigures& side = minute.sides[i];
        // The length is tested first, then the fields in the order minuteSidesBytes wrote them.
        // More losses than requests, such as [2, 10, ...], refuses the whole minute, not just this
        // side.
        if (f.size() != kMinuteFields || !readCount(f.at(0), &side.requests) ||
            !readCount(f.at(1), &side.losses) || side.losses > side.requests ||
            !readOptional(f.at(2), &side.medianMs) || !readOptional(f.at(3), &side.p5Ms) ||
            !readOptional(f.at(4), &side.p95Ms) || !readOptional(f.at(5), &side.minMs) ||
            !readOptional(f.at(6), &side.maxMs))
            return std::nullopt;
        // Extremes the wrong way round are no minute's.
        if (side.minMs && side.maxMs && *side.minMs > *side.maxMs)
            return std::nullopt;
    }
    return minute;
}

namespace {

// A value that is no string parses as an empty one and so is no time; null, a malformed date and a
// time outside the sane span all come out as none.
std::optional<qint64> timeMs(const QJsonValue& value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid() || !saneTimeMs(time.toMSecsSinceEpoch()))
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

// Folds absent, null and malformed into none, where minuteFromBytes tells a bad figure apart and
// refuses the minute.
std::optional<double> figure(const QJsonObject& object, const char* key)
{
    std::optional<double> value;
    if (!readOptional(object.value(QLatin1String(key)), &value))
        return std::nullopt;
    return value;
}

} // namespace

WatchSummary summaryFromJson(const QByteArray& json)
{
    WatchSummary summary;
    // Bytes that do not parse give an empty object; the loops below then find nothing and the
    // result is a summary with an interval of 1 second.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const double interval = object.value(QStringLiteral("interval_seconds")).toDouble(1.0);
    // Zero, negative or non-finite intervals fall back to 1 second, so whoever divides by the
    // interval gets a positive number.
    summary.intervalSeconds = std::isfinite(interval) && interval > 0 ? interval : 1.0;
    const QJsonObject hosts = object.value(QStringLiteral("hosts")).toObject();
    const QJsonObject sides = object.value(QStringLiteral("sides")).toObject();
    for (const WatchSide side : kWatchSideOrder) {
        const std::size_t i = std::size_t(side);
        summary.hosts[i] = hosts.value(sideKey(side)).toString();
        const QJsonObject f = sides.value(sideKey(side)).toObject();
        PeriodSideFigures p;
        // Without two consistent counts the side stays unset, even if its medians would read.
        if (f.isEmpty() || !readCount(f.value(QStringLiteral("requests")), &p.requests) ||
            !readCount(f.value(QStringLiteral("losses")), &p.losses) || p.losses > p.requests)
            continue;
        // Computed from the counts, not read from "loss_percent", so the two cannot disagree: 3
        // lost of 120 gives 2.5. No requests gives 0 instead of a division by zero.
        p.lossPercent = p.requests > 0 ? 100.0 * double(p.losses) / double(p.requests) : 0.0;
        p.medianMs = figure(f, "median_ms");
        p.p5Ms = figure(f, "p5_ms");
        p.p95Ms = figure(f, "p95_ms");
        p.minMs = figure(f, "min_ms");
        p.maxMs = figure(f, "max_ms");
        summary.sides[i] = p;
    }
    for (const QJsonValue& value : object.value(QStringLiteral("episodes")).toArray()) {
        const QJsonObject e = value.toObject();
        const std::optional<qint64> start = timeMs(e.value(QStringLiteral("start")));
        const std::optional<VerdictKind> kind =
            verdictKindFromName(e.value(QStringLiteral("verdict_kind")).toString());
        // Start and kind are the two things an episode cannot do without; the remaining fields
        // have a fallback.
        if (!start || !kind)
            continue;
        WatchEpisode episode;
        episode.startMs = *start;
        // A null end leaves the episode open, as summaryJson wrote it.
        episode.endMs = timeMs(e.value(QStringLiteral("end")));
        episode.kind = *kind;
        episode.sentence = e.value(QStringLiteral("verdict")).toString();
        const QJsonObject worst = e.value(QStringLiteral("worst")).toObject();
        for (const WatchSide side : kWatchSideOrder) {
            const QJsonObject w = worst.value(sideKey(side)).toObject();
            if (w.isEmpty())
                continue;
            EpisodeSideWorst& got = episode.worst[std::size_t(side)];
            got.lossPercent = figure(w, "loss_percent");
            got.medianMs = figure(w, "median_ms");
            // Read into locals first, so the episode takes both counts or neither; a record with
            // only a percentage still keeps that percentage.
            qint64 requests = 0, losses = 0;
            if (readCount(w.value(QStringLiteral("requests")), &requests) &&
                readCount(w.value(QStringLiteral("losses")), &losses) && losses <= requests) {
                got.requests = requests;
                got.losses = losses;
            }
        }
        const double bad = e.value(QStringLiteral("bad_minutes")).toDouble(0);
        // The range is checked before the cast, as 1e9 still fits an int. A missing, negative or
        // larger value becomes 0, and a fraction is cut off.
        episode.badMinutes = bad >= 0 && bad < 1e9 ? int(bad) : 0;
        // Mirrors the writer: a closed episode's trouble ends with it, and an open one without
        // "trouble_until" falls back to its start, so the field is set either way.
        episode.troubleEndMs =
            episode.endMs ? *episode.endMs
                          : timeMs(e.value(QStringLiteral("trouble_until"))).value_or(episode.startMs);
        summary.episodes.append(episode);
    }
    for (const QJsonValue& value : object.value(QStringLiteral("gaps")).toArray()) {
        const QJsonObject g = value.toObject();
        const std::optional<qint64> start = timeMs(g.value(QStringLiteral("start")));
        const std::optional<qint64> end = timeMs(g.value(QStringLiteral("end")));
        const QString reason = g.value(QStringLiteral("reason")).toString();
        // A gap needs both ends, unlike an episode, which may still be open.
        if (!start || !end)
            continue;
        // An unknown reason keeps the gap as NoPings, so the stretch without figures is not lost
        // with its label.
        WatchGap gap{*start, *end, GapReason::NoPings};
        // Compares against the names gapReasonName writes, so the spelling lives in one place. A
        // new reason must be added to this list or it reads back as NoPings.
        for (const GapReason r : {GapReason::Slept, GapReason::ClockJumped, GapReason::NoPings}) {
            if (gapReasonName(r) == reason)
                gap.reason = r;
        }
        summary.gaps.append(gap);
    }
    for (const QJsonValue& value : object.value(QStringLiteral("network_changes")).toArray()) {
        const QJsonObject c = value.toObject();
        const std::optional<qint64> time = timeMs(c.value(QStringLiteral("time")));
        // Only the time is required; a gateway that is missing reads as an empty string.
        if (!time)
            continue;
        summary.networkChanges.append({*time, c.value(QStringLiteral("old_gateway")).toString(),
                                       c.value(QStringLiteral("new_gateway")).toString()});
    }
    return summary;
}

// Unlike the kept array, this form names its sides and figures, and a side that sent nothing is
// present as null.
QJsonObject minuteJson(const WatchMinute& minute)
{
    QJsonObject object{{QStringLiteral("start"), timeJson(minute.startMs)}};
    for (const WatchSide side : kWatchSideOrder) {
        const MinuteSideFigures& f = minute.side(side);
        object.insert(sideKey(side), f.requests > 0 ? QJsonValue(minuteSideJson(f))
                                                    : QJsonValue(QJsonValue::Null));
    }
    return object;
}

QString minutesCsv(const QList<WatchMinute>& minutes)
{
    // Three decimals with a point whatever the locale, so 12.5 gives "12.500" and no decimal comma
    // can split a cell. A missing figure gives an empty cell.
    const auto figure = [](const std::optional<double>& value) {
        return value ? QString::number(*value, 'f', 3) : QString();
    };
    QString csv = QStringLiteral(
        "minute,side,requests,losses,loss_percent,median_ms,p5_ms,p95_ms,min_ms,max_ms\n");
    for (const WatchMinute& minute : minutes) {
        // Whole seconds: a minute starts on one.
        const QString start =
            QDateTime::fromMSecsSinceEpoch(minute.startMs).toUTC().toString(Qt::ISODate);
        for (const WatchSide side : kWatchSideOrder) {
            const MinuteSideFigures& f = minute.side(side);
            // Skips idle sides and also keeps the loss percentage below from dividing by zero.
            if (f.requests <= 0)
                continue;
            // The first call fills %1 to %9 together; the second replaces the lowest number left,
            // which is %10. The loss share has two decimals: 1 lost of 60 gives 1.67.
            csv += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10\n")
                       .arg(start, sideKey(side), QString::number(f.requests),
                            QString::number(f.losses),
                            QString::number(100.0 * double(f.losses) / double(f.requests), 'f', 2),
                            figure(f.medianMs), figure(f.p5Ms), figure(f.p95Ms), figure(f.minMs))
                       .arg(figure(f.maxMs));
        }
    }
    return csv;
}

} // namespace WatchJson

#include "watch/WatchKeeper.h"

#include "watch/EpisodeBuilder.h"
#include "watch/WatchRecorder.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr int kMinuteFields = 7;
// Marks a summary whose episodes come from its minutes (EpisodeBuilder); older builds ignore it.
const QLatin1String kEpisodeRuleKey("episodes_from");
const QLatin1String kEpisodeRule("minutes");
constexpr std::array<WatchSide, kWatchSides> kWatchSideOrder{WatchSide::Lan, WatchSide::Remote,
                                                             WatchSide::Provider};

QJsonValue optionalJson(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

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
    if (value.isNull()) {
        out->reset();
        return true;
    }
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < 0)
        return false;
    *out = value.toDouble();
    return true;
}

bool readCount(const QJsonValue& value, qint64* out)
{
    const double d = value.toDouble(-1);
    if (!value.isDouble() || d < 0 || d > 1e15 || d != std::floor(d))
        return false;
    *out = qint64(d);
    return true;
}

} // namespace

namespace WatchJson {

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
    return {};
}

QJsonObject summaryJson(const WatchSummary& summary)
{
    QJsonObject hosts;
    QJsonObject sides;
    for (const WatchSide side : kWatchSideOrder) {
        const std::size_t i = std::size_t(side);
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
            if (!w.lossPercent)
                continue;
            QJsonObject figures{{QStringLiteral("loss_percent"), *w.lossPercent},
                                {QStringLiteral("median_ms"), optionalJson(w.medianMs)}};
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
        if (e.badMinutes > 0)
            episode.insert(QStringLiteral("bad_minutes"), e.badMinutes);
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
                       {kEpisodeRuleKey, kEpisodeRule},
                       {QStringLiteral("hosts"), hosts},
                       {QStringLiteral("sides"), sides},
                       {QStringLiteral("episodes"), episodes},
                       {QStringLiteral("gaps"), gaps},
                       {QStringLiteral("network_changes"), changes}};
}

QByteArray minuteSidesBytes(const WatchMinute& minute)
{
    QJsonArray sides;
    for (const MinuteSideFigures& f : minute.sides) {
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

bool saneTimeMs(qint64 ms)
{
    return ms >= kEarliestMs && ms <= kLatestMs;
}

QByteArray mergeMinuteBytes(const QByteArray& kept, const QByteArray& added)
{
    const std::optional<WatchMinute> a = minuteFromBytes(0, kept);
    const std::optional<WatchMinute> b = minuteFromBytes(0, added);
    if (!a)
        return b ? added : kept;
    if (!b)
        return kept;
    return minuteSidesBytes(mergeMinutes(*a, *b));
}

std::optional<WatchMinute> minuteFromBytes(qint64 startMs, const QByteArray& bytes)
{
    if (!saneTimeMs(startMs))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonArray sides = document.array();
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

std::optional<qint64> timeMs(const QJsonValue& value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid() || !saneTimeMs(time.toMSecsSinceEpoch()))
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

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
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const double interval = object.value(QStringLiteral("interval_seconds")).toDouble(1.0);
    summary.intervalSeconds = std::isfinite(interval) && interval > 0 ? interval : 1.0;
    const QJsonObject hosts = object.value(QStringLiteral("hosts")).toObject();
    const QJsonObject sides = object.value(QStringLiteral("sides")).toObject();
    for (const WatchSide side : kWatchSideOrder) {
        const std::size_t i = std::size_t(side);
        summary.hosts[i] = hosts.value(sideKey(side)).toString();
        const QJsonObject f = sides.value(sideKey(side)).toObject();
        PeriodSideFigures p;
        if (f.isEmpty() || !readCount(f.value(QStringLiteral("requests")), &p.requests) ||
            !readCount(f.value(QStringLiteral("losses")), &p.losses) || p.losses > p.requests)
            continue;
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
        if (!start || !kind)
            continue;
        WatchEpisode episode;
        episode.startMs = *start;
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
            qint64 requests = 0, losses = 0;
            if (readCount(w.value(QStringLiteral("requests")), &requests) &&
                readCount(w.value(QStringLiteral("losses")), &losses) && losses <= requests) {
                got.requests = requests;
                got.losses = losses;
            }
        }
        const double bad = e.value(QStringLiteral("bad_minutes")).toDouble(0);
        episode.badMinutes = bad >= 0 && bad < 1e9 ? int(bad) : 0;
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
        if (!start || !end)
            continue;
        WatchGap gap{*start, *end, GapReason::NoPings};
        for (const GapReason r : {GapReason::Slept, GapReason::ClockJumped, GapReason::NoPings}) {
            if (gapReasonName(r) == reason)
                gap.reason = r;
        }
        summary.gaps.append(gap);
    }
    for (const QJsonValue& value : object.value(QStringLiteral("network_changes")).toArray()) {
        const QJsonObject c = value.toObject();
        const std::optional<qint64> time = timeMs(c.value(QStringLiteral("time")));
        if (!time)
            continue;
        summary.networkChanges.append({*time, c.value(QStringLiteral("old_gateway")).toString(),
                                       c.value(QStringLiteral("new_gateway")).toString()});
    }
    return summary;
}

LoadedWatch loadWatch(const WatchEntry& entry)
{
    LoadedWatch watch;
    watch.id = entry.id;
    const auto sane = [](const QDateTime& time) {
        return time.isValid() && saneTimeMs(time.toMSecsSinceEpoch()) ? time : QDateTime();
    };
    watch.started = sane(entry.started);
    watch.ended = sane(entry.ended);
    watch.source = entry.source;
    watch.summary = summaryFromJson(entry.summary);
    for (const WatchMinuteRow& row : entry.minutes) {
        if (const std::optional<WatchMinute> minute = minuteFromBytes(row.startMs, row.sides))
            watch.minutes.append(*minute);
    }
    // An older build kept episodes of its ten-minute verdict: the minutes tell them again.
    const QJsonObject object = QJsonDocument::fromJson(entry.summary).object();
    if (object.value(kEpisodeRuleKey).toString() != kEpisodeRule && !watch.minutes.isEmpty())
        watch.summary.episodes = EpisodeBuilder::episodesOf(watch.minutes, watch.summary.gaps, true);
    return watch;
}

WatchEntry withMinuteEpisodes(const WatchEntry& entry)
{
    const QJsonObject object = QJsonDocument::fromJson(entry.summary).object();
    if (object.value(kEpisodeRuleKey).toString() == kEpisodeRule || entry.minutes.isEmpty())
        return entry;
    QJsonObject summary = object;
    const QJsonObject recomputed = summaryJson(loadWatch(entry).summary);
    summary.insert(QStringLiteral("episodes"), recomputed.value(QStringLiteral("episodes")));
    summary.insert(kEpisodeRuleKey, kEpisodeRule);
    WatchEntry got = entry;
    got.summary = QJsonDocument(summary).toJson(QJsonDocument::Compact);
    return got;
}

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
            if (f.requests <= 0)
                continue;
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

WatchKeeper::WatchKeeper(WatchStore& store, WatchRecorder& recorder, QString source,
                         double intervalSeconds)
    : m_store(store)
    , m_recorder(recorder)
    , m_source(std::move(source))
{
    m_summary.intervalSeconds = intervalSeconds;
}

void WatchKeeper::setHost(WatchSide side, const QString& host)
{
    m_summary.hosts[std::size_t(side)] = host;
}

QString WatchKeeper::takeNotice()
{
    return std::exchange(m_notice, QString());
}

WatchSummary WatchKeeper::summary() const
{
    WatchSummary summary = m_summary;
    for (const WatchSide side : kWatchSideOrder) {
        const PeriodSideFigures f = m_recorder.periodFigures(side);
        if (f.requests > 0)
            summary.sides[std::size_t(side)] = f;
    }
    // What the recorder holds and has not handed out yet comes after what has been.
    summary.episodes.append(m_recorder.records().episodes);
    summary.gaps.append(m_recorder.records().gaps);
    summary.networkChanges.append(m_recorder.records().networkChanges);
    if (m_recorder.currentEpisode())
        summary.episodes.append(*m_recorder.currentEpisode());
    return summary;
}

bool WatchKeeper::flush(const QDateTime& now)
{
    if (m_writing) {
        m_error = QStringLiteral("The watch could not be kept: a write is still going on.");
        return false;
    }
    const std::optional<Write> w = takeWrite(now);
    if (!w) {
        m_error.clear();
        return m_removed;
    }
    return writeDone(write(m_store, *w));
}

std::optional<WatchKeeper::Write> WatchKeeper::takeWrite(const QDateTime& now)
{
    if (m_writing)
        return std::nullopt;
    WatchRecords records = m_recorder.takeRecords();
    if (m_removed)
        return std::nullopt;
    for (const WatchMinute& minute : records.minutes)
        m_pending.append({minute.startMs, WatchJson::minuteSidesBytes(minute)});
    m_summary.episodes.append(records.episodes);
    m_summary.gaps.append(records.gaps);
    m_summary.networkChanges.append(records.networkChanges);
    if (!m_started.isValid()) {
        m_started = now.toUTC();
        m_startedBootMs = m_recorder.bootMs();
    }
    QDateTime ended = now.toUTC();
    const QDateTime watched =
        m_started.addMSecs(std::max<qint64>(0, m_recorder.bootMs() - m_startedBootMs));
    if (watched > ended)
        ended = watched;
    if (m_ended.isValid() && m_ended > ended)
        ended = m_ended;

    Write w;
    w.entry.id = m_id;
    w.entry.started = m_started;
    w.entry.ended = ended;
    w.entry.source = m_source;
    w.entry.summary =
        QJsonDocument(WatchJson::summaryJson(summary())).toJson(QJsonDocument::Compact);
    w.entry.minutes = m_pending;
    m_writingEnded = ended;
    m_writing = true;
    return w;
}

WatchKeeper::Written WatchKeeper::write(WatchStore& store, const Write& write)
{
    Written written;
    if (write.entry.id == 0) {
        written.id = store.begin(write.entry, WatchJson::mergeMinuteBytes);
        written.kept = written.id.has_value();
    } else {
        written.kept = store.update(write.entry, WatchJson::mergeMinuteBytes);
        written.removed = !written.kept && store.wasRemoved();
    }
    written.error = written.kept ? QString() : store.errorMessage();
    written.notice = store.takeNotice();
    return written;
}

bool WatchKeeper::writeDone(const Written& written)
{
    m_writing = false;
    if (!written.notice.isEmpty())
        m_notice = written.notice;
    m_error = written.error;
    if (written.removed) {
        // Said once; what it would keep goes nowhere.
        m_removed = true;
        m_error = QStringLiteral("Watch %1 was removed from the history: the rest of it is not kept.")
                      .arg(m_id);
        m_pending.clear();
        return false;
    }
    if (!written.kept)
        return false;
    if (written.id)
        m_id = *written.id;
    m_pending.clear();
    m_ended = m_writingEnded;
    return true;
}

// The reading of a kept watch, fed crafted rows as a damaged or hostile watches.db would
// hold them: the start and end, each minute's start and sides, and the summary. Whatever
// they are, what is read lies in the sane span, reads back as itself, merges into counts
// that add up, and the report's timeline over it stays within its columns.

#include "FuzzCheck.h"

#include "report/ReportWatchChart.h"
#include "watch/KeptWatch.h"
#include "watch/WatchJson.h"
#include "watch/WatchRecord.h"

#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The input, taken from the front: fixed-size numbers and length-prefixed bytes.
class Reader {
public:
    Reader(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool atEnd() const { return m_at >= m_size; }
    qint64 number()
    {
        uint64_t value = 0;
        const size_t n = std::min<size_t>(8, m_size - m_at);
        std::memcpy(&value, m_data + m_at, n);
        m_at += n;
        return qint64(value);
    }
    int byte() { return atEnd() ? 0 : m_data[m_at++]; }
    QByteArray bytes(size_t length)
    {
        const size_t n = std::min(length, m_size - m_at);
        QByteArray taken(reinterpret_cast<const char*>(m_data + m_at), qsizetype(n));
        m_at += n;
        return taken;
    }
    QByteArray rest() { return bytes(m_size - m_at); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

QString number(qint64 n)
{
    return QString::number(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    WatchEntry entry;
    entry.id = 1;
    entry.source = QStringLiteral("monitor");
    entry.started = QDateTime::fromMSecsSinceEpoch(in.number(), QTimeZone::utc());
    entry.ended = QDateTime::fromMSecsSinceEpoch(in.number(), QTimeZone::utc());
    while (!in.atEnd()) {
        const qint64 start = in.number();
        const int length = in.byte();
        if (length == 0xff) { // the rest is the summary
            entry.summary = in.rest();
            break;
        }
        entry.minutes.append({start, in.bytes(size_t(length))});
    }

    const LoadedWatch watch = WatchJson::loadWatch(entry);
    fuzz::check(!watch.started.isValid() || WatchJson::saneTimeMs(watch.started.toMSecsSinceEpoch()),
                "a start outside the sane span is not read");
    fuzz::check(!watch.ended.isValid() || WatchJson::saneTimeMs(watch.ended.toMSecsSinceEpoch()),
                "an end outside the sane span is not read");
    for (const WatchGap& gap : watch.summary.gaps)
        fuzz::check(WatchJson::saneTimeMs(gap.startMs) && WatchJson::saneTimeMs(gap.endMs),
                    "a gap's times lie in the sane span");
    for (const WatchEpisode& e : watch.summary.episodes)
        fuzz::check(WatchJson::saneTimeMs(e.startMs) && (!e.endMs || WatchJson::saneTimeMs(*e.endMs)),
                    "an episode's times lie in the sane span");

    const WatchMinute* previous = nullptr;
    for (const WatchMinute& minute : watch.minutes) {
        fuzz::check(WatchJson::saneTimeMs(minute.startMs), "a minute read lies in the sane span");
        const QByteArray bytes = WatchJson::minuteSidesBytes(minute);
        const std::optional<WatchMinute> again = WatchJson::minuteFromBytes(minute.startMs, bytes);
        fuzz::check(again.has_value(), "a minute read is written so that it reads again");
        fuzz::compare(QString::fromUtf8(WatchJson::minuteSidesBytes(*again)), QString::fromUtf8(bytes),
                      "a minute reads back as itself");
        if (previous) {
            const WatchMinute merged = mergeMinutes(*previous, minute);
            for (std::size_t s = 0; s < kWatchSides; ++s) {
                const MinuteSideFigures& a = previous->sides[s];
                const MinuteSideFigures& b = minute.sides[s];
                const MinuteSideFigures& m = merged.sides[s];
                fuzz::compare(number(m.requests), number(a.requests + b.requests),
                              "merged requests add up");
                fuzz::check(m.losses <= m.requests, "merged losses within the requests");
                if (m.minMs && m.maxMs)
                    fuzz::check(*m.minMs <= *m.maxMs, "merged extremes in order");
            }
            // Counts beyond what a minute can hold (1e15) are refused when read, merged or not.
            bool countable = true;
            for (std::size_t s = 0; s < kWatchSides; ++s)
                countable = countable && merged.sides[s].requests <= 1'000'000'000'000'000LL;
            const QByteArray mergedBytes =
                WatchJson::mergeMinuteBytes(WatchJson::minuteSidesBytes(*previous), bytes);
            fuzz::check(!countable || WatchJson::minuteFromBytes(minute.startMs, mergedBytes).has_value(),
                        "two minutes that read merge into one that reads");
        }
        previous = &minute;
    }
    (void)WatchJson::minutesCsv(watch.minutes);

    for (const qsizetype columns : {qsizetype(1), qsizetype(7), qsizetype(1000)}) {
        const TimelineModel t = ReportWatchChart::timeline(watch, columns);
        fuzz::check(t.width() <= columns, "the timeline has no more columns than asked for");
        fuzz::check(t.msPerColumn() >= 0, "a column's minutes are counted");
    }
    // The same rows fed straight to the timeline, unread: its span stays bounded all the same.
    LoadedWatch raw = watch;
    raw.minutes.clear();
    for (const WatchMinuteRow& row : entry.minutes) {
        WatchMinute m;
        m.startMs = row.startMs;
        m.sides[0].requests = 1;
        raw.minutes.append(m);
    }
    raw.started = entry.started;
    raw.ended = entry.ended;
    const TimelineModel t = ReportWatchChart::timeline(raw, 500);
    fuzz::check(t.width() <= 500, "unread times make no more columns than asked for");
    return 0;
}

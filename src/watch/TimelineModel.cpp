/*
 * Turns a watch's minutes, episodes, gaps and network changes into what a timeline needs to be
 * drawn at a given width in columns. The constructor does the work once through the free
 * functions, and the accessors then read the stored results. Minutes are reduced twice for each
 * side: timelineColumns takes every minute in reach that sent requests, while timelineLine takes
 * those with a median and splits them into pieces wherever the line must break. Both place a
 * minute by its middle, through Reach and columnOf, so marks and line agree on the column. The
 * value scale and the ticks are worked out apart from the columns.
 */
#include "watch/TimelineModel.h"

#include "results/SeriesStyle.h"
#include "watch/WatchJson.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr qint64 kHalfMinuteMs = kMinuteMs / 2;
constexpr qint64 kDayMinutes = 24 * 60;
constexpr qint64 kDayMs = kDayMinutes * kMinuteMs;
// Steps within a day divide it, so they start again at each midnight: 00:00, 06:00 ...
constexpr qint64 kStepsWithinDay[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720};
// Beyond any watch: a crafted minute decades away still gets a few labels.
constexpr qint64 kLongestStepDays = 7 << 16;
// No span makes more ticks than a line can hold labels for, whatever the width claims.
constexpr int kMostTicks = 4 * kMaxAxisTicks;

// The value axis may cut off about the highest fiftieth of the 95th percentiles, so a few spikes
// do not flatten everything else. The headroom is a factor on the top that results.
constexpr double kTopQuantile = 0.98;
constexpr double kTopHeadroom = 1.08;
constexpr double kEmptyTopMs = 10.0;
constexpr int kValueTicks = 5;

// A crafted minute at the end of time must not wrap round: times stop at the last one.
constexpr qint64 later(qint64 ms, qint64 by)
{
    // Compared by subtraction, because ms + by could overflow before any check on it. This holds
    // only while by is not negative.
    return ms > std::numeric_limits<qint64>::max() - by ? std::numeric_limits<qint64>::max()
                                                         : ms + by;
}

constexpr char kTimeFormat[] = "HH:mm";
constexpr char kDayFormat[] = "ddd d MMM";

// An absent value, a NaN and an infinity all count as no value. A NaN let through would break the
// ordering that sorting the medians relies on.
bool finite(const std::optional<double>& value)
{
    return value && std::isfinite(*value);
}

QDateTime localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

// A column index for a moment, held inside int range whatever a file claims.
int columnOf(qint64 ms, qint64 fromMs, double columnsPerMs)
{
    // Floor, not a plain cast: a moment just before fromMs must land in column -1, not 0. With an
    // hour over 30 columns, the minute starting 10 minutes in has its middle at 630000 ms, which
    // is 5.25 and so column 5.
    const double column = std::floor(double(ms - fromMs) * columnsPerMs);
    // Held in range before the cast, since converting a double that int cannot hold is undefined.
    return int(std::clamp(column, -1e9, 1e9));
}

// Gaps sorted by their earlier end, with the latest later end so far: whether any lies
// between two moments is a binary search, not a walk through every gap.
class GapIndex {
public:
    explicit GapIndex(const QList<WatchGap>& gaps)
    {
        m_spans.reserve(std::size_t(gaps.size()));
        for (const WatchGap& gap : gaps)
            m_spans.push_back({std::min(gap.startMs, gap.endMs), std::max(gap.startMs, gap.endMs)});
        std::sort(m_spans.begin(), m_spans.end());
        m_latestEnd.reserve(m_spans.size());
        qint64 latest = std::numeric_limits<qint64>::min();
        for (const auto& span : m_spans) {
            latest = std::max(latest, span.second);
            m_latestEnd.push_back(latest);
        }
    }

    // Whether a gap reaches into the open stretch between the two moments.
    bool between(qint64 fromMs, qint64 toMs) const
    {
        // Finds the first gap that starts at or after toMs. The lowest possible second value sorts
        // before every gap with the same start, so a gap starting exactly at toMs is left out.
        const auto end = std::lower_bound(m_spans.begin(), m_spans.end(),
                                          std::pair{toMs, std::numeric_limits<qint64>::min()});
        if (end == m_spans.begin())
            return false;
        // The running maximum is needed because an early long gap can outlast later ones. For gaps
        // 0-100 and 10-20, asking about 50 to 60 finds 100 here, where the last gap's own end, 20,
        // would miss it. A gap that ends exactly at fromMs does not count.
        return m_latestEnd[std::size_t(end - m_spans.begin()) - 1] > fromMs;
    }

private:
    std::vector<std::pair<qint64, qint64>> m_spans;
    std::vector<qint64> m_latestEnd;
};

// Collects the minutes of one column. Plain figures while it collects, so that no
// disengaged optional is copied about (GCC takes its payload for uninitialised); the
// column is made once, when it is finished.
class ColumnReducer {
public:
    // Clears everything from the column before, so one reducer can serve column after column, as
    // in timelineLine. It must come before the first add.
    void start(int column, qint64 startMs)
    {
        m_column = column;
        m_firstMs = m_lastMs = startMs;
        m_requests = m_losses = 0;
        m_worstLossShare = 0.0;
        m_low = m_high = 0.0;
        m_medians.clear();
        m_open = true;
    }

    void add(qint64 startMs, const MinuteSideFigures& figures)
    {
        m_firstMs = std::min(m_firstMs, startMs);
        m_lastMs = std::max(m_lastMs, startMs);
        // Counts are bounded minute by minute, so the losses summed can never pass the requests
        // summed.
        const qint64 requests = std::max<qint64>(0, figures.requests);
        m_requests += requests;
        m_losses += std::clamp<qint64>(figures.losses, 0, requests);
        // The worst single minute, not the column's share: minutes losing 1 of 60 and 30 of 60
        // give 0.5 here, though the column as a whole lost 31 of 120, about 0.26.
        if (requests > 0)
            m_worstLossShare = std::max(
                m_worstLossShare, std::clamp(double(figures.losses) / double(requests), 0.0, 1.0));
        // A minute without a median, such as one that lost every request, has already been counted
        // above and only stays out of the round trips.
        if (!finite(figures.medianMs))
            return;
        const double median = *figures.medianMs;
        // A percentile that is missing or lies on the wrong side of the median gives way to the
        // median, so low <= median <= high holds for each minute.
        const double low = finite(figures.p5Ms) ? std::min(*figures.p5Ms, median) : median;
        const double high = finite(figures.p95Ms) ? std::max(*figures.p95Ms, median) : median;
        // The first median sets both bounds outright, as the 0.0 from start would otherwise win
        // every minimum. Hence these lines come before the push_back.
        m_low = m_medians.empty() ? low : std::min(m_low, low);
        m_high = m_medians.empty() ? high : std::max(m_high, high);
        m_medians.push_back(median);
    }

    bool isOpen() const { return m_open; }
    int column() const { return m_column; }

    // Closes the column. Without any median the three round-trip values are left as a new
    // TimelineColumn has them.
    TimelineColumn finish()
    {
        m_open = false;
        TimelineColumn c;
        c.column = m_column;
        c.firstMs = m_firstMs;
        c.lastMs = m_lastMs;
        c.requests = m_requests;
        c.losses = m_losses;
        c.worstLossShare = m_worstLossShare;
        if (!m_medians.empty()) {
            // The median of the minutes' medians, each minute counting the same however many
            // replies it had. An even count takes the mean of the middle two: 10, 12, 20 and 40
            // give 16.
            std::sort(m_medians.begin(), m_medians.end());
            const std::size_t n = m_medians.size();
            c.medianMs =
                n % 2 == 1 ? m_medians[n / 2] : (m_medians[n / 2 - 1] + m_medians[n / 2]) / 2.0;
            c.p5Ms = m_low;
            c.p95Ms = m_high;
        }
        return c;
    }

private:
    int m_column = 0;
    qint64 m_firstMs = 0;
    qint64 m_lastMs = 0;
    qint64 m_requests = 0;
    qint64 m_losses = 0;
    double m_worstLossShare = 0.0;
    double m_low = 0.0;  // lowest 5th percentile so far, once a minute had a reply
    double m_high = 0.0; // highest 95th
    std::vector<double> m_medians;
    bool m_open = false;
};

// The minutes worth reducing: those drawn, and one column beyond each edge so that lines
// run on to the edges.
struct Reach {
    qint64 fromMs = 0;
    qint64 toMs = 0;
    double columnsPerMs = 0.0;

    Reach(qint64 from, qint64 to, int width)
        : fromMs(from)
        , toMs(to)
        , columnsPerMs(double(width) / double(std::max<qint64>(1, to - from)))
    {
    }

    bool covers(qint64 startMs) const
    {
        // At least a minute, because a column can be far shorter: an hour over 600 columns has 6 s
        // columns, and reaching out only 6 s would miss the neighbouring minute, whose middle lies
        // up to a minute away. The width must be above 0, which both callers check first.
        const double beyond = std::max(double(kMinuteMs), 1.0 / columnsPerMs);
        const double middle = double(later(startMs, kHalfMinuteMs));
        return middle >= double(fromMs) - beyond && middle < double(toMs) + beyond;
    }
};

AxisScale valueScale(const QList<WatchMinute>& minutes, const QList<WatchSide>& sides,
                     qint64 fromMs, qint64 toMs)
{
    double highestMedian = 0.0;
    std::vector<double> highs;
    for (const WatchMinute& minute : minutes) {
        // Any overlap with the view counts here, unlike Reach, which goes by the minute's middle
        // and looks past the edges.
        if (later(minute.startMs, kMinuteMs) <= fromMs || minute.startMs >= toMs)
            continue;
        for (WatchSide side : sides) {
            const MinuteSideFigures& figures = minute.side(side);
            if (!finite(figures.medianMs))
                continue;
            const double median = std::max(0.0, *figures.medianMs);
            highestMedian = std::max(highestMedian, median);
            highs.push_back(finite(figures.p95Ms) ? std::max(median, *figures.p95Ms) : median);
        }
    }
    double top = kEmptyTopMs;
    if (!highs.empty()) {
        // With 60 values the index is floor(57.82) = 57, so two values may lie above it. Only this
        // one position needs to be in order, so nth_element does instead of a full sort.
        const auto at = highs.begin() +
                        std::ptrdiff_t(std::floor(kTopQuantile * double(highs.size() - 1)));
        std::nth_element(highs.begin(), at, highs.end());
        // The quantile may cut percentiles but never a median: 40 at the quantile and a highest
        // median of 50 give 54. The floor of 0.1 keeps the axis from having no height when all
        // values are 0.
        top = std::max(std::max(*at, highestMedian) * kTopHeadroom, 0.1);
    }
    AxisScale scale = niceAxisScale(0.0, top, kValueTicks);
    // The top on a tick, so the plot's edge is labelled.
    const double steps = std::ceil(scale.maximum / scale.tickInterval - 1e-9);
    // A maximum of 54 at an interval of 20 becomes 60 with four ticks. The small amount taken off
    // before rounding up keeps a maximum already on a tick from gaining an interval through
    // rounding error.
    scale.maximum = steps * scale.tickInterval;
    scale.tickCount = int(std::clamp(steps + 1.0, 2.0, double(kMaxAxisTicks)));
    return scale;
}

// Goes by the clock on the wall, day by day, instead of adding milliseconds, so ticks stay on
// round times across a clock change. Each time of day is visited once, so an hour the clock
// repeats gets its ticks once.
QList<TimelineTick> ticksWithinDays(qint64 fromMs, qint64 toMs, qint64 stepMinutes)
{
    QList<TimelineTick> ticks;
    QDate previous;
    const QDate last = localTime(toMs).date();
    for (QDate day = localTime(fromMs).date(); day.isValid() && day <= last; day = day.addDays(1)) {
        for (qint64 m = 0; m < kDayMinutes; m += stepMinutes) {
            const QTime time(int(m / 60), int(m % 60));
            const QDateTime at(day, time);
            // A time that summer time skips has no tick.
            if (!at.isValid() || at.time() != time)
                continue;
            const qint64 ms = at.toMSecsSinceEpoch();
            if (ms < fromMs || ms > toMs)
                continue;
            TimelineTick tick;
            tick.ms = tick.labelMs = ms;
            tick.label = at.toString(QString::fromLatin1(kTimeFormat));
            tick.midnight = m == 0;
            // The first tick kept of each day carries the date, so the leftmost one does even when
            // it is not midnight; previous starts as an invalid date, which equals no day.
            if (day != previous)
                tick.date = at.toString(QString::fromLatin1(kDayFormat));
            previous = day;
            ticks.append(tick);
            if (ticks.size() >= kMostTicks)
                return ticks;
        }
    }
    return ticks;
}

QList<TimelineTick> ticksOfDays(qint64 fromMs, qint64 toMs, qint64 days)
{
    QList<TimelineTick> ticks;
    const auto dayTick = [](const QDate& day, bool line) {
        const QDateTime midnight = day.startOfDay();
        TimelineTick tick;
        tick.ms = midnight.toMSecsSinceEpoch();
        tick.labelMs = tick.ms;
        tick.label = midnight.toString(QString::fromLatin1(kDayFormat));
        tick.midnight = true;
        tick.line = line;
        return tick;
    };
    qint64 julian = localTime(fromMs).date().toJulianDay();
    // Counting from a fixed day keeps ticks on the same dates however the view is moved. With a
    // step of 7, Saturday 1 January 2000 is Julian day 2451545, remainder 5, and goes back to
    // Monday 27 December.
    julian -= julian % days; // Julian day 0 was a Monday: weeks start on Mondays
    for (int guard = 0; guard < kMostTicks; ++guard, julian += days) {
        const QDate day = QDate::fromJulianDay(julian);
        TimelineTick tick = dayTick(day, true);
        if (!day.isValid() || tick.ms > toMs)
            break;
        // The line stays at midnight and only the label moves to noon. Longer steps keep their
        // label at the line.
        if (days == 1)
            tick.labelMs = QDateTime(day, QTime(12, 0)).toMSecsSinceEpoch();
        // Stepping back to a multiple of days can land before the view, so that first tick is
        // dropped.
        if (tick.ms >= fromMs)
            ticks.append(tick);
    }
    // A step of one day names each day over its middle: the day before the first midnight
    // too, when its middle is in view.
    if (days == 1) {
        const QDate first = ticks.isEmpty() ? localTime(fromMs).date()
                                             : localTime(ticks.first().ms).date().addDays(-1);
        const qint64 noon = QDateTime(first, QTime(12, 0)).toMSecsSinceEpoch();
        if (noon >= fromMs && noon <= toMs) {
            // This tick has a label but no line, as its midnight lies before the view; that also
            // makes prepending keep the order. For a view from Tuesday 09:00 to Wednesday 18:00 it
            // is the one that names Tuesday.
            TimelineTick tick = dayTick(first, false);
            tick.labelMs = noon;
            ticks.prepend(tick);
        }
    }
    return ticks;
}

} // namespace

unsigned timelineSideRgb(WatchSide side)
{
    switch (side) {
    case WatchSide::Lan:
        return SeriesStyle::kLanRgb;
    case WatchSide::Remote:
        return SeriesStyle::kRemoteRgb;
    case WatchSide::Provider:
        return SeriesStyle::kProviderRgb;
    }
    return SeriesStyle::kRemoteRgb;
}

// Looks at all the minutes given, not only those in view, so zooming does not make a side come and
// go. The order is that of kTimelineSideOrder.
QList<WatchSide> timelineSides(const QList<WatchMinute>& minutes)
{
    QList<WatchSide> sides;
    for (WatchSide side : kTimelineSideOrder) {
        const bool sent = std::any_of(minutes.begin(), minutes.end(), [side](const WatchMinute& m) {
            return m.side(side).requests > 0;
        });
        if (sent)
            sides.append(side);
    }
    return sides;
}

double TimelineColumn::lossShare() const
{
    return requests > 0 ? std::clamp(double(losses) / double(requests), 0.0, 1.0) : 0.0;
}

double TimelineColumn::lossMark() const
{
    if (losses <= 0)
        return 0.0;
    // Grows in a straight line from kSmallestLossMark, so that a single loss still shows, to 1 at
    // kFullLossMarkShare, and stays there. At half that share it is midway between the two.
    return std::clamp(kSmallestLossMark + (1.0 - kSmallestLossMark) * lossShare() /
                                               kFullLossMarkShare,
                      kSmallestLossMark, 1.0);
}

// Expects minutes in order of time: one that does not start exactly a minute after the last one
// added begins a new piece, and so does a repeated minute.
QList<QList<TimelineColumn>> timelineLine(const QList<WatchMinute>& minutes,
                                          const QList<WatchGap>& gaps, WatchSide side,
                                          qint64 fromMs, qint64 toMs, int width)
{
    QList<QList<TimelineColumn>> pieces;
    if (width <= 0 || toMs <= fromMs)
        return pieces;
    const Reach reach(fromMs, toMs, width);
    const GapIndex gapIndex(gaps);
    QList<TimelineColumn> piece;
    ColumnReducer column;
    std::optional<qint64> previousMs;
    // Finishes the open column first, so that it goes to the piece being ended. With nothing
    // collected it adds nothing, so no piece is ever empty and calling it twice does no harm.
    const auto endPiece = [&] {
        if (column.isOpen())
            piece.append(column.finish());
        if (!piece.isEmpty())
            pieces.append(piece);
        piece.clear();
        previousMs.reset();
    };
    for (const WatchMinute& minute : minutes) {
        const MinuteSideFigures& figures = minute.side(side);
        // A minute with no median breaks the line instead of being bridged, so a total loss shows
        // as a hole.
        if (!reach.covers(minute.startMs) || !finite(figures.medianMs)) {
            endPiece();
            continue;
        }
        // The line between two minutes runs from the middle of one to the middle of the next.
        const bool joins = previousMs && minute.startMs == later(*previousMs, kMinuteMs) &&
                           !gapIndex.between(later(*previousMs, kHalfMinuteMs),
                                             later(minute.startMs, kHalfMinuteMs));
        if (!joins)
            endPiece();
        const int at = columnOf(later(minute.startMs, kHalfMinuteMs), fromMs, reach.columnsPerMs);
        // A break also closes the column, so two pieces can share one. At two minutes a column,
        // minutes 0 and 1 both fall in column 0; a gap between them puts column 0 at the end of
        // one piece and again at the start of the next.
        if (column.isOpen() && column.column() != at)
            piece.append(column.finish());
        if (!column.isOpen())
            column.start(at, minute.startMs);
        column.add(minute.startMs, figures);
        previousMs = minute.startMs;
    }
    endPiece();
    return pieces;
}

// Unlike the line, this keeps minutes that had requests but no reply, so a total loss still has
// its column. Columns without minutes are skipped, so a position in the list is not a column
// number.
QList<TimelineColumn> timelineColumns(const QList<WatchMinute>& minutes, WatchSide side,
                                      qint64 fromMs, qint64 toMs, int width)
{
    QList<TimelineColumn> columns;
    if (width <= 0 || toMs <= fromMs)
        return columns;
    const Reach reach(fromMs, toMs, width);
    // Columns -1 ... width: minutes need not come in order (a clock set back).
    std::vector<ColumnReducer> reducers(std::size_t(width) + 2);
    for (const WatchMinute& minute : minutes) {
        const MinuteSideFigures& figures = minute.side(side);
        if (figures.requests <= 0 || !reach.covers(minute.startMs))
            continue;
        // The clamp is needed because Reach looks a whole minute out, which can be many columns.
        // With 6 s columns, the minute just before the view has its middle at column -5 and goes
        // to -1.
        const int at = std::clamp(
            columnOf(later(minute.startMs, kHalfMinuteMs), fromMs, reach.columnsPerMs), -1, width);
        // Shifted by one: column -1 is slot 0, and column width is the last slot.
        ColumnReducer& reducer = reducers[std::size_t(at + 1)];
        if (!reducer.isOpen())
            reducer.start(at, minute.startMs);
        reducer.add(minute.startMs, figures);
    }
    for (ColumnReducer& reducer : reducers) {
        if (reducer.isOpen())
            columns.append(reducer.finish());
    }
    return columns;
}

QString timelineDayText(qint64 ms)
{
    return localTime(ms).toString(QString::fromLatin1(kDayFormat));
}

QString timelineTimeText(qint64 ms)
{
    return localTime(ms).toString(QString::fromLatin1(kTimeFormat));
}

TimelineTicks timelineTicks(qint64 fromMs, qint64 toMs, double width,
                            const std::function<double(const QString&)>& textWidth,
                            double spacing)
{
    TimelineTicks result;
    // Whatever the times: a day loop over centuries ends, and no sum overflows.
    fromMs = std::clamp(fromMs, WatchJson::kEarliestMs, WatchJson::kLatestMs);
    toMs = std::clamp(toMs, fromMs, WatchJson::kLatestMs);
    // Written as a negation so that a NaN width is turned away too.
    if (toMs <= fromMs || !(width > 0))
        return result;
    const double unitsPerMinute = width / (double(toMs - fromMs) / double(kMinuteMs));
    const double timeWidth = textWidth(QStringLiteral("00:00")) + spacing;
    for (const qint64 step : kStepsWithinDay) {
        // Takes the shortest step whose labels fit. A day over 960 units is two thirds of a unit a
        // minute; a label of 50 with its spacing does not fit 60 minutes, 40 units, but fits 120,
        // 80 units.
        if (double(step) * unitsPerMinute >= timeWidth) {
            result.stepMinutes = step;
            result.ticks = ticksWithinDays(fromMs, toMs, step);
            return result;
        }
    }
    // The widest day's name, a Wednesday in September.
    const double dayWidth =
        textWidth(QDate(2026, 9, 30).toString(QString::fromLatin1(kDayFormat))) + spacing;
    qint64 days = 1;
    // Steps go 1, 2, 7, 14, 28 and on by doubling, so from 7 up they are whole weeks. Doubling
    // meets kLongestStepDays exactly, and that step is used even if its labels do not fit.
    while (double(days * kDayMinutes) * unitsPerMinute < dayWidth && days < kLongestStepDays)
        days = days == 1 ? 2 : days == 2 ? 7 : 2 * days;
    result.stepMinutes = days * kDayMinutes;
    result.ticks = ticksOfDays(fromMs, toMs, days);
    return result;
}

qint64 timelineEpisodeEnd(const WatchEpisode& episode, qint64 openEndMs)
{
    if (episode.endMs)
        return *episode.endMs;
    // Without a recorded end, the last trouble known ends the episode; only when that is not after
    // the start does it run on to openEndMs, and never to before its own start.
    if (episode.troubleEndMs > episode.startMs)
        return episode.troubleEndMs;
    return std::max(openEndMs, episode.startMs);
}

// The end is kept at least 1 ms after the start and the width at 0 or more, which the divisions in
// msPerColumn and xOf rely on.
TimelineModel::TimelineModel(const QList<WatchMinute>& minutes,
                             const QList<WatchEpisode>& episodes, const QList<WatchGap>& gaps,
                             const QList<NetworkChange>& changes, qint64 fromMs, qint64 toMs,
                             int width, qint64 openEndMs)
    : m_fromMs(fromMs)
    , m_toMs(std::max(toMs, fromMs + 1))
    , m_width(std::max(0, width))
    , m_sides(timelineSides(minutes))
{
    for (WatchSide side : std::as_const(m_sides)) {
        // The side's value is its index in the arrays. Sides not in m_sides keep empty lists.
        const std::size_t s = std::size_t(side);
        m_columns[s] = timelineColumns(minutes, side, m_fromMs, m_toMs, m_width);
        m_lines[s] = timelineLine(minutes, gaps, side, m_fromMs, m_toMs, m_width);
        // Covers all minutes given, in view or not.
        m_anyLoss = m_anyLoss || std::any_of(minutes.begin(), minutes.end(),
                                             [side](const WatchMinute& m) {
                                                 return m.side(side).losses > 0;
                                             });
    }
    m_values = valueScale(minutes, m_sides, m_fromMs, m_toMs);
    for (const WatchEpisode& episode : episodes)
        m_episodes.append({episode.startMs, timelineEpisodeEnd(episode, openEndMs), false});
    // A clock set back is a mark where the new clock starts, not a stretch.
    for (const WatchGap& gap : gaps) {
        if (gap.endMs < gap.startMs)
            m_gaps.append({gap.endMs, gap.endMs, true});
        else
            m_gaps.append({gap.startMs, gap.endMs, false});
    }
    for (const NetworkChange& change : changes)
        m_changes.append({change.timeMs, change.timeMs, true});
}

double TimelineModel::msPerColumn() const
{
    return double(m_toMs - m_fromMs) / double(std::max(1, m_width));
}

// Not held to the view: moments before it give a negative x and moments after it one beyond the
// width.
double TimelineModel::xOf(qint64 ms) const
{
    return double(ms - m_fromMs) / msPerColumn();
}

const QList<TimelineColumn>& TimelineModel::columns(WatchSide side) const
{
    return m_columns[std::size_t(side)];
}

const QList<QList<TimelineColumn>>& TimelineModel::line(WatchSide side) const
{
    return m_lines[std::size_t(side)];
}

double TimelineModel::pointOf(const TimelineColumn& column) const
{
    // A lone minute is drawn at its true middle, 5.25 for instance, and for an edge column that
    // undoes the clamp to -1 or width. Several minutes merged have no single moment, so they take
    // the column's centre.
    return column.firstMs == column.lastMs ? xOf(later(column.firstMs, kHalfMinuteMs))
                                           : column.column + 0.5;
}

TimelineTicks TimelineModel::ticks(const std::function<double(const QString&)>& textWidth,
                                   double spacing) const
{
    return timelineTicks(m_fromMs, m_toMs, double(m_width), textWidth, spacing);
}

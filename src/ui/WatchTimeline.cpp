#include "ui/WatchTimeline.h"

#include "results/Insight.h"
#include "results/SeriesStyle.h"

#include <QDateTime>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>

#include "ui/PlainToolTip.h"
#include "watch/EpisodeBuilder.h"
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHalfMinuteMs = kMinuteMs / 2;
constexpr qint64 kDaySeconds = 24 * 3600;
// Beyond any watch: a crafted minute decades away still gets a few labels.
constexpr qint64 kLongestTickDays = 7 << 16;
// Closer than this a timeline shows too few minutes to read a trend.
constexpr qint64 kMinimumSpanMs = 10 * kMinuteMs;
// One notch of the wheel.
constexpr double kWheelZoom = 1.25;

// The value axis' top ignores the rare outlier: a percentile of the shown 95th percentiles,
// with some room above it.
constexpr int kTopPercentile = 98;
constexpr double kTopHeadroom = 1.08;
constexpr double kEmptyTopMs = 10.0;
constexpr int kValueTicks = 5;

const QColor kBackgroundColour(0xFF, 0xFF, 0xFF);
const QColor kTextColour(0x00, 0x00, 0x00);
const QColor kQuietTextColour(0x60, 0x60, 0x60);
const QColor kFrameColour(0xA6, 0xA6, 0xA6);
const QColor kGridColour(0xE4, 0xE4, 0xE4);
const QColor kMidnightColour(0xB8, 0xB8, 0xB8);
const QColor kLossColour(0xE0, 0x00, 0x00);
const QColor kEpisodeColour(0xFF, 0x40, 0x40, 0x24);
const QColor kEpisodeMarkerColour(0xC0, 0x00, 0x00);
const QColor kGapColour(0xEE, 0xEE, 0xEE);
const QColor kGapHatchColour(0x90, 0x90, 0x90);
const QColor kChangeColour(0x70, 0x00, 0x90);
// Where bands overlap each must stay visible, so none is opaque; the lines keep full colour.
constexpr int kBandAlpha = 0x50;
constexpr qreal kLineWidth = 1.5;
constexpr double kDenseMinutePixels = 4.0;
constexpr double kHairlineOffset = 0.6;

constexpr int kTitleGap = 6;
constexpr int kAxisGap = 6;
constexpr int kRightMargin = 14;
constexpr int kStripGap = 4;
constexpr int kRowHeight = 11;
// A single lost request in a column of thousands still shows.
constexpr int kSmallestLossMark = 3;
constexpr int kEpisodeMarkerHeight = 3;
// The narrowest a gap or an episode is drawn, and how near a thin mark the pointer names it.
constexpr int kSmallestSpanPixels = 2;
constexpr int kPointerSlack = 3;
constexpr int kLabelSpacing = 18;
constexpr int kLegendSwatch = 14;
constexpr int kLegendGap = 12;

constexpr char kValueTitle[] = "Round trip (ms)";
// Between the ends of a range in the tooltip: "18.0-35.2 ms", "20:10-20:40".
constexpr char kRangeSeparator = '-';
constexpr char kTimeFormat[] = "HH:mm";
constexpr char kDateFormat[] = "ddd d MMM";
constexpr char kShortDateFormat[] = "ddd d";
constexpr char kDateTimeFormat[] = "ddd d MMM HH:mm";

const std::array<WatchSide, kWatchSides> kSideOrder{WatchSide::Lan, WatchSide::Remote,
                                                    WatchSide::Provider};

QColor sideColour(WatchSide side)
{
    switch (side) {
    case WatchSide::Lan:
        return QColor(SeriesStyle::kLanRgb);
    case WatchSide::Remote:
        return QColor(SeriesStyle::kRemoteRgb);
    case WatchSide::Provider:
        return QColor(SeriesStyle::kProviderRgb);
    }
    return QColor(SeriesStyle::kRemoteRgb);
}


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
    const double column = std::floor(double(ms - fromMs) * columnsPerMs);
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
        const auto end = std::lower_bound(m_spans.begin(), m_spans.end(),
                                          std::pair{toMs, std::numeric_limits<qint64>::min()});
        if (end == m_spans.begin())
            return false;
        return m_latestEnd[std::size_t(end - m_spans.begin()) - 1] > fromMs;
    }

private:
    std::vector<std::pair<qint64, qint64>> m_spans;
    std::vector<qint64> m_latestEnd;
};

// Collects the minutes of one column.
class ColumnReducer {
public:
    void start(int column, qint64 startMs)
    {
        m_column = TimelineColumn();
        m_column.column = column;
        m_column.firstMs = startMs;
        m_column.lastMs = startMs;
        m_medians.clear();
        m_open = true;
    }

    void add(qint64 startMs, const MinuteSideFigures& figures)
    {
        m_column.firstMs = std::min(m_column.firstMs, startMs);
        m_column.lastMs = std::max(m_column.lastMs, startMs);
        m_column.requests += figures.requests;
        m_column.losses += figures.losses;
        if (figures.requests > 0)
            m_column.worstLossShare =
                std::max(m_column.worstLossShare,
                         std::clamp(double(figures.losses) / double(figures.requests), 0.0, 1.0));
        if (!finite(figures.medianMs))
            return;
        m_medians.push_back(*figures.medianMs);
        const double low = finite(figures.p5Ms) ? *figures.p5Ms : *figures.medianMs;
        const double high = finite(figures.p95Ms) ? *figures.p95Ms : *figures.medianMs;
        m_column.p5Ms = m_column.p5Ms ? std::min(*m_column.p5Ms, low) : low;
        m_column.p95Ms = m_column.p95Ms ? std::max(*m_column.p95Ms, high) : high;
    }

    bool isOpen() const { return m_open; }
    int column() const { return m_column.column; }

    TimelineColumn finish()
    {
        m_open = false;
        if (!m_medians.empty()) {
            std::sort(m_medians.begin(), m_medians.end());
            const std::size_t n = m_medians.size();
            m_column.medianMs =
                n % 2 == 1 ? m_medians[n / 2] : (m_medians[n / 2 - 1] + m_medians[n / 2]) / 2.0;
        }
        return m_column;
    }

private:
    TimelineColumn m_column;
    std::vector<double> m_medians;
    bool m_open = false;
};

// The minutes worth reducing: those drawn, and one column beyond each edge so that lines
// run on to the plot's edges.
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
        const double beyond = std::max(double(kMinuteMs), 1.0 / columnsPerMs);
        const double middle = double(startMs + kHalfMinuteMs);
        return middle >= double(fromMs) - beyond && middle < double(toMs) + beyond;
    }
};

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

QString sideLine(WatchSide side, const TimelineColumn& column)
{
    QString text = watchSideName(side) + QStringLiteral(": ");
    if (column.medianMs)
        text += QStringLiteral("median ") + formatMs(column.medianMs) + QStringLiteral(" (") +
                oneDecimal(column.p5Ms.value_or(*column.medianMs)) + QLatin1Char(kRangeSeparator) +
                oneDecimal(column.p95Ms.value_or(*column.medianMs)) + QStringLiteral(" ms)");
    else
        text += QStringLiteral("no reply");
    return text + QStringLiteral(", %1 of %2 lost").arg(column.losses).arg(column.requests);
}

} // namespace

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
        if (!reach.covers(minute.startMs) || !finite(figures.medianMs)) {
            endPiece();
            continue;
        }
        // The line between two minutes runs from the middle of one to the middle of the next.
        const bool joins =
            previousMs && minute.startMs == *previousMs + kMinuteMs &&
            !gapIndex.between(*previousMs + kHalfMinuteMs, minute.startMs + kHalfMinuteMs);
        if (!joins)
            endPiece();
        const int at = columnOf(minute.startMs + kHalfMinuteMs, fromMs, reach.columnsPerMs);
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
        const int at = std::clamp(
            columnOf(minute.startMs + kHalfMinuteMs, fromMs, reach.columnsPerMs), -1, width);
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

WatchTimeline::WatchTimeline(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_toMs = kMinimumSpanMs;
}

QSize WatchTimeline::sizeHint() const
{
    return {900, 340};
}

QSize WatchTimeline::minimumSizeHint() const
{
    return {320, 180};
}

void WatchTimeline::setWatch(const QList<WatchMinute>& minutes, const QList<WatchEpisode>& episodes,
                             const QList<WatchGap>& gaps, const QList<NetworkChange>& changes)
{
    m_minutes = minutes;
    m_openCount = 0;
    m_episodes = episodes;
    m_gaps = gaps;
    m_changes = changes;
    m_fitAll = true;
    dataChanged();
}

void WatchTimeline::appendMinute(const WatchMinute& minute)
{
    QList<WatchMinute> open = takeOpenMinutes();
    // A minute closed again (its wall-clock minute come round again after the clock was set
    // back) is merged with the one shown, never put in its place; the minutes stay in order.
    const auto at = std::lower_bound(
        m_minutes.begin(), m_minutes.end(), minute.startMs,
        [](const WatchMinute& m, qint64 startMs) { return m.startMs < startMs; });
    if (at != m_minutes.end() && at->startMs == minute.startMs)
        *at = mergeMinutes(*at, minute);
    else
        m_minutes.insert(at, minute);
    // The open minutes it settles go; the newer ones stay until they close too.
    open.removeIf([&minute](const WatchMinute& m) { return m.startMs <= minute.startMs; });
    m_minutes.append(open);
    m_openCount = open.size();
    dataChanged();
}

void WatchTimeline::setOpenMinutes(const QList<WatchMinute>& minutes)
{
    takeOpenMinutes();
    const qint64 lastClosed = m_minutes.isEmpty() ? std::numeric_limits<qint64>::min()
                                                  : m_minutes.last().startMs;
    for (const WatchMinute& m : minutes) {
        if (m.startMs > lastClosed) {
            m_minutes.append(m);
            ++m_openCount;
        }
    }
    dataChanged();
}

QList<WatchMinute> WatchTimeline::takeOpenMinutes()
{
    const QList<WatchMinute> open = m_minutes.mid(m_minutes.size() - m_openCount);
    m_minutes.resize(m_minutes.size() - m_openCount);
    m_openCount = 0;
    return open;
}

void WatchTimeline::setEpisodes(const QList<WatchEpisode>& episodes)
{
    m_episodes = episodes;
    dataChanged();
}

void WatchTimeline::setGaps(const QList<WatchGap>& gaps)
{
    m_gaps = gaps;
    dataChanged();
}

void WatchTimeline::setNetworkChanges(const QList<NetworkChange>& changes)
{
    m_changes = changes;
    dataChanged();
}

void WatchTimeline::dataChanged()
{
    const qint64 oldLastMs = m_lastMs;
    const bool wasEmpty = m_empty;
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    const auto take = [&](qint64 from, qint64 to) {
        first = std::min({first, from, to});
        last = std::max({last, from, to});
    };
    for (const WatchMinute& minute : std::as_const(m_minutes))
        take(minute.startMs, minute.startMs + kMinuteMs);
    for (const WatchGap& gap : std::as_const(m_gaps))
        take(gap.startMs, gap.endMs);
    for (const WatchEpisode& episode : std::as_const(m_episodes))
        take(episode.startMs, episode.endMs.value_or(std::max(episode.startMs, episode.troubleEndMs)));
    for (const NetworkChange& change : std::as_const(m_changes))
        take(change.timeMs, change.timeMs);
    m_empty = first > last;
    m_firstMs = m_empty ? 0 : first;
    m_lastMs = m_empty ? 0 : last;
    m_sides = sidesWithData();
    invalidate();

    if (m_fitAll || wasEmpty) {
        showAll();
        return;
    }
    const qint64 span = m_toMs - m_fromMs;
    // Showing the newest minutes: keep showing them as more come.
    if (m_toMs >= oldLastMs && m_lastMs > oldLastMs)
        setSpan(m_lastMs - span, m_lastMs, false);
    else
        setSpan(m_fromMs, m_toMs, false);
}

void WatchTimeline::zoomTo(qint64 fromMs, qint64 toMs)
{
    setSpan(fromMs, toMs, false);
}

void WatchTimeline::showAll()
{
    setSpan(m_firstMs, std::max(m_lastMs, m_firstMs + kMinimumSpanMs), true);
}

qint64 WatchTimeline::shownFromMs() const
{
    return m_fromMs;
}

qint64 WatchTimeline::shownToMs() const
{
    return m_toMs;
}

std::pair<qint64, qint64> WatchTimeline::bounded(qint64 fromMs, qint64 toMs) const
{
    if (toMs < fromMs)
        std::swap(fromMs, toMs);
    qint64 span = std::max(toMs - fromMs, kMinimumSpanMs);
    if (m_empty)
        return {fromMs, fromMs + span};
    const qint64 whole = std::max(m_lastMs - m_firstMs, kMinimumSpanMs);
    span = std::min(span, whole);
    fromMs = std::clamp(fromMs, m_firstMs, m_firstMs + whole - span);
    return {fromMs, fromMs + span};
}

void WatchTimeline::setSpan(qint64 fromMs, qint64 toMs, bool fitAll)
{
    const auto [from, to] = bounded(fromMs, toMs);
    const qint64 whole = std::max(m_lastMs - m_firstMs, kMinimumSpanMs);
    // Zoomed all the way out is showing everything, and follows the watch as it grows.
    m_fitAll = fitAll || (!m_empty && to - from >= whole);
    if (from == m_fromMs && to == m_toMs) {
        update();
        return;
    }
    m_fromMs = from;
    m_toMs = to;
    invalidate();
    update();
    Q_EMIT shownSpanChanged(m_fromMs, m_toMs);
}

void WatchTimeline::invalidate()
{
    m_layout.reset();
}

QList<WatchSide> WatchTimeline::sidesWithData() const
{
    QList<WatchSide> sides;
    for (WatchSide side : kSideOrder) {
        const bool pinged =
            std::any_of(m_minutes.begin(), m_minutes.end(),
                        [side](const WatchMinute& m) { return m.side(side).requests > 0; });
        if (pinged)
            sides.append(side);
    }
    return sides;
}

AxisScale WatchTimeline::valueScale(const QList<WatchSide>& sides) const
{
    std::vector<double> highs;
    for (const WatchMinute& minute : m_minutes) {
        if (minute.startMs + kMinuteMs <= m_fromMs || minute.startMs >= m_toMs)
            continue;
        for (WatchSide side : sides) {
            const MinuteSideFigures& figures = minute.side(side);
            if (finite(figures.p95Ms))
                highs.push_back(std::max(0.0, *figures.p95Ms));
            else if (finite(figures.medianMs))
                highs.push_back(std::max(0.0, *figures.medianMs));
        }
    }
    double top = kEmptyTopMs;
    if (!highs.empty()) {
        const std::size_t rank = (std::size_t(kTopPercentile) * highs.size() + 99) / 100;
        const auto at = highs.begin() + std::ptrdiff_t(std::max<std::size_t>(rank, 1) - 1);
        std::nth_element(highs.begin(), at, highs.end());
        top = std::max(*at * kTopHeadroom, 0.1);
    }
    AxisScale scale = niceAxisScale(0.0, top, kValueTicks);
    // The top on a tick, so the plot's edge is labelled.
    const double steps = std::ceil(scale.maximum / scale.tickInterval - 1e-9);
    scale.maximum = steps * scale.tickInterval;
    scale.tickCount = int(std::clamp(steps + 1.0, 2.0, double(kMaxAxisTicks)));
    return scale;
}

const WatchTimeline::Layout& WatchTimeline::layout() const
{
    if (m_layout)
        return *m_layout;
    Layout l;
    l.sides = m_sides;
    l.values = valueScale(l.sides);
    const QFontMetrics metrics(font());
    // Wide enough for any round trip up to seconds, so zooming never moves the plot's edge.
    int labelWidth = metrics.horizontalAdvance(QStringLiteral("0000"));
    for (WatchSide side : l.sides)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(watchSideName(side)));
    const int left = labelWidth + 2 * kAxisGap;
    const int top = metrics.height() + kTitleGap + kEpisodeMarkerHeight;
    l.rowHeight = std::max(kRowHeight, metrics.height());
    const int stripHeight = int(l.sides.size()) * l.rowHeight;
    const int bottom = kStripGap + stripHeight + kAxisGap + 2 * metrics.height() + 2;
    l.plot = QRect(left, top, std::max(1, width() - left - kRightMargin),
                   std::max(1, height() - top - bottom));
    l.strip = QRect(l.plot.left(), l.plot.bottom() + 1 + kStripGap, l.plot.width(), stripHeight);
    l.timeLabelsTop = l.strip.bottom() + 1 + kAxisGap;
    l.dateLabelsTop = l.timeLabelsTop + metrics.height();
    l.msPerColumn = double(m_toMs - m_fromMs) / double(l.plot.width());
    m_layout = l;
    placeTimeTicks(*m_layout);
    return *m_layout;
}

void WatchTimeline::placeTimeTicks(Layout& l) const
{
    const QFontMetrics metrics(font());
    const double pixelsPerSecond = 1000.0 / l.msPerColumn;
    const int timeWidth = metrics.horizontalAdvance(QStringLiteral("00:00")) + kLabelSpacing;
    const int dateWidth = metrics.horizontalAdvance(QStringLiteral("Wed 30 Sep")) + kLabelSpacing;
    static constexpr qint64 kWithinDay[] = {60,   120,  300,   600,   900,  1800,
                                            3600, 7200, 10800, 21600, 43200};
    qint64 step = 0;
    for (qint64 seconds : kWithinDay) {
        if (double(seconds) * pixelsPerSecond >= timeWidth) {
            step = seconds;
            break;
        }
    }
    l.timeTicks.clear();
    const QDateTime start = localTime(m_fromMs);
    if (step > 0) {
        // Steps within a day start again at each local midnight, so they read 00:00, 06:00 ...
        QDate day = start.date();
        qint64 k = start.time().msecsSinceStartOfDay() / 1000 / step;
        for (int guard = 0; guard < 4 * kMaxAxisTicks; ++guard) {
            if (k * step >= kDaySeconds) {
                day = day.addDays(1);
                k = 0;
            }
            const qint64 ms = QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(k * step * 1000)))
                                  .toMSecsSinceEpoch();
            ++k;
            if (ms > m_toMs)
                break;
            if (ms >= m_fromMs && (l.timeTicks.isEmpty() || ms > l.timeTicks.last()))
                l.timeTicks.append(ms);
        }
        l.tickStepSeconds = step;
        return;
    }
    // Days: on midnights, in steps of whole days (seven from a Monday), named shorter
    // before a step leaves days out.
    const int shortWidth = metrics.horizontalAdvance(QStringLiteral("Wed 30")) + kLabelSpacing;
    const double dayPixels = double(kDaySeconds) * pixelsPerSecond;
    qint64 days = 1;
    l.shortDays = false;
    if (dayPixels < dateWidth) {
        l.shortDays = true;
        if (dayPixels < shortWidth)
            days = 2 * dayPixels >= shortWidth ? 2 : 3 * dayPixels >= shortWidth ? 3 : 7;
    }
    if (days >= 7) {
        l.shortDays = false;
        while (double(days) * dayPixels < dateWidth && days < kLongestTickDays)
            days *= 2;
    }
    qint64 julian = start.date().toJulianDay();
    julian -= julian % days; // Julian day 0 was a Monday
    for (int guard = 0; guard < 4 * kMaxAxisTicks; ++guard, julian += days) {
        const qint64 ms = QDateTime(QDate::fromJulianDay(julian), QTime(0, 0)).toMSecsSinceEpoch();
        if (ms > m_toMs)
            break;
        l.timeTicks.append(ms);
    }
    l.tickStepSeconds = days * kDaySeconds;
}

double WatchTimeline::xAt(qint64 ms) const
{
    const Layout& l = layout();
    return l.plot.left() + double(ms - m_fromMs) / l.msPerColumn;
}

double WatchTimeline::timeAt(double x) const
{
    const Layout& l = layout();
    return double(m_fromMs) + (x - l.plot.left()) * l.msPerColumn;
}

int WatchTimeline::xOf(qint64 ms) const
{
    // The pixel column the moment falls in, as the columns are reduced.
    return int(std::floor(std::clamp(xAt(ms), -1e6, 1e6)));
}

bool WatchTimeline::spansDays() const
{
    return localTime(m_fromMs).date() != localTime(m_toMs - 1).date();
}

QString WatchTimeline::timeText(qint64 ms) const
{
    return localTime(ms).toString(QString::fromLatin1(spansDays() ? kDateTimeFormat : kTimeFormat));
}

QString WatchTimeline::rangeText(qint64 fromMs, qint64 toMs) const
{
    const QDateTime from = localTime(fromMs);
    const QDateTime to = localTime(toMs);
    const bool oneDay = from.date() == to.date();
    const QString first =
        oneDay ? timeText(fromMs) : from.toString(QString::fromLatin1(kDateTimeFormat));
    const QString last = to.toString(QString::fromLatin1(oneDay ? kTimeFormat : kDateTimeFormat));
    return first + QLatin1Char(kRangeSeparator) + last;
}

QString WatchTimeline::minuteText(const Layout& l, const QPoint& point) const
{
    QStringList lines;
    qint64 firstMs = std::numeric_limits<qint64>::max();
    qint64 lastMs = std::numeric_limits<qint64>::min();
    if (l.msPerColumn <= double(kMinuteMs)) {
        // Zoomed in: the minute under the pointer.
        const qint64 at = qint64(std::floor(timeAt(point.x() + 0.5)));
        const qint64 startMs = at - (((at % kMinuteMs) + kMinuteMs) % kMinuteMs);
        const auto minute =
            std::find_if(m_minutes.rbegin(), m_minutes.rend(),
                         [startMs](const WatchMinute& m) { return m.startMs == startMs; });
        if (minute == m_minutes.rend())
            return {};
        for (WatchSide side : l.sides) {
            ColumnReducer reducer;
            reducer.start(0, startMs);
            reducer.add(startMs, minute->side(side));
            const TimelineColumn column = reducer.finish();
            if (column.requests > 0)
                lines.append(sideLine(side, column));
        }
        firstMs = lastMs = startMs;
    } else {
        // Zoomed out: the column under the pointer, reduced as it is drawn.
        const int at = point.x() - l.plot.left();
        for (WatchSide side : l.sides) {
            const QList<TimelineColumn> columns =
                timelineColumns(m_minutes, side, m_fromMs, m_toMs, l.plot.width());
            const auto column =
                std::find_if(columns.begin(), columns.end(),
                             [at](const TimelineColumn& c) { return c.column == at; });
            if (column == columns.end())
                continue;
            lines.append(sideLine(side, *column));
            firstMs = std::min(firstMs, column->firstMs);
            lastMs = std::max(lastMs, column->lastMs);
        }
    }
    if (lines.isEmpty())
        return {};
    lines.prepend(firstMs == lastMs ? timeText(firstMs) : rangeText(firstMs, lastMs + kMinuteMs));
    return lines.join(QLatin1Char('\n'));
}

qint64 WatchTimeline::shownEndMs(const WatchEpisode& episode) const
{
    if (episode.endMs)
        return *episode.endMs;
    // Going on: as far as its last bad minute, or (kept by an older build) to the last minute.
    if (episode.troubleEndMs > episode.startMs)
        return episode.troubleEndMs;
    return std::max(m_lastMs, episode.startMs);
}

QString WatchTimeline::toolTipTextAt(const QPoint& point) const
{
    if (m_empty)
        return {};
    const Layout& l = layout();
    const int top = l.plot.top() - kEpisodeMarkerHeight;
    const int bottom = l.sides.isEmpty() ? l.plot.bottom() : l.strip.bottom();
    if (point.x() < l.plot.left() || point.x() > l.plot.right() || point.y() < top ||
        point.y() > bottom)
        return {};
    QStringList lines;
    const QString minute = minuteText(l, point);
    if (!minute.isEmpty())
        lines.append(minute);

    const double at = timeAt(point.x() + 0.5);
    const double slack = kPointerSlack * l.msPerColumn;
    const bool onPlot = point.y() <= l.plot.bottom();
    // An episode is told only where its minutes were bad: the minute under the pointer when
    // zoomed in, any minute within the pointer's reach when zoomed out. A clean minute joined
    // into an episode had no trouble of its own.
    std::optional<bool> minuteBad;
    if (l.msPerColumn <= double(kMinuteMs)) {
        const qint64 ms = qint64(std::floor(at));
        const qint64 startMs = ms - (((ms % kMinuteMs) + kMinuteMs) % kMinuteMs);
        const auto minute =
            std::find_if(m_minutes.rbegin(), m_minutes.rend(),
                         [startMs](const WatchMinute& m) { return m.startMs == startMs; });
        if (minute != m_minutes.rend())
            minuteBad = judgeMinute(*minute).bad;
    } else {
        const double reach = slack + l.msPerColumn / 2;
        for (const WatchMinute& minute : m_minutes) {
            if (double(minute.startMs + kMinuteMs) <= at - reach || double(minute.startMs) >= at + reach)
                continue;
            minuteBad = minuteBad.value_or(false) || judgeMinute(minute).bad;
            if (*minuteBad)
                break;
        }
    }
    for (const WatchEpisode& episode : m_episodes) {
        const qint64 endMs = shownEndMs(episode);
        if (!onPlot || at < double(episode.startMs) - slack || at > double(endMs) + slack)
            continue;
        if (minuteBad && !*minuteBad)
            continue;
        QString text = QStringLiteral("Trouble ") + rangeText(episode.startMs, endMs);
        if (!episode.endMs)
            text += QStringLiteral(" so far");
        const QString why =
            episode.sentence.isEmpty() ? verdictCaption(episode.kind) : episode.sentence;
        lines.append(text + QStringLiteral(": ") + why);
    }
    for (const NetworkChange& change : m_changes) {
        if (std::abs(at - double(change.timeMs)) > slack)
            continue;
        const QString when = QStringLiteral(" at ") + timeText(change.timeMs);
        if (change.oldGateway.isEmpty())
            lines.append(QStringLiteral("Gateway %1 found").arg(change.newGateway) + when);
        else if (change.newGateway.isEmpty())
            lines.append(QStringLiteral("Gateway %1 gone").arg(change.oldGateway) + when);
        else
            lines.append(QStringLiteral("Gateway changed from %1 to %2")
                             .arg(change.oldGateway, change.newGateway) +
                         when);
    }
    for (const WatchGap& gap : m_gaps) {
        const bool back = gap.endMs < gap.startMs;
        // A clock set back is a mark where the new clock starts, not a stretch.
        const double from = back ? double(gap.endMs) - slack : double(gap.startMs) - slack / 3;
        const double to = back ? double(gap.endMs) + slack : double(gap.endMs) + slack / 3;
        if (at < from || at > to)
            continue;
        switch (gap.reason) {
        case GapReason::Slept:
            lines.append(QStringLiteral("Computer asleep ") + rangeText(gap.startMs, gap.endMs));
            break;
        case GapReason::ClockJumped:
            lines.append(QStringLiteral("Clock set %1 from %2 to %3")
                             .arg(back ? QStringLiteral("back") : QStringLiteral("forward"),
                                  timeText(gap.startMs), timeText(gap.endMs)));
            break;
        case GapReason::NoPings:
            lines.append(QStringLiteral("No pings sent ") + rangeText(gap.startMs, gap.endMs));
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------------------
// Painting

void WatchTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackgroundColour);
    if (m_empty) {
        paintEmpty(painter);
        return;
    }
    const Layout& l = layout();
    paintBackdrop(painter, l);
    paintSides(painter, l);
    paintForeground(painter, l);
    paintLosses(painter, l);
    paintAxes(painter, l);
    paintLegend(painter, l);
}

void WatchTimeline::paintEmpty(QPainter& painter)
{
    painter.setPen(kQuietTextColour);
    painter.drawText(rect(), Qt::AlignCenter, tr("No minutes watched yet"));
}

void WatchTimeline::paintBackdrop(QPainter& painter, const Layout& l)
{
    painter.save();
    painter.setClipRect(l.plot);
    // Episodes under everything, as light as a highlighter.
    for (const WatchEpisode& episode : std::as_const(m_episodes)) {
        const qint64 endMs = shownEndMs(episode);
        const double left = xAt(episode.startMs);
        const double right = std::max(xAt(endMs), left + kSmallestSpanPixels);
        painter.fillRect(QRectF(left, l.plot.top(), right - left, l.plot.height()), kEpisodeColour);
    }
    painter.setPen(QPen(kGridColour, 1));
    for (double tick : axisTicks(l.values)) {
        const int y =
            int(std::lround(l.plot.bottom() + 1 - tick / l.values.maximum * l.plot.height()));
        painter.drawLine(l.plot.left(), y, l.plot.right(), y);
    }
    for (qint64 tick : l.timeTicks) {
        const bool midnight = localTime(tick).time() == QTime(0, 0);
        painter.setPen(QPen(midnight ? kMidnightColour : kGridColour, 1));
        const int x = xOf(tick);
        painter.drawLine(x, l.plot.top(), x, l.plot.bottom());
    }
    painter.restore();

    // Gaps across the plot and the strip: nothing was counted there.
    painter.save();
    const QRect reach(l.plot.left(), l.plot.top(), l.plot.width(),
                      (l.sides.isEmpty() ? l.plot.bottom() : l.strip.bottom()) - l.plot.top() + 1);
    painter.setClipRect(reach);
    QBrush hatch(kGapHatchColour, Qt::BDiagPattern);
    for (const WatchGap& gap : std::as_const(m_gaps)) {
        double left = 0.0;
        double right = 0.0;
        if (gap.endMs < gap.startMs) {
            left = xAt(gap.endMs) - kSmallestSpanPixels;
            right = xAt(gap.endMs) + kSmallestSpanPixels;
        } else {
            left = xAt(gap.startMs);
            right = std::max(xAt(gap.endMs), left + kSmallestSpanPixels);
        }
        const QRectF span(left, reach.top(), right - left, reach.height());
        painter.fillRect(span, kGapColour);
        painter.fillRect(span, hatch);
    }
    painter.restore();
}

void WatchTimeline::paintSides(QPainter& painter, const Layout& l)
{
    painter.save();
    painter.setClipRect(l.plot);
    painter.setRenderHint(QPainter::Antialiasing);
    const double bottom = l.plot.bottom() + 1;
    const double height = l.plot.height();
    const double top = l.values.maximum;
    // Above the top, held at the plot's edge.
    const auto yOf = [&](double ms) { return bottom - std::clamp(ms / top, 0.0, 1.0) * height; };
    const double minuteWidth = double(kMinuteMs) / l.msPerColumn;
    const auto xOfColumn = [&](const TimelineColumn& c) {
        return c.firstMs == c.lastMs ? xAt(c.firstMs + kHalfMinuteMs)
                                     : l.plot.left() + c.column + 0.5;
    };

    std::vector<QList<QList<TimelineColumn>>> lines;
    for (WatchSide side : l.sides)
        lines.push_back(timelineLine(m_minutes, m_gaps, side, m_fromMs, m_toMs, l.plot.width()));

    // Every band first, then every line: no band covers a line.
    for (std::size_t s = 0; s < lines.size(); ++s) {
        QColor band = sideColour(l.sides[qsizetype(s)]);
        band.setAlpha(kBandAlpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(band);
        for (const QList<TimelineColumn>& piece : lines[s]) {
            if (piece.size() == 1) {
                const TimelineColumn& c = piece.first();
                const double half = std::max(0.5, minuteWidth / 2);
                const double x = xOfColumn(c);
                painter.drawRect(QRectF(x - half, yOf(*c.p95Ms), 2 * half,
                                        std::max(1.0, yOf(*c.p5Ms) - yOf(*c.p95Ms))));
                continue;
            }
            QPolygonF outline;
            outline.reserve(2 * piece.size());
            for (const TimelineColumn& c : piece)
                outline.append(QPointF(xOfColumn(c), yOf(*c.p95Ms)));
            for (auto c = piece.crbegin(); c != piece.crend(); ++c)
                outline.append(QPointF(xOfColumn(*c), yOf(*c->p5Ms)));
            painter.drawPolygon(outline);
        }
    }
    // Stroking a wide pen along a point per pixel costs several times the rest of the
    // paint; where points are that dense, two hairlines half a pixel apart look the same.
    const bool dense = minuteWidth < kDenseMinutePixels;
    for (std::size_t s = 0; s < lines.size(); ++s) {
        QPen pen(sideColour(l.sides[qsizetype(s)]), dense ? 1.0 : kLineWidth);
        pen.setCosmetic(dense);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (const QList<TimelineColumn>& piece : lines[s]) {
            if (piece.size() == 1) {
                // A minute alone: a short stroke at its median, as wide as the minute.
                const TimelineColumn& c = piece.first();
                const double half = std::max(1.5, minuteWidth / 2);
                const double x = xOfColumn(c);
                const double y = yOf(*c.medianMs);
                painter.drawLine(QPointF(x - half, y), QPointF(x + half, y));
                if (dense)
                    painter.drawLine(QPointF(x - half, y + kHairlineOffset),
                                     QPointF(x + half, y + kHairlineOffset));
                continue;
            }
            QPolygonF line;
            line.reserve(piece.size());
            for (const TimelineColumn& c : piece)
                line.append(QPointF(xOfColumn(c), yOf(*c.medianMs)));
            painter.drawPolyline(line);
            if (dense) {
                line.translate(0.0, kHairlineOffset);
                painter.drawPolyline(line);
            }
        }
    }
    painter.restore();
}

void WatchTimeline::paintForeground(QPainter& painter, const Layout& l)
{
    painter.save();
    const int bottom = l.sides.isEmpty() ? l.plot.bottom() : l.strip.bottom();
    painter.setClipRect(QRect(l.plot.left(), 0, l.plot.width(), height()));
    QPen dashed(kChangeColour, 1.5, Qt::DashLine);
    painter.setPen(dashed);
    for (const NetworkChange& change : std::as_const(m_changes)) {
        const double x = std::floor(xAt(change.timeMs)) + 0.5;
        painter.drawLine(QPointF(x, l.plot.top()), QPointF(x, bottom + 0.5));
    }
    // A thin marker over each episode, so a short one in a long span still shows.
    for (const WatchEpisode& episode : std::as_const(m_episodes)) {
        const qint64 endMs = shownEndMs(episode);
        const double left = xAt(episode.startMs);
        const double right = std::max(xAt(endMs), left + kSmallestSpanPixels);
        painter.fillRect(
            QRectF(left, l.plot.top() - kEpisodeMarkerHeight, right - left, kEpisodeMarkerHeight),
            kEpisodeMarkerColour);
    }
    painter.restore();
    painter.setPen(QPen(kFrameColour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(l.plot.adjusted(0, 0, -1, -1));
}

void WatchTimeline::paintLosses(QPainter& painter, const Layout& l)
{
    if (l.sides.isEmpty())
        return;
    painter.save();
    for (qsizetype s = 0; s < l.sides.size(); ++s) {
        const WatchSide side = l.sides[s];
        const QRect row(l.strip.left(), l.strip.top() + int(s) * l.rowHeight, l.strip.width(),
                        l.rowHeight);
        painter.setPen(sideColour(side).darker(side == WatchSide::Lan ? 160 : 100));
        painter.drawText(QRect(0, row.top(), l.plot.left() - kAxisGap, row.height()),
                         Qt::AlignRight | Qt::AlignVCenter, watchSideName(side));
        painter.setClipRect(row);
        const QList<TimelineColumn> columns =
            timelineColumns(m_minutes, side, m_fromMs, m_toMs, l.plot.width());
        const int inner = row.height() - 2;
        for (const TimelineColumn& c : columns) {
            if (c.losses <= 0)
                continue;
            // As high as its worst minute, so a minute without a reply stands out in a week;
            // as dark as the column's share.
            const double share = std::clamp(double(c.losses) / double(c.requests), 0.0, 1.0);
            int left = 0;
            int right = 0;
            if (c.firstMs == c.lastMs) {
                left = int(std::floor(xAt(c.firstMs)));
                right = std::max(left + 1, int(std::ceil(xAt(c.firstMs + kMinuteMs))));
                if (right - left > 3)
                    --right; // neighbours stay apart when a minute is wide
            } else {
                left = l.plot.left() + c.column;
                right = left + 1;
            }
            const int markHeight =
                std::clamp(int(std::lround(c.worstLossShare * inner)), kSmallestLossMark, inner);
            QColor colour = kLossColour;
            colour.setAlphaF(0.55 + 0.45 * share);
            painter.fillRect(QRect(left, row.bottom() - markHeight, right - left, markHeight),
                             colour);
        }
        painter.setClipping(false);
        painter.setPen(QPen(kFrameColour, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(row.adjusted(0, 0, -1, 0));
    }
    painter.restore();
}

void WatchTimeline::paintAxes(QPainter& painter, const Layout& l)
{
    const QFontMetrics metrics(font());
    painter.setPen(kTextColour);
    // Round trips, right-aligned against the plot.
    for (double tick : axisTicks(l.values)) {
        const int y =
            int(std::lround(l.plot.bottom() + 1 - tick / l.values.maximum * l.plot.height()));
        const QString text = QString::asprintf(qPrintable(l.values.labelFormat), tick);
        painter.drawText(
            QRect(0, y - metrics.height() / 2, l.plot.left() - kAxisGap, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, text);
    }

    // Times under the strip; a day's first tick carries its date in the row below.
    const bool byDays = l.tickStepSeconds >= kDaySeconds;
    const int tickTop = (l.sides.isEmpty() ? l.plot.bottom() : l.strip.bottom()) + 1;
    int lastRight = std::numeric_limits<int>::min();
    int lastDateRight = std::numeric_limits<int>::min();
    const QString dateFormat = QString::fromLatin1(kDateFormat);
    const QString dayFormat = l.shortDays ? QString::fromLatin1(kShortDateFormat) : dateFormat;
    const auto place = [&](const QString& text, double centre, int top, int& previousRight,
                           bool leftAligned) {
        const int w = metrics.horizontalAdvance(text);
        int left = leftAligned ? int(centre) : int(std::lround(centre - w / 2.0));
        left = std::clamp(left, 0, std::max(0, width() - w - 1));
        if (left < previousRight + kLabelSpacing / 3)
            return false;
        painter.drawText(QRect(left, top, w + 1, metrics.height()), Qt::AlignLeft, text);
        previousRight = left + w;
        return true;
    };
    for (qint64 tick : l.timeTicks) {
        const int x = xOf(tick);
        if (x < l.plot.left() || x > l.plot.right())
            continue;
        painter.setPen(kFrameColour);
        painter.drawLine(x, tickTop, x, tickTop + kAxisGap / 2);
        painter.setPen(kTextColour);
        const QDateTime local = localTime(tick);
        if (byDays) {
            // A day's name over the middle of its day when a day is one step.
            const double centre =
                l.tickStepSeconds == kDaySeconds
                    ? xAt(QDateTime(local.date(), QTime(12, 0)).toMSecsSinceEpoch())
                    : x;
            place(local.toString(dayFormat), centre, l.timeLabelsTop, lastRight, false);
            continue;
        }
        place(local.toString(QString::fromLatin1(kTimeFormat)), x, l.timeLabelsTop, lastRight,
              false);
        if (local.time() == QTime(0, 0))
            place(local.toString(dateFormat), x, l.dateLabelsTop, lastDateRight, true);
    }
    if (byDays && l.tickStepSeconds == kDaySeconds && !l.timeTicks.isEmpty()) {
        // The day before the first midnight, when its middle is in view.
        const QDateTime first = localTime(l.timeTicks.first());
        const qint64 noon = QDateTime(first.date().addDays(-1), QTime(12, 0)).toMSecsSinceEpoch();
        if (noon >= m_fromMs) {
            int unused = std::numeric_limits<int>::min();
            const QString text = localTime(noon).toString(dayFormat);
            if (xAt(noon) + metrics.horizontalAdvance(text) / 2.0 < xOf(l.timeTicks.first()))
                place(text, xAt(noon), l.timeLabelsTop, unused, false);
        }
    }
    if (!byDays) {
        // The date of the left edge, unless a midnight's date stands close by.
        const QString text = localTime(m_fromMs).toString(dateFormat);
        const int w = metrics.horizontalAdvance(text);
        bool room = true;
        for (qint64 tick : l.timeTicks) {
            if (localTime(tick).time() == QTime(0, 0) &&
                xOf(tick) < l.plot.left() + w + kLabelSpacing)
                room = false;
        }
        if (room) {
            int unused = std::numeric_limits<int>::min();
            place(text, l.plot.left(), l.dateLabelsTop, unused, true);
        }
    }
}

void WatchTimeline::paintLegend(QPainter& painter, const Layout& l)
{
    const QFontMetrics metrics(font());
    const int rowTop = 2;
    const int rowHeight = metrics.height();
    struct Item {
        QString name;
        std::function<void(const QRect&)> swatch;
    };
    QList<Item> items;
    for (WatchSide side : l.sides) {
        items.append({watchSideName(side), [&painter, side](const QRect& r) {
                          QColor band = sideColour(side);
                          band.setAlpha(kBandAlpha);
                          painter.fillRect(r.adjusted(0, 2, 0, -2), band);
                          painter.setPen(QPen(sideColour(side), 2));
                          painter.drawLine(r.left(), r.center().y(), r.right(), r.center().y());
                      }});
    }
    const bool anyLoss = std::any_of(m_minutes.begin(), m_minutes.end(), [](const WatchMinute& m) {
        return std::any_of(m.sides.begin(), m.sides.end(),
                           [](const MinuteSideFigures& f) { return f.losses > 0; });
    });
    if (anyLoss)
        items.append({tr("lost"), [&painter](const QRect& r) {
                          painter.fillRect(r.adjusted(3, 2, -3, -2), kLossColour);
                      }});
    if (!m_episodes.isEmpty())
        items.append({tr("trouble"), [&painter](const QRect& r) {
                          painter.fillRect(r.adjusted(0, 2, 0, -2), kEpisodeColour);
                          painter.fillRect(
                              QRect(r.left(), r.top() + 2, r.width(), kEpisodeMarkerHeight),
                              kEpisodeMarkerColour);
                      }});
    if (!m_gaps.isEmpty())
        items.append({tr("gap"), [&painter](const QRect& r) {
                          painter.fillRect(r.adjusted(0, 2, 0, -2), kGapColour);
                          painter.fillRect(r.adjusted(0, 2, 0, -2),
                                           QBrush(kGapHatchColour, Qt::BDiagPattern));
                      }});
    if (!m_changes.isEmpty())
        items.append({tr("gateway change"), [&painter](const QRect& r) {
                          painter.setPen(QPen(kChangeColour, 1.5, Qt::DashLine));
                          const int x = r.center().x();
                          painter.drawLine(x, r.top() + 1, x, r.bottom() - 1);
                      }});

    const QString title = QString::fromLatin1(kValueTitle);
    const int titleRight = kAxisGap + metrics.horizontalAdvance(title);
    const auto widthOf = [&](const QList<Item>& list) {
        int w = 0;
        for (const Item& item : list)
            w += kLegendSwatch + 4 + metrics.horizontalAdvance(item.name) + kLegendGap;
        return w - kLegendGap;
    };
    // Markers go first when the row is short; the sides' names stay.
    while (items.size() > l.sides.size() &&
           width() - kRightMargin - widthOf(items) < titleRight + kLegendGap)
        items.removeLast();
    const bool titleFits = width() - kRightMargin - widthOf(items) >= titleRight + kLegendGap;
    painter.save();
    if (titleFits) {
        painter.setPen(kTextColour);
        painter.drawText(QRect(kAxisGap, rowTop, titleRight, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    int x = width() - kRightMargin - widthOf(items);
    for (const Item& item : items) {
        item.swatch(QRect(x, rowTop, kLegendSwatch, rowHeight));
        x += kLegendSwatch + 4;
        painter.setPen(kTextColour);
        const int w = metrics.horizontalAdvance(item.name);
        painter.drawText(QRect(x, rowTop, w + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         item.name);
        x += w + kLegendGap;
    }
    painter.restore();
}

// ---------------------------------------------------------------------------------------
// Pointer

bool WatchTimeline::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showToolTipAt(help->pos(), help->globalPos());
        return true;
    }
    return QWidget::event(event);
}

void WatchTimeline::showToolTipAt(const QPoint& point, const QPoint& globalPoint)
{
    const QString text = m_dragging ? QString() : toolTipTextAt(point);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPoint, plainToolTip(text), this);
}

void WatchTimeline::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0 || m_empty) {
        event->ignore();
        return;
    }
    const Layout& l = layout();
    const double share =
        std::clamp((event->position().x() - l.plot.left()) / l.plot.width(), 0.0, 1.0);
    const double span = double(m_toMs - m_fromMs);
    const double anchor = double(m_fromMs) + share * span;
    const double zoomed = span * std::pow(kWheelZoom, -delta / 120.0);
    const double wide = std::clamp(zoomed, double(kMinimumSpanMs), 1e15);
    const qint64 from = qint64(std::llround(anchor - share * wide));
    setSpan(from, from + qint64(std::llround(wide)), false);
    event->accept();
}

void WatchTimeline::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragX = int(event->position().x());
    m_dragFromMs = m_fromMs;
    QToolTip::hideText();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void WatchTimeline::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        const qint64 span = m_toMs - m_fromMs;
        const qint64 shift =
            qint64(std::llround((at.x() - m_dragX) * double(span) / layout().plot.width()));
        setSpan(m_dragFromMs - shift, m_dragFromMs - shift + span, false);
        event->accept();
        return;
    }
    // The tooltip follows the pointer across minutes as soon as it moves.
    showToolTipAt(at, event->globalPosition().toPoint());
    event->accept();
}

void WatchTimeline::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        unsetCursor();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void WatchTimeline::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        showAll();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void WatchTimeline::leaveEvent(QEvent* event)
{
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

void WatchTimeline::resizeEvent(QResizeEvent* event)
{
    invalidate();
    QWidget::resizeEvent(event);
}

void WatchTimeline::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        invalidate();
    QWidget::changeEvent(event);
}

/*
 * Paints a watch as a timeline of round-trip bands and median lines per side, a strip of losses
 * below them, and marks for trouble, gaps and gateway changes; the wheel, a drag and the tooltip
 * work on the same picture. The data setters end in dataChanged(), which measures the data's
 * extent afresh and passes the range to show on to setSpan(). setSpan() bounds that range, stores
 * it and announces a change. Painting, tooltips and pointer handling read one cached result of
 * layout(), geometry and reduced minutes together, so whatever alters its inputs has to call
 * invalidate() first. In m_minutes the closed minutes come first and the last m_openCount entries
 * are the ones still open.
 */
#include "ui/WatchTimeline.h"

#include "results/Insight.h"
#include "results/SeriesStyle.h"
#include "ui/PlainToolTip.h"
#include "watch/EpisodeBuilder.h"

#include <QDateTime>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr qint64 kHalfMinuteMs = kMinuteMs / 2;
// Closer than this a timeline shows too few minutes to read a trend.
constexpr qint64 kMinimumSpanMs = 10 * kMinuteMs;
// One notch of the wheel.
constexpr double kWheelZoom = 1.25;

constexpr qreal kLineWidth = 1.5;
// Below this many pixels a minute the lines are drawn as hairlines instead of with kLineWidth. At
// 900 pixels, three hours give 5 pixels a minute and the wide pen; a day gives 0.625 and
// hairlines.
constexpr double kDenseMinutePixels = 4.0;
// How many pixels lower the second hairline of a dense line lies.
constexpr double kHairlineOffset = 0.6;
// Lines and marks against the background at least this contrast, so a dark desktop does
// not swallow the Remote side's blue.
constexpr double kLeastContrast = 3.0;

constexpr int kTitleGap = 6;
constexpr int kAxisGap = 6;
constexpr int kRightMargin = 14;
constexpr int kStripGap = 4;
constexpr int kRowHeight = 11;
constexpr int kEpisodeMarkerHeight = 3;
// The narrowest a gap or an episode is drawn, and how near a thin mark the pointer names it.
constexpr int kSmallestSpanPixels = 2;
// In pixels; toolTipTextAt() multiplies it by the milliseconds of a column to compare it with
// times.
constexpr int kPointerSlack = 3;
// The spacing in pixels handed to the model when it picks ticks. paintAxes() still insists on a
// third of it, 6 pixels, between labels it has really placed.
constexpr int kLabelSpacing = 18;
constexpr int kLegendSwatch = 14;
constexpr int kLegendGap = 12;

constexpr char kValueTitle[] = "Round trip (ms)";
// Between the ends of a range in the tooltip: "18.0-35.2 ms", "20:10-20:40".
constexpr char kRangeSeparator = '-';
constexpr char kTimeFormat[] = "HH:mm";
constexpr char kDateTimeFormat[] = "ddd d MMM HH:mm";

QColor sideColour(WatchSide side)
{
    return QColor(timelineSideRgb(side));
}

// Each channel moves the given share of the way: 0 gives from, 1 gives to. White towards black at
// 0.11 is 255 - 28.05, rounded to 227. The result is opaque whatever alpha the two had.
QColor mixed(const QColor& from, const QColor& to, double share)
{
    const auto mix = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

// Relative luminance, 0 for black to 1 for white. The channels are made linear before they are
// weighted, as sRGB values are not proportional to light.
double luminance(const QColor& colour)
{
    const auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// The ratio of the lighter to the darker, from 1 for equal luminance to 21 for black on white; the
// order of the arguments does not matter.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour itself where it stands out from the background, else moved towards the text
// colour until it does: the hue stays, so a side is still known by its colour.
QColor standingOut(const QColor& colour, const QColor& background, const QColor& text)
{
    QColor result = colour;
    // Each step mixes from the original colour, not from the last result, so the shares are 0.1,
    // 0.2 and so on up to 1. If no earlier step reaches the contrast, the tenth gives the text
    // colour itself and the loop ends there.
    for (int step = 1; step <= 10 && contrast(result, background) < kLeastContrast; ++step)
        result = mixed(colour, text, 0.1 * step);
    return result;
}

QDateTime localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

// One tooltip line for a side. The range in brackets runs from the 5th to the 95th percentile, and
// either end falls back to the median if it is missing. Without a median the line says "no reply"
// but still gives the loss count.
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

WatchTimeline::WatchTimeline(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the tooltip could
    // not follow a pointer that merely passes over.
    setMouseTracking(true);
    // Qt no longer clears the widget before a paint, so paintEvent() has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Gives the range a width before there is data, since xAt() divides by a figure derived from
    // it.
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

// Replaces everything at once and goes back to showing the whole watch, whatever zoom was set
// before.
void WatchTimeline::setWatch(const QList<WatchMinute>& minutes, const QList<WatchEpisode>& episodes,
                             const QList<WatchGap>& gaps, const QList<NetworkChange>& changes)
{
    m_minutes = minutes;
    // The new list counts as closed throughout. An old count left here would make
    // takeOpenMinutes() cut closed minutes off its end.
    m_openCount = 0;
    m_episodes = episodes;
    m_gaps = gaps;
    m_changes = changes;
    // Has to be set before dataChanged(), which reads it to choose between the whole extent and
    // the range shown so far.
    m_fitAll = true;
    dataChanged();
}

// Adds a closed minute. The open tail is taken off first so that the search runs over closed
// minutes alone, then what is still open goes back on. With 10:00 and 10:01 closed and 10:02 and
// 10:03 open, closing 10:02 puts it third and leaves 10:03 as the single open minute.
void WatchTimeline::appendMinute(const WatchMinute& minute)
{
    QList<WatchMinute> open = takeOpenMinutes();
    // A minute closed again (its wall-clock minute come round again after the clock was set
    // back) is merged with the one shown, never put in its place; the minutes stay in order.
    const auto at = std::lower_bound(
        m_minutes.begin(), m_minutes.end(), minute.startMs,
        [](const WatchMinute& m, qint64 startMs) { return m.startMs < startMs; });
    // lower_bound() gives the first minute that does not start earlier, so an equal start means
    // the same minute is already there; otherwise this is the place to insert that keeps the
    // order.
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

// Replaces the open tail. The minutes are appended in the order given, so they have to come oldest
// first for the list to stay sorted.
void WatchTimeline::setOpenMinutes(const QList<WatchMinute>& minutes)
{
    takeOpenMinutes();
    // An open minute has to start after the last closed one, or a minute would be shown twice.
    // With 10:05 closed, an incoming 10:05 is dropped and 10:06 is kept. With nothing closed, the
    // lowest possible value lets them through.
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

// Cuts the open tail off and returns it, leaving closed minutes and a count of zero. Nothing is
// recomputed here: the caller puts back what it wants, sets the count to match and calls
// dataChanged().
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

// Common end of the data setters: finds the first and last moment over minutes, gaps, episodes and
// changes, then decides whether the view shows everything, moves along with the newest minute or
// stays where it is.
void WatchTimeline::dataChanged()
{
    // The old end and the old emptiness are needed below to tell whether the view was at the end
    // of the data, so they are read before the members are overwritten.
    const qint64 oldLastMs = m_lastMs;
    const bool wasEmpty = m_empty;
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    // Takes the two ends in either order, because a gap left by a clock set back ends before it
    // starts.
    const auto take = [&](qint64 from, qint64 to) {
        first = std::min({first, from, to});
        last = std::max({last, from, to});
    };
    for (const WatchMinute& minute : std::as_const(m_minutes))
        take(minute.startMs, minute.startMs + kMinuteMs);
    for (const WatchGap& gap : std::as_const(m_gaps))
        take(gap.startMs, gap.endMs);
    // An episode without an end counts up to its last trouble, but at least to its own start.
    for (const WatchEpisode& episode : std::as_const(m_episodes))
        take(episode.startMs, episode.endMs.value_or(std::max(episode.startMs, episode.troubleEndMs)));
    for (const NetworkChange& change : std::as_const(m_changes))
        take(change.timeMs, change.timeMs);
    // If nothing was taken, first is still the highest value and last the lowest. A single moment
    // gives first equal to last and is not empty.
    m_empty = first > last;
    m_firstMs = m_empty ? 0 : first;
    m_lastMs = m_empty ? 0 : last;
    m_sides = timelineSides(m_minutes);
    // Needed even if the range stays the same: setSpan() then returns without dropping the layout,
    // and the new data would be painted from the old reduction.
    invalidate();

    // The first data to arrive is shown whole too, since a range set while there was nothing has
    // no bearing on it.
    if (m_fitAll || wasEmpty) {
        showAll();
        return;
    }
    // The width is kept while the view moves along. Showing 10:00 to 10:30 with the data ending at
    // 10:30, a new end of 10:31 gives 10:01 to 10:31. In the other case the old range still goes
    // through setSpan(), which bounds it again by the new extent and repaints.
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
    // Asks for at least kMinimumSpanMs, so a watch of three minutes is shown at the left of a
    // ten-minute view. The last argument makes the view follow the data from here on.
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

// Turns any requested range into one that can be shown: ends in order, no narrower than
// kMinimumSpanMs, no wider than the data and moved inside it. With data from minute 0 to 60, a
// request for 55 to 58 is widened to ten minutes and moved back to 50 to 60.
std::pair<qint64, qint64> WatchTimeline::bounded(qint64 fromMs, qint64 toMs) const
{
    if (toMs < fromMs)
        std::swap(fromMs, toMs);
    qint64 span = std::max(toMs - fromMs, kMinimumSpanMs);
    // Without data there is no extent to hold the range in, so just the least width applies.
    if (m_empty)
        return {fromMs, fromMs + span};
    // Raised to the least width as well, so that whole - span below cannot be negative and
    // std::clamp() gets its limits in order.
    const qint64 whole = std::max(m_lastMs - m_firstMs, kMinimumSpanMs);
    span = std::min(span, whole);
    fromMs = std::clamp(fromMs, m_firstMs, m_firstMs + whole - span);
    return {fromMs, fromMs + span};
}

// Stores a new range after bounded() has adjusted it; what the caller asked for and what is shown
// can therefore differ.
void WatchTimeline::setSpan(qint64 fromMs, qint64 toMs, bool fitAll)
{
    const auto [from, to] = bounded(fromMs, toMs);
    const qint64 whole = std::max(m_lastMs - m_firstMs, kMinimumSpanMs);
    // Zoomed all the way out is showing everything, and follows the watch as it grows.
    m_fitAll = fitAll || (!m_empty && to - from >= whole);
    // The data may have changed under an unchanged range, so a repaint is still asked for, but no
    // signal is sent.
    if (from == m_fromMs && to == m_toMs) {
        update();
        return;
    }
    m_fromMs = from;
    m_toMs = to;
    invalidate();
    update();
    // Sent last, so that a slot asking for the range or for a tooltip already gets the new one.
    Q_EMIT shownSpanChanged(m_fromMs, m_toMs);
}

// Destroys the cached layout, and with it whatever a reference from layout() points to. Finish
// with such a reference before calling setSpan(), which ends up here when the range moves.
void WatchTimeline::invalidate()
{
    m_layout.reset();
}

// Returns the cached layout, or builds and keeps it on the first call after invalidate(). It
// depends on the font, the widget's size, the range and the data. Xs and times are converted with
// msPerColumn, so painting and pointer agree on which minute a pixel shows.
const WatchTimeline::Layout& WatchTimeline::layout() const
{
    if (m_layout)
        return *m_layout;
    Layout l;
    l.sides = m_sides;
    const QFontMetrics metrics(font());
    // Wide enough for any round trip up to seconds, so zooming never moves the plot's edge.
    int labelWidth = metrics.horizontalAdvance(QStringLiteral("0000"));
    for (WatchSide side : l.sides)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(watchSideName(side)));
    // Room for the wider of the value labels and the side names, with a gap before the text and
    // one after it.
    const int left = labelWidth + 2 * kAxisGap;
    // The legend's row, a gap and the episode markers lie above the plot.
    const int top = metrics.height() + kTitleGap + kEpisodeMarkerHeight;
    l.rowHeight = std::max(kRowHeight, metrics.height());
    const int stripHeight = int(l.sides.size()) * l.rowHeight;
    // Below the plot come the gap, the strip, another gap and two rows of text, one for times and
    // one for dates.
    const int bottom = kStripGap + stripHeight + kAxisGap + 2 * metrics.height() + 2;
    // At least one pixel each way, however small the widget: the width divides the range below,
    // and the height is what values are scaled to.
    l.plot = QRect(left, top, std::max(1, width() - left - kRightMargin),
                   std::max(1, height() - top - bottom));
    // QRect::bottom() is the last row inside the rectangle, so the next free one is a pixel
    // further. A plot from 20 with height 100 has bottom() 119, and the strip starts at 124.
    l.strip = QRect(l.plot.left(), l.plot.bottom() + 1 + kStripGap, l.plot.width(), stripHeight);
    l.timeLabelsTop = l.strip.bottom() + 1 + kAxisGap;
    l.dateLabelsTop = l.timeLabelsTop + metrics.height();
    // An hour over 600 pixels is 3,600,000 / 600 = 6000 ms a column, or ten pixels a minute.
    l.msPerColumn = double(m_toMs - m_fromMs) / double(l.plot.width());
    // The minutes are reduced to one column per pixel of the plot, so a new width or range needs a
    // new model.
    l.model = TimelineModel(m_minutes, m_episodes, m_gaps, m_changes, m_fromMs, m_toMs,
                            l.plot.width(), m_lastMs);
    l.ticks = l.model.ticks(
        [&metrics](const QString& text) { return double(metrics.horizontalAdvance(text)); },
        kLabelSpacing);
    m_layout = l;
    return *m_layout;
}

const TimelineModel& WatchTimeline::model() const
{
    return layout().model;
}

// Worked out afresh at each paint and not kept in the layout, so a new palette needs no
// invalidate().
WatchTimeline::Colours WatchTimeline::colours() const
{
    // The furniture from the palette, as far from the background towards the text as it is
    // from white towards black on a light desktop.
    Colours c;
    c.background = palette().color(QPalette::Base);
    c.text = palette().color(QPalette::Text);
    c.quietText = mixed(c.background, c.text, 0.62);
    c.frame = mixed(c.background, c.text, 0.35);
    c.grid = mixed(c.background, c.text, 0.11);
    c.midnight = mixed(c.background, c.text, 0.28);
    c.gap = mixed(c.background, c.text, 0.07);
    c.hatch = mixed(c.background, c.text, 0.44);
    // The marks keep their colours, brightened on a dark background where they would sink.
    const bool dark = luminance(c.background) < luminance(c.text);
    // On a light background the colours pass unchanged; on a dark one they are moved towards the
    // text colour as far as the contrast requires.
    const auto mark = [&](const QColor& colour) {
        return dark ? standingOut(colour, c.background, c.text) : colour;
    };
    for (WatchSide side : kTimelineSideOrder)
        c.sides[std::size_t(side)] = mark(sideColour(side));
    // Side names in the strip read as text: the LAN's bright green darkened on white.
    for (WatchSide side : kTimelineSideOrder)
        c.sideNames[std::size_t(side)] =
            dark ? c.sides[std::size_t(side)]
                 : sideColour(side).darker(side == WatchSide::Lan ? 160 : 100);
    c.loss = mark(QColor(SeriesStyle::kLossRgb));
    c.change = mark(QColor(SeriesStyle::kChangeRgb));
    c.episodeMarker = mark(QColor(SeriesStyle::kEpisodeMarkerRgb));
    c.episode = QColor(SeriesStyle::kEpisodeRgb);
    // Comes after the assignment above, which replaces the alpha along with the colour.
    c.episode.setAlpha(SeriesStyle::kEpisodeAlpha);
    return c;
}

// The moment's place in fractions of a pixel, not held to the plot: earlier or later moments fall
// outside it. At 6000 ms a column, a moment one minute after m_fromMs lies 10 pixels right of the
// plot's edge.
double WatchTimeline::xAt(qint64 ms) const
{
    const Layout& l = layout();
    return l.plot.left() + double(ms - m_fromMs) / l.msPerColumn;
}

// The inverse of xAt(). Callers with a whole pixel add 0.5 to get the time at its middle rather
// than at its left edge.
double WatchTimeline::timeAt(double x) const
{
    const Layout& l = layout();
    return double(m_fromMs) + (x - l.plot.left()) * l.msPerColumn;
}

// The clamp keeps moments far outside the view within what an int can hold; converting a larger
// double would be undefined.
int WatchTimeline::xOf(qint64 ms) const
{
    // The pixel column the moment falls in, as the columns are reduced.
    return int(std::floor(std::clamp(xAt(ms), -1e6, 1e6)));
}

// The range's end is exclusive, hence the millisecond taken off: a view from midnight to the next
// midnight counts as one day.
bool WatchTimeline::spansDays() const
{
    return localTime(m_fromMs).date() != localTime(m_toMs - 1).date();
}

QString WatchTimeline::timeText(qint64 ms) const
{
    return localTime(ms).toString(QString::fromLatin1(spansDays() ? kDateTimeFormat : kTimeFormat));
}

// Within one day the date, if the view needs it at all, stands just once in front: "20:10-20:40".
// Across days both ends carry it, even if the view itself lies within a single day. An end at
// exactly midnight belongs to the next day.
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

// The heading and one line per side for the pointer's place, or nothing where no minute lies. The
// two branches give the figures of a single minute or of the drawn column, depending on whether a
// pixel covers more than a minute.
QString WatchTimeline::minuteText(const Layout& l, const QPoint& point) const
{
    QStringList lines;
    qint64 firstMs = std::numeric_limits<qint64>::max();
    qint64 lastMs = std::numeric_limits<qint64>::min();
    if (l.msPerColumn <= double(kMinuteMs)) {
        // Zoomed in: the minute under the pointer.
        const qint64 at = qint64(std::floor(timeAt(point.x() + 0.5)));
        // Rounds down to the start of the minute. The second modulo is for times before the epoch,
        // where % gives a negative remainder: -1 becomes -60,000 and not 0.
        const qint64 startMs = at - (((at % kMinuteMs) + kMinuteMs) % kMinuteMs);
        // Searched from the newest end. The starts have to be equal, so a minute is found only if
        // it starts on a whole multiple of kMinuteMs.
        const auto minute =
            std::find_if(m_minutes.rbegin(), m_minutes.rend(),
                         [startMs](const WatchMinute& m) { return m.startMs == startMs; });
        if (minute == m_minutes.rend())
            return {};
        for (WatchSide side : l.sides) {
            // The minute alone, reduced as a column of one.
            const QList<TimelineColumn> column =
                timelineColumns({*minute}, side, startMs, startMs + kMinuteMs, 1);
            if (!column.isEmpty())
                lines.append(sideLine(side, column.first()));
        }
        // Equal ends make the heading a single time rather than a range.
        firstMs = lastMs = startMs;
    } else {
        // Zoomed out: the column under the pointer, reduced as it is drawn.
        const int at = point.x() - l.plot.left();
        for (WatchSide side : l.sides) {
            const QList<TimelineColumn>& columns = l.model.columns(side);
            const auto column =
                std::find_if(columns.begin(), columns.end(),
                             [at](const TimelineColumn& c) { return c.column == at; });
            // A side with nothing in this pixel gets no line, while the others are still listed.
            if (column == columns.end())
                continue;
            lines.append(sideLine(side, *column));
            // The sides may cover different minutes of the same pixel, so the heading spans all
            // that are listed.
            firstMs = std::min(firstMs, column->firstMs);
            lastMs = std::max(lastMs, column->lastMs);
        }
    }
    if (lines.isEmpty())
        return {};
    // lastMs is the start of the last minute, so its length is added for the range's end: minutes
    // from 20:10 to 20:14 read "20:10-20:15".
    lines.prepend(firstMs == lastMs ? timeText(firstMs) : rangeText(firstMs, lastMs + kMinuteMs));
    return lines.join(QLatin1Char('\n'));
}

// Puts the text together from top to bottom: the figures, then episodes, gateway changes and gaps
// near the pointer. Outside the plot, its marker row and the strip it is empty, which
// showToolTipAt() takes as the cue to hide the tooltip.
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
    const QString figures = minuteText(l, point);
    if (!figures.isEmpty())
        lines.append(figures);

    const double at = timeAt(point.x() + 0.5);
    // The pointer's reach as time: 3 pixels at 6000 ms a column are 18 seconds to either side.
    const double slack = kPointerSlack * l.msPerColumn;
    const bool onPlot = point.y() <= l.plot.bottom();
    // An episode is told only where its minutes were bad: the minute under the pointer when
    // zoomed in, any minute within the pointer's reach when zoomed out. A clean minute joined
    // into an episode had no trouble of its own.
    std::optional<bool> minuteBad;
    // minuteBad has three states. It stays without a value if there is no minute here, and the
    // episode is then told by its span alone.
    if (l.msPerColumn <= double(kMinuteMs)) {
        const qint64 ms = qint64(std::floor(at));
        const qint64 startMs = ms - (((ms % kMinuteMs) + kMinuteMs) % kMinuteMs);
        const auto minute =
            std::find_if(m_minutes.rbegin(), m_minutes.rend(),
                         [startMs](const WatchMinute& m) { return m.startMs == startMs; });
        if (minute != m_minutes.rend())
            minuteBad = judgeMinute(*minute).bad;
    } else {
        // Half a column more than the slack, so the reach starts from the pixel's edges. At two
        // minutes a pixel that is 3.5 pixels, or seven minutes to either side.
        const double reach = slack + l.msPerColumn / 2;
        for (const WatchMinute& minute : m_minutes) {
            if (double(minute.startMs + kMinuteMs) <= at - reach || double(minute.startMs) >= at + reach)
                continue;
            // The first minute within reach turns "no minute" into a plain yes or no; one bad
            // minute settles it, and the search can stop.
            minuteBad = minuteBad.value_or(false) || judgeMinute(minute).bad;
            if (*minuteBad)
                break;
        }
    }
    for (const WatchEpisode& episode : m_episodes) {
        const qint64 endMs = timelineEpisodeEnd(episode, m_lastMs);
        // Episodes are told over the plot and its markers, not over the strip, where the pointer
        // asks about losses.
        if (!onPlot || at < double(episode.startMs) - slack || at > double(endMs) + slack)
            continue;
        // A minute that was found and was not bad silences the episode here, even in the middle of
        // its span.
        if (minuteBad && !*minuteBad)
            continue;
        QString text = QStringLiteral("Trouble ") + rangeText(episode.startMs, endMs);
        if (!episode.endMs)
            text += QStringLiteral(" so far");
        // An episode without a sentence of its own is explained by the caption of its kind.
        const QString why =
            episode.sentence.isEmpty() ? verdictCaption(episode.kind) : episode.sentence;
        lines.append(text + QStringLiteral(": ") + why);
    }
    for (const NetworkChange& change : m_changes) {
        // Measured from the moment itself and without regard to height, as the dashed line runs
        // through plot and strip alike.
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
        // The end lies before the start if the clock went back. Taken as an ordinary stretch, such
        // a gap could not contain any moment and would not be named.
        const bool back = gap.endMs < gap.startMs;
        // A clock set back is a mark where the new clock starts, not a stretch.
        const double from = back ? double(gap.endMs) - slack : double(gap.startMs) - slack / 3;
        // An ordinary gap is wide enough to hit, so it gets a third of the slack, one pixel, at
        // each end; the mark of a clock set back gets all three.
        const double to = back ? double(gap.endMs) + slack : double(gap.endMs) + slack / 3;
        if (at < from || at > to)
            continue;
        // There is no default, so a new GapReason needs a case here or its gap stays unnamed.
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

// ---------------------------------------------------------------------------------------
// Painting

void WatchTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Colours c = colours();
    painter.fillRect(rect(), c.background);
    if (m_empty) {
        painter.setPen(c.quietText);
        painter.drawText(rect(), Qt::AlignCenter, tr("No minutes watched yet"));
        return;
    }
    const Layout& l = layout();
    // Later steps draw over earlier ones: backdrop, then bands and lines, then change marks and
    // the frame, so the frame stays whole.
    paintBackdrop(painter, l, c);
    paintSides(painter, l, c);
    paintForeground(painter, l, c);
    paintLosses(painter, l, c);
    paintAxes(painter, l, c);
    paintLegend(painter, l, c);
}

// The pixels of a span between two rows, both included, which is why the height has one added. A
// short span is widened to two pixels. A mark gets four around its moment: at 100 it runs from 98
// to 102.
QRectF WatchTimeline::spanRect(const TimelineSpan& span, int top, int bottom) const
{
    double left = xAt(span.fromMs);
    double right = std::max(xAt(span.toMs), left + kSmallestSpanPixels);
    if (span.mark) {
        left -= kSmallestSpanPixels;
        right = left + 2 * kSmallestSpanPixels;
    }
    return QRectF(left, top, right - left, bottom - top + 1);
}

void WatchTimeline::paintBackdrop(QPainter& painter, const Layout& l, const Colours& c)
{
    painter.save();
    // Spans may reach beyond the shown range, and the clip cuts them at the plot. save() and
    // restore() also take the clip off again.
    painter.setClipRect(l.plot);
    // Episodes under everything, as light as a highlighter.
    for (const TimelineSpan& episode : l.model.episodes())
        painter.fillRect(spanRect(episode, l.plot.top(), l.plot.bottom()), c.episode);
    painter.setPen(QPen(c.grid, 1));
    const AxisScale& values = l.model.values();
    for (double tick : axisTicks(values)) {
        // Zero lies on the row just below the plot, the maximum on its top row. With bottom() 119,
        // height 100 and a maximum of 50, a tick at 25 gives 120 - 50 = 70. The line for zero
        // falls on row 120, outside the clip.
        const int y = int(std::lround(l.plot.bottom() + 1 - tick / values.maximum * l.plot.height()));
        painter.drawLine(l.plot.left(), y, l.plot.right(), y);
    }
    for (const TimelineTick& tick : l.ticks.ticks) {
        if (!tick.line)
            continue;
        painter.setPen(QPen(tick.midnight ? c.midnight : c.grid, 1));
        const int x = xOf(tick.ms);
        painter.drawLine(x, l.plot.top(), x, l.plot.bottom());
    }
    painter.restore();

    // Gaps across the plot and the strip: nothing was counted there.
    painter.save();
    const int bottom = l.sides.isEmpty() ? l.plot.bottom() : l.strip.bottom();
    // A second clip that reaches down through the strip, or ends with the plot if there are no
    // sides and so no strip.
    painter.setClipRect(QRect(l.plot.left(), l.plot.top(), l.plot.width(), bottom - l.plot.top() + 1));
    const QBrush hatch(c.hatch, Qt::BDiagPattern);
    for (const TimelineSpan& gap : l.model.gaps()) {
        const QRectF span = spanRect(gap, l.plot.top(), bottom);
        // The tint first, then the hatching: the pattern brush leaves the space between its
        // strokes open, and the tint shows through.
        painter.fillRect(span, c.gap);
        painter.fillRect(span, hatch);
    }
    painter.restore();
}

// Draws each side's band from the 5th to the 95th percentile, then its median line. The model
// hands the columns over in pieces, and nothing joins one piece to the next, so a break stays a
// break. The percentiles and the median are read without a check, so a piece may hold only columns
// that have all three.
void WatchTimeline::paintSides(QPainter& painter, const Layout& l, const Colours& c)
{
    painter.save();
    painter.setClipRect(l.plot);
    painter.setRenderHint(QPainter::Antialiasing);
    const double bottom = l.plot.bottom() + 1;
    const double height = l.plot.height();
    const double top = l.model.values().maximum;
    // Above the top, held at the plot's edge.
    const auto yOf = [&](double ms) { return bottom - std::clamp(ms / top, 0.0, 1.0) * height; };
    // The width of a minute in pixels, below 1 if a column covers more than a minute.
    const double minuteWidth = double(kMinuteMs) / l.msPerColumn;
    const auto xOfColumn = [&](const TimelineColumn& column) {
        return l.plot.left() + l.model.pointOf(column);
    };

    // Every band first, then every line: no band covers a line.
    for (WatchSide side : l.sides) {
        QColor band = c.sides[std::size_t(side)];
        band.setAlpha(SeriesStyle::kBandAlpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(band);
        for (const QList<TimelineColumn>& piece : l.model.line(side)) {
            // One point gives no outline with any area, so a lone column becomes a rectangle as
            // wide as its minute and at least a pixel each way.
            if (piece.size() == 1) {
                const TimelineColumn& column = piece.first();
                const double half = std::max(0.5, minuteWidth / 2);
                const double x = xOfColumn(column);
                painter.drawRect(QRectF(x - half, yOf(*column.p95Ms), 2 * half,
                                        std::max(1.0, yOf(*column.p5Ms) - yOf(*column.p95Ms))));
                continue;
            }
            // Runs along the 95th percentiles from left to right and back along the 5th, hence the
            // reserve for twice the points; drawPolygon() closes it.
            QPolygonF outline;
            outline.reserve(2 * piece.size());
            for (const TimelineColumn& column : piece)
                outline.append(QPointF(xOfColumn(column), yOf(*column.p95Ms)));
            for (auto column = piece.crbegin(); column != piece.crend(); ++column)
                outline.append(QPointF(xOfColumn(*column), yOf(*column->p5Ms)));
            painter.drawPolygon(outline);
        }
    }
    // Stroking a wide pen along a point per pixel costs several times the rest of the
    // paint; where points are that dense, two hairlines half a pixel apart look the same.
    const bool dense = minuteWidth < kDenseMinutePixels;
    for (WatchSide side : l.sides) {
        QPen pen(c.sides[std::size_t(side)], dense ? 1.0 : kLineWidth);
        pen.setCosmetic(dense);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (const QList<TimelineColumn>& piece : l.model.line(side)) {
            if (piece.size() == 1) {
                // A minute alone: a short stroke at its median, as wide as the minute.
                const TimelineColumn& column = piece.first();
                // At least three pixels in all, so a minute alone can still be seen when the view
                // is zoomed far out.
                const double half = std::max(1.5, minuteWidth / 2);
                const double x = xOfColumn(column);
                const double y = yOf(*column.medianMs);
                painter.drawLine(QPointF(x - half, y), QPointF(x + half, y));
                if (dense)
                    painter.drawLine(QPointF(x - half, y + kHairlineOffset),
                                     QPointF(x + half, y + kHairlineOffset));
                continue;
            }
            QPolygonF line;
            line.reserve(piece.size());
            for (const TimelineColumn& column : piece)
                line.append(QPointF(xOfColumn(column), yOf(*column.medianMs)));
            painter.drawPolyline(line);
            if (dense) {
                line.translate(0.0, kHairlineOffset);
                painter.drawPolyline(line);
            }
        }
    }
    painter.restore();
}

void WatchTimeline::paintForeground(QPainter& painter, const Layout& l, const Colours& c)
{
    painter.save();
    const int bottom = l.sides.isEmpty() ? l.plot.bottom() : l.strip.bottom();
    // Bounded by the plot from left to right but open in height, because the markers lie above the
    // plot and the change lines run on through the strip.
    painter.setClipRect(QRect(l.plot.left(), 0, l.plot.width(), height()));
    painter.setPen(QPen(c.change, 1.5, Qt::DashLine));
    for (const TimelineSpan& change : l.model.changes()) {
        // The middle of a pixel column, so the dashed line stands over the column its moment falls
        // in.
        const double x = std::floor(xAt(change.fromMs)) + 0.5;
        painter.drawLine(QPointF(x, l.plot.top()), QPointF(x, bottom + 0.5));
    }
    // A thin marker over each episode, so a short one in a long span still shows.
    for (const TimelineSpan& episode : l.model.episodes()) {
        // The kEpisodeMarkerHeight rows that layout() left free above the plot, ending on the row
        // just before it.
        const QRectF span = spanRect(episode, l.plot.top() - kEpisodeMarkerHeight,
                                     l.plot.top() - 1);
        painter.fillRect(span, c.episodeMarker);
    }
    painter.restore();
    painter.setPen(QPen(c.frame, 1));
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect() covers a pixel more than the width and height given. Less
    // one each, the frame lies on the plot's own outermost pixels.
    painter.drawRect(l.plot.adjusted(0, 0, -1, -1));
}

// One row per side in the strip, with its name to the left and a red or other loss-coloured bar
// for each column that lost a request, its height given by lossMark().
void WatchTimeline::paintLosses(QPainter& painter, const Layout& l, const Colours& c)
{
    painter.save();
    for (qsizetype s = 0; s < l.sides.size(); ++s) {
        const WatchSide side = l.sides[s];
        const QRect row(l.strip.left(), l.strip.top() + int(s) * l.rowHeight, l.strip.width(),
                        l.rowHeight);
        painter.setPen(c.sideNames[std::size_t(side)]);
        painter.drawText(QRect(0, row.top(), l.plot.left() - kAxisGap, row.height()),
                         Qt::AlignRight | Qt::AlignVCenter, watchSideName(side));
        // Set after the name is drawn, which lies left of the row and would be cut away.
        painter.setClipRect(row);
        const int inner = row.height() - 2;
        for (const TimelineColumn& column : l.model.columns(side)) {
            if (column.losses <= 0)
                continue;
            int left = 0;
            int right = 0;
            // A column of one minute is drawn as wide as that minute, which can be many pixels
            // when zoomed in; a column of several minutes is a single pixel.
            if (column.firstMs == column.lastMs) {
                left = int(std::floor(xAt(column.firstMs)));
                // At least one pixel, even if both edges round to the same place.
                right = std::max(left + 1, int(std::ceil(xAt(column.firstMs + kMinuteMs))));
                if (right - left > 3)
                    --right; // neighbours stay apart when a minute is wide
            } else {
                left = l.plot.left() + column.column;
                right = left + 1;
            }
            // Any loss shows as at least one pixel, and none is higher than the row's inside. In a
            // row of 15 pixels inner is 13, so a mark of 0.5 gives 6.5, rounded to 7.
            const int markHeight =
                std::clamp(int(std::lround(column.lossMark() * inner)), 1, inner);
            // Ends one row above row.bottom(), and a full bar begins one row below the top, so
            // bars and frame lines do not meet.
            painter.fillRect(QRect(left, row.bottom() - markHeight, right - left, markHeight),
                             c.loss);
        }
        // The frame reaches beyond the row, and the next side's name lies outside it, so the clip
        // has to go before either is drawn.
        painter.setClipping(false);
        painter.setPen(QPen(c.frame, 1));
        painter.setBrush(Qt::NoBrush);
        // The height is not reduced, so the lower line falls on the first row of the next side and
        // the two share it instead of drawing a double line.
        painter.drawRect(row.adjusted(0, 0, -1, 0));
    }
    painter.restore();
}

void WatchTimeline::paintAxes(QPainter& painter, const Layout& l, const Colours& c)
{
    const QFontMetrics metrics(font());
    painter.setPen(c.text);
    // Round trips, right-aligned against the plot.
    const AxisScale& values = l.model.values();
    for (double tick : axisTicks(values)) {
        // The same sum as for the grid lines in paintBackdrop(); a change to one has to be made in
        // both, or labels and lines part.
        const int y = int(std::lround(l.plot.bottom() + 1 - tick / values.maximum * l.plot.height()));
        // labelFormat goes to asprintf() with one double, so it has to be a printf format for
        // exactly that.
        const QString text = QString::asprintf(qPrintable(values.labelFormat), tick);
        painter.drawText(
            QRect(0, y - metrics.height() / 2, l.plot.left() - kAxisGap, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, text);
    }

    // Times under the strip, each day's date under its first time; days on their own row.
    const int tickTop = (l.sides.isEmpty() ? l.plot.bottom() : l.strip.bottom()) + 1;
    int lastRight = std::numeric_limits<int>::min();
    int lastDateRight = std::numeric_limits<int>::min();
    // Draws a label unless it would come closer than 6 pixels to the one before it in its row:
    // after a label ending at 100, the next has to start at 106 or later. Labels therefore have to
    // come from left to right. Each row keeps its own right edge, so a time does not push out a
    // date.
    const auto place = [&](const QString& text, double at, int top, int& previousRight,
                           bool leftAligned) {
        const int w = metrics.horizontalAdvance(text);
        int left = leftAligned ? int(at) : int(std::lround(at - w / 2.0));
        // Labels at the ends are moved inside the widget rather than cut. The inner max() keeps
        // the limits in order if the text is wider than the widget.
        left = std::clamp(left, 0, std::max(0, width() - w - 1));
        if (left < previousRight + kLabelSpacing / 3)
            return;
        painter.drawText(QRect(left, top, w + 1, metrics.height()), Qt::AlignLeft, text);
        previousRight = left + w;
    };
    for (const TimelineTick& tick : l.ticks.ticks) {
        const int x = xOf(tick.ms);
        // A tick with a line is left out altogether if it falls outside the plot. One without a
        // line gets no stroke, and its label is placed by labelMs alone.
        if (tick.line) {
            if (x < l.plot.left() || x > l.plot.right())
                continue;
            painter.setPen(c.frame);
            painter.drawLine(x, tickTop, x, tickTop + kAxisGap / 2);
        }
        painter.setPen(c.text);
        place(tick.label, xAt(tick.labelMs), l.timeLabelsTop, lastRight, false);
        // Dates start at their tick instead of being centred on it, and at the plot's edge if the
        // tick lies to the left of it.
        if (!tick.date.isEmpty())
            place(tick.date, std::max(x, l.plot.left()), l.dateLabelsTop, lastDateRight, true);
    }
}

// Gathers the entries that apply, drops some if the row is too short, then draws what is left
// against the right margin. The title of the value axis shares the row on the left.
void WatchTimeline::paintLegend(QPainter& painter, const Layout& l, const Colours& c)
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
        const QColor colour = c.sides[std::size_t(side)];
        // The colour is captured by value because it is gone by the time the swatch is drawn. The
        // painter and the colours are taken by reference, which holds as the items do not outlive
        // this call.
        items.append({watchSideName(side), [&painter, colour](const QRect& r) {
                          QColor band = colour;
                          band.setAlpha(SeriesStyle::kBandAlpha);
                          painter.fillRect(r.adjusted(0, 2, 0, -2), band);
                          painter.setPen(QPen(colour, 2));
                          painter.drawLine(r.left(), r.center().y(), r.right(), r.center().y());
                      }});
    }
    // The sides are added first and the markers after them. Entries are dropped from the end, so
    // this order decides what goes first: the gateway change, then the gap, and so on.
    if (l.model.anyLoss())
        items.append({tr("lost"), [&painter, &c](const QRect& r) {
                          painter.fillRect(r.adjusted(3, 2, -3, -2), c.loss);
                      }});
    if (!m_episodes.isEmpty())
        items.append({tr("trouble"), [&painter, &c](const QRect& r) {
                          painter.fillRect(r.adjusted(0, 2, 0, -2), c.episode);
                          painter.fillRect(
                              QRect(r.left(), r.top() + 2, r.width(), kEpisodeMarkerHeight),
                              c.episodeMarker);
                      }});
    if (!m_gaps.isEmpty())
        items.append({tr("gap"), [&painter, &c](const QRect& r) {
                          painter.fillRect(r.adjusted(0, 2, 0, -2), c.gap);
                          painter.fillRect(r.adjusted(0, 2, 0, -2),
                                           QBrush(c.hatch, Qt::BDiagPattern));
                      }});
    if (!m_changes.isEmpty())
        items.append({tr("gateway change"), [&painter, &c](const QRect& r) {
                          painter.setPen(QPen(c.change, 1.5, Qt::DashLine));
                          const int x = r.center().x();
                          painter.drawLine(x, r.top() + 1, x, r.bottom() - 1);
                      }});

    const QString title = QString::fromLatin1(kValueTitle);
    const int titleRight = kAxisGap + metrics.horizontalAdvance(title);
    // A swatch, 4 pixels, the name and a gap for each, less the gap after the last. Names of 40
    // and 30 pixels give 70 + 60 - 12 = 118.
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
    // Asked again after the markers have gone: if the sides' names alone leave too little room,
    // the title gives way to them.
    const bool titleFits = width() - kRightMargin - widthOf(items) >= titleRight + kLegendGap;
    painter.save();
    if (titleFits) {
        painter.setPen(c.text);
        painter.drawText(QRect(kAxisGap, rowTop, titleRight, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    int x = width() - kRightMargin - widthOf(items);
    for (const Item& item : items) {
        item.swatch(QRect(x, rowTop, kLegendSwatch, rowHeight));
        x += kLegendSwatch + 4;
        // Set for each name, because the swatch before it may have left its own pen in the
        // painter.
        painter.setPen(c.text);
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
    // Comes when the pointer rests on the widget. The text depends on the place, so it is worked
    // out here, and true tells Qt that the event is dealt with.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showToolTipAt(help->pos(), help->globalPos());
        return true;
    }
    return QWidget::event(event);
}

void WatchTimeline::showToolTipAt(const QPoint& point, const QPoint& globalPoint)
{
    // During a drag the text is left empty, which hides a tooltip instead of letting it trail the
    // moving plot.
    const QString text = m_dragging ? QString() : toolTipTextAt(point);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPoint, plainToolTip(text), this);
}

// Zooms about the moment under the pointer, which stays where it is unless bounded() has to move
// the range at the ends of the data.
void WatchTimeline::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // Ignored and not accepted, so that a parent widget can use the wheel, for instance to scroll.
    if (delta == 0 || m_empty) {
        event->ignore();
        return;
    }
    const Layout& l = layout();
    // How far across the plot the pointer is, held to its edges when it is over the labels.
    const double share =
        std::clamp((event->position().x() - l.plot.left()) / l.plot.width(), 0.0, 1.0);
    const double span = double(m_toMs - m_fromMs);
    const double anchor = double(m_fromMs) + share * span;
    // A usual notch is 120 units. One notch forward turns 60 minutes into 60 / 1.25 = 48, one back
    // into 75; finer wheels give parts of a step.
    const double zoomed = span * std::pow(kWheelZoom, -delta / 120.0);
    // The upper limit keeps the rounding below within a qint64 after a very large turn; setSpan()
    // then narrows the range to the data.
    const double wide = std::clamp(zoomed, double(kMinimumSpanMs), 1e15);
    // The anchor keeps its share of the new width. A quarter of the way across an hour it is
    // minute 15, and with 48 minutes shown the range starts at 15 - 12 = minute 3.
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
    // The range at the press is kept, and each move counts from it, so rounding does not add up
    // over a long drag.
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
        // Pixels moved, turned into time. On a 600-pixel plot showing an hour, 100 pixels to the
        // right are ten minutes, and the range moves that much earlier, so the plot goes with the
        // hand.
        const qint64 shift =
            qint64(std::llround((at.x() - m_dragX) * double(span) / layout().plot.width()));
        // At the ends of the data bounded() stops the range with its width unchanged. The start is
        // still counted from the press, so the pointer has to come back the same distance before
        // the plot moves again.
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
        // Also makes the view follow the watch again after a zoom.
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
    // The plot's size and the number of columns come from the widget's size, so the old layout no
    // longer fits.
    invalidate();
    QWidget::resizeEvent(event);
}

void WatchTimeline::changeEvent(QEvent* event)
{
    // The margins, rows and ticks are measured with the font, so the layout goes with it. A
    // palette change is not listed because colours() reads the palette at each paint.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        invalidate();
    QWidget::changeEvent(event);
}


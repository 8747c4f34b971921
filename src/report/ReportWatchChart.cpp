/*
 * Draws a watch as a timeline: median round trips with their percentile bands, episodes, gaps,
 * gateway changes and a strip of losses per side. The function timeline turns the minutes into a
 * model of at most a given number of columns, each a whole number of minutes. drawWatch calls it
 * twice, first with one column to learn the sides and the value scale that fix the margins, then
 * with as many columns as the plot has room for. Painting goes from back to front, so later layers
 * cover earlier ones. The helpers take sizes in points times unit, and the model that was drawn is
 * returned to the caller.
 */
#include "report/ReportWatchChart.h"

#include "report/ReportChart.h"
#include "report/ReportText.h"
#include "results/AxisScale.h"
#include "results/SeriesStyle.h"
#include "watch/WatchJson.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ReportWatchChart {

namespace {

using namespace ReportChart;

const QColor kLossColour(SeriesStyle::kLossRgb);
const QColor kHatchColour(SeriesStyle::kHatchRgb);
const QColor kChangeColour(SeriesStyle::kChangeRgb);
// Columns this far apart, in points: finer than a printed line can show.
constexpr double kColumnPoints = 0.5;
// Narrow things (a minute's episode in a week) stay this wide, in points.
constexpr double kMinimumWidth = 0.8;
// The horizontal distance between hatch lines, in points.
constexpr double kHatchSpacing = 2.5;

constexpr char kValueTitle[] = "Median round trip per minute (ms)";

// Rounds down for times before 1970 too. In C++ the remainder of a negative number is negative, so
// a minute is added and the remainder taken again: -1 gives 59999 and floors to -60000, where a
// plain remainder would round it up to 0.
qint64 floorMinute(qint64 ms)
{
    return ms - ((ms % kMinuteMs) + kMinuteMs) % kMinuteMs;
}

// The line, its band and the legend take their colour from here, so they match.
QColor sideColour(WatchSide side)
{
    return QColor(timelineSideRgb(side));
}

// Partly transparent, because it also lies behind the curves and the grid as a tint.
QColor episodeColour()
{
    QColor colour(SeriesStyle::kEpisodeRgb);
    colour.setAlpha(SeriesStyle::kEpisodeAlpha);
    return colour;
}

QDateTime localAt(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toLocalTime();
}

// Where a watch without an end is drawn to: its last minute's end.
qint64 watchEndMs(const LoadedWatch& watch, qint64 fallbackMs)
{
    // Without a written end or any minute there is nothing to go by, and the caller's fallback is
    // used.
    const QDateTime end = ReportText::watchEnd(watch);
    return end.isValid() ? end.toMSecsSinceEpoch() : fallbackMs;
}

// Hatching over rect: what lies there counts for nothing.
void hatch(QPainter& painter, const QRectF& rect, double unit)
{
    // Puts back the caller's pen and clip afterwards. The clip set here replaces an active one
    // instead of narrowing it, so a caller that clips must not count on it holding inside.
    painter.save();
    painter.setClipRect(rect);
    // Filling first hides whatever was painted below, so call this after the content it should
    // cover.
    painter.fillRect(rect, Qt::white); // the paper's
    painter.setPen(QPen(kHatchColour, 0.4 * unit));
    const double spacing = kHatchSpacing * unit;
    // The lines slant by the rectangle's height, so they start that far to the left to fill the
    // left corner as well, and the clip cuts off what sticks out. A rectangle 20 wide and 10 high
    // at a spacing of 2.5 takes 12 lines, from x = -10 to 17.5.
    for (double x = rect.left() - rect.height(); x < rect.right(); x += spacing)
        painter.drawLine(QPointF(x, rect.bottom()), QPointF(x + rect.height(), rect.top()));
    painter.restore();
}

// [x0, x1] within [left, right], widened about its middle to at least minimum.
std::pair<double, double> visibleSpan(double x0, double x1, double left, double right,
                                      double minimum)
{
    // Cut to the limits first, so that widening starts from the part that can be seen.
    x0 = std::max(x0, left);
    x1 = std::min(x1, right);
    if (x1 - x0 < minimum) {
        // The middle is kept half the minimum away from both limits, so the widened span stays
        // inside. With limits 0 and 100 and a minimum of 0.8, a span from 0 to 0.2 moves its
        // middle from 0.1 to 0.4 and becomes 0 to 0.8. The limits must be at least minimum apart,
        // or the clamp's bounds would cross.
        const double middle = std::clamp((x0 + x1) / 2, left + minimum / 2, right - minimum / 2);
        x0 = middle - minimum / 2;
        x1 = middle + minimum / 2;
    }
    return {x0, x1};
}

// A legend entry drawn by its own swatch painter.
struct Key {
    QString name;
    // Paints the sample into the rectangle it is given and may leave the pen and brush changed.
    std::function<void(QPainter&, const QRectF&)> swatch;
};

// Must equal what drawKeys advances per entry: the swatch, 2 points, the name and 8 points. If the
// two differ, lines wrap too early or run past the plot.
double keyWidth(const Key& key, const QFontMetricsF& metrics, double unit)
{
    return metrics.ascent() * 0.8 * 1.6 + 10 * unit + metrics.horizontalAdvance(key.name);
}

// The keys in lines no wider than width.
QList<QList<Key>> keyLines(const QList<Key>& keys, const QFontMetricsF& metrics, double unit,
                           double width)
{
    // Begins with one empty line, so last() is valid from the start and the result has at least
    // one line.
    QList<QList<Key>> lines(1);
    double used = 0;
    for (const Key& key : keys) {
        const double w = keyWidth(key, metrics, unit);
        // A line breaks only if it already holds something, so an entry wider than the page gets a
        // line of its own instead of an empty one before it. At a width of 100, entries of 60, 30
        // and 40 split into 60 and 30, then 40.
        if (!lines.last().isEmpty() && used + w > width) {
            lines.append(QList<Key>());
            used = 0;
        }
        lines.last().append(key);
        used += w;
    }
    return lines;
}

void drawKeys(QPainter& painter, QPointF at, const QList<Key>& keys, const QFontMetricsF& metrics,
              double unit)
{
    // The swatch is sized from the font and centred on the height of the text line.
    const double box = metrics.ascent() * 0.8;
    for (const Key& key : keys) {
        key.swatch(painter, QRectF(at.x(), at.y() + (metrics.height() - box) / 2, box * 1.6, box));
        at.rx() += box * 1.6 + 2 * unit;
        // Set again for each entry, since the swatch before it may have changed the pen.
        painter.setPen(kTextColour);
        const double width = metrics.horizontalAdvance(key.name);
        painter.drawText(QRectF(at.x(), at.y(), width + unit, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, key.name);
        at.rx() += width + 8 * unit;
    }
}

} // namespace

// Works out the time span and the column width, then hands the watch's lists to the model. The
// result is empty when neither a start nor an end can be found.
TimelineModel timeline(const LoadedWatch& watch, qsizetype maxColumns)
{
    std::optional<qint64> first;
    std::optional<qint64> last;
    if (watch.started.isValid())
        first = watch.started.toMSecsSinceEpoch();
    if (const QDateTime end = ReportText::watchEnd(watch); end.isValid())
        last = end.toMSecsSinceEpoch();
    for (const WatchMinute& minute : watch.minutes) {
        // Clamped before a minute is added, so a wild time from a file cannot overflow the sum.
        const qint64 start = std::clamp(minute.startMs, WatchJson::kEarliestMs, WatchJson::kLatestMs);
        // Minutes outside the recorded start and end widen the span, so none of them falls off the
        // axis. They also supply a start or an end that the watch lacks.
        first = std::min(first.value_or(start), start);
        last = std::max(last.value_or(start), start + kMinuteMs);
    }
    if (!first || !last)
        return {};
    // Times a kept watch cannot hold (read leniently elsewhere) never make the span overflow.
    first = std::clamp(*first, WatchJson::kEarliestMs, WatchJson::kLatestMs);
    // The lower bound is the start, so an end before it shrinks the span to nothing instead of
    // making it negative. The start is clamped first, which keeps these bounds in order.
    last = std::clamp(*last, *first, WatchJson::kLatestMs);
    const qint64 startMs = floorMinute(*first);
    // The start is rounded down and the end up, with at least one minute between them: 10:00:20 to
    // 10:02:10 becomes 10:00 to 10:03, a span of 3.
    const qint64 endMs = std::max(floorMinute(*last + kMinuteMs - 1), startMs + kMinuteMs);
    const qint64 span = (endMs - startMs) / kMinuteMs;
    // A plot too narrow for a single column still gets one, which also avoids a division by zero.
    const qint64 most = std::max<qint64>(1, maxColumns);
    // Rounded up, so the columns never exceed the limit. For 1000 minutes and at most 400 columns
    // this gives 3 minutes a column.
    const qint64 minutesPerColumn = std::max<qint64>(1, (span + most - 1) / most);
    // Also rounded up: 1000 minutes at 3 each need 334 columns, which cover 1002. The axis may
    // thus end a little after the watch, which is why the watch's own end is passed to the model
    // separately.
    const qint64 columns = (span + minutesPerColumn - 1) / minutesPerColumn;
    // Whole minutes a column: a minute's middle falls in the column of its start.
    return TimelineModel(watch.minutes, watch.summary.episodes, watch.summary.gaps,
                         watch.summary.networkChanges, startMs,
                         startMs + columns * minutesPerColumn * kMinuteMs, int(columns),
                         watchEndMs(watch, endMs));
}

// Fixes the layout first, because every margin depends on measured text, and then paints. The
// painter's state is restored on both ways out.
TimelineModel drawWatch(QPainter& painter, const QRectF& area, const LoadedWatch& watch,
                        const QFont& font, double unit)
{
    painter.save();
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    // Measured for the painter's own device, so widths and heights are in the same units as the
    // drawing; without it they would follow the screen's resolution.
    const QFontMetricsF metrics(font, painter.device());
    const double line = metrics.height();
    const double stripRow = std::max(6 * unit, line * 0.9);

    // The sides and the scale come before the columns: the labels' width sets the plot's.
    const TimelineModel whole = timeline(watch, 1);
    // The sides and the scale come from this first model throughout, so the axis, legend and
    // strips fit the margins measured from them.
    const QList<WatchSide>& sides = whole.sides();
    const AxisScale& values = whole.values();

    // The left margin must hold the wider of the value labels and the strips' names, as both stand
    // left of the plot.
    double stripLabel = 0;
    for (const WatchSide side : sides)
        stripLabel =
            std::max(stripLabel, metrics.horizontalAdvance(watchSideName(side) +
                                                           QStringLiteral(" lost")));
    const double left = area.left() + std::max(labelWidth(metrics, values), stripLabel) + 4 * unit;
    // Room for half a date at the right, where the last time stands under the plot's end.
    const double right =
        area.right() -
        std::max(4 * unit, metrics.horizontalAdvance(timelineDayText(0)) / 2);
    // The key to what is not a side's colour.
    QColor bandKey = sideColour(sides.isEmpty() ? WatchSide::Remote : sides.last());
    // The swatch has twice the opacity of a band in the plot. The doubled value has to stay within
    // 255, the largest alpha.
    bandKey.setAlpha(SeriesStyle::kBandAlpha * 2);
    // The painters of the swatches hold copies of what they need and run at the very end, when the
    // keys are drawn.
    QList<Key> entries = {
        {QStringLiteral("5th\u201395th percentile"),
         [bandKey](QPainter& p, const QRectF& r) { p.fillRect(r, bandKey); }},
        {QStringLiteral("episode of trouble"),
         [](QPainter& p, const QRectF& r) { p.fillRect(r, episodeColour()); }},
        {QStringLiteral("gap, nothing counted"),
         [unit](QPainter& p, const QRectF& r) {
             hatch(p, r, unit);
             p.setPen(QPen(kHatchColour, 0.3 * unit));
             p.setBrush(Qt::NoBrush);
             p.drawRect(r);
         }},
        {QStringLiteral("lost, taller for a larger share (full from %1%)")
             .arg(std::lround(100 * kFullLossMarkShare)),
         [](QPainter& p, const QRectF& r) { p.fillRect(r, kLossColour); }},
    };
    // The extra key can add a line to the legend, so it has to be in the list before the lines are
    // counted.
    if (!watch.summary.networkChanges.isEmpty()) {
        entries.append({QStringLiteral("gateway changed"), [unit](QPainter& p, const QRectF& r) {
                            p.setPen(QPen(kChangeColour, 0.6 * unit, Qt::DashLine));
                            p.drawLine(QPointF(r.center().x(), r.top()),
                                       QPointF(r.center().x(), r.bottom()));
                        }});
    }
    const QList<QList<Key>> keyRows = keyLines(entries, metrics, unit, right - left);
    // Title and legend, a line for the episodes' numbers, the plot, two lines of times and
    // the axis' caption, the strips of lost requests, the key to the marks.
    const double top = area.top() + 2 * line + 2 * unit;
    const double stripsHeight = double(sides.size()) * stripRow;
    // Worked out from the bottom edge upwards. With unit 1, a line of 10, three sides and two key
    // lines, the strips take 27 and the plot ends 35 + 30 + 20 = 85 above the area's bottom.
    const double bottom = area.bottom() - (3 * line + 5 * unit) - (stripsHeight + 3 * unit) -
                          double(keyRows.size()) * line;
    const QRectF plot(QPointF(left, top), QPointF(right, bottom));
    // The same distance that was subtracted for the times and caption above; the two must change
    // together.
    const double stripsTop = plot.bottom() + 3 * line + 5 * unit;
    const QRectF strips(plot.left(), stripsTop, plot.width(), stripsHeight);

    // Now that the width is known, a column is at least half a point wide: a plot of 400 points
    // gets at most 800.
    const TimelineModel t = timeline(watch, qsizetype(plot.width() / (kColumnPoints * unit)));
    painter.setPen(kTextColour);
    painter.drawText(QRectF(area.left(), area.top(), area.width() / 2, line),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kValueTitle));
    QList<std::pair<QColor, QString>> legend;
    for (const WatchSide side : sides)
        legend.append({sideColour(side), watchSideName(side)});
    drawLegend(painter, QPointF(plot.right() - legendWidth(legend, metrics, unit), area.top()),
               legend, metrics, unit);
    // Must come before the division by the model's width below. The title, legend and frame still
    // appear, so the page shows that the chart is empty on purpose.
    if (t.width() == 0 || sides.isEmpty()) {
        drawFrame(painter, plot, unit);
        painter.setPen(kTextColour);
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("No minute was recorded"));
        painter.restore();
        return t;
    }

    const double columnWidth = plot.width() / double(t.width());
    const auto xOf = [&](qint64 ms) { return plot.left() + t.xOf(ms) * columnWidth; };
    // Device y grows downwards, so the height is subtracted from the bottom. On a scale from 0 to
    // 50 and a plot 200 high, a value of 10 lies 40 above the bottom edge.
    const auto yOf = [&](double value) {
        return plot.bottom() -
               (value - values.minimum) / (values.maximum - values.minimum) * plot.height();
    };
    const double minimum = kMinimumWidth * unit;
    // Gives episodes and gaps the minimum width, so a short one in a long watch does not vanish.
    const auto spanOf = [&](const TimelineSpan& span, double from, double to) {
        return visibleSpan(xOf(span.fromMs), xOf(span.toMs), from, to, minimum);
    };

    // Episodes under everything, each numbered above the plot as in the table.
    double labelsEnd = -1e9;
    for (qsizetype i = 0; i < t.episodes().size(); ++i) {
        const TimelineSpan& e = t.episodes().at(i);
        // Skipping keeps the index running, so the episodes after it keep their numbers.
        if (e.toMs < t.fromMs() || e.fromMs > t.toMs())
            continue;
        const auto [x0, x1] = spanOf(e, plot.left(), plot.right());
        painter.fillRect(QRectF(x0, plot.top(), x1 - x0, plot.height()), episodeColour());
        const QString number = QString::number(i + 1);
        const double width = metrics.horizontalAdvance(number) + 2 * unit;
        const double labelLeft =
            std::clamp((x0 + x1 - width) / 2, plot.left(), plot.right() - width);
        // Only the number and its tab are left out; the tint over the plot is already painted, so
        // the episode itself remains visible.
        if (labelLeft < labelsEnd)
            continue; // too close to the last one to read
        painter.fillRect(QRectF(x0, plot.top() - line, x1 - x0, line), episodeColour());
        painter.setPen(kTextColour);
        painter.drawText(QRectF(labelLeft, plot.top() - line, width, line), Qt::AlignCenter,
                         number);
        labelsEnd = labelLeft + width + 2 * unit;
    }
    // Drawn after the episodes, so that their tint does not dull the grid.
    drawValueAxis(painter, plot, values, metrics, unit);

    // Local times under the plot, each day's date under its first time.
    const TimelineTicks ticks = timelineTicks(
        t.fromMs(), t.toMs(), plot.width(),
        [&metrics](const QString& text) { return metrics.horizontalAdvance(text); }, 6 * unit);
    // Times and dates stand on separate lines, so each keeps its own right edge and a date is not
    // dropped because of a time.
    double labelsRight = -1e9;
    double datesRight = -1e9;
    // Centres a text on a position, shifted inwards at the area's edges, and moves previousRight
    // only when it really draws. A skipped label therefore does not block the next one.
    const auto place = [&](const QString& text, double at, double y, double& previousRight) {
        const double width = metrics.horizontalAdvance(text) + 2 * unit;
        const double labelLeft =
            std::clamp(at - width / 2, area.left(), area.right() - width);
        if (labelLeft < previousRight)
            return; // pressed against the one before: its grid line is enough
        previousRight = labelLeft + width + 2 * unit;
        painter.drawText(QRectF(labelLeft, y, width, line), Qt::AlignHCenter | Qt::AlignTop, text);
    };
    for (const TimelineTick& tick : ticks.ticks) {
        const double x = xOf(tick.ms);
        if (tick.line) {
            painter.setPen(QPen(kGridColour, 0.4 * unit));
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
        painter.setPen(kTextColour);
        // The label has a position of its own, which may differ from that of the tick's line; the
        // date is centred on the line.
        place(tick.label, xOf(tick.labelMs), plot.bottom() + unit, labelsRight);
        if (!tick.date.isEmpty())
            place(tick.date, x, plot.bottom() + unit + line, datesRight);
    }
    // The offsets at both ends differ when the clocks changed during the watch, and the caption
    // then names both.
    const QString from = ReportText::utcOffset(localAt(t.fromMs()));
    const QString to = ReportText::utcOffset(localAt(t.toMs()));
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2 * line + 3 * unit, plot.width(), line),
                     Qt::AlignHCenter | Qt::AlignTop,
                     from == to ? QStringLiteral("Local time (%1)").arg(from)
                                : QStringLiteral("Local time (%1, then %2)").arg(from, to));

    // Each side: the model's pieces of line, a band and a line apiece. A piece stops at a
    // minute without a reply or a gap, so no line crosses one.
    painter.save();
    // Strokes and widened pieces can reach past the edges. The save around this part ends the clip
    // before the strips, which lie below the plot.
    painter.setClipRect(plot);
    // A piece of one column is as wide as its column, so it shows as a short stroke.
    const double half = std::max(columnWidth, minimum) / 2;
    for (const WatchSide side : sides) {
        QColor fill = sideColour(side);
        fill.setAlpha(SeriesStyle::kBandAlpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // The outline runs along the 95th percentile from left to right and back along the 5th,
        // which closes it without crossing. The values are read without a check, so a piece must
        // hold only columns that have them.
        for (const QList<TimelineColumn>& piece : t.line(side)) {
            QPolygonF band;
            for (const TimelineColumn& c : piece)
                band.append(QPointF(plot.left() + t.pointOf(c) * columnWidth, yOf(*c.p95Ms)));
            for (auto c = piece.crbegin(); c != piece.crend(); ++c)
                band.append(QPointF(plot.left() + t.pointOf(*c) * columnWidth, yOf(*c->p5Ms)));
            // One column gives two points above each other and so no area; a rectangle as wide as
            // the column takes its place.
            if (piece.size() == 1) {
                const double x = band.first().x();
                band = QPolygonF(QRectF(QPointF(x - half, band.first().y()),
                                        QPointF(x + half, band.last().y())));
            }
            painter.drawPolygon(band);
        }
    }
    // A second pass over the sides, so that no side's band covers another side's median.
    for (const WatchSide side : sides) {
        painter.setPen(
            QPen(sideColour(side), 0.7 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        for (const QList<TimelineColumn>& piece : t.line(side)) {
            QPolygonF medians;
            for (const TimelineColumn& c : piece)
                medians.append(QPointF(plot.left() + t.pointOf(c) * columnWidth, yOf(*c.medianMs)));
            // A polyline through one point has no segment, so it is stretched into a short level
            // stroke.
            if (piece.size() == 1) {
                const QPointF at = medians.first();
                medians = {QPointF(at.x() - half, at.y()), QPointF(at.x() + half, at.y())};
            }
            painter.drawPolyline(medians);
        }
    }
    painter.restore();

    // Lost requests: a strip per side, a red mark over each column that lost any.
    for (qsizetype r = 0; r < sides.size(); ++r) {
        const WatchSide side = sides.at(r);
        // One point shorter than its share, which leaves a gap between neighbouring strips.
        const QRectF row(strips.left(), strips.top() + double(r) * stripRow, strips.width(),
                         stripRow - unit);
        painter.fillRect(row, kStripColour);
        painter.setPen(kTextColour);
        painter.drawText(
            QRectF(area.left(), row.top(), row.left() - area.left() - 3 * unit, row.height()),
            Qt::AlignRight | Qt::AlignVCenter, watchSideName(side) + QStringLiteral(" lost"));
        for (const TimelineColumn& column : t.columns(side)) {
            if (column.losses <= 0)
                continue;
            // The mark grows from the strip's bottom, its height the column's loss mark as a share
            // of the strip.
            const double height = row.height() * column.lossMark();
            const double x = plot.left() + double(column.column) * columnWidth;
            // Widened to 0.6 points if needed, so a single lossy column in a long watch stays
            // visible.
            const auto [x0, x1] =
                visibleSpan(x, x + columnWidth, row.left(), row.right(), 0.6 * unit);
            painter.fillRect(QRectF(x0, row.bottom() - height, x1 - x0, height), kLossColour);
        }
    }

    // Gaps over the plot and the strips, hatched: nothing of them counts.
    for (const TimelineSpan& gap : t.gaps()) {
        if (gap.toMs < t.fromMs() || gap.fromMs > t.toMs())
            continue;
        // Done after the curves and strips because the hatching paints over them; the same x range
        // is used for both, so they line up.
        const auto [x0, x1] = spanOf(gap, plot.left(), plot.right());
        hatch(painter, QRectF(x0, plot.top(), x1 - x0, plot.height()), unit);
        hatch(painter, QRectF(x0, strips.top(), x1 - x0, strips.height() - unit), unit);
    }
    // A change of gateway as a dashed line through the plot.
    for (const TimelineSpan& change : t.changes()) {
        if (change.fromMs < t.fromMs() || change.fromMs > t.toMs())
            continue;
        const double x = xOf(change.fromMs);
        painter.setPen(QPen(kChangeColour, 0.6 * unit, Qt::DashLine));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    // Comes after the hatching, which would otherwise cover parts of the border.
    drawFrame(painter, plot, unit);

    // Starts 3 points below the strips, in the room set aside for the key lines when the plot's
    // bottom was worked out.
    for (qsizetype k = 0; k < keyRows.size(); ++k)
        drawKeys(painter, QPointF(plot.left(), strips.bottom() + 3 * unit + double(k) * line),
                 keyRows.at(k), metrics, unit);
    painter.restore();
    return t;
}

} // namespace ReportWatchChart

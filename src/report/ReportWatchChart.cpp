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

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kDayMinutes = 1440;

const QColor kLossColour(0xD0, 0x10, 0x10);
const QColor kEpisodeColour(0xF7, 0xD9, 0xD9);
const QColor kHatchColour(0x90, 0x90, 0x90);
const QColor kChangeColour(0x40, 0x40, 0x40);
// The bands of the sides overlap: translucent, so neither hides the other.
constexpr int kBandAlpha = 0x38;
// Columns this far apart, in points: finer than a printed line can show.
constexpr double kColumnPoints = 0.5;
// A loss mark is as tall as its column's share lost, full height from this share, and never
// lower than the floor: one lost ping in a week still shows.
constexpr double kFullMarkPercent = 10.0;
constexpr double kMarkFloor = 0.3;
// The plot need not reach the odd minute's 95th percentile, which would flatten the rest:
// it reaches this quantile of the minutes' (the medians always fit).
constexpr double kBandTopQuantile = 0.98;
// Narrow things (a minute's episode in a week) stay this wide, in points.
constexpr double kMinimumWidth = 0.8;
constexpr double kHatchSpacing = 2.5;
constexpr int kMaxTimeTicks = 9;
// Axis steps in minutes: each divides a day, or is whole days.
constexpr qint64 kTimeSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440, 2880, 10080};
// The sides as they lie on the path, for the strips under the plot.
constexpr WatchSide kPathOrder[] = {WatchSide::Lan, WatchSide::Provider, WatchSide::Remote};

constexpr char kValueTitle[] = "Median round trip per minute (ms)";

qint64 floorMinute(qint64 ms)
{
    return ms - ((ms % kMinuteMs) + kMinuteMs) % kMinuteMs;
}

QColor sideColour(WatchSide side)
{
    switch (side) {
    case WatchSide::Lan:
        return QColor(SeriesStyle::kLanRgb);
    case WatchSide::Provider:
        return QColor(SeriesStyle::kProviderRgb);
    case WatchSide::Remote:
        return QColor(SeriesStyle::kRemoteRgb);
    }
    return QColor(SeriesStyle::kRemoteRgb);
}

QDateTime localAt(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toLocalTime();
}

struct Tick {
    qint64 ms = 0;
    QString upper; // the time, or the date for steps of days
    QString lower; // the date where it changes
};

// Ticks at whole local steps (midnight, the hour, ...), so a change of summer time moves
// no label off its hour.
QList<Tick> localTicks(qint64 startMs, qint64 endMs, qint64 stepMinutes)
{
    QList<Tick> ticks;
    // Whatever the times: a day loop over centuries ends, and no sum overflows.
    startMs = std::clamp(startMs, WatchJson::kEarliestMs, WatchJson::kLatestMs);
    endMs = std::clamp(endMs, startMs, WatchJson::kLatestMs);
    stepMinutes = std::max<qint64>(1, stepMinutes);
    const QDate first = localAt(startMs).date();
    const QDate last = localAt(endMs).date();
    QDate previous;
    const auto add = [&](const QDateTime& at, bool days) {
        const qint64 ms = at.toMSecsSinceEpoch();
        if (ms < startMs || ms > endMs)
            return;
        const QString date = at.date().toString(QStringLiteral("yyyy-MM-dd"));
        if (days) {
            ticks.append({ms, date, QString()});
        } else {
            ticks.append({ms, at.toString(QStringLiteral("HH:mm")),
                          at.date() != previous ? date : QString()});
        }
        previous = at.date();
    };
    for (QDate d = first; d.isValid() && d <= last; d = d.addDays(1)) {
        if (stepMinutes >= kDayMinutes) {
            if (first.daysTo(d) % (stepMinutes / kDayMinutes) == 0)
                add(d.startOfDay(), true);
            continue;
        }
        for (qint64 m = 0; m < kDayMinutes; m += stepMinutes) {
            const QTime time(int(m / 60), int(m % 60));
            const QDateTime at(d, time);
            // A time that summer time skips has no tick.
            if (at.isValid() && at.time() == time)
                add(at, false);
        }
    }
    return ticks;
}

// The finest step whose labels fit side by side.
QList<Tick> timeTicks(qint64 startMs, qint64 endMs, const QFontMetricsF& metrics, double width,
                      double unit)
{
    startMs = std::clamp(startMs, WatchJson::kEarliestMs, WatchJson::kLatestMs);
    endMs = std::clamp(endMs, startMs, WatchJson::kLatestMs);
    const qint64 spanMinutes = std::max<qint64>(1, (endMs - startMs) / kMinuteMs);
    const auto fits = [&](const QList<Tick>& ticks) {
        double widest = 0;
        for (const Tick& t : ticks)
            widest = std::max(
                {widest, metrics.horizontalAdvance(t.upper), metrics.horizontalAdvance(t.lower)});
        return ticks.size() <= kMaxTimeTicks && double(ticks.size()) * (widest + 6 * unit) <= width;
    };
    for (const qint64 step : kTimeSteps) {
        // Far too many ticks are never made: a week in minutes would be ten thousand.
        if (spanMinutes / step > kMaxTimeTicks + 1)
            continue;
        QList<Tick> ticks = localTicks(startMs, endMs, step);
        if (fits(ticks))
            return ticks;
    }
    const qint64 days =
        (spanMinutes + kDayMinutes * kMaxTimeTicks - 1) / (kDayMinutes * kMaxTimeTicks);
    return localTicks(startMs, endMs, std::max<qint64>(1, days) * kDayMinutes);
}

// Hatching over rect: what lies there counts for nothing.
void hatch(QPainter& painter, const QRectF& rect, double unit)
{
    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, Qt::white);
    painter.setPen(QPen(kHatchColour, 0.4 * unit));
    const double spacing = kHatchSpacing * unit;
    for (double x = rect.left() - rect.height(); x < rect.right(); x += spacing)
        painter.drawLine(QPointF(x, rect.bottom()), QPointF(x + rect.height(), rect.top()));
    painter.restore();
}

// [x0, x1] within [left, right], widened about its middle to at least minimum.
std::pair<double, double> visibleSpan(double x0, double x1, double left, double right,
                                      double minimum)
{
    x0 = std::max(x0, left);
    x1 = std::min(x1, right);
    if (x1 - x0 < minimum) {
        const double middle = std::clamp((x0 + x1) / 2, left + minimum / 2, right - minimum / 2);
        x0 = middle - minimum / 2;
        x1 = middle + minimum / 2;
    }
    return {x0, x1};
}

// A legend entry drawn by its own swatch painter.
struct Key {
    QString name;
    std::function<void(QPainter&, const QRectF&)> swatch;
};

double keyWidth(const Key& key, const QFontMetricsF& metrics, double unit)
{
    return metrics.ascent() * 0.8 * 1.6 + 10 * unit + metrics.horizontalAdvance(key.name);
}

// The keys in lines no wider than width.
QList<QList<Key>> keyLines(const QList<Key>& keys, const QFontMetricsF& metrics, double unit,
                           double width)
{
    QList<QList<Key>> lines(1);
    double used = 0;
    for (const Key& key : keys) {
        const double w = keyWidth(key, metrics, unit);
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
    const double box = metrics.ascent() * 0.8;
    for (const Key& key : keys) {
        key.swatch(painter, QRectF(at.x(), at.y() + (metrics.height() - box) / 2, box * 1.6, box));
        at.rx() += box * 1.6 + 2 * unit;
        painter.setPen(kTextColour);
        const double width = metrics.horizontalAdvance(key.name);
        painter.drawText(QRectF(at.x(), at.y(), width + unit, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, key.name);
        at.rx() += width + 8 * unit;
    }
}

} // namespace

Timeline timeline(const LoadedWatch& watch, qsizetype maxColumns)
{
    Timeline t;
    QList<const WatchMinute*> minutes;
    minutes.reserve(watch.minutes.size());
    for (const WatchMinute& minute : watch.minutes)
        minutes.append(&minute);
    std::stable_sort(
        minutes.begin(), minutes.end(),
        [](const WatchMinute* a, const WatchMinute* b) { return a->startMs < b->startMs; });

    std::optional<qint64> first;
    std::optional<qint64> last;
    if (watch.started.isValid())
        first = watch.started.toMSecsSinceEpoch();
    if (const QDateTime end = ReportText::watchEnd(watch); end.isValid())
        last = end.toMSecsSinceEpoch();
    for (const WatchMinute* minute : std::as_const(minutes)) {
        const qint64 start = std::clamp(minute->startMs, WatchJson::kEarliestMs, WatchJson::kLatestMs);
        first = std::min(first.value_or(start), start);
        last = std::max(last.value_or(start), start + kMinuteMs);
    }
    if (!first || !last)
        return t;
    // Times a kept watch cannot hold (read leniently elsewhere) never make the span overflow.
    first = std::clamp(*first, WatchJson::kEarliestMs, WatchJson::kLatestMs);
    last = std::clamp(*last, *first, WatchJson::kLatestMs);
    t.startMs = floorMinute(*first);
    t.endMs = std::max(floorMinute(*last + kMinuteMs - 1), t.startMs + kMinuteMs);
    const qint64 span = (t.endMs - t.startMs) / kMinuteMs;
    const qint64 most = std::max<qint64>(1, maxColumns);
    t.minutesPerColumn = std::max<qint64>(1, (span + most - 1) / most);
    t.columns = qsizetype((span + t.minutesPerColumn - 1) / t.minutesPerColumn);

    for (std::size_t s = 0; s < kWatchSides; ++s) {
        const bool sent = std::any_of(minutes.cbegin(), minutes.cend(), [s](const WatchMinute* m) {
            return m->sides[s].requests > 0;
        });
        if (sent)
            t.sides[s].resize(t.columns);
    }
    const qint64 columnMs = t.minutesPerColumn * kMinuteMs;
    for (const WatchMinute* minute : std::as_const(minutes)) {
        const qint64 startMs = std::clamp(minute->startMs, t.startMs, t.endMs);
        const qsizetype c =
            std::clamp<qsizetype>(qsizetype((startMs - t.startMs) / columnMs), 0, t.columns - 1);
        for (std::size_t s = 0; s < kWatchSides; ++s) {
            const MinuteSideFigures& f = minute->sides[s];
            if (t.sides[s].isEmpty() || f.requests <= 0)
                continue;
            SideColumn& column = t.sides[s][c];
            column.requests += f.requests;
            column.losses += std::min(f.losses, f.requests);
            if (!f.medianMs)
                continue;
            const double median = *f.medianMs;
            const double low = std::min(f.p5Ms.value_or(median), median);
            const double high = std::max(f.p95Ms.value_or(median), median);
            if (!column.hasReply()) {
                column.lowMedian = column.highMedian = median;
                column.lowP5 = low;
                column.highP95 = high;
                column.firstMs = column.lastMs = startMs;
                continue;
            }
            if (startMs - column.lastMs != kMinuteMs)
                column.whole = false;
            column.lastMs = startMs;
            // Whichever extreme is new came last.
            if (median < *column.lowMedian) {
                column.lowMedian = median;
                column.lowFirst = false;
            } else if (median > *column.highMedian) {
                column.highMedian = median;
                column.lowFirst = true;
            }
            column.lowP5 = std::min(*column.lowP5, low);
            column.highP95 = std::max(*column.highP95, high);
        }
    }
    return t;
}

bool joins(const SideColumn& from, const SideColumn& to)
{
    return from.hasReply() && to.hasReply() && from.whole && to.firstMs - from.lastMs == kMinuteMs;
}

void drawWatch(QPainter& painter, const QRectF& area, const LoadedWatch& watch, const QFont& font,
               double unit)
{
    painter.save();
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font, painter.device());
    const double line = metrics.height();
    const double stripRow = std::max(6 * unit, line * 0.9);

    QList<WatchSide> sides;
    for (const WatchSide side : kPathOrder) {
        const bool sent =
            std::any_of(watch.minutes.cbegin(), watch.minutes.cend(),
                        [side](const WatchMinute& m) { return m.side(side).requests > 0; });
        if (sent)
            sides.append(side);
    }

    // The scale from the minutes themselves, whatever the columns: the highest median, and
    // the band as far as most minutes reach.
    double highestMedian = 0;
    QList<double> tops;
    for (const WatchMinute& minute : watch.minutes) {
        for (const WatchSide side : std::as_const(sides)) {
            const MinuteSideFigures& f = minute.side(side);
            if (!f.medianMs)
                continue;
            highestMedian = std::max(highestMedian, *f.medianMs);
            tops.append(std::max(f.p95Ms.value_or(*f.medianMs), *f.medianMs));
        }
    }
    double bandTop = 0;
    if (!tops.isEmpty()) {
        const auto at =
            tops.begin() + qsizetype(std::floor(kBandTopQuantile * double(tops.size() - 1)));
        std::nth_element(tops.begin(), at, tops.end());
        bandTop = *at;
    }
    const double highest = std::max(highestMedian, bandTop);
    const AxisScale values =
        niceAxisScale(0, highest > 0 ? highest * (1 + kHeadroom) : 1, kValueTicks);

    double stripLabel = 0;
    for (const WatchSide side : std::as_const(sides))
        stripLabel =
            std::max(stripLabel, metrics.horizontalAdvance(watchSideName(side) +
                                                           QStringLiteral(" lost")));
    const double left = area.left() + std::max(labelWidth(metrics, values), stripLabel) + 4 * unit;
    // Room for half a date at the right, where the last time stands under the plot's end.
    const double right =
        area.right() -
        std::max(4 * unit, metrics.horizontalAdvance(QStringLiteral("0000-00-00")) / 2);
    // The key to what is not a side's colour.
    QColor bandKey = sideColour(sides.isEmpty() ? WatchSide::Remote : sides.last());
    bandKey.setAlpha(kBandAlpha * 2);
    QList<Key> entries = {
        {QStringLiteral("5th\u201395th percentile"),
         [bandKey](QPainter& p, const QRectF& r) { p.fillRect(r, bandKey); }},
        {QStringLiteral("episode of trouble"),
         [](QPainter& p, const QRectF& r) { p.fillRect(r, kEpisodeColour); }},
        {QStringLiteral("gap, nothing counted"),
         [unit](QPainter& p, const QRectF& r) {
             hatch(p, r, unit);
             p.setPen(QPen(kHatchColour, 0.3 * unit));
             p.setBrush(Qt::NoBrush);
             p.drawRect(r);
         }},
        {QStringLiteral("lost, taller for a larger share (full from %1%)").arg(kFullMarkPercent),
         [](QPainter& p, const QRectF& r) { p.fillRect(r, kLossColour); }},
    };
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
    const double bottom = area.bottom() - (3 * line + 5 * unit) - (stripsHeight + 3 * unit) -
                          double(keyRows.size()) * line;
    const QRectF plot(QPointF(left, top), QPointF(right, bottom));
    const double stripsTop = plot.bottom() + 3 * line + 5 * unit;
    const QRectF strips(plot.left(), stripsTop, plot.width(), stripsHeight);

    const Timeline t = timeline(watch, qsizetype(plot.width() / (kColumnPoints * unit)));
    painter.setPen(kTextColour);
    painter.drawText(QRectF(area.left(), area.top(), area.width() / 2, line),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kValueTitle));
    QList<std::pair<QColor, QString>> legend;
    for (const WatchSide side : std::as_const(sides))
        legend.append({sideColour(side), watchSideName(side)});
    drawLegend(painter, QPointF(plot.right() - legendWidth(legend, metrics, unit), area.top()),
               legend, metrics, unit);
    if (t.columns == 0 || sides.isEmpty()) {
        drawFrame(painter, plot, unit);
        painter.setPen(kTextColour);
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("No minute was recorded"));
        painter.restore();
        return;
    }

    const double spanMs = double(t.endMs - t.startMs);
    const auto xOf = [&](double ms) {
        return plot.left() + (ms - double(t.startMs)) / spanMs * plot.width();
    };
    const auto yOf = [&](double value) {
        return plot.bottom() -
               (value - values.minimum) / (values.maximum - values.minimum) * plot.height();
    };
    const double minimum = kMinimumWidth * unit;

    // Episodes under everything, each numbered above the plot as in the table.
    const QList<WatchEpisode>& episodes = watch.summary.episodes;
    double labelsEnd = -1e9;
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        const WatchEpisode& e = episodes.at(i);
        const QDateTime end = ReportText::episodeEnd(e, watch);
        const double endMs = end.isValid() ? double(end.toMSecsSinceEpoch()) : double(t.endMs);
        if (endMs < double(t.startMs) || double(e.startMs) > double(t.endMs))
            continue;
        const auto [x0, x1] =
            visibleSpan(xOf(double(e.startMs)), xOf(endMs), plot.left(), plot.right(), minimum);
        painter.fillRect(QRectF(x0, plot.top(), x1 - x0, plot.height()), kEpisodeColour);
        const QString number = QString::number(i + 1);
        const double width = metrics.horizontalAdvance(number) + 2 * unit;
        const double labelLeft =
            std::clamp((x0 + x1 - width) / 2, plot.left(), plot.right() - width);
        if (labelLeft < labelsEnd)
            continue; // too close to the last one to read
        painter.fillRect(QRectF(x0, plot.top() - line, x1 - x0, line), kEpisodeColour);
        painter.setPen(kTextColour);
        painter.drawText(QRectF(labelLeft, plot.top() - line, width, line), Qt::AlignCenter,
                         number);
        labelsEnd = labelLeft + width + 2 * unit;
    }
    drawValueAxis(painter, plot, values, metrics, unit);

    // Local times under the plot, the date under the first and wherever it changes.
    const QList<Tick> ticks = timeTicks(t.startMs, t.endMs, metrics, plot.width(), unit);
    double widest = 0;
    for (const Tick& tick : ticks)
        widest = std::max(
            {widest, metrics.horizontalAdvance(tick.upper), metrics.horizontalAdvance(tick.lower)});
    double labelsRight = -1e9;
    for (const Tick& tick : ticks) {
        const double x = xOf(double(tick.ms));
        painter.setPen(QPen(kGridColour, 0.4 * unit));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(kTextColour);
        const double labelLeft =
            std::clamp(x - widest / 2 - unit, area.left(), area.right() - widest - 2 * unit);
        if (labelLeft < labelsRight)
            continue; // pressed against the one before: its grid line is enough
        labelsRight = labelLeft + widest + 4 * unit;
        painter.drawText(QRectF(labelLeft, plot.bottom() + unit, widest + 2 * unit, line),
                         Qt::AlignHCenter | Qt::AlignTop, tick.upper);
        if (!tick.lower.isEmpty())
            painter.drawText(
                QRectF(labelLeft, plot.bottom() + unit + line, widest + 2 * unit, line),
                Qt::AlignHCenter | Qt::AlignTop, tick.lower);
    }
    const QString from = ReportText::utcOffset(localAt(t.startMs));
    const QString to = ReportText::utcOffset(localAt(t.endMs));
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2 * line + 3 * unit, plot.width(), line),
                     Qt::AlignHCenter | Qt::AlignTop,
                     from == to ? QStringLiteral("Local time (%1)").arg(from)
                                : QStringLiteral("Local time (%1, then %2)").arg(from, to));

    // Each side: its runs of minutes with replies, a band and a line apiece. A run stops at
    // a minute without a reply, so no line crosses one.
    const double columnWidth = plot.width() / (spanMs / double(t.minutesPerColumn * kMinuteMs));
    struct Run {
        QPolygonF upper;
        QPolygonF lower;
        QPolygonF medians;
    };
    QList<std::pair<WatchSide, QList<Run>>> drawn;
    for (const WatchSide side : std::as_const(sides)) {
        const QList<SideColumn>& columns = t.sides[std::size_t(side)];
        QList<Run> runs;
        const SideColumn* previous = nullptr;
        for (const SideColumn& column : columns) {
            if (!column.hasReply())
                continue;
            if (!previous || !joins(*previous, column))
                runs.append(Run());
            previous = &column;
            Run& run = runs.last();
            const double x = xOf(double(column.firstMs + column.lastMs) / 2 + kMinuteMs / 2.0);
            run.upper.append(QPointF(x, yOf(*column.highP95)));
            run.lower.append(QPointF(x, yOf(*column.lowP5)));
            const double firstValue = column.lowFirst ? *column.lowMedian : *column.highMedian;
            const double secondValue = column.lowFirst ? *column.highMedian : *column.lowMedian;
            run.medians.append(QPointF(x, yOf(firstValue)));
            if (secondValue != firstValue)
                run.medians.append(QPointF(x, yOf(secondValue)));
        }
        // A run of one column is as wide as its column, so it shows as a short stroke.
        const double half = std::max(columnWidth, minimum) / 2;
        for (Run& run : runs) {
            if (run.upper.size() != 1)
                continue;
            const double x = run.upper.first().x();
            run.upper = {QPointF(x - half, run.upper.first().y()),
                         QPointF(x + half, run.upper.first().y())};
            run.lower = {QPointF(x - half, run.lower.first().y()),
                         QPointF(x + half, run.lower.first().y())};
            const QPointF a = run.medians.first();
            const QPointF b = run.medians.last();
            run.medians = {QPointF(x - half, a.y()), QPointF(x + half, b.y())};
        }
        drawn.append({side, runs});
    }
    painter.save();
    painter.setClipRect(plot);
    for (const auto& [side, runs] : std::as_const(drawn)) {
        QColor fill = sideColour(side);
        fill.setAlpha(kBandAlpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        for (const Run& run : runs) {
            QPolygonF band = run.upper;
            for (auto it = run.lower.crbegin(); it != run.lower.crend(); ++it)
                band.append(*it);
            painter.drawPolygon(band);
        }
    }
    for (const auto& [side, runs] : std::as_const(drawn)) {
        painter.setPen(
            QPen(sideColour(side), 0.7 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        for (const Run& run : runs)
            painter.drawPolyline(run.medians);
    }
    painter.restore();

    // Lost requests: a strip per side, a red mark over each column that lost any.
    const double columnMs = double(t.minutesPerColumn * kMinuteMs);
    for (qsizetype r = 0; r < sides.size(); ++r) {
        const WatchSide side = sides.at(r);
        const QRectF row(strips.left(), strips.top() + double(r) * stripRow, strips.width(),
                         stripRow - unit);
        painter.fillRect(row, kStripColour);
        painter.setPen(kTextColour);
        painter.drawText(
            QRectF(area.left(), row.top(), row.left() - area.left() - 3 * unit, row.height()),
            Qt::AlignRight | Qt::AlignVCenter,
            watchSideName(side) + QStringLiteral(" lost"));
        const QList<SideColumn>& columns = t.sides[std::size_t(side)];
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const SideColumn& column = columns.at(c);
            if (column.losses <= 0)
                continue;
            const double share = 100.0 * double(column.losses) / double(column.requests);
            const double height =
                row.height() *
                std::min(1.0, kMarkFloor + (1 - kMarkFloor) * share / kFullMarkPercent);
            const double start = double(t.columnStartMs(c));
            const auto [x0, x1] =
                visibleSpan(xOf(start), xOf(start + columnMs), row.left(), row.right(), 0.6 * unit);
            painter.fillRect(QRectF(x0, row.bottom() - height, x1 - x0, height), kLossColour);
        }
    }

    // Gaps over the plot and the strips, hatched: nothing of them counts.
    for (const WatchGap& gap : watch.summary.gaps) {
        const double a = double(std::min(gap.startMs, gap.endMs));
        const double b = double(std::max(gap.startMs, gap.endMs));
        if (b < double(t.startMs) || a > double(t.endMs))
            continue;
        const auto [x0, x1] = visibleSpan(xOf(a), xOf(b), plot.left(), plot.right(), minimum);
        hatch(painter, QRectF(x0, plot.top(), x1 - x0, plot.height()), unit);
        if (!sides.isEmpty())
            hatch(painter, QRectF(x0, strips.top(), x1 - x0, strips.height() - unit), unit);
    }
    // A change of gateway as a dashed line through the plot.
    for (const NetworkChange& change : watch.summary.networkChanges) {
        if (change.timeMs < t.startMs || change.timeMs > t.endMs)
            continue;
        const double x = xOf(double(change.timeMs));
        painter.setPen(QPen(kChangeColour, 0.6 * unit, Qt::DashLine));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    drawFrame(painter, plot, unit);

    for (qsizetype k = 0; k < keyRows.size(); ++k)
        drawKeys(painter, QPointF(plot.left(), strips.bottom() + 3 * unit + double(k) * line),
                 keyRows.at(k), metrics, unit);
    painter.restore();
}

} // namespace ReportWatchChart

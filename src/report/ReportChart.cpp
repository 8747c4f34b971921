#include "report/ReportChart.h"

#include "report/ReportText.h"
#include "results/AxisScale.h"
#include "results/ChartReduction.h"
#include "results/SeriesStyle.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

namespace ReportChart {

namespace {

const QColor kBandColours[] = {QColor(0xF4, 0xF4, 0xF4), QColor(0xE4, 0xE4, 0xE4)};
// The fills of the two sides overlap: translucent, so neither hides the other.
constexpr int kFillAlpha = 0x40;
// A PDF of a day of pings needs no more points than a printed line can show.
constexpr int kMaxDrawnPoints = 2000;
constexpr int kPingTicks = 6;

constexpr char kValueTitle[] = "Round trip (ms)";
constexpr char kPingTitle[] = "Ping";
constexpr char kSecondsTitle[] = "Time since start (s)";
constexpr char kLostCaption[] = "lost";

struct Side {
    const QList<double>* samples;
    QColor colour;
    QString name;
};

double highestReply(const QList<double>& samples)
{
    double highest = 0;
    for (const double s : samples) {
        if (isReply(s))
            highest = std::max(highest, s);
    }
    return highest;
}

} // namespace

QString tickLabel(const AxisScale& scale, double value)
{
    if (scale.labelFormat == u"%d")
        return QString::number(qint64(std::llround(value)));
    return QString::asprintf(qPrintable(scale.labelFormat), value);
}

double labelWidth(const QFontMetricsF& metrics, const AxisScale& scale)
{
    double widest = 0;
    for (const double t : axisTicks(scale))
        widest = std::max(widest, metrics.horizontalAdvance(tickLabel(scale, t)));
    return widest;
}

void drawValueAxis(QPainter& painter, const QRectF& plot, const AxisScale& scale,
                   const QFontMetricsF& metrics, double unit)
{
    for (const double t : axisTicks(scale)) {
        const double y =
            plot.bottom() - (t - scale.minimum) / (scale.maximum - scale.minimum) * plot.height();
        painter.setPen(QPen(kGridColour, 0.4 * unit));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(kTextColour);
        const QRectF label(plot.left() - 3 * unit - 100 * unit, y - metrics.height() / 2,
                           100 * unit, metrics.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, tickLabel(scale, t));
    }
}

void drawFrame(QPainter& painter, const QRectF& plot, double unit)
{
    painter.setPen(QPen(kFrameColour, 0.5 * unit));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
}

void drawLegend(QPainter& painter, QPointF at, const QList<std::pair<QColor, QString>>& entries,
                const QFontMetricsF& metrics, double unit)
{
    const double box = metrics.ascent() * 0.8;
    for (const auto& [colour, name] : entries) {
        painter.fillRect(QRectF(at.x(), at.y() + (metrics.height() - box) / 2, box * 1.6, box),
                         colour);
        at.rx() += box * 1.6 + 2 * unit;
        painter.setPen(kTextColour);
        const double width = metrics.horizontalAdvance(name);
        painter.drawText(QRectF(at.x(), at.y(), width + unit, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, name);
        at.rx() += width + 8 * unit;
    }
}

double legendWidth(const QList<std::pair<QColor, QString>>& entries, const QFontMetricsF& metrics,
                   double unit)
{
    double width = 0;
    for (const auto& entry : entries)
        width += metrics.ascent() * 0.8 * 1.6 + 10 * unit + metrics.horizontalAdvance(entry.second);
    return width;
}

QList<Band> loadBands(const AnalysedTest& test)
{
    QList<Band> bands;
    if (!test.load || test.load->measurement.intervalMs <= 0)
        return bands;
    const double interval = test.load->measurement.intervalMs;
    // Request i (from 0) is sent at i * interval: a phase's pings are those sent within it.
    for (const PhaseSpan& span : test.load->measurement.phases) {
        bands.append({loadPhaseCaption(span.phase), std::ceil(double(span.startMs) / interval) + 1,
                      std::ceil(double(span.endMs) / interval)});
    }
    return bands;
}

int loadIntervalMs(const AnalysedTest& test)
{
    return test.load ? std::max(0, test.load->measurement.intervalMs) : 0;
}

void drawTest(QPainter& painter, const QRectF& area, const TestSummary& summary, const QFont& font,
              double unit, const QList<Band>& bands, int intervalMs)
{
    painter.save();
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font, painter.device());

    QList<Side> sides;
    if (!summary.PingLoc.isEmpty())
        sides.append({&summary.PingLoc, QColor(SeriesStyle::kLanRgb),
                      QString::fromLatin1(SeriesStyle::kLanName)});
    sides.append({&summary.PingRemote, QColor(SeriesStyle::kRemoteRgb),
                  QString::fromLatin1(SeriesStyle::kRemoteName)});

    qsizetype pings = 0;
    double highest = 0;
    for (const Side& side : std::as_const(sides)) {
        pings = std::max(pings, side.samples->size());
        highest = std::max(highest, highestReply(*side.samples));
    }
    const AxisScale values =
        niceAxisScale(0, highest > 0 ? highest * (1 + kHeadroom) : 1, kValueTicks);
    // Ping n on the axis: its number, or under load the seconds since the first ping.
    const auto axisValue = [intervalMs](double ping) {
        return intervalMs > 0 ? (ping - 1) * intervalMs / 1000.0 : ping;
    };
    const AxisScale pingScale = niceAxisScale(
        axisValue(1), axisValue(double(std::max<qsizetype>(pings, 2))), kPingTicks, intervalMs <= 0);

    const double line = metrics.height();
    const double stripRow = std::max(6 * unit, line * 0.9);
    const double left = area.left() +
                        std::max(labelWidth(metrics, values),
                                 metrics.horizontalAdvance(QStringLiteral("Remote lost"))) +
                        4 * unit;
    // Band names get a line of their own above the plot, clear of the data and the legend.
    const double top = area.top() + line * (bands.isEmpty() ? 1 : 2) + 3 * unit;
    const double bottom =
        area.bottom() - (line * 2 + 4 * unit) - (stripRow * sides.size() + 4 * unit);
    const QRectF plot(QPointF(left, top), QPointF(area.right() - 4 * unit, bottom));

    // Title of the value axis and the legend, in one line above the plot.
    painter.setPen(kTextColour);
    painter.drawText(QRectF(area.left(), area.top(), plot.left() - area.left() + 120 * unit, line),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kValueTitle));
    QList<std::pair<QColor, QString>> legend;
    for (const Side& side : std::as_const(sides))
        legend.append({side.colour, side.name});
    drawLegend(painter, QPointF(plot.right() - legendWidth(legend, metrics, unit), area.top()),
               legend, metrics, unit);

    const auto xAt = [&](double value) {
        return plot.left() +
               (value - pingScale.minimum) / (pingScale.maximum - pingScale.minimum) * plot.width();
    };
    const auto xOf = [&](double ping) { return xAt(axisValue(ping)); };
    const auto yOf = [&](double value) {
        return plot.bottom() -
               (value - values.minimum) / (values.maximum - values.minimum) * plot.height();
    };

    // Bands first, under the grid and the lines, each named at the top of the plot.
    for (qsizetype b = 0; b < bands.size(); ++b) {
        const Band& band = bands.at(b);
        const double x0 = std::max(plot.left(), xOf(band.firstPing - 0.5));
        const double x1 = std::min(plot.right(), xOf(band.lastPing + 0.5));
        if (x1 <= x0)
            continue;
        painter.fillRect(QRectF(x0, plot.top(), x1 - x0, plot.height()), kBandColours[b % 2]);
        painter.setPen(kTextColour);
        painter.fillRect(QRectF(x0, plot.top() - line - unit, x1 - x0, line + unit),
                         kBandColours[b % 2]);
        // A short phase (a stopped test) has a narrow band: its name is shortened with an
        // ellipsis rather than cut at both ends.
        painter.drawText(QRectF(x0, plot.top() - line - unit, x1 - x0, line),
                         Qt::AlignHCenter | Qt::AlignVCenter,
                         metrics.elidedText(band.name, Qt::ElideRight, x1 - x0));
    }
    drawValueAxis(painter, plot, values, metrics, unit);

    // Ping numbers, or seconds, under the plot.
    painter.setPen(kTextColour);
    for (const double t : axisTicks(pingScale)) {
        const double x = xAt(t);
        painter.setPen(QPen(kGridColour, 0.4 * unit));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(kTextColour);
        painter.drawText(QRectF(x - 30 * unit, plot.bottom() + unit, 60 * unit, line),
                         Qt::AlignHCenter | Qt::AlignTop, tickLabel(pingScale, t));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + line + unit, plot.width(), line),
                     Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromLatin1(intervalMs > 0 ? kSecondsTitle : kPingTitle));

    // Replies: runs of consecutive replies as lines over a fill down to zero.
    painter.save();
    painter.setClipRect(plot);
    for (const Side& side : std::as_const(sides)) {
        QList<QPointF> points = reduceForDrawing(*side.samples, kMaxDrawnPoints);
        QList<QList<QPointF>> runs(1);
        for (const QPointF& p : std::as_const(points)) {
            if (!isReply(p.y())) {
                if (!runs.last().isEmpty())
                    runs.append(QList<QPointF>());
                continue;
            }
            runs.last().append(QPointF(xOf(p.x() + 1), yOf(p.y())));
        }
        QColor fill = side.colour;
        fill.setAlpha(kFillAlpha);
        for (const QList<QPointF>& run : std::as_const(runs)) {
            if (run.isEmpty())
                continue;
            if (run.size() == 1) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(side.colour);
                painter.drawEllipse(run.first(), 0.8 * unit, 0.8 * unit);
                continue;
            }
            QPolygonF under(run);
            under.append(QPointF(run.last().x(), yOf(0)));
            under.append(QPointF(run.first().x(), yOf(0)));
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPolygon(under);
            painter.setPen(
                QPen(side.colour, 0.7 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(QPolygonF(run));
        }
    }
    painter.restore();
    if (highest <= 0) {
        painter.setPen(kTextColour);
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("No replies"));
    }
    drawFrame(painter, plot, unit);

    // Lost pings: one strip row per side, a mark over each run of consecutive losses.
    double rowTop = plot.bottom() + line * 2 + 4 * unit;
    for (const Side& side : std::as_const(sides)) {
        const QRectF row(plot.left(), rowTop, plot.width(), stripRow - unit);
        painter.fillRect(row, kStripColour);
        painter.setPen(kTextColour);
        painter.drawText(
            QRectF(area.left(), rowTop, plot.left() - area.left() - 3 * unit, stripRow - unit),
            Qt::AlignRight | Qt::AlignVCenter, side.name + u' ' + QLatin1String(kLostCaption));
        const QList<double>& samples = *side.samples;
        for (qsizetype i = 0; i < samples.size(); ++i) {
            if (!isLoss(samples.at(i)))
                continue;
            qsizetype end = i;
            while (end + 1 < samples.size() && isLoss(samples.at(end + 1)))
                ++end;
            double x0 = std::max(row.left(), xOf(double(i + 1) - 0.5));
            double x1 = std::min(row.right(), xOf(double(end + 1) + 0.5));
            if (x1 - x0 < 0.6 * unit) {
                const double middle = (x0 + x1) / 2;
                x0 = middle - 0.3 * unit;
                x1 = middle + 0.3 * unit;
            }
            painter.fillRect(QRectF(QPointF(x0, row.top()), QPointF(x1, row.bottom())),
                             side.colour);
            i = end;
        }
        rowTop += stripRow;
    }
    painter.restore();
}

void drawTrend(QPainter& painter, const QRectF& area, const QList<AnalysedTest>& tests,
               const QFont& font, double unit)
{
    painter.save();
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font, painter.device());
    const double line = metrics.height();
    const qsizetype count = tests.size();
    bool lanTested = false;
    double highestMedian = 0;
    double highestLoss = 0;
    for (const AnalysedTest& test : tests) {
        lanTested = lanTested || test.insight.lanTested;
        for (const SideFigures* side : {&test.insight.lan, &test.insight.remote}) {
            highestMedian = std::max(highestMedian, side->median.value_or(0));
            highestLoss = std::max(highestLoss, side->lossPercent);
        }
    }
    const AxisScale medians =
        niceAxisScale(0, highestMedian > 0 ? highestMedian * (1 + kHeadroom) : 1, kValueTicks);
    const AxisScale losses =
        niceAxisScale(0, std::max(highestLoss * (1 + kHeadroom), 1.0), kValueTicks);

    const double left = area.left() +
                        std::max(labelWidth(metrics, medians), labelWidth(metrics, losses)) +
                        4 * unit;
    const double right = area.right() - 4 * unit;
    // Two plots, each under its own title line, then the tests' times under the lower one.
    const double plotHeight = (area.height() - 3 * line - 2 * line - 6 * unit) / 2;
    const QRectF upper(left, area.top() + line + 2 * unit, right - left, plotHeight);
    const QRectF lower(left, upper.bottom() + 2 * line, right - left, plotHeight);

    // By start time, a little in from either edge so the first and last marks show whole.
    const QList<std::optional<double>> places = trendPlaces(tests);
    const double inset = std::min(upper.width() / 4, 6 * unit);
    const auto xAt = [&](double place) {
        return upper.left() + inset + place * (upper.width() - 2 * inset);
    };
    // The tests in the order they ran, so each line joins a test to the next one in time.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < count; ++i) {
        if (places.at(i))
            order.append(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return *places.at(a) < *places.at(b); });

    QList<std::pair<QColor, QString>> legend;
    if (lanTested)
        legend.append({QColor(SeriesStyle::kLanRgb), QString::fromLatin1(SeriesStyle::kLanName)});
    legend.append({QColor(SeriesStyle::kRemoteRgb), QString::fromLatin1(SeriesStyle::kRemoteName)});

    struct Plot {
        QRectF rect;
        AxisScale scale;
        QString title;
        std::function<std::optional<double>(const SideFigures&)> value;
    };
    const QList<Plot> plots = {
        {upper, medians, QStringLiteral("Median round trip per test (ms)"),
         [](const SideFigures& s) { return s.median; }},
        {lower, losses, QStringLiteral("Loss per test (%)"),
         [](const SideFigures& s) -> std::optional<double> {
             return s.sent > 0 ? std::optional<double>(s.lossPercent) : std::nullopt;
         }},
    };
    for (const Plot& plot : plots) {
        painter.setPen(kTextColour);
        painter.drawText(
            QRectF(area.left(), plot.rect.top() - line - 2 * unit, area.width() / 2, line),
            Qt::AlignLeft | Qt::AlignVCenter, plot.title);
        drawLegend(painter,
                   QPointF(plot.rect.right() - legendWidth(legend, metrics, unit),
                           plot.rect.top() - line - 2 * unit),
                   legend, metrics, unit);
        drawValueAxis(painter, plot.rect, plot.scale, metrics, unit);
        const auto yOf = [&](double v) {
            return plot.rect.bottom() - (v - plot.scale.minimum) /
                                            (plot.scale.maximum - plot.scale.minimum) *
                                            plot.rect.height();
        };
        for (const bool lan : {true, false}) {
            if (lan && !lanTested)
                continue;
            const QColor colour =
                lan ? QColor(SeriesStyle::kLanRgb) : QColor(SeriesStyle::kRemoteRgb);
            QList<QPointF> run;
            const auto flush = [&] {
                if (run.size() > 1) {
                    painter.setPen(QPen(colour, 0.8 * unit));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawPolyline(QPolygonF(run));
                }
                run.clear();
            };
            for (const qsizetype i : std::as_const(order)) {
                const Insight& insight = tests.at(i).insight;
                const std::optional<double> v =
                    lan ? (insight.lanTested ? plot.value(insight.lan) : std::nullopt)
                        : plot.value(insight.remote);
                if (!v) {
                    flush();
                    continue;
                }
                const QPointF point(xAt(*places.at(i)), yOf(*v));
                run.append(point);
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
                painter.drawEllipse(point, 1.3 * unit, 1.3 * unit);
            }
            flush();
        }
        drawFrame(painter, plot.rect, unit);
    }

    // Round local times under the lower plot, as many as fit side by side.
    QDateTime first;
    QDateTime last;
    for (const qsizetype i : std::as_const(order)) {
        const QDateTime& started = tests.at(i).started;
        if (!first.isValid() || started < first)
            first = started;
        if (!last.isValid() || started > last)
            last = started;
    }
    const double widest = metrics.horizontalAdvance(QStringLiteral("00-00 00:00"));
    const int most = std::max(2, int((upper.width() - 2 * inset) / (widest + 8 * unit)) + 1);
    const double spanMs = first.isValid() ? double(first.msecsTo(last)) : 0.0;
    for (const TimeTick& tick : timeTicks(first, last, most)) {
        const double place = spanMs > 0 ? double(first.msecsTo(tick.at)) / spanMs : 0.5;
        const double x = xAt(place);
        painter.setPen(QPen(kFrameColour, 0.4 * unit));
        painter.drawLine(QPointF(x, lower.bottom()), QPointF(x, lower.bottom() + 2 * unit));
        painter.setPen(kTextColour);
        const double width = metrics.horizontalAdvance(tick.label);
        // Centred under its time, but kept inside the chart at both ends.
        const double labelLeft = std::clamp(x - width / 2, area.left(), area.right() - width);
        painter.drawText(QRectF(labelLeft, lower.bottom() + 2 * unit, width + unit, line),
                         Qt::AlignHCenter | Qt::AlignTop, tick.label);
    }
    QString caption = QStringLiteral("Start time (local time, %1)")
                          .arg(first.isValid() ? ReportText::utcOffset(first) : QString());
    if (const qsizetype unplaced = count - order.size(); unplaced > 0)
        caption += QStringLiteral("; %1 test(s) without a start time not drawn").arg(unplaced);
    painter.drawText(QRectF(lower.left(), lower.bottom() + line + 3 * unit, lower.width(), line),
                     Qt::AlignHCenter | Qt::AlignTop, caption);
    painter.restore();
}

QList<std::optional<double>> trendPlaces(const QList<AnalysedTest>& tests)
{
    std::optional<qint64> earliest;
    std::optional<qint64> latest;
    for (const AnalysedTest& test : tests) {
        if (!test.started.isValid())
            continue;
        const qint64 ms = test.started.toMSecsSinceEpoch();
        earliest = std::min(earliest.value_or(ms), ms);
        latest = std::max(latest.value_or(ms), ms);
    }
    QList<std::optional<double>> places;
    places.reserve(tests.size());
    for (const AnalysedTest& test : tests) {
        if (!test.started.isValid()) {
            places.append(std::nullopt);
            continue;
        }
        const double span = double(*latest - *earliest);
        places.append(span > 0 ? double(test.started.toMSecsSinceEpoch() - *earliest) / span
                               : 0.5);
    }
    return places;
}

QList<TimeTick> timeTicks(const QDateTime& first, const QDateTime& last, int most)
{
    QList<TimeTick> ticks;
    if (!first.isValid() || !last.isValid() || last < first || most < 1)
        return ticks;
    using namespace std::chrono_literals;
    const auto ms = [](std::chrono::milliseconds d) { return qint64(d.count()); };
    const qint64 kDay = ms(24h);
    const qint64 kSteps[] = {ms(1min), ms(2min), ms(5min), ms(10min), ms(15min), ms(30min),
                             ms(1h),   ms(2h),   ms(3h),   ms(6h),    ms(12h),   kDay};
    const qint64 span = first.msecsTo(last);
    if (span == 0)
        return {{first, first.toLocalTime().toString(QStringLiteral("MM-dd HH:mm"))}};
    qint64 step = 0;
    for (const qint64 s : kSteps) {
        if (span / s + 1 <= most) {
            step = s;
            break;
        }
    }
    const QDateTime localFirst = first.toLocalTime();
    const QDateTime midnight = localFirst.date().startOfDay();
    if (step > 0 && step < kDay) {
        // Multiples of the step from the first day's local midnight.
        const qint64 into = midnight.msecsTo(localFirst);
        QDateTime at = midnight.addMSecs((into + step - 1) / step * step);
        for (; at <= last && ticks.size() < kMaxAxisTicks; at = at.addMSecs(step))
            ticks.append({at, at.toLocalTime().toString(QStringLiteral("MM-dd HH:mm"))});
        // Less than a minute from first to last, between two round minutes: the first itself.
        if (ticks.isEmpty())
            ticks.append({first, localFirst.toString(QStringLiteral("MM-dd HH:mm"))});
        return ticks;
    }
    // Whole days: every one, or every few, from the first local midnight after the start.
    qint64 every = 1;
    while (span / (every * kDay) + 1 > most)
        ++every;
    QDate date = localFirst.date();
    if (midnight < localFirst)
        date = date.addDays(1);
    for (QDateTime at = date.startOfDay(); at <= last && ticks.size() < kMaxAxisTicks;
         at = at.date().addDays(every).startOfDay())
        ticks.append({at, at.toString(QStringLiteral("MM-dd"))});
    return ticks;
}

} // namespace ReportChart

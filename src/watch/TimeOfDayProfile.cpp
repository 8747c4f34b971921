/*
 * Spreads the pings of tests and watch minutes over the local hours of the day and the weekdays,
 * side by side for gateway, remote host and provider's hop, and finds the run of hours that stands
 * out as worst. timeOfDayProfile first collects counts and medians in each slot and computes the
 * slots' medians at the end; the other functions rely on those being filled in. worstStretch picks
 * among the candidates sideStretch finds for each side, and timeOfDaySentence puts the result into
 * words.
 */
#include "watch/TimeOfDayProfile.h"

#include "results/Insight.h"
#include "results/SeriesStyle.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<WatchSide, kWatchSides> kSides{WatchSide::Lan, WatchSide::Remote,
                                                    WatchSide::Provider};

// The median of medians, each weighted by its replies: 10 ms over 30 replies, 20 ms over 60 and 90
// ms over 10 give 20 ms, since the running sum passes half of 100 at the second. The list is taken
// by value because it gets sorted.
std::optional<double> weightedMedian(QList<WeightedMedian> medians)
{
    qint64 total = 0;
    for (const WeightedMedian& m : medians)
        total += m.replies;
    if (total <= 0)
        return std::nullopt;
    std::sort(medians.begin(), medians.end(), [](const WeightedMedian& a, const WeightedMedian& b) {
        return a.medianMs < b.medianMs;
    });
    qint64 sum = 0;
    for (const WeightedMedian& m : std::as_const(medians)) {
        sum += m.replies;
        if (2 * sum >= total)
            return m.medianMs;
    }
    return medians.last().medianMs;
}

void add(TimeOfDayFigures& to, qint64 requests, qint64 losses, const std::optional<double>& median)
{
    to.requests += requests;
    to.losses += losses;
    // The weight is the number of replies, as lost pings have no round trip.
    if (median && requests > losses)
        to.medians.append({*median, requests - losses});
}

struct Contribution {
    qint64 requests = 0;
    qint64 losses = 0;
    std::optional<double> medianMs;
};

// A test's side: its listed loss share and median over the requests its figures counted.
std::optional<Contribution> testSide(const QJsonObject& figures, const QString& key,
                                     const std::optional<double>& loss,
                                     const std::optional<double>& median)
{
    if (!loss || !std::isfinite(*loss))
        return std::nullopt;
    const double sent = figures.value(key).toObject().value(QStringLiteral("sent")).toDouble(0);
    // Written as a negation so that NaN is refused too. The upper bound keeps the conversion to
    // qint64 within range.
    if (!(sent >= 1) || sent > 1e9)
        return std::nullopt;
    const qint64 requests = qint64(sent);
    // The listed share is turned back into a count: 1.2% of 250 sent gives 3. The clamp holds a
    // share below 0 or above 100 to what was sent.
    const qint64 losses = std::clamp<qint64>(std::llround(sent * *loss / 100.0), 0, requests);
    return Contribution{requests, losses, median};
}

std::optional<double> jsonFigure(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// The value a stretch is judged by; none for figures that have none.
std::optional<double> valueOf(const TimeOfDayFigures& f, StretchMeasure measure)
{
    if (f.isEmpty())
        return std::nullopt;
    if (measure == StretchMeasure::Loss)
        return f.lossPercent();
    return f.medianMs;
}

// Both the ratio and the distance must be reached. When the rest is 0 the ratio holds for any
// value, and the distance alone keeps a trifle from standing out.
bool standsOut(double inside, double rest, StretchMeasure measure)
{
    using namespace TimeOfDayThresholds;
    if (measure == StretchMeasure::Loss)
        return inside >= kLossRatio * rest && inside - rest >= kLossPoints;
    return inside >= kMedianRatio * rest && inside - rest >= kMedianMs;
}

int wrapped(int hour)
{
    // The remainder of a negative number is negative in C++, so the day is added before the second
    // one: -1 becomes 23, and 24 becomes 0.
    return (hour % kHoursOfDay + kHoursOfDay) % kHoursOfDay;
}

// Grows a stretch from the side's worst hour to its neighbours, then returns it only if it stands
// out against the other hours with data. The hours form a ring, so a stretch may run past
// midnight.
std::optional<WorstStretch> sideStretch(const TimeOfDayProfile& profile, WatchSide side,
                                        StretchMeasure measure)
{
    std::array<std::optional<double>, kHoursOfDay> values;
    QList<const TimeOfDayFigures*> all;
    int peak = -1;
    for (int h = 0; h < kHoursOfDay; ++h) {
        values[h] = valueOf(profile.hour(side, h), measure);
        if (!values[h])
            continue;
        all.append(&profile.hour(side, h));
        if (peak < 0 || *values[h] > *values[peak])
            peak = h;
    }
    // One hour alone has no rest of the day to be compared with.
    if (all.size() < 2)
        return std::nullopt;
    const std::optional<double> whole = valueOf(pooledFigures(all), measure);
    // Halfway between the peak and the whole day: a peak of 8% with 2% over the day lets
    // neighbours from 5% up join.
    const double level = (*values[peak] + whole.value_or(*values[peak])) / 2.0;
    const auto qualifies = [&](int hour) { return values[hour] && *values[hour] >= level; };

    WorstStretch stretch;
    stretch.side = side;
    stretch.measure = measure;
    stretch.firstHour = peak;
    stretch.hourCount = 1;
    // Every hour in the stretch has data, so its length counts them.
    while (stretch.hourCount + 1 < all.size()) {
        // An hour without data does not qualify, so it stops the stretch on its side. The loop's
        // limit leaves at least one hour with data outside, for the comparison below.
        const int before = wrapped(stretch.firstHour - 1);
        const int after = wrapped(stretch.firstHour + stretch.hourCount);
        const bool takeBefore = qualifies(before);
        const bool takeAfter = qualifies(after) && after != before;
        if (!takeBefore && !takeAfter)
            break;
        // One hour joins per round, the worse neighbour first and the later one on a tie. Going
        // back moves the start as well; going forward only lengthens the stretch.
        if (takeBefore && (!takeAfter || *values[before] > *values[after])) {
            stretch.firstHour = before;
        }
        ++stretch.hourCount;
    }

    QList<const TimeOfDayFigures*> in;
    QList<const TimeOfDayFigures*> out;
    for (int h = 0; h < kHoursOfDay; ++h) {
        if (values[h])
            (stretch.contains(h) ? in : out).append(&profile.hour(side, h));
    }
    stretch.inside = pooledFigures(in);
    stretch.rest = pooledFigures(out);
    const std::optional<double> insideValue = valueOf(stretch.inside, measure);
    const std::optional<double> restValue = valueOf(stretch.rest, measure);
    // Both parts need enough requests, or a handful of pings at a quiet hour could make or hide a
    // stretch.
    if (stretch.inside.requests < TimeOfDayThresholds::kMinimumRequests ||
        stretch.rest.requests < TimeOfDayThresholds::kMinimumRequests || !insideValue ||
        !restValue || !standsOut(*insideValue, *restValue, measure))
        return std::nullopt;
    return stretch;
}


} // namespace

double TimeOfDayFigures::lossPercent() const
{
    // No requests also give 0, so callers that must tell no data from no loss have to check for
    // that first, as valueOf does.
    return requests > 0 ? 100.0 * double(losses) / double(requests) : 0.0;
}

TimeOfDayFigures pooledFigures(const QList<const TimeOfDayFigures*>& parts)
{
    TimeOfDayFigures pooled;
    for (const TimeOfDayFigures* f : parts) {
        pooled.requests += f->requests;
        pooled.losses += f->losses;
        pooled.medians.append(f->medians);
    }
    // Computed anew from all the single medians; the parts' own medianMs values are not used, as
    // they cannot be combined into a correct one.
    pooled.medianMs = weightedMedian(pooled.medians);
    return pooled;
}

const TimeOfDayFigures& TimeOfDayProfile::hour(WatchSide side, int h) const
{
    // Hours wrap around, so h may lie before 0 or past 23; weekday clamps its index instead.
    return hours[std::size_t(side)][std::size_t(wrapped(h))];
}

const TimeOfDayFigures& TimeOfDayProfile::weekday(WatchSide side, int dayIndex) const
{
    return weekdays[std::size_t(side)][std::size_t(std::clamp(dayIndex, 0, kWeekdays - 1))];
}

bool TimeOfDayProfile::hasSide(WatchSide side) const
{
    const auto& row = hours[std::size_t(side)];
    return std::any_of(row.begin(), row.end(),
                       [](const TimeOfDayFigures& f) { return !f.isEmpty(); });
}

// Tests and watch minutes earlier than since are left out, and one exactly at it counts. Without
// since everything counts.
TimeOfDayProfile timeOfDayProfile(const QList<HistoryEntry>& tests,
                                  const QList<LoadedWatch>& watches,
                                  const std::optional<QDateTime>& since)
{
    TimeOfDayProfile profile;
    const auto place = [&profile](const QDateTime& utc, WatchSide side, qint64 requests,
                                  qint64 losses, const std::optional<double>& median) {
        // Slots follow this computer's local time: 23:30 UTC on a Sunday, at two hours ahead,
        // lands in hour 1 of Monday. Qt numbers the days from 1 for Monday, hence the - 1 for
        // index 0.
        const QDateTime local = utc.toLocalTime();
        const std::size_t s = std::size_t(side);
        add(profile.hours[s][std::size_t(local.time().hour())], requests, losses, median);
        add(profile.weekdays[s][std::size_t(local.date().dayOfWeek() - 1)], requests, losses,
            median);
    };

    for (const HistoryEntry& test : tests) {
        if (!test.started.isValid() || (since && test.started < *since))
            continue;
        const QJsonObject figures = QJsonDocument::fromJson(test.figures).object();
        std::array<std::optional<Contribution>, kWatchSides> sides;
        sides[std::size_t(WatchSide::Lan)] =
            testSide(figures, QStringLiteral("lan"), test.lanLossPercent, test.lanMedianMs);
        sides[std::size_t(WatchSide::Remote)] = testSide(
            figures, QStringLiteral("remote"), test.remoteLossPercent, test.remoteMedianMs);
        // The hop's figures come from the JSON alone, and only when the test says it pinged the
        // hop.
        if (figures.value(QStringLiteral("providerTested")).toBool()) {
            const QJsonObject hop = figures.value(QStringLiteral("provider")).toObject();
            sides[std::size_t(WatchSide::Provider)] = testSide(
                figures, QStringLiteral("provider"), jsonFigure(hop, QStringLiteral("lossPercent")),
                jsonFigure(hop, QStringLiteral("median")));
        }
        bool counted = false;
        for (const WatchSide side : kSides) {
            if (const std::optional<Contribution>& c = sides[std::size_t(side)]) {
                // A test goes whole into the hour it started in, even if it ran on into the next.
                place(test.started, side, c->requests, c->losses, c->medianMs);
                counted = true;
            }
        }
        profile.tests += counted ? 1 : 0;
    }

    const qint64 sinceMs = since ? since->toMSecsSinceEpoch() : 0;
    for (const LoadedWatch& watch : watches) {
        bool counted = false;
        for (const WatchMinute& minute : watch.minutes) {
            // Checked for each minute, so a watch begun before since still adds its later minutes.
            if (since && minute.startMs < sinceMs)
                continue;
            const QDateTime start = QDateTime::fromMSecsSinceEpoch(minute.startMs, QTimeZone::utc());
            bool any = false;
            for (const WatchSide side : kSides) {
                const MinuteSideFigures& f = minute.side(side);
                if (f.requests <= 0)
                    continue;
                // Losses are capped at the requests so that the replies used as weights cannot
                // turn negative.
                place(start, side, f.requests, std::min(f.losses, f.requests), f.medianMs);
                any = true;
            }
            profile.minutes += any ? 1 : 0;
            counted = counted || any;
        }
        profile.watches += counted ? 1 : 0;
    }

    // Has to wait until all tests and watches are placed, since a weighted median cannot be
    // updated from its old value.
    for (auto& side : profile.hours) {
        for (TimeOfDayFigures& f : side)
            f.medianMs = weightedMedian(f.medians);
    }
    for (auto& side : profile.weekdays) {
        for (TimeOfDayFigures& f : side)
            f.medianMs = weightedMedian(f.medians);
    }
    return profile;
}

bool WorstStretch::contains(int hour) const
{
    // The distance from the first hour is measured around the clock: with firstHour 22 and
    // hourCount 4, hour 1 is 3 hours on and inside, hour 2 is 4 on and outside.
    return wrapped(hour - firstHour) < hourCount;
}

std::optional<WorstStretch> worstStretch(const TimeOfDayProfile& profile)
{
    // Loss goes first, and medians are looked at only when no side has a stretch of loss; percent
    // and milliseconds could not be ranked against each other.
    for (const StretchMeasure measure : {StretchMeasure::Loss, StretchMeasure::Median}) {
        std::optional<WorstStretch> worst;
        double largest = 0.0;
        for (const WatchSide side : kSides) {
            const std::optional<WorstStretch> stretch = sideStretch(profile, side, measure);
            if (!stretch)
                continue;
            const double difference =
                *valueOf(stretch->inside, measure) - *valueOf(stretch->rest, measure);
            // On equal differences the side earlier in kSides stays.
            if (!worst || difference > largest) {
                worst = stretch;
                largest = difference;
            }
        }
        if (worst)
            return worst;
    }
    return std::nullopt;
}

QString hourText(int hour)
{
    return QStringLiteral("%1:00").arg(wrapped(hour), 2, 10, QLatin1Char('0'));
}

QString weekdayText(int dayIndex)
{
    static const char* const kNames[kWeekdays] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return QString::fromLatin1(kNames[std::clamp(dayIndex, 0, kWeekdays - 1)]);
}

QString timeOfDaySentence(const TimeOfDayProfile& profile)
{
    if (const std::optional<WorstStretch> stretch = worstStretch(profile)) {
        const QString from = hourText(stretch->firstHour);
        // The hour after the last one, so the stretch ends where this hour begins. 22 and 4 hours
        // make 26, which hourText writes as 02:00.
        const QString to = hourText(stretch->firstHour + stretch->hourCount);
        if (stretch->measure == StretchMeasure::Loss) {
            // All texts go in with one arg call, so a percent sign inside one of them is not taken
            // for a place marker.
            return QStringLiteral("%1 loses most from %2 to %3: %4 against %5 the rest of the day.")
                .arg(watchSideName(stretch->side), from, to,
                     formatPercent(stretch->inside.lossPercent()),
                     formatPercent(stretch->rest.lossPercent()));
        }
        return QStringLiteral(
                   "%1 is slowest from %2 to %3: median %4 against %5 the rest of the day.")
            .arg(watchSideName(stretch->side), from, to, formatMs(stretch->inside.medianMs),
                 formatMs(stretch->rest.medianMs));
    }
    // Nothing stands out: the side furthest out that has data, over the whole period.
    for (const WatchSide side : {WatchSide::Remote, WatchSide::Provider, WatchSide::Lan}) {
        if (!profile.hasSide(side))
            continue;
        QList<const TimeOfDayFigures*> hours;
        for (int h = 0; h < kHoursOfDay; ++h)
            hours.append(&profile.hour(side, h));
        // Hours without data add nothing to the pool, so they need no filter.
        const TimeOfDayFigures whole = pooledFigures(hours);
        // Happens when nothing was answered or no median was kept; the loss can still be told.
        if (!whole.medianMs) {
            return QStringLiteral("No hour of the day stands out: %1 loses %2 over the period.")
                .arg(watchSideName(side), formatPercent(whole.lossPercent()));
        }
        return QStringLiteral(
                   "No hour of the day stands out: %1 loses %2 at a median of %3 over the period.")
            .arg(watchSideName(side), formatPercent(whole.lossPercent()), formatMs(whole.medianMs));
    }
    return QStringLiteral("No test or watch in this period.");
}

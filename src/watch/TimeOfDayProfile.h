#pragma once

#include "storage/HistoryStore.h"
#include "watch/WatchSummary.h"
#include "watch/WatchRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// Loss and round trips by the hour of the day and by the weekday they fell in, over kept
// tests and watches: whether trouble keeps to certain hours ("bad every evening"). Hours and
// weekdays are the machine's local time, found for each minute on its own, so a change of
// daylight saving time puts every minute where the clock on the wall showed it.

inline constexpr int kHoursOfDay = 24;
inline constexpr int kWeekdays = 7; // Monday first, as QDate::dayOfWeek counts from 1

// One contribution's median round trip and the replies behind it.
struct WeightedMedian {
    double medianMs = 0.0;
    qint64 replies = 0;
};

// One side in one hour of the day, or on one weekday.
struct TimeOfDayFigures {
    qint64 requests = 0; // 0: nothing fell here, which is no data, not a clean zero
    qint64 losses = 0;
    // The median of the contributions' medians, each weighted by its replies: a watch minute's
    // or a test's median stands for as many round trips as it had replies. It is the lowest
    // median at which the replies summed in order of median reach half of all (the lower
    // weighted median). None without a reply.
    std::optional<double> medianMs;
    QList<WeightedMedian> medians; // what medianMs is taken over, so figures can be pooled

    bool isEmpty() const { return requests == 0; }
    double lossPercent() const; // 0 when empty
};

// These figures pooled into one: requests and losses summed, the median over all their
// contributions.
TimeOfDayFigures pooledFigures(const QList<const TimeOfDayFigures*>& parts);

struct TimeOfDayProfile {
    std::array<std::array<TimeOfDayFigures, kHoursOfDay>, kWatchSides> hours;
    std::array<std::array<TimeOfDayFigures, kWeekdays>, kWatchSides> weekdays;
    int tests = 0;      // tests that gave at least one side
    int watches = 0;    // watches with at least one minute in the period
    qint64 minutes = 0; // watch minutes that went in

    const TimeOfDayFigures& hour(WatchSide side, int hour) const;
    // dayIndex: 0 for Monday to 6 for Sunday.
    const TimeOfDayFigures& weekday(WatchSide side, int dayIndex) const;
    bool hasSide(WatchSide side) const;
    bool isEmpty() const { return tests == 0 && watches == 0; }
};

// A watch gives each of its minutes to the hour and weekday the minute began in; a test
// gives its whole figures to the hour and weekday it started in. A test's sides are its
// listed loss share and median, weighed by the requests it sent (from its figures; a side
// whose count does not read is left out), the provider's hop from its figures when it was
// tested. Only tests started and minutes begun at or after since count, when given.
TimeOfDayProfile timeOfDayProfile(const QList<HistoryEntry>& tests,
                                  const QList<LoadedWatch>& watches,
                                  const std::optional<QDateTime>& since = {});

// When a stretch of hours stands out, and by how much. Reached at the value given.
namespace TimeOfDayThresholds {

// Fewer requests than a Fast test sends on either side of the comparison prove nothing: one
// lost ping of ten is already 10%.
inline constexpr qint64 kMinimumRequests = 100;
// A loss share stands out at twice the rest of the day's and a point above it: the point
// that the verdict already counts as a LAN fault.
inline constexpr double kLossRatio = 2.0;
inline constexpr double kLossPoints = 1.0;
// A median stands out at one and a half times the rest of the day's and 10 ms above it, so
// that a LAN that goes from 0.4 to 0.9 ms is not news.
inline constexpr double kMedianRatio = 1.5;
inline constexpr double kMedianMs = 10.0;

} // namespace TimeOfDayThresholds

enum class StretchMeasure { Loss, Median };

// Hours of the day in a row, wrapping past midnight: firstHour, firstHour + 1, ...
struct WorstStretch {
    WatchSide side = WatchSide::Remote;
    StretchMeasure measure = StretchMeasure::Loss;
    int firstHour = 0;
    int hourCount = 1;
    TimeOfDayFigures inside; // the stretch's hours pooled
    TimeOfDayFigures rest;   // every other hour with data pooled

    bool contains(int hour) const;
};

// The stretch of hours that stands out most. For each side, first by loss, then by median:
//  1. the peak is the hour with data whose value is highest (the earliest of equals);
//  2. the stretch grows from it, one neighbouring hour at a time (the higher of the two
//     first), over hours with data whose value is at least halfway from the whole day's to
//     the peak's; an hour without data ends it, and it always leaves one hour with data out;
//  3. it stands out when both it and the rest of the day hold kMinimumRequests and its value
//     reaches the thresholds above against the rest's.
// Of the stretches that stand out by loss, the one with the largest difference is taken, of
// the sides in order LAN, Remote, provider's hop on a tie; only when none does, the same by
// median. None when nothing stands out.
std::optional<WorstStretch> worstStretch(const TimeOfDayProfile& profile);

// The profile in one line: "Remote loses most from 20:00 to 23:00: 4.1% against 0.3% the
// rest of the day.", "Remote is slowest from ... median 48.0 ms against 21.0 ms ...", when no
// stretch stands out "No hour of the day stands out: Remote loses 0.3% at a median of 21.0 ms
// over the period.", and "No test or watch in this period." without data.
QString timeOfDaySentence(const TimeOfDayProfile& profile);

// "20:00": the hour's start; 24 is midnight again.
QString hourText(int hour);
// "Mon" ... "Sun".
QString weekdayText(int dayIndex);

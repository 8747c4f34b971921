/*
 * Reduces the raw requests and round trips of a watch minute to figures, joins two partial records
 * of one minute, and maps sides, gap reasons and verdicts to names or a yes/no. The recorder
 * builds each minute through minuteFigures, then replaces its losses with a count that includes
 * replies lacking a usable time. Merging works side by side on finished figures alone. The
 * functions share no state, so they need no call order.
 */
#include "watch/WatchRecord.h"

#include "results/SeriesStyle.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest value with at least percent of the values at or below it.
double nearestRank(const std::vector<double>& sorted, int percent)
{
    const std::size_t n = sorted.size();
    // Integer ceiling of percent * n / 100: for 40 values, 5 gives rank 2 and 95 gives rank 38.
    // The list must be sorted and not empty, since rank 1 is read even when n is 0.
    const std::size_t rank = (std::size_t(percent) * n + 99) / 100;
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

} // namespace

MinuteSideFigures minuteFigures(qint64 requests, std::vector<double> roundTripsMs)
{
    MinuteSideFigures f;
    f.requests = std::max<qint64>(0, requests);
    // More round trips than requests give 0 losses, never a negative count.
    f.losses = std::max<qint64>(0, f.requests - qint64(roundTripsMs.size()));
    // Without round trips the optional figures stay unset, and nearestRank is not reached with an
    // empty list.
    if (roundTripsMs.empty())
        return f;
    std::sort(roundTripsMs.begin(), roundTripsMs.end());
    const std::size_t n = roundTripsMs.size();
    f.medianMs = n % 2 == 1 ? roundTripsMs[n / 2]
                            : (roundTripsMs[n / 2 - 1] + roundTripsMs[n / 2]) / 2.0;
    f.p5Ms = nearestRank(roundTripsMs, 5);
    f.p95Ms = nearestRank(roundTripsMs, 95);
    f.minMs = roundTripsMs.front();
    f.maxMs = roundTripsMs.back();
    return f;
}

MinuteSideFigures mergeMinuteSides(const MinuteSideFigures& a, const MinuteSideFigures& b)
{
    // A side without requests in one part adds nothing, so the other part passes through
    // unchanged.
    if (a.requests <= 0)
        return b;
    if (b.requests <= 0)
        return a;
    MinuteSideFigures f;
    f.requests = a.requests + b.requests;
    f.losses = std::min(f.requests, a.losses + b.losses);
    const auto pick = [](const std::optional<double>& x, const std::optional<double>& y,
                         const auto& choose) -> std::optional<double> {
        // A part with requests but no replies has no figures; the other part's value then stands,
        // or none if both lack it.
        if (!x || !y)
            return x ? x : y;
        return choose(*x, *y);
    };
    const auto lower = [](double x, double y) { return std::min(x, y); };
    const auto higher = [](double x, double y) { return std::max(x, y); };
    f.minMs = pick(a.minMs, b.minMs, lower);
    f.maxMs = pick(a.maxMs, b.maxMs, higher);
    f.p5Ms = pick(a.p5Ms, b.p5Ms, lower);
    f.p95Ms = pick(a.p95Ms, b.p95Ms, higher);
    const double repliesA = double(std::max<qint64>(0, a.requests - a.losses));
    const double repliesB = double(std::max<qint64>(0, b.requests - b.losses));
    // Medians of 10 ms over 60 replies and 30 ms over 20 give 10 + 20 * (20 / 80) = 15 ms. If
    // neither part counts a reply, the midpoint is taken.
    f.medianMs = pick(a.medianMs, b.medianMs, [&](double x, double y) {
        const double weight = repliesA + repliesB;
        // From x towards y by y's share: no product of a large figure and a count overflows.
        return weight > 0 ? x + (y - x) * (repliesB / weight) : x + (y - x) / 2.0;
    });
    return f;
}

WatchMinute mergeMinutes(const WatchMinute& a, const WatchMinute& b)
{
    WatchMinute merged;
    // Both parts must be of the same minute; b's start is not compared.
    merged.startMs = a.startMs;
    for (std::size_t i = 0; i < kWatchSides; ++i)
        merged.sides[i] = mergeMinuteSides(a.sides[i], b.sides[i]);
    return merged;
}

QString watchSideName(WatchSide side)
{
    switch (side) {
    case WatchSide::Lan:
        return QString::fromLatin1(SeriesStyle::kLanName);
    case WatchSide::Remote:
        return QString::fromLatin1(SeriesStyle::kRemoteName);
    case WatchSide::Provider:
        return QString::fromLatin1(SeriesStyle::kProviderName);
    }
    return {};
}

QString gapReasonName(GapReason reason)
{
    switch (reason) {
    case GapReason::Slept:
        return QStringLiteral("slept");
    case GapReason::ClockJumped:
        return QStringLiteral("clock-jumped");
    case GapReason::NoPings:
        return QStringLiteral("no-pings");
    }
    return {};
}

bool isTrouble(VerdictKind kind)
{
    // Without a default label, compilers can warn when a new verdict is not sorted here.
    switch (kind) {
    case VerdictKind::Clean:
    case VerdictKind::NoData:
    case VerdictKind::TooShort:
    case VerdictKind::GatewaySilent:
        return false;
    case VerdictKind::NameNotResolved:
    case VerdictKind::NetworkUnreachable:
    case VerdictKind::NotPermitted:
    case VerdictKind::NothingAnswers:
    case VerdictKind::RemoteDown:
    case VerdictKind::LanLoss:
    case VerdictKind::LanUnsteady:
    case VerdictKind::ProviderAccess:
    case VerdictKind::BeyondProvider:
    case VerdictKind::BeyondRouterUnplaced:
    case VerdictKind::RemoteLoss:
    case VerdictKind::RemoteSlow:
        return true;
    }
    return false;
}

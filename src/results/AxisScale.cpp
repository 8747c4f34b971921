#include "results/AxisScale.h"

#include <algorithm>
#include <cmath>

namespace {
// A span this small (or none at all) is widened to one unit so the axis never collapses.
constexpr double kMinimumSpan = 1e-9;
// Keeps a bound that sits on a tick from losing it through rounding error
// (0.3 / 0.1 = 2.9999999999999996).
constexpr double kTickTolerance = 1e-9;
// The interval is at least this share of the larger bound: far above a double's rounding,
// so that each tick is a value of its own and adding the interval moves on.
constexpr double kRelativeInterval = 1e-12;
} // namespace

AxisScale niceAxisScale(double low, double high, int targetTicks, bool integerSteps)
{
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0.0;
        high = 1.0;
    }
    if (high < low)
        std::swap(low, high);
    low = std::clamp(low, -kAxisLimit, kAxisLimit);
    high = std::clamp(high, -kAxisLimit, kAxisLimit);
    if (high - low < kMinimumSpan)
        high = low + 1.0; // may round back to low for a huge bound: the interval floor holds

    const int ticks = std::clamp(targetTicks, 2, kMaxAxisTicks);
    const double smallest = std::max(std::abs(low), std::abs(high)) * kRelativeInterval;
    const double rough = std::max((high - low) / (ticks - 1), smallest);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double normalised = rough / magnitude;
    // The nearest round step, so the tick count stays near the target either way.
    double step = magnitude * (normalised < 1.5   ? 1.0
                               : normalised < 3.0 ? 2.0
                               : normalised < 7.0 ? 5.0
                                                  : 10.0);
    if (integerSteps)
        step = std::max(step, 1.0);
    // Rounding down to 1 may leave the step under the floor: the next round one above it.
    while (step < smallest)
        step *= 10.0;

    AxisScale scale;
    scale.minimum = low;
    scale.maximum = high;
    scale.tickInterval = step;
    const double firstTick = std::ceil(low / step - kTickTolerance);
    const double lastTick = std::floor(high / step + kTickTolerance);
    const double count = lastTick - firstTick + 1;
    scale.tickCount = int(std::clamp(count, 0.0, double(kMaxAxisTicks)));
    scale.firstTick = firstTick * step;

    const int decimals = std::max(0, int(-std::floor(std::log10(step) + kTickTolerance)));
    scale.labelFormat = integerSteps
                            ? QStringLiteral("%d")
                            : QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f');
    return scale;
}

QList<double> axisTicks(const AxisScale& scale)
{
    QList<double> ticks;
    const double step = scale.tickInterval;
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(scale.firstTick) ||
        !std::isfinite(scale.minimum) || !std::isfinite(scale.maximum))
        return ticks;
    const int count = std::clamp(scale.tickCount, 0, kMaxAxisTicks);
    const double slack = step * kTickTolerance;
    // Counted from the first tick, not stepped by adding: no rounding piles up.
    for (int i = 0; i < count; ++i) {
        const double tick = scale.firstTick + i * step;
        if (tick > scale.maximum + slack)
            break;
        if (tick < scale.minimum - slack || (!ticks.isEmpty() && tick <= ticks.last()))
            continue;
        ticks.append(tick);
    }
    return ticks;
}

#include "results/AxisScale.h"

#include <algorithm>
#include <cmath>

namespace {
// A span this small (or none at all) is widened to one unit so the axis never collapses.
constexpr double kMinimumSpan = 1e-9;
// Keeps a bound that sits on a tick from losing it through rounding error
// (0.3 / 0.1 = 2.9999999999999996).
constexpr double kTickTolerance = 1e-9;
} // namespace

AxisScale niceAxisScale(double low, double high, int targetTicks, bool integerSteps)
{
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0.0;
        high = 1.0;
    }
    if (high < low)
        std::swap(low, high);
    if (high - low < kMinimumSpan)
        high = low + 1.0;

    const double rough = (high - low) / std::max(1, targetTicks - 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double normalised = rough / magnitude;
    // The nearest round step, so the tick count stays near the target either way.
    double step = magnitude * (normalised < 1.5   ? 1.0
                               : normalised < 3.0 ? 2.0
                               : normalised < 7.0 ? 5.0
                                                  : 10.0);
    if (integerSteps)
        step = std::max(step, 1.0);

    AxisScale scale;
    scale.minimum = low;
    scale.maximum = high;
    scale.tickInterval = step;
    const double firstTick = std::ceil(low / step - kTickTolerance);
    const double lastTick = std::floor(high / step + kTickTolerance);
    scale.tickCount = int(lastTick - firstTick) + 1;

    const int decimals = std::max(0, int(-std::floor(std::log10(step) + kTickTolerance)));
    scale.labelFormat = integerSteps
                            ? QStringLiteral("%d")
                            : QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f');
    return scale;
}

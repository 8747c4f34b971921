/*
 * Reduces milliseconds to whole seconds, then minutes, and returns at the first range that fits.
 */
#include "core/DurationText.h"

#include <algorithm>

QString durationText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes < 24 * 60)
        return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
    // 93784000 ms is 1563 min: 1563 / 1440 gives 1 d, the remaining 123 / 60 gives 2 h.
    return QStringLiteral("%1 d %2 h").arg(minutes / (24 * 60)).arg(minutes % (24 * 60) / 60);
}

/*
 * Turns a test's stored medium and optional figures into list text, with an en dash for what is
 * absent.
 */
#include "savedtest/HistoryText.h"

#include "results/Insight.h"

QString historyMediumText(const HistoryEntry& entry)
{
    const QString medium = entry.contextValue(QStringLiteral("medium"));
    return medium.isEmpty() || medium == u"unknown" ? QString::fromUtf16(u"\u2013") : medium;
}

QString historyLossText(const std::optional<double>& loss)
{
    return loss ? formatPercent(*loss) : QString::fromUtf16(u"\u2013");
}

QString historyMedianText(const std::optional<double>& loss, const std::optional<double>& median)
{
    // Loss decides whether the side has figures at all, so a median without it is not shown.
    return loss ? formatMs(median) : QString::fromUtf16(u"\u2013");
}

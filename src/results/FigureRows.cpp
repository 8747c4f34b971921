#include "results/FigureRows.h"

const QList<FigureRow>& figureRows()
{
    static const QList<FigureRow> rows = {
        {QStringLiteral("Sent"), [](const SideFigures& s) { return QString::number(s.sent); }},
        {QStringLiteral("Replies"),
         [](const SideFigures& s) { return QString::number(s.replies); }},
        {QStringLiteral("Loss (95% interval)"), formatLoss},
        {QStringLiteral("Mean"), [](const SideFigures& s) { return formatMs(s.mean); }},
        {QStringLiteral("Median"), [](const SideFigures& s) { return formatMs(s.median); }},
        {QStringLiteral("95th percentile"), [](const SideFigures& s) { return formatMs(s.p95); }},
        {QStringLiteral("Minimum"), [](const SideFigures& s) { return formatMs(s.minimum); }},
        {QStringLiteral("Maximum"), [](const SideFigures& s) { return formatMs(s.maximum); }},
        {QStringLiteral("Jitter"), [](const SideFigures& s) { return formatMs(s.jitter); }},
        {QStringLiteral("Longest loss run"),
         [](const SideFigures& s) { return QString::number(s.longestLossRun); }},
    };
    return rows;
}

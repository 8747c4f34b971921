#include "cli/CliReport.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace CliReport {

namespace {

constexpr int kBarWidth = 30;
constexpr qsizetype kColumnGap = 3;

struct FigureRow {
    QString label;
    std::function<QString(const SideFigures&)> value;
};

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

} // namespace

QString figuresTable(const Insight& insight)
{
    QList<const SideFigures*> sides;
    QStringList header = {QString()};
    if (insight.lanTested) {
        sides.append(&insight.lan);
        header.append(QStringLiteral("LAN"));
    }
    sides.append(&insight.remote);
    header.append(QStringLiteral("Remote"));

    QList<QStringList> cells = {header};
    for (const FigureRow& row : figureRows()) {
        QStringList line = {row.label};
        for (const SideFigures* side : std::as_const(sides))
            line.append(row.value(*side));
        cells.append(line);
    }

    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList& line : std::as_const(cells)) {
        for (qsizetype c = 0; c < line.size(); ++c)
            widths[c] = std::max(widths[c], line.at(c).size());
    }

    QString table;
    for (const QStringList& line : std::as_const(cells)) {
        QString text = line.first().leftJustified(widths.first());
        for (qsizetype c = 1; c < line.size(); ++c)
            text += QString(kColumnGap, u' ') + line.at(c).rightJustified(widths.at(c));
        table += text + u'\n';
    }
    return table;
}

QString reportText(const QString& summaryLine, const Insight& insight)
{
    QString text = summaryLine + QStringLiteral("\n\n") + figuresTable(insight) + u'\n';
    if (insight.lanTested) {
        text += QStringLiteral("Extra latency (Remote median minus LAN median): ") +
                formatMs(insight.extraLatencyMs) + u'\n';
    }
    for (const QString& note : insight.notes)
        text += QStringLiteral("Note: ") + note + u'\n';
    if (!insight.verdict.isEmpty())
        text += insight.verdict + u'\n';
    return text;
}

QJsonObject reportJson(const QString& summaryLine, const Insight& insight)
{
    QJsonObject object = insightJson(insight);
    object.insert(QStringLiteral("summary"), summaryLine);
    return object;
}

QString progressBar(int value, int maximum)
{
    const int shown = std::clamp(value, 0, std::max(maximum, 0));
    const int filled = maximum > 0 ? int(qint64(shown) * kBarWidth / maximum) : 0;
    const QString count = QString::number(maximum);
    return QStringLiteral("Remote [") + QString(filled, u'#') + QString(kBarWidth - filled, u'.') +
           QStringLiteral("] ") + QString::number(shown).rightJustified(count.size()) + u'/' +
           count;
}

} // namespace CliReport

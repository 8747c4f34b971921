#include "cli/CliReport.h"

#include "results/FigureRows.h"

#include <QJsonArray>
#include <QList>
#include <QStringList>

#include <algorithm>

namespace CliReport {

namespace {

constexpr int kBarWidth = 30;
constexpr qsizetype kColumnGap = 3;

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

namespace {

QJsonValue number(std::optional<double> value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject sideJson(const SideLoadResult& side)
{
    QJsonObject object;
    object.insert(QStringLiteral("tested"), side.tested);
    for (const LoadPhase phase : kLoadPhases) {
        const PhaseStats& stats = side.stats(phase);
        object.insert(loadPhaseWord(phase),
                      QJsonObject{{QStringLiteral("samples"), qint64(stats.samples)},
                                  {QStringLiteral("losses"), qint64(stats.losses)},
                                  {QStringLiteral("loss_percent"), stats.lossPercent()},
                                  {QStringLiteral("median_ms"), number(stats.median)},
                                  {QStringLiteral("p95_ms"), number(stats.p95)}});
    }
    object.insert(QStringLiteral("added_download_ms"), number(side.addedDownload));
    object.insert(QStringLiteral("added_upload_ms"), number(side.addedUpload));
    return object;
}

QJsonObject figuresJson(const LoadFigures& figures)
{
    return {{QStringLiteral("ran"), figures.ran},
            {QStringLiteral("bits_per_second"), figures.bitsPerSecond},
            {QStringLiteral("bytes"), figures.bytes},
            {QStringLiteral("connections"), figures.connections},
            {QStringLiteral("saturated"), figures.saturated}};
}

QString queueWord(QueuePlace place)
{
    switch (place) {
    case QueuePlace::None:
        return QStringLiteral("none");
    case QueuePlace::AccessLink:
        return QStringLiteral("access-link");
    case QueuePlace::LocalNetwork:
        return QStringLiteral("local-network");
    case QueuePlace::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace

QJsonObject loadReportJson(const LoadResult& result)
{
    const LoadMeasurement& m = result.measurement;
    QJsonArray phases;
    for (const PhaseSpan& span : m.phases) {
        phases.append(QJsonObject{{QStringLiteral("phase"), loadPhaseWord(span.phase)},
                                  {QStringLiteral("start_ms"), span.startMs},
                                  {QStringLiteral("end_ms"), span.endMs}});
    }
    return {{QStringLiteral("lan"), sideJson(result.lan)},
            {QStringLiteral("remote"), sideJson(result.remote)},
            {QStringLiteral("grade"),
             result.grade.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(result.grade)},
            {QStringLiteral("queue"), queueWord(result.queue)},
            {QStringLiteral("queue_sentence"), result.queueSentence},
            {QStringLiteral("download"), figuresJson(m.download)},
            {QStringLiteral("upload"), figuresJson(m.upload)},
            {QStringLiteral("data_bytes"), m.download.bytes + m.upload.bytes},
            {QStringLiteral("budget_bytes"), m.budgetBytes},
            {QStringLiteral("budget_reached"), m.budgetReached},
            {QStringLiteral("stopped"), m.stopped},
            {QStringLiteral("interval_ms"), m.intervalMs},
            {QStringLiteral("phases"), phases},
            {QStringLiteral("notes"), QJsonArray::fromStringList(result.notes)}};
}

QString loadProgressLine(LoadPhase phase, int elapsedMs, int totalMs, double bitsPerSecond)
{
    const int total = std::max(totalMs, 0);
    const int shown = std::clamp(elapsedMs, 0, total);
    const int filled = total > 0 ? int(qint64(shown) * kBarWidth / total) : 0;
    const QString seconds = QString::number((total + 999) / 1000);
    QString line = loadPhaseCaption(phase).leftJustified(8) + QStringLiteral(" [") +
                   QString(filled, u'#') + QString(kBarWidth - filled, u'.') + QStringLiteral("] ") +
                   QString::number(shown / 1000).rightJustified(seconds.size()) + u'/' + seconds +
                   QStringLiteral(" s");
    if (phase != LoadPhase::Idle && bitsPerSecond > 0)
        line += QStringLiteral("  ") + throughputText(bitsPerSecond).rightJustified(13);
    return line;
}

} // namespace CliReport

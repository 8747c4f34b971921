#include "cli/CliReport.h"

#include "cli/Console.h"

#include "core/DurationText.h"
#include "results/FigureRows.h"
#include "savedtest/HistoryText.h"
#include "watch/KeptWatch.h"
#include "watch/WatchJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <functional>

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
    // In the order of the path: the hop lies between the router and the remote host.
    if (insight.providerTested) {
        sides.append(&insight.provider);
        header.append(QStringLiteral("Provider hop"));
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

QString reportText(const QString& summaryLine, const Insight& insight, const QString& contextLine,
                   bool withVerdict)
{
    QString text = summaryLine + u'\n';
    if (!contextLine.isEmpty())
        text += contextLine + u'\n';
    text += u'\n' + figuresTable(insight) + u'\n';
    if (insight.lanTested) {
        text += QStringLiteral("Extra latency (Remote median minus LAN median): ") +
                formatMs(insight.extraLatencyMs) + u'\n';
    }
    if (insight.providerTested)
        text += hopPairsText(insight) + u'\n';
    for (const QString& note : insight.notes)
        text += QStringLiteral("Note: ") + note + u'\n';
    if (withVerdict && !insight.verdict.isEmpty())
        text += insight.verdict + u'\n';
    return text;
}

QJsonObject reportJson(const QString& summaryLine, const Insight& insight,
                       const QList<std::pair<QString, QString>>& context)
{
    QJsonObject object = insightJson(insight);
    object.insert(QStringLiteral("summary"), summaryLine);
    if (!context.isEmpty())
        object.insert(QStringLiteral("context"), contextJson(context));
    return object;
}

QJsonObject contextJson(const QList<std::pair<QString, QString>>& context)
{
    QJsonObject object;
    for (const auto& [name, value] : context)
        object.insert(name, value);
    return object;
}

namespace {

// Cells in columns, each as wide as its widest cell and aligned as leftAligned says; a
// left-aligned last column gets no padding.
QString columns(const QList<QStringList>& cells, const QList<bool>& leftAligned)
{
    QList<qsizetype> widths;
    for (const QStringList& line : cells) {
        for (qsizetype c = 0; c < line.size(); ++c) {
            if (widths.size() <= c)
                widths.append(0);
            widths[c] = std::max(widths[c], line.at(c).size());
        }
    }
    QString text;
    for (const QStringList& line : cells) {
        QString row;
        for (qsizetype c = 0; c < line.size(); ++c) {
            if (c > 0)
                row += QStringLiteral("  ");
            const bool last = c + 1 == line.size();
            if (last && leftAligned.value(c, false))
                row += line.at(c);
            else if (leftAligned.value(c, false))
                row += line.at(c).leftJustified(widths.at(c));
            else
                row += line.at(c).rightJustified(widths.at(c));
        }
        text += row + u'\n';
    }
    return text;
}

} // namespace

QString pathTable(const PathReading& path)
{
    if (path.hops.isEmpty())
        return {};
    QList<QStringList> cells{{QStringLiteral("Hop"), QStringLiteral("Address"), QStringLiteral("Name"),
                              QStringLiteral("Loss (95% range)"), QStringLiteral("Median"),
                              QStringLiteral("95th pct")}};
    for (const PathHopFigures& hop : path.hops) {
        if (hop.address.isEmpty()) {
            cells.append({QString::number(hop.hop), QStringLiteral("*"), QStringLiteral("no answer"),
                          QString(), QString(), QString()});
            continue;
        }
        cells.append({QString::number(hop.hop), hop.address,
                      hop.name.isEmpty() ? QStringLiteral("-") : hop.name, formatLoss(hop.figures),
                      formatMs(hop.figures.median), formatMs(hop.figures.p95)});
    }
    // A gap's empty cells leave no spaces at the end of its line.
    static const QRegularExpression trailing(QStringLiteral(" +\n"));
    QString text = QStringLiteral("Path to the remote host, hop by hop:\n") +
                   columns(cells, {false, true, true, false, false, false}).replace(trailing, QStringLiteral("\n"));
    if (!path.sentence.isEmpty())
        text += path.sentence + u'\n';
    for (const QString& note : path.notes)
        text += QStringLiteral("Note: ") + note + u'\n';
    return text;
}

void addPathJson(QJsonObject& object, const PathReading& path)
{
    if (path.hops.isEmpty())
        return;
    object.insert(QStringLiteral("path"), pathJson(path));
    object.insert(QStringLiteral("path_placement"), pathPlacementJson(path));
}

namespace {

QJsonValue optionalJson(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue sideJson(const std::optional<double>& loss, const std::optional<double>& median)
{
    if (!loss)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("loss_percent"), *loss},
                       {QStringLiteral("median_ms"), optionalJson(median)}};
}

QString timeJson(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// The two lists as one, newest first; each item is a test's index or a watch's (-1 - i).
QList<qsizetype> mergedOrder(const QList<HistoryEntry>& entries, const QList<WatchEntry>& watches)
{
    QList<qsizetype> order;
    qsizetype t = 0;
    qsizetype w = 0;
    while (t < entries.size() || w < watches.size()) {
        const bool takeWatch =
            t == entries.size() ||
            (w < watches.size() && watches.at(w).started >= entries.at(t).started);
        order.append(takeWatch ? -1 - w++ : t++);
    }
    return order;
}

QStringList watchRow(const WatchEntry& watch)
{
    const auto [lanLoss, lanMedian] = watchSideFigures(watch, QStringLiteral("lan"));
    const auto [remoteLoss, remoteMedian] = watchSideFigures(watch, QStringLiteral("remote"));
    return {QString::number(watch.id),
            watch.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
            QStringLiteral("watch"),
            QString::fromUtf16(u"\u2013"),
            historyLossText(lanLoss),
            historyMedianText(lanLoss, lanMedian),
            historyLossText(remoteLoss),
            historyMedianText(remoteLoss, remoteMedian),
            watchVerdictText(watch)};
}

} // namespace

QStringList historyHeader()
{
    return {QStringLiteral("ID"), QStringLiteral("Started"), QStringLiteral("Level"),
            QStringLiteral("Link"), QStringLiteral("LAN loss"), QStringLiteral("LAN median"),
            QStringLiteral("Remote loss"), QStringLiteral("Remote median"),
            QStringLiteral("Verdict")};
}

QStringList historyRow(const HistoryEntry& entry, const QTimeZone& local)
{
    const QString level = entry.level + (entry.stopped ? QStringLiteral(" (stopped)") : QString());
    return {QString::number(entry.id),
            entry.started.toTimeZone(local).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
            level,
            historyMediumText(entry),
            historyLossText(entry.lanLossPercent),
            historyMedianText(entry.lanLossPercent, entry.lanMedianMs),
            historyLossText(entry.remoteLossPercent),
            historyMedianText(entry.remoteLossPercent, entry.remoteMedianMs),
            QString(entry.verdict).replace(u'\n', u' ')};
}

QStringList historyWatchRow(const WatchEntry& watch)
{
    return watchRow(watch);
}

HistoryColumns::HistoryColumns()
{
    measure(historyHeader());
}

void HistoryColumns::measure(const QStringList& cells)
{
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (m_widths.size() <= c)
            m_widths.append(0);
        m_widths[c] = std::max(m_widths[c], cells.at(c).size());
    }
}

QString HistoryColumns::line(const QStringList& cells, int width) const
{
    // Left-aligned: the start, level, link and verdict; the verdict, last, is not padded.
    static const QList<bool> leftAligned = {false, true, true, true, false,
                                            false, false, false, true};
    QString row;
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (c > 0)
            row += QStringLiteral("  ");
        const bool last = c + 1 == cells.size();
        const qsizetype cellWidth = m_widths.value(c, 0);
        if (last && leftAligned.value(c, false))
            row += cells.at(c);
        else if (leftAligned.value(c, false))
            row += cells.at(c).leftJustified(cellWidth);
        else
            row += cells.at(c).rightJustified(cellWidth);
    }
    if (width > 1 && row.size() > width)
        row = row.left(width - 1) + QChar(0x2026);
    return row + u'\n';
}

QString historyText(const QList<HistoryEntry>& entries, int width, const QList<WatchEntry>& watches)
{
    QList<QStringList> cells = {historyHeader()};
    const QTimeZone local = QTimeZone::systemTimeZone();
    for (const qsizetype item : mergedOrder(entries, watches))
        cells.append(item < 0 ? watchRow(watches.at(-1 - item)) : historyRow(entries.at(item), local));
    HistoryColumns layout;
    for (const QStringList& line : std::as_const(cells))
        layout.measure(line);
    QString text;
    for (const QStringList& line : std::as_const(cells))
        text += layout.line(line, width);
    return text;
}

QJsonObject historyTestJson(const HistoryEntry& entry)
{
    return QJsonObject{
        {QStringLiteral("id"), entry.id},
        {QStringLiteral("kind"), QStringLiteral("test")},
        {QStringLiteral("started"), timeJson(entry.started)},
        {QStringLiteral("ended"), timeJson(entry.ended)},
        {QStringLiteral("level"), entry.level},
        {QStringLiteral("stopped"), entry.stopped},
        {QStringLiteral("medium"), entry.contextValue(QStringLiteral("medium"))},
        {QStringLiteral("lan"), sideJson(entry.lanLossPercent, entry.lanMedianMs)},
        {QStringLiteral("remote"), sideJson(entry.remoteLossPercent, entry.remoteMedianMs)},
        {QStringLiteral("verdictKind"), entry.verdictKind},
        {QStringLiteral("verdict"), entry.verdict},
        {QStringLiteral("summary"), entry.summary},
        {QStringLiteral("context"), contextJson(entry.context)}};
}

QJsonObject historyWatchJson(const WatchEntry& kept, const QJsonValue& minutes)
{
    // A watch of an older build is told again from its minutes, as when it is opened.
    const WatchEntry watch = WatchJson::withMinuteEpisodes(kept);
    QJsonObject object = QJsonDocument::fromJson(watch.summary).object();
    object.insert(QStringLiteral("id"), watch.id);
    object.insert(QStringLiteral("kind"), QStringLiteral("watch"));
    object.insert(QStringLiteral("started"), timeJson(watch.started));
    object.insert(QStringLiteral("ended"), timeJson(watch.ended));
    object.insert(QStringLiteral("source"), watch.source);
    object.insert(QStringLiteral("verdict"), watchVerdictText(watch));
    object.insert(QStringLiteral("minutes"), minutes);
    return object;
}

std::optional<QJsonObject> historyMinuteJson(const WatchMinuteRow& row)
{
    // A minute that does not read is left out, never the watch.
    if (const std::optional<WatchMinute> minute = WatchJson::minuteFromBytes(row.startMs, row.sides))
        return WatchJson::minuteJson(*minute);
    return std::nullopt;
}

void writeHistoryWatchJson(const WatchEntry& watch, const std::function<void(const QString&)>& write)
{
    // The watch's text with a mark where its minutes go (a string no summary holds: control
    // characters are written escaped), cut there.
    static const QString mark = QStringLiteral("\u0001minutes\u0001");
    static const QString marked = QStringLiteral("\"minutes\":\"\\u0001minutes\\u0001\"");
    const QString text =
        Console::jsonLine(QJsonDocument(historyWatchJson(watch, mark))).chopped(1);
    const qsizetype at = text.indexOf(marked);
    if (at < 0) {
        write(text);
        return;
    }
    write(text.left(at) + QStringLiteral("\"minutes\":["));
    bool first = true;
    for (const WatchMinuteRow& row : watch.minutes) {
        if (const std::optional<QJsonObject> minute = historyMinuteJson(row)) {
            write((first ? QString() : QStringLiteral(",")) +
                  Console::jsonLine(QJsonDocument(*minute)).chopped(1));
            first = false;
        }
    }
    write(u']' + text.mid(at + marked.size()));
}

QJsonArray historyJson(const QList<HistoryEntry>& entries, const QList<WatchEntry>& watches)
{
    QJsonArray array;
    for (const qsizetype item : mergedOrder(entries, watches)) {
        if (item < 0) {
            const WatchEntry& watch = watches.at(-1 - item);
            QJsonArray minutes;
            for (const WatchMinuteRow& row : watch.minutes) {
                if (const std::optional<QJsonObject> minute = historyMinuteJson(row))
                    minutes.append(*minute);
            }
            array.append(historyWatchJson(watch, minutes));
            continue;
        }
        array.append(historyTestJson(entries.at(item)));
    }
    return array;
}

QString comparisonText(const ComparedReport& first, const ComparedReport& second,
                       const Comparison& comparison)
{
    QString text;
    for (const auto& [letter, report] : {std::pair{u'A', &first}, std::pair{u'B', &second}}) {
        text += QString(letter) + QStringLiteral(": ") + report->label + u'\n';
        if (!report->contextLine.isEmpty())
            text += QStringLiteral("   ") + report->contextLine + u'\n';
        text += QStringLiteral("   ") + report->summary + u'\n';
    }
    text += u'\n';
    QList<QStringList> cells = {
        {QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Change")}};
    std::optional<ComparedSide> side;
    for (const FigureDifference& row : comparison.figures) {
        if (side != row.side) {
            side = row.side;
            cells.append({comparedSideName(row.side)});
        }
        const std::optional<double> difference = row.difference();
        cells.append(
            {QStringLiteral("  ") + row.label, formatFigureValue(row.first, row.unit),
             formatFigureValue(row.second, row.unit),
             difference ? formatDifference(*difference, row.unit) : QString::fromUtf16(u"\u2013")});
    }
    text += columns(cells, {true, false, false, false});
    text += u'\n';
    for (const QString& line : comparison.differenceLines)
        text += line + u'\n';
    text += comparison.sentence + u'\n';
    return text;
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
            {QStringLiteral("saturated"), figures.saturated},
            {QStringLiteral("failed"), figures.failed},
            {QStringLiteral("loaded"), figures.loaded()}};
}

// A phase's responsiveness: its RPM and class, the two halves, the trimmed means and the
// probe counts.
QJsonObject responsivenessJson(const PhaseResponsiveness& p)
{
    return {{QStringLiteral("rpm"), number(p.rpm)},
            {QStringLiteral("class"),
             p.rpm ? QJsonValue(rpmClassWord(rpmClass(*p.rpm))) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("foreign_rpm"), number(p.foreignRpm)},
            {QStringLiteral("self_rpm"), number(p.selfRpm)},
            {QStringLiteral("foreign_probes"), qint64(p.foreignProbes)},
            {QStringLiteral("self_probes"), qint64(p.selfProbes)},
            {QStringLiteral("unanswered_probes"), qint64(p.unanswered)},
            {QStringLiteral("self_probes_on"),
             p.selfWay == SelfProbeWay::None ? QJsonValue(QJsonValue::Null)
                                             : QJsonValue(selfProbeWayWord(p.selfWay))},
            {QStringLiteral("tcp_ms"), number(p.tcpMs)},
            {QStringLiteral("tls_ms"), number(p.tlsMs)},
            {QStringLiteral("http_foreign_ms"), number(p.foreignHttpMs)},
            {QStringLiteral("http_self_ms"), number(p.selfHttpMs)}};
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
    case QueuePlace::Small:
        return QStringLiteral("small");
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
            // "both", or the one direction a test stopped early was graded from.
            {QStringLiteral("grade_from"),
             result.grade.isEmpty() ? QJsonValue(QJsonValue::Null)
                                    : QJsonValue(gradeBasisWord(loadGradeBasis(result)))},
            {QStringLiteral("queue"), queueWord(result.queue)},
            {QStringLiteral("queue_sentence"), result.queueSentence},
            {QStringLiteral("download"), figuresJson(m.download)},
            {QStringLiteral("upload"), figuresJson(m.upload)},
            {QStringLiteral("responsiveness"),
             QJsonObject{{QStringLiteral("method"), QLatin1String(ResponsivenessRules::kDraft)},
                         {QStringLiteral("idle"),
                          responsivenessJson(result.responsiveness.of(LoadPhase::Idle))},
                         {QStringLiteral("download"),
                          responsivenessJson(result.responsiveness.of(LoadPhase::Download))},
                         {QStringLiteral("upload"),
                          responsivenessJson(result.responsiveness.of(LoadPhase::Upload))}}},
            {QStringLiteral("data_bytes"), dataUsedBytes(m)},
            // Of them, what the responsiveness probes received.
            {QStringLiteral("probe_bytes"), std::max<qint64>(m.probeBytes, 0)},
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
                   QString(filled, u'#') + QString(kBarWidth - filled, u'.') +
                   QStringLiteral("] ") +
                   QString::number(shown / 1000).rightJustified(seconds.size()) + u'/' + seconds +
                   QStringLiteral(" s");
    if (phase != LoadPhase::Idle && bitsPerSecond > 0)
        line += QStringLiteral("  ") + throughputText(bitsPerSecond).rightJustified(13);
    return line;
}

QString monitorMinuteLine(const QDateTime& at, const QList<MonitoredSide>& sides)
{
    QString line = at.toLocalTime().toString(QStringLiteral("HH:mm"));
    for (const MonitoredSide& side : sides) {
        const SideFigures figures = sideFigures(side.samples);
        line += QStringLiteral("   ") + side.label + u' ';
        if (figures.sent == 0) {
            line += QStringLiteral("no requests");
            continue;
        }
        line += figures.median ? formatMs(figures.median) + u' ' +
                                     formatPercent(figures.lossPercent) + QStringLiteral(" lost")
                               : QStringLiteral("no replies (") +
                                     formatPercent(figures.lossPercent) + QStringLiteral(" lost)");
    }
    return line;
}

QString monitorSummaryLine(qint64 seconds, const QList<MonitoredTotals>& sides)
{
    const QString span = durationText(seconds * 1000);
    QStringList parts;
    for (const MonitoredTotals& side : sides) {
        // A reply still on its way when the monitor stopped counts as unanswered.
        const qint64 unanswered = std::max<qint64>(0, side.sent - side.replies);
        parts.append(
            QStringLiteral("%1 %2 requests, %3 unanswered (%4)")
                .arg(side.label)
                .arg(side.sent)
                .arg(unanswered)
                .arg(formatPercent(side.sent > 0 ? 100.0 * double(unanswered) / double(side.sent)
                                                 : 0.0)));
    }
    return QStringLiteral("Monitored ") + span + QStringLiteral(": ") +
           (parts.isEmpty() ? QStringLiteral("no request was sent.")
                            : parts.join(QStringLiteral("; ")));
}

} // namespace CliReport

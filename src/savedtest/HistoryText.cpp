/*
 * Turns stored history and watch records into the short strings and figures a list shows, with an
 * en dash where a value is absent. The first three functions format values handed to them, while
 * the two watch functions each parse the JSON summary afresh and share no state, so they can be
 * called in any order.
 */
#include "savedtest/HistoryText.h"

#include "core/DurationText.h"
#include "results/Insight.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

QString historyMediumText(const HistoryEntry& entry)
{
    const QString medium = entry.contextValue(QStringLiteral("medium"));
    return medium.isEmpty() || medium == u"unknown" ? QString::fromUtf16(u"\u2013") : medium;
}

QString historyLossText(const std::optional<double>& loss)
{
    return loss ? formatPercent(*loss) : QString::fromUtf16(u"\u2013");
}

// The loss decides whether the side has figures at all: without it the median is ignored, even if
// one is given.
QString historyMedianText(const std::optional<double>& loss, const std::optional<double>& median)
{
    return loss ? formatMs(median) : QString::fromUtf16(u"\u2013");
}

WatchSideText watchSideFigures(const WatchEntry& watch, const QString& sideKey)
{
    const QJsonObject summary = QJsonDocument::fromJson(watch.summary).object();
    const QJsonValue side = summary.value(QStringLiteral("sides")).toObject().value(sideKey);
    // A summary that is not valid JSON parses to an empty object, so it ends here too, with both
    // figures none.
    if (!side.isObject())
        return {};
    const QJsonObject f = side.toObject();
    std::optional<double> median;
    if (f.value(QStringLiteral("median_ms")).isDouble())
        median = f.value(QStringLiteral("median_ms")).toDouble();
    return {f.value(QStringLiteral("loss_percent")).toDouble(), median};
}

QString watchVerdictText(const WatchEntry& watch)
{
    const QJsonObject summary = QJsonDocument::fromJson(watch.summary).object();
    const QJsonArray episodes = summary.value(QStringLiteral("episodes")).toArray();
    const QString watched =
        QStringLiteral("Watched %1")
            .arg(durationText(watch.ended.isValid() ? watch.started.msecsTo(watch.ended) : 0));
    if (episodes.isEmpty())
        return watched + QStringLiteral("; no episode of trouble.");
    // The longest episode says most about the line; one still going on counts to the end.
    QJsonObject longest;
    // Starting below zero lets a first episode of 0 ms, such as one whose start cannot be parsed,
    // still be chosen.
    qint64 longestMs = -1;
    for (const QJsonValue& value : episodes) {
        const QJsonObject e = value.toObject();
        const QDateTime start =
            QDateTime::fromString(e.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs);
        QDateTime end =
            QDateTime::fromString(e.value(QStringLiteral("end")).toString(), Qt::ISODateWithMs);
        if (!end.isValid())
            end = watch.ended;
        const qint64 ms = start.isValid() && end.isValid() ? start.msecsTo(end) : 0;
        // Strictly greater, so the earlier of two equals stays: of 5, 41 and 41 minutes, the
        // second is kept.
        if (ms > longestMs) {
            longestMs = ms;
            longest = e;
        }
    }
    const QString start = QDateTime::fromString(longest.value(QStringLiteral("start")).toString(),
                                                Qt::ISODateWithMs)
                              .toLocalTime()
                              .toString(QStringLiteral("HH:mm"));
    // One arg() call fills all places in a single pass, so a "%1" inside the verdict text stays as
    // it is.
    return QStringLiteral("%1; %2 of trouble, the longest from %3 (%4): %5")
        .arg(watched,
             episodes.size() == 1 ? QStringLiteral("1 episode")
                                  : QStringLiteral("%1 episodes").arg(episodes.size()),
             start, durationText(longestMs),
             longest.value(QStringLiteral("verdict")).toString().replace(u'\n', u' '));
}

#include "report/ReportText.h"

#include "core/DurationText.h"
#include "results/SeriesStyle.h"
#include "watch/WatchMinute.h"

#include <QMap>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

namespace ReportText {

namespace {

const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kMinuteFormat = QStringLiteral("yyyy-MM-dd HH:mm");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

QString orNotRecorded(const QString& value)
{
    return value.isEmpty() ? QString::fromLatin1(kNotRecorded) : value;
}

QString signalText(const LinkContext& link)
{
    if (link.signalDbm)
        return QString::number(*link.signalDbm, 'f', 0) + QStringLiteral(" dBm");
    return link.medium == LinkContext::Medium::Wired ? QStringLiteral("not applicable (wired)")
                                                     : QString::fromLatin1(kNotRecorded);
}

QString connectionText(const LinkContext& link)
{
    return link.medium == LinkContext::Medium::Unknown ? QString::fromLatin1(kNotRecorded)
                                                       : LinkContext::mediumName(link.medium);
}

QString lostOf(const SideFigures& side)
{
    return QStringLiteral("%1 of %2 pings (%3)")
        .arg(side.losses)
        .arg(side.sent)
        .arg(formatPercent(side.lossPercent));
}

const QString kHowItWorks = QStringLiteral(
    "Vantrel sends small echo requests (pings) at regular intervals to two places at the same "
    "time: the customer's own router (the gateway, shown as LAN) and a host on the Internet "
    "(shown as Remote). Each reply gives a round-trip time in milliseconds (ms); a request "
    "without a reply is a lost packet. Because both are measured side by side, the figures "
    "show where trouble lies: when the router answers every ping quickly while pings to the "
    "remote host are lost or slow, the fault lies beyond the customer's router, in the access "
    "line or the provider's network; when the router's pings suffer too, the customer's own "
    "network is the first suspect.");

const QString kWatchHow = QStringLiteral(
    "A watch pings the same places without pause for hours and keeps, for every minute, how "
    "many requests each side sent and lost and how long the replies took: the median, and the "
    "5th to 95th percentile, the range of the middle 90% of the replies. Each minute is judged "
    "on its own counts: it is bad when its losses are clearly at or above the verdict's lines "
    "(the low end of their 95% range reaches 1% to the router, 2% beyond it), when the remote "
    "host answered nothing, or when the line beyond the router added 100 ms. An episode of "
    "trouble is a run of bad minutes joined across at most two clean ones; it starts with its "
    "first bad minute and ends with its last, and its worst figures and counts are those of its "
    "bad minutes. A gap is a "
    "time when the computer slept, its clock was set or no ping was sent: it counts for "
    "nothing, neither as sent nor as lost.");

QString watchLostOf(const PeriodSideFigures& side)
{
    return QStringLiteral("%1 of %2 pings (%3)")
        .arg(side.losses)
        .arg(side.requests)
        .arg(formatPercent(side.lossPercent));
}

} // namespace

QString utcOffset(const QDateTime& time)
{
    const int seconds = time.toLocalTime().offsetFromUtc();
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(QChar(seconds < 0 ? u'-' : u'+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString localTime(const QDateTime& time, bool seconds)
{
    if (!time.isValid())
        return QString::fromLatin1(kNotRecorded);
    return time.toLocalTime().toString(seconds ? kDateTimeFormat : kMinuteFormat) + u' ' +
           utcOffset(time);
}

QString span(const QDateTime& start, const QDateTime& end)
{
    if (!start.isValid() || !end.isValid() || end == start)
        return localTime(start.isValid() ? start : end);
    const QDateTime from = start.toLocalTime();
    const QDateTime to = end.toLocalTime();
    if (from.date() == to.date() && from.offsetFromUtc() == to.offsetFromUtc()) {
        return from.toString(kDateTimeFormat) + QStringLiteral(" to ") + to.toString(kTimeFormat) +
               u' ' + utcOffset(from);
    }
    return localTime(from) + QStringLiteral(" to ") + localTime(to);
}

QList<std::pair<QString, QString>> contextRows(const TestContext& context)
{
    return {
        {QStringLiteral("Interface"), orNotRecorded(context.link.interface)},
        {QStringLiteral("Connection"), connectionText(context.link)},
        {QStringLiteral("Wi-Fi signal"), signalText(context.link)},
        {QStringLiteral("Gateway (LAN)"), orNotRecorded(context.gateway)},
        {QStringLiteral("Remote host"), orNotRecorded(context.remoteHost)},
        {QStringLiteral("Test level"), orNotRecorded(context.level)},
    };
}

QList<std::pair<QString, QString>> periodContextRows(const QList<AnalysedTest>& tests)
{
    QList<std::pair<QString, QString>> rows;
    QList<QStringList> values;
    for (const AnalysedTest& test : tests) {
        const QList<std::pair<QString, QString>> own = contextRows(test.context);
        if (rows.isEmpty()) {
            rows = own;
            values.resize(own.size());
        }
        for (qsizetype i = 0; i < own.size(); ++i) {
            if (!values[i].contains(own.at(i).second))
                values[i].append(own.at(i).second);
        }
    }
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].second = values.at(i).join(QStringLiteral(", "));
    return rows;
}

QString readerParagraph(const AnalysedTest& test)
{
    const Insight& insight = test.insight;
    QString text = kHowItWorks + QStringLiteral("\n\n");
    if (test.load) {
        // Per phase: the whole test's median would mix idle and loaded pings.
        const LoadResult& load = *test.load;
        QStringList phases;
        for (const LoadPhase phase : kLoadPhases) {
            const PhaseStats& stats = load.remote.stats(phase);
            if (stats.samples == 0)
                continue;
            phases.append(QStringLiteral("%1 while %2 (%3 of %4 pings lost)")
                              .arg(loadMsText(stats.median),
                                   phase == LoadPhase::Idle ? QStringLiteral("the line was idle")
                                   : phase == LoadPhase::Download
                                       ? QStringLiteral("it downloaded")
                                       : QStringLiteral("it uploaded"))
                              .arg(stats.losses)
                              .arg(stats.samples));
        }
        text += QStringLiteral("This test loaded the line, first downloading, then uploading, "
                               "while it pinged. Half of the remote host's replies took %1 or "
                               "less. Grade: %2.")
                    .arg(phases.join(QStringLiteral("; ")), loadGradeText(load));
        if (!test.verdict().isEmpty())
            text += QStringLiteral(" Vantrel's verdict: ") + test.verdict();
        return text;
    }
    if (insight.lanTested) {
        text += QStringLiteral("In this test %1 to the remote host were lost, against %2 to "
                               "the router.")
                    .arg(lostOf(insight.remote), lostOf(insight.lan));
        if (insight.remote.median && insight.lan.median) {
            text += QStringLiteral(" Half of the remote host's replies took %1 or less; the "
                                   "line beyond the router added %2 to the router's median of "
                                   "%3.")
                        .arg(formatMs(insight.remote.median), formatMs(insight.extraLatencyMs),
                             formatMs(insight.lan.median));
        }
        if (insight.providerTested) {
            text += QStringLiteral(" The provider's first hop beyond the router (%1) was pinged "
                                   "at the same time: %2 were lost, and half of its replies took "
                                   "%3 or less.")
                        .arg(insight.providerHop, lostOf(insight.provider),
                             formatMs(insight.provider.median));
        }
    } else {
        text += QStringLiteral("In this test only the remote host was pinged: %1 were lost. "
                               "Without the router's figures the test cannot tell the "
                               "customer's network from the provider's.")
                    .arg(lostOf(insight.remote));
        if (insight.remote.median) {
            text += QStringLiteral(" Half of the remote host's replies took %1 or less.")
                        .arg(formatMs(insight.remote.median));
        }
    }
    if (!test.verdict().isEmpty())
        text += QStringLiteral(" Vantrel's verdict: ") + test.verdict();
    return text;
}

QString periodReaderParagraph(const QList<AnalysedTest>& tests)
{
    QString text = kHowItWorks + QStringLiteral("\n\n");
    // Kinds in the verdict's own order, so the most telling come first.
    QMap<int, int> kinds;
    for (const AnalysedTest& test : tests)
        ++kinds[int(test.insight.verdictKind)];
    QStringList counts;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        counts.append(QStringLiteral("%1 \u201C%2\u201D")
                          .arg(it.value())
                          .arg(verdictCaption(VerdictKind(it.key()))));
    }
    text += QStringLiteral("This report covers %1 tests. Their verdicts: %2. The table lists "
                           "each test with its time; the trend chart shows how the loss and the "
                           "round-trip times changed from test to test. Each test follows on "
                           "its own with its chart and figures.")
                .arg(tests.size())
                .arg(counts.join(QStringLiteral(", ")));
    return text;
}

QString periodReaderParagraph(const QList<AnalysedTest>& tests, const QList<LoadedWatch>& watches)
{
    if (watches.isEmpty())
        return periodReaderParagraph(tests);
    QString text = tests.isEmpty() ? kHowItWorks + QStringLiteral("\n\n")
                                   : periodReaderParagraph(tests) + u' ';
    qsizetype episodes = 0;
    for (const LoadedWatch& watch : watches)
        episodes += watch.summary.episodes.size();
    text += QStringLiteral("The report holds %1 of the connection, with %2 of trouble in all; "
                           "each follows on its own with its timeline and episodes.\n\n")
                .arg(watches.size() == 1 ? QStringLiteral("1 watch")
                                         : QStringLiteral("%1 watches").arg(watches.size()),
                     episodes == 1 ? QStringLiteral("1 episode")
                                   : QStringLiteral("%1 episodes").arg(episodes));
    return text + kWatchHow;
}

QString watchReaderParagraph(const LoadedWatch& watch)
{
    QString text = kHowItWorks + QStringLiteral("\n\n") + kWatchHow + QStringLiteral("\n\n");
    const QDateTime end = watchEnd(watch);
    const qint64 ms = watch.started.isValid() && end.isValid() ? watch.started.msecsTo(end) : 0;
    const auto& sides = watch.summary.sides;
    const std::optional<PeriodSideFigures>& remote = sides[std::size_t(WatchSide::Remote)];
    const std::optional<PeriodSideFigures>& lan = sides[std::size_t(WatchSide::Lan)];
    const std::optional<PeriodSideFigures>& hop = sides[std::size_t(WatchSide::Provider)];
    text += QStringLiteral("This watch lasted %1.").arg(durationText(ms));
    if (remote) {
        text +=
            QStringLiteral(" Over it %1 to the remote host were lost").arg(watchLostOf(*remote));
        text += lan ? QStringLiteral(", against %1 to the router.").arg(watchLostOf(*lan))
                    : QStringLiteral(".");
        if (hop) {
            text += QStringLiteral(" The provider's first hop beyond the router lost %1.")
                        .arg(watchLostOf(*hop));
        }
    }
    const QList<WatchEpisode>& episodes = watch.summary.episodes;
    if (episodes.isEmpty()) {
        text += QStringLiteral(" No episode of trouble was seen.");
    } else {
        qint64 total = 0;
        for (const WatchEpisode& episode : episodes)
            total += episodeLength(episode, watch);
        text += QStringLiteral(" %1 of trouble lasted %2 in all; the table after the timeline "
                               "gives each with its verdict.")
                    .arg(episodes.size() == 1 ? QStringLiteral("1 episode")
                                              : QStringLiteral("%1 episodes").arg(episodes.size()),
                         durationText(total));
    }
    return text;
}

QDateTime watchEnd(const LoadedWatch& watch)
{
    if (watch.ended.isValid())
        return watch.ended;
    if (!watch.minutes.isEmpty()) {
        qint64 last = watch.minutes.first().startMs;
        for (const WatchMinute& minute : watch.minutes)
            last = std::max(last, minute.startMs);
        return QDateTime::fromMSecsSinceEpoch(last + kMinuteMs, QTimeZone::utc());
    }
    return {};
}

QDateTime episodeEnd(const WatchEpisode& episode, const LoadedWatch& watch)
{
    if (episode.endMs)
        return QDateTime::fromMSecsSinceEpoch(*episode.endMs, QTimeZone::utc());
    // Still going on when last kept: its trouble is known as far as its last bad minute.
    if (episode.troubleEndMs > episode.startMs)
        return QDateTime::fromMSecsSinceEpoch(episode.troubleEndMs, QTimeZone::utc());
    return watchEnd(watch);
}

qint64 episodeLength(const WatchEpisode& episode, const LoadedWatch& watch)
{
    const QDateTime end = episodeEnd(episode, watch);
    return end.isValid() ? std::max<qint64>(0, end.toMSecsSinceEpoch() - episode.startMs) : 0;
}

QString gapReason(const WatchGap& gap)
{
    switch (gap.reason) {
    case GapReason::Slept:
        return QStringLiteral("The computer slept");
    case GapReason::ClockJumped:
        return gap.endMs < gap.startMs ? QStringLiteral("The clock was set back by %1")
                                             .arg(durationText(gap.startMs - gap.endMs))
                                       : QStringLiteral("The clock was set forward");
    case GapReason::NoPings:
        return QStringLiteral("No ping was sent");
    }
    return {};
}

QString episodeWorst(const EpisodeSideWorst& worst)
{
    if (!worst.lossPercent)
        return QString::fromUtf16(u"\u2013");
    QString text = formatPercent(*worst.lossPercent) + QStringLiteral(" lost");
    // The worst minute's share, with what all the bad minutes together lost.
    if (worst.requests > 0)
        text += QStringLiteral("\n%1 of %2 in all").arg(worst.losses).arg(worst.requests);
    if (worst.medianMs)
        text += QStringLiteral("\nmedian ") + formatMs(worst.medianMs);
    return text;
}


} // namespace ReportText

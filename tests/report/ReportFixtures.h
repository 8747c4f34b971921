#pragma once

// Tests for reports: ping outputs made to order, the tests and watches a report takes, and
// poppler's tools to read a PDF back.

#include "core/AppInfo.h"
#include "savedtest/SavedTest.h"
#include "watch/KeptWatch.h"
#include "watch/WatchJson.h"
#include "watch/WatchMinute.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace ReportFixtures {

inline constexpr double kLost = -100.0;
inline constexpr char kGateway[] = "192.168.1.1";

// What iputils' ping -D -n -O prints for these samples, one request every intervalMs from
// startSeconds (Unix time); a loss is its "no answer yet" line.
inline QString pingText(const QString& address, const QList<double>& samples, double startSeconds,
                        int intervalMs = 1000)
{
    QString text = QStringLiteral("PING %1 (%1) 56(84) bytes of data.\n").arg(address);
    int received = 0;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const double at = startSeconds + double(i) * intervalMs / 1000.0;
        const QString stamp = QString::asprintf("[%.6f] ", at);
        const double rtt = samples.at(i);
        if (rtt < 0) {
            text += stamp + QStringLiteral("no answer yet for icmp_seq=%1\n").arg(i + 1);
        } else {
            ++received;
            text += stamp + QStringLiteral("64 bytes from %1: icmp_seq=%2 ttl=64 time=%3 ms\n")
                                .arg(address)
                                .arg(i + 1)
                                .arg(QString::number(rtt, 'f', rtt < 10 ? 3 : 1));
        }
    }
    const qsizetype sent = samples.size();
    text += QStringLiteral("\n--- %1 ping statistics ---\n%2 packets transmitted, %3 received, "
                           "%4% packet loss, time %5ms\n")
                .arg(address)
                .arg(sent)
                .arg(received)
                .arg(sent > 0 ? (sent - received) * 100 / sent : 0)
                .arg(sent * intervalMs);
    return text;
}

// Round trips around base that wander by up to swing, the same every run; a loss at each
// index in lost.
inline QList<double> samples(int count, double base, double swing, const QList<int>& lost = {},
                             int seed = 1)
{
    QList<double> result;
    for (int i = 0; i < count; ++i) {
        const double wobble =
            0.5 + 0.5 * std::sin(double(i) * 0.37 + seed) * std::cos(double(i) * 0.11 + 2 * seed);
        result.append(lost.contains(i) ? kLost : base + swing * wobble);
    }
    return result;
}

inline QList<int> everyNth(int count, int step, int offset = 0)
{
    QList<int> indices;
    for (int i = offset; i < count; i += step)
        indices.append(i);
    return indices;
}

inline QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// A test of count pings a side, from start, as a report takes it. An empty lan is a
// remote-only test (no gateway).
inline SavedTest reportTest(const QString& label, const QDateTime& start, const QList<double>& lan,
                             const QList<double>& remote, LinkContext::Medium medium,
                             std::optional<double> signal = {}, int intervalMs = 1000,
                             const QString& level = QStringLiteral("accurate"))
{
    SavedTest test;
    test.name = label;
    const double seconds = double(start.toSecsSinceEpoch()) + 0.25;
    test.context.link.medium = medium;
    test.context.link.interface =
        medium == LinkContext::Medium::WiFi ? QStringLiteral("wlp2s0") : QStringLiteral("eth0");
    test.context.link.signalDbm = signal;
    if (!lan.isEmpty()) {
        test.context.gateway = QString::fromLatin1(kGateway);
        test.lan = pingText(QString::fromLatin1(kGateway), lan, seconds, intervalMs);
    }
    test.context.remoteHost = QString::fromLatin1(AppInfo::kRemoteHost);
    test.wan = pingText(QStringLiteral("198.51.100.7"), remote, seconds, intervalMs);
    test.context.level = level;
    test.context.started = start;
    test.context.ended = start.addMSecs(qint64(std::max(lan.size(), remote.size())) * intervalMs);
    return test;
}

struct ToolResult {
    bool ran = false;
    int exitCode = -1;
    QString out;
    QString err;
};

inline ToolResult runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments, QIODevice::ReadOnly);
    ToolResult result;
    result.ran = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The PDF's text, one entry per page (pdftotext ends each page with a form feed). As laid
// out, a table's row reads as one line, its cells in order.
inline QStringList pdfPages(const QString& pdf, bool layout = false)
{
    const QStringList arguments =
        layout ? QStringList{QStringLiteral("-layout"), pdf, QStringLiteral("-")}
               : QStringList{pdf, QStringLiteral("-")};
    const ToolResult text = runTool(QStringLiteral("pdftotext"), arguments);
    if (!text.ran || text.exitCode != 0)
        return {};
    QStringList pages = text.out.split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// pdfinfo's "Name: value" lines.
inline QString pdfInfo(const QString& pdf, const QString& name)
{
    const ToolResult info = runTool(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& line : info.out.split(u'\n')) {
        if (line.startsWith(name + u':'))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

// Text with every run of white space gone: a line the PDF wrapped still matches.
inline QString squeezed(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

using ::kMinuteMs;

// One side over a minute at one request a second: lost of 60 lost, the replies around median.
inline MinuteSideFigures minuteSide(qint64 lost, double median, double spread)
{
    MinuteSideFigures f;
    f.requests = 60;
    f.losses = lost;
    if (lost < f.requests) {
        f.p5Ms = std::max(0.05, median - spread * 0.4);
        f.medianMs = median;
        f.p95Ms = median + spread;
        f.minMs = *f.p5Ms * 0.9;
        f.maxMs = *f.p95Ms * 1.2;
    }
    return f;
}

// The whole period of each side from the minutes, as the recorder sums them (the round
// trips here over the minutes' own figures, near enough for a fixture).
inline void sumPeriod(LoadedWatch& watch)
{
    for (std::size_t s = 0; s < kWatchSides; ++s) {
        PeriodSideFigures p;
        QList<double> medians;
        QList<double> lows;
        QList<double> highs;
        for (const WatchMinute& minute : std::as_const(watch.minutes)) {
            const MinuteSideFigures& f = minute.sides[s];
            p.requests += f.requests;
            p.losses += f.losses;
            if (f.medianMs) {
                medians.append(*f.medianMs);
                lows.append(*f.minMs);
                highs.append(*f.maxMs);
            }
        }
        if (p.requests == 0)
            continue;
        p.lossPercent = 100.0 * double(p.losses) / double(p.requests);
        if (!medians.isEmpty()) {
            std::sort(medians.begin(), medians.end());
            const auto rank = [&](double q) {
                return medians.at(qsizetype(q * double(medians.size() - 1)));
            };
            p.medianMs = rank(0.5);
            p.p5Ms = rank(0.05);
            p.p95Ms = rank(0.95);
            p.minMs = *std::min_element(lows.cbegin(), lows.cend());
            p.maxMs = *std::max_element(highs.cbegin(), highs.cend());
        }
        watch.summary.sides[s] = p;
    }
}

inline const QString kEveningSentence = QStringLiteral(
    "The local network is clean and the losses happen beyond the router: 18.3% of pings to "
    "the remote host were lost, 11 of them while the gateway answered the same ping. Your "
    "internet provider's line or network is the likely cause.");

// An evening's watch, 18:00 to 23:00 local (UTC+01:00) on 14 December 2026: the gateway and
// the remote host, a 40-minute episode of remote loss from 21:00 with a minute of no reply
// at all in it, a stray remote loss now and then, and the computer asleep from 22:10.
inline LoadedWatch eveningWatch()
{
    LoadedWatch watch;
    watch.id = 7;
    watch.source = QStringLiteral("monitor");
    watch.started = utc(2026, 12, 14, 17, 0);
    watch.ended = utc(2026, 12, 14, 22, 0);
    watch.summary.intervalSeconds = 1.0;
    watch.summary.hosts[std::size_t(WatchSide::Lan)] = QString::fromLatin1(kGateway);
    watch.summary.hosts[std::size_t(WatchSide::Remote)] = QString::fromLatin1(AppInfo::kRemoteHost);
    const qint64 start = watch.started.toMSecsSinceEpoch();
    for (int m = 0; m < 300; ++m) {
        if (m >= 250 && m < 265)
            continue; // asleep
        WatchMinute minute;
        minute.startMs = start + m * kMinuteMs;
        const bool episode = m >= 180 && m < 220;
        minute.side(WatchSide::Lan) =
            minuteSide(m == 42 ? 1 : 0, 0.8 + 0.3 * std::sin(m * 0.21), 0.6);
        qint64 remoteLost = episode ? 8 + m % 4 : (m % 23 == 5 ? 1 : 0);
        if (m == 200)
            remoteLost = 60; // nothing came back
        minute.side(WatchSide::Remote) =
            minuteSide(remoteLost, (episode ? 31 : 22) + 3 * std::sin(m * 0.13), episode ? 25 : 9);
        watch.minutes.append(minute);
    }
    sumPeriod(watch);
    WatchEpisode episode;
    episode.startMs = start + 180 * kMinuteMs + 30'000;
    episode.endMs = episode.startMs + 40 * kMinuteMs;
    episode.kind = VerdictKind::RemoteLoss;
    episode.worst[std::size_t(WatchSide::Lan)] = {0.0, 0.9};
    episode.worst[std::size_t(WatchSide::Remote)] = {18.3, 31.4};
    episode.sentence = kEveningSentence;
    watch.summary.episodes = {episode};
    watch.summary.gaps = {
        {start + 250 * kMinuteMs + 20'000, start + 264 * kMinuteMs + 50'000, GapReason::Slept}};
    return watch;
}

// A week's watch of all three sides from Monday 7 December 2026, 00:00 local: asleep each
// night from 02:00 to 07:00, an episode beyond the provider each evening at 20:00, single
// losses on the LAN and at the hop scattered through the days, a new gateway on the
// Wednesday and the clock set back an hour on the Friday.
inline LoadedWatch weekWatch()
{
    LoadedWatch watch;
    watch.id = 12;
    watch.source = QStringLiteral("window");
    watch.started = utc(2026, 12, 6, 23, 0);
    watch.ended = utc(2026, 12, 13, 23, 0);
    watch.summary.hosts[std::size_t(WatchSide::Lan)] = QString::fromLatin1(kGateway);
    watch.summary.hosts[std::size_t(WatchSide::Provider)] = QStringLiteral("203.0.113.2");
    watch.summary.hosts[std::size_t(WatchSide::Remote)] = QString::fromLatin1(AppInfo::kRemoteHost);
    const qint64 start = watch.started.toMSecsSinceEpoch();
    constexpr int kDay = 1440;
    for (int m = 0; m < 7 * kDay; ++m) {
        const int ofDay = m % kDay;
        if (ofDay >= 120 && ofDay < 420)
            continue; // asleep
        WatchMinute minute;
        minute.startMs = start + m * kMinuteMs;
        const bool evening = ofDay >= 1200 && ofDay < 1230;
        minute.side(WatchSide::Lan) =
            minuteSide(m % 97 == 0 ? 1 : 0, 1.1 + 0.4 * std::sin(m * 0.05), 0.8);
        minute.side(WatchSide::Provider) =
            minuteSide(m % 131 == 0 ? 1 : 0, 7.5 + 1.5 * std::sin(m * 0.03), 2.5);
        minute.side(WatchSide::Remote) = minuteSide(
            evening ? 6 : 0, (evening ? 48 : 21) + 4 * std::sin(m * 0.02), evening ? 40 : 8);
        watch.minutes.append(minute);
    }
    sumPeriod(watch);
    for (int day = 0; day < 7; ++day) {
        WatchEpisode episode;
        episode.startMs = start + (day * kDay + 1201) * kMinuteMs;
        episode.endMs = episode.startMs + 30 * kMinuteMs;
        episode.kind = VerdictKind::BeyondProvider;
        episode.worst[std::size_t(WatchSide::Lan)] = {0.0, 1.2};
        episode.worst[std::size_t(WatchSide::Provider)] = {0.0, 7.9};
        episode.worst[std::size_t(WatchSide::Remote)] = {10.0, 52.0};
        episode.sentence = QStringLiteral(
            "The local network and the provider's first hop (203.0.113.2) are clean while 10.0% "
            "of pings to the remote host were lost: the trouble lies beyond the provider.");
        watch.summary.episodes.append(episode);
        watch.summary.gaps.append({start + (day * kDay + 120) * kMinuteMs,
                                   start + (day * kDay + 420) * kMinuteMs, GapReason::Slept});
    }
    const qint64 friday = start + (4 * kDay + 900) * kMinuteMs;
    watch.summary.gaps.append({friday, friday - 3600'000, GapReason::ClockJumped});
    std::sort(watch.summary.gaps.begin(), watch.summary.gaps.end(),
              [](const WatchGap& a, const WatchGap& b) { return a.startMs < b.startMs; });
    watch.summary.networkChanges = {{start + (2 * kDay + 720) * kMinuteMs,
                                     QString::fromLatin1(kGateway),
                                     QStringLiteral("192.168.1.254")}};
    return watch;
}

// A watch as the history keeps it.
inline WatchEntry watchEntry(const LoadedWatch& watch)
{
    WatchEntry entry;
    entry.id = watch.id;
    entry.started = watch.started;
    entry.ended = watch.ended;
    entry.source = watch.source;
    entry.summary =
        QJsonDocument(WatchJson::summaryJson(watch.summary)).toJson(QJsonDocument::Compact);
    for (const WatchMinute& minute : watch.minutes)
        entry.minutes.append({minute.startMs, WatchJson::minuteSidesBytes(minute)});
    return entry;
}

} // namespace ReportFixtures

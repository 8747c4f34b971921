#pragma once

// Tests for reports: ping outputs made to order, the tests a report takes, and poppler's
// tools to read a PDF back.

#include "core/AppInfo.h"
#include "savedtest/SavedTest.h"

#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimeZone>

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

// The PDF's text, one entry per page (pdftotext ends each page with a form feed).
inline QStringList pdfPages(const QString& pdf)
{
    const ToolResult text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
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

} // namespace ReportFixtures

#pragma once

#include "results/Comparison.h"
#include "results/Insight.h"
#include "results/LoadSummary.h"
#include "results/PathReading.h"
#include "storage/HistoryStore.h"
#include "storage/WatchStore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <utility>

// What vantrel-cli prints, as plain text built from plain values.
namespace CliReport {

// One row of the figures per line, one column per side (no LAN column when the LAN side
// was not tested), values right-aligned under their side's name.
QString figuresTable(const Insight& insight);

// The summary line, the context line when there is one ("Tested 13 Dec 2026 22:25 over
// Wi-Fi (wlp2s0, -56 dBm), gateway 192.168.1.1"), a blank line, the figures, then the extra
// latency, the hop's ping by ping line, the notes (runs that ended early, samples set aside)
// and the verdict (left out with withVerdict false: a test under load ends on its own).
QString reportText(const QString& summaryLine, const Insight& insight,
                   const QString& contextLine = {}, bool withVerdict = true);

// The figures with the summary line, one object for scripts; with the context's names and
// values as "context" when there are any.
QJsonObject reportJson(const QString& summaryLine, const Insight& insight,
                       const QList<std::pair<QString, QString>>& context = {});

// The whole path: a header, one line per hop (its number, address, name, loss with its 95%
// range, median, 95th percentile; a gap as "no answer"), then the placement and the notes on
// routers that limit or slow pings to themselves. Empty for a test without a path.
QString pathTable(const PathReading& path);
// The path's keys of a report's JSON ("path", "path_placement"), added only when the test has
// a path.
void addPathJson(QJsonObject& object, const PathReading& path);

// A test's context (TestContext::toPairs) as one object of texts.
QJsonObject contextJson(const QList<std::pair<QString, QString>>& context);

// The history, one line per test under a header: id, local start, level (and "stopped"),
// wired or Wi-Fi, LAN and Remote loss and median, verdict.
// With width above 0 (a terminal's), every line is cut to it, ending in "…" where it was cut:
// a long verdict would wrap over the next lines. --json keeps every verdict whole.
// Watches are listed among the tests by their start, level "watch", with their whole
// period's figures and what they found.
QString historyText(const QList<HistoryEntry>& entries, int width = 0,
                    const QList<WatchEntry>& watches = {});
// The same as an array of objects, times in ISO 8601 UTC; "kind" says "test" or "watch". A
// watch has its whole period per side, episodes, gaps, network changes and its minutes.
QJsonArray historyJson(const QList<HistoryEntry>& entries, const QList<WatchEntry>& watches = {});

// The same a row at a time, for a history written as it is read: the header's and a test's
// or a watch's cells, laid out in columns as wide as the widest cell measured.
QStringList historyHeader();
// local: the system's time zone (QTimeZone::systemTimeZone()), asked once for a whole list.
QStringList historyRow(const HistoryEntry& entry, const QTimeZone& local);
QStringList historyWatchRow(const WatchEntry& watch);
class HistoryColumns {
public:
    HistoryColumns(); // the header measured
    void measure(const QStringList& cells);
    // One line, cut to width as historyText cuts it, with its line end.
    QString line(const QStringList& cells, int width) const;

private:
    QList<qsizetype> m_widths;
};
// One item of historyJson: a test, a watch with the minutes given, a minute (none when it
// does not read).
QJsonObject historyTestJson(const HistoryEntry& entry);
QJsonObject historyWatchJson(const WatchEntry& watch, const QJsonValue& minutes);
std::optional<QJsonObject> historyMinuteJson(const WatchMinuteRow& row);
// A watch's item as compact text (Console::jsonLine's, without the line end), handed to
// write in pieces: before its minutes, each minute, after them. A month's watch is never one
// document.
void writeHistoryWatchJson(const WatchEntry& watch, const std::function<void(const QString&)>& write);

// Two tests side by side: what each is (label, its context line and summary), the figures
// of each side with their differences, the difference lines and the sentence.
struct ComparedReport {
    QString label;       // "heavy.vnq", "history 12"
    QString contextLine; // empty when the test has none
    QString summary;
};
QString comparisonText(const ComparedReport& first, const ComparedReport& second,
                       const Comparison& comparison);

// A test under load's figures as one object: per side and phase, the added latency, the
// grade, where the queue is, the throughput and data per direction, the notes.
QJsonObject loadReportJson(const LoadResult& result);

// The progress line of a test under load, without a line end:
// "Download [########..........]  17/40 s  94.1 Mbit/s".
QString loadProgressLine(LoadPhase phase, int elapsedMs, int totalMs, double bitsPerSecond);

// A monitored side as the terminal's lines name it: its label ("LAN", "Remote",
// "Provider hop") and its requests over some stretch (round trips in ms, kLossSample).
struct MonitoredSide {
    QString label;
    QList<double> samples;
};
// The monitor's line a minute on a terminal: "21:14  LAN 0.6 ms 0.0% lost   Remote 20.3 ms
// 1.7% lost", each side over the minute; "no replies" for a side that had none.
QString monitorMinuteLine(const QDateTime& at, const QList<MonitoredSide>& sides);
// Requests and the replies to them over a whole monitor run, per side.
struct MonitoredTotals {
    QString label;
    qint64 sent = 0;
    qint64 replies = 0;
};
// The summary a monitor on a terminal prints when stopped: "Monitored 1 h 12 min: LAN 4320
// requests, 2 unanswered (0.0%); Remote ...".
QString monitorSummaryLine(qint64 seconds, const QList<MonitoredTotals>& sides);

// The progress bar of a running test, without a line end: "Remote [####......]  37/500".
QString progressBar(int value, int maximum);

} // namespace CliReport

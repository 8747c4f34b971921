#pragma once

#include "results/Verdict.h"
#include "savedtest/SavedTest.h"
#include "watch/WatchSummary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

// The words of the report, apart from its drawing so that tests read them directly. Times are
// shown in local time with their UTC offset: the reader at the provider may sit in another
// zone, and their logs are often in UTC.
namespace ReportText {

// "2026-12-13 22:25:04 UTC+01:00", without seconds "2026-12-13 22:25 UTC+01:00"; "not
// recorded" for an invalid time.
QString localTime(const QDateTime& time, bool seconds = true);
// "2026-12-13 22:25:04 to 22:33:24 UTC+01:00" when both fall on one day at one offset, else
// both in full; a missing end shows the start alone.
QString span(const QDateTime& start, const QDateTime& end);
// "UTC+01:00", "UTC-05:00", "UTC+00:00".
QString utcOffset(const QDateTime& time);

// The connection context as label and value rows (interface, connection, signal, gateway,
// remote host, level); "not recorded" where the test did not keep it.
QList<std::pair<QString, QString>> contextRows(const TestContext& context);
// For a period: a value shared by every test, else the distinct ones ("eth0, wlp2s0").
QList<std::pair<QString, QString>> periodContextRows(const QList<AnalysedTest>& tests);

// What the figures mean, for a reader who has never seen this program.
QString readerParagraph(const AnalysedTest& test);
QString periodReaderParagraph(const QList<AnalysedTest>& tests);
// A period with watches: what a watch is follows what the tests showed (there may be none).
QString periodReaderParagraph(const QList<AnalysedTest>& tests, const QList<LoadedWatch>& watches);
QString watchReaderParagraph(const LoadedWatch& watch);

// When a watch ended: the end it wrote, else the end of its last minute; invalid when it
// kept neither.
QDateTime watchEnd(const LoadedWatch& watch);
// When an episode ended, and how long it lasted (ms); one still going on lasts to the watch's
// end.
QDateTime episodeEnd(const WatchEpisode& episode, const LoadedWatch& watch);
qint64 episodeLength(const WatchEpisode& episode, const LoadedWatch& watch);
// Why nothing counts during a gap: "The computer slept", ...
QString gapReason(const WatchGap& gap);
// A side's worst during an episode, a table cell of two lines: "12.5% lost", "median 24.0 ms";
// a dash when the side was not tested.
QString episodeWorst(const EpisodeSideWorst& worst);

inline constexpr char kNotRecorded[] = "not recorded";

} // namespace ReportText

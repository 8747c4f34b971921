/*
 * Turns tests between the forms they are kept in and the one form the front ends work with. A
 * finished run, a test data file or a history entry becomes a SavedTest; restoreSaved feeds that
 * back into a ConnectionTest, and analyseRun computes the figures from there. Saved tests are
 * analysed by the same analyseRun as live ones, and recordTest stores what analyseSaved gives. The
 * helpers at the top translate sides, run ends, the provider's hop and the path to and from their
 * stored shapes.
 */
#include "savedtest/SavedTest.h"

#include "core/PingSample.h"
#include "load/LoadRecord.h"
#include "load/LoadTest.h"
#include "results/Verdict.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

using Side = ConnectionTest::Side;

// Both directions of the translation read this one table. The words go into files and the history,
// so a changed word would make runEndsOf drop the rows already stored under the old one.
constexpr std::pair<Side, const char16_t*> kSideWords[] = {
    {Side::Lan, u"lan"}, {Side::Remote, u"remote"}, {Side::Provider, u"provider"}};

// A side missing from the table gives an empty word, which sideFromWord does not match on the way
// back.
QString sideWord(Side side)
{
    for (const auto& [known, word] : kSideWords) {
        if (known == side)
            return QString::fromUtf16(word);
    }
    return {};
}

std::optional<Side> sideFromWord(QStringView word)
{
    for (const auto& [side, known] : kSideWords) {
        if (word == QStringView(known))
            return side;
    }
    return std::nullopt;
}

// Used for both files and the history, so a run end has the same stored shape in each. Kinds are
// written by name rather than by enum value, which leaves the enum free to be reordered.
QList<TestDataFile::SavedRun> savedRuns(const SavedTest& saved)
{
    QList<TestDataFile::SavedRun> runs;
    for (const auto& [side, end] : saved.runEnds) {
        runs.append({sideWord(side), runEndKindName(end.kind), end.asked, end.sent, end.exitCode,
                     end.toolMessage});
    }
    return runs;
}

// Rows of a kind or side this build does not know are left out: the rest still says what
// it knows.
QList<std::pair<Side, RunEnd>> runEndsOf(const QList<TestDataFile::SavedRun>& runs)
{
    QList<std::pair<Side, RunEnd>> ends;
    for (const TestDataFile::SavedRun& run : runs) {
        const std::optional<Side> side = sideFromWord(run.side);
        const std::optional<RunEnd::Kind> kind = runEndKindFromName(run.kind);
        // A row marked Complete is dropped as well: runEnds lists only the runs that did not reach
        // their end, and an empty list means that all of them did.
        if (!side || !kind || *kind == RunEnd::Kind::Complete)
            continue;
        RunEnd end;
        end.kind = *kind;
        end.asked = run.asked;
        end.sent = run.sent;
        end.exitCode = run.exitCode;
        end.toolMessage = run.message;
        ends.append({*side, end});
    }
    return ends;
}

// saveTest hands over no stopped flag, so for an opened file the answer is worked out from its run
// ends. A history entry carries its own flag and does not need this.
bool anyStopped(const QList<std::pair<Side, RunEnd>>& ends)
{
    return std::any_of(ends.cbegin(), ends.cend(),
                       [](const auto& end) { return end.second.kind == RunEnd::Kind::Stopped; });
}

// None only when there is neither a hop nor a problem. A test that looked for the provider and
// failed has an empty hop and a problem text, and that text is worth keeping.
std::optional<TestDataFile::SavedProvider> providerOf(const ConnectionTest& test)
{
    if (test.providerHop().isEmpty() && test.providerProblem().isEmpty())
        return std::nullopt;
    return TestDataFile::SavedProvider{test.providerHop(), test.output(Side::Provider).text(),
                                       test.providerRowOffset(), test.providerProblem()};
}

// As with the provider, a problem alone is enough to keep a path with no hops. A hop's parsed rows
// are not stored, only its raw output and row offset.
std::optional<TestDataFile::SavedPath> pathOf(const ConnectionTest& test)
{
    if (!test.hasPath() && test.pathProblem().isEmpty())
        return std::nullopt;
    TestDataFile::SavedPath path;
    path.problem = test.pathProblem();
    for (const PathHopResult& hop : test.path()) {
        path.hops.append({hop.hop.hop, hop.hop.address, hop.name, hop.hop.home, hop.hop.reached,
                          hop.rowOffset, hop.output});
    }
    return path;
}

// The remote figures are passed in instead of being computed again, so the path is read against
// the same numbers the insight shows. It has to run after analyzeSummary for that reason.
PathReading readPathOf(const ConnectionTest& test, const SideFigures& remote)
{
    QList<PathHopFigures> hops;
    for (const PathHopResult& hop : test.path()) {
        // The remote host as a hop is the Remote side.
        hops.append(pathHopFigures(hop.hop.hop, hop.hop.address, hop.name, hop.hop.home,
                                   hop.hop.reached,
                                   hop.hop.reached ? test.rows(Side::Remote) : hop.rows));
    }
    return readPath(hops, remote);
}

// The earliest and latest row times of both sides; files saved before the context
// existed still carry them when ping printed -D times.
std::pair<QDateTime, QDateTime> rowTimeSpan(const QList<double>& lan, const QList<double>& remote)
{
    // The infinities are starting values that any finite time replaces. If first is still infinite
    // after the loops, no row had a time, and the pair returned holds two invalid dates.
    double first = std::numeric_limits<double>::infinity();
    double last = -std::numeric_limits<double>::infinity();
    for (const QList<double>* times : {&lan, &remote}) {
        for (const double t : *times) {
            // NaN marks a row without a time.
            if (!std::isfinite(t))
                continue;
            first = std::min(first, t);
            last = std::max(last, t);
        }
    }
    if (!std::isfinite(first))
        return {};
    // Seconds are rounded to the nearest millisecond, not cut: 1000.2506 s is 1000250.6 ms and
    // becomes 1000251.
    const auto at = [](double seconds) {
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)),
                                              QTimeZone::utc());
    };
    return {at(first), at(last)};
}

} // namespace

QString SavedTest::label() const
{
    if (!name.isEmpty())
        return name;
    // Only the last part of a file's path is shown, without its folders. A run made here falls
    // through to "Test", the same label analyseRun gives.
    switch (origin) {
    case Origin::File:
        return QFileInfo(path).fileName();
    case Origin::History:
        return QStringLiteral("History %1").arg(historyId);
    case Origin::Run:
        break;
    }
    return QStringLiteral("Test");
}

QString SavedTest::sourceText() const
{
    switch (origin) {
    case Origin::File:
        return QStringLiteral("File: ") + QFileInfo(path).fileName();
    case Origin::History:
        return QStringLiteral("History: test %1").arg(historyId);
    case Origin::Run:
        break;
    }
    return {};
}

// Path and history id keep their defaults, since the test comes from neither. A null load means a
// normal test, and then every run end other than Complete is kept.
SavedTest savedFromRun(const ConnectionTest& test, bool stopped, const LoadMeasurement* load)
{
    SavedTest saved;
    saved.lan = test.output(Side::Lan).text();
    saved.wan = test.output(Side::Remote).text();
    saved.context = test.testContext();
    if (load)
        saved.load = LoadRecord::toSaved(*load);
    saved.provider = providerOf(test);
    saved.wholePath = pathOf(test);
    // For example, with a load given, a Remote run that ended Stopped or Short leaves no entry,
    // while one of another kind that is not Complete is still listed. Without a load, the Stopped
    // run would be listed too.
    for (const Side side : {Side::Lan, Side::Remote, Side::Provider}) {
        const RunEnd end = test.runEnd(side);
        // A test under load stops its pings itself at its end: only a tool's own failure is news.
        const bool ownEnd =
            load && (end.kind == RunEnd::Kind::Stopped || end.kind == RunEnd::Kind::Short);
        if (end.kind != RunEnd::Kind::Complete && !ownEnd)
            saved.runEnds.append({side, end});
    }
    saved.stopped = stopped;
    return saved;
}

// The test is set only at the very end, so ok() is false on the failing path and error and reason
// are filled instead. A notice can come together with a test that opened.
OpenedTest openSavedFile(const QString& path)
{
    OpenedTest result;
    const TestDataFile::OpenResult opened = TestDataFile::open(path, TestDataFile::fileKey());
    if (!opened.ok()) {
        // An empty file is no failure of the engine, but there is nothing to show either.
        result.error = opened.status == TestDataFile::OpenResult::Status::Failed
                           ? opened.message
                           : QStringLiteral("Error");
        result.reason = opened.reason;
        return result;
    }
    SavedTest saved;
    saved.origin = SavedTest::Origin::File;
    saved.path = path;
    saved.lan = opened.lan;
    saved.wan = opened.wan;
    // The context is stored as name and value pairs, the form toPairs produces in saveTest.
    saved.context = TestContext::fromPairs(opened.context);
    saved.provider = opened.provider;
    saved.wholePath = opened.path;
    saved.runEnds = runEndsOf(opened.runs);
    saved.stopped = anyStopped(saved.runEnds);
    // The record is tried here only to see whether it reads; the measurement itself is thrown away
    // and analyseSaved builds it again. When it does not read, saved.load stays empty and the
    // outputs are still shown.
    if (opened.load) {
        // Tables that do not read as a measurement leave a normal test, as older builds show it.
        if (LoadRecord::fromSaved(*opened.load))
            saved.load = opened.load;
        else
            result.notice = QStringLiteral("the test under load's figures cannot be read; "
                                           "showing the pings as a normal test");
    }
    result.test = std::move(saved);
    return result;
}

// The entry must have been read with its outputs: otherwise lan, wan, provider and runs are empty.
// Nothing is set for the load or the whole path, so a test from the history is analysed as a
// normal one without a path.
SavedTest savedFromHistory(const HistoryEntry& entry)
{
    SavedTest saved;
    saved.origin = SavedTest::Origin::History;
    saved.historyId = entry.id;
    saved.lan = entry.lan;
    saved.wan = entry.wan;
    saved.context = TestContext::fromPairs(entry.context);
    // The history knows when every test started, a context kept without its times too.
    if (!saved.context.started.isValid() && entry.started.isValid())
        saved.context.started = entry.started;
    saved.provider = entry.provider;
    saved.runEnds = runEndsOf(entry.runs);
    saved.stopped = entry.stopped;
    return saved;
}

// Tells a test that is gone from a history that cannot be read, since entry() returns none for
// both.
OpenedTest openSavedHistory(HistoryStore& store, qint64 id)
{
    OpenedTest result;
    const std::optional<HistoryEntry> entry = store.entry(id);
    // Taken before the result is checked, so a damaged history that was moved aside is reported
    // whether or not the test was found.
    result.notice = store.takeNotice();
    if (!entry) {
        result.error = QStringLiteral("Error");
        // A read clears the store's error first, so an empty error here means that the read worked
        // and found no row. With id 12 deleted, missing is true and the reason names test 12; with
        // an unreadable file, missing is false and the reason is the store's own.
        result.missing = store.errorMessage().isEmpty();
        result.reason = result.missing
                            ? QStringLiteral("Test %1 is no longer in the history.").arg(id)
                            : store.errorMessage();
        return result;
    }
    SavedTest saved = savedFromHistory(*entry);
    result.test = std::move(saved);
    return result;
}

// The outputs and context go in first, then the parts that only some tests have. The load record
// is not handed over here: analyseSaved reads it by itself.
void restoreSaved(const SavedTest& saved, ConnectionTest& test)
{
    test.loadSaved(saved.lan, saved.wan, saved.context);
    if (saved.provider) {
        test.loadSavedProvider(saved.provider->hop, saved.provider->output,
                               saved.provider->rowOffset, saved.provider->problem);
    }
    for (const auto& [side, end] : saved.runEnds)
        test.loadSavedRunEnd(side, end);
    if (saved.wholePath) {
        QList<PathHopResult> hops;
        for (const TestDataFile::SavedPathHop& hop : saved.wholePath->hops) {
            // These are filled by position, and home and reached stand in opposite orders in
            // SavedPathHop and PathHop. The empty braces are the hop's rows, which are not stored.
            hops.append(PathHopResult{PathHop{hop.hop, hop.address, hop.reached, hop.home},
                                      hop.name, hop.output, {}, hop.rowOffset});
        }
        test.loadSavedPath(hops, saved.wholePath->problem);
    }
}

// Each step feeds the next: the two sides' rows give the summary, the summary and run context give
// the insight, and the insight's remote figures give the path reading. Reordering them would read
// figures not yet filled in.
AnalysedTest analyseRun(const ConnectionTest& test)
{
    AnalysedTest result;
    result.label = QStringLiteral("Test");
    result.context = test.testContext();
    result.summary = summarize(test.rows(Side::Lan), test.rows(Side::Remote));
    result.runs = test.context();
    result.insight = analyzeSummary(result.summary, result.runs);
    result.path = readPathOf(test, result.insight.remote);
    result.pathProblem = test.pathProblem();
    result.lanTimes = test.rowTimes(Side::Lan);
    result.remoteTimes = test.rowTimes(Side::Remote);
    result.providerTimes = test.rowTimes(Side::Provider);
    // Each end falls back on its own. A context with a start but no end keeps its start and takes
    // the end from the latest LAN or remote row; the provider's times play no part.
    const auto [first, last] = rowTimeSpan(result.lanTimes, result.remoteTimes);
    result.started = result.context.started.isValid() ? result.context.started : first;
    result.ended = result.context.ended.isValid() ? result.context.ended : last;
    return result;
}

// Works on a ConnectionTest of its own, so no live test is touched. The label and the picked mark
// are set afterwards because analyseRun cannot know them.
AnalysedTest analyseSaved(const SavedTest& saved)
{
    ConnectionTest pings;
    restoreSaved(saved, pings);
    AnalysedTest result = analyseRun(pings);
    result.label = saved.label();
    result.picked = saved.picked;

    if (saved.load) {
        // If the record does not read, result.load stays empty and verdict() answers with the
        // two-sided verdict.
        if (const std::optional<LoadMeasurement> measurement = LoadRecord::fromSaved(*saved.load)) {
            LoadTest loadTest;
            loadTest.loadSaved(saved.lan, saved.wan, *measurement);
            result.load = loadTest.result();
        }
    }
    return result;
}

// Name, origin and the picked mark are not written. That the user stopped the test survives
// through a run end of kind Stopped, which openSavedFile looks for.
TestDataFile::SaveResult saveTest(const QString& path, const SavedTest& saved)
{
    TestDataFile::Contents contents;
    contents.lan = saved.lan;
    contents.wan = saved.wan;
    contents.load = saved.load;
    if (!saved.context.isEmpty())
        contents.context = saved.context.toPairs();
    contents.provider = saved.provider;
    contents.runs = savedRuns(saved);
    contents.path = saved.wholePath;
    return TestDataFile::save(path, contents, TestDataFile::fileKey());
}

// The test is analysed from its saved form, not from a live run, so the stored figures are those
// that come from its kept outputs.
HistoryRecordResult recordTest(HistoryStore& store, const SavedTest& saved)
{
    const AnalysedTest analysed = analyseSaved(saved);
    const Insight& insight = analysed.insight;

    HistoryRecord record;
    // Taken from the context alone, not from the row times analyseRun can fall back on. With no
    // valid start here, the history stores the moment of recording.
    record.started = saved.context.started;
    record.ended = saved.context.ended;
    record.level = saved.context.level;
    record.stopped = saved.stopped;
    record.context = saved.context.toPairs();
    record.lan = saved.lan;
    record.wan = saved.wan;
    // A side that sent nothing has no loss or median. Leaving the fields unset stores NULL, which
    // a list can tell from a real 0 % loss.
    if (insight.lanTested && insight.lan.sent > 0) {
        record.lanLossPercent = insight.lan.lossPercent;
        record.lanMedianMs = insight.lan.median;
    }
    if (insight.remote.sent > 0) {
        record.remoteLossPercent = insight.remote.lossPercent;
        record.remoteMedianMs = insight.remote.median;
    }
    record.summary = analysed.summary.text;
    record.verdictKind = verdictKindName(insight.verdictKind);
    record.verdict = insight.verdict;
    record.figures = QJsonDocument(insightJson(insight)).toJson(QJsonDocument::Compact);
    record.provider = saved.provider;
    record.runs = savedRuns(saved);
    return store.record(record);
}

// The watch recorder fed through the monitor's sink calls, with clocks the test turns: the
// minutes' figures, late replies, gaps that count nothing as lost, network changes, episodes
// of trouble with their worst figures, and the notice once an episode has lasted.

#include "../monitor/RecordingSink.h"
#include "../support/FakeTools.h"

#include "monitor/Monitor.h"
#include "results/Insight.h"
#include "watch/WatchRecorder.h"

#include <QDateTime>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

using Side = ConnectionTest::Side;
constexpr Side kSides[] = {Side::Lan, Side::Remote, Side::Provider};
constexpr qint64 kMinute = kMinuteMs;

// An evening, on a minute.
qint64 eveningMs()
{
    return QDateTime::fromString(QStringLiteral("2026-12-14T18:00:00Z"), Qt::ISODate)
        .toMSecsSinceEpoch();
}

// Clocks the test turns: wall, monotonic (stands while asleep) and boot (runs on).
struct FakeClocks {
    qint64 wall = eveningMs();
    qint64 monotonic = 1'000'000;
    qint64 boot = 1'000'000;

    WatchClocks clocks()
    {
        return {[this] { return wall; }, [this] { return monotonic; }, [this] { return boot; }};
    }
    void pass(qint64 ms)
    {
        wall += ms;
        monotonic += ms;
        boot += ms;
    }
};

// Every side pings once a second, its line arriving half a second into the second.
struct Feed {
    FakeClocks clock;
    WatchRecorder recorder{clock.clocks()};
    RecordingSink monitorCounts; // what the monitor's counters see of the same calls
    qint64 second = 0;

    Feed() { clock.wall += 500; }

    void sent(Side side, qint64 count, std::optional<double> replySeconds)
    {
        recorder.requestsSent(side, count, replySeconds);
        monitorCounts.requestsSent(side, count, replySeconds);
    }
    void replied(Side side, double seconds)
    {
        recorder.replied(side, seconds);
        monitorCounts.replied(side, seconds);
    }
    // One second: every side's line; remote is lost when lost says so.
    void tick(double remoteMs = 20.0, bool lost = false)
    {
        clock.pass(1000);
        ++second;
        sent(Side::Lan, 1, 0.002);
        sent(Side::Remote, 1, lost ? std::nullopt : std::optional<double>(remoteMs / 1000.0));
        sent(Side::Provider, 1, 0.010);
    }
};

qint64 sumRequests(const QList<WatchMinute>& minutes, Side side)
{
    qint64 n = 0;
    for (const WatchMinute& m : minutes)
        n += m.side(side).requests;
    return n;
}

qint64 sumLosses(const QList<WatchMinute>& minutes, Side side)
{
    qint64 n = 0;
    for (const WatchMinute& m : minutes)
        n += m.side(side).losses;
    return n;
}

Insight judged(VerdictKind kind, double remoteLoss = 0.0, double remoteMedian = 20.0,
               const QString& sentence = {})
{
    Insight i;
    i.verdictKind = kind;
    i.verdict = sentence.isEmpty() ? verdictKindName(kind) : sentence;
    i.lanTested = true;
    i.lan.sent = 600;
    i.lan.median = 2.0;
    i.remote.sent = 600;
    i.remote.lossPercent = remoteLoss;
    i.remote.median = remoteMedian;
    return i;
}

// Seconds of a watch as runs: {seconds, every how many a remote request is lost (0: none)}.
using LossRuns = QList<QPair<int, int>>;

// Hands every call to the recorder and to a recording sink.
class TeeSink : public MonitorSink {
public:
    TeeSink(MonitorSink& a, MonitorSink& b)
        : m_a(a)
        , m_b(b)
    {
    }
    void targetChanged(Side s, const QString& host, const QString& ip) override
    {
        m_a.targetChanged(s, host, ip);
        m_b.targetChanged(s, host, ip);
    }
    void targetDropped(Side s) override
    {
        m_a.targetDropped(s);
        m_b.targetDropped(s);
    }
    void requestsSent(Side s, qint64 count, std::optional<double> reply,
                      std::optional<qint64> sentMs) override
    {
        m_a.requestsSent(s, count, reply, sentMs);
        m_b.requestsSent(s, count, reply, sentMs);
    }
    void replied(Side s, double seconds) override
    {
        m_a.replied(s, seconds);
        m_b.replied(s, seconds);
    }
    void duplicateReplied(Side s) override
    {
        m_a.duplicateReplied(s);
        m_b.duplicateReplied(s);
    }
    void pingRestarted(Side s) override
    {
        m_a.pingRestarted(s);
        m_b.pingRestarted(s);
    }
    void gatewayChanged() override
    {
        m_a.gatewayChanged();
        m_b.gatewayChanged();
    }
    void windowJudged(const Insight& insight) override
    {
        m_a.windowJudged(insight);
        m_b.windowJudged(insight);
    }

private:
    MonitorSink& m_a;
    MonitorSink& m_b;
};

} // namespace

Q_DECLARE_METATYPE(LossRuns)

class TestWatchRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lossesLandInTheirMinutes_data();
    void lossesLandInTheirMinutes();
    void minuteFiguresOfItsReplies();
    void lateReplySettlesItsMinuteWhileOpen();
    void minutesAgreeWithTheMonitorsCounts();
    void periodFiguresOverEveryReply();
    void gapsCountNothingAsLost_data();
    void gapsCountNothingAsLost();
    void gatewayChangesAreMarked();
    void episodesFollowTheBadMinutes_data();
    void episodesFollowTheBadMinutes();
    void episodeKeepsItsBadMinutesFigures();
    void noticeOnlyWhileTheTroubleLasts_data();
    void noticeOnlyWhileTheTroubleLasts();
    void troubleNowIsTheOpenMinutes();
    void gapEndsAnEpisode();
    void handedOutRecordsAreGone();
    void badInputIsToldAndLosesNothing();
    void realMonitorWithTheFakePing();
    void aStalledReaderKeepsTheRequestsTimes();
};

void TestWatchRecorder::lossesLandInTheirMinutes_data()
{
    QTest::addColumn<QList<int>>("lostSeconds"); // seconds of the watch, from 1
    QTest::addColumn<QList<qint64>>("minuteLosses");

    QTest::newRow("none") << QList<int>{} << QList<qint64>{0, 0, 0, 0};
    QTest::newRow("one in the second minute") << QList<int>{75} << QList<qint64>{0, 1, 0, 0};
    // The line of second 60 arrives at 60.5 s: the second minute's first request.
    QTest::newRow("either side of a minute's end")
        << QList<int>{59, 60} << QList<qint64>{1, 1, 0, 0};
    QTest::newRow("a burst over a boundary")
        << QList<int>{118, 119, 120, 121, 122} << QList<qint64>{0, 2, 3, 0};
    QTest::newRow("a whole minute") << [] {
        QList<int> s;
        for (int i = 180; i < 240; ++i)
            s.append(i);
        return s;
    }() << QList<qint64>{0, 0, 0, 60};
}

void TestWatchRecorder::lossesLandInTheirMinutes()
{
    QFETCH(QList<int>, lostSeconds);
    QFETCH(QList<qint64>, minuteLosses);
    Feed feed;
    // Seconds 0..239 arrive at x.5 s: minute m holds the lines of seconds 60m..60m+59.
    feed.clock.pass(-1000);
    for (int s = 0; s < 240; ++s)
        feed.tick(20.0, lostSeconds.contains(s));
    feed.recorder.finish();

    const QList<WatchMinute>& minutes = feed.recorder.records().minutes;
    QCOMPARE(minutes.size(), minuteLosses.size());
    for (qsizetype m = 0; m < minutes.size(); ++m) {
        QCOMPARE(minutes[m].startMs, eveningMs() + m * kMinute);
        QCOMPARE(minutes[m].side(Side::Remote).requests, 60);
        QCOMPARE(minutes[m].side(Side::Remote).losses, minuteLosses[m]);
        QCOMPARE(minutes[m].side(Side::Lan).losses, 0);
        QCOMPARE(minutes[m].side(Side::Provider).requests, 60);
        QCOMPARE(minutes[m].side(Side::Remote).medianMs.has_value(), minuteLosses[m] < 60);
    }
}

void TestWatchRecorder::minuteFiguresOfItsReplies()
{
    // 1..60 ms in a shuffled order, the 10 ms reply lost.
    Feed feed;
    feed.clock.pass(-1000);
    for (int s = 0; s < 60; ++s) {
        const int ms = 1 + (s * 37) % 60;
        feed.tick(ms, ms == 10);
    }
    feed.recorder.finish();

    const MinuteSideFigures& remote = feed.recorder.records().minutes.at(0).side(Side::Remote);
    QCOMPARE(remote.requests, 60);
    QCOMPARE(remote.losses, 1);
    // 59 replies: 1..9, 11..60. The median is the 30th (31), nearest ranks 3 and 57 (58).
    QCOMPARE(*remote.medianMs, 31.0);
    QCOMPARE(*remote.p5Ms, 3.0);
    QCOMPARE(*remote.p95Ms, 58.0);
    QCOMPARE(*remote.minMs, 1.0);
    QCOMPARE(*remote.maxMs, 60.0);
}

void TestWatchRecorder::lateReplySettlesItsMinuteWhileOpen()
{
    Feed feed;
    feed.clock.pass(-1000);
    // Second 50 is lost, its reply comes 15 s later (in the next minute): minute 0 has no
    // loss. Second 70's reply comes 150 s later: minute 1 is closed by then, so it stays lost.
    for (int s = 0; s < 300; ++s) {
        feed.tick(20.0, s == 50 || s == 70);
        if (s == 65)
            feed.replied(Side::Remote, 15.0);
        if (s == 220)
            feed.replied(Side::Remote, 150.0);
    }
    feed.recorder.finish();

    const QList<WatchMinute>& minutes = feed.recorder.records().minutes;
    QCOMPARE(minutes.size(), 5);
    QCOMPARE(minutes[0].side(Side::Remote).losses, 0);
    QCOMPARE(*minutes[0].side(Side::Remote).maxMs, 15000.0);
    QCOMPARE(minutes[1].side(Side::Remote).losses, 1);
    QCOMPARE(minutes[3].side(Side::Remote).losses, 0);
    QCOMPARE(*minutes[3].side(Side::Remote).maxMs, 20.0);
}

void TestWatchRecorder::minutesAgreeWithTheMonitorsCounts()
{
    // Lines that stand for several requests (the ones before printed nothing), losses
    // settled late, duplicates: the minutes add up to the monitor's requests and replies.
    Feed feed;
    for (int s = 0; s < 600; ++s) {
        feed.clock.pass(1000);
        feed.sent(Side::Lan, 1, 0.002);
        if (s % 7 == 0)
            feed.sent(Side::Remote, 3, 0.025);
        else
            feed.sent(Side::Remote, 1, s % 11 == 0 ? std::nullopt : std::optional<double>(0.03));
        if (s % 11 == 2 && s > 2)
            feed.replied(Side::Remote, 2.0);
        if (s % 13 == 0)
            feed.recorder.duplicateReplied(Side::Remote);
    }
    feed.recorder.finish();

    const QList<WatchMinute>& minutes = feed.recorder.records().minutes;
    for (const Side side : {Side::Lan, Side::Remote}) {
        const RecordingSink::SideRecord& counted = feed.monitorCounts.side(side);
        QCOMPARE(sumRequests(minutes, side), counted.requests);
        QCOMPARE(sumRequests(minutes, side) - sumLosses(minutes, side), counted.replies);
        const PeriodSideFigures period = feed.recorder.periodFigures(side);
        QCOMPARE(period.requests, counted.requests);
        QCOMPARE(period.losses, counted.requests - counted.replies);
    }
    QVERIFY(sumLosses(minutes, Side::Remote) > 0);
}

void TestWatchRecorder::periodFiguresOverEveryReply()
{
    Feed feed;
    QList<double> replies;
    for (int s = 0; s < 3600; ++s) {
        // A skewed spread: most replies near 20 ms, an evening tail up to 400 ms.
        const double ms = 15.0 + std::pow(double((s * 7919) % 1000) / 1000.0, 4) * 400.0;
        const bool lost = s % 50 == 0;
        feed.tick(ms, lost);
        if (!lost)
            replies.append(ms);
    }
    std::sort(replies.begin(), replies.end());
    const auto rank = [&replies](int percent) {
        const qsizetype r = (percent * replies.size() + 99) / 100;
        return replies[std::max<qsizetype>(r, 1) - 1];
    };
    const PeriodSideFigures f = feed.recorder.periodFigures(Side::Remote);
    QCOMPARE(f.requests, 3600);
    QCOMPARE(f.losses, 72);
    QCOMPARE(f.lossPercent, 2.0);
    QVERIFY(std::abs(*f.medianMs / rank(50) - 1.0) <= 0.005);
    QVERIFY(std::abs(*f.p5Ms / rank(5) - 1.0) <= 0.005);
    QVERIFY(std::abs(*f.p95Ms / rank(95) - 1.0) <= 0.005);
    QCOMPARE(*f.minMs, replies.first());
    QCOMPARE(*f.maxMs, replies.last());
    QCOMPARE(feed.recorder.periodFigures(Side::Provider).lossPercent, 0.0);
}

void TestWatchRecorder::gapsCountNothingAsLost_data()
{
    QTest::addColumn<qint64>("wallStep");
    QTest::addColumn<qint64>("monotonicStep");
    QTest::addColumn<qint64>("bootStep");
    QTest::addColumn<int>("silentSeconds"); // seconds judged without a request
    QTest::addColumn<int>("reason");        // GapReason, -1 for no gap
    QTest::addColumn<qint64>("gapMs");      // end minus start
    QTest::addColumn<qint64>("startsMs");   // its start, from the last time before it

    const qint64 hour = 3600 * 1000;
    QTest::newRow("slept two hours") << 2 * hour << 0LL << 2 * hour << 0 << int(GapReason::Slept)
                                     << 2 * hour + 1000 << 0LL;
    QTest::newRow("clock set forwards")
        << hour << 1000LL << 1000LL << 0 << int(GapReason::ClockJumped) << hour + 1000 << 0LL;
    // The step itself: no gap ends before it starts.
    QTest::newRow("clock set back")
        << -hour << 1000LL << 1000LL << 0 << int(GapReason::ClockJumped) << 0LL << -hour + 1000;
    QTest::newRow("no pings for half a minute")
        << 0LL << 0LL << 0LL << 30 << int(GapReason::NoPings) << 31'000LL << 0LL;
    // Within the slack: a slewed clock, a late event loop, a ping that paused.
    QTest::newRow("clock three seconds off") << 3000LL << 0LL << 0LL << 0 << -1 << 0LL << 0LL;
    QTest::newRow("pings paused four seconds") << 0LL << 0LL << 0LL << 4 << -1 << 0LL << 0LL;
}

void TestWatchRecorder::gapsCountNothingAsLost()
{
    QFETCH(qint64, wallStep);
    QFETCH(qint64, monotonicStep);
    QFETCH(qint64, bootStep);
    QFETCH(int, silentSeconds);
    QFETCH(int, reason);
    QFETCH(qint64, gapMs);
    QFETCH(qint64, startsMs);

    Feed feed;
    for (int s = 0; s < 90; ++s)
        feed.tick();
    const qint64 before = feed.clock.wall;
    feed.clock.wall += wallStep;
    feed.clock.monotonic += monotonicStep;
    feed.clock.boot += bootStep;
    for (int s = 0; s < silentSeconds; ++s) {
        feed.clock.pass(1000);
        feed.recorder.windowJudged(judged(VerdictKind::Clean));
    }
    // The pings go on; their sequence numbers say every request of the gap was missed.
    const qint64 skipped = std::max<qint64>(silentSeconds, std::abs(wallStep) / 1000) + 1;
    feed.clock.pass(1000);
    for (const Side side : kSides)
        feed.recorder.requestsSent(side, skipped, 0.02);
    for (int s = 0; s < 90; ++s)
        feed.tick();
    feed.recorder.finish();

    const WatchRecords& r = feed.recorder.records();
    if (reason < 0) {
        QVERIFY(r.gaps.isEmpty());
        return; // the skipped requests are lost, as the monitor says
    }
    QCOMPARE(r.gaps.size(), 1);
    QCOMPARE(int(r.gaps[0].reason), reason);
    QCOMPARE(r.gaps[0].startMs, before + startsMs);
    QCOMPARE(r.gaps[0].endMs - r.gaps[0].startMs, gapMs);
    for (const Side side : kSides) {
        QCOMPARE(sumLosses(r.minutes, side), 0);
        QCOMPARE(sumRequests(r.minutes, side), 181);
    }
    // No minute closed before the gap holds anything after it, and the reverse.
    for (const WatchMinute& m : r.minutes)
        QVERIFY(m.side(Side::Remote).requests > 0);
}

void TestWatchRecorder::gatewayChangesAreMarked()
{
    Feed feed;
    feed.recorder.targetChanged(Side::Lan, QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.1"));
    for (int s = 0; s < 10; ++s)
        feed.tick();
    // As the monitor tells it: the change, then the hop dropped and the new gateway named.
    const qint64 first = feed.clock.wall;
    feed.recorder.gatewayChanged();
    feed.recorder.targetDropped(Side::Provider);
    feed.recorder.targetChanged(Side::Lan, QStringLiteral("192.0.2.9"), QStringLiteral("192.0.2.9"));
    feed.tick();
    // The address read later is no change.
    feed.recorder.targetChanged(Side::Lan, QStringLiteral("192.0.2.9"), QStringLiteral("192.0.2.9"));
    feed.tick();
    const qint64 second = feed.clock.wall;
    feed.recorder.gatewayChanged();
    feed.recorder.targetDropped(Side::Lan);
    feed.tick();
    const qint64 third = feed.clock.wall;
    feed.recorder.gatewayChanged();
    feed.recorder.targetChanged(Side::Lan, QStringLiteral("192.0.2.1"), QString());

    const QList<NetworkChange>& changes = feed.recorder.records().networkChanges;
    QCOMPARE(changes.size(), 3);
    QCOMPARE(changes[0].timeMs, first);
    QCOMPARE(changes[0].oldGateway, QStringLiteral("192.0.2.1"));
    QCOMPARE(changes[0].newGateway, QStringLiteral("192.0.2.9"));
    QCOMPARE(changes[1].timeMs, second);
    QCOMPARE(changes[1].oldGateway, QStringLiteral("192.0.2.9"));
    QCOMPARE(changes[1].newGateway, QString());
    QCOMPARE(changes[2].timeMs, third);
    QCOMPARE(changes[2].oldGateway, QString());
    QCOMPARE(changes[2].newGateway, QStringLiteral("192.0.2.1"));
}

namespace {

// Ticks through the runs.
void feedRuns(Feed& feed, const LossRuns& runs)
{
    for (const auto& [seconds, every] : runs) {
        for (int s = 0; s < seconds; ++s)
            feed.tick(20.0, every > 0 && feed.second % every == 0);
    }
}

} // namespace

void TestWatchRecorder::episodesFollowTheBadMinutes_data()
{
    QTest::addColumn<LossRuns>("runs");
    // Each episode as {first minute, minutes, bad minutes}, minutes from the watch's first.
    QTest::addColumn<QList<QList<int>>>("episodes");
    QTest::newRow("clean evening") << LossRuns{{1200, 0}} << QList<QList<int>>{};
    QTest::newRow("a lost ping a minute is no trouble") << LossRuns{{1200, 60}} << QList<QList<int>>{};
    // From second 120 to 300: minutes 2, 3 and 4, as long as the loss, and no longer.
    QTest::newRow("three minutes of 10%")
        << LossRuns{{119, 0}, {180, 10}, {900, 0}} << QList<QList<int>>{{2, 3, 3}};
    QTest::newRow("joined across two clean minutes")
        << LossRuns{{119, 0}, {120, 10}, {120, 0}, {60, 10}, {300, 0}}
        << QList<QList<int>>{{2, 5, 3}};
    QTest::newRow("three clean minutes part them")
        << LossRuns{{119, 0}, {120, 10}, {180, 0}, {60, 10}, {300, 0}}
        << QList<QList<int>>{{2, 2, 2}, {7, 1, 1}};
    QTest::newRow("lasting to the end") << LossRuns{{59, 0}, {300, 5}, {1, 0}}
                                        << QList<QList<int>>{{1, 5, 5}};
}

void TestWatchRecorder::episodesFollowTheBadMinutes()
{
    QFETCH(LossRuns, runs);
    QFETCH(QList<QList<int>>, episodes);
    Feed feed;
    const qint64 start = eveningMs();
    QList<WatchEpisode> ended;
    feed.recorder.setEpisodeEndedHandler([&ended](const WatchEpisode& e) { ended.append(e); });
    feedRuns(feed, runs);
    feed.recorder.finish();

    const QList<WatchEpisode>& got = feed.recorder.records().episodes;
    QCOMPARE(got.size(), episodes.size());
    QCOMPARE(ended.size(), episodes.size());
    QVERIFY(!feed.recorder.currentEpisode());
    for (qsizetype e = 0; e < got.size(); ++e) {
        // The hop answered every ping: beyond the provider once the counts can tell.
        QVERIFY(got[e].kind == VerdictKind::BeyondProvider
                || got[e].kind == VerdictKind::BeyondRouterUnplaced);
        QCOMPARE(got[e].startMs, start + episodes[e][0] * kMinute);
        QCOMPARE(*got[e].endMs - got[e].startMs, episodes[e][1] * kMinute);
        QCOMPARE(got[e].badMinutes, episodes[e][2]);
        QVERIFY(!got[e].sentence.isEmpty());
    }
}

void TestWatchRecorder::episodeKeepsItsBadMinutesFigures()
{
    // Two minutes of 10% loss, a clean one joined between, then 20% loss at 95 ms.
    Feed feed;
    feedRuns(feed, {{59, 0}, {120, 10}, {60, 0}});
    for (int s = 0; s < 60; ++s)
        feed.tick(95.0, feed.second % 5 == 0);
    feedRuns(feed, {{300, 0}});

    QCOMPARE(feed.recorder.records().episodes.size(), 1);
    const WatchEpisode& e = feed.recorder.records().episodes[0];
    QCOMPARE(e.badMinutes, 3);
    QCOMPARE(*e.side(Side::Remote).lossPercent, 20.0);
    QCOMPARE(*e.side(Side::Remote).medianMs, 95.0);
    // The clean minute between counts for nothing: 6 + 6 + 12 of 180.
    QCOMPARE(e.side(Side::Remote).requests, 180);
    QCOMPARE(e.side(Side::Remote).losses, 24);
    QCOMPARE(*e.side(Side::Lan).lossPercent, 0.0);
    QCOMPARE(*e.side(Side::Lan).medianMs, 2.0);
    QCOMPARE(e.side(Side::Provider).losses, 0);
    // The hop answered every ping while the remote host lost 24 of 180.
    QCOMPARE(e.kind, VerdictKind::BeyondProvider);
    QVERIFY2(e.sentence.contains(QStringLiteral("24 of 180")), qPrintable(e.sentence));
}

void TestWatchRecorder::noticeOnlyWhileTheTroubleLasts_data()
{
    QTest::addColumn<LossRuns>("runs");
    QTest::addColumn<QList<int>>("noticeSeconds"); // when each notice came
    // Four bad minutes are not five.
    QTest::newRow("four minutes") << LossRuns{{59, 0}, {240, 10}, {600, 0}} << QList<int>{};
    // The fifth closes when the seventh begins: by then the line is clean again.
    QTest::newRow("five minutes, over when counted")
        << LossRuns{{59, 0}, {300, 10}, {600, 0}} << QList<int>{};
    // The fifth bad minute (minute 5) closes at second 420 while minute 6 still loses.
    QTest::newRow("a long evening") << LossRuns{{59, 0}, {3600, 10}} << QList<int>{420};
    QTest::newRow("two episodes")
        << LossRuns{{59, 0}, {420, 10}, {240, 0}, {480, 10}} << QList<int>{420, 1080};
}

void TestWatchRecorder::noticeOnlyWhileTheTroubleLasts()
{
    QFETCH(LossRuns, runs);
    QFETCH(QList<int>, noticeSeconds);
    Feed feed;
    QList<int> notices;
    feed.recorder.setEpisodeLastedHandler([&](const WatchEpisode& e) {
        QVERIFY(!e.endMs);
        QVERIFY(isTrouble(e.kind));
        QVERIFY(e.badMinutes >= 5);
        QVERIFY(feed.recorder.troubleNow());
        notices.append(int(feed.second));
    });
    feedRuns(feed, runs);
    feed.recorder.finish();
    QCOMPARE(notices, noticeSeconds);
}

void TestWatchRecorder::troubleNowIsTheOpenMinutes()
{
    Feed feed;
    feedRuns(feed, {{59, 0}, {120, 10}});
    QVERIFY(feed.recorder.troubleNow());
    // Clean again: two minutes later the open minutes hold no loss, while the episode may
    // still be joined to more trouble.
    feedRuns(feed, {{121, 0}});
    QVERIFY(!feed.recorder.troubleNow());
    QVERIFY(feed.recorder.currentEpisode());
    QCOMPARE(feed.recorder.currentEpisode()->troubleEndMs, eveningMs() + 3 * kMinute);
}

void TestWatchRecorder::gapEndsAnEpisode()
{
    Feed feed;
    feedRuns(feed, {{150, 10}});
    const qint64 asleep = feed.clock.wall;
    feed.clock.wall += 8 * 3600 * 1000;
    feed.clock.boot += 8 * 3600 * 1000;
    feed.tick();

    const WatchRecords& r = feed.recorder.records();
    QCOMPARE(r.gaps.size(), 1);
    QCOMPARE(r.episodes.size(), 1);
    QCOMPARE(r.episodes[0].startMs, eveningMs());
    QCOMPARE(*r.episodes[0].endMs, asleep);
    QVERIFY(!feed.recorder.currentEpisode());
}

void TestWatchRecorder::handedOutRecordsAreGone()
{
    Feed feed;
    QList<qint64> closedStarts;
    feed.recorder.setMinuteClosedHandler(
        [&closedStarts](const WatchMinute& m) { closedStarts.append(m.startMs); });
    for (int s = 0; s < 200; ++s)
        feed.tick();
    // Minutes 0 and 1 are over; minute 2 is the previous, 3 the current: still open.
    const WatchRecords first = feed.recorder.takeRecords();
    QCOMPARE(first.minutes.size(), 2);
    QVERIFY(feed.recorder.records().minutes.isEmpty());
    for (int s = 0; s < 60; ++s)
        feed.tick();
    feed.recorder.finish();
    const WatchRecords second = feed.recorder.takeRecords();
    QCOMPARE(second.minutes.size(), 3);
    QCOMPARE(second.minutes.first().startMs, first.minutes.last().startMs + kMinute);
    QCOMPARE(closedStarts.size(), 5);
    QCOMPARE(sumRequests(first.minutes, Side::Remote) + sumRequests(second.minutes, Side::Remote),
             260);
}

void TestWatchRecorder::badInputIsToldAndLosesNothing()
{
    Feed feed;
    feed.tick();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^watch: 0 requests")));
    feed.recorder.requestsSent(Side::Remote, 0, 0.02);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^watch: -5 requests")));
    feed.recorder.requestsSent(Side::Remote, -5, std::nullopt);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is no count")));
    feed.recorder.requestsSent(static_cast<Side>(7), 1, 0.02);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("reply of side 7")));
    feed.recorder.replied(static_cast<Side>(7), 0.02);
    // A reply with no usable time still is a reply: told once, its time left out.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is no round trip")));
    feed.recorder.requestsSent(Side::Remote, 1, std::nan(""));
    feed.recorder.requestsSent(Side::Remote, 1, -1.0);
    feed.recorder.requestsSent(Side::Remote, 1, std::nullopt);
    feed.recorder.replied(Side::Remote, std::numeric_limits<double>::infinity());
    // A reply nobody waits for: nothing to settle.
    feed.recorder.replied(Side::Remote, 0.02);
    feed.recorder.finish();

    const MinuteSideFigures& remote = feed.recorder.records().minutes.at(0).side(Side::Remote);
    QCOMPARE(remote.requests, 4);
    QCOMPARE(remote.losses, 0);
    QCOMPARE(*remote.medianMs, 20.0);
    QCOMPARE(*remote.maxMs, 20.0);
}

void TestWatchRecorder::realMonitorWithTheFakePing()
{
    FakeTools tools;
    QVERIFY2(FakeTools::fakeToolsFirst(), "the fake ping and ip must come first on PATH");
    const QString gateway = QLatin1String(kFakeGateway);
    const QString remote = QStringLiteral("198.51.100.7");
    tools.setScenario(gateway, QStringLiteral("replies 4 1\nhang\n"));
    // Three replies, two requests without an answer yet, then the late answer of the second.
    tools.setScenario(remote, QStringLiteral("replies 3 2\nlosses 2\n"
                                             "out 64 bytes from %1: icmp_seq=5 ttl=64 time=1200 ms\n"
                                             "hang\n")
                                  .arg(remote));
    // The fake prints at once: a clock that stands mid-minute puts it all in one minute.
    FakeClocks clock;
    clock.wall += 30'000;
    WatchRecorder recorder(clock.clocks());
    RecordingSink counts;
    TeeSink tee(recorder, counts);
    MonitorSettings settings;
    settings.gateway = gateway;
    settings.remoteHost = remote;
    settings.windowSeconds = 10;
    Monitor monitor(settings, &tee);
    monitor.start();
    QTRY_COMPARE_WITH_TIMEOUT(counts.remote.replies, 4, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(counts.lan.requests, 4, 30000);
    monitor.stop();
    recorder.finish();

    const QList<WatchMinute>& minutes = recorder.records().minutes;
    QCOMPARE(minutes.size(), 1);
    QCOMPARE(minutes[0].side(Side::Remote).requests, counts.remote.requests);
    QCOMPARE(minutes[0].side(Side::Remote).requests, 5);
    QCOMPARE(minutes[0].side(Side::Remote).losses, 1);
    QCOMPARE(*minutes[0].side(Side::Remote).maxMs, 1200.0);
    QCOMPARE(minutes[0].side(Side::Lan).requests, 4);
    QCOMPARE(minutes[0].side(Side::Lan).losses, 0);
    QVERIFY(recorder.records().gaps.isEmpty());
}

// The event loop stalls for 8 s (a store write waiting for a lock, a reader stopped) while
// the pings run on: their lines, read late all at once, are dated by the tool's own times,
// so no false "no pings" gap is recorded and every request is kept.
void TestWatchRecorder::aStalledReaderKeepsTheRequestsTimes()
{
    FakeTools tools;
    QVERIFY2(FakeTools::fakeToolsFirst(), "the fake ping and ip must come first on PATH");
    const QString gateway = QLatin1String(kFakeGateway);
    const QString remote = QStringLiteral("198.51.100.7");
    QString paced;
    for (int i = 0; i < 60; ++i)
        paced += QStringLiteral("replies 1 2\nsleep 0.2\n");
    tools.setScenario(gateway, QStringLiteral("hang\n"));
    tools.setScenario(remote, paced + QStringLiteral("hang\n"));
    WatchRecorder recorder(WatchClocks::system());
    RecordingSink counts;
    TeeSink tee(recorder, counts);
    MonitorSettings settings;
    settings.gateway = gateway;
    settings.remoteHost = remote;
    settings.intervalSeconds = 0.2;
    settings.windowSeconds = 10;
    Monitor monitor(settings, &tee);
    monitor.start();
    QTRY_VERIFY_WITH_TIMEOUT(counts.remote.requests >= 2, 30000);
    QThread::sleep(8); // the lines pile up in the pipe meanwhile
    QTRY_COMPARE_WITH_TIMEOUT(counts.remote.requests, 60, 60000);
    monitor.stop();
    recorder.finish();

    QVERIFY(recorder.silenceLimitMs() < 8000);
    for (const WatchGap& gap : recorder.records().gaps)
        QVERIFY2(gap.reason != GapReason::NoPings, qPrintable(gapReasonName(gap.reason)));
    QCOMPARE(sumRequests(recorder.records().minutes, Side::Remote), 60);
    QCOMPARE(sumLosses(recorder.records().minutes, Side::Remote), 0);
}

QTEST_GUILESS_MAIN(TestWatchRecorder)
#include "tst_watchrecorder.moc"

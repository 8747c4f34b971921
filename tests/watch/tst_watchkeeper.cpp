// A watch kept in the history as it goes: minutes that could not be written wait for the
// next write and none is lost, the summary follows the recorder, and a kept minute reads
// back as it was (and one that does not read is refused, not guessed).

#include "results/Insight.h"
#include "storage/WatchStore.h"
#include "watch/KeptWatch.h"
#include "watch/WatchJson.h"
#include "watch/WatchKeeper.h"
#include "watch/WatchRecorder.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Side = ConnectionTest::Side;
constexpr qint64 kMinute = kMinuteMs;
constexpr char kKey[] = "a key for these tests";

// The trailing Z makes the text UTC, so the result does not depend on the machine's time zone. It
// falls on a whole minute, which lets the tests below use it directly as the start of a kept
// minute.
qint64 eveningMs()
{
    return QDateTime::fromString(QStringLiteral("2026-12-14T18:00:00Z"), Qt::ISODate)
        .toMSecsSinceEpoch();
}

// The second and third clocks both read monotonic, so a sleep cannot be played here, while a step
// of wall alone is a clock being set. The lambdas hold this object's address: it has to outlive
// the recorder given its clocks and must not be moved, which is why the tests declare it before
// the recorder.
struct FakeClocks {
    // Half a second past the minute keeps readings off the boundary: 60 ticks of one second give
    // 18:01:00.5, plainly inside the next minute.
    qint64 wall = eveningMs() + 500;
    qint64 monotonic = 1'000'000;

    WatchClocks clocks()
    {
        return {[this] { return wall; }, [this] { return monotonic; }, [this] { return monotonic; }};
    }
};

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name without it. Stores, clocks and recorders are local to the
// tests; the configuration folder is what they share.
class TestWatchKeeper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before the other slots, so the XDG paths already lead into the temporary
    // folder when the first store is made. Otherwise the settings of whoever runs the tests could
    // change the results.
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("user"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_config.filePath(QStringLiteral("system"))));
    }

    // Five minutes are recorded against a store that cannot write, then one flush after the
    // obstacle is gone has to deliver them. The sums read back from the minutes are compared with
    // what the loop sent, and the stored summary with the same numbers.
    void failedWritesLoseNoMinute()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A file where the history's folder goes: every write fails until it is gone.
        const QString folder = dir.filePath(QStringLiteral("Vantrel"));
        QFile blocker(folder);
        // Opening for writing creates the file. A plain file cannot act as a directory, so neither
        // database path below it can be opened or created.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The last argument is how many watches the history keeps; ten is more than this test
        // makes, so no trimming interferes.
        WatchStore store(folder + QStringLiteral("/watches.db"),
                         folder + QStringLiteral("/history.db"), QLatin1String(kKey), 10);

        FakeClocks clock;
        WatchRecorder recorder(clock.clocks());
        WatchKeeper keeper(store, recorder, QStringLiteral("monitor"), 1.0);
        keeper.setHost(Side::Remote, QStringLiteral("remote.example"));
        // Five minutes of pings, every 10th remote request lost, a write tried each minute.
        int lost = 0;
        // Seconds 1 to 300 send 300 remote requests, and the multiples of ten make 30 losses. The
        // remote figures below must come back as exactly 300 and 30.
        for (int second = 1; second <= 5 * 60; ++second) {
            clock.wall += 1000;
            clock.monotonic += 1000;
            const bool loses = second % 10 == 0;
            lost += loses ? 1 : 0;
            recorder.requestsSent(Side::Lan, 1, 0.001);
            // An empty optional is a request with no reply, counted as lost unless a reply settles
            // it later; 0.02 is a round trip of 20 ms given in seconds.
            recorder.requestsSent(Side::Remote, 1, loses ? std::nullopt : std::optional<double>(0.02));
            if (second % 60 == 0) {
                QVERIFY(!keeper.flush(QDateTime::fromMSecsSinceEpoch(clock.wall)));
                QVERIFY2(keeper.error().startsWith(QStringLiteral("The watch could not be kept")),
                         qPrintable(keeper.error()));
                // The id stays 0 until a write succeeds, so it also tells whether the watch has an
                // entry in the history.
                QCOMPARE(keeper.id(), 0);
            }
        }
        // A lower bound rather than five, because the recorder holds its newest minutes open for
        // late replies and those are not yet waiting in the keeper.
        QVERIFY(keeper.pendingMinutes() >= 3);

        // The obstacle gone, the end of the watch writes everything at once.
        QVERIFY(QFile::remove(folder));
        // Finishing closes the minutes still open. It has to come before the last flush, or their
        // requests would be absent from the sums below.
        recorder.finish();
        QVERIFY2(keeper.flush(QDateTime::fromMSecsSinceEpoch(clock.wall)), qPrintable(keeper.error()));
        QVERIFY(keeper.id() > 0);
        QCOMPARE(keeper.pendingMinutes(), 0);
        QCOMPARE(keeper.error(), QString());

        const std::optional<WatchEntry> kept = store.entry(keeper.id());
        QVERIFY2(kept, qPrintable(store.errorMessage()));
        qint64 requests = 0;
        qint64 losses = 0;
        for (const WatchMinuteRow& row : kept->minutes) {
            const std::optional<WatchMinute> minute = WatchJson::minuteFromBytes(row.startMs, row.sides);
            QVERIFY(minute);
            requests += minute->side(Side::Remote).requests;
            losses += minute->side(Side::Remote).losses;
            // No provider request was sent. Its side is kept as null and reads back as zero
            // requests.
            QCOMPARE(minute->side(Side::Provider).requests, 0);
        }
        QCOMPARE(requests, 5 * 60);
        QCOMPARE(losses, lost);

        const QJsonObject summary = QJsonDocument::fromJson(kept->summary).object();
        const QJsonObject remote =
            summary.value(QStringLiteral("sides")).toObject().value(QStringLiteral("remote")).toObject();
        QCOMPARE(remote.value(QStringLiteral("requests")).toInteger(), 5 * 60);
        QCOMPARE(remote.value(QStringLiteral("losses")).toInteger(), lost);
        // isNull() is false for an absent key, so this also requires the provider to be written
        // out as an explicit null.
        QVERIFY(summary.value(QStringLiteral("sides")).toObject().value(QStringLiteral("provider")).isNull());
        QCOMPARE(summary.value(QStringLiteral("hosts")).toObject().value(QStringLiteral("remote")).toString(),
                 QStringLiteral("remote.example"));
        QCOMPARE(kept->source, QStringLiteral("monitor"));
    }

    // Whatever stops the requests for a while or sets the clock back, the minutes kept add
    // up to every request of the watch: a minute opened again is merged, never replaced.
    void keptMinutesAddUpToEveryRequest_data()
    {
        QTest::addColumn<int>("silentFrom");   // second from which no request goes out
        QTest::addColumn<int>("silentFor");    // for so many seconds
        QTest::addColumn<int>("stepAt");       // second at which the wall clock is set
        // Milliseconds added to the wall clock, negative to set it back.
        QTest::addColumn<qint64>("stepMs");
        QTest::addColumn<bool>("eachMinute"); // a write each minute, or one at the end
        // Requests stop for seconds 130 to 154, which is 18:02:10.5 to 18:02:34.5: the pause
        // starts and ends within one minute.
        QTest::newRow("pings die for 25 s inside a minute") << 130 << 25 << 0 << 0LL << true;
        QTest::newRow("stopped for 20 s across a minute's end") << 50 << 20 << 0 << 0LL << true;
        // Zeros in the first two columns mean no silence. At second 150 the wall goes from
        // 18:02:30.5 to 17:59:30.5 and then runs on to 18:03:00.5, so the minutes from 18:00 are
        // passed through twice and their two parts must be merged.
        QTest::newRow("clock set back 3 min") << 0 << 0 << 150 << -180'000LL << true;
        // Every write failed (watches.db locked) until the end: one write with both parts.
        QTest::newRow("clock set back 3 min, one write") << 0 << 0 << 150 << -180'000LL << false;
        QTest::newRow("pings die, one write") << 130 << 25 << 0 << 0LL << false;
    }

    // The recorder's figures for the whole period serve as the reference: a part of a minute
    // dropped, replaced or counted twice on the way through the store makes the sums of the kept
    // minutes differ from them.
    void keptMinutesAddUpToEveryRequest()
    {
        QFETCH(int, silentFrom);
        QFETCH(int, silentFor);
        QFETCH(int, stepAt);
        QFETCH(qint64, stepMs);
        QFETCH(bool, eachMinute);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("Vantrel"));
        WatchStore store(folder + QStringLiteral("/watches.db"),
                         folder + QStringLiteral("/history.db"), QLatin1String(kKey), 10);
        FakeClocks clock;
        WatchRecorder recorder(clock.clocks());
        WatchKeeper keeper(store, recorder, QStringLiteral("monitor"), 1.0);
        // Flushing before the first request gives the watch its entry at once, so a later change
        // of the clock must leave the stored start alone.
        QVERIFY2(keeper.flush(QDateTime::fromMSecsSinceEpoch(clock.wall)), qPrintable(keeper.error()));
        const qint64 startedWall = clock.wall;
        constexpr int kSeconds = 6 * 60;
        for (int second = 1; second <= kSeconds; ++second) {
            clock.wall += 1000;
            clock.monotonic += 1000;
            // Only the wall is stepped; the monotonic clock carries on, and that difference is
            // what marks a clock set rather than time passed. The loop starts at 1, so a stepAt of
            // 0 never matches.
            if (second == stepAt)
                clock.wall += stepMs;
            // The silence includes its first second and excludes its end: 130 and 25 leave out 130
            // to 154. With both at 0 the second test is true throughout, so no second is silent.
            if (second < silentFrom || second >= silentFrom + silentFor) {
                recorder.requestsSent(Side::Remote, 1, second % 7 == 0 ? std::nullopt
                                                                       : std::optional<double>(0.02));
            } else {
                recorder.windowJudged(Insight{}); // the monitor's timer runs on
            }
            if (eachMinute && second % 60 == 0)
                QVERIFY2(keeper.flush(QDateTime::fromMSecsSinceEpoch(clock.wall)), qPrintable(keeper.error()));
        }
        recorder.finish();
        QVERIFY2(keeper.flush(QDateTime::fromMSecsSinceEpoch(clock.wall)), qPrintable(keeper.error()));

        const std::optional<WatchEntry> kept = store.entry(keeper.id());
        QVERIFY2(kept, qPrintable(store.errorMessage()));
        const LoadedWatch watch = WatchJson::loadWatch(*kept);
        // Equal sizes show that loading left out none of the stored minutes as unreadable.
        QCOMPARE(watch.minutes.size(), kept->minutes.size());
        qint64 requests = 0;
        qint64 losses = 0;
        for (const WatchMinute& m : watch.minutes) {
            requests += m.side(Side::Remote).requests;
            losses += m.side(Side::Remote).losses;
        }
        const PeriodSideFigures whole = recorder.periodFigures(Side::Remote);
        QCOMPARE(requests, whole.requests);
        QCOMPARE(losses, whole.losses);
        // Guards against two sums that agree because requests went uncounted. With 25 silent
        // seconds 335 requests are sent and at least 334 are demanded, leaving room for one.
        QVERIFY(whole.requests >= kSeconds - silentFor - 1);
        // No gap ends before it starts, and the watch lasted as long as it ran.
        for (const WatchGap& gap : watch.summary.gaps)
            QVERIFY2(gap.endMs >= gap.startMs, qPrintable(gapReasonName(gap.reason)));
        // With the clock set back three minutes the wall advances just 180 s over the run, yet 360
        // s are demanded here. The stored end therefore cannot be the plain wall reading.
        QVERIFY(kept->started.msecsTo(kept->ended) >= kSeconds * 1000);
        QCOMPARE(kept->started.toMSecsSinceEpoch(), startedWall);
    }

    // A watch removed from the history while it records stays removed: the keeper says so
    // once and keeps nothing more; with keep=1, a second watch begun trims the first for good.
    void aRemovedWatchStaysRemoved_data()
    {
        QTest::addColumn<bool>("byKeep");
        QTest::newRow("removed by the user") << false;
        QTest::newRow("trimmed by keep=1") << true;
    }

    // Two keepers write to one store. The first watch is taken out either directly or by the
    // second keeper's first write, and the first keeper must then notice this instead of creating
    // its entry anew.
    void aRemovedWatchStaysRemoved()
    {
        QFETCH(bool, byKeep);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("Vantrel"));
        WatchStore store(folder + QStringLiteral("/watches.db"),
                         folder + QStringLiteral("/history.db"), QLatin1String(kKey), byKeep ? 1 : 10);
        FakeClocks clock;
        WatchRecorder recorder(clock.clocks());
        WatchKeeper keeper(store, recorder, QStringLiteral("monitor"), 1.0);
        FakeClocks otherClock;
        WatchRecorder other(otherClock.clocks());
        WatchKeeper otherKeeper(store, other, QStringLiteral("window"), 1.0);
        // Moves both clocks by one second before either recorder gets its request, so the two
        // watches stay in step.
        const auto run = [&](int seconds) {
            for (int s = 0; s < seconds; ++s) {
                for (FakeClocks* c : {&clock, &otherClock}) {
                    c->wall += 1000;
                    c->monotonic += 1000;
                }
                recorder.requestsSent(Side::Remote, 1, 0.02);
                other.requestsSent(Side::Remote, 1, 0.02);
            }
        };
        run(90);
        QVERIFY(keeper.flush(QDateTime::fromMSecsSinceEpoch(clock.wall)));
        const qint64 id = keeper.id();
        // The second watch enters the history with this flush, not when its keeper was
        // constructed. With room for one, that pushes the first out.
        if (byKeep)
            QVERIFY(otherKeeper.flush(QDateTime::fromMSecsSinceEpoch(clock.wall)));
        else
            QVERIFY(store.remove({id}));
        QVERIFY(!store.entry(id));

        run(90);
        QVERIFY(!keeper.flush(QDateTime::fromMSecsSinceEpoch(clock.wall)));
        QVERIFY(keeper.wasRemoved());
        QVERIFY2(keeper.error().contains(QStringLiteral("removed")), qPrintable(keeper.error()));
        QVERIFY(!store.entry(id));
        // Said once: later flushes keep nothing and say nothing.
        run(90);
        recorder.finish();
        // After the removal has been reported, flush returns true although nothing is written. A
        // caller who needs to know whether the watch is still kept has to ask wasRemoved().
        QVERIFY(keeper.flush(QDateTime::fromMSecsSinceEpoch(clock.wall)));
        QCOMPARE(keeper.error(), QString());
        QVERIFY(!store.entry(id));
        QCOMPARE(store.list().size(), byKeep ? 1 : 0);
        // One keeper giving up must not disturb the other, whose own watch is still in the store.
        if (byKeep)
            QVERIFY(otherKeeper.flush(QDateTime::fromMSecsSinceEpoch(clock.wall)));
    }

    // What the window and the report read back is what was kept; what does not read is
    // left out alone.
    void summaryReadsBack()
    {
        WatchSummary summary;
        summary.intervalSeconds = 0.5;
        summary.hosts[std::size_t(Side::Remote)] = QStringLiteral("remote.example");
        // p5Ms, minMs and maxMs are left unset on purpose of the check below that an absent figure
        // comes back absent, not as 0.
        PeriodSideFigures remote;
        remote.requests = 7200;
        remote.losses = 72;
        remote.lossPercent = 1.0;
        remote.medianMs = 21.5;
        remote.p95Ms = 40.0;
        summary.sides[std::size_t(Side::Remote)] = remote;
        WatchEpisode episode;
        episode.startMs = eveningMs() + 3 * kMinute;
        episode.endMs = eveningMs() + 9 * kMinute;
        episode.kind = VerdictKind::RemoteLoss;
        episode.sentence = QStringLiteral("Beyond the router, 4% lost.");
        episode.worst[std::size_t(Side::Remote)] = {4.0, 25.0};
        summary.episodes = {episode};
        summary.gaps = {{eveningMs() + 20 * kMinute, eveningMs() + 80 * kMinute, GapReason::Slept}};
        summary.networkChanges = {{eveningMs() + 80 * kMinute, QStringLiteral("192.0.2.1"),
                                   QStringLiteral("198.51.100.1")}};

        QJsonObject kept = WatchJson::summaryJson(summary);
        // An episode of a kind no build wrote is left out; the rest stays.
        QJsonArray episodes = kept.value(QStringLiteral("episodes")).toArray();
        // A copy of the good episode with nothing but its kind altered, so the kind alone can be
        // the reason it is left out.
        QJsonObject unknown = episodes.first().toObject();
        unknown.insert(QStringLiteral("verdict_kind"), QStringLiteral("solar-flare"));
        episodes.append(unknown);
        // toArray() returned a copy, so the longer array has to be put back into the object to
        // take effect.
        kept.insert(QStringLiteral("episodes"), episodes);
        const WatchSummary read =
            WatchJson::summaryFromJson(QJsonDocument(kept).toJson(QJsonDocument::Compact));

        QCOMPARE(read.intervalSeconds, 0.5);
        QCOMPARE(read.hosts[std::size_t(Side::Remote)], QStringLiteral("remote.example"));
        QVERIFY(!read.sides[std::size_t(Side::Lan)]);
        QVERIFY(read.sides[std::size_t(Side::Remote)]);
        QCOMPARE(read.sides[std::size_t(Side::Remote)]->losses, 72);
        QCOMPARE(read.sides[std::size_t(Side::Remote)]->medianMs, std::optional<double>(21.5));
        QVERIFY(!read.sides[std::size_t(Side::Remote)]->p5Ms);
        QCOMPARE(read.episodes.size(), 1);
        QCOMPARE(read.episodes.first().kind, VerdictKind::RemoteLoss);
        QCOMPARE(read.episodes.first().startMs, episode.startMs);
        QCOMPARE(read.episodes.first().endMs, episode.endMs);
        QCOMPARE(read.episodes.first().sentence, episode.sentence);
        QCOMPARE(read.episodes.first().side(Side::Remote).lossPercent, std::optional<double>(4.0));
        QCOMPARE(read.gaps.size(), 1);
        QCOMPARE(read.gaps.first().reason, GapReason::Slept);
        QCOMPARE(read.networkChanges.size(), 1);
        QCOMPARE(read.networkChanges.first().newGateway, QStringLiteral("198.51.100.1"));
        // Not JSON at all: an empty summary, not a failure.
        QVERIFY(WatchJson::summaryFromJson("{").episodes.isEmpty());
    }

    // The outer array holds three sides in the order LAN, remote, provider. A side is null or
    // seven figures: requests, losses, median, 5th percentile, 95th percentile, minimum, maximum.
    // Times are null when no reply came, as in 60 requests with 60 lost.
    void minuteBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("reads");
        QTest::newRow("three sides") << QByteArray("[[60,2,20.5,19,30,18.5,41],null,[60,60,null,null,null,null,null]]") << true;
        QTest::newRow("two sides") << QByteArray("[[60,2,20.5,19,30,18.5,41],null]") << false;
        QTest::newRow("more losses than requests") << QByteArray("[[6,7,1,1,1,1,1],null,null]") << false;
        QTest::newRow("a count that is no whole number") << QByteArray("[[6.5,0,1,1,1,1,1],null,null]") << false;
        QTest::newRow("a negative round trip") << QByteArray("[[6,0,-1,1,1,1,1],null,null]") << false;
        QTest::newRow("a text for a figure") << QByteArray("[[6,0,\"1\",1,1,1,1],null,null]") << false;
        QTest::newRow("not JSON") << QByteArray("[[6,0") << false;
        // The minimum, 5, is above the maximum, 2.
        QTest::newRow("extremes the wrong way round") << QByteArray("[[6,0,1,1,1,5,2],null,null]") << false;
    }

    // A crafted file's minutes at the ends of time are refused when read; the ends of the
    // sane span still read.
    void minuteStarts_data()
    {
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<bool>("reads");
        QTest::newRow("an evening") << eveningMs() << true;
        QTest::newRow("1970") << 0LL << true;
        // Both ends of the accepted span are inclusive: 0 and kLatestMs read, while one minute
        // beyond either is refused.
        QTest::newRow("2200") << WatchJson::kLatestMs << true;
        QTest::newRow("before 1970") << -kMinute << false;
        QTest::newRow("after 2200") << WatchJson::kLatestMs + kMinute << false;
        // Close to the limits of qint64, about 9.22e18, where adding to or subtracting from a
        // start could overflow, which is undefined for signed integers.
        QTest::newRow("-9e18") << -9'000'000'000'000'000'000LL << false;
        QTest::newRow("9e18") << 9'000'000'000'000'000'000LL << false;
        QTest::newRow("the lowest") << std::numeric_limits<qint64>::min() << false;
    }

    // The bytes are the same valid ones for each row, so the start alone decides whether the
    // minute reads.
    void minuteStarts()
    {
        QFETCH(qint64, startMs);
        QFETCH(bool, reads);
        const QByteArray bytes("[[60,2,20.5,19,30,18.5,41],null,null]");
        QCOMPARE(WatchJson::minuteFromBytes(startMs, bytes).has_value(), reads);
    }

    // Two parts of one minute: counts and extremes add up, percentiles stay within the parts.
    void partsOfAMinuteMerge()
    {
        const QByteArray a("[[40,4,20,10,30,9,50],null,null]");
        const QByteArray b("[[20,0,40,35,45,33,60],[5,5,null,null,null,null,null],null]");
        const std::optional<WatchMinute> m =
            WatchJson::minuteFromBytes(eveningMs(), WatchJson::mergeMinuteBytes(a, b));
        QVERIFY(m);
        const MinuteSideFigures& r = m->side(Side::Lan);
        QCOMPARE(r.requests, 60);
        QCOMPARE(r.losses, 4);
        QCOMPARE(r.minMs, std::optional<double>(9));
        QCOMPARE(r.maxMs, std::optional<double>(60));
        // The merge takes the lower 5th percentile, 10 of 10 and 35, and the higher 95th, 45 of 30
        // and 45. True percentiles cannot be rebuilt without the single replies.
        QCOMPARE(r.p5Ms, std::optional<double>(10));
        QCOMPARE(r.p95Ms, std::optional<double>(45));
        // Medians are weighted by replies, not requests: 40 - 4 = 36 at 20 ms and 20 at 40 ms give
        // 1520 / 56, about 27.1 ms.
        QCOMPARE(r.medianMs, std::optional<double>((20.0 * 36 + 40.0 * 20) / 56));
        // The first part has null for this side, so the second part's figures carry over
        // unchanged.
        QCOMPARE(m->side(Side::Remote).requests, 5);
        QCOMPARE(m->side(Side::Remote).losses, 5);
        // A part that does not read leaves the other as it is.
        QCOMPARE(WatchJson::mergeMinuteBytes(a, "junk"), a);
        QCOMPARE(WatchJson::mergeMinuteBytes("junk", b), b);
    }

    void minuteBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, reads);
        const std::optional<WatchMinute> minute = WatchJson::minuteFromBytes(eveningMs(), bytes);
        QCOMPARE(minute.has_value(), reads);
        // A refused row has no minute, so the dereferences below must not be reached.
        if (!reads)
            return;
        QCOMPARE(minute->startMs, eveningMs());
        // Writing the minute again must give the identical text, so a row marked as readable has
        // to use the writer's own form, spacing and number format included.
        QCOMPARE(WatchJson::minuteSidesBytes(*minute), bytes);
        QCOMPARE(minute->side(Side::Lan).medianMs, std::optional<double>(20.5));
        QVERIFY(!minute->side(Side::Provider).medianMs);
    }

private:
    // A member rather than a local, because the environment variables point into this folder for
    // the whole run and it is deleted with the object.
    QTemporaryDir m_config;
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included after
// it because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestWatchKeeper)
#include "tst_watchkeeper.moc"

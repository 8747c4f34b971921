// Episodes made from closed minutes, driven directly: which minutes are bad by their own
// counts, how bad minutes join across clean ones, the kind their pooled counts support, and
// a watch of an older build told again from its minutes.

#include "watch/EpisodeBuilder.h"
#include "watch/KeptWatch.h"
#include "watch/WatchJson.h"

#include <QDateTime>
#include <QTimeZone>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

using Side = WatchSide;
constexpr qint64 kMinute = 60 * 1000;

qint64 eveningMs()
{
    return QDateTime::fromString(QStringLiteral("2026-12-14T18:00:00Z"), Qt::ISODate)
        .toMSecsSinceEpoch();
}

MinuteSideFigures side(qint64 requests, qint64 losses, double medianMs)
{
    MinuteSideFigures f;
    f.requests = requests;
    f.losses = losses;
    if (losses < requests)
        f.medianMs = medianMs;
    return f;
}

// A minute per letter, 60 requests a side:
//   .  clean            1  one remote ping lost      x  remote 6 lost, hop clean
//   h  hop and remote 6 lost each                    H  hop 30 lost, remote 6 (a hop that
//   l  gateway 3 lost, remote 3                         limits pings to itself)
//   d  remote none answered                          n  nothing answered
//   s  remote slow (180 ms)                          S  slow from the hop on
//   g  gateway silent while the rest answers         -  not pinged (no minute)
//   z  a gap: the computer slept this minute
struct Minutes {
    QList<WatchMinute> minutes;
    QList<WatchGap> gaps;
};

Minutes minutesOf(const QString& pattern, bool withHop = true)
{
    Minutes got;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const qint64 start = eveningMs() + i * kMinute;
        const char c = pattern.at(i).toLatin1();
        if (c == '-')
            continue;
        if (c == 'z') {
            got.gaps.append({start, start + kMinute, GapReason::Slept});
            continue;
        }
        WatchMinute m;
        m.startMs = start;
        qint64 lan = 0, remote = 0, hop = 0;
        double remoteMs = 20.0, hopMs = 8.0;
        switch (c) {
        case '1': remote = 1; break;
        case 'x': remote = 6; break;
        case 'h': hop = 6; remote = 6; break;
        case 'H': hop = 30; remote = 6; break;
        case 'l': lan = 3; remote = 3; break;
        case 'd': remote = 60; break;
        case 'n': lan = 60; remote = 60; hop = 60; break;
        case 's': remoteMs = 180.0; break;
        case 'S': remoteMs = 180.0; hopMs = 150.0; break;
        case 'g': lan = 60; break;
        default: break;
        }
        m.side(Side::Lan) = side(60, lan, 2.0);
        m.side(Side::Remote) = side(60, remote, remoteMs);
        if (withHop)
            m.side(Side::Provider) = side(60, hop, hopMs);
        got.minutes.append(m);
    }
    return got;
}

// "2+3 beyond-provider": from minute 2, 3 minutes long.
QStringList described(const QList<WatchEpisode>& episodes)
{
    QStringList got;
    for (const WatchEpisode& e : episodes) {
        const qint64 end = e.endMs.value_or(e.troubleEndMs);
        got.append(QStringLiteral("%1+%2 %3")
                       .arg((e.startMs - eveningMs()) / kMinute)
                       .arg((end - e.startMs) / kMinute)
                       .arg(verdictKindName(e.kind)));
    }
    return got;
}

} // namespace

class TestEpisodeBuilder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void episodesOfMinutes_data();
    void episodesOfMinutes();
    void worstFiguresOfTheBadMinutesOnly();
    void olderWatchToldAgainFromItsMinutes();
};

void TestEpisodeBuilder::episodesOfMinutes_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("withHop");
    QTest::addColumn<QStringList>("episodes");
    QTest::newRow("clean") << "........" << true << QStringList{};
    QTest::newRow("one lost ping a minute") << "1111111111" << true << QStringList{};
    QTest::newRow("a silent gateway ignores pings") << "gggg" << true << QStringList{};
    // Three minutes: the hop's 0 of 180 lies clearly under the remote host's 18 of 180.
    QTest::newRow("three bad minutes")
        << "..xxx....." << true << QStringList{QStringLiteral("2+3 beyond-provider")};
    // One minute cannot tell: 0 of 60 at the hop may still be 6%.
    QTest::newRow("one bad minute is not yet placed")
        << "..x.." << true << QStringList{QStringLiteral("2+1 beyond-router-unplaced")};
    QTest::newRow("no hop to place it")
        << "xxx" << false << QStringList{QStringLiteral("0+3 remote-loss")};
    QTest::newRow("joined across two clean minutes")
        << "xx..xx." << true << QStringList{QStringLiteral("0+6 beyond-provider")};
    QTest::newRow("unpinged minutes join as clean ones")
        << "xx--xx" << true << QStringList{QStringLiteral("0+6 beyond-provider")};
    QTest::newRow("three clean minutes part them")
        << "xx...xx" << true
        << QStringList{QStringLiteral("0+2 beyond-provider"), QStringLiteral("5+2 beyond-provider")};
    QTest::newRow("a gap parts them") << "xxzxx" << true
                                      << QStringList{QStringLiteral("0+2 beyond-provider"),
                                                     QStringLiteral("3+2 beyond-provider")};
    QTest::newRow("the hop loses as well")
        << "hhh" << true << QStringList{QStringLiteral("0+3 provider-access")};
    QTest::newRow("a hop that limits pings places nothing")
        << "HHH" << true << QStringList{QStringLiteral("0+3 remote-loss")};
    QTest::newRow("the local network") << ".lll." << true << QStringList{QStringLiteral("1+3 lan-loss")};
    QTest::newRow("down beyond the router") << "ddd" << true << QStringList{QStringLiteral("0+3 remote-down")};
    QTest::newRow("nothing answers") << "nn" << true << QStringList{QStringLiteral("0+2 nothing-answers")};
    QTest::newRow("slow beyond the hop") << "sss" << true << QStringList{QStringLiteral("0+3 beyond-provider")};
    QTest::newRow("slow from the hop on") << "SSS" << true << QStringList{QStringLiteral("0+3 provider-access")};
    QTest::newRow("slow, no hop") << "sss" << false << QStringList{QStringLiteral("0+3 remote-slow")};
}

void TestEpisodeBuilder::episodesOfMinutes()
{
    QFETCH(QString, pattern);
    QFETCH(bool, withHop);
    QFETCH(QStringList, episodes);
    const Minutes m = minutesOf(pattern, withHop);
    const QList<WatchEpisode> got = EpisodeBuilder::episodesOf(m.minutes, m.gaps, true);
    QCOMPARE(described(got), episodes);
    for (const WatchEpisode& e : got) {
        QVERIFY(e.endMs);
        QCOMPARE(e.troubleEndMs, *e.endMs);
        QVERIFY(!e.sentence.isEmpty());
    }
}

void TestEpisodeBuilder::worstFiguresOfTheBadMinutesOnly()
{
    // Six bad minutes of 10%, joined across two clean ones, the last of them going on.
    EpisodeBuilder builder;
    const Minutes m = minutesOf(QStringLiteral("..xxx..xxx"));
    for (const WatchMinute& minute : m.minutes) {
        QVERIFY(!builder.addMinute(minute).ended);
        QCOMPARE(builder.latestBad(), minute.side(Side::Remote).losses > 0);
    }
    QVERIFY(builder.noticeDue());
    builder.markTold();
    QVERIFY(!builder.noticeDue());
    const std::optional<WatchEpisode> current = builder.current();
    QVERIFY(current && !current->endMs);
    QCOMPARE(current->badMinutes, 6);
    QCOMPARE(current->startMs, eveningMs() + 2 * kMinute);
    QCOMPARE(current->troubleEndMs, eveningMs() + 10 * kMinute);
    const EpisodeSideWorst& remote = current->side(Side::Remote);
    QCOMPARE(*remote.lossPercent, 10.0);
    QCOMPARE(remote.requests, 360);
    QCOMPARE(remote.losses, 36);
    QCOMPARE(*remote.medianMs, 20.0);
    QVERIFY2(current->sentence.contains(QStringLiteral("36 of 360 (10.0%)")),
             qPrintable(current->sentence));
    // Ended within its last bad minute (the computer slept), it ends there.
    const std::optional<WatchEpisode> ended = builder.end(eveningMs() + 9 * kMinute + 20'000);
    QVERIFY(ended);
    QCOMPARE(*ended->endMs, eveningMs() + 9 * kMinute + 20'000);
    QVERIFY(!builder.current());
}

void TestEpisodeBuilder::olderWatchToldAgainFromItsMinutes()
{
    // As an older build kept it: one episode of its ten-minute verdict, long and diluted.
    const Minutes m = minutesOf(QStringLiteral("...xxx..........."));
    WatchEpisode old;
    old.startMs = eveningMs() + 3 * kMinute;
    old.endMs = eveningMs() + 14 * kMinute;
    old.kind = VerdictKind::RemoteLoss;
    old.sentence = QStringLiteral("5.5% of pings to the remote host were lost.");
    old.worst[std::size_t(Side::Remote)].lossPercent = 5.5;
    WatchSummary summary;
    summary.episodes = {old};
    QJsonObject json = WatchJson::summaryJson(summary);
    json.remove(QStringLiteral("episodes_from"));
    WatchEntry entry;
    entry.id = 7;
    entry.started = QDateTime::fromMSecsSinceEpoch(eveningMs(), QTimeZone::utc());
    entry.ended = entry.started.addSecs(17 * 60);
    entry.summary = QJsonDocument(json).toJson(QJsonDocument::Compact);
    for (const WatchMinute& minute : m.minutes)
        entry.minutes.append({minute.startMs, WatchJson::minuteSidesBytes(minute)});

    const LoadedWatch loaded = WatchJson::loadWatch(entry);
    QCOMPARE(described(loaded.summary.episodes), QStringList{QStringLiteral("3+3 beyond-provider")});
    QCOMPARE(*loaded.summary.episodes.first().side(Side::Remote).lossPercent, 10.0);
    // The history's JSON tells the same, and marks it.
    const QJsonObject told =
        QJsonDocument::fromJson(WatchJson::withMinuteEpisodes(entry).summary).object();
    QCOMPARE(told.value(QStringLiteral("episodes_from")).toString(), QStringLiteral("minutes"));
    const QJsonObject episode = told.value(QStringLiteral("episodes")).toArray().first().toObject();
    QCOMPARE(episode.value(QStringLiteral("bad_minutes")).toInt(), 3);
    QCOMPARE(episode.value(QStringLiteral("start")).toString(),
             QStringLiteral("2026-12-14T18:03:00.000Z"));
    QCOMPARE(episode.value(QStringLiteral("end")).toString(), QStringLiteral("2026-12-14T18:06:00.000Z"));
    // A watch of this build keeps its own episodes as they were kept.
    WatchEntry current = entry;
    current.summary = QJsonDocument(WatchJson::summaryJson(summary)).toJson(QJsonDocument::Compact);
    QCOMPARE(*WatchJson::loadWatch(current).summary.episodes.first().endMs, *old.endMs);
    QCOMPARE(WatchJson::withMinuteEpisodes(current).summary, current.summary);
}

QTEST_GUILESS_MAIN(TestEpisodeBuilder)
#include "tst_episodebuilder.moc"

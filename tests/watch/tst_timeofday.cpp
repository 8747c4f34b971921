// Kept tests and watches by the hour of the day and the weekday, local time: what goes into
// each hour (a watch minute by minute, a test whole, weighed by its pings), what stays empty,
// where minutes around midnight and around a change of daylight saving time go, and the one
// line that says which hours stand out.

#include "watch/TimeOfDayProfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QtTest>

#include <ctime>
#include <functional>

namespace {

using Side = WatchSide;
constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kPerMinute = 60; // one request a second

QDateTime local(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

MinuteSideFigures side(qint64 requests, qint64 losses, double medianMs)
{
    MinuteSideFigures f;
    f.requests = requests;
    f.losses = losses;
    if (requests > losses)
        f.medianMs = medianMs;
    return f;
}

// One minute's sides from its local hour and minute of the hour; a side with no request is
// not pinged.
using MinuteFigures = std::function<MinuteSideFigures(Side side, int hour, int minute)>;

// A watch of minutes in a row from start, whatever the clock on the wall does meanwhile.
LoadedWatch watch(const QDateTime& start, int minutes, const MinuteFigures& figures)
{
    static qint64 nextId = 100;
    LoadedWatch w;
    w.id = nextId++;
    w.started = start.toUTC();
    w.ended = start.toUTC().addSecs(qint64(minutes) * 60);
    for (int i = 0; i < minutes; ++i) {
        WatchMinute minute;
        minute.startMs = start.toMSecsSinceEpoch() + i * kMinuteMs;
        const QTime wall = QDateTime::fromMSecsSinceEpoch(minute.startMs).toLocalTime().time();
        for (const Side s : {Side::Lan, Side::Remote, Side::Provider})
            minute.side(s) = figures(s, wall.hour(), wall.minute());
        w.minutes.append(minute);
    }
    return w;
}

// A day from local midnight: the LAN clean at 1 ms, Remote as remote says.
LoadedWatch day(int month, int dayOfMonth,
                const std::function<MinuteSideFigures(int hour, int minute)>& remote,
                const std::function<MinuteSideFigures(int hour, int minute)>& lan = {})
{
    return watch(local(month, dayOfMonth, 0, 0), 24 * 60, [&](Side s, int hour, int minute) {
        if (s == Side::Remote)
            return remote(hour, minute);
        if (s == Side::Lan)
            return lan ? lan(hour, minute) : side(kPerMinute, 0, 1.0);
        return MinuteSideFigures();
    });
}

MinuteSideFigures remoteOnly(Side s, int, int)
{
    return s == Side::Remote ? side(kPerMinute, 0, 20.0) : MinuteSideFigures();
}

// A kept test: its listed Remote figures and the count its figures hold.
HistoryEntry test(const QDateTime& start, int sent, double lossPercent, double medianMs,
                  const QJsonObject& provider = {})
{
    static qint64 nextId = 1;
    HistoryEntry e;
    e.id = nextId++;
    e.started = start.toUTC();
    e.level = QStringLiteral("fast");
    e.remoteLossPercent = lossPercent;
    e.remoteMedianMs = medianMs;
    QJsonObject figures{{QStringLiteral("remote"), QJsonObject{{QStringLiteral("sent"), sent}}},
                        {QStringLiteral("lan"), QJsonObject{{QStringLiteral("sent"), 0}}},
                        {QStringLiteral("lanTested"), false},
                        {QStringLiteral("providerTested"), !provider.isEmpty()}};
    if (!provider.isEmpty())
        figures.insert(QStringLiteral("provider"), provider);
    e.figures = QJsonDocument(figures).toJson(QJsonDocument::Compact);
    return e;
}

QString figuresText(const QString& label, const TimeOfDayFigures& f)
{
    return QStringLiteral("%1 %2/%3 %4")
        .arg(label)
        .arg(f.requests)
        .arg(f.losses)
        .arg(f.medianMs ? QString::number(*f.medianMs) : QStringLiteral("-"));
}

// The hours with data, "20h 3600/180 40" (requests/losses median), in order of the hour.
QString hoursText(const TimeOfDayProfile& profile, Side s)
{
    QStringList parts;
    for (int h = 0; h < kHoursOfDay; ++h) {
        if (!profile.hour(s, h).isEmpty())
            parts.append(figuresText(QStringLiteral("%1h").arg(h), profile.hour(s, h)));
    }
    return parts.join(QStringLiteral("; "));
}

QString weekdaysText(const TimeOfDayProfile& profile, Side s)
{
    QStringList parts;
    for (int d = 0; d < kWeekdays; ++d) {
        if (!profile.weekday(s, d).isEmpty())
            parts.append(figuresText(weekdayText(d), profile.weekday(s, d)));
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

Q_DECLARE_METATYPE(QList<HistoryEntry>)
Q_DECLARE_METATYPE(QList<LoadedWatch>)

class TestTimeOfDay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void profile_data();
    void profile();
    void sentence_data();
    void sentence();
};

void TestTimeOfDay::initTestCase()
{
    // A zone an hour or two from UTC with daylight saving time: a minute placed by UTC would
    // land in another hour, and near midnight on another day.
    qputenv("TZ", "Europe/Rome");
    tzset();
    QCOMPARE(local(12, 14, 0, 0).offsetFromUtc(), 3600);
    QCOMPARE(local(7, 14, 0, 0).offsetFromUtc(), 7200);
}

void TestTimeOfDay::profile_data()
{
    QTest::addColumn<QList<HistoryEntry>>("tests");
    QTest::addColumn<QList<LoadedWatch>>("watches");
    QTest::addColumn<QDateTime>("since"); // invalid: all
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("weekdays");
    QTest::addColumn<QString>("counted"); // tests/watches/minutes

    // Monday 18:00 to midnight, three evening hours losing 3 of 60 at twice the round trip.
    const LoadedWatch evening = watch(local(12, 14, 18, 0), 6 * 60, [](Side s, int hour, int) {
        const bool bad = hour >= 20 && hour < 23;
        if (s == Side::Remote)
            return side(kPerMinute, bad ? 3 : 0, bad ? 40.0 : 20.0);
        return s == Side::Lan ? side(kPerMinute, 0, 1.0) : MinuteSideFigures();
    });
    QTest::newRow("a watch's evening minutes lose more")
        << QList<HistoryEntry>() << QList<LoadedWatch>{evening} << QDateTime() << int(Side::Remote)
        << "18h 3600/0 20; 19h 3600/0 20; 20h 3600/180 40; 21h 3600/180 40; 22h 3600/180 40; "
           "23h 3600/0 20"
        // 10800 replies at 20 ms against 10260 at 40: the lower weighted median is 20.
        << "Mon 21600/540 20"
        << "0/1/360";
    QTest::newRow("the LAN of that watch, clean")
        << QList<HistoryEntry>() << QList<LoadedWatch>{evening} << QDateTime() << int(Side::Lan)
        << "18h 3600/0 1; 19h 3600/0 1; 20h 3600/0 1; 21h 3600/0 1; 22h 3600/0 1; 23h 3600/0 1"
        << "Mon 21600/0 1"
        << "0/1/360";
    QTest::newRow("a side never pinged stays empty")
        << QList<HistoryEntry>() << QList<LoadedWatch>{evening} << QDateTime()
        << int(Side::Provider) << ""
        << ""
        << "0/1/360";

    // 300 replies at 20 ms from the watch, 490 at 50 ms from the test.
    QTest::newRow("a test and a watch in the same hour combine")
        << QList<HistoryEntry>{test(local(12, 15, 21, 30), 500, 2.0, 50.0)}
        << QList<LoadedWatch>{watch(local(12, 15, 21, 0), 5, remoteOnly)} << QDateTime()
        << int(Side::Remote) << "21h 800/10 50"
        << "Tue 800/10 50"
        << "1/1/5";
    QTest::newRow("tests are weighed by their pings")
        << QList<HistoryEntry>{test(local(12, 16, 9, 5), 10, 50.0, 100.0),
                               test(local(12, 16, 9, 40), 1000, 1.0, 20.0)}
        << QList<LoadedWatch>() << QDateTime() << int(Side::Remote) << "9h 1010/15 20"
        << "Wed 1010/15 20"
        << "2/0/0";
    QJsonObject hop{{QStringLiteral("sent"), 100},
                    {QStringLiteral("lossPercent"), 5.0},
                    {QStringLiteral("median"), 12.5}};
    QTest::newRow("a test's provider hop from its figures")
        << QList<HistoryEntry>{test(local(12, 17, 10, 0), 100, 0.0, 20.0, hop)}
        << QList<LoadedWatch>() << QDateTime() << int(Side::Provider) << "10h 100/5 12.5"
        << "Thu 100/5 12.5"
        << "1/0/0";

    // 23:58 on Sunday is 22:58 UTC: by UTC all four minutes would be Sunday's.
    QTest::newRow("minutes around midnight go to their own day")
        << QList<HistoryEntry>() << QList<LoadedWatch>{watch(local(12, 13, 23, 58), 4, remoteOnly)}
        << QDateTime() << int(Side::Remote) << "0h 120/0 20; 23h 120/0 20"
        << "Mon 120/0 20; Sun 120/0 20"
        << "0/1/4";
    QTest::newRow("the clocks going forward skip an hour")
        << QList<HistoryEntry>() << QList<LoadedWatch>{watch(local(3, 29, 1, 58), 4, remoteOnly)}
        << QDateTime() << int(Side::Remote) << "1h 120/0 20; 3h 120/0 20"
        << "Sun 240/0 20"
        << "0/1/4";
    // 00:58 UTC is 02:58 summer time; two minutes later it is 02:00 again.
    QTest::newRow("the clocks going back repeat an hour")
        << QList<HistoryEntry>()
        << QList<LoadedWatch>{watch(QDateTime(QDate(2026, 10, 25), QTime(0, 58), QTimeZone::utc()),
                                    4, remoteOnly)}
        << QDateTime() << int(Side::Remote) << "2h 240/0 20"
        << "Sun 240/0 20"
        << "0/1/4";
    QTest::newRow("only what began in the period counts")
        << QList<HistoryEntry>{test(local(12, 18, 17, 0), 100, 10.0, 90.0),
                               test(local(12, 18, 18, 30), 100, 0.0, 20.0)}
        << QList<LoadedWatch>{watch(local(12, 18, 18, 0), 10, remoteOnly)} << local(12, 18, 18, 5)
        << int(Side::Remote) << "18h 400/0 20"
        << "Fri 400/0 20"
        << "1/1/5";
}

void TestTimeOfDay::profile()
{
    QFETCH(QList<HistoryEntry>, tests);
    QFETCH(QList<LoadedWatch>, watches);
    QFETCH(QDateTime, since);
    QFETCH(int, side);
    QFETCH(QString, hours);
    QFETCH(QString, weekdays);
    QFETCH(QString, counted);

    const TimeOfDayProfile profile = timeOfDayProfile(
        tests, watches, since.isValid() ? std::optional<QDateTime>(since) : std::nullopt);
    QCOMPARE(hoursText(profile, Side(side)), hours);
    QCOMPARE(weekdaysText(profile, Side(side)), weekdays);
    QCOMPARE(
        QStringLiteral("%1/%2/%3").arg(profile.tests).arg(profile.watches).arg(profile.minutes),
        counted);
    QCOMPARE(profile.hasSide(Side(side)), !hours.isEmpty());
}

void TestTimeOfDay::sentence_data()
{
    QTest::addColumn<QList<HistoryEntry>>("tests");
    QTest::addColumn<QList<LoadedWatch>>("watches");
    QTest::addColumn<QString>("sentence");

    // The rest of the day loses 6 of 3600 an hour.
    const auto background = [](int minute) { return minute % 10 == 0 ? 1 : 0; };
    QTest::newRow("evening losses stand out")
        << QList<HistoryEntry>()
        << QList<LoadedWatch>{day(
               12, 14,
               [&](int hour, int minute) {
                   return side(kPerMinute, hour >= 20 && hour < 23 ? 3 : background(minute), 20.0);
               })}
        << "Remote loses most from 20:00 to 23:00: 5.0% against 0.2% the rest of the day.";
    QTest::newRow("a stretch across midnight")
        << QList<HistoryEntry>()
        << QList<LoadedWatch>{day(
               12, 14,
               [&](int hour, int minute) {
                   return side(kPerMinute, hour >= 22 || hour < 2 ? 3 : background(minute), 20.0);
               })}
        << "Remote loses most from 22:00 to 02:00: 5.0% against 0.2% the rest of the day.";
    QTest::newRow("slow evenings without loss")
        << QList<HistoryEntry>()
        << QList<LoadedWatch>{day(12, 14,
                                  [](int hour, int) {
                                      return side(kPerMinute, 0,
                                                  hour >= 19 && hour < 22 ? 60.0 : 20.0);
                                  })}
        << "Remote is slowest from 19:00 to 22:00: median 60.0 ms against 20.0 ms the rest of "
           "the day.";
    // 4% in the evening against 2.5%: above by more than a point, but not twice as much.
    QTest::newRow("a loss not twice the rest's")
        << QList<HistoryEntry>()
        << QList<LoadedWatch>{day(
               12, 14,
               [](int hour, int minute) {
                   const bool evening = hour >= 20 && hour < 23;
                   return side(kPerMinute, evening ? (minute < 48 ? 3 : 0) : (minute < 45 ? 2 : 0),
                               20.0);
               })}
        << "No hour of the day stands out: Remote loses 2.7% at a median of 20.0 ms over the "
           "period.";
    // 5 of 10 lost at 21:00 is 50%, but ten pings prove nothing.
    QList<HistoryEntry> fewPings{test(local(12, 14, 21, 0), 10, 50.0, 20.0)};
    for (const int hour : {8, 10, 12, 14, 16})
        fewPings.append(test(local(12, 14, hour, 0), 100, 0.0, 20.0));
    QTest::newRow("a short test proves nothing")
        << fewPings << QList<LoadedWatch>()
        << "No hour of the day stands out: Remote loses 1.0% at a median of 20.0 ms over the "
           "period.";
    // The Remote side loses what the LAN loses, no more: the LAN is named.
    const auto wifi = [](int hour, int) {
        return side(kPerMinute, hour >= 20 && hour < 23 ? 3 : 0, 20.0);
    };
    QTest::newRow("the LAN named when Remote loses no more than it")
        << QList<HistoryEntry>() << QList<LoadedWatch>{day(12, 14, wifi, wifi)}
        << "LAN loses most from 20:00 to 23:00: 5.0% against 0.0% the rest of the day.";
    QTest::newRow("nothing kept") << QList<HistoryEntry>() << QList<LoadedWatch>()
                                  << "No test or watch in this period.";
}

void TestTimeOfDay::sentence()
{
    QFETCH(QList<HistoryEntry>, tests);
    QFETCH(QList<LoadedWatch>, watches);
    QFETCH(QString, sentence);
    QCOMPARE(timeOfDaySentence(timeOfDayProfile(tests, watches)), sentence);
}

QTEST_GUILESS_MAIN(TestTimeOfDay)
#include "tst_timeofday.moc"

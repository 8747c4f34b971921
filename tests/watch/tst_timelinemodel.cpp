// The timeline both fronts draw: ticks on whole local steps in one format whatever the span,
// none on a time that summer time skips, and loss marks that never hide a loss.
#include "watch/TimelineModel.h"

#include <QDateTime>
#include <QtTest>

#include <ctime>

namespace {

// Labels as wide as a fixed-width font would make them: six units a character.
double textWidth(const QString& text)
{
    return 6.0 * double(text.size());
}

constexpr double kSpacing = 18;

qint64 local(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

} // namespace

class TestTimelineModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void ticks_data();
    void ticks();
    void lossMarks();
};

void TestTimelineModel::initTestCase()
{
    // A zone with summer time: its spring night has no 02:00.
    qputenv("TZ", "Europe/Rome");
    tzset();
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(local(12, 14, 0)).offsetFromUtc(), 3600);
}

void TestTimelineModel::ticks_data()
{
    QTest::addColumn<qint64>("fromMs");
    QTest::addColumn<qint64>("toMs");
    QTest::addColumn<double>("width");
    QTest::addColumn<qint64>("stepMinutes");
    QTest::addColumn<QStringList>("labels"); // the first few
    QTest::addColumn<QStringList>("dates");  // of those
    QTest::newRow("an evening") << local(12, 14, 18) << local(12, 14, 23) << 1000.0 << qint64(15)
                                << QStringList{"18:00", "18:15", "18:30"}
                                << QStringList{"Mon 14 Dec", "", ""};
    QTest::newRow("across midnight")
        << local(12, 14, 22) << local(12, 15, 2) << 300.0 << qint64(60)
        << QStringList{"22:00", "23:00", "00:00", "01:00"}
        << QStringList{"Mon 14 Dec", "", "Tue 15 Dec", ""};
    QTest::newRow("a week") << local(12, 14, 0) << local(12, 21, 0) << 1000.0 << qint64(720)
                            << QStringList{"00:00", "12:00", "00:00"}
                            << QStringList{"Mon 14 Dec", "", "Tue 15 Dec"};
    // A day's name over its middle, the day before the first midnight too.
    QTest::newRow("days") << local(12, 14, 6) << local(12, 24, 0) << 800.0 << qint64(1440)
                          << QStringList{"Mon 14 Dec", "Tue 15 Dec", "Wed 16 Dec"}
                          << QStringList{"", "", ""};
    // Weeks from Mondays.
    QTest::newRow("two months") << local(10, 1, 0) << local(12, 1, 0) << 900.0 << qint64(7 * 1440)
                                << QStringList{"Mon 5 Oct", "Mon 12 Oct"} << QStringList{"", ""};
    // The night the clocks go forward: no 02:00, every label on its hour.
    QTest::newRow("summer time") << local(3, 29, 0) << local(3, 29, 5) << 600.0 << qint64(30)
                                 << QStringList{"00:00", "00:30", "01:00", "01:30", "03:00"}
                                 << QStringList{"Sun 29 Mar", "", "", "", ""};
}

void TestTimelineModel::ticks()
{
    QFETCH(qint64, fromMs);
    QFETCH(qint64, toMs);
    QFETCH(double, width);
    QFETCH(qint64, stepMinutes);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, dates);
    const TimelineTicks ticks = timelineTicks(fromMs, toMs, width, textWidth, kSpacing);
    QCOMPARE(ticks.stepMinutes, stepMinutes);
    QVERIFY(ticks.ticks.size() >= labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QCOMPARE(ticks.ticks.at(i).label, labels.at(i));
        QCOMPARE(ticks.ticks.at(i).date, dates.at(i));
    }
    // Labels fit side by side; every tick within the span on a whole local step.
    const double unitsPerMs = width / double(toMs - fromMs);
    for (qsizetype i = 0; i < ticks.ticks.size(); ++i) {
        const TimelineTick& tick = ticks.ticks.at(i);
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(tick.ms);
        if (tick.line)
            QVERIFY(tick.ms >= fromMs && tick.ms <= toMs);
        QCOMPARE(at.time().second(), 0);
        QCOMPARE((at.time().hour() * 60 + at.time().minute()) % std::min<qint64>(stepMinutes, 1440), 0);
        if (i > 0)
            QVERIFY(double(tick.labelMs - ticks.ticks.at(i - 1).labelMs) * unitsPerMs >=
                    textWidth(tick.label) + kSpacing - 1e-6);
    }
}

void TestTimelineModel::lossMarks()
{
    TimelineColumn column;
    column.requests = 600; // ten minutes
    QCOMPARE(column.lossMark(), 0.0);
    // One lost ping in ten minutes still shows.
    column.losses = 1;
    QVERIFY(column.lossMark() >= kSmallestLossMark && column.lossMark() < kSmallestLossMark + 0.02);
    column.losses = 30;
    QVERIFY(column.lossMark() > kSmallestLossMark && column.lossMark() < 1.0);
    // A minute without a reply among ten fills its column's mark.
    column.losses = 60;
    QCOMPARE(column.lossMark(), 1.0);
    QCOMPARE(column.lossShare(), 0.1);
}

QTEST_MAIN(TestTimelineModel)
#include "tst_timelinemodel.moc"

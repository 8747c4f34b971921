// One way to say how long something lasted, for the window, the history, the report and the
// terminal: each unit cut down, never rounded up, two units at most.

#include "core/DurationText.h"

#include <QTest>

class TestDurationText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cutDown_data();
    void cutDown();
};

// The rows sit on both sides of each change of unit, one millisecond apart where it matters: h - 1
// still reads "59 min", h reads "1 h 0 min".
void TestDurationText::cutDown_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    constexpr qint64 s = 1000;
    constexpr qint64 min = 60 * s;
    constexpr qint64 h = 60 * min;
    constexpr qint64 d = 24 * h;
    QTest::newRow("negative, a clock set back") << -5 * s << QStringLiteral("0 s");
    // The cast is needed because a row value must have exactly the type of its column, and a bare
    // 0 is an int.
    QTest::newRow("nothing") << qint64(0) << QStringLiteral("0 s");
    QTest::newRow("under a second") << qint64(999) << QStringLiteral("0 s");
    QTest::newRow("seconds") << 42 * s + 700 << QStringLiteral("42 s");
    QTest::newRow("a second short of a minute") << 59 * s + 999 << QStringLiteral("59 s");
    QTest::newRow("a minute") << min << QStringLiteral("1 min");
    // Minutes stand alone: 179 s gives "2 min", without the 59 s.
    QTest::newRow("seconds beyond minutes are cut") << 2 * min + 59 * s << QStringLiteral("2 min");
    QTest::newRow("just short of an hour") << h - 1 << QStringLiteral("59 min");
    // From an hour up the second unit is written even when it is zero.
    QTest::newRow("an hour says its minutes") << h << QStringLiteral("1 h 0 min");
    QTest::newRow("hours and minutes") << 3 * h + 41 * min + 59 * s
                                       << QStringLiteral("3 h 41 min");
    QTest::newRow("just short of a day") << d - 1 << QStringLiteral("23 h 59 min");
    QTest::newRow("a day says its hours") << d << QStringLiteral("1 d 0 h");
    // The 59 minutes would be a third unit, so they are dropped and do not round 5 h up to 6.
    QTest::newRow("a week and a bit") << 7 * d + 5 * h + 59 * min << QStringLiteral("7 d 5 h");
}

void TestDurationText::cutDown()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(durationText(ms), text);
}

QTEST_GUILESS_MAIN(TestDurationText)
#include "tst_durationtext.moc"

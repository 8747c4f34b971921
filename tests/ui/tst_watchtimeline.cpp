#include "ui/PlainToolTip.h"
#include "ui/WatchTimeline.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr QSize kSize(1000, 360);

using Side = WatchSide;

// Midnight at the start of an ordinary December day, local time.
qint64 dayStart()
{
    return QDateTime(QDate(2026, 12, 14), QTime(0, 0)).toMSecsSinceEpoch();
}

qint64 at(int hour, int minute)
{
    return dayStart() + hour * kHour + minute * kMinute;
}

MinuteSideFigures figures(double median, double p5, double p95, qint64 losses = 0,
                          qint64 requests = 60)
{
    MinuteSideFigures f;
    f.requests = requests;
    f.losses = losses;
    if (losses < requests) {
        f.medianMs = median;
        f.p5Ms = p5;
        f.p95Ms = p95;
        f.minMs = p5 * 0.9;
        f.maxMs = p95 * 1.2;
    }
    return f;
}

WatchMinute minuteAt(qint64 startMs, const MinuteSideFigures& lan, const MinuteSideFigures& remote)
{
    WatchMinute m;
    m.startMs = startMs;
    m.side(Side::Lan) = lan;
    m.side(Side::Remote) = remote;
    return m;
}

struct Watch {
    QList<WatchMinute> minutes;
    QList<WatchEpisode> episodes;
    QList<WatchGap> gaps;
    QList<NetworkChange> changes;

    void showIn(WatchTimeline& timeline) const
    {
        timeline.setWatch(minutes, episodes, gaps, changes);
    }
};

// An evening from 18:00 to 23:30: the Remote side loses pings for half an hour from 20:10,
// the computer sleeps from 21:30 to 22:00, the gateway changes at 22:45 and the minute of
// 23:10 is missing. A few minutes have exact figures for the tooltip.
Watch evening(bool withHop)
{
    Watch w;
    QRandomGenerator random(7);
    for (qint64 t = at(18, 0); t < at(23, 30); t += kMinute) {
        if ((t >= at(21, 30) && t < at(22, 0)) || t == at(23, 10))
            continue;
        const double evening = t > at(19, 30) && t < at(21, 0) ? 8.0 : 0.0;
        const double lan = 1.0 + random.bounded(0.4);
        const double remote = 20.0 + evening + random.bounded(3.0);
        const qint64 lost = t >= at(20, 10) && t < at(20, 40) ? 3 + random.bounded(10) : 0;
        WatchMinute m = minuteAt(t, figures(lan, lan * 0.7, lan * 1.8),
                                 figures(remote, remote * 0.85, remote * 1.6, lost));
        if (withHop) {
            const double hop = 8.0 + evening / 2 + random.bounded(1.5);
            m.side(Side::Provider) = figures(hop, hop * 0.8, hop * 1.7);
        }
        w.minutes.append(m);
    }
    const auto exact = [&w](qint64 t, const MinuteSideFigures& remote) {
        for (WatchMinute& m : w.minutes) {
            if (m.startMs == t) {
                m.side(Side::Lan) = figures(1.2, 0.9, 2.0);
                m.side(Side::Remote) = remote;
            }
        }
    };
    exact(at(19, 0), figures(21.4, 18.0, 35.2));
    exact(at(19, 20), figures(21.4, 18.0, 35.2, 2));
    exact(at(20, 20), figures(30.0, 22.5, 61.0, 6));
    exact(at(20, 25), figures(0, 0, 0, 60));
    exact(at(20, 30), figures(21.0, 18.0, 30.0, 1));
    exact(at(22, 45), figures(19.5, 18.2, 24.0));

    WatchEpisode episode;
    episode.startMs = at(20, 10);
    episode.endMs = at(20, 40);
    episode.kind = VerdictKind::RemoteLoss;
    episode.sentence = QStringLiteral("The remote host loses 10% of pings.");
    w.episodes.append(episode);
    w.gaps.append({at(21, 30), at(22, 0), GapReason::Slept});
    w.changes.append({at(22, 45), QStringLiteral("192.168.1.1"), QStringLiteral("192.168.1.254")});
    return w;
}

// A week of minutes on three sides from a Monday: slower evenings, an evening of Remote
// losses each day, a sleep on Wednesday night, a gateway change on Friday, a single lost
// LAN request on Thursday at 10:00 and a Remote minute without a reply on Saturday at 04:00.
Watch week()
{
    Watch w;
    QRandomGenerator random(11);
    const qint64 start = dayStart();
    for (qint64 t = start; t < start + 7 * kDay; t += kMinute) {
        const qint64 ofDay = (t - start) % kDay;
        if (t >= start + 2 * kDay + 23 * kHour && t < start + 3 * kDay + 1 * kHour)
            continue;
        const double evening = ofDay > 19 * kHour && ofDay < 23 * kHour ? 15.0 : 0.0;
        const double lan = 1.0 + random.bounded(0.6);
        const double remote = 18.0 + evening + random.bounded(4.0);
        const double hop = 7.0 + evening / 3 + random.bounded(2.0);
        const bool troubled = ofDay >= 20 * kHour && ofDay < 20 * kHour + 40 * kMinute;
        const qint64 lost = troubled ? random.bounded(2, 30) : 0;
        WatchMinute m = minuteAt(t, figures(lan, lan * 0.7, lan * 2.0),
                                 figures(remote, remote * 0.85, remote * 1.7, lost));
        m.side(Side::Provider) = figures(hop, hop * 0.8, hop * 1.9);
        // A rare spike the value axis must not follow.
        if (random.bounded(2000) == 0)
            m.side(Side::Remote).p95Ms = 900.0;
        w.minutes.append(m);
        if (troubled && ofDay == 20 * kHour) {
            WatchEpisode e;
            e.startMs = t;
            e.endMs = t + 40 * kMinute;
            e.kind = VerdictKind::RemoteLoss;
            e.sentence = QStringLiteral("The remote host loses pings.");
            w.episodes.append(e);
        }
    }
    for (WatchMinute& m : w.minutes) {
        if (m.startMs == start + 3 * kDay + 10 * kHour)
            m.side(Side::Lan).losses = 1;
        if (m.startMs == start + 5 * kDay + 4 * kHour)
            m.side(Side::Remote) = figures(0, 0, 0, 60);
    }
    w.gaps.append({start + 2 * kDay + 23 * kHour, start + 3 * kDay + 1 * kHour, GapReason::Slept});
    w.changes.append(
        {start + 4 * kDay + 9 * kHour, QStringLiteral("192.168.1.1"), QStringLiteral("10.0.0.1")});
    return w;
}

QString hhmm(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm"));
}

// A point over the middle of the plot at the middle of a minute.
QPoint over(const WatchTimeline& timeline, qint64 minuteStartMs)
{
    return {timeline.xOf(minuteStartMs + kMinute / 2), timeline.height() / 2};
}

void saveScreenshot(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(VANTREL_SCREENSHOTS);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(image.save(folder + QLatin1Char('/') + name));
}

void wheel(WatchTimeline& timeline, const QPoint& point, int notches)
{
    QWheelEvent event(point, timeline.mapToGlobal(point), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&timeline, &event);
}

void drag(WatchTimeline& timeline, const QPoint& from, const QPoint& to)
{
    QTest::mousePress(&timeline, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, timeline.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&timeline, &move);
    QTest::mouseRelease(&timeline, Qt::LeftButton, {}, to);
}

// The first moment shown in a pixel column: where the pointer at that column is.
qint64 timeAtPixel(const WatchTimeline& timeline, int x)
{
    qint64 low = timeline.shownFromMs();
    qint64 high = timeline.shownToMs();
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        if (timeline.xOf(middle) >= x)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

QWidget* shownToolTip()
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    }
    return nullptr;
}

bool isGrey(QRgb pixel)
{
    return std::abs(qRed(pixel) - qGreen(pixel)) < 16 &&
           std::abs(qGreen(pixel) - qBlue(pixel)) < 16;
}

bool isLineColour(QRgb pixel)
{
    return qBlue(pixel) > qRed(pixel) + 60 || qGreen(pixel) > qRed(pixel) + 60;
}

// The loss marks' red, however translucent; not the orange of the provider's hop.
bool isLossRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 140 && std::abs(qGreen(pixel) - qBlue(pixel)) < 20;
}

// The minute starts of each piece of a line: (first, last) per piece.
QList<QPair<qint64, qint64>> pieceBounds(const QList<QList<TimelineColumn>>& pieces)
{
    QList<QPair<qint64, qint64>> bounds;
    for (const QList<TimelineColumn>& piece : pieces)
        bounds.append({piece.first().firstMs, piece.last().lastMs});
    return bounds;
}

} // namespace

class WatchTimelineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toolTipText_data();
    void toolTipText();
    void toolTipOfALongSpanNamesTheDay();
    void toolTipFollowsTheRealPointer();
    void lineBreaksAtGapsAndMissingMinutes();
    void renderedLineNeverCrossesAGap();
    void wheelZoomKeepsThePointUnderThePointer();
    void dragPansAndDoubleClickShowsAll();
    void showAllAndAGrowingWatch();
    void openMinutesGiveWayAsTheyClose();
    void weekRendersWithEveryLossVisible();
    void eveningScreenshot();
    void darkPaletteKeepsTheSidesColours();
};

void WatchTimelineTest::toolTipText_data()
{
    QTest::addColumn<qint64>("minute");
    QTest::addColumn<int>("xOffset");
    QTest::addColumn<QString>("expected");

    const QString lan = QStringLiteral("LAN: median 1.2 ms (0.9-2.0 ms), 0 of 60 lost\n");
    QTest::newRow("figures") << at(19, 0) << 0
                             << QStringLiteral("19:00\n") + lan +
                                    QStringLiteral(
                                        "Remote: median 21.4 ms (18.0-35.2 ms), 0 of 60 lost");
    QTest::newRow("losses") << at(19, 20) << 0
                            << QStringLiteral("19:20\n") + lan +
                                   QStringLiteral(
                                       "Remote: median 21.4 ms (18.0-35.2 ms), 2 of 60 lost");
    const QString episode =
        QStringLiteral("\nTrouble 20:10-20:40: The remote host loses 10% of pings.");
    QTest::newRow("episode") << at(20, 20) << 0
                             << QStringLiteral("20:20\n") + lan +
                                    QStringLiteral(
                                        "Remote: median 30.0 ms (22.5-61.0 ms), 6 of 60 lost") +
                                    episode;
    QTest::newRow("all lost") << at(20, 25) << 0
                              << QStringLiteral("20:25\n") + lan +
                                     QStringLiteral("Remote: no reply, 60 of 60 lost") + episode;
    // A minute inside the episode that lost one ping in 60 had no trouble of its own.
    QTest::newRow("clean minute inside an episode")
        << at(20, 30) << 0
        << QStringLiteral("20:30\n") + lan +
               QStringLiteral("Remote: median 21.0 ms (18.0-30.0 ms), 1 of 60 lost");
    QTest::newRow("gap") << at(21, 45) << 0 << QStringLiteral("Computer asleep 21:30-22:00");
    QTest::newRow("network change")
        << at(22, 45) << 0
        << QStringLiteral("22:45\n") + lan +
               QStringLiteral("Remote: median 19.5 ms (18.2-24.0 ms), 0 of 60 lost\n"
                              "Gateway changed from 192.168.1.1 to 192.168.1.254 at 22:45");
    QTest::newRow("missing minute") << at(23, 10) << 0 << QString();
    QTest::newRow("left of the plot") << at(18, 0) << -12 << QString();
}

void WatchTimelineTest::toolTipText()
{
    QFETCH(qint64, minute);
    QFETCH(int, xOffset);
    QFETCH(QString, expected);
    WatchTimeline timeline;
    timeline.resize(kSize);
    evening(false).showIn(timeline);
    timeline.zoomTo(at(18, 0), at(23, 30));
    QCOMPARE(timeline.shownFromMs(), at(18, 0));
    QCOMPARE(timeline.shownToMs(), at(23, 30));
    const QPoint point = over(timeline, minute) + QPoint(xOffset, 0);
    QCOMPARE(timeline.toolTipTextAt(point), expected);
}

void WatchTimelineTest::toolTipOfALongSpanNamesTheDay()
{
    WatchTimeline timeline;
    timeline.resize(kSize);
    week().showIn(timeline);
    // A week in a thousand pixels: the pointer names the minutes of its column, dated.
    const qint64 thursday = dayStart() + 3 * kDay + 10 * kHour;
    const QString text = timeline.toolTipTextAt(over(timeline, thursday));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    const QString day =
        QDateTime::fromMSecsSinceEpoch(thursday).toString(QStringLiteral("ddd d MMM"));
    QVERIFY2(QRegularExpression(QStringLiteral("^") + day +
                                QStringLiteral(" \\d\\d:\\d\\d-\\d\\d:\\d\\d$"))
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    // The lost LAN request of that minute is in its column's figures.
    QVERIFY2(QRegularExpression(
                 QStringLiteral(
                     "^LAN: median \\d+\\.\\d ms \\(\\d+\\.\\d-\\d+\\.\\d ms\\), 1 of \\d+ lost$"))
                 .match(lines[1])
                 .hasMatch(),
             qPrintable(lines[1]));
    QVERIFY(lines[2].startsWith(QStringLiteral("Remote: median ")));
    QVERIFY(lines[3].startsWith(QStringLiteral("Provider hop: median ")));
}

void WatchTimelineTest::toolTipFollowsTheRealPointer()
{
    WatchTimeline timeline;
    timeline.resize(kSize);
    evening(true).showIn(timeline);
    timeline.zoomTo(at(18, 0), at(23, 30));
    timeline.show();
    QVERIFY(QTest::qWaitForWindowExposed(&timeline));
    timeline.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&timeline));

    const QPoint minute = over(timeline, at(19, 20));
    QTest::mouseMove(&timeline, minute);
    QTRY_VERIFY_WITH_TIMEOUT(shownToolTip() != nullptr, 3000);
    // Shown as plain text, whatever a kept sentence or a gateway's name holds.
    QCOMPARE(QToolTip::text(), plainToolTip(timeline.toolTipTextAt(minute)));
    QVERIFY(timeline.toolTipTextAt(minute).startsWith(QStringLiteral("19:20\nLAN: median 1.2 ms")));
    QTest::qWait(200);
    QVERIFY(QToolTip::isVisible());

    // Where the user sees it.
    QImage shot = timeline.grab().toImage();
    {
        QWidget* tip = shownToolTip();
        QPainter painter(&shot);
        painter.drawPixmap(timeline.mapFromGlobal(tip->pos()), tip->grab());
    }
    saveScreenshot(shot, QStringLiteral("watch-timeline-tooltip.png"));

    // On over the sleep, then off the plot.
    QTest::mouseMove(&timeline, over(timeline, at(21, 45)));
    QTRY_COMPARE(QToolTip::text(), plainToolTip(QStringLiteral("Computer asleep 21:30-22:00")));
    QTest::mouseMove(&timeline, QPoint(4, 4));
    QTRY_VERIFY(shownToolTip() == nullptr);
}

void WatchTimelineTest::lineBreaksAtGapsAndMissingMinutes()
{
    // An hour of minutes: 20 has no reply, 35-44 are a gap without pings, 50 is missing,
    // and a 20 s sleep falls into minute 10.
    const qint64 start = at(12, 0);
    QList<WatchMinute> minutes;
    for (int i = 0; i < 60; ++i) {
        if ((i >= 35 && i < 45) || i == 50)
            continue;
        minutes.append(minuteAt(start + i * kMinute, figures(1.0, 0.8, 2.0),
                                figures(20.0, 18.0, 30.0, i == 20 ? 60 : 0)));
    }
    const QList<WatchGap> gaps{
        {start + 35 * kMinute, start + 45 * kMinute, GapReason::NoPings},
        {start + 10 * kMinute + 10'000, start + 10 * kMinute + 30'000, GapReason::Slept}};
    const auto m = [start](int i) { return start + i * kMinute; };
    const QList<QPair<qint64, qint64>> remote{
        {m(0), m(9)}, {m(10), m(19)}, {m(21), m(34)}, {m(45), m(49)}, {m(51), m(59)}};
    const QList<QPair<qint64, qint64>> lan{
        {m(0), m(9)}, {m(10), m(34)}, {m(45), m(49)}, {m(51), m(59)}};

    // A column per minute, then three minutes to a column: the same pieces.
    for (int width : {600, 20}) {
        const QList<QList<TimelineColumn>> remoteLine =
            timelineLine(minutes, gaps, Side::Remote, start, start + kHour, width);
        QCOMPARE(pieceBounds(remoteLine), remote);
        QCOMPARE(pieceBounds(timelineLine(minutes, gaps, Side::Lan, start, start + kHour, width)),
                 lan);
        for (const QList<TimelineColumn>& piece : remoteLine) {
            for (qsizetype i = 1; i < piece.size(); ++i)
                QVERIFY(piece[i].column > piece[i - 1].column);
        }
    }
    QVERIFY(timelineLine(minutes, gaps, Side::Provider, start, start + kHour, 600).isEmpty());

    // Reduced: medians of medians, the lowest p5, the highest p95, the losses summed.
    QList<WatchMinute> three;
    three.append(minuteAt(start, figures(1.0, 0.5, 2.0), figures(10.0, 9.0, 12.0, 1)));
    three.append(minuteAt(start + kMinute, figures(3.0, 1.0, 9.0), figures(30.0, 20.0, 40.0)));
    three.append(minuteAt(start + 2 * kMinute, figures(2.0, 0.7, 4.0), figures(0, 0, 0, 60)));
    const QList<TimelineColumn> lanColumns =
        timelineColumns(three, Side::Lan, start, start + 30 * kMinute, 10);
    QCOMPARE(lanColumns.size(), 1);
    QCOMPARE(lanColumns[0].medianMs, std::optional<double>(2.0));
    QCOMPARE(lanColumns[0].p5Ms, std::optional<double>(0.5));
    QCOMPARE(lanColumns[0].p95Ms, std::optional<double>(9.0));
    const QList<TimelineColumn> remoteColumns =
        timelineColumns(three, Side::Remote, start, start + 30 * kMinute, 10);
    QCOMPARE(remoteColumns.size(), 1);
    QCOMPARE(remoteColumns[0].requests, 180);
    QCOMPARE(remoteColumns[0].losses, 61);
    QCOMPARE(remoteColumns[0].worstLossShare, 1.0);
    QCOMPARE(remoteColumns[0].medianMs, std::optional<double>(20.0));
}

void WatchTimelineTest::renderedLineNeverCrossesAGap()
{
    WatchTimeline timeline;
    timeline.resize(kSize);
    evening(true).showIn(timeline);
    timeline.zoomTo(at(18, 0), at(23, 30));
    const QImage image = timeline.grab().toImage();
    const int top = timeline.height() / 10;
    const int bottom = timeline.height() * 6 / 10;
    const auto lineIn = [&](int x) {
        for (int y = top; y < bottom; ++y) {
            if (isLineColour(image.pixel(x, y)))
                return true;
        }
        return false;
    };
    // Lines on both sides of the sleep...
    QVERIFY(lineIn(timeline.xOf(at(21, 25))));
    QVERIFY(lineIn(timeline.xOf(at(22, 5))));
    // ... and only grey across it, from its second pixel to the one before its end.
    for (int x = timeline.xOf(at(21, 30)) + 2; x < timeline.xOf(at(22, 0)) - 1; ++x) {
        for (int y = top; y < bottom; ++y)
            QVERIFY2(isGrey(image.pixel(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
    // Nor across the missing minute.
    const int missing = timeline.xOf(at(23, 10) + kMinute / 2);
    QVERIFY(!lineIn(missing));
}

void WatchTimelineTest::wheelZoomKeepsThePointUnderThePointer()
{
    WatchTimeline timeline;
    timeline.resize(kSize);
    const Watch w = week();
    w.showIn(timeline);
    const qint64 first = w.minutes.first().startMs;
    const qint64 last = w.minutes.last().startMs + kMinute;
    QCOMPARE(timeline.shownFromMs(), first);
    QCOMPARE(timeline.shownToMs(), last);
    QSignalSpy spans(&timeline, &WatchTimeline::shownSpanChanged);

    const QPoint pointer(timeline.xOf(first + (last - first) * 3 / 10), timeline.height() / 2);
    const qint64 moment = timeAtPixel(timeline, pointer.x());
    wheel(timeline, pointer, 1);
    QCOMPARE(spans.size(), 1);
    const double span = double(timeline.shownToMs() - timeline.shownFromMs());
    QVERIFY2(std::abs(span - double(last - first) / 1.25) < 1000.0,
             qPrintable(QString::number(span)));
    QVERIFY(std::abs(timeline.xOf(moment) - pointer.x()) <= 1);
    QCOMPARE(spans.last().at(0).toLongLong(), timeline.shownFromMs());
    QCOMPARE(spans.last().at(1).toLongLong(), timeline.shownToMs());

    // Down to ten minutes and no further, the moment still under the pointer.
    for (int i = 0; i < 80; ++i)
        wheel(timeline, pointer, 1);
    QCOMPARE(timeline.shownToMs() - timeline.shownFromMs(), 10 * kMinute);
    QVERIFY(std::abs(timeline.xOf(moment) - pointer.x()) <= 1);
    const QString closest = timeline.toolTipTextAt(pointer);
    QVERIFY2(closest.startsWith(hhmm(moment - moment % kMinute) + QLatin1Char('\n')) ||
                 closest.startsWith(QDateTime::fromMSecsSinceEpoch(moment - moment % kMinute)
                                        .toString(QStringLiteral("ddd d MMM HH:mm\n"))),
             qPrintable(closest));

    // Out to the whole week and no further.
    for (int i = 0; i < 80; ++i)
        wheel(timeline, pointer, -1);
    QCOMPARE(timeline.shownFromMs(), first);
    QCOMPARE(timeline.shownToMs(), last);

    // Near an edge the span stays inside the watch.
    wheel(timeline, QPoint(timeline.width() - 2, 100), 4);
    QCOMPARE(timeline.shownToMs(), last);
    QVERIFY(timeline.shownFromMs() > first);
}

void WatchTimelineTest::dragPansAndDoubleClickShowsAll()
{
    WatchTimeline timeline;
    timeline.resize(kSize);
    const Watch w = week();
    w.showIn(timeline);
    const qint64 first = w.minutes.first().startMs;
    const qint64 last = w.minutes.last().startMs + kMinute;
    const qint64 from = first + 3 * kDay;
    timeline.zoomTo(from, from + kDay);

    // Dragging the plot 100 px to the right shows what was left of it.
    const QPoint start(500, 150);
    const int plotWidth = timeline.xOf(from + kDay) - timeline.xOf(from);
    drag(timeline, start, start + QPoint(100, 0));
    QCOMPARE(timeline.shownToMs() - timeline.shownFromMs(), kDay);
    const double shifted = double(from - timeline.shownFromMs());
    QVERIFY2(std::abs(shifted - 100.0 * kDay / plotWidth) < double(kDay) / plotWidth * 2,
             qPrintable(QString::number(shifted)));

    // Past the start of the watch, it stops there.
    drag(timeline, start, start + QPoint(900, 0));
    drag(timeline, start, start + QPoint(900, 0));
    drag(timeline, start, start + QPoint(900, 0));
    drag(timeline, start, start + QPoint(900, 0));
    QCOMPARE(timeline.shownFromMs(), first);
    QCOMPARE(timeline.shownToMs(), first + kDay);

    QTest::mouseDClick(&timeline, Qt::LeftButton, {}, start);
    QCOMPARE(timeline.shownFromMs(), first);
    QCOMPARE(timeline.shownToMs(), last);
}

void WatchTimelineTest::showAllAndAGrowingWatch()
{
    WatchTimeline timeline;
    timeline.resize(kSize);
    QCOMPARE(timeline.toolTipTextAt(QPoint(500, 150)), QString());
    QVERIFY(!timeline.grab().isNull());

    // Three minutes: ten minutes shown, from the first.
    const qint64 start = at(9, 0);
    QList<WatchMinute> minutes;
    for (int i = 0; i < 3; ++i)
        minutes.append(minuteAt(start + i * kMinute, figures(1.0, 0.8, 2.0), figures(20, 18, 30)));
    timeline.setWatch(minutes, {}, {}, {});
    QCOMPARE(timeline.shownFromMs(), start);
    QCOMPARE(timeline.shownToMs(), start + 10 * kMinute);

    // Growing while everything is shown: the span grows with it.
    QSignalSpy spans(&timeline, &WatchTimeline::shownSpanChanged);
    for (int i = 3; i < 120; ++i)
        timeline.appendMinute(
            minuteAt(start + i * kMinute, figures(1.0, 0.8, 2.0), figures(20, 18, 30)));
    QCOMPARE(timeline.shownFromMs(), start);
    QCOMPARE(timeline.shownToMs(), start + 120 * kMinute);
    QVERIFY(!spans.isEmpty());

    // Zoomed into the middle it stays put; zoomed onto the newest minutes it follows them.
    timeline.zoomTo(start + 30 * kMinute, start + 60 * kMinute);
    timeline.appendMinute(
        minuteAt(start + 120 * kMinute, figures(1.0, 0.8, 2.0), figures(20, 18, 30)));
    QCOMPARE(timeline.shownFromMs(), start + 30 * kMinute);
    QCOMPARE(timeline.shownToMs(), start + 60 * kMinute);
    timeline.zoomTo(start + 101 * kMinute, start + 121 * kMinute);
    timeline.appendMinute(
        minuteAt(start + 121 * kMinute, figures(1.0, 0.8, 2.0), figures(20, 18, 30)));
    QCOMPARE(timeline.shownFromMs(), start + 102 * kMinute);
    QCOMPARE(timeline.shownToMs(), start + 122 * kMinute);
    // The same minute closed again (the clock set back) is merged with it, never replaces it;
    // an older one closed again too, in its place.
    timeline.appendMinute(
        minuteAt(start + 121 * kMinute, figures(1.0, 0.8, 2.0), figures(20, 18, 30, 5)));
    QVERIFY(timeline.toolTipTextAt(over(timeline, start + 121 * kMinute))
                .endsWith(QStringLiteral("5 of 120 lost")));
    timeline.appendMinute(
        minuteAt(start + 60 * kMinute, figures(1.0, 0.8, 2.0), figures(20, 18, 30, 6)));
    timeline.showAll();
    QVERIFY(timeline.toolTipTextAt(over(timeline, start + 60 * kMinute))
                .endsWith(QStringLiteral("6 of 120 lost")));
    QVERIFY(timeline.toolTipTextAt(over(timeline, start + 121 * kMinute))
                .endsWith(QStringLiteral("5 of 120 lost")));

    // A span asked beyond the watch is held inside it, at least ten minutes wide.
    timeline.zoomTo(start - kDay, start + kHour);
    QCOMPARE(timeline.shownFromMs(), start);
    QCOMPARE(timeline.shownToMs(), start + 122 * kMinute);
    timeline.zoomTo(start + 5 * kMinute, start + 6 * kMinute);
    QCOMPARE(timeline.shownFromMs(), start + 5 * kMinute);
    QCOMPARE(timeline.shownToMs(), start + 15 * kMinute);
    timeline.showAll();
    QCOMPARE(timeline.shownFromMs(), start);
    QCOMPARE(timeline.shownToMs(), start + 122 * kMinute);

    // A sleep after the last minute is part of the watch.
    timeline.setGaps({{start + 122 * kMinute, start + 150 * kMinute, GapReason::Slept}});
    QCOMPARE(timeline.shownToMs(), start + 150 * kMinute);
}

// A running watch shows its open minutes at once; each closes into its place, the newer
// ones stay, and none is drawn twice.
void WatchTimelineTest::openMinutesGiveWayAsTheyClose()
{
    WatchTimeline timeline;
    timeline.resize(kSize);
    const qint64 start = at(9, 0);
    timeline.setWatch({minuteAt(start, figures(1.0, 0.8, 2.0), figures(20, 18, 30))}, {}, {}, {});
    timeline.setOpenMinutes(
        {minuteAt(start + kMinute, figures(1.0, 0.8, 2.0), figures(20, 18, 30, 1)),
         minuteAt(start + 2 * kMinute, figures(1.0, 0.8, 2.0), figures(20, 18, 30, 2))});
    QVERIFY(timeline.toolTipTextAt(over(timeline, start + kMinute)).endsWith(QStringLiteral("1 of 60 lost")));
    QVERIFY(timeline.toolTipTextAt(over(timeline, start + 2 * kMinute)).endsWith(QStringLiteral("2 of 60 lost")));

    // The first open one closes with a late reply's worth more: it takes its place, and the
    // newer open minute is still drawn.
    timeline.appendMinute(minuteAt(start + kMinute, figures(1.0, 0.8, 2.0), figures(20, 18, 30, 3)));
    QVERIFY(timeline.toolTipTextAt(over(timeline, start + kMinute)).endsWith(QStringLiteral("3 of 60 lost")));
    QVERIFY(timeline.toolTipTextAt(over(timeline, start + 2 * kMinute)).endsWith(QStringLiteral("2 of 60 lost")));
    // Open minutes given again replace the last ones; one already closed is not drawn twice.
    timeline.setOpenMinutes(
        {minuteAt(start + kMinute, figures(1.0, 0.8, 2.0), figures(20, 18, 30, 9)),
         minuteAt(start + 2 * kMinute, figures(1.0, 0.8, 2.0), figures(20, 18, 30, 4))});
    QVERIFY(timeline.toolTipTextAt(over(timeline, start + kMinute)).endsWith(QStringLiteral("3 of 60 lost")));
    QVERIFY(timeline.toolTipTextAt(over(timeline, start + 2 * kMinute)).endsWith(QStringLiteral("4 of 60 lost")));
    // A whole new watch has none.
    timeline.setWatch({minuteAt(start, figures(1.0, 0.8, 2.0), figures(20, 18, 30))}, {}, {}, {});
    QCOMPARE(timeline.toolTipTextAt(over(timeline, start + 2 * kMinute)), QString());
}

void WatchTimelineTest::weekRendersWithEveryLossVisible()
{
    WatchTimeline timeline;
    timeline.resize(1200, 380);
    const Watch w = week();
    w.showIn(timeline);
    QElapsedTimer clock;
    clock.start();
    const QImage image = timeline.grab().toImage();
    qInfo("A week of minutes painted in %lld ms", clock.elapsed());
    saveScreenshot(image, QStringLiteral("watch-timeline-week.png"));

    // The one lost LAN request of the week has a small mark under the plot, the minute
    // without a reply a tall one, and a quiet morning none.
    const auto redBelowPlot = [&image](int x) {
        int count = 0;
        for (int y = image.height() / 2; y < image.height(); ++y) {
            if (isLossRed(image.pixel(x, y)))
                ++count;
        }
        return count;
    };
    const int single = timeline.xOf(dayStart() + 3 * kDay + 10 * kHour + kMinute / 2);
    QVERIFY(redBelowPlot(single) > 0);
    QVERIFY(redBelowPlot(single) <= 4);
    QVERIFY(redBelowPlot(timeline.xOf(dayStart() + 5 * kDay + 4 * kHour + kMinute / 2)) >= 9);
    QCOMPARE(redBelowPlot(timeline.xOf(dayStart() + 1 * kDay + 6 * kHour)), 0);
    // The evenings' losses too.
    QVERIFY(redBelowPlot(timeline.xOf(dayStart() + 5 * kDay + 20 * kHour + 20 * kMinute)) > 0);
}

void WatchTimelineTest::eveningScreenshot()
{
    WatchTimeline timeline;
    timeline.resize(kSize);
    evening(true).showIn(timeline);
    saveScreenshot(timeline.grab().toImage(), QStringLiteral("watch-timeline-evening.png"));
}

// On a dark desktop the background, text and grid follow the palette; the sides keep their
// colours, the Remote side's blue lightened until it stands out.
void WatchTimelineTest::darkPaletteKeepsTheSidesColours()
{
    WatchTimeline timeline;
    QPalette dark = timeline.palette();
    dark.setColor(QPalette::Base, QColor(0x20, 0x22, 0x25));
    dark.setColor(QPalette::Text, QColor(0xE8, 0xE8, 0xE8));
    dark.setColor(QPalette::Window, QColor(0x2A, 0x2C, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xE8, 0xE8, 0xE8));
    timeline.setPalette(dark);
    timeline.resize(kSize);
    evening(true).showIn(timeline);
    const QImage image = timeline.grab().toImage();
    saveScreenshot(image, QStringLiteral("watch-timeline-evening-dark.png"));

    QCOMPARE(QColor(image.pixel(2, image.height() - 2)), QColor(0x20, 0x22, 0x25));
    // Down the column of a quiet minute: the Remote line, blue and bright enough to read.
    const int x = timeline.xOf(at(19, 0) + kMinute / 2);
    bool remoteSeen = false;
    bool darkBlueSeen = false;
    for (int y = 0; y < image.height(); ++y) {
        const QColor pixel(image.pixel(x, y));
        if (pixel.blue() > pixel.red() + 60 && pixel.blue() > pixel.green() + 60) {
            remoteSeen = remoteSeen || pixel.lightness() > 150;
            darkBlueSeen = darkBlueSeen || pixel == QColor(0x00, 0x00, 0xFF);
        }
    }
    QVERIFY(remoteSeen);
    QVERIFY(!darkBlueSeen);
    // The axis' labels in the palette's text colour.
    bool lightText = false;
    for (int y = 0; y < 40 && !lightText; ++y) {
        for (int x0 = 0; x0 < 40 && !lightText; ++x0)
            lightText = isGrey(image.pixel(x0, y)) && QColor(image.pixel(x0, y)).lightness() > 200;
    }
    QVERIFY(lightText);
}

QTEST_MAIN(WatchTimelineTest)
#include "tst_watchtimeline.moc"

// The same watch on screen and on paper: the window's timeline and the report's, drawn at
// the same width over the same span, show the same columns, lines, scale and marks.
#include "../report/ReportFixtures.h"
#include "report/ReportWatchChart.h"
#include "ui/WatchTimeline.h"

#include <QApplication>
#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

using namespace ReportFixtures;

namespace {

// A page wide enough that a week's minutes fall in whole columns of a few minutes each and
// the columns end where the watch ends.
constexpr double kPageWidth = 2200;
constexpr double kPageHeight = 500;

// The report's timeline of a watch drawn on a PDF page, one point a unit.
TimelineModel onPaper(const LoadedWatch& watch)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(kPageWidth, kPageHeight), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    QFont font;
    font.setPointSizeF(8);
    return ReportWatchChart::drawWatch(painter, QRectF(0, 0, kPageWidth, kPageHeight), watch, font,
                                       1.0);
}

void compareColumns(const QList<TimelineColumn>& screen, const QList<TimelineColumn>& paper)
{
    QCOMPARE(screen.size(), paper.size());
    for (qsizetype i = 0; i < screen.size(); ++i) {
        const TimelineColumn& a = screen.at(i);
        const TimelineColumn& b = paper.at(i);
        QCOMPARE(a.column, b.column);
        QCOMPARE(a.firstMs, b.firstMs);
        QCOMPARE(a.lastMs, b.lastMs);
        QCOMPARE(a.requests, b.requests);
        QCOMPARE(a.losses, b.losses);
        QCOMPARE(a.medianMs, b.medianMs);
        QCOMPARE(a.p5Ms, b.p5Ms);
        QCOMPARE(a.p95Ms, b.p95Ms);
        QCOMPARE(a.lossMark(), b.lossMark());
    }
}

void compareSpans(const QList<TimelineSpan>& screen, const QList<TimelineSpan>& paper)
{
    QCOMPARE(screen.size(), paper.size());
    for (qsizetype i = 0; i < screen.size(); ++i) {
        QCOMPARE(screen.at(i).fromMs, paper.at(i).fromMs);
        QCOMPARE(screen.at(i).toMs, paper.at(i).toMs);
        QCOMPARE(screen.at(i).mark, paper.at(i).mark);
    }
}

} // namespace

class TimelineFrontsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void screenAndPaperShowTheSameColumns_data();
    void screenAndPaperShowTheSameColumns();
};

void TimelineFrontsTest::screenAndPaperShowTheSameColumns_data()
{
    QTest::addColumn<LoadedWatch>("watch");
    QTest::addColumn<int>("perColumn"); // minutes, on this page
    QTest::newRow("evening") << eveningWatch() << 1;
    QTest::newRow("week") << weekWatch() << 3;
}

void TimelineFrontsTest::screenAndPaperShowTheSameColumns()
{
    QFETCH(LoadedWatch, watch);
    QFETCH(int, perColumn);
    const TimelineModel paper = onPaper(watch);
    QCOMPARE(qint64(std::llround(paper.msPerColumn())), perColumn * kMinuteMs);
    QCOMPARE(paper.toMs(), watch.ended.toMSecsSinceEpoch());

    WatchTimeline screen;
    screen.setWatch(watch.minutes, watch.summary.episodes, watch.summary.gaps,
                    watch.summary.networkChanges);
    // The plot as many pixels wide as the paper has columns.
    screen.resize(paper.width() + 200, 360);
    screen.resize(screen.width() + paper.width() - screen.model().width(), 360);
    screen.zoomTo(paper.fromMs(), paper.toMs());
    const QImage painted = screen.grab().toImage();
    QVERIFY(!painted.isNull());
    const TimelineModel& shown = screen.model();
    QCOMPARE(shown.width(), paper.width());
    QCOMPARE(shown.fromMs(), paper.fromMs());
    QCOMPARE(shown.toMs(), paper.toMs());

    QCOMPARE(shown.sides(), paper.sides());
    QVERIFY(!shown.sides().isEmpty());
    for (const WatchSide side : shown.sides()) {
        compareColumns(shown.columns(side), paper.columns(side));
        QCOMPARE(shown.line(side).size(), paper.line(side).size());
        for (qsizetype p = 0; p < shown.line(side).size(); ++p)
            compareColumns(shown.line(side).at(p), paper.line(side).at(p));
    }
    QCOMPARE(shown.values().maximum, paper.values().maximum);
    QCOMPARE(shown.values().tickInterval, paper.values().tickInterval);
    compareSpans(shown.episodes(), paper.episodes());
    compareSpans(shown.gaps(), paper.gaps());
    compareSpans(shown.changes(), paper.changes());
    QCOMPARE(shown.anyLoss(), paper.anyLoss());
}

QTEST_MAIN(TimelineFrontsTest)
#include "tst_timelinefronts.moc"

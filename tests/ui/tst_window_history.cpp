// The history in the window: every test run here is kept (a stopped one marked, an opened
// one not again), the History window lists, sorts, opens and removes kept tests and the
// watches beside them, shows them by time of day, two kept tests or the shown test and a
// file are compared, and a damaged or unwritable history is said once without losing the
// test on show.

#include "WindowFixture.h"

#include "../report/ReportFixtures.h"

#include "savedtest/HistoryText.h"
#include "storage/HistoryStore.h"
#include "storage/WatchStore.h"
#include "ui/CompareWindow.h"
#include "ui/HistoryWindow.h"
#include "ui/InsightPanel.h"
#include "ui/MainMenuBar.h"
#include "ui/PlainToolTip.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"
#include "ui/TimeOfDayChart.h"
#include "ui/TimeOfDayView.h"
#include "ui/TrendChart.h"
#include "ui/WatchView.h"
#include "watch/WatchJson.h"

#include <QComboBox>
#include <QListWidget>
#include <QDir>
#include <QJsonDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeZone>
#include <QtCharts/QXYSeries>

#include <algorithm>
#include <functional>

namespace {
const QString kGateway = QString::fromLatin1(kTestGateway);
const QString kRemote = QString::fromLatin1(kTestRemote);
using Side = WatchSide;
constexpr qint64 kPerMinute = 60; // a watch's requests a minute, one a second

MinuteSideFigures minuteSide(qint64 losses, double medianMs)
{
    MinuteSideFigures f;
    f.requests = kPerMinute;
    f.losses = losses;
    f.medianMs = medianMs;
    return f;
}

// A watch kept as the window or vantrel-cli keeps one: begun, then its minutes added. Each
// minute's sides come from its local hour and minute; the whole period from their sums.
qint64 keepWatch(const QDateTime& start, int minutes,
                 const std::function<WatchMinute(int hour, int minute)>& figures,
                 const QList<WatchEpisode>& episodes = {})
{
    WatchSummary summary;
    summary.hosts = {kGateway, kRemote, QString()};
    WatchEntry entry;
    entry.started = start.toUTC();
    entry.source = QStringLiteral("window");
    std::array<QList<double>, kWatchSides> medians;
    for (int i = 0; i < minutes; ++i) {
        const qint64 ms = start.toMSecsSinceEpoch() + i * 60'000;
        const QTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().time();
        WatchMinute minute = figures(local.hour(), local.minute());
        minute.startMs = ms;
        for (std::size_t s = 0; s < kWatchSides; ++s) {
            const MinuteSideFigures& f = minute.sides[s];
            if (f.requests == 0)
                continue;
            std::optional<PeriodSideFigures>& period = summary.sides[s];
            if (!period)
                period = PeriodSideFigures();
            period->requests += f.requests;
            period->losses += f.losses;
            if (f.medianMs)
                medians[s].append(*f.medianMs);
        }
        entry.minutes.append({ms, WatchJson::minuteSidesBytes(minute)});
    }
    for (std::size_t s = 0; s < kWatchSides; ++s) {
        if (std::optional<PeriodSideFigures>& period = summary.sides[s]) {
            period->lossPercent = 100.0 * double(period->losses) / double(period->requests);
            std::sort(medians[s].begin(), medians[s].end());
            if (!medians[s].isEmpty())
                period->medianMs = medians[s].at(medians[s].size() / 2);
        }
    }
    summary.episodes = episodes;
    entry.ended = entry.started.addSecs(qint64(minutes) * 60);
    entry.summary = QJsonDocument(WatchJson::summaryJson(summary)).toJson(QJsonDocument::Compact);
    WatchStore store;
    WatchEntry begun = entry;
    begun.minutes.clear();
    const std::optional<qint64> id = store.begin(begun);
    if (!id)
        return 0;
    entry.id = *id;
    return store.update(entry) ? *id : 0;
}

// A kept test as the history lists it, without outputs: its figures hold the counts.
HistoryRecord keptTest(const QDateTime& start, double remoteMedianMs)
{
    HistoryRecord r;
    r.started = start.toUTC();
    r.ended = r.started.addSecs(100);
    r.level = QStringLiteral("fast");
    r.lanLossPercent = 0.0;
    r.lanMedianMs = 0.9;
    r.remoteLossPercent = 0.0;
    r.remoteMedianMs = remoteMedianMs;
    r.verdictKind = QStringLiteral("clean");
    r.verdict = QStringLiteral("The connection looks healthy.");
    r.figures =
        QJsonDocument(
            QJsonObject{{QStringLiteral("lan"), QJsonObject{{QStringLiteral("sent"), 100}}},
                        {QStringLiteral("remote"), QJsonObject{{QStringLiteral("sent"), 100}}}})
            .toJson(QJsonDocument::Compact);
    return r;
}
} // namespace

class TestWindowHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void everyTestRunHereIsKept();
    void historyWindowListsSortsOpensAndRemoves();
    void watchesListedOpenedAndRemoved();
    void storedTextShowsAsPlainText();
    void timeOfDayShowsTheEvenings();
    void trendFollowsTheDays();
    void longTrendIsReducedKeepingItsPeaks();
    void twoKeptTestsCompared();
    void shownTestComparedWithAFile();
    void comparedTestsKeepTheProviderHop();
    void damagedHistoryIsMovedAsideOnce();
    void unwritableHistoryKeepsTheTest();
    void reportsForTheProvider();

private:
    // A shown window set to the first level, with no test run yet and nothing in its history
    // beyond what the current test has put there.
    std::unique_ptr<FinestraGrafica> window();
    // A Very fast test whose Remote side answers in ms each time.
    void runTest(FinestraGrafica& w, const char* ms);
    // Where the store keeps history.db, below the fixture's own folder; only the test that plants
    // a damaged file needs to know it.
    QString historyFolder() const { return m_fixture->path(QStringLiteral("data/Vantrel")); }

    std::unique_ptr<WindowFixture> m_fixture;
    FakeDialogs m_dialogs;
};

void TestWindowHistory::initTestCase()
{
    m_fixture = std::make_unique<WindowFixture>();
    QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
    // With count instead of a number, ping answers as often as it is asked, so the scenario fits a
    // level of any length without losses.
    m_fixture->setScenario(kGateway, QStringLiteral("out PING\nreplies count 0.8\n"));
}

void TestWindowHistory::init()
{
    m_dialogs = FakeDialogs();
    // The path may be a folder, or the plain file that unwritableHistoryKeepsTheTest puts there.
    // Each of the two calls removes one kind and does nothing for the other.
    QDir(m_fixture->path(QStringLiteral("data"))).removeRecursively();
    QFile::remove(m_fixture->path(QStringLiteral("data")));
}

std::unique_ptr<FinestraGrafica> TestWindowHistory::window()
{
    auto w = std::make_unique<FinestraGrafica>(m_dialogs);
    w->show();
    w->Event_Opening();
    w->SelezionePing->setSelectedIndex(0);
    return w;
}

// The time is passed as text and goes into the scenario exactly as written, so the expected
// figures can be stated without rounding.
void TestWindowHistory::runTest(FinestraGrafica& w, const char* ms)
{
    m_fixture->setScenario(kRemote,
                           QStringLiteral("out PING\nreplies count %1\n").arg(QLatin1String(ms)));
    w.Button1->click();
    // A failure here returns from this helper only; the calling test is marked as failed but
    // carries on with its next line.
    QVERIFY(WindowFixture::waitForCompletion(w));
}

void TestWindowHistory::everyTestRunHereIsKept()
{
    auto w = window();
    runTest(*w, "30.5");
    // A store of the test's own, apart from the window, so a test it lists must really have been
    // written to disk.
    HistoryStore store;
    QList<HistoryEntry> kept = store.list();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().level, QStringLiteral("very-fast"));
    QVERIFY(!kept.first().stopped);
    // Every reply took 30.5 ms, so the median is that same value.
    QCOMPARE(kept.first().remoteMedianMs, 30.5);
    QCOMPARE(kept.first().verdict, w->Figures->verdictText());
    QCOMPARE(kept.first().contextValue(QStringLiteral("interface")), QStringLiteral("eth0"));

    // Stopped: kept, and marked so.
    m_fixture->setScenario(kRemote, QStringLiteral("out PING\nreplies 4 12\nhang\n"));
    // Another level than the first test, so the two kept entries can be told apart by it.
    w->SelezionePing->setSelectedIndex(1);
    w->Button1->click();
    // Stopping earlier could leave a test without replies; waiting for all four gives it something
    // to evaluate.
    QTRY_COMPARE(w->Risultato1.text().count(QStringLiteral("icmp_seq=")), 4);
    w->menu()->item(MenuCommand::StopTest)->trigger();
    QVERIFY(w->insight().has_value());
    kept = store.list();
    QCOMPARE(kept.size(), 2);
    // The list has the newest test first, so this is the stopped one and not the one kept before.
    QVERIFY(kept.first().stopped);
    QCOMPARE(kept.first().level, QStringLiteral("fast"));

    // A saved test opened again is not kept a second time.
    const QString file = m_fixture->path(QStringLiteral("kept.vnq"));
    m_dialogs.saveAnswers = {file};
    w->Button2->click();
    m_dialogs.openAnswers = {file};
    w->Button3->click();
    QVERIFY(WindowFixture::waitForCompletion(*w));
    QCOMPARE(store.list().size(), 2);
    // The only message is from the save: neither stopping the test nor opening the file raised
    // one.
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("All done")});
}

void TestWindowHistory::historyWindowListsSortsOpensAndRemoves()
{
    auto w = window();
    // Medians that sort differently as text and as numbers.
    for (const char* ms : {"100.5", "9.5", "30.5"})
        runTest(*w, ms);
    w->menu()->item(MenuCommand::History)->trigger();
    HistoryWindow* history = w->historyWindow();
    QVERIFY(history && history->isVisible());
    QTableWidget* table = history->table();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(history->trend()->pointCount(), 3);
    // Newest first.
    QCOMPARE(table->item(0, HistoryWindow::RemoteMedian)->text(), QStringLiteral("30.5 ms"));
    QCOMPARE(table->item(0, HistoryWindow::Link)->text(), QStringLiteral("wired"));
    // Sorted as text the order would be 100.5, 30.5, 9.5, because 1 comes before 3 and 9. Only a
    // numeric sort gives the order expected below.
    table->sortByColumn(HistoryWindow::RemoteMedian, Qt::AscendingOrder);
    QStringList medians;
    for (int row = 0; row < 3; ++row)
        medians.append(table->item(row, HistoryWindow::RemoteMedian)->text());
    QCOMPARE(medians, (QStringList{"9.5 ms", "30.5 ms", "100.5 ms"}));
    // Nothing is selected yet, and without a selection there is no test to open.
    QVERIFY(!history->openButton()->isEnabled());
    // Each row names its id, as the comparison's title and vantrel-cli do.
    for (int row = 0; row < 3; ++row)
        QCOMPARE(table->item(row, HistoryWindow::Id)->text(), QString::number(history->idAt(row)));
    // Tests seconds apart keep the time axis to a couple of minutes around them.
    QDateTime first;
    QDateTime last;
    for (const HistoryEntry& e : HistoryStore().list()) {
        // The first entry seeds both ends, since an invalid date must not take part in the
        // comparison.
        first = first.isValid() ? std::min(first, e.started) : e.started;
        last = last.isValid() ? std::max(last, e.started) : e.started;
    }
    // The axis must cover all tests with at most 70 seconds to spare on either side. For tests
    // started at 12:00:05 and 12:00:40 it may begin no earlier than 11:58:55 and end no later than
    // 12:01:50.
    const auto [from, to] = history->trend()->shownSpan();
    QVERIFY2(from <= first && from >= first.addSecs(-70) && to >= last && to <= last.addSecs(70),
             qPrintable(from.toString(Qt::ISODate) + u' ' + to.toString(Qt::ISODate)));
    history->resize(900, 620);
    WindowFixture::screenshot(*history, QStringLiteral("history-window"));

    // Opening shows the kept test in the main window, named, and keeps nothing new.
    const qint64 slowest = history->idAt(2);
    // After the ascending sort row 2 holds the 100.5 ms test. Its id is kept instead of the row,
    // because rows move when tests are removed or sorted.
    history->select({slowest});
    QVERIFY(history->openButton()->isEnabled());
    // The spy must exist before the click. Its wait counts only signals that arrive while it
    // waits, so completion has to come from the event loop after the click has returned.
    QSignalSpy shown(w.get(), &FinestraGrafica::testCompleted);
    history->openButton()->click();
    QVERIFY(shown.wait(5000));
    // The ten values of 100.5 prove that the selected test was opened, as the last one run here
    // had 30.5.
    QCOMPARE(w->PingRemote, QList<double>(10, 100.5));
    QCOMPARE(w->BarraProgresso->value(), w->BarraProgresso->maximum());
    QVERIFY2(w->Figures->sourceText().startsWith(
                 QStringLiteral("History: test %1 \u2013 Tested ").arg(slowest)),
             qPrintable(w->Figures->sourceText()));
    // Still the three tests run above: showing a kept test does not record it again.
    QCOMPARE(HistoryStore().list().size(), 3);

    // Removing asks; Cancel keeps the test.
    history->select({slowest});
    // One refusal only. It is used up by the first question, and the second removal, with no
    // answer waiting, goes through.
    m_dialogs.confirmAnswers = {false};
    history->removeButton()->click();
    QCOMPARE(m_dialogs.questions,
             QStringList{QStringLiteral("Remove the selected test from the history?")});
    QCOMPARE(m_dialogs.actions, QStringList{QStringLiteral("Remove")});
    QCOMPARE(table->rowCount(), 3);
    // Selects the slowest test and the one in row 0, the 9.5 ms one, so a single test is left
    // after the removal.
    history->select({slowest, history->idAt(0)});
    history->removeButton()->click();
    QCOMPARE(m_dialogs.questions.last(),
             QStringLiteral("Remove the 2 selected tests from the history?"));
    // The table and the store are checked separately, because a row could vanish from the window
    // while its test stayed on disk.
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(HistoryStore().list().size(), 1);
    QVERIFY(!HistoryStore().entry(slowest));
    QVERIFY(m_dialogs.messages.isEmpty());
}

void TestWindowHistory::watchesListedOpenedAndRemoved()
{
    auto w = window();
    runTest(*w, "30.5");
    // Three hours this afternoon with one episode of Remote loss; a shorter clean one before.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-5 * 3600);
    WatchEpisode episode;
    episode.startMs = start.addSecs(3600).toMSecsSinceEpoch();
    episode.endMs = episode.startMs + 41 * 60'000;
    episode.kind = VerdictKind::RemoteLoss;
    episode.sentence = QStringLiteral("The remote host loses 4.1% of the pings; the LAN is clean.");
    const qint64 watch = keepWatch(start, 180,
                                   [](int, int minute) {
                                       WatchMinute m;
                                       m.side(Side::Lan) = minuteSide(0, 1.2);
                                       m.side(Side::Remote) =
                                           minuteSide(minute % 15 == 0 ? 3 : 0, 24.5);
                                       return m;
                                   },
                                   {episode});
    const qint64 older = keepWatch(start.addDays(-1), 30, [](int, int) {
        WatchMinute m;
        m.side(Side::Remote) = minuteSide(0, 20.0);
        return m;
    });
    QVERIFY(watch > 0 && older > 0);
    QVERIFY(!HistoryStore().entry(watch)); // a watch's id is no test's

    w->ShowHistory();
    HistoryWindow* history = w->historyWindow();
    QVERIFY(history);
    QTableWidget* table = history->table();
    QCOMPARE(table->rowCount(), 3);
    // By start, newest first: the test, then the watches; the trend has the test as a
    // point and each watch as a span from its start to its end, with its Remote figures.
    QCOMPARE(history->idAt(1), watch);
    QCOMPARE(history->idAt(2), older);
    QVERIFY(history->isWatch(watch) && !history->isWatch(history->idAt(0)));
    QCOMPARE(history->trend()->pointCount(), 1);
    const QList<TrendChart::Span> spans = history->trend()->watchSpans();
    QCOMPARE(spans.size(), 2);
    for (const TrendChart::Span& span : spans) {
        const WatchEntry kept = *WatchStore().entry(span.started == start ? watch : older);
        QCOMPARE(span.started, kept.started);
        QCOMPARE(span.ended, kept.ended);
        QVERIFY(span.ended > span.started);
    }
    QCOMPARE(spans.first().medianMs.value_or(0) + spans.last().medianMs.value_or(0), 24.5 + 20.0);
    // The time axis takes in the older watch, a day before the test.
    QVERIFY(history->trend()->shownSpan().first <= start.addDays(-1));
    QCOMPARE(table->item(1, HistoryWindow::Level)->text(), QStringLiteral("watch"));
    QCOMPARE(table->item(1, HistoryWindow::Id)->text(), QString::number(watch));
    // The whole period's figures: 36 of 10800 Remote requests lost.
    QCOMPARE(table->item(1, HistoryWindow::LanLoss)->text(), QStringLiteral("0.0%"));
    QCOMPARE(table->item(1, HistoryWindow::LanMedian)->text(), QStringLiteral("1.2 ms"));
    QCOMPARE(table->item(1, HistoryWindow::RemoteLoss)->text(), QStringLiteral("0.3%"));
    QCOMPARE(table->item(1, HistoryWindow::RemoteMedian)->text(), QStringLiteral("24.5 ms"));
    QCOMPARE(table->item(2, HistoryWindow::LanLoss)->text(), QString::fromUtf16(u"\u2013"));
    // The terminal's words for it.
    const QString verdict = table->item(1, HistoryWindow::Verdict)->text();
    QCOMPARE(verdict, watchVerdictText(*WatchStore().entry(watch)));
    const QString from = start.addSecs(3600).toLocalTime().toString(QStringLiteral("HH:mm"));
    QCOMPARE(verdict, QStringLiteral("Watched 3 h 0 min; 1 episode of trouble, the longest from "
                                     "%1 (41 min): The remote host loses 4.1% of the pings; the "
                                     "LAN is clean.")
                          .arg(from));
    QCOMPARE(table->item(2, HistoryWindow::Verdict)->text(),
             QStringLiteral("Watched 30 min; no episode of trouble."));
    history->resize(900, 620);
    WindowFixture::screenshot(*history, QStringLiteral("history-with-watch"));

    // A watch opens by its own signal, never as a test.
    QSignalSpy watchOpened(history, &HistoryWindow::watchOpenRequested);
    QSignalSpy testOpened(history, &HistoryWindow::openRequested);
    history->select({watch});
    QVERIFY(history->openButton()->isEnabled());
    // A watch goes into a report as a test does: the evidence covers the evenings.
    QVERIFY(history->reportButton()->isEnabled());
    QSignalSpy reported(history, &HistoryWindow::reportRequested);
    history->reportButton()->click();
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first().first().value<QList<qint64>>(), QList<qint64>{watch});
    history->openButton()->click();
    QCOMPARE(watchOpened.size(), 1);
    QCOMPARE(watchOpened.first().first().toLongLong(), watch);
    QCOMPARE(testOpened.size(), 0);

    // Watches are not compared; a test with a watch is not two tests.
    history->select({watch, older});
    QVERIFY(history->compareButton()->isEnabled());
    history->compareButton()->click();
    QCOMPARE(m_dialogs.messages,
             QStringList{QStringLiteral("Watches are not compared: choose two tests to compare.")});
    history->select({watch, history->idAt(0)});
    history->compareButton()->click();
    QCOMPARE(m_dialogs.messages.last(), QStringLiteral("Choose two tests to compare."));
    QVERIFY(!w->comparisonWindow());

    // Removing a watch asks as for a test and leaves the test alone.
    history->select({watch});
    history->removeButton()->click();
    QCOMPARE(m_dialogs.questions,
             QStringList{QStringLiteral("Remove the selected watch from the history?")});
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(!WatchStore().entry(watch));
    QVERIFY(WatchStore().entry(older));
    QCOMPARE(HistoryStore().list().size(), 1);
    history->select({older, history->idAt(0)});
    history->removeButton()->click();
    QCOMPARE(m_dialogs.questions.last(),
             QStringLiteral("Remove the 2 selected tests and watches from the history?"));
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(WatchStore().list().isEmpty());
    QVERIFY(HistoryStore().list().isEmpty());
    QCOMPARE(m_dialogs.messages.size(), 2);
}

// A crafted history: a verdict and an episode's sentence that hold a table, a link and big
// red letters show as the characters they are, in the History window and the watch's list.
void TestWindowHistory::storedTextShowsAsPlainText()
{
    const QString hostile = QStringLiteral(
        "<table border=9><tr><td><a href=\"http://192.0.2.1/\">click</a></td></tr></table>"
        "<font color=red size=7>BIG RED</font>");
    auto w = window();
    HistoryRecord test = keptTest(QDateTime::currentDateTimeUtc().addSecs(-7200), 21.0);
    test.verdict = hostile;
    QVERIFY(HistoryStore().record(test).ok);
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
    WatchEpisode episode;
    episode.startMs = start.addSecs(600).toMSecsSinceEpoch();
    episode.endMs = episode.startMs + 5 * 60'000;
    episode.kind = VerdictKind::RemoteLoss;
    episode.sentence = hostile;
    const qint64 watch = keepWatch(start, 30,
                                   [](int, int) {
                                       WatchMinute m;
                                       m.side(Side::Remote) = minuteSide(0, 20.0);
                                       return m;
                                   },
                                   {episode});
    QVERIFY(watch > 0);

    w->ShowHistory();
    HistoryWindow* history = w->historyWindow();
    QVERIFY(history);
    QTableWidget* table = history->table();
    QCOMPARE(table->rowCount(), 2);
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString tip = table->item(row, HistoryWindow::Verdict)->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("&lt;table border=9&gt;")), qPrintable(tip));
        QVERIFY2(!tip.contains(QStringLiteral("<table")) && !tip.contains(QStringLiteral("<a ")) &&
                     !tip.contains(QStringLiteral("<font")),
                 qPrintable(tip));
    }

    w->OpenHistoryWatch(watch);
    QListWidget* list = w->watchView()->episodesList();
    QCOMPARE(list->count(), 1);
    const QString tip = list->item(0)->toolTip();
    QCOMPARE(tip, plainToolTip(hostile));
    QVERIFY2(!tip.contains(QStringLiteral("<table")) && !tip.contains(QStringLiteral("<font")),
             qPrintable(tip));
}

void TestWindowHistory::timeOfDayShowsTheEvenings()
{
    // Two days watched from 06:00 to midnight, the evenings losing 3 of 60 from 20:00 to
    // 23:00 (the provider's hop 2), the rest of the day 1 in 600; a clean test in the
    // morning and at noon of each day. The night hours have no data.
    const QDate today = QDate::currentDate();
    for (const int daysAgo : {3, 2}) {
        const QDate day = today.addDays(-daysAgo);
        QVERIFY(keepWatch(QDateTime(day, QTime(6, 0)), 18 * 60, [](int hour, int minute) {
            const bool evening = hour >= 20 && hour < 23;
            WatchMinute m;
            m.side(Side::Lan) = minuteSide(0, 1.1);
            m.side(Side::Provider) = minuteSide(evening ? 2 : 0, evening ? 14.0 : 8.0);
            m.side(Side::Remote) =
                minuteSide(evening ? 3 : (minute % 10 == 0 ? 1 : 0), evening ? 38.0 : 21.0);
            return m;
        }));
        for (const int hour : {8, 12})
            QVERIFY(HistoryStore().record(keptTest(QDateTime(day, QTime(hour, 30)), 22.0)).ok);
    }
    // Two months ago, a bad night: in the period of all that is kept only.
    QVERIFY(keepWatch(QDateTime(today.addDays(-60), QTime(3, 0)), 120, [](int, int) {
        WatchMinute m;
        m.side(Side::Remote) = minuteSide(30, 90.0);
        return m;
    }));

    auto w = window();
    w->ShowHistory();
    HistoryWindow* history = w->historyWindow();
    QVERIFY(history);
    QCOMPARE(history->table()->rowCount(), 7);
    history->select({history->idAt(0)});
    QVERIFY(history->removeButton()->isEnabled());
    history->timeOfDayButton()->click();
    TimeOfDayView* view = history->timeOfDay();
    QVERIFY(view->isVisible());
    QVERIFY(!history->table()->isVisible());
    // Nothing to select by time of day: the list's buttons rest.
    QVERIFY(!history->removeButton()->isEnabled());
    QVERIFY(!history->openButton()->isEnabled());

    QCOMPARE(view->periodBox()->currentText(), QStringLiteral("Last 30 days"));
    QCOMPARE(view->summaryText(),
             QStringLiteral("Remote loses most from 20:00 to 23:00: 5.0% against 0.2% the rest "
                            "of the day."));
    TimeOfDayChart* loss = view->hourLoss();
    QCOMPARE(loss->seriesNames(), (QStringList{"LAN", "Provider hop", "Remote"}));
    QCOMPARE(loss->highlighted(), (QList<int>{20, 21, 22}));
    QVERIFY(view->hourMedian()->highlighted().isEmpty());
    QCOMPARE(loss->value(2, 21), 5.0);
    QCOMPARE(loss->value(0, 21), 0.0); // a clean hour is a zero, not empty
    QCOMPARE(view->hourMedian()->value(2, 21), 38.0);
    // Before 06:00 nothing was measured: empty, not clean.
    for (int hour = 0; hour < 6; ++hour)
        QVERIFY2(loss->isEmptyCategory(hour), qPrintable(QString::number(hour)));
    QVERIFY(!loss->value(2, 5));
    QVERIFY(!loss->isEmptyCategory(6));
    // Each day's tests fall in their hours with the watch's minutes.
    QVERIFY2(loss->tipAt(8).contains(QStringLiteral("Remote: 0.2% of 7400 requests lost")),
             qPrintable(loss->tipAt(8)));
    int days = 0;
    for (int d = 0; d < kWeekdays; ++d)
        days += view->dayLoss()->isEmptyCategory(d) ? 0 : 1;
    QCOMPARE(days, 2);
    history->resize(900, 620);
    WindowFixture::screenshot(*history, QStringLiteral("history-time-of-day"));

    // Over everything kept, the bad night outweighs the evenings.
    view->setPeriod(TimeOfDayView::Everything);
    QVERIFY2(
        view->summaryText().startsWith(QStringLiteral("Remote loses most from 03:00 to 05:00")),
        qPrintable(view->summaryText()));
    QVERIFY(!loss->isEmptyCategory(3));

    // Back to the list as it was.
    history->timeOfDayButton()->click();
    QVERIFY(history->table()->isVisible());
    QVERIFY(history->removeButton()->isEnabled());
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.join(u'\n')));
}

void TestWindowHistory::trendFollowsTheDays()
{
    auto w = window();
    runTest(*w, "30.5");
    HistoryStore store;
    const QList<HistoryEntry> kept = store.list();
    QCOMPARE(kept.size(), 1); // an empty history must fail here, not crash below
    // A real kept test serves as the pattern for the made-up ones, so fields not set in the loop
    // hold plausible values.
    const std::optional<HistoryEntry> model = store.entry(kept.first().id);
    QVERIFY(model);
    // Three weeks of evenings: the median climbs and some evenings lose packets.
    const QDateTime first = QDateTime(QDate(2026, 11, 20), QTime(19, 30), QTimeZone::utc());
    for (int day = 0; day < 21; ++day) {
        HistoryRecord record = *model;
        record.started = first.addDays(day);
        record.ended = record.started.addSecs(12);
        // The median rises by 2.5 ms a day with a step of 0, 4 or 8 ms on top. Day 4 gives 20 + 10
        // + 4 = 34 ms, day 20 gives 20 + 50 + 8 = 78 ms.
        record.remoteMedianMs = 20.0 + day * 2.5 + (day % 3) * 4.0;
        // Every fifth evening loses packets, on days 4, 9, 14 and 19: day 4 has 3 + 1 = 4 percent,
        // day 19 has 7.75 percent.
        record.remoteLossPercent = day % 5 == 4 ? 3.0 + day / 4.0 : 0.0;
        QVERIFY(store.record(record).ok);
    }
    w->ShowHistory();
    HistoryWindow* history = w->historyWindow();
    QVERIFY(history);
    // The 21 evenings recorded in the loop and the one test run by the window.
    QCOMPARE(history->table()->rowCount(), 22);
    QCOMPARE(history->trend()->pointCount(), 22);
    history->resize(900, 620);
    WindowFixture::screenshot(*history, QStringLiteral("history-window-weeks"));
}

// 20,000 tests ten minutes apart: drawn by at most a thousand points per series, the one
// slow test and the one lossy test still drawn at their own heights.
void TestWindowHistory::longTrendIsReducedKeepingItsPeaks()
{
    QList<TrendChart::Point> points;
    const QDateTime first(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < 20000; ++i) {
        points.append({first.addSecs(qint64(i) * 600), i == 12345 ? 480.0 : 20.0 + (i % 7),
                       i == 777 ? 35.0 : 0.0});
    }
    TrendChart trend;
    trend.setPoints(points);
    QCOMPARE(trend.pointCount(), 20000);
    const QList<QAbstractSeries*> series = trend.chart()->series();
    QCOMPARE(series.size(), 3);
    for (QAbstractSeries* drawn : series) {
        const QList<QPointF> at = static_cast<QXYSeries*>(drawn)->points();
        QVERIFY2(at.size() <= 1000, qPrintable(QString::number(at.size())));
        QVERIFY(std::is_sorted(at.cbegin(), at.cend(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
        const double top =
            std::max_element(at.cbegin(), at.cend(), [](const QPointF& a, const QPointF& b) {
                return a.y() < b.y();
            })->y();
        const double low =
            std::min_element(at.cbegin(), at.cend(), [](const QPointF& a, const QPointF& b) {
                return a.y() < b.y();
            })->y();
        if (drawn->name() == QStringLiteral("Remote loss")) {
            QCOMPARE(top, 35.0);
            QCOMPARE(low, 0.0);
        } else {
            QCOMPARE(top, 480.0);
            QCOMPARE(low, 20.0);
        }
    }
}

void TestWindowHistory::twoKeptTestsCompared()
{
    auto w = window();
    runTest(*w, "30.5");
    runTest(*w, "100.5");
    w->ShowHistory();
    HistoryWindow* history = w->historyWindow();
    QVERIFY(history);
    // A comparison needs two tests, so with a single one selected the button has to stay disabled.
    history->select({history->idAt(0)});
    QVERIFY(!history->compareButton()->isEnabled());
    // Row 0 is the newer test with 100.5 ms and is named first, so the order of selection cannot
    // be what makes the older one the reference.
    history->select({history->idAt(0), history->idAt(1)});
    history->compareButton()->click();
    CompareWindow* compare = w->comparisonWindow();
    QVERIFY(compare);
    // The older test is the reference.
    QCOMPARE(compare->seriesNames(), (QStringList{"LAN A", "Remote A", "LAN B", "Remote B"}));
    // Newer minus older: 100.5 - 30.5 = +70 ms, and a longer time has to read as worse.
    QVERIFY2(compare->differencesText().contains(QStringLiteral("Remote median +70 ms")),
             qPrintable(compare->differencesText()));
    QVERIFY2(compare->sentenceText().contains(QStringLiteral("worse")),
             qPrintable(compare->sentenceText()));
    // Each figure of the comparison has a row of its own, so none is left out of the table.
    QCOMPARE(compare->table()->rowCount(), compare->comparison().figures.size());
    WindowFixture::screenshot(*compare, QStringLiteral("compare-window"));
    compare->close();
}

void TestWindowHistory::shownTestComparedWithAFile()
{
    auto w = window();
    // Nothing on show yet: nothing to compare.
    w->menu()->item(MenuCommand::CompareWith)->trigger();
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral(
                                     "Compare failed: there is no finished test to compare yet.")});
    QVERIFY(!w->comparisonWindow());

    // The slow test is run and saved first, then a fast one takes its place on show, which makes
    // the file the older of the two.
    runTest(*w, "100.5");
    const QString file = m_fixture->path(QStringLiteral("baseline.vnq"));
    m_dialogs.saveAnswers = {file};
    w->Button2->click();
    runTest(*w, "30.5");
    // Drops the "All done" of the save, so the check for no messages covers the comparison alone.
    m_dialogs = FakeDialogs();
    m_dialogs.openAnswers = {file};
    w->menu()->item(MenuCommand::CompareWith)->trigger();
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.join(u'\n')));
    CompareWindow* compare = w->comparisonWindow();
    QVERIFY(compare);
    // The file is the older test: the shown one is better by 70 ms.
    QVERIFY(compare->windowTitle().contains(QStringLiteral("baseline.vnq and Shown test")));
    // Shown minus file: 30.5 - 100.5 = -70 ms, the opposite sign to the comparison of the two kept
    // tests.
    QVERIFY2(compare->differencesText().contains(QStringLiteral("Remote median -70 ms")),
             qPrintable(compare->differencesText()));
    compare->close();

    // A file that is no test data file is explained, as Open data explains it.
    const QString text = m_fixture->path(QStringLiteral("notes.csv"));
    WindowFixture::write(text, QStringLiteral("index,side\n"));
    // The earlier answer has been used up, so the second comparison needs a file of its own.
    m_dialogs.openAnswers = {text};
    w->CompareWith();
    QCOMPARE(m_dialogs.messages.size(), 1);
    QCOMPARE(m_dialogs.details.size(), 1);
    QVERIFY2(m_dialogs.details.first().startsWith(QStringLiteral("notes.csv: ")),
             qPrintable(m_dialogs.details.first()));
}

void TestWindowHistory::comparedTestsKeepTheProviderHop()
{
    // Two saved tests with the provider's hop, the evening one slower beyond the router.
    QStringList files;
    for (const int day : {12, 13}) {
        using namespace ReportFixtures;
        // The two tests differ only in their day and in the remote samples, 20 for day 12 against
        // 60 for day 13, so the later one is the slower.
        SavedTest test =
            reportTest(QStringLiteral("hop"), utc(2026, 12, day, 21, 0), samples(30, 0.5, 0.2),
                       samples(30, day == 12 ? 20 : 60, 4), LinkContext::Medium::Wired);
        // The third side is optional in a saved test; without it the comparison would have only
        // the LAN and remote series.
        test.provider = TestDataFile::SavedProvider{
            QStringLiteral("203.0.113.2"),
            pingText(QStringLiteral("203.0.113.2"), samples(28, 8, 1),
                     utc(2026, 12, day, 21, 0).toSecsSinceEpoch(), 1000),
            2, QString()};
        files.append(m_fixture->path(QStringLiteral("hop-%1.vnq").arg(day)));
        QVERIFY(saveTest(files.last(), test).ok());
    }
    auto w = window();
    // The later file is put on show and the earlier one is chosen in the dialog, so the age of the
    // tests and not their role decides which becomes A.
    w->OpenDataFile(files.at(1));
    QVERIFY(WindowFixture::waitForCompletion(*w));
    m_dialogs.openAnswers = {files.at(0)};
    w->menu()->item(MenuCommand::CompareWith)->trigger();
    CompareWindow* compare = w->comparisonWindow();
    QVERIFY(compare);
    // The older file is the reference; each test keeps its third side.
    QCOMPARE(compare->seriesNames(), (QStringList{"LAN A", "Remote A", "LAN B", "Remote B",
                                                  "Provider hop A", "Provider hop B"}));
    WindowFixture::screenshot(*compare, QStringLiteral("compare-window-hop"));
    compare->close();
}

void TestWindowHistory::damagedHistoryIsMovedAsideOnce()
{
    // The folder must be there before the file can be planted, as init has removed it.
    QVERIFY(QDir().mkpath(historyFolder()));
    // 4096 letters are no database header, so the store meets a file that exists and can be read
    // but not opened as a history.
    WindowFixture::write(historyFolder() + QStringLiteral("/history.db"), QString(4096, u'x'));
    auto w = window();
    runTest(*w, "30.5");
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY2(m_dialogs.messages.first().contains(QStringLiteral("moved aside")),
             qPrintable(m_dialogs.messages.first()));
    // The trouble with the history must not cost the user the result: the evaluation is still on
    // show.
    QVERIFY(w->insight().has_value());
    // The test that met the damaged file is itself kept, in a new history started in its place.
    QCOMPARE(HistoryStore().list().size(), 1);
    const QStringList aside =
        QDir(historyFolder()).entryList({QStringLiteral("history.db.damaged*")});
    QCOMPARE(aside.size(), 1);
    // The same window runs a second test: it is kept beside the first, and the number of messages
    // stays at one.
    runTest(*w, "30.5");
    QCOMPARE(m_dialogs.messages.size(), 1);
    QCOMPARE(HistoryStore().list().size(), 2);
}

void TestWindowHistory::unwritableHistoryKeepsTheTest()
{
    // The history's folder cannot be made: a file stands where it would be.
    WindowFixture::write(m_fixture->path(QStringLiteral("data")), QStringLiteral("in the way"));
    auto w = window();
    runTest(*w, "30.5");
    // Only this one message is expected, with the way out, saving by hand, in its details.
    QCOMPARE(m_dialogs.messages,
             QStringList{QStringLiteral("The test could not be kept in the history")});
    QCOMPARE(m_dialogs.details.size(), 1);
    QVERIFY(m_dialogs.details.first().endsWith(QStringLiteral("can be saved with Save data.")));
    QVERIFY(w->insight().has_value());
    QVERIFY(w->Grafico->isVisible());
    // This file goes directly into the fixture's folder, which can be written to, and not below
    // the blocked data path.
    const QString file = m_fixture->path(QStringLiteral("kept anyway.vnq"));
    m_dialogs.saveAnswers = {file};
    w->Button2->click();
    QCOMPARE(m_dialogs.messages.last(), QStringLiteral("All done"));
}

// File > Export report... for the test on show, Report... in the History window for kept
// tests as a period: PDFs whose text names what the window shows.
void TestWindowHistory::reportsForTheProvider()
{
    auto w = window();
    // Without a finished test the command must stop with a message before it asks for a file name;
    // no answer is waiting here.
    w->menu()->item(MenuCommand::ExportReport)->trigger();
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral(
                                     "Export failed: there is no finished test to export yet.")});
    m_dialogs = FakeDialogs();

    runTest(*w, "30.5");
    const QString single = m_fixture->path(QStringLiteral("shown.pdf"));
    m_dialogs.saveAnswers = {single};
    w->menu()->item(MenuCommand::ExportReport)->trigger();
    // It says where the report went and how long it is.
    QVERIFY2(m_dialogs.messages.size() == 1 &&
                 m_dialogs.messages.first().startsWith(QStringLiteral("The report was exported (")),
             qPrintable(m_dialogs.messages.join(u'\n')));
    QCOMPARE(m_dialogs.details.first(),
             QStringLiteral("Written to ") + QDir::toNativeSeparators(single));
    QCOMPARE(m_dialogs.filters.last(), QStringLiteral("PDF (*.pdf)"));
    // The pages are joined, so the checks do not depend on which page a passage falls on.
    QString text = ReportFixtures::pdfPages(single).join(QString());
    QVERIFY2(text.contains(QStringLiteral("Connection test report")), qPrintable(text.left(300)));
    // Only the first 20 characters are looked for, as a longer passage could be split by a line
    // break on the page.
    QVERIFY(text.contains(w->Figures->verdictText().left(20)));

    runTest(*w, "100.5");
    w->ShowHistory();
    HistoryWindow* history = w->historyWindow();
    QVERIFY(history);
    // Selecting several kept tests makes one report over all of them, unlike the export above,
    // which covers the test on show.
    history->select({history->idAt(0), history->idAt(1)});
    const QString period = m_fixture->path(QStringLiteral("period.pdf"));
    m_dialogs.saveAnswers = {period};
    history->reportButton()->click();
    QCOMPARE(m_dialogs.details.last(),
             QStringLiteral("Written to ") + QDir::toNativeSeparators(period));
    // The dialogs were not reset after the first export, so this counts both reports and shows
    // that the run in between said nothing.
    QCOMPARE(m_dialogs.messages.size(), 2);
    text = ReportFixtures::pdfPages(period).join(QString());
    QVERIFY2(text.contains(QStringLiteral("Connection report: 2 tests")),
             qPrintable(text.left(300)));
    // The history was cleared before this test, so numbering starts again and the second test run
    // here is number 2.
    QVERIFY(text.contains(QStringLiteral("History 2")));
}

// One application object serves all tests of the class, so the windows are created and destroyed
// while it lives.
QTEST_MAIN(TestWindowHistory)
#include "tst_window_history.moc"

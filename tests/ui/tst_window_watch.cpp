// The watch of the connection in the window, with the fake ping and ip: started from the
// menu, kept in the history as it goes, asked about before anything would end it, stopped
// with Stop test; a kept watch opened from the history with its timeline and episodes.

#include "WindowFixture.h"

#include "storage/WatchStore.h"
#include "ui/FinestraGrafica.h"
#include "ui/MainMenuBar.h"
#include "ui/PlainToolTip.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"
#include "ui/WatchTimeline.h"
#include "ui/WatchView.h"
#include "watch/KeptWatch.h"
#include "watch/WatchJson.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimeZone>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

constexpr qint64 kMinute = 60 * 1000;

// Today at 18:00 local time, so the screenshot's axis reads as an evening.
qint64 eveningMs()
{
    return QDateTime(QDate::currentDate().addDays(-1), QTime(18, 0)).toMSecsSinceEpoch();
}

// An evening of minutes: the remote host loses a tenth from 21:00 to 21:40, the laptop slept
// from 19:30 to 19:50.
WatchEntry eveningWatch(WatchSummary* summary)
{
    WatchEntry entry;
    const qint64 start = eveningMs();
    entry.started = QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc());
    entry.ended = QDateTime::fromMSecsSinceEpoch(start + 300 * kMinute, QTimeZone::utc());
    entry.source = QStringLiteral("window");
    for (int i = 0; i < 300; ++i) {
        const qint64 at = start + i * kMinute;
        if (i >= 90 && i < 110)
            continue; // asleep
        WatchMinute minute;
        minute.startMs = at;
        const bool bad = i >= 180 && i < 220;
        const double wobble = (i % 7) * 0.4;
        minute.side(ConnectionTest::Side::Lan) = {60, 0, 1.2 + wobble / 4, 0.9, 2.5, 0.8, 3.1};
        minute.side(ConnectionTest::Side::Remote) = {
            60, bad ? 6 : 0, (bad ? 48.0 : 21.0) + wobble, bad ? 30.0 : 18.0, bad ? 95.0 : 29.0,
            17.0, bad ? 140.0 : 35.0};
        entry.minutes.append({at, WatchJson::minuteSidesBytes(minute)});
    }
    summary->hosts[std::size_t(ConnectionTest::Side::Lan)] = QString::fromLatin1(kTestGateway);
    summary->hosts[std::size_t(ConnectionTest::Side::Remote)] = QString::fromLatin1(kTestRemote);
    PeriodSideFigures remote{16800, 240, 240.0 / 168.0, 21.6, 18.0, 60.0, 17.0, 140.0};
    PeriodSideFigures lan{16800, 0, 0.0, 1.3, 0.9, 2.5, 0.8, 3.1};
    summary->sides[std::size_t(ConnectionTest::Side::Remote)] = remote;
    summary->sides[std::size_t(ConnectionTest::Side::Lan)] = lan;
    WatchEpisode episode;
    // As long as its bad minutes, as the recorder keeps it.
    episode.startMs = start + 180 * kMinute;
    episode.endMs = start + 220 * kMinute;
    episode.badMinutes = 40;
    episode.kind = VerdictKind::RemoteLoss;
    episode.sentence = QStringLiteral(
        "Beyond the router: the remote host lost 10.0% of the pings while the LAN was clean.");
    episode.worst[std::size_t(ConnectionTest::Side::Remote)] = {10.0, 48.0};
    episode.worst[std::size_t(ConnectionTest::Side::Lan)] = {0.0, 1.3};
    summary->episodes = {episode};
    summary->gaps = {{start + 90 * kMinute, start + 110 * kMinute, GapReason::Slept}};
    entry.summary = QJsonDocument(WatchJson::summaryJson(*summary)).toJson(QJsonDocument::Compact);
    return entry;
}

} // namespace

class TestWindowWatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<WindowFixture>();
        QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
    }

    void init() { m_dialogs = FakeDialogs(); }

    void watchRunsIsAskedAboutAndIsKept()
    {
        // Replies at once, then nothing more until stopped: a pinged line that went quiet.
        m_fixture->setScenario(QString::fromLatin1(kTestGateway), QStringLiteral("replies 40 1.5\nhang\n"));
        m_fixture->setScenario(QString::fromLatin1(kTestRemote),
                               QStringLiteral("replies 30 21\nlosses 4\nreplies 6 22\nhang\n"));
        FinestraGrafica w(m_dialogs);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Event_Opening();

        w.menu()->item(MenuCommand::WatchConnection)->trigger();
        WatchView* watch = w.watchView();
        QVERIFY(watch->isRunning());
        QVERIFY(watch->isShown());
        QVERIFY(w.Grafico->isHidden());
        QVERIFY(!w.GroupBox1->isEnabled());
        QVERIFY(!w.ButtonWatch->isEnabled());
        QVERIFY(w.isTestRunning());
        // Kept from its first moment (written off the window's thread): a crash keeps all but
        // the last minute.
        QTRY_VERIFY_WITH_TIMEOUT(watch->keptId() > 0, 20000);
        QVERIFY2(watch->headline()->text().startsWith(QStringLiteral("Watching the connection since ")),
                 qPrintable(watch->headline()->text()));

        // Quitting asks first; no is no.
        m_dialogs.confirmAnswers = {false};
        w.Quit();
        QCOMPARE(m_dialogs.questions.size(), 1);
        QVERIFY2(m_dialogs.questions.first().startsWith(
                     QStringLiteral("A watch of the connection is running (since ")),
                 qPrintable(m_dialogs.questions.first()));
        QVERIFY(m_dialogs.questions.first().endsWith(QStringLiteral("Stop it and quit?")));
        QCOMPARE(m_dialogs.actions.first(), QStringLiteral("Quit"));
        QVERIFY(watch->isRunning());
        // So does a test that would end it.
        m_dialogs.confirmAnswers = {false};
        w.StartTest();
        QVERIFY(m_dialogs.questions.last().endsWith(QStringLiteral("Stop it and start a new one?")));
        QVERIFY(watch->isRunning());

        // Its minutes are what a CSV would hold: none has closed yet.
        w.ExportCsv();
        QCOMPARE(m_dialogs.messages,
                 QStringList{QStringLiteral("Export failed: the watch has no whole minute yet.")});
        m_dialogs.messages.clear();

        // Every reply read, then Stop test (Esc) ends it and shows all of it.
        QTRY_VERIFY_WITH_TIMEOUT(watch->figuresLine()->text().contains(QStringLiteral("Remote 10.0% lost")), 20000);
        WindowFixture::screenshot(w, QStringLiteral("window-watch-running"));
        w.menu()->item(MenuCommand::StopTest)->trigger();
        QVERIFY(!watch->isRunning());
        QVERIFY(watch->isShown());
        QVERIFY(w.GroupBox1->isEnabled());
        QVERIFY(watch->stopButton()->isHidden());
        QVERIFY2(watch->headline()->text().startsWith(QStringLiteral("Watched ")),
                 qPrintable(watch->headline()->text()));
        QVERIFY(m_dialogs.messages.isEmpty());

        const std::optional<WatchEntry> kept = WatchStore().entry(watch->keptId());
        QVERIFY(kept);
        QCOMPARE(kept->source, QStringLiteral("window"));
        const LoadedWatch loaded = WatchJson::loadWatch(*kept);
        qint64 requests = 0, losses = 0;
        for (const WatchMinute& m : loaded.minutes) {
            requests += m.side(ConnectionTest::Side::Remote).requests;
            losses += m.side(ConnectionTest::Side::Remote).losses;
        }
        QCOMPARE(requests, 40);
        QCOMPARE(losses, 4);
        QCOMPARE(loaded.summary.hosts[std::size_t(ConnectionTest::Side::Remote)],
                 QString::fromLatin1(kTestRemote));

        // A test started afterwards gives the chart its place back.
        m_fixture->setScenario(QString::fromLatin1(kTestGateway), QStringLiteral("replies count 1\n"));
        m_fixture->setScenario(QString::fromLatin1(kTestRemote), QStringLiteral("replies count 20\n"));
        w.SelezionePing->setSelectedIndex(0);
        w.StartTest();
        QVERIFY(!watch->isShown());
        QVERIFY(WindowFixture::waitForCompletion(w));
        QVERIFY(!w.Grafico->isHidden());
    }

    // A notice of the store in the panel (here a damaged watches file) is long: it wraps
    // and shows whole, never cut off at the panel's edge.
    void longNoticeInThePanelShowsWhole()
    {
        const QString dir =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vantrel");
        QVERIFY(QDir().mkpath(dir));
        QFile damaged(dir + QStringLiteral("/watches.db"));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();
        m_fixture->setScenario(QString::fromLatin1(kTestGateway), QStringLiteral("replies 10 1.5\nhang\n"));
        m_fixture->setScenario(QString::fromLatin1(kTestRemote), QStringLiteral("replies 10 21\nhang\n"));
        FinestraGrafica w(m_dialogs);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.menu()->item(MenuCommand::WatchConnection)->trigger();
        WatchView* watch = w.watchView();
        QVERIFY(watch->isRunning());
        QLabel* line = watch->figuresLine();
        QTRY_VERIFY_WITH_TIMEOUT(line->text().contains(QStringLiteral("damaged")), 10000);
        QTRY_VERIFY(line->height() >= line->heightForWidth(line->width()));
        QVERIFY(line->wordWrap());
        QVERIFY(line->geometry().right() <= line->parentWidget()->width());
        QVERIFY2(line->heightForWidth(line->width()) > line->fontMetrics().height() * 3 / 2,
                 qPrintable(line->text()));
        WindowFixture::screenshot(w, QStringLiteral("window-watch-notice"));
        w.menu()->item(MenuCommand::StopTest)->trigger();
        QVERIFY(!watch->isRunning());
    }

    // The watch's panel is reached with Tab: its episodes and its stop button.
    void panelIsReachableByKeyboard()
    {
        m_fixture->setScenario(QString::fromLatin1(kTestGateway),
                               QStringLiteral("replies 10 1.5\nhang\n"));
        m_fixture->setScenario(QString::fromLatin1(kTestRemote),
                               QStringLiteral("replies 10 21\nhang\n"));
        FinestraGrafica w(m_dialogs);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.menu()->item(MenuCommand::WatchConnection)->trigger();
        WatchView* watch = w.watchView();
        QVERIFY(watch->isRunning());
        QList<QWidget*> reached;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : static_cast<QWidget*>(&w),
                            Qt::Key_Tab);
            reached.append(QApplication::focusWidget());
        }
        QVERIFY(reached.contains(watch->episodesList()));
        QVERIFY(reached.contains(watch->stopButton()));
        watch->stopButton()->setFocus();
        QTest::keyClick(watch->stopButton(), Qt::Key_Space);
        QVERIFY(!watch->isRunning());
    }

    // Another process holds watches.db (its lock file) while the watch begins: the window
    // goes on meanwhile, says no failure, and keeps the watch once the lock is free.
    void aHeldWatchesFileFreezesNothing()
    {
        m_fixture->setScenario(QString::fromLatin1(kTestGateway), QStringLiteral("replies 5 1.5\nhang\n"));
        m_fixture->setScenario(QString::fromLatin1(kTestRemote), QStringLiteral("replies 5 21\nhang\n"));
        QVERIFY(QDir().mkpath(QFileInfo(WatchStore::defaultPath()).path()));
        // Another process holds the lock file (made and locked, as a writer's lock is) until
        // it is killed; the file it leaves is taken away, as that writer's unlock would.
        const QString lock = WatchStore::defaultPath() + QStringLiteral(".lock");
        QProcess holder;
        holder.start(QStringLiteral("bash"),
                     {QStringLiteral("-c"), QStringLiteral("exec 9>\"$0\" && flock 9 && exec sleep 600"),
                      lock});
        QVERIFY(holder.waitForStarted());
        FinestraGrafica w(m_dialogs);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Event_Opening();
        QTest::qWait(500); // flock has the lock by now
        w.menu()->item(MenuCommand::WatchConnection)->trigger();
        WatchView* watch = w.watchView();
        QVERIFY(watch->isRunning());
        QVERIFY(watch->isWriting());
        QCOMPARE(watch->keptId(), 0);
        // The window's loop runs: the replies are read and shown while the write waits.
        QTRY_VERIFY_WITH_TIMEOUT(watch->figuresLine()->text().contains(QStringLiteral("Remote 0.0% lost")), 15000);
        QVERIFY2(!watch->figuresLine()->text().contains(QStringLiteral("could not be kept")),
                 qPrintable(watch->figuresLine()->text()));
        holder.kill();
        holder.waitForFinished();
        QVERIFY(QFile::remove(lock));
        // The waiting write takes the lock; one that gave up meanwhile is tried a minute later.
        QTRY_VERIFY_WITH_TIMEOUT(watch->keptId() > 0, 90000);
        w.menu()->item(MenuCommand::StopTest)->trigger();
        QVERIFY(!watch->isWriting());
        QVERIFY(WatchStore().entry(watch->keptId()));
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    void keptWatchOpensWithItsEpisodes()
    {
        WatchSummary summary;
        const WatchEntry made = eveningWatch(&summary);
        WatchStore store;
        const std::optional<qint64> id = store.begin(made);
        QVERIFY2(id, qPrintable(store.errorMessage()));

        FinestraGrafica w(m_dialogs);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.OpenHistoryWatch(*id);
        WatchView* watch = w.watchView();
        QVERIFY(watch->isShown());
        QVERIFY(!watch->isRunning());
        QCOMPARE(watch->keptId(), *id);
        QVERIFY2(watch->headline()->text().contains(QStringLiteral("1 episode of trouble")),
                 qPrintable(watch->headline()->text()));
        QVERIFY2(watch->figuresLine()->text().contains(QStringLiteral("Remote 1.4% lost, median 21.6 ms")),
                 qPrintable(watch->figuresLine()->text()));
        QListWidget* list = watch->episodesList();
        QCOMPARE(list->count(), 1);
        QVERIFY2(list->item(0)->text().contains(QStringLiteral("Loss beyond the router; Remote up to 10.0% lost")),
                 qPrintable(list->item(0)->text()));
        QCOMPARE(list->item(0)->toolTip(), plainToolTip(summary.episodes.first().sentence));
        WindowFixture::screenshot(w, QStringLiteral("window-watch-evening"));

        // A click on the episode zooms the timeline to it, with some time either side.
        const QRect row = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        const WatchEpisode& e = summary.episodes.first();
        QVERIFY(watch->timeline()->shownFromMs() <= e.startMs);
        QVERIFY(watch->timeline()->shownFromMs() >= e.startMs - 15 * kMinute);
        QVERIFY(watch->timeline()->shownToMs() >= *e.endMs);
        QVERIFY(watch->timeline()->shownToMs() <= *e.endMs + 15 * kMinute);
        WindowFixture::screenshot(w, QStringLiteral("window-watch-episode"));

        // Export report hands the provider the watch on show, its hours and its episode.
        const QString pdf = m_fixture->path(QStringLiteral("watch.pdf"));
        m_dialogs.saveAnswers = {pdf};
        w.ExportReport();
        QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("The report was exported (2 pages).")});
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(words.contains(QStringLiteral("Watch of the connection")), qPrintable(words.left(400)));
        QVERIFY(words.contains(summary.episodes.first().sentence.left(30)));
        m_dialogs.messages.clear();

        // The other exports take the watch too, never the test shown before it: its minutes
        // as CSV, a row a minute and side, and its timeline as drawn.
        const QString csvPath = m_fixture->path(QStringLiteral("watch.csv"));
        const QString pngPath = m_fixture->path(QStringLiteral("watch.png"));
        m_dialogs.saveAnswers = {csvPath, pngPath};
        w.ExportCsv();
        w.ExportChartImage();
        QCOMPARE(m_dialogs.messages,
                 (QStringList{QStringLiteral("The watch's minutes were exported as CSV."),
                              QStringLiteral("The watch's timeline was exported as an image.")}));
        QFile csvFile(csvPath);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(csvFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.first(), QStringLiteral("minute,side,requests,losses,loss_percent,median_ms,"
                                              "p5_ms,p95_ms,min_ms,max_ms"));
        QCOMPARE(rows.size(), 1 + 280 * 2); // 20 minutes asleep
        const QString badMinute =
            QDateTime::fromMSecsSinceEpoch(eveningMs() + 203 * kMinute).toUTC().toString(Qt::ISODate);
        QVERIFY2(rows.contains(badMinute + QStringLiteral(",remote,60,6,10.00,48.000,30.000,95.000,17.000,140.000")),
                 qPrintable(rows.filter(badMinute).join(u'\n')));
        const QImage png(pngPath);
        QCOMPARE(png.size(), watch->timeline()->size() * watch->timeline()->devicePixelRatio());
        m_dialogs.messages.clear();
        // Save data and Compare with are about tests: they say so.
        w.SaveData();
        w.menu()->item(MenuCommand::CompareWith)->trigger();
        QCOMPARE(m_dialogs.messages.size(), 2);
        QVERIFY2(m_dialogs.messages.first().startsWith(QStringLiteral("Save failed: a watch is on show")),
                 qPrintable(m_dialogs.messages.first()));
        QVERIFY(m_dialogs.messages.last().startsWith(QStringLiteral("Compare failed: a watch is on show")));
        m_dialogs.messages.clear();

        // An id the history has no watch of says so.
        QVERIFY(!watch->showKept(*id + 50));
        QCOMPARE(m_dialogs.messages.size(), 1);
    }

private:
    std::unique_ptr<WindowFixture> m_fixture;
    FakeDialogs m_dialogs;
};

QTEST_MAIN(TestWindowWatch)
#include "tst_window_watch.moc"

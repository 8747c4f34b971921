// What is on show and what runs, in one state the window's controls follow: its signals, the
// one function that enables the controls from it, and the window brought to the front when
// the History window asks it to show something.

#include "WindowFixture.h"

#include "storage/WatchStore.h"
#include "ui/HistoryWindow.h"
#include "ui/MainMenuBar.h"
#include "ui/OnShow.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"
#include "ui/WatchView.h"
#include "watch/WatchJson.h"
#include "watch/WatchKeeper.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

// An hour's watch with no trouble, kept as the window keeps one.
qint64 keepWatch()
{
    WatchEntry entry;
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-7200);
    entry.started = start;
    entry.ended = start.addSecs(3600);
    entry.source = QStringLiteral("window");
    for (int i = 0; i < 60; ++i) {
        WatchMinute minute;
        minute.startMs = start.toMSecsSinceEpoch() + i * 60'000;
        minute.side(ConnectionTest::Side::Lan) = {60, 0, 1.2, 0.9, 2.5, 0.8, 3.1};
        minute.side(ConnectionTest::Side::Remote) = {60, 0, 21.0, 18.0, 29.0, 17.0, 35.0};
        entry.minutes.append({minute.startMs, WatchJson::minuteSidesBytes(minute)});
    }
    entry.summary =
        QJsonDocument(WatchJson::summaryJson(WatchSummary{})).toJson(QJsonDocument::Compact);
    WatchStore store;
    return store.begin(entry).value_or(0);
}

} // namespace

class TestWindowOnShow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<WindowFixture>();
        QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
    }

    void init() { m_dialogs = FakeDialogs(); }

    void stateSaysEachChangeOnce()
    {
        OnShow state;
        QSignalSpy shown(&state, &OnShow::shownChanged);
        QSignalSpy activity(&state, &OnShow::activityChanged);
        state.setShown(OnShow::Shown::Test);
        state.setShown(OnShow::Shown::Test);
        state.setActivity(OnShow::Activity::Test);
        state.setActivity(OnShow::Activity::Test);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(activity.size(), 1);
        QCOMPARE(activity.first().at(0).value<OnShow::Activity>(), OnShow::Activity::Test);
        QCOMPARE(activity.first().at(1).value<OnShow::Activity>(), OnShow::Activity::Idle);
        QVERIFY(!state.isIdle());

        // A watch's panel comes over a test and gives it back when it goes.
        state.test().stopRequested = true;
        state.setShown(OnShow::Shown::Watch);
        QVERIFY(state.isWatchShown());
        state.leaveWatch();
        QCOMPARE(state.shown(), OnShow::Shown::Test);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.last().at(1).value<OnShow::Shown>(), OnShow::Shown::Watch);
        QVERIFY(state.test().stopRequested); // the test under it is kept
        state.leaveWatch();                  // none on show: nothing changes
        QCOMPARE(shown.size(), 3);
    }

    void controlsFollowTheActivity_data()
    {
        QTest::addColumn<OnShow::Activity>("activity");
        QTest::addColumn<OnShow::Shown>("shown");
        // Start, Save and Open; the level and Remote only; Test under load; Watch; Stop test.
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("levels");
        QTest::addColumn<bool>("underLoad");
        QTest::addColumn<bool>("watch");
        QTest::addColumn<bool>("stop");

        using A = OnShow::Activity;
        using S = OnShow::Shown;
        QTest::newRow("nothing yet") << A::Idle << S::Nothing << true << true << true << true << false;
        QTest::newRow("a test shown") << A::Idle << S::Test << true << true << true << true << false;
        QTest::newRow("a test runs") << A::Test << S::Test << false << false << false << true << true;
        QTest::newRow("under load") << A::LoadTest << S::LoadTest << false << false << false << true << true;
        QTest::newRow("a watch runs") << A::Watch << S::Watch << false << false << false << false << true;
        // Stopped or opened from the History: a test can start, but the level is no watch's.
        QTest::newRow("a watch shown") << A::Idle << S::Watch << true << false << true << true << false;
    }

    void controlsFollowTheActivity()
    {
        QFETCH(OnShow::Activity, activity);
        QFETCH(OnShow::Shown, shown);
        QFETCH(bool, group);
        QFETCH(bool, levels);
        QFETCH(bool, underLoad);
        QFETCH(bool, watch);
        QFETCH(bool, stop);

        FinestraGrafica w(m_dialogs);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A finished test left the bar full.
        w.BarraProgresso->setRange(0, 40);
        w.BarraProgresso->setValue(40);
        w.onShow().setShown(shown);
        w.onShow().setActivity(activity);

        QCOMPARE(w.GroupBox1->isEnabled(), group);
        QCOMPARE(w.Button1->isEnabled(), group);
        QCOMPARE(w.Button3->isEnabled(), group);
        QCOMPARE(w.SelezionePing->isEnabled(), levels);
        QCOMPARE(w.CheckRemoteOnly->isEnabled(), levels);
        QCOMPARE(w.ButtonUnderLoad->isEnabled(), underLoad);
        QCOMPARE(w.ButtonWatch->isEnabled(), watch);
        QCOMPARE(w.menu()->item(MenuCommand::StopTest)->isEnabled(), stop);
        QCOMPARE(w.isTestRunning(), activity != OnShow::Activity::Idle);
        // A watch has no end to show progress towards: no percentage at all.
        const bool isWatch = shown == OnShow::Shown::Watch;
        QCOMPARE(w.BarraProgresso->text().isEmpty(), isWatch);
        QCOMPARE(w.BarraProgresso->value() == w.BarraProgresso->maximum(), !isWatch);
        QCOMPARE(w.chartPages()->currentWidget() == w.watchView()->panel(), isWatch);

        // Back to idle with the test on show: every control is live again.
        w.onShow().setActivity(OnShow::Activity::Idle);
        w.onShow().setShown(OnShow::Shown::Test);
        QVERIFY(w.GroupBox1->isEnabled());
        QVERIFY(w.SelezionePing->isEnabled());
        QVERIFY(w.ButtonUnderLoad->isEnabled());
        QVERIFY(w.ButtonWatch->isEnabled());
        QCOMPARE(w.chartPages()->currentWidget(), w.Grafico);
    }

    // The complaint: after a test, a kept watch opened from the History kept the bar at 100%
    // and the level live; and the window stayed behind the History window.
    void keptWatchAndTestComeToTheFront()
    {
        const qint64 watch = keepWatch();
        QVERIFY(watch > 0);
        m_fixture->setScenario(QString::fromLatin1(kTestGateway), QStringLiteral("replies count 1\n"));
        m_fixture->setScenario(QString::fromLatin1(kTestRemote), QStringLiteral("replies count 20\n"));
        FinestraGrafica w(m_dialogs);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Event_Opening();
        w.SelezionePing->setSelectedIndex(0);
        w.StartTest();
        QVERIFY(WindowFixture::waitForCompletion(w));
        QCOMPARE(w.BarraProgresso->text(), QStringLiteral("100%"));
        QCOMPARE(w.onShow().shown(), OnShow::Shown::Test);

        w.ShowHistory();
        HistoryWindow* history = w.historyWindow();
        QVERIFY(QTest::qWaitForWindowActive(history));
        history->select({watch});
        history->openButton()->click();
        QVERIFY(w.watchView()->isShown());
        QTRY_COMPARE(QApplication::activeWindow(), &w);
        QVERIFY(w.BarraProgresso->text().isEmpty());
        QVERIFY(!w.SelezionePing->isEnabled());
        QVERIFY(w.Button1->isEnabled());
        QVERIFY(w.Grafico->isHidden());
        WindowFixture::screenshot(w, QStringLiteral("window-onshow-watch"));

        // The test kept a moment ago, opened from the History the same way.
        history->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), history);
        history->reload();
        const qint64 test = history->idAt(0) == watch ? history->idAt(1) : history->idAt(0);
        history->select({test});
        history->openButton()->click();
        QTRY_COMPARE(QApplication::activeWindow(), &w);
        QCOMPARE(w.onShow().shown(), OnShow::Shown::Test);
        QVERIFY(!w.watchView()->isShown());
        QVERIFY(w.SelezionePing->isEnabled());
        QTRY_VERIFY(!w.Grafico->isHidden());
        QCOMPARE(w.BarraProgresso->value(), w.BarraProgresso->maximum());
        QVERIFY(m_dialogs.messages.isEmpty());
    }

private:
    std::unique_ptr<WindowFixture> m_fixture;
    FakeDialogs m_dialogs;
};

QTEST_MAIN(TestWindowOnShow)
#include "tst_window_onshow.moc"

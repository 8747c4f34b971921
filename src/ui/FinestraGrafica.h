#pragma once

#include "engine/ConnectionTest.h"
#include "engine/MyShellMBS.h"
#include "engine/OutputText.h"
#include "results/Insight.h"
#include "results/LoadSummary.h"
#include "ui/OnShow.h"
#include "ui/WindowHost.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class AnchorLayout;
class CompareWindow;
class HistoryWindow;
class Dialogs;
class FitLabel;
class HistoryActions;
class InsightPanel;
class LiveView;
class LoadTest;
class LoadTestView;
class MainMenuBar;
class QStackedWidget;
class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class RadioGroup;
class ResultChart;
class ResultView;
class TestActions;
class TimerVersione;
class UpdateDialogs;
class WatchView;

// The main window: the test controls, the status texts, the result chart, and the state
// of the current test. Controls and state keep the names the rest of the program uses. What
// is done with a test (files, history, comparisons, exports, the test under load, the watch,
// the version check's dialogs) lives in classes of its own, which ask the window for what
// they need through WindowHost and say what is on show and what runs in one OnShow.
class FinestraGrafica : public QMainWindow, private WindowHost {
    Q_OBJECT
    // First, so that the test state below can refer into it.
    ConnectionTest m_test;
    OnShow m_onShow;

public:
    // dialogs answers every message box and file dialog; it must outlive the window.
    explicit FinestraGrafica(Dialogs& dialogs, QWidget* parent = nullptr);
    ~FinestraGrafica() override;

    static constexpr int kDesignWidth = 800;
    static constexpr int kDesignHeight = 600;

    // The state of the test. The runs, targets, output texts and result lists are those
    // of the connection test; these names refer to them.
    QList<double> PingLoc;
    QList<double> PingRemote;
    // When each sample happened (seconds since 1970, NaN for none), when ping said so.
    QList<double> TimesLoc;
    QList<double> TimesRemote;
    // The provider's hop's samples, drawn only when File > Show provider hop in chart is on.
    QList<double> PingProvider;
    std::unique_ptr<MyShellMBS>& sh;
    std::unique_ptr<MyShellMBS>& sh1;
    QString& AddressLocalRouter;
    QString& AddressGoogle;

    // The raw data of a test: the runs' output and their result lists.
    OutputText& Risultato;
    OutputText& Risultato1;
    QStringList& ElencoDati;
    QStringList& ElencoDati1;

    const ConnectionTest& connectionTest() const { return m_test; }

    // Controls, back to front.
    QLabel* Canvas1 = nullptr;
    QLabel* Label1 = nullptr;
    FitLabel* LabelStatus = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    RadioGroup* SelezionePing = nullptr;
    QPushButton* Button1 = nullptr;
    QProgressBar* BarraProgresso = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QCheckBox* CheckRemoteOnly = nullptr;
    ResultChart* Grafico = nullptr;  // a page of chartPages()
    InsightPanel* Figures = nullptr; // under the chart's plot, a child of Grafico
    LiveView* Live = nullptr;        // while a test runs
    QLabel* StatusLabel = nullptr;
    // At the right end of the status line: starts a test under load.
    QPushButton* ButtonUnderLoad = nullptr;
    // At its left end: watches the connection for hours.
    QPushButton* ButtonWatch = nullptr;

    QTimer* TimerControlloTabelle = nullptr;
    QTimer* TimerLive = nullptr; // redraws the live view while a test runs
    TimerVersione* TimerVersione1 = nullptr;
    MainMenuBar* menu() const { return m_menuBar; }

    // The description shown before the first result; lines separated by carriage returns.
    static QString descriptionText();

    // Finds the gateway and names both targets; runs once, right after the window is shown.
    void Event_Opening();
    QString GetGateway();
    void StartTest();
    // The test under load: idle, download and upload phases against the configured server.
    void StartLoadTest();
    void SaveData();
    void OpenData();
    // Opens a test data file chosen elsewhere, exactly as OpenData does after its dialog.
    void OpenDataFile(const QString& path);
    // The window of every kept test; made on first use.
    void ShowHistory();
    // Shows a kept test as Open data shows a file.
    void OpenHistoryEntry(qint64 id);
    // File > Watch connection: the three sides pinged without end, kept in the history as
    // a watch, with its timeline and episodes of trouble in place of the chart.
    void WatchConnection();
    // Shows a kept watch, as the History window asks.
    void OpenHistoryWatch(qint64 id);
    WatchView* watchView() const { return m_watch; }
    // The chart's place: the chart, or a watch's panel.
    QStackedWidget* chartPages() const { return m_pages; }
    // Compares the test on show with a test data file chosen in a dialog.
    void CompareWith();
    void CompareHistoryEntries(qint64 first, qint64 second);
    // A PDF report for the provider: of the test on show, or of kept tests as a period.
    void ExportReport();
    void ExportHistoryReport(const QList<qint64>& ids);
    HistoryWindow* historyWindow() const;
    // The comparison last opened, while its window is open.
    CompareWindow* comparisonWindow() const;
    // Write the shown result: its samples as CSV, or the chart with its figures as PNG.
    void ExportCsv();
    void ExportChartImage();
    // The figures of the result on show; empty while a test runs or before the first.
    const std::optional<Insight>& insight() const { return m_onShow.test().insight; }
    // The figures of the test under load on show, run here or opened; empty otherwise.
    const std::optional<LoadResult>& loadResult() const { return m_onShow.test().load; }
    const LoadTest& loadTest() const;
    // The test on show, as it would be kept.
    const ShownTest& shownTest() const { return m_onShow.test(); }
    // What is on show and what runs; the controls follow it.
    const OnShow& onShow() const { return m_onShow; }
    OnShow& onShow() { return m_onShow; }
    static QString RicavaDurata(QStringView line);

    void Button1_Pressed() { StartTest(); }
    void Button2_Pressed() { SaveData(); }
    void Button3_Pressed() { OpenData(); }
    void TimerControlloTabelle_Action();
    void TimerLive_Action();
    void Risultato1_TextChanged();

    bool _TestlevelVeryfast_Action()
    {
        selectLevel(TestLevel::VeryFast);
        return true;
    }
    bool _TestlevelFast_Action()
    {
        selectLevel(TestLevel::Fast);
        return true;
    }
    bool _TestlevelAccurate_Action()
    {
        selectLevel(TestLevel::Accurate);
        return true;
    }
    bool _TestlevelHeavy_Action()
    {
        selectLevel(TestLevel::Heavy);
        return true;
    }
    bool _FileStarttest_Action()
    {
        StartTest();
        return true;
    }
    bool _FileSave_Action()
    {
        SaveData();
        return true;
    }
    bool _FileOpen_Action()
    {
        OpenData();
        return true;
    }
    bool _FileExportcsv_Action()
    {
        ExportCsv();
        return true;
    }
    bool _FileExportchartimage_Action()
    {
        ExportChartImage();
        return true;
    }
    bool _FileStoptest_Action()
    {
        StopTest();
        return true;
    }
    bool _FileResetzoom_Action();
    bool _FileStarttestunderload_Action()
    {
        StartLoadTest();
        return true;
    }
    bool _FileWatchconnection_Action()
    {
        WatchConnection();
        return true;
    }
    bool _FileHistory_Action()
    {
        ShowHistory();
        return true;
    }
    bool _FileComparewith_Action()
    {
        CompareWith();
        return true;
    }
    bool _FileExportreport_Action()
    {
        ExportReport();
        return true;
    }
    bool _FileShowproviderhop_Action();
    // Ends both runs now and shows the test with what they collected.
    void StopTest();
    // Quits the program, after asking when a test is running.
    void Quit();
    // Pings are running for a test (not an opened file), under load or not.
    bool isTestRunning() const;
    // "A test is running (N of M pings). Stop it and quit?"
    static QString runningQuestion(int sent, int count, const QString& then);

Q_SIGNALS:
    // A test or an opened file has been shown: summary, chart, controls back.
    void testCompleted();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void AddMenuHandlers();
    void selectLevel(TestLevel level);
    void stopLiveView();
    // The pings of the test running or last run: the load test's while one runs.
    ConnectionTest& activePings();
    // The one place the controls are enabled: from what runs and what is on show.
    void enableControls();
    // The chart's place takes the watch's panel or gives the chart back.
    void showPage(OnShow::Shown shown);
    // After a test was opened (a file or a history entry), once the bar left its busy state.
    void showOpenedProgress();
    // Shows a saved test or a finished test under load in place of whatever was on show.
    void replaceShown(const SavedTest& saved, const std::optional<LoadResult>& load);
    // Brings the window in front of the History window that asked for something to show.
    void bringToFront()
    {
        raise();
        activateWindow();
    }

    // What the helpers ask of the window.
    QWidget* hostWidget() override { return this; }
    bool confirmStop(const QString& then, const QString& action) override;
    void showSaved(const SavedTest& saved) override;
    void showLoadResult(const SavedTest& saved, const LoadResult& result) override
    {
        replaceShown(saved, result);
    }
    void showWatch(qint64 id) override { OpenHistoryWatch(id); }
    void endRuns() override;
    void prepareRun(OnShow::Activity activity, int count, bool remoteOnly,
                    int progressMaximum) override;
    void endRun() override;
    void setProgress(int value) override;
    void setProgressBusy(bool busy) override;
    void setStatus(const QString& text) override;
    const ConnectionTest& windowTest() const override { return m_test; }
    bool remoteOnlyAsked() const override;

    Dialogs& m_dialogs;
    MainMenuBar* m_menuBar;
    AnchorLayout* m_layout = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_watchPage = nullptr;
    bool m_chartWasHidden = true; // before the watch's panel took its place
    int m_busyMaximum = 0;        // the bar's end and value while it is busy
    int m_busyValue = 0;
    std::unique_ptr<ResultView> m_result;
    LoadTestView* m_load = nullptr;
    WatchView* m_watch = nullptr;
    TestActions* m_actions = nullptr;
    HistoryActions* m_history = nullptr;
    std::unique_ptr<UpdateDialogs> m_updateDialogs;
};

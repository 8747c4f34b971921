#include "ui/FinestraGrafica.h"

#include "core/PingSample.h"
#include "core/UserState.h"
#include "engine/PingLine.h"
#include "load/LoadTest.h"
#include "results/TestSummary.h"
#include "ui/AnchorLayout.h"
#include "ui/Dialogs.h"
#include "ui/FitLabel.h"
#include "ui/HistoryActions.h"
#include "ui/InsightPanel.h"
#include "ui/LiveView.h"
#include "ui/LoadTestView.h"
#include "ui/Logo.h"
#include "ui/MainMenuBar.h"
#include "ui/PaletteColours.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"
#include "ui/ResultView.h"
#include "ui/StatusLine.h"
#include "ui/TestActions.h"
#include "ui/UpdateDialogs.h"
#include "ui/WatchView.h"
#include "ui/WindowControls.h"
#include "ui/WindowColours.h"
#include "ui/WindowDescription.h"
#include "ui/WindowPlacement.h"
#include "update/TimerVersione.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {

constexpr int kMonitorPeriodMs = 1000;
// The live view follows the runs' output at most this often.
constexpr int kLivePeriodMs = 1000;

} // namespace

FinestraGrafica::FinestraGrafica(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent)
    , sh(m_test.run(ConnectionTest::Side::Lan))
    , sh1(m_test.run(ConnectionTest::Side::Remote))
    , AddressLocalRouter(m_test.gateway())
    , AddressGoogle(m_test.remoteHost())
    , Risultato(m_test.output(ConnectionTest::Side::Lan))
    , Risultato1(m_test.output(ConnectionTest::Side::Remote))
    , ElencoDati(m_test.rows(ConnectionTest::Side::Lan))
    , ElencoDati1(m_test.rows(ConnectionTest::Side::Remote))
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("FinestraGrafica"));
    setWindowTitle(QStringLiteral("Internet Test Connection"));
    setWindowIcon(Logo::icon());

    m_menuBar = new MainMenuBar(this);
    setMenuBar(m_menuBar);
    buildControls();
    AddMenuHandlers();

    // The menu bar sits above the working area, which keeps the full minimum size.
    const int menuHeight = m_menuBar->sizeHint().height();
    setMinimumSize(kDesignWidth, kDesignHeight + menuHeight);
    setMaximumSize(32000, 32000);
    resize(kDesignWidth, kDesignHeight + menuHeight);
    WindowPlacement::centre(this);

    TimerControlloTabelle = new QTimer(this);
    TimerControlloTabelle->setInterval(kMonitorPeriodMs);
    connect(TimerControlloTabelle, &QTimer::timeout, this,
            &FinestraGrafica::TimerControlloTabelle_Action);
    connect(&Risultato1, &OutputText::textChanged, this, &FinestraGrafica::Risultato1_TextChanged);
    TimerLive = new QTimer(this);
    TimerLive->setInterval(kLivePeriodMs);
    connect(TimerLive, &QTimer::timeout, this, &FinestraGrafica::TimerLive_Action);
    // The alert is for the two sides a person waits on; the hop is no run of its own to them.
    connect(&m_test, &ConnectionTest::runCompleted, this, [](ConnectionTest::Side side) {
        if (side != ConnectionTest::Side::Provider)
            QApplication::beep();
    });
    connect(&m_test, &ConnectionTest::startFailed, this,
            [this](const QString& message) { m_dialogs.message(this, message); });

    m_result = std::make_unique<ResultView>(
        m_test, m_onShow, *Grafico, *Figures,
        ResultSeries{PingLoc, PingRemote, TimesLoc, TimesRemote, PingProvider});
    m_load = new LoadTestView(*this, m_onShow, m_dialogs, this);
    m_watch = new WatchView(*this, m_onShow, m_dialogs, m_watchPage);
    m_actions = new TestActions(*this, m_onShow, m_dialogs, *m_result, *m_watch, this);
    m_history = new HistoryActions(*this, m_onShow, m_dialogs, *m_actions, this);
    connect(&m_onShow, &OnShow::activityChanged, this, &FinestraGrafica::enableControls);
    connect(&m_onShow, &OnShow::shownChanged, this, &FinestraGrafica::showPage);
    m_updateDialogs = std::make_unique<UpdateDialogs>(this, m_dialogs);
    TimerVersione1 = new TimerVersione(m_updateDialogs.get(), this);
    TimerVersione1->ObbligoQuit = false;
}

FinestraGrafica::~FinestraGrafica()
{
    // Before the version check goes with the window's children: it may still call its dialogs.
    delete TimerVersione1;
    endRuns();
}

QString FinestraGrafica::descriptionText()
{
    return WindowDescription::text();
}

void FinestraGrafica::buildControls()
{
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("WorkingArea"));
    area->setMinimumSize(kDesignWidth, kDesignHeight);
    setCentralWidget(area);
    m_layout = new AnchorLayout(area, QSize(kDesignWidth, kDesignHeight));
    const Qt::Edges all = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;

    Canvas1 = new QLabel(area);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setPixmap(Logo::picture(QSize(220, 220), devicePixelRatioF()));
    Canvas1->setFocusPolicy(Qt::NoFocus);
    Canvas1->setAttribute(Qt::WA_TranslucentBackground);
    m_layout->place(Canvas1, QRect(0, 380, 220, 220), Qt::LeftEdge | Qt::BottomEdge);

    Label1 = new QLabel(area);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The text keeps its carriage returns; the label shows them as line breaks.
    Label1->setText(descriptionText().replace(QLatin1Char('\r'), QLatin1Char('\n')));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_layout->place(Label1, QRect(218, 178, 562, 407), all);

    LabelStatus = new FitLabel(pressStartText(), 45, area);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setAlignment(Qt::AlignCenter);
    m_layout->place(LabelStatus, QRect(20, 90, 760, 82),
                    Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);

    const WindowControls::TestLevelBox box = WindowControls::makeTestLevelBox(area);
    GroupBox1 = box.group;
    SelezionePing = box.levels;
    Button1 = box.start;
    BarraProgresso = box.progress;
    Button2 = box.save;
    Button3 = box.open;
    CheckRemoteOnly = box.remoteOnly;
    m_layout->place(GroupBox1, QRect(20, 0, 760, 75), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);

    // The chart's place; a watch's panel takes it, over the description and the logo too.
    m_pages = new QStackedWidget(area);
    m_pages->setObjectName(QStringLiteral("ChartPages"));
    m_layout->place(m_pages, QRect(0, 90, 800, 510), all);
    Grafico = new ResultChart(m_pages);
    Grafico->setObjectName(QStringLiteral("Grafico"));
    m_pages->addWidget(Grafico);
    Grafico->hide();
    m_watchPage = new QWidget(m_pages);
    m_watchPage->setObjectName(QStringLiteral("WatchPanel"));
    m_watchPage->setAutoFillBackground(true);
    m_pages->addWidget(m_watchPage);
    Figures = new InsightPanel();
    Grafico->setFooter(Figures);

    // Under "Please wait", over the description while a test runs.
    Live = new LiveView(area);
    m_layout->place(Live, QRect(0, 178, 800, 422), all);

    const WindowControls::StatusLine line =
        WindowControls::makeStatusLine(area, *m_layout, QSize(kDesignWidth, kDesignHeight));
    StatusLabel = line.targets;
    ButtonUnderLoad = line.underLoad;
    ButtonWatch = line.watch;
    setTabOrder(CheckRemoteOnly, ButtonUnderLoad);
    setTabOrder(ButtonUnderLoad, ButtonWatch);

    // The black texts, and the link-like look of the status line's commands.
    new WindowColours(this, Grafico, {Label1, LabelStatus}, {StatusLabel},
                      {ButtonUnderLoad, ButtonWatch});

    connect(Button1, &QPushButton::clicked, this, &FinestraGrafica::Button1_Pressed);
    connect(ButtonUnderLoad, &QPushButton::clicked, this, &FinestraGrafica::StartLoadTest);
    connect(ButtonWatch, &QPushButton::clicked, this, &FinestraGrafica::WatchConnection);
    connect(Button2, &QPushButton::clicked, this, &FinestraGrafica::Button2_Pressed);
    connect(Button3, &QPushButton::clicked, this, &FinestraGrafica::Button3_Pressed);
}

void FinestraGrafica::AddMenuHandlers()
{
    const auto bind = [this](MenuCommand command, bool (FinestraGrafica::*handler)()) {
        connect(m_menuBar->item(command), &QAction::triggered, this,
                [this, handler] { (this->*handler)(); });
    };
    bind(MenuCommand::TestlevelVeryfast, &FinestraGrafica::_TestlevelVeryfast_Action);
    bind(MenuCommand::TestlevelFast, &FinestraGrafica::_TestlevelFast_Action);
    bind(MenuCommand::TestlevelAccurate, &FinestraGrafica::_TestlevelAccurate_Action);
    bind(MenuCommand::TestlevelHeavy, &FinestraGrafica::_TestlevelHeavy_Action);
    bind(MenuCommand::StartTest, &FinestraGrafica::_FileStarttest_Action);
    bind(MenuCommand::Save, &FinestraGrafica::_FileSave_Action);
    bind(MenuCommand::Open, &FinestraGrafica::_FileOpen_Action);
    bind(MenuCommand::ExportCsv, &FinestraGrafica::_FileExportcsv_Action);
    bind(MenuCommand::ExportChartImage, &FinestraGrafica::_FileExportchartimage_Action);
    bind(MenuCommand::StopTest, &FinestraGrafica::_FileStoptest_Action);
    bind(MenuCommand::ResetZoom, &FinestraGrafica::_FileResetzoom_Action);
    bind(MenuCommand::StartLoadTest, &FinestraGrafica::_FileStarttestunderload_Action);
    bind(MenuCommand::WatchConnection, &FinestraGrafica::_FileWatchconnection_Action);
    bind(MenuCommand::History, &FinestraGrafica::_FileHistory_Action);
    bind(MenuCommand::CompareWith, &FinestraGrafica::_FileComparewith_Action);
    bind(MenuCommand::ExportReport, &FinestraGrafica::_FileExportreport_Action);
    bind(MenuCommand::ShowProviderHop, &FinestraGrafica::_FileShowproviderhop_Action);
    connect(m_menuBar, &MainMenuBar::quitRequested, this, &FinestraGrafica::Quit);
    // The dialog keeps or forgets the address itself; nothing starts.
    connect(m_menuBar->item(MenuCommand::LoadServer), &QAction::triggered, this,
            [this] { m_dialogs.askLoadServer(this); });
    // As the user left it last time.
    m_menuBar->item(MenuCommand::ShowProviderHop)
        ->setChecked(UserState::flag(QLatin1String(UserState::kProviderHopShown), false));
}

void FinestraGrafica::Event_Opening()
{
    AddressLocalRouter = GetGateway();
    StatusLabel->setText(m_test.targetsText(false));
}

QString FinestraGrafica::GetGateway()
{
    if (m_test.findGateway())
        return m_test.gateway();
    m_dialogs.message(this, ConnectionTest::noGatewayMessage());
    // Queued, so that it also works before the event loop runs.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return {};
}

bool FinestraGrafica::isTestRunning() const
{
    return !m_onShow.isIdle();
}

void FinestraGrafica::enableControls()
{
    const OnShow::Activity activity = m_onShow.activity();
    const bool idle = m_onShow.isIdle();
    // A watch is no test: it has no level, and no progress towards an end.
    const bool watch = m_onShow.isWatchShown() || activity == OnShow::Activity::Watch;
    GroupBox1->setEnabled(idle);
    SelezionePing->setEnabled(!watch);
    CheckRemoteOnly->setEnabled(!watch);
    ButtonUnderLoad->setEnabled(idle);
    ButtonWatch->setEnabled(activity != OnShow::Activity::Watch);
    m_menuBar->setTestRunning(!idle);
    if (watch) {
        BarraProgresso->setRange(0, 100);
        BarraProgresso->reset();
    }
}

void FinestraGrafica::showPage(OnShow::Shown shown)
{
    const bool watch = shown == OnShow::Shown::Watch;
    if (watch == (m_pages->currentWidget() == m_watchPage)) {
        enableControls();
        return;
    }
    if (watch) {
        // Nothing runs under a watch's panel but the watch.
        stopLiveView();
        m_chartWasHidden = Grafico->isHidden();
        m_pages->setCurrentWidget(m_watchPage);
    } else {
        m_pages->setCurrentWidget(Grafico);
        Grafico->setHidden(m_chartWasHidden);
    }
    enableControls();
}

ConnectionTest& FinestraGrafica::activePings()
{
    return m_load->isRunning() ? m_load->test().pings() : m_test;
}

QString FinestraGrafica::runningQuestion(int sent, int count, const QString& then)
{
    return QStringLiteral("A test is running (%1 of %2 pings). Stop it and %3?")
        .arg(QString::number(sent), QString::number(count), then);
}

bool FinestraGrafica::confirmStop(const QString& then, const QString& action)
{
    if (!isTestRunning())
        return true;
    if (m_watch->isRunning())
        return m_dialogs.confirm(this, m_watch->runningQuestion(then), action);
    // The count asked about is the one the live view shows.
    TimerLive_Action();
    ConnectionTest& pings = activePings();
    const auto sent = int(pings.live(ConnectionTest::Side::Remote).samples().size());
    return m_dialogs.confirm(this, runningQuestion(sent, pings.count(), then), action);
}

void FinestraGrafica::Quit()
{
    if (!confirmStop(QStringLiteral("quit"), QStringLiteral("Quit")))
        return;
    // Ended here, so the window's close on the way out does not ask again.
    endRuns();
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

void FinestraGrafica::StartTest()
{
    if (!confirmStop(QStringLiteral("start a new one"), QStringLiteral("Start new test")))
        return;
    m_load->discard();
    const bool remoteOnly = m_test.wouldBeRemoteOnly(remoteOnlyAsked());
    LabelStatus->setText(ConnectionTest::waitText(remoteOnly));
    TimerControlloTabelle->start();
    const TestLevel level =
        TestLevels::fromIndex(SelezionePing->SelectedIndex()).value_or(TestLevels::kDefault);
    const int count = TestLevels::pings(level);

    // Clears the output texts, the result lists and the live samples.
    m_test.prepare(level, remoteOnlyAsked());
    prepareRun(OnShow::Activity::Test, count, remoteOnly, count);
    // A run that cannot start is shown through startFailed.
    m_test.startRuns();
}

void FinestraGrafica::prepareRun(OnShow::Activity activity, int count, bool remoteOnly,
                                 int progressMaximum)
{
    m_watch->leave();
    m_onShow.test().reset();
    const bool load = activity == OnShow::Activity::LoadTest;
    m_onShow.setShown(load ? OnShow::Shown::LoadTest : OnShow::Shown::Test);
    m_onShow.setActivity(activity);
    Figures->setSource({});
    Grafico->resetForTest();
    Live->start(count, !remoteOnly);
    BarraProgresso->setRange(0, progressMaximum);
    BarraProgresso->setValue(0);
    PingLoc.clear();
    PingRemote.clear();
    TimesLoc.clear();
    TimesRemote.clear();
    TimerLive->start();
}

void FinestraGrafica::endRun()
{
    stopLiveView();
    m_onShow.setActivity(OnShow::Activity::Idle);
}

void FinestraGrafica::StartLoadTest()
{
    m_load->start();
}

void FinestraGrafica::WatchConnection()
{
    m_watch->start();
}

void FinestraGrafica::OpenHistoryWatch(qint64 id)
{
    // On show already, and still growing, when it is the running one.
    if (!(m_watch->isRunning() && m_watch->keptId() == id)) {
        if (!confirmStop(QStringLiteral("open the watch"), QStringLiteral("Open")))
            return;
        if (isTestRunning() && !m_watch->isRunning())
            endRuns();
        if (!m_watch->showKept(id))
            return;
    }
    bringToFront();
}

void FinestraGrafica::showSaved(const SavedTest& saved)
{
    replaceShown(saved, std::nullopt);
    showOpenedProgress();
    bringToFront();
}

void FinestraGrafica::replaceShown(const SavedTest& saved, const std::optional<LoadResult>& load)
{
    m_watch->leave();
    stopLiveView();
    m_load->discard();
    ShownTest& shown = m_onShow.test();
    shown.reset();
    shown.saved = saved;
    shown.load = saved.load && !load ? analyseSaved(saved).load : load;
    restoreSaved(saved, m_test);
    m_onShow.setShown(shown.load ? OnShow::Shown::LoadTest : OnShow::Shown::Test);
    m_onShow.setActivity(OnShow::Activity::Idle);
    if (load) {
        // Full, as at the end of any test run here (the texts just set it by their lines).
        BarraProgresso->setRange(0, 100);
        BarraProgresso->setValue(100);
    }
    Grafico->resetForFile();
    TimerControlloTabelle->start();
    if (load)
        TimerControlloTabelle_Action();
}

void FinestraGrafica::StopTest()
{
    if (m_watch->isRunning()) {
        m_watch->stop();
        return;
    }
    if (m_load->isRunning()) {
        // It ends at once and shows what was measured.
        m_load->stop();
        return;
    }
    if (!TimerControlloTabelle->isActive() || m_test.isSaved())
        return;
    m_onShow.test().stopRequested = true;
    m_test.interrupt();
    // At once, not at the next tick: the user asked for the result.
    TimerControlloTabelle_Action();
}

void FinestraGrafica::Risultato1_TextChanged()
{
    if (BarraProgresso->maximum() == 0)
        return; // busy while a file opens
    // More lines than pings (header, statistics) keep the bar full.
    BarraProgresso->setValue(
        int(qMin<qsizetype>(Risultato1.fieldCount(), BarraProgresso->maximum())));
}

void FinestraGrafica::setProgress(int value)
{
    BarraProgresso->setValue(qMin(value, BarraProgresso->maximum()));
}

void FinestraGrafica::setProgressBusy(bool busy)
{
    if (busy) {
        m_busyMaximum = BarraProgresso->maximum();
        m_busyValue = BarraProgresso->value();
        BarraProgresso->setRange(0, 0);
    } else {
        BarraProgresso->setRange(0, m_busyMaximum);
        BarraProgresso->setValue(m_busyValue);
    }
}

void FinestraGrafica::setStatus(const QString& text)
{
    LabelStatus->setText(text);
}

bool FinestraGrafica::remoteOnlyAsked() const
{
    return CheckRemoteOnly->isChecked();
}

void FinestraGrafica::showOpenedProgress()
{
    // The opened Remote output moves the bar as any output does, but a saved test is
    // complete: by its line count alone the bar would show part of whatever maximum the last
    // run set. The maximum stays.
    Risultato1_TextChanged();
    BarraProgresso->setValue(BarraProgresso->maximum());
}

void FinestraGrafica::TimerControlloTabelle_Action()
{
    if (!m_test.isComplete())
        return;

    TimerControlloTabelle->stop();
    m_onShow.setActivity(OnShow::Activity::Idle);
    stopLiveView();
    ShownTest& shown = m_onShow.test();
    // A test run here is kept as it ran; a saved one was given with what it keeps.
    if (!m_test.isSaved())
        shown.saved = savedFromRun(m_test, shown.stopRequested);
    m_result->show(m_menuBar->item(MenuCommand::ShowProviderHop)->isChecked());
    // Every test run here is kept; an opened one is kept already.
    if (!m_test.isSaved())
        m_history->record(shown.saved);
    Q_EMIT testCompleted();
}

// What is done with a test lives in classes of its own; the window hands each action on.
// clang-format off
void FinestraGrafica::SaveData() { m_actions->save(); }
void FinestraGrafica::OpenData() { m_actions->open(); }
void FinestraGrafica::OpenDataFile(const QString& path) { m_actions->openFile(path); }
void FinestraGrafica::CompareWith() { m_actions->compareWith(); }
CompareWindow* FinestraGrafica::comparisonWindow() const { return m_actions->comparisonWindow(); }
void FinestraGrafica::ExportCsv() { m_actions->exportCsv(); }
void FinestraGrafica::ExportChartImage() { m_actions->exportChartImage(); }
void FinestraGrafica::ExportReport() { m_actions->exportReport(); }
void FinestraGrafica::ShowHistory() { m_history->show(); }
HistoryWindow* FinestraGrafica::historyWindow() const { return m_history->window(); }
void FinestraGrafica::OpenHistoryEntry(qint64 id) { m_history->open(id); }
void FinestraGrafica::CompareHistoryEntries(qint64 first, qint64 second) { m_history->compare(first, second); }
void FinestraGrafica::ExportHistoryReport(const QList<qint64>& ids) { m_history->exportReport(ids); }
const LoadTest& FinestraGrafica::loadTest() const { return m_load->test(); }
// clang-format on

void FinestraGrafica::TimerLive_Action()
{
    ConnectionTest& pings = activePings();
    if (pings.updateLive()) {
        Live->setSamples(pings.live(ConnectionTest::Side::Lan).samples(),
                         pings.live(ConnectionTest::Side::Remote).samples());
        Live->setProvider(pings.providerHop(),
                          pings.live(ConnectionTest::Side::Provider).samples());
    }
    Live->setPhases(m_load->livePhases(), LoadTest::kIntervalMs);
}

void FinestraGrafica::stopLiveView()
{
    TimerLive->stop();
    Live->hide();
}

QString FinestraGrafica::RicavaDurata(QStringView line)
{
    return ::RicavaDurata(line);
}

bool FinestraGrafica::_FileResetzoom_Action()
{
    Grafico->resetZoom();
    return true;
}

void FinestraGrafica::selectLevel(TestLevel level)
{
    SelezionePing->setSelectedIndex(TestLevels::index(level));
}

void FinestraGrafica::endRuns()
{
    if (TimerControlloTabelle)
        TimerControlloTabelle->stop();
    if (TimerLive)
        TimerLive->stop();
    if (m_load)
        m_load->discard();
    // A watch ends, and is kept, with the window.
    if (m_watch && m_watch->isRunning())
        m_watch->leave();
    m_test.endRuns();
    m_onShow.setActivity(OnShow::Activity::Idle);
}

void FinestraGrafica::closeEvent(QCloseEvent* event)
{
    // Closing the window quits the program, and Quit closes the window.
    if (!confirmStop(QStringLiteral("quit"), QStringLiteral("Quit"))) {
        event->ignore();
        return;
    }
    // A closed window leaves no ping running behind it.
    endRuns();
    QMainWindow::closeEvent(event);
}

bool FinestraGrafica::_FileShowproviderhop_Action()
{
    UserState::setFlag(QLatin1String(UserState::kProviderHopShown),
                       m_menuBar->item(MenuCommand::ShowProviderHop)->isChecked());
    // The test on show is drawn again; a running test takes the choice when it ends.
    if (m_onShow.test().insight && !Grafico->isHidden()) {
        m_result->showProviderSeries(m_menuBar->item(MenuCommand::ShowProviderHop)->isChecked());
        Grafico->redraw();
    }
    return true;
}

#include "ui/FinestraGrafica.h"

#include "core/AppInfo.h"
#include "core/FileTypes.h"
#include "core/PingSample.h"
#include "engine/PingLine.h"
#include "history/HistoryRecording.h"
#include "load/LoadRecord.h"
#include "load/LoadSettings.h"
#include "load/LoadTest.h"
#include "report/ReportWriter.h"
#include "results/TestSummary.h"
#include "storage/ExportFile.h"
#include "storage/TestDataFile.h"
#include "ui/AnchorLayout.h"
#include "ui/CompareWindow.h"
#include "ui/Dialogs.h"
#include "ui/FitLabel.h"
#include "ui/HistoryWindow.h"
#include "ui/InsightPanel.h"
#include "ui/LiveView.h"
#include "ui/Logo.h"
#include "ui/MainMenuBar.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"
#include "ui/StatusLine.h"
#include "update/TimerVersione.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kMonitorPeriodMs = 1000;
// The live view follows the runs' output at most this often.
constexpr int kLivePeriodMs = 1000;

constexpr char kExportFailed[] = "Export failed: ";
constexpr char kCsvFilter[] = "CSV (*.csv)";
constexpr char kCsvDefaultName[] = "Vantrel.csv";
constexpr char kPngFilter[] = "PNG image (*.png)";
constexpr char kPngDefaultName[] = "Vantrel.png";
constexpr char kPdfFilter[] = "PDF (*.pdf)";
constexpr char kPdfDefaultName[] = "Vantrel report.pdf";
constexpr char kPressStart[] = "Press Start button";
// The status line's right end, where the test under load is started.
constexpr int kUnderLoadWidth = 130;

const char* const kDescription[] = {
    "Easy to use (and totally free) internet connection checking app!",
    "",
    "---HOW IT WORKS---",
    "Vantrel simply does a lot of pings to your gateway and to an external and indipendent server.",
    "At the end of the test, you'll can see a chart that shows the ping result. You'll can see two "
    "lines: LAN and remote.",
    "",
    "There are four choices:",
    "* Very fast: only 10 pings, very quick (few seconds) but less precise",
    "* Fast: 100 pings, you will have the result in less than 2 minutes and have more data to "
    "evaluate your internet connection",
    "* Accurate: 500 pings will give you a nice quantity of data to know if (and where) you have "
    "connection issues; usually takes arount 10 minutes",
    "* Heavy: 1000 pings! It takes around 20 minutes to have a complete and precise result.",
    "",
    "A good internet connection will have remote values just a few over than the LAN values, and "
    "no packet loss (negative values).",
    "If you see packet loss on the LAN, you may have a problem on your own router or your Mac.",
    "If you have very high values and packet loss on the remote, may be the problem is given by "
    "your internet service. provider!",
    "",
    "You can save your data to compare with future tests.",
};

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

void setPointSize(QWidget* widget, qreal size)
{
    QFont f = widget->font();
    f.setPointSizeF(size);
    widget->setFont(f);
}

// Keeps the progress bar's range and value while it shows its busy state.
class BusyProgress {
public:
    explicit BusyProgress(QProgressBar* bar)
        : m_bar(bar)
        , m_maximum(bar->maximum())
        , m_value(bar->value())
    {
        m_bar->setRange(0, 0);
    }
    ~BusyProgress()
    {
        m_bar->setRange(0, m_maximum);
        m_bar->setValue(m_value);
    }
    BusyProgress(const BusyProgress&) = delete;
    BusyProgress& operator=(const BusyProgress&) = delete;

private:
    QProgressBar* m_bar;
    int m_maximum;
    int m_value;
};

// "Under load: download, 18.4 Mbit/s" for the big status text while a test under load runs.
QString loadStatusText(const LoadTest& test, double bitsPerSecond)
{
    QString text = QStringLiteral("Under load: ") + loadPhaseWord(test.phase());
    if (test.phase() != LoadPhase::Idle && bitsPerSecond > 0)
        text += QStringLiteral(", ") + throughputText(bitsPerSecond);
    return text;
}

// The phases as the chart marks them: a phase spans the pings sent while it ran.
QList<PhaseBands::Band> chartPhases(const LoadMeasurement& measurement)
{
    QList<PhaseBands::Band> bands;
    const double interval = qMax(1, measurement.intervalMs);
    for (const PhaseSpan& span : measurement.phases) {
        // Ping n (from 1) is sent (n - 1) intervals after the first.
        bands.append({loadPhaseCaption(span.phase), double(span.startMs) / interval + 1.0,
                      double(span.endMs) / interval + 1.0, span.phase != LoadPhase::Idle});
    }
    return bands;
}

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
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    TimerControlloTabelle = new QTimer(this);
    TimerControlloTabelle->setInterval(kMonitorPeriodMs);
    connect(TimerControlloTabelle, &QTimer::timeout, this,
            &FinestraGrafica::TimerControlloTabelle_Action);
    connect(&Risultato1, &OutputText::textChanged, this,
            &FinestraGrafica::Risultato1_TextChanged);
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

    m_loadTest = new LoadTest(this);
    connect(m_loadTest, &LoadTest::progressChanged, this, [this](int elapsedMs) {
        BarraProgresso->setValue(qMin(elapsedMs, BarraProgresso->maximum()));
    });
    connect(m_loadTest, &LoadTest::phaseChanged, this, [this] {
        m_loadRate = 0;
        loadPhaseChanged();
    });
    connect(m_loadTest, &LoadTest::throughputChanged, this, [this](double bitsPerSecond) {
        m_loadRate = bitsPerSecond;
        loadPhaseChanged();
    });
    connect(m_loadTest, &LoadTest::startFailed, this,
            [this](const QString& message) { m_dialogs.message(this, message); });
    connect(m_loadTest, &LoadTest::finished, this, &FinestraGrafica::loadTestFinished);

    TimerVersione1 = new TimerVersione(this, this);
    TimerVersione1->ObbligoQuit = false;
}

FinestraGrafica::~FinestraGrafica()
{
    // Nothing is shown any more: the load test's end must not reach a half-gone window.
    m_loadTest->disconnect(this);
    endRuns();
}

QString FinestraGrafica::descriptionText()
{
    QStringList lines;
    for (const char* line : kDescription)
        lines.append(QString::fromUtf8(line));
    return lines.join(QLatin1Char('\r'));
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
    setTextColour(Label1, Qt::black);
    m_layout->place(Label1, QRect(218, 178, 562, 407), all);

    LabelStatus = new FitLabel(QString::fromLatin1(kPressStart), 45, area);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setAlignment(Qt::AlignCenter);
    setTextColour(LabelStatus, Qt::black);
    m_layout->place(LabelStatus, QRect(20, 90, 760, 82),
                    Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);

    GroupBox1 = new QGroupBox(QStringLiteral("Test level"), area);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    m_layout->place(GroupBox1, QRect(20, 0, 760, 75), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);

    // Inside the group, positions are given in window coordinates: the group starts at x 20.
    auto* box = new AnchorLayout(GroupBox1, QSize(760, 75));
    const auto inBox = [](int left, int top, int width, int height) {
        return QRect(left - 20, top, width, height);
    };

    QStringList captions;
    for (const TestLevelInfo& level : TestLevels::kAll)
        captions.append(TestLevels::caption(level.level));
    SelezionePing = new RadioGroup(captions, GroupBox1);
    SelezionePing->setObjectName(QStringLiteral("SelezionePing"));
    SelezionePing->setSelectedIndex(TestLevels::index(TestLevels::kDefault));
    box->place(SelezionePing, inBox(40, 19, 335, 32), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);

    Button1 = new QPushButton(QStringLiteral("Start"), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    box->place(Button1, inBox(680, 24, 80, 20), Qt::TopEdge | Qt::RightEdge);

    BarraProgresso = new QProgressBar(GroupBox1);
    BarraProgresso->setObjectName(QStringLiteral("BarraProgresso"));
    BarraProgresso->setRange(0, 100);
    BarraProgresso->setValue(0);
    box->place(BarraProgresso, inBox(40, 51, 720, 20), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);

    Button2 = new QPushButton(QStringLiteral("Save data"), GroupBox1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    box->place(Button2, inBox(588, 24, 80, 20), Qt::TopEdge | Qt::RightEdge);

    Button3 = new QPushButton(QStringLiteral("Open data"), GroupBox1);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setAutoDefault(false);
    box->place(Button3, inBox(496, 24, 80, 20), Qt::TopEdge | Qt::RightEdge);

    CheckRemoteOnly = new QCheckBox(QStringLiteral("Remote only"), GroupBox1);
    CheckRemoteOnly->setObjectName(QStringLiteral("CheckRemoteOnly"));
    box->place(CheckRemoteOnly, inBox(387, 24, 100, 20), Qt::LeftEdge | Qt::TopEdge);

    setTabOrder(SelezionePing, Button1);
    setTabOrder(Button1, BarraProgresso);
    setTabOrder(BarraProgresso, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, CheckRemoteOnly);

    Grafico = new ResultChart(area);
    Grafico->setObjectName(QStringLiteral("Grafico"));
    m_layout->place(Grafico, QRect(0, 90, 800, 510), all);
    Grafico->hide();
    Figures = new InsightPanel();
    Grafico->setFooter(Figures);

    // Under "Please wait", over the description while a test runs.
    Live = new LiveView(area);
    m_layout->place(Live, QRect(0, 178, 800, 422), all);

    StatusLabel = new QLabel(area);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    // The gateway comes from a tool, the remote host from the configuration: never markup.
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setAlignment(Qt::AlignCenter);
    setPointSize(StatusLabel, 10);
    setTextColour(StatusLabel, Qt::black);
    m_layout->place(
        StatusLabel,
        QRect(0, kDesignHeight - StatusLine::kHeight, kDesignWidth, StatusLine::kHeight),
        Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    // A link-like button in the status line: there it is at hand before a test and beside
    // every result, and the controls above keep their places.
    ButtonUnderLoad = new QPushButton(QStringLiteral("Test under load"), area);
    ButtonUnderLoad->setObjectName(QStringLiteral("ButtonUnderLoad"));
    ButtonUnderLoad->setAutoDefault(false);
    ButtonUnderLoad->setFlat(true);
    ButtonUnderLoad->setCursor(Qt::PointingHandCursor);
    ButtonUnderLoad->setToolTip(QStringLiteral(
        "Pings while the line is loaded with downloads, then uploads, to find where a queue "
        "builds up (Ctrl+L). Needs a server in vantrel.conf; see the README."));
    ButtonUnderLoad->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; padding: 0 6px; color: #0000c0; text-decoration: underline; }"
        "QPushButton:disabled { color: #808080; }"));
    setPointSize(ButtonUnderLoad, 10);
    m_layout->place(ButtonUnderLoad,
                    QRect(kDesignWidth - kUnderLoadWidth, kDesignHeight - StatusLine::kHeight,
                          kUnderLoadWidth, StatusLine::kHeight),
                    Qt::RightEdge | Qt::BottomEdge);
    setTabOrder(CheckRemoteOnly, ButtonUnderLoad);

    connect(Button1, &QPushButton::clicked, this, &FinestraGrafica::Button1_Pressed);
    connect(ButtonUnderLoad, &QPushButton::clicked, this, &FinestraGrafica::StartLoadTest);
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
    bind(MenuCommand::History, &FinestraGrafica::_FileHistory_Action);
    bind(MenuCommand::CompareWith, &FinestraGrafica::_FileComparewith_Action);
    bind(MenuCommand::ExportReport, &FinestraGrafica::_FileExportreport_Action);
    bind(MenuCommand::ShowProviderHop, &FinestraGrafica::_FileShowproviderhop_Action);
    connect(m_menuBar, &MainMenuBar::quitRequested, this, &FinestraGrafica::Quit);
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
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return {};
}

bool FinestraGrafica::isTestRunning() const
{
    if (m_loadTest && m_loadTest->isRunning())
        return true;
    return TimerControlloTabelle && TimerControlloTabelle->isActive() && !m_test.isSaved();
}

ConnectionTest& FinestraGrafica::activePings()
{
    return m_loadTest->isRunning() ? m_loadTest->pings() : m_test;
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
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

void FinestraGrafica::StartTest()
{
    if (!confirmStop(QStringLiteral("start a new one"), QStringLiteral("Start new test")))
        return;
    discardLoadTest();
    m_loadResult.reset();
    ButtonUnderLoad->setEnabled(false);
    m_openedFile.clear();
    m_openedHistoryId.reset();
    m_stopRequested = false;
    Figures->setSource({});
    GroupBox1->setEnabled(false);
    const bool remoteOnly = m_test.wouldBeRemoteOnly(CheckRemoteOnly->isChecked());
    LabelStatus->setText(ConnectionTest::waitText(remoteOnly));
    TimerControlloTabelle->start();
    const TestLevel level =
        TestLevels::fromIndex(SelezionePing->SelectedIndex()).value_or(TestLevels::kDefault);
    const int count = TestLevels::pings(level);

    // Clears the output texts, the result lists and the live samples.
    m_test.prepare(level, CheckRemoteOnly->isChecked());
    Grafico->resetForTest();
    m_insight.reset();
    Live->start(count, !remoteOnly);
    TimerLive->start();
    BarraProgresso->setRange(0, count);
    BarraProgresso->setValue(0);
    PingLoc.clear();
    PingRemote.clear();
    TimesLoc.clear();
    TimesRemote.clear();
    // A run that cannot start is shown through startFailed.
    m_test.startRuns();
    m_menuBar->setTestRunning(true);
}

void FinestraGrafica::StartLoadTest()
{
    if (!confirmStop(QStringLiteral("start a test under load"), QStringLiteral("Start test under load")))
        return;
    // Read first: without a server nothing starts, and the user hears what to set.
    const LoadSettings settings = LoadSettings::read();
    if (!settings.problem.isEmpty()) {
        m_dialogs.message(this, settings.problem);
        return;
    }
    endRuns();
    ConnectionTest& pings = m_loadTest->pings();
    // Looked up again, so the test records the route's interface; the one found at start-up
    // serves when the lookup fails now.
    if (!pings.findGateway())
        pings.gateway() = AddressLocalRouter;
    pings.remoteHost() = AddressGoogle;

    m_openedFile.clear();
    m_openedHistoryId.reset();
    m_insight.reset();
    m_loadResult.reset();
    m_loadRate = 0;
    Figures->setSource({});
    GroupBox1->setEnabled(false);
    ButtonUnderLoad->setEnabled(false);
    Grafico->resetForTest();
    const bool remoteOnly = pings.wouldBeRemoteOnly(CheckRemoteOnly->isChecked());
    const int count = (settings.totalMs() + LoadTest::kIntervalMs - 1) / LoadTest::kIntervalMs;
    Live->start(count, !remoteOnly);
    BarraProgresso->setRange(0, settings.totalMs());
    BarraProgresso->setValue(0);
    PingLoc.clear();
    PingRemote.clear();
    TimesLoc.clear();
    TimesRemote.clear();
    if (const QString problem = m_loadTest->start(settings, CheckRemoteOnly->isChecked());
        !problem.isEmpty()) {
        stopLiveView();
        GroupBox1->setEnabled(true);
        ButtonUnderLoad->setEnabled(true);
        m_dialogs.message(this, problem);
        return;
    }
    // Until the pings begin, the server's configuration document is being read.
    LabelStatus->setText(QStringLiteral("Under load: asking the server"));
    TimerLive->start();
    m_menuBar->setTestRunning(true);
}

void FinestraGrafica::loadPhaseChanged()
{
    LabelStatus->setText(loadStatusText(*m_loadTest, m_loadRate));
}

void FinestraGrafica::loadTestFinished()
{
    m_menuBar->setTestRunning(false);
    stopLiveView();
    GroupBox1->setEnabled(true);
    ButtonUnderLoad->setEnabled(true);
    if (m_discardingLoad)
        return;
    const ConnectionTest& pings = m_loadTest->pings();
    if (pings.rows(ConnectionTest::Side::Remote).isEmpty()) {
        // Nothing was measured; the reason has been shown through startFailed.
        LabelStatus->setText(QString::fromLatin1(kPressStart));
        return;
    }
    m_loadResult = m_loadTest->result();
    // Shown as an opened test is: the window's texts and lists take the load test's, so that
    // Save and the exports work on it as on any other.
    m_test.loadSaved(pings.output(ConnectionTest::Side::Lan).text(),
                     pings.output(ConnectionTest::Side::Remote).text(), pings.testContext());
    restoreProvider(m_test, savedProvider(pings));
    // Full, as at the end of any test run here (the texts just set it by their lines).
    BarraProgresso->setRange(0, 100);
    BarraProgresso->setValue(100);
    Grafico->resetForFile();
    TimerControlloTabelle->start();
    TimerControlloTabelle_Action();
}

void FinestraGrafica::discardLoadTest()
{
    if (!m_loadTest->isRunning())
        return;
    m_discardingLoad = true;
    m_loadTest->stop();
    m_discardingLoad = false;
}

void FinestraGrafica::StopTest()
{
    if (m_loadTest->isRunning()) {
        // It ends at once and shows what was measured.
        m_loadTest->stop();
        return;
    }
    if (!TimerControlloTabelle->isActive() || m_test.isSaved())
        return;
    m_stopRequested = true;
    m_test.interrupt();
    // At once, not at the next tick: the user asked for the result.
    TimerControlloTabelle_Action();
}

void FinestraGrafica::Risultato1_TextChanged()
{
    if (BarraProgresso->maximum() == 0)
        return; // busy while a file opens
    // More lines than pings (header, statistics) keep the bar full.
    BarraProgresso->setValue(int(qMin<qsizetype>(Risultato1.fieldCount(), BarraProgresso->maximum())));
}

void FinestraGrafica::TimerControlloTabelle_Action()
{
    if (!m_test.isComplete())
        return;

    TimerControlloTabelle->stop();
    m_menuBar->setTestRunning(false);
    ButtonUnderLoad->setEnabled(true);
    stopLiveView();
    TestSummary summary = summarize(ElencoDati, ElencoDati1);
    // The figures first: the chart lays its plot out round them once.
    m_insight = analyzeSummary(summary, m_test.context());
    PingLoc = std::move(summary.PingLoc);
    PingRemote = std::move(summary.PingRemote);
    TimesLoc = m_test.rowTimes(ConnectionTest::Side::Lan);
    TimesRemote = m_test.rowTimes(ConnectionTest::Side::Remote);
    Grafico->setRowTimes(&TimesLoc, &TimesRemote);
    PingProvider.clear();
    for (const QString& row : m_test.rows(ConnectionTest::Side::Provider))
        PingProvider.append(readSampleRow(row).value);
    showProviderSeries();
    if (m_loadResult) {
        Figures->showLoad(*m_loadResult);
        Grafico->setPhases(chartPhases(m_loadResult->measurement));
    } else {
        Figures->showInsight(*m_insight);
        Grafico->setPhases({});
    }
    // An opened test is named, with when and how it ran, so its figures and its gateway
    // are not taken for a test run now.
    const QString circumstances = m_test.testContext().describe();
    QString source = circumstances;
    QString shownFrom;
    if (m_test.isSaved() && !m_openedFile.isEmpty())
        shownFrom = QStringLiteral("File: ") + QFileInfo(m_openedFile).fileName();
    else if (m_test.isSaved() && m_openedHistoryId)
        shownFrom = QStringLiteral("History: test %1").arg(*m_openedHistoryId);
    if (!shownFrom.isEmpty())
        source = shownFrom + (circumstances.isEmpty() ? QString() : QStringLiteral(" \u2013 ") + circumstances);
    Figures->setSource(source);
    Grafico->ShowResultChart(summary.text, &PingLoc, &PingRemote);
    GroupBox1->setEnabled(true);
    // Every test run here is kept; an opened one is kept already.
    if (!m_test.isSaved())
        recordInHistory();
    Q_EMIT testCompleted();
}

void FinestraGrafica::SaveData()
{
    const QString path = m_dialogs.saveFile(this, FileTypeGroup1::dialogFilter(),
                                            QString::fromLatin1(FileTypeGroup1::kDefaultFileName));
    if (path.isEmpty())
        return;
    const auto context = m_test.testContext().toPairs();
    // A test under load keeps its phases and figures in tables of their own.
    std::optional<TestDataFile::SavedLoad> load;
    if (m_loadResult)
        load = LoadRecord::toSaved(m_loadResult->measurement);
    const auto provider = savedProvider(m_test);
    const auto result = TestDataFile::save(path, Risultato.text(), Risultato1.text(),
                                           TestDataFile::fileKey(), load ? &*load : nullptr,
                                           &context, provider ? &*provider : nullptr);
    m_dialogs.message(this, result.message());
}

void FinestraGrafica::OpenData()
{
    if (!confirmStop(QStringLiteral("open a file"), QStringLiteral("Open")))
        return;
    const QString path = m_dialogs.openFile(this, FileTypeGroup1::dialogFilter());
    if (!path.isEmpty())
        OpenDataFile(path);
}

void FinestraGrafica::OpenDataFile(const QString& path)
{
    QString failure;
    QString reason;
    bool opened = false;
    {
        BusyProgress busy(BarraProgresso);
        const auto result = TestDataFile::open(path, TestDataFile::fileKey());
        if (result.status == TestDataFile::OpenResult::Status::Failed) {
            failure = result.message;
            reason = result.reason;
        } else if (result.status == TestDataFile::OpenResult::Status::NoRow) {
            // Nothing changes, but the user hears why.
            failure = QStringLiteral("Error");
            reason = result.reason;
        } else {
            // The opened file replaces whatever was on show; a running test ends, so that
            // its pings cannot add to the file's texts.
            stopLiveView();
            discardLoadTest();
            m_insight.reset();
            m_loadResult.reset();
            // A test under load opens with its phases; tables that do not read as one leave
            // a normal test, as older builds show it.
            if (result.load) {
                if (const auto measurement = LoadRecord::fromSaved(*result.load)) {
                    m_loadTest->loadSaved(result.lan, result.wan, *measurement);
                    restoreProvider(m_loadTest->pings(), result.provider);
                    m_loadResult = m_loadTest->result();
                }
            }
            m_test.loadSaved(result.lan, result.wan, TestContext::fromPairs(result.context));
            restoreProvider(m_test, result.provider);
            Grafico->resetForFile();
            m_openedFile = path;
            m_openedHistoryId.reset();
            TimerControlloTabelle->start();
            opened = true;
        }
    }
    // Messages come once the bar has left its busy state.
    if (!failure.isEmpty())
        m_dialogs.message(this, failure, TestDataFile::explainOpenFailure(path, reason));
    // The bar follows the opened Remote output.
    if (opened)
        Risultato1_TextChanged();
}

void FinestraGrafica::recordInHistory()
{
    const HistoryRecordResult recorded = m_history.record(historyRecord(m_test, m_stopRequested));
    if (!recorded.notice.isEmpty())
        m_dialogs.message(this, recorded.notice);
    if (!recorded.ok) {
        m_dialogs.message(this, QStringLiteral("The test could not be kept in the history"),
                          recorded.message + QStringLiteral(" The test is still shown and can be saved "
                                                            "with Save data."));
    }
    if (m_historyWindow && m_historyWindow->isVisible())
        m_historyWindow->reload();
}

void FinestraGrafica::ShowHistory()
{
    if (!m_historyWindow) {
        m_historyWindow = new HistoryWindow(m_history, m_dialogs, this);
        connect(m_historyWindow, &HistoryWindow::openRequested, this, &FinestraGrafica::OpenHistoryEntry);
        connect(m_historyWindow, &HistoryWindow::compareRequested, this,
                &FinestraGrafica::CompareHistoryEntries);
        connect(m_historyWindow, &HistoryWindow::reportRequested, this,
                &FinestraGrafica::ExportHistoryReport);
    }
    m_historyWindow->reload();
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void FinestraGrafica::OpenHistoryEntry(qint64 id)
{
    if (!confirmStop(QStringLiteral("open a kept test"), QStringLiteral("Open")))
        return;
    const std::optional<HistoryEntry> entry = m_history.entry(id);
    if (const QString notice = m_history.takeNotice(); !notice.isEmpty())
        m_dialogs.message(this, notice);
    if (!entry) {
        const QString error = m_history.errorMessage();
        m_dialogs.message(this, QStringLiteral("Error"),
                          error.isEmpty() ? QStringLiteral("Test %1 is no longer in the history.").arg(id) : error);
        return;
    }
    // As a file opens: whatever was on show, a running test included, gives way to it.
    stopLiveView();
    discardLoadTest();
    m_insight.reset();
    m_loadResult.reset();
    m_test.loadSaved(entry->lan, entry->wan, TestContext::fromPairs(entry->context));
    restoreProvider(m_test, entry->provider);
    Grafico->resetForFile();
    m_openedFile.clear();
    m_openedHistoryId = id;
    TimerControlloTabelle->start();
    Risultato1_TextChanged();
    raise();
    activateWindow();
}

void FinestraGrafica::CompareWith()
{
    if (!m_insight) {
        m_dialogs.message(this, QStringLiteral("Compare failed: there is no finished test to compare yet."));
        return;
    }
    const QString path = m_dialogs.openFile(this, FileTypeGroup1::dialogFilter());
    if (path.isEmpty())
        return;
    const auto opened = TestDataFile::open(path, TestDataFile::fileKey());
    if (opened.status != TestDataFile::OpenResult::Status::Ok) {
        const QString text = opened.status == TestDataFile::OpenResult::Status::Failed ? opened.message
                                                                                        : QStringLiteral("Error");
        m_dialogs.message(this, text, TestDataFile::explainOpenFailure(path, opened.reason));
        return;
    }
    QString shownLabel = QStringLiteral("Shown test");
    if (!m_openedFile.isEmpty())
        shownLabel = QFileInfo(m_openedFile).fileName();
    else if (m_openedHistoryId)
        shownLabel = QStringLiteral("History %1").arg(*m_openedHistoryId);
    const auto shownContext = m_test.testContext().toPairs();
    const QString fileLabel = QFileInfo(path).fileName();
    // The older test is the reference; without times, the file is (a saved baseline).
    const QDateTime shownStart = m_test.testContext().started;
    const QDateTime fileStart = TestContext::fromPairs(opened.context).started;
    if (shownStart.isValid() && fileStart.isValid() && shownStart < fileStart) {
        showComparison(shownLabel, Risultato.text(), Risultato1.text(), shownContext, fileLabel, opened.lan,
                       opened.wan, opened.context);
    } else {
        showComparison(fileLabel, opened.lan, opened.wan, opened.context, shownLabel, Risultato.text(),
                       Risultato1.text(), shownContext);
    }
}

CompareWindow* FinestraGrafica::comparisonWindow() const
{
    return m_compareWindow;
}

void FinestraGrafica::CompareHistoryEntries(qint64 first, qint64 second)
{
    std::optional<HistoryEntry> a = m_history.entry(first);
    std::optional<HistoryEntry> b = a ? m_history.entry(second) : std::nullopt;
    if (const QString notice = m_history.takeNotice(); !notice.isEmpty())
        m_dialogs.message(this, notice);
    if (!a || !b) {
        const QString error = m_history.errorMessage();
        m_dialogs.message(this, QStringLiteral("Error"),
                          error.isEmpty() ? QStringLiteral("A test to compare is no longer in the history.") : error);
        return;
    }
    showComparison(QStringLiteral("History %1").arg(first), a->lan, a->wan, a->context,
                   QStringLiteral("History %1").arg(second), b->lan, b->wan, b->context);
}

void FinestraGrafica::showComparison(const QString& firstLabel, const QString& lan, const QString& wan,
                                     const QList<std::pair<QString, QString>>& context,
                                     const QString& secondLabel, const QString& otherLan,
                                     const QString& otherWan,
                                     const QList<std::pair<QString, QString>>& otherContext)
{
    auto* window = new CompareWindow({firstLabel, lan, wan, context},
                                     {secondLabel, otherLan, otherWan, otherContext}, this);
    m_compareWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
}

void FinestraGrafica::TimerLive_Action()
{
    ConnectionTest& pings = activePings();
    if (pings.updateLive()) {
        Live->setSamples(pings.live(ConnectionTest::Side::Lan).samples(),
                         pings.live(ConnectionTest::Side::Remote).samples());
    }
}

void FinestraGrafica::stopLiveView()
{
    TimerLive->stop();
    Live->hide();
}

bool FinestraGrafica::canExport()
{
    if (m_insight)
        return true;
    m_dialogs.message(this, QString::fromLatin1(kExportFailed) +
                                QStringLiteral("there is no finished test to export yet."));
    return false;
}

void FinestraGrafica::ExportCsv()
{
    if (!canExport())
        return;
    const QString path = m_dialogs.saveFile(this, QString::fromLatin1(kCsvFilter),
                                            QString::fromLatin1(kCsvDefaultName));
    if (path.isEmpty())
        return;
    const QString error = writeExportFile(path, samplesCsv(PingLoc, PingRemote, TimesLoc, TimesRemote).toUtf8());
    if (!error.isEmpty())
        m_dialogs.message(this, QString::fromLatin1(kExportFailed) + error);
}

void FinestraGrafica::ExportChartImage()
{
    if (!canExport())
        return;
    const QString path = m_dialogs.saveFile(this, QString::fromLatin1(kPngFilter),
                                            QString::fromLatin1(kPngDefaultName));
    if (path.isEmpty())
        return;
    // Encoded in memory first, so the file is written like any other export.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !Grafico->resultImage().save(&buffer, "PNG")) {
        m_dialogs.message(this, QString::fromLatin1(kExportFailed) +
                                    QStringLiteral("the chart could not be turned into an image."));
        return;
    }
    const QString error = writeExportFile(path, png);
    if (!error.isEmpty())
        m_dialogs.message(this, QString::fromLatin1(kExportFailed) + error);
}

void FinestraGrafica::ExportReport()
{
    if (!canExport())
        return;
    const QString path = m_dialogs.saveFile(this, QString::fromLatin1(kPdfFilter),
                                            QString::fromLatin1(kPdfDefaultName));
    if (path.isEmpty())
        return;
    QString label = QStringLiteral("Test");
    if (!m_openedFile.isEmpty())
        label = QFileInfo(m_openedFile).fileName();
    else if (m_openedHistoryId)
        label = QStringLiteral("History %1").arg(*m_openedHistoryId);
    std::optional<TestDataFile::SavedLoad> load;
    if (m_loadResult)
        load = LoadRecord::toSaved(m_loadResult->measurement);
    ReportOptions options;
    options.paper = paperForLocale(QLocale::system());
    const ReportResult written =
        writeReport(path,
                    {ReportTest{label, Risultato.text(), Risultato1.text(), m_test.testContext(),
                                load, savedProvider(m_test)}},
                    options);
    if (!written.ok())
        m_dialogs.message(this, QString::fromLatin1(kExportFailed) + written.error);
}

void FinestraGrafica::ExportHistoryReport(const QList<qint64>& ids)
{
    QList<ReportTest> tests;
    for (const qint64 id : ids) {
        const std::optional<HistoryEntry> entry = m_history.entry(id);
        if (const QString notice = m_history.takeNotice(); !notice.isEmpty())
            m_dialogs.message(this, notice);
        if (!entry) {
            const QString error = m_history.errorMessage();
            m_dialogs.message(this, QString::fromLatin1(kExportFailed) +
                                        (error.isEmpty() ? QStringLiteral("test %1 is no longer in the history.").arg(id)
                                                         : error));
            return;
        }
        tests.append({QStringLiteral("History %1").arg(id), entry->lan, entry->wan,
                      TestContext::fromPairs(entry->context), std::nullopt, entry->provider});
    }
    QWidget* parent = m_historyWindow ? static_cast<QWidget*>(m_historyWindow) : this;
    const QString path = m_dialogs.saveFile(parent, QString::fromLatin1(kPdfFilter),
                                            QString::fromLatin1(kPdfDefaultName));
    if (path.isEmpty())
        return;
    ReportOptions options;
    options.paper = paperForLocale(QLocale::system());
    const ReportResult written = writeReport(path, tests, options);
    if (!written.ok())
        m_dialogs.message(parent, QString::fromLatin1(kExportFailed) + written.error);
}

QString FinestraGrafica::RicavaDurata(QStringView line) { return ::RicavaDurata(line); }

void FinestraGrafica::Button1_Pressed() { StartTest(); }
void FinestraGrafica::Button2_Pressed() { SaveData(); }
void FinestraGrafica::Button3_Pressed() { OpenData(); }

bool FinestraGrafica::_TestlevelVeryfast_Action()
{
    selectLevel(TestLevel::VeryFast);
    return true;
}

bool FinestraGrafica::_TestlevelFast_Action()
{
    selectLevel(TestLevel::Fast);
    return true;
}

bool FinestraGrafica::_TestlevelAccurate_Action()
{
    selectLevel(TestLevel::Accurate);
    return true;
}

bool FinestraGrafica::_TestlevelHeavy_Action()
{
    selectLevel(TestLevel::Heavy);
    return true;
}

bool FinestraGrafica::_FileStarttest_Action()
{
    StartTest();
    return true;
}

bool FinestraGrafica::_FileSave_Action()
{
    SaveData();
    return true;
}

bool FinestraGrafica::_FileOpen_Action()
{
    OpenData();
    return true;
}

bool FinestraGrafica::_FileExportcsv_Action()
{
    ExportCsv();
    return true;
}

bool FinestraGrafica::_FileExportchartimage_Action()
{
    ExportChartImage();
    return true;
}

bool FinestraGrafica::_FileStoptest_Action()
{
    StopTest();
    return true;
}

bool FinestraGrafica::_FileResetzoom_Action()
{
    Grafico->resetZoom();
    return true;
}

bool FinestraGrafica::_FileStarttestunderload_Action()
{
    StartLoadTest();
    return true;
}

bool FinestraGrafica::_FileHistory_Action()
{
    ShowHistory();
    return true;
}

bool FinestraGrafica::_FileComparewith_Action()
{
    CompareWith();
    return true;
}

bool FinestraGrafica::_FileExportreport_Action()
{
    ExportReport();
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
    m_menuBar->setTestRunning(false);
    if (m_loadTest)
        discardLoadTest();
    m_test.endRuns();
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

void FinestraGrafica::showUpdateMessage(const QString& text) { m_dialogs.message(this, text); }

UpdateAnswer FinestraGrafica::showUpdateAlert(const UpdateAlert& alert)
{
    return m_dialogs.updateAlert(this, alert);
}

void FinestraGrafica::openDownload(const QUrl& url) { QDesktopServices::openUrl(url); }

void FinestraGrafica::quitApplication()
{
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void FinestraGrafica::showProviderSeries()
{
    const bool wanted = m_menuBar->item(MenuCommand::ShowProviderHop)->isChecked();
    const bool shown = wanted && m_insight && m_insight->providerTested && !PingProvider.isEmpty();
    Grafico->setProvider(shown ? &PingProvider : nullptr, m_test.providerRowOffset());
}

bool FinestraGrafica::_FileShowproviderhop_Action()
{
    // The test on show is drawn again; a running test takes the choice when it ends.
    if (m_insight && !Grafico->isHidden()) {
        showProviderSeries();
        Grafico->redraw();
    }
    return true;
}

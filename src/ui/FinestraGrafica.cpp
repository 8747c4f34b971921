#include "ui/FinestraGrafica.h"

#include "core/AppInfo.h"
#include "core/FileTypes.h"
#include "engine/PingLine.h"
#include "results/TestSummary.h"
#include "storage/ExportFile.h"
#include "storage/TestDataFile.h"
#include "ui/AnchorLayout.h"
#include "ui/Dialogs.h"
#include "ui/FitLabel.h"
#include "ui/InsightPanel.h"
#include "ui/LiveView.h"
#include "ui/Logo.h"
#include "ui/MainMenuBar.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"
#include "ui/SeriesStyle.h"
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
    connect(&m_test, &ConnectionTest::runCompleted, this, [] { QApplication::beep(); });
    connect(&m_test, &ConnectionTest::startFailed, this,
            [this](const QString& message) { m_dialogs.message(this, message); });

    TimerVersione1 = new TimerVersione(this, this);
    TimerVersione1->ObbligoQuit = false;
}

FinestraGrafica::~FinestraGrafica()
{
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

    LabelStatus = new FitLabel(QStringLiteral("Press Start button"), 45, area);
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
    StatusLabel->setAlignment(Qt::AlignCenter);
    setPointSize(StatusLabel, 10);
    setTextColour(StatusLabel, Qt::black);
    m_layout->place(StatusLabel,
                    QRect(0, kDesignHeight - SeriesStyle::kStatusLineHeight, kDesignWidth,
                          SeriesStyle::kStatusLineHeight),
                    Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    connect(Button1, &QPushButton::clicked, this, &FinestraGrafica::Button1_Pressed);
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
    return TimerControlloTabelle && TimerControlloTabelle->isActive() && !m_test.isSaved();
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
    const auto sent = int(m_test.live(ConnectionTest::Side::Remote).samples().size());
    return m_dialogs.confirm(this, runningQuestion(sent, m_test.count(), then), action);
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
    m_openedFile.clear();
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

void FinestraGrafica::StopTest()
{
    if (!TimerControlloTabelle->isActive() || m_test.isSaved())
        return;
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
    stopLiveView();
    TestSummary summary = summarize(ElencoDati, ElencoDati1);
    // The figures first: the chart lays its plot out round them once.
    m_insight = analyzeSummary(summary, m_test.context());
    PingLoc = std::move(summary.PingLoc);
    PingRemote = std::move(summary.PingRemote);
    TimesLoc = m_test.rowTimes(ConnectionTest::Side::Lan);
    TimesRemote = m_test.rowTimes(ConnectionTest::Side::Remote);
    Grafico->setRowTimes(&TimesLoc, &TimesRemote);
    Figures->showInsight(*m_insight);
    // An opened test is named, with when and how it ran, so its figures and its gateway
    // are not taken for a test run now.
    const QString circumstances = m_test.testContext().describe();
    QString source = circumstances;
    if (m_test.isSaved() && !m_openedFile.isEmpty()) {
        source = QStringLiteral("File: ") + QFileInfo(m_openedFile).fileName();
        if (!circumstances.isEmpty())
            source += QStringLiteral(" \u2013 ") + circumstances;
    }
    Figures->setSource(source);
    Grafico->ShowResultChart(summary.text, &PingLoc, &PingRemote);
    GroupBox1->setEnabled(true);
    Q_EMIT testCompleted();
}

void FinestraGrafica::SaveData()
{
    const QString path = m_dialogs.saveFile(this, FileTypeGroup1::dialogFilter(),
                                            QString::fromLatin1(FileTypeGroup1::kDefaultFileName));
    if (path.isEmpty())
        return;
    const auto context = m_test.testContext().toPairs();
    const auto result = TestDataFile::save(path, Risultato.text(), Risultato1.text(),
                                           TestDataFile::fileKey(), nullptr, &context);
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
            m_insight.reset();
            m_test.loadSaved(result.lan, result.wan, TestContext::fromPairs(result.context));
            Grafico->resetForFile();
            m_openedFile = path;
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

void FinestraGrafica::TimerLive_Action()
{
    if (m_test.updateLive()) {
        Live->setSamples(m_test.live(ConnectionTest::Side::Lan).samples(),
                         m_test.live(ConnectionTest::Side::Remote).samples());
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

/*
 * Scripts what the fake ping prints, drives the main window through its buttons, menu and file
 * opening, and checks the figures, verdict, live view, exports and stored results that come out. A
 * scenario has to be in place before the start button is clicked, because the click launches the
 * runs; results are read after the wait for completion. One fixture serves the whole run, while
 * the fake dialogs are replaced before each test and carry the answers given to save dialogs as
 * well as the messages shown. The expected numbers follow from the reply and loss counts in the
 * scenarios, so changing a scenario means working them out again.
 */
#include "WindowFixture.h"

#include "results/Insight.h"
#include "results/TestSummary.h"
#include "storage/TestDataFile.h"
#include "ui/FitLabel.h"
#include "ui/InsightPanel.h"
#include "ui/LiveView.h"
#include "ui/MainMenuBar.h"
#include "ui/PlainToolTip.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextDocument>
#include <QtCharts/QValueAxis>

#include <csignal>
#include <sys/resource.h>

// The figures and verdict beside the chart, the live view of a running test, and the
// exports, through the window against the fake ping.
class TestWindowInsight : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test gives some slot names a meaning: initTestCase runs once before the tests, init runs
    // before each test and again before each data row, and a slot ending in _data fills the table
    // for the test it is named after.
    void initTestCase();
    void init();
    void completedTestShowsFigures();
    void widestFiguresFit_data();
    void widestFiguresFit();
    void verdictThroughWindow_data();
    void verdictThroughWindow();
    void openedFileShowsFigures();
    void providerHopAsAThirdSide();
    void lossNotYetPlaced();
    void markupFromAFileStaysText();
    void liveViewGrowsWhileRunning_data();
    void liveViewGrowsWhileRunning();
    void exportCsvRoundTrip();
    void exportImageRoundTrip();
    void exportFailureLeavesNothing_data();
    void exportFailureLeavesNothing();
    void nothingToExport();
    void cancelledExportWritesNothing();

private:
    std::unique_ptr<FinestraGrafica> openWindow();
    std::unique_ptr<FinestraGrafica> finishedTest(int level = 1);
    // Built in initTestCase and kept for the whole run, so files and settings placed through it
    // stay until something resets them.
    std::unique_ptr<WindowFixture> m_fixture;
    // The windows work on this very object: tests set saveAnswers after a window has been opened
    // and read its messages back from here.
    FakeDialogs m_dialogs;
};

namespace {

const QString kGateway = QString::fromLatin1(kTestGateway);
const QString kRemote = QString::fromLatin1(kTestRemote);

// A Fast test: a clean LAN, three Remote losses.
const QString kCleanLan = QStringLiteral("out PING\nreplies 40 0.4\nreplies 60 0.6\n");
// 45 + 3 + 52 makes 100 pings. Of the 97 answered, the middle one is the 49th in order, which
// falls among the 23.5 ms replies, so the median is 23.5 ms and the minimum 21.5 ms.
const QString kLossyRemote =
    QStringLiteral("out PING\nreplies 45 21.5\nlosses 3\nreplies 52 23.5\n");

// A run that prints one reply at a time with pauses between them, one loss half-way.
QString slowRun(int replies, double ms, double pause)
{
    QString scenario = QStringLiteral("out PING host (192.0.2.9) 56(84) bytes of data.\n");
    for (int i = 0; i < replies; ++i) {
        // The loss takes the place of a reply, so the run still holds the given number of pings.
        // The times cycle through four steps: for ms = 1.5 they are 1.5, 1.8, 2.1 and 2.4.
        scenario += i == replies / 2 ? QStringLiteral("losses 1\n")
                                     : QStringLiteral("replies 1 %1\n").arg(ms * (1 + i % 4 * 0.2));
        scenario += QStringLiteral("sleep %1\n").arg(pause);
    }
    return scenario;
}

// Finds the label by its object name, for checks on the widget itself that verdictText() cannot
// answer. The result is null if no child has that name.
QLabel* verdictLabel(FinestraGrafica& w)
{
    return w.Figures->findChild<QLabel*>(QStringLiteral("InsightVerdict"));
}

QStringList filesIn(const QString& folder)
{
    // Hidden entries and folders are listed too, so a leftover temporary with a leading dot shows
    // up. Sorting by name lets two listings be compared directly.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with something that is not empty.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files written by this process stop at limit bytes while it lives: a disk that fills up
// in the middle of a write.
class FileSizeLimit {
public:
    // The limit covers the whole process, so keep the object's life as short as the write under
    // test. With SIGXFSZ ignored, a write beyond the limit fails with an error that the writing
    // code can handle.
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        // Without this the first write past the limit would end the test.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Starting from the saved values keeps the hard limit as it was. Just the soft limit is
        // lowered, and a process may raise that again without privileges.
        rlimit lowered = m_before;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit goes back first and the signal handler second, so there is no moment with the low
    // limit and a handler that ends the process.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit and the handler a second time, perhaps while the original
    // still needs them lowered.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_handler)(int) = nullptr;
};

} // namespace

void TestWindowInsight::initTestCase()
{
    m_fixture = std::make_unique<WindowFixture>();
    // A failure here makes Qt Test skip the test functions, so they never run against a real ping.
    QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
}

void TestWindowInsight::init()
{
    // Drops the answers, messages and file names of the test before. An empty saveAnswers is also
    // what cancelledExportWritesNothing relies on.
    m_dialogs = FakeDialogs();
    // Both scenarios are written anew because tests replace them. The trace, the provider hop
    // setting and a hop's own scenario are not reset here.
    m_fixture->setScenario(kGateway, kCleanLan);
    m_fixture->setScenario(kRemote, kLossyRemote);
}

std::unique_ptr<FinestraGrafica> TestWindowInsight::openWindow()
{
    auto w = std::make_unique<FinestraGrafica>(m_dialogs);
    w->show();
    w->Event_Opening();
    return w;
}

// Runs one complete test with the scenarios set at the time of the call and returns the window
// with its result on show. Scenarios for a test must therefore be set before calling this.
std::unique_ptr<FinestraGrafica> TestWindowInsight::finishedTest(int level)
{
    auto w = openWindow();
    w->SelezionePing->setSelectedIndex(level);
    w->Button1->click();
    // QVERIFY returns without a value and so cannot be used in a function that returns a window. A
    // timeout is just logged here, and the caller's own checks have to catch it.
    if (!WindowFixture::waitForCompletion(*w))
        qWarning("the test did not finish");
    return w;
}

// Checks the figures twice over: against analyze() run on the window's own samples, which shows
// that the panel displays that analysis, and against fixed texts, which pin down the analysis
// itself. The second half checks the layout at two window sizes.
void TestWindowInsight::completedTestShowsFigures()
{
    auto w = finishedTest();
    // The geometry checks below need a window that is really on screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->Grafico->isVisible());
    QVERIFY(w->Figures->isVisible());
    QVERIFY(!w->Live->isVisible());

    // The summary title is untouched; the figures come from the same samples.
    QCOMPARE(w->Grafico->titleText(), summarize(w->ElencoDati, w->ElencoDati1).text);
    QVERIFY(w->insight());
    const Insight expected = analyze(w->PingLoc, w->PingRemote);
    QCOMPARE(w->insight()->verdict, expected.verdict);
    QCOMPARE(w->Figures->verdictText(), expected.verdict);
    QVERIFY2(expected.verdict.contains(QStringLiteral("beyond the router")),
             qPrintable(expected.verdict));

    using Side = InsightPanel::Side;
    using Column = InsightPanel::Column;
    QCOMPARE(w->Figures->figure(Side::Remote, Column::Sent), QStringLiteral("100"));
    QCOMPARE(w->Figures->figure(Side::Remote, Column::Lost), QStringLiteral("3"));
    // 3 lost of 100 gives 3.0%, and the range in brackets agrees with the 95% Wilson score
    // interval, 1.03 to 8.45. For the LAN's 0 of 100 the same formula gives 0 to 3.7, so a side
    // without losses still shows a range.
    QCOMPARE(w->Figures->figure(Side::Remote, Column::Loss),
             QStringLiteral("3.0% (1.0\u20138.5%)"));
    QCOMPARE(w->Figures->figure(Side::Remote, Column::Median), QStringLiteral("23.5 ms"));
    QCOMPARE(w->Figures->figure(Side::Remote, Column::Minimum), QStringLiteral("21.5 ms"));
    QCOMPARE(w->Figures->figure(Side::Remote, Column::LossRun), QStringLiteral("3"));
    QCOMPARE(w->Figures->figure(Side::Lan, Column::Loss), QStringLiteral("0.0% (0.0\u20133.7%)"));
    // The LAN times change just once in the run, from 0.4 to 0.6 ms, which is too little to show
    // at one decimal.
    QCOMPARE(w->Figures->figure(Side::Lan, Column::Jitter), QStringLiteral("0.0 ms"));
    // The difference of the medians: 23.5 ms for Remote less 0.6 ms for the LAN, whose 100 replies
    // have 60 at 0.6.
    QVERIFY(w->Figures->comparisonText().contains(QStringLiteral("+22.9 ms")));
    QVERIFY(w->Figures->comparisonText().contains(QStringLiteral("3 only Remote lost")));

    // Under the plot, above the status line, inside the chart; nothing cut off.
    const QRect panel = w->Figures->geometry();
    QCOMPARE(w->Figures->parentWidget(), w->Grafico);
    QCOMPARE(panel.width(), w->Grafico->width());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the + 1. The
    // 15 pixels below the panel belong to the status line.
    QCOMPARE(panel.bottom() + 1, w->Grafico->height() - 15);
    const QRectF plot = w->Grafico->chart()->plotArea();
    const QList<QAbstractAxis*> xAxes = w->Grafico->chart()->axes(Qt::Horizontal);
    QCOMPARE(xAxes.size(), 1);
    // The plot area ends at the axis and leaves out the labels beneath it, so their height is
    // added before comparing with the top of the panel.
    const qreal labels = QFontMetricsF(xAxes.first()->labelsFont()).height();
    QVERIFY2(plot.bottom() + labels <= panel.top(),
             qPrintable(QStringLiteral("plot ends at %1, figures start at %2")
                            .arg(plot.bottom())
                            .arg(panel.top())));
    QVERIFY2(plot.height() > 200, qPrintable(QString::number(plot.height())));
    for (QLabel* label : w->Figures->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(w->Figures)) // the hop's row of a test without one
            continue;
        // A label's geometry is relative to the panel, so the panel's rectangle is moved to the
        // origin before the two are compared.
        QVERIFY(panel.translated(-panel.topLeft()).contains(label->geometry()));
        // A label on one line must be as wide as its text. A wrapping label fits any width, so
        // what counts is whether it is tall enough for the lines it breaks into.
        if (!label->wordWrap())
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
        else
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                     qPrintable(label->text()));
    }
    WindowFixture::screenshot(*w, QStringLiteral("insight-completed"));

    // The window's height includes the menu bar. Adding that part to 800 makes the central area
    // itself 1200 by 800.
    const int menuHeight = w->height() - w->centralWidget()->height();
    w->resize(1200, 800 + menuHeight);
    // The new size reaches the panel through the event loop, so the check is retried until it has.
    QTRY_COMPARE(w->Figures->width(), 1200);
    QCOMPARE(w->Figures->geometry().bottom() + 1, w->Grafico->height() - 15);
    WindowFixture::screenshot(*w, QStringLiteral("insight-completed-large"));
}

void TestWindowInsight::widestFiguresFit_data()
{
    QTest::addColumn<bool>("withHop");
    QTest::addColumn<int>("plotHeight"); // the least the plot keeps of its height
    QTest::newRow("two sides") << false << 200;
    // The hop's row and its ping by ping line take two lines more.
    QTest::newRow("with the provider's hop") << true << 170;
}

// Builds the chart and the panel directly, without the main window or a ping run, since the
// samples wanted here are extremes that are easier to compute than to script.
void TestWindowInsight::widestFiguresFit()
{
    QFETCH(bool, withHop);
    QFETCH(int, plotHeight);
    // A Heavy test of four-digit times, a third of the LAN side lost, the Remote side's end
    // lost in one run.
    QList<double> lan;
    QList<double> remote;
    // The LAN side loses i = 0, 3, 6 and so on, 334 of 1000. The Remote side answers i = 0 to 600,
    // falling from 9999.9 to 9177.9 ms, and loses the last 399 in one run.
    for (int i = 0; i < 1000; ++i) {
        lan.append(i % 3 == 0 ? kLossSample : 1000.0 + 9.1234 * i);
        remote.append(i > 600 ? kLossSample : 9999.9 - 1.37 * i);
    }
    // analyze() takes numbers, while summarize() and the provider's run take text rows, so the
    // samples are turned back into rows. The comparison with kLossSample is exact because the
    // value was stored unchanged.
    const auto rows = [](const QList<double>& samples) {
        QStringList texts;
        for (const double v : samples)
            texts.append(v == kLossSample ? QString::fromLatin1(kLossRowText) : QString::number(v));
        return texts;
    };
    // The provider's hop as a third row, as wide as the Remote side.
    RunContext context;
    if (withHop)
        context.provider =
            ProviderRun{QStringLiteral("203.0.113.254"), rows(remote), 0, ToolProblem::None};
    const Insight insight = analyze(lan, remote, context);
    // Makes sure the samples still produce the wide text this test is about. The maximum is the
    // Remote side's first sample, i = 0.
    QCOMPARE(formatMs(insight.remote.maximum), QStringLiteral("9999.9 ms"));
    QCOMPARE(insight.providerTested, withHop);

    QWidget window;
    window.resize(FinestraGrafica::kDesignWidth, FinestraGrafica::kDesignHeight);
    auto* chart = new ResultChart(&window);
    chart->resize(FinestraGrafica::kDesignWidth, 510);
    // Created without a parent and handed to the chart as its footer, which then gives it the
    // chart's width; the wait below checks that.
    auto* panel = new InsightPanel();
    chart->setFooter(panel);
    panel->showInsight(insight);
    const QString title = summarize(rows(lan), rows(remote)).text;
    // The chart gets the addresses of the lists. Both are declared before the window and so
    // outlive it and the chart inside it.
    chart->ShowResultChart(title, &lan, &remote);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(panel->width(), FinestraGrafica::kDesignWidth);
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(panel))
            continue;
        if (!label->wordWrap())
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
        else
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                     qPrintable(label->text()));
    }
    // Each text fitting is not enough: a panel that grew to make room would take the height from
    // the plot, so the plot has a lower bound of its own.
    QVERIFY2(chart->chart()->plotArea().height() > plotHeight,
             qPrintable(QString::number(chart->chart()->plotArea().height())));
    WindowFixture::screenshot(window, withHop ? QStringLiteral("insight-widest-hop")
                                              : QStringLiteral("insight-widest"));
}

void TestWindowInsight::verdictThroughWindow_data()
{
    QTest::addColumn<QString>("lan");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("remoteOnly");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("lanLoss"); // the LAN side's loss cell

    // The word count stands where a fixed number could. This gateway answers nothing, which must
    // be told apart from a LAN that loses packets: the loss cell says so in words, not as 100%.
    QTest::newRow("gateway ignores pings") << "losses count\n"
                                           << "replies count 20\n"
                                           << 1 << false << "does not answer pings at all"
                                           << "ignores pings";
    // Both sides lose 5 of 100, so the loss seen at the remote host is already there on the way to
    // the router. 5 of 100 gives the range 2.2 to 11.2%.
    QTest::newRow("local network loses") << "replies 45 1\nlosses 5\nreplies 50 1\n"
                                         << "replies 45 20\nlosses 5\nreplies 50 20\n"
                                         << 1 << false << "already loses packets"
                                         << "5.0% (2.2\u201311.2%)";
    // The gateway has a scenario that would answer, yet the LAN must be reported as untested,
    // because the check box keeps it out of the test.
    QTest::newRow("remote only") << "replies count 1\n"
                                 << "replies count 20\n"
                                 << 1 << true << "LAN side was not tested"
                                 << "";
    // An upper bound of 27.8% is what 0 losses in 10 pings gives, against 3.7% for 100. With so
    // few pings the verdict must decline to judge even though nothing was lost.
    QTest::newRow("very fast") << "replies count 1\n"
                               << "replies count 20\n"
                               << 0 << false << "too few"
                               << "0.0% (0.0\u201327.8%)";
}

void TestWindowInsight::verdictThroughWindow()
{
    QFETCH(QString, lan);
    QFETCH(QString, remote);
    QFETCH(int, level);
    QFETCH(bool, remoteOnly);
    QFETCH(QString, says);
    QFETCH(QString, lanLoss);

    // These replace the scenarios from init() and must be written before the click that starts the
    // pings.
    m_fixture->setScenario(kGateway, lan);
    m_fixture->setScenario(kRemote, remote);
    auto w = openWindow();
    w->CheckRemoteOnly->setChecked(remoteOnly);
    w->SelezionePing->setSelectedIndex(level);
    w->Button1->click();
    QVERIFY(WindowFixture::waitForCompletion(*w));
    QVERIFY2(w->Figures->verdictText().contains(says), qPrintable(w->Figures->verdictText()));
    QCOMPARE(w->Figures->figure(InsightPanel::Side::Lan, InsightPanel::Column::Loss), lanLoss);
    if (remoteOnly) {
        QCOMPARE(w->Figures->figure(InsightPanel::Side::Lan, InsightPanel::Column::Sent),
                 QStringLiteral("not tested"));
    }
    QVERIFY(verdictLabel(*w)->isVisible());
}

// Opens a saved file in a window that already shows another result. The file has 30 pings a side
// and the earlier test 100, so a figure left over from the earlier one would be noticed.
void TestWindowInsight::openedFileShowsFigures()
{
    const QString file = m_fixture->path(QStringLiteral("insight.vnq"));
    QString lan;
    QString remote;
    for (int i = 1; i <= 30; ++i) {
        lan += QStringLiteral("64 bytes from 192.0.2.1: icmp_seq=%1 ttl=64 time=0.5 ms\n").arg(i);
        // The pings 10, 20 and 30 go unanswered, which makes 3 losses of 30: 10.0%, with a range
        // of 3.5 to 25.6%.
        remote += i % 10 == 0 ? QStringLiteral("no answer yet for icmp_seq=%1\n").arg(i)
                              : QStringLiteral("64 bytes from 192.0.2.9: icmp_seq=%1 ttl=64 "
                                               "time=30 ms\n")
                                    .arg(i);
    }
    QVERIFY(TestDataFile::save(file, lan, remote, TestDataFile::fileKey()).ok());

    auto w = finishedTest(); // an earlier result on show
    QVERIFY(w->insight());
    w->OpenDataFile(file);
    // The old result must be gone as soon as OpenDataFile returns. The new one arrives later,
    // hence the wait.
    QVERIFY(!w->insight()); // until the opened file is shown
    QVERIFY(WindowFixture::waitForCompletion(*w));
    QVERIFY(w->insight());
    QCOMPARE(w->insight()->remote.sent, 30);
    QCOMPARE(w->insight()->remote.losses, 3);
    QCOMPARE(w->Figures->figure(InsightPanel::Side::Remote, InsightPanel::Column::Loss),
             QStringLiteral("10.0% (3.5\u201325.6%)"));
    QVERIFY2(
        w->Figures->verdictText().contains(QStringLiteral("the losses happen beyond the router")),
        qPrintable(w->Figures->verdictText()));
    QVERIFY(w->Figures->isVisible());
}

// Follows the provider's hop from the test through the figures, the CSV, the chart series and a
// saved file opened in a second window.
void TestWindowInsight::providerHopAsAThirdSide()
{
    // Every tenth ping lost both to the provider's first hop and to the remote host, the
    // LAN clean: the losses start on the provider's access line.
    const QString hop = QStringLiteral("203.0.113.2");
    QString lossy = QStringLiteral("out PING\n");
    // Ten rounds of nine replies and one loss make 100 pings with 10 lost, at positions 10, 20 and
    // so on.
    for (int i = 0; i < 10; ++i)
        lossy += QStringLiteral("replies 9 %1\nlosses 1\n").arg(i % 2 ? 24.5 : 21.5);
    QString hopRun = QStringLiteral("out PING\n");
    // One arg() call fills both %1 places. Each round is 4 replies, a loss and 5 replies, so the
    // losses are at 5, 15 and so on. 45 replies take 8.5 ms and 45 take 9.5, so the median is
    // halfway, 9.0 ms.
    for (int i = 0; i < 10; ++i)
        hopRun += QStringLiteral("replies 4 %1\nlosses 1\nreplies 5 %1\n").arg(i % 2 ? 9.5 : 8.5);
    m_fixture->setScenario(kRemote, lossy);
    m_fixture->setScenario(hop, hopRun);
    // The first hop is the gateway and the second the provider's, the address that has the
    // scenario above.
    m_fixture->setTrace(QStringLiteral(" 1?: [LOCALHOST]  pmtu 1500\n 1:  %1  0.084ms\n"
                                       " 2:  %2  8.125ms\n 3:  198.51.100.10  21.0ms reached\n")
                            .arg(kGateway, hop));
    m_fixture->setProviderHop(true);
    // init() does not turn this setting off, so the guard does, even when a failed check leaves
    // the function early.
    const auto restore = qScopeGuard([this] { m_fixture->setProviderHop(false); });

    auto w = finishedTest();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->insight() && w->insight()->providerTested);
    using Side = InsightPanel::Side;
    using Column = InsightPanel::Column;
    QCOMPARE(w->Figures->figure(Side::Provider, Column::Sent), QStringLiteral("100"));
    QCOMPARE(w->Figures->figure(Side::Provider, Column::Lost), QStringLiteral("10"));
    QCOMPARE(w->Figures->figure(Side::Provider, Column::Median), QStringLiteral("9.0 ms"));
    QVERIFY2(w->Figures->comparisonText().contains(QStringLiteral("Provider hop 203.0.113.2")),
             qPrintable(w->Figures->comparisonText()));
    QVERIFY2(w->Figures->verdictText().contains(QStringLiteral("provider's access network")),
             qPrintable(w->Figures->verdictText()));
    // The chart and its title stay as they were until the menu asks for the hop.
    QCOMPARE(w->Grafico->seriesNames(),
             (QStringList{QStringLiteral("LAN"), QStringLiteral("Remote")}));
    QVERIFY(!w->Grafico->titleText().contains(QStringLiteral("Provider")));
    WindowFixture::screenshot(*w, QStringLiteral("provider-hop-row"));
    // The CSV holds the hop's pings as the figures do: after the Remote rows, its own name.
    const QString csvFile = m_fixture->path(QStringLiteral("with-hop.csv"));
    m_dialogs.saveAnswers = {csvFile};
    w->menu()->item(QStringLiteral("FileExportcsv"))->trigger();
    const QStringList csvLines =
        QString::fromUtf8(contents(csvFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(csvLines.size(), 1 + 100 + 100 + 100);
    QVERIFY(csvLines.at(101).startsWith(QStringLiteral("1,Remote,")));
    QVERIFY2(csvLines.at(201).startsWith(QStringLiteral("1,Provider hop,8.5,0,20")),
             qPrintable(csvLines.at(201)));
    QCOMPARE(csvLines.at(205).section(u',', 0, 3), QStringLiteral("5,Provider hop,,1"));
    QCOMPARE(csvLines.filter(QRegularExpression(QStringLiteral("^[0-9]+,Provider hop,,1,"))).size(),
             10);
    // Clears the message of the CSV export, so that the check after saving reads the message of
    // the save.
    m_dialogs.messages.clear();
    QAction* show = w->menu()->item(MenuCommand::ShowProviderHop);
    show->trigger();
    QVERIFY(show->isChecked());
    QCOMPARE(w->Grafico->seriesNames(),
             (QStringList{QStringLiteral("LAN"), QStringLiteral("Remote"),
                          QStringLiteral("Provider hop")}));
    QVERIFY(!w->Grafico->titleText().contains(QStringLiteral("Provider")));
    QTest::qWait(100); // the legend's markers are made from the event loop
    WindowFixture::screenshot(*w, QStringLiteral("provider-hop-series"));
    // Turned off, the chart has two series again; on, the next result draws three.
    show->trigger();
    QCOMPARE(w->Grafico->seriesNames(),
             (QStringList{QStringLiteral("LAN"), QStringLiteral("Remote")}));
    // The third trigger leaves the option on while the file is saved and opened below.
    show->trigger();

    // Saved and opened again: the same third side, from the file's own table.
    const QString file = m_fixture->path(QStringLiteral("with-hop.vnq"));
    m_dialogs.saveAnswers = {file};
    w->menu()->item(MenuCommand::Save)->trigger();
    // value(0) gives an empty string when there is no message, so the check fails normally instead
    // of reading past the end of the list.
    QCOMPARE(m_dialogs.messages.value(0), QStringLiteral("All done"));
    // A new window holds nothing from the first, so the hop it shows must come from the file.
    auto opened = openWindow();
    opened->OpenDataFile(file);
    QVERIFY(WindowFixture::waitForCompletion(*opened));
    QVERIFY(opened->insight() && opened->insight()->providerTested);
    QCOMPARE(opened->insight()->providerHop, hop);
    QCOMPARE(opened->Figures->figure(Side::Provider, Column::Lost), QStringLiteral("10"));
    QCOMPARE(opened->Figures->verdictText(), w->Figures->verdictText());
}

void TestWindowInsight::lossNotYetPlaced()
{
    // 3 of 100 lost at the hop, 6 of 100 at the remote host: the ranges overlap and reach
    // below 2% at the hop, so the loss is beyond the router but not yet placed.
    const QString hop = QStringLiteral("203.0.113.2");
    // Six rounds of 15 replies and a loss, then 4 replies: 6 × 16 + 4 = 100 pings with 6 lost, a
    // range of about 2.8 to 12.5%.
    m_fixture->setScenario(kRemote, QStringLiteral("out PING\n") +
                                        QStringLiteral("replies 15 21.5\nlosses 1\n").repeated(6) +
                                        QStringLiteral("replies 4 21.5\n"));
    // Three rounds of 32 replies and a loss, then one reply: 3 × 33 + 1 = 100 pings with 3 lost, a
    // range of about 1.0 to 8.5%. It overlaps the remote host's range and starts below 2%, as this
    // verdict needs.
    m_fixture->setScenario(hop, QStringLiteral("out PING\n") +
                                    QStringLiteral("replies 32 8.5\nlosses 1\n").repeated(3) +
                                    QStringLiteral("replies 1 8.5\n"));
    m_fixture->setTrace(QStringLiteral(" 1?: [LOCALHOST]  pmtu 1500\n 1:  %1  0.084ms\n"
                                       " 2:  %2  8.125ms\n 3:  198.51.100.10  21.0ms reached\n")
                            .arg(kGateway, hop));
    m_fixture->setProviderHop(true);
    const auto restore = qScopeGuard([this] { m_fixture->setProviderHop(false); });

    auto w = finishedTest();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->insight() && w->insight()->providerTested);
    QCOMPARE(w->insight()->verdictKind, VerdictKind::BeyondRouterUnplaced);
    const QString says = QStringLiteral(
        "with 100 pings it cannot yet tell whether at your provider's access or further: the hop "
        "lost 3 of 100 and the remote host 6 of 100. An Accurate test can tell.");
    QVERIFY2(w->Figures->verdictText().contains(says), qPrintable(w->Figures->verdictText()));
    WindowFixture::screenshot(*w, QStringLiteral("loss-not-yet-placed"));
    // Kept in the history under its own kind name, with the same sentence.
    const QList<HistoryEntry> kept = HistoryStore().list();
    QVERIFY(!kept.isEmpty());
    QCOMPARE(kept.first().verdictKind, QStringLiteral("beyond-router-unplaced"));
    QVERIFY2(kept.first().verdict.contains(says), qPrintable(kept.first().verdict));
}

void TestWindowInsight::markupFromAFileStaysText()
{
    // A crafted file whose provider's hop is a heading with an image: the "Provider"
    // tooltip and every label that names the hop show its letters, never a heading, and
    // never load the image.
    const QString image = m_fixture->path(QStringLiteral("loaded.png"));
    const QString hop =
        QStringLiteral("<h1 style=\"color:red\">Hop</h1><img src=\"file://%1\">").arg(image);
    QString lan;
    QString remote;
    QString hopOutput;
    for (int i = 1; i <= 20; ++i) {
        lan += QStringLiteral("64 bytes from 192.0.2.1: icmp_seq=%1 ttl=64 time=0.5 ms\n").arg(i);
        remote += QStringLiteral("64 bytes from 192.0.2.9: icmp_seq=%1 ttl=64 time=30 ms\n").arg(i);
        hopOutput +=
            QStringLiteral("64 bytes from 203.0.113.2: icmp_seq=%1 ttl=64 time=9 ms\n").arg(i);
    }
    const QString file = m_fixture->path(QStringLiteral("markup.vnq"));
    TestDataFile::Contents contents;
    contents.lan = lan;
    contents.wan = remote;
    contents.provider = TestDataFile::SavedProvider{hop, hopOutput, 0, QString()};
    QVERIFY(TestDataFile::save(file, contents, TestDataFile::fileKey()).ok());

    auto w = openWindow();
    w->OpenDataFile(file);
    QVERIFY(WindowFixture::waitForCompletion(*w));
    QVERIFY(w->insight() && w->insight()->providerTested);
    // The markup is kept exactly as it was in the file. Making it harmless is left to the places
    // that display it, which the loop below goes through.
    QCOMPARE(w->insight()->providerHop, hop);

    const QString expectedTip = QStringLiteral("The provider's first hop, ") + hop;
    int tips = 0;
    int labels = 0;
    for (const QWidget* widget : w->findChildren<QWidget*>()) {
        const QString tip = widget->toolTip();
        // The capital H matters: the tooltip's own words have "hop" in small letters, so a match
        // comes from the text in the file.
        if (tip.contains(QStringLiteral("Hop"))) {
            ++tips;
            QCOMPARE(tip, plainToolTip(expectedTip));
            // As Qt shows a tooltip: rich text, whose letters are the hop's own.
            QVERIFY(Qt::mightBeRichText(tip));
            QTextDocument shown;
            shown.setHtml(tip);
            QCOMPARE(shown.toPlainText(), expectedTip);
        }
        const auto* label = qobject_cast<const QLabel*>(widget);
        if (label && label->text().contains(QStringLiteral("<h1"))) {
            ++labels;
            // A QLabel left on its default format guesses from the text and would render this one
            // as a heading, so the plain format has to be set explicitly.
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
        }
    }
    // Without these counts the loop would also pass when no widget named the hop at all.
    QVERIFY(tips > 0);   // the "Provider" row
    QVERIFY(labels > 0); // the comparison line and the verdict name the hop
    QVERIFY(w->Figures->comparisonText().contains(hop));
}

void TestWindowInsight::liveViewGrowsWhileRunning_data()
{
    QTest::addColumn<bool>("remoteOnly");
    QTest::newRow("both sides") << false;
    QTest::newRow("remote only") << true;
}

// Watches a run while it is in progress. 20 pings with a pause of 0.3 s after each last at least 6
// s, which leaves time to look at the view several times before the end.
void TestWindowInsight::liveViewGrowsWhileRunning()
{
    QFETCH(bool, remoteOnly);
    constexpr int kReplies = 20;
    m_fixture->setScenario(kGateway, slowRun(kReplies, 1.5, 0.3));
    m_fixture->setScenario(kRemote, slowRun(kReplies, 24.5, 0.3));
    auto w = openWindow();
    w->CheckRemoteOnly->setChecked(remoteOnly);
    w->SelezionePing->setSelectedIndex(0);
    // Created before the click, so that no completion can go uncounted.
    QSignalSpy completed(w.get(), &FinestraGrafica::testCompleted);
    QElapsedTimer clock;
    clock.start();
    w->Button1->click();
    QVERIFY(w->Live->isVisible());
    QVERIFY(!w->Grafico->isVisible());
    QCOMPARE(w->LabelStatus->text(), remoteOnly ? QStringLiteral("Please wait - Remote test only")
                                                : QStringLiteral("Please wait"));

    QTRY_VERIFY_WITH_TIMEOUT(w->Live->remoteCount() > 0, 5000);
    const qsizetype first = w->Live->remoteCount();
    // The view follows the output; the result lists wait for the end of the runs.
    QVERIFY(w->sh1->isRunning());
    QVERIFY(w->ElencoDati1.isEmpty());
    // A second increase shows that replies arrive one after another; a single block of output
    // would satisfy just the first wait.
    QTRY_VERIFY_WITH_TIMEOUT(w->Live->remoteCount() > first, 5000);
    QVERIFY(w->sh1->isRunning());
    QCOMPARE(completed.size(), 0);
    QVERIFY(w->ElencoDati1.isEmpty());
    QVERIFY(w->ElencoDati.isEmpty());
    if (remoteOnly)
        QCOMPARE(w->Live->lanCount(), 0);
    else
        QTRY_VERIFY(w->Live->lanCount() > 0);
    QVERIFY(w->Live->headline().contains(QStringLiteral("Remote: ")));
    // More than 10 entries means the view has gone past the first half of the run, into the part
    // that starts with the scripted loss.
    QTRY_VERIFY_WITH_TIMEOUT(w->Live->remoteCount() > kReplies / 2, 8000);
    if (!remoteOnly)
        WindowFixture::screenshot(*w, QStringLiteral("live-view"));

    // wait() reports a signal emitted from now on, so the checks above have to be done before the
    // run ends. Lengthening them calls for a longer run.
    QVERIFY(completed.wait(15000));
    // Never more than one redraw a second (and one for a tick at the very start).
    QVERIFY2(w->Live->updateCount() <= clock.elapsed() / 1000 + 1,
             qPrintable(QString::number(w->Live->updateCount())));
    QVERIFY(!w->Live->isVisible());
    QVERIFY(w->Grafico->isVisible());
    // The lost ping has an entry too, so the list holds all 20. The live view may have fewer, as
    // it need not have seen the last output.
    QCOMPARE(w->ElencoDati1.size(), kReplies);
    QCOMPARE(w->Live->remoteCount() <= kReplies, true);
}

void TestWindowInsight::exportCsvRoundTrip()
{
    auto w = finishedTest();
    const QString file = m_fixture->path(QStringLiteral("samples.csv"));
    m_dialogs.saveAnswers = {file};
    w->menu()->item(QStringLiteral("FileExportcsv"))->trigger();
    // It says where the file went, in full.
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("The samples were exported as CSV.")});
    QCOMPARE(m_dialogs.details,
             QStringList{QStringLiteral("Written to ") + QDir::toNativeSeparators(file)});
    QCOMPARE(m_dialogs.filters, QStringList{QStringLiteral("CSV (*.csv)")});
    QCOMPARE(m_dialogs.defaultNames, QStringList{QStringLiteral("Vantrel.csv")});

    const QString text = QString::fromUtf8(contents(file));
    // This shows that the file holds the window's own samples; the fixed lines further down check
    // the format itself.
    QCOMPARE(text, samplesCsv(w->PingLoc, w->PingRemote, w->TimesLoc, w->TimesRemote));
    // ping -D stamped every row: each has its time, in UTC.
    QCOMPARE(w->TimesRemote.size(), w->PingRemote.size());
    QVERIFY(text.contains(QRegularExpression(
        QStringLiteral("\n1,Remote,[0-9.]*,[01],20[0-9][0-9]-[0-9-]+T[0-9:.]+Z\n"))));
    // Read back as a spreadsheet would: every sample in its place.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 100 + 100);
    QCOMPARE(lines.first(), QStringLiteral("index,side,rtt_ms,lost,time"));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("1,LAN,0.4,0,20")));
    QVERIFY(lines.at(101).startsWith(QStringLiteral("1,Remote,21.5,0,20")));
    QVERIFY(lines.at(100 + 46).startsWith(QStringLiteral("46,Remote,,1,20")));
    QVERIFY(lines.at(200).startsWith(QStringLiteral("100,Remote,23.5,0,20")));
    // Matches on part of the name, so a temporary file named after the target would be found as
    // well.
    QCOMPARE(filesIn(m_fixture->path(QString())).filter(QStringLiteral("samples")),
             QStringList{QStringLiteral("samples.csv")});
}

void TestWindowInsight::exportImageRoundTrip()
{
    auto w = finishedTest();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QString file = m_fixture->path(QStringLiteral("chart.png"));
    m_dialogs.saveAnswers = {file};
    w->menu()->item(QStringLiteral("FileExportchartimage"))->trigger();
    QCOMPARE(m_dialogs.messages,
             QStringList{QStringLiteral("The chart was exported as an image.")});
    QCOMPARE(m_dialogs.details,
             QStringList{QStringLiteral("Written to ") + QDir::toNativeSeparators(file)});
    QCOMPARE(m_dialogs.filters, QStringList{QStringLiteral("PNG image (*.png)")});
    QCOMPARE(m_dialogs.defaultNames, QStringList{QStringLiteral("Vantrel.png")});

    QImage read;
    // Naming the format makes the load fail unless the content really is PNG, whatever the file is
    // called.
    QVERIFY(read.load(file, "PNG"));
    const QImage shown = w->Grafico->resultImage();
    // The image stops above the status line, 15 pixels short of the widget's height.
    QCOMPARE(read.size(), QSize(w->Grafico->width(), w->Grafico->height() - 15));
    // Converting both to one format compares the visible colours, not the way each image happens
    // to store them.
    QCOMPARE(read.convertToFormat(QImage::Format_RGB32),
             shown.convertToFormat(QImage::Format_RGB32));
    // The title's blue, the LAN line's green, and the figures' black text are all there.
    bool blue = false;
    bool green = false;
    bool blackLow = false;
    // The colours are compared exactly, so blended edge pixels do not count. Blue is accepted in
    // the top 40 rows and black below the top of the panel, whose y() is relative to the chart, as
    // the image's rows are.
    for (int y = 0; y < read.height(); ++y) {
        for (int x = 0; x < read.width(); ++x) {
            const QColor c = read.pixelColor(x, y);
            blue = blue || (y < 40 && c == QColor(0x00, 0x00, 0xFF));
            green = green || c == QColor(0x00, 0xFF, 0x00);
            blackLow = blackLow || (y > w->Figures->y() && c == QColor(Qt::black));
        }
    }
    QVERIFY(blue);
    QVERIFY(green);
    QVERIFY(blackLow);
}

void TestWindowInsight::exportFailureLeavesNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("fault");

    // Two commands with three kinds of failure give six rows. The plain strings are stored as
    // QString, which the column type requires.
    for (const char* command : {"FileExportcsv", "FileExportchartimage"}) {
        for (const char* fault : {"missing folder", "a folder in the way", "disk full"})
            QTest::addRow("%s, %s", command, fault) << command << fault;
    }
}

void TestWindowInsight::exportFailureLeavesNothing()
{
    QFETCH(QString, command);
    QFETCH(QString, fault);

    auto w = finishedTest();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray old("an earlier export\n");
    QString target = folder.filePath(QStringLiteral("export.out"));
    if (fault == QLatin1String("missing folder")) {
        // The folder "gone" is never created, and the export must not create it either.
        target = folder.filePath(QStringLiteral("gone/export.out"));
    } else if (fault == QLatin1String("a folder in the way")) {
        // A folder already bears the target's name, so no file can take its place.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("export.out")));
    } else {
        // An earlier export is already there, to show that a failed one does not damage it.
        WindowFixture::write(target, QString::fromLatin1(old));
    }
    // Taken after the obstacle is set up, so it describes what must still be there afterwards.
    const QStringList before = filesIn(folder.path());

    m_dialogs.saveAnswers = {target};
    {
        // The optional sets the limit in one case only, and the end of the block lifts it before
        // the checks and the second export. At 18 bytes, the length of the old content, a longer
        // export is cut off in the middle.
        std::optional<FileSizeLimit> full;
        if (fault == QLatin1String("disk full"))
            full.emplace(old.size());
        w->menu()->item(command)->trigger();
    }
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY2(
        m_dialogs.messages.first().startsWith(QStringLiteral("Export failed: could not write ")),
        qPrintable(m_dialogs.messages.first()));
    QVERIFY2(m_dialogs.messages.first().contains(QDir::toNativeSeparators(target)),
             qPrintable(m_dialogs.messages.first()));
    // No half-written file, no temporary left behind, an earlier file as it was.
    QCOMPARE(filesIn(folder.path()), before);
    if (fault == QLatin1String("disk full"))
        QCOMPARE(contents(target), old);
    if (fault == QLatin1String("missing folder"))
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("gone"))));
    // The window goes on as before: the next export works.
    const QString next = folder.filePath(QStringLiteral("next"));
    m_dialogs.saveAnswers = {next};
    w->menu()->item(command)->trigger();
    QCOMPARE(m_dialogs.messages.size(), 2);
    QCOMPARE(m_dialogs.details.last(),
             QStringLiteral("Written to ") + QDir::toNativeSeparators(next));
    QVERIFY(QFileInfo(next).size() > 0);
}

void TestWindowInsight::nothingToExport()
{
    const QString expected =
        QStringLiteral("Export failed: there is no finished test to export yet.");
    // Two replies and then a hang keep the test from finishing, so the export below is tried while
    // it still runs.
    m_fixture->setScenario(kRemote, QStringLiteral("replies 2\nhang\n"));
    auto w = openWindow();
    for (const char* command : {"FileExportcsv", "FileExportchartimage"})
        w->menu()->item(QString::fromLatin1(command))->trigger();
    QCOMPARE(m_dialogs.messages, (QStringList{expected, expected}));
    // The name offered to a save dialog is recorded here, so an empty list means the export was
    // refused before asking for a file.
    QVERIFY(m_dialogs.defaultNames.isEmpty()); // no dialog was asked for

    // A running test has nothing finished to export either.
    w->Button1->click();
    m_dialogs.messages.clear();
    w->menu()->item(QStringLiteral("FileExportcsv"))->trigger();
    QCOMPARE(m_dialogs.messages, QStringList{expected});
    QVERIFY(m_dialogs.defaultNames.isEmpty());
}

// With no answers set, the save dialog counts as cancelled. Two recorded default names show that
// both commands did ask, and the lack of messages that cancelling is not reported as a failure.
void TestWindowInsight::cancelledExportWritesNothing()
{
    auto w = finishedTest();
    const QStringList before = filesIn(m_fixture->path(QString()));
    for (const char* command : {"FileExportcsv", "FileExportchartimage"})
        w->menu()->item(QString::fromLatin1(command))->trigger();
    QCOMPARE(m_dialogs.defaultNames.size(), 2);
    QCOMPARE(m_dialogs.messages, QStringList());
    QCOMPARE(filesIn(m_fixture->path(QString())), before);
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestWindowInsight)
#include "tst_window_insight.moc"

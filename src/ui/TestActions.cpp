/*
 * Carries out the window's file commands: saving, opening and comparing tests, and exporting what
 * is on show as CSV, PNG or PDF. Each command first checks what OnShow holds, then asks Dialogs
 * for a path, does the work and reports the outcome in a message; an empty path means the user
 * cancelled and ends the command quietly. The exports look for a watch before they look for a
 * test, while saving and comparing refuse when a watch is on show. An opened test is handed to the
 * WindowHost to show, and the samples and chart for an export come from the ResultView.
 */
#include "ui/TestActions.h"

#include "core/FileTypes.h"
#include "engine/ConnectionTest.h"
#include "report/ReportWriter.h"
#include "savedtest/SavedTest.h"
#include "storage/ExportFile.h"
#include "storage/TestDataFile.h"
#include "storage/WatchStore.h"
#include "ui/CompareWindow.h"
#include "ui/Dialogs.h"
#include "ui/OnShow.h"
#include "ui/ResultChart.h"
#include "ui/ResultView.h"
#include "ui/WatchTimeline.h"
#include "ui/WatchView.h"
#include "ui/WindowHost.h"
#include "watch/KeptWatch.h"
#include "watch/WatchJson.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

// The texts below are read with QString::fromLatin1, so they must stay within Latin-1. This one is
// a prefix: its trailing space separates it from the reason appended to it.
constexpr char kExportFailed[] = "Export failed: ";
constexpr char kCsvFilter[] = "CSV (*.csv)";
constexpr char kCsvDefaultName[] = "Vantrel.csv";
constexpr char kPngFilter[] = "PNG image (*.png)";
constexpr char kPngDefaultName[] = "Vantrel.png";
constexpr char kWatchCsvDefaultName[] = "Vantrel watch.csv";
constexpr char kWatchPngDefaultName[] = "Vantrel watch.png";
constexpr char kPdfFilter[] = "PDF (*.pdf)";
constexpr char kPdfDefaultName[] = "Vantrel report.pdf";

// The progress bar's busy state while a file is read, left however the reading ends.
class BusyProgress {
public:
    // Busy from construction to destruction, so the scope of the object decides how long the bar
    // shows it, early returns and exceptions included.
    explicit BusyProgress(WindowHost& host)
        : m_host(host)
    {
        m_host.setProgressBusy(true);
    }
    ~BusyProgress() { m_host.setProgressBusy(false); }
    BusyProgress(const BusyProgress&) = delete;
    BusyProgress& operator=(const BusyProgress&) = delete;

private:
    WindowHost& m_host;
};

} // namespace

// The references are kept, not owned: the objects behind them must outlive this one.
TestActions::TestActions(WindowHost& host, OnShow& onShow, Dialogs& dialogs,
                         const ResultView& result, WatchView& watch, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_onShow(onShow)
    , m_dialogs(dialogs)
    , m_result(result)
    , m_watch(watch)
{
}

// Three outcomes: nullopt when no watch is on show, an empty LoadedWatch when one is but nothing
// kept can be found for it, otherwise the watch as read back from the store. Callers branch on the
// optional first, so an empty watch ends in their watch message and does not fall through to
// exporting a test.
std::optional<LoadedWatch> TestActions::watchOnShow()
{
    if (!m_onShow.isWatchShown())
        return std::nullopt;
    // A running watch: its minutes closed so far, kept now.
    if (m_watch.isRunning())
        m_watch.keepNow();
    // Read after keepNow(), so that the lookup sees what that call has just stored.
    if (m_watch.keptId() <= 0)
        return LoadedWatch{};
    WatchStore store;
    const std::optional<WatchEntry> kept = store.entry(m_watch.keptId());
    return kept ? WatchJson::loadWatch(*kept) : LoadedWatch{};
}

// True means the caller must stop, the user having been told already. The prefix names the
// command: "Save failed: " gives "Save failed: a watch is on show, not a test. ..."
bool TestActions::refuseForWatch(const char* failed)
{
    if (!m_onShow.isWatchShown())
        return false;
    m_dialogs.message(m_host.hostWidget(),
                      QString::fromLatin1(failed) +
                          QStringLiteral("a watch is on show, not a test. A watch is kept in the "
                                         "history as it goes; Export report makes a PDF of it."));
    return true;
}

void TestActions::save()
{
    if (refuseForWatch("Save failed: "))
        return;
    const QString path = m_dialogs.saveFile(m_host.hostWidget(), FileTypeGroup1::dialogFilter(),
                                            QString::fromLatin1(FileTypeGroup1::kDefaultFileName));
    if (path.isEmpty())
        return;
    // The result's message serves both outcomes; only a success adds the path, through
    // tellWritten().
    const auto saved = saveTest(path, m_onShow.test().saved);
    if (saved.ok())
        tellWritten(m_host.hostWidget(), saved.message(), path);
    else
        m_dialogs.message(m_host.hostWidget(), saved.message());
}

// Shows the absolute path with the platform's separators, so a relative path still tells the user
// where the file went. The parent is passed in because reports can be asked for on behalf of
// another widget.
void TestActions::tellWritten(QWidget* parent, const QString& what, const QString& path)
{
    m_dialogs.message(parent, what,
                      QStringLiteral("Written to ") +
                          QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

void TestActions::open()
{
    // Asked before the file dialog, so a refusal leaves everything as it was. openFile() does not
    // ask again.
    if (!m_host.confirmStop(QStringLiteral("open a file"), QStringLiteral("Open")))
        return;
    const QString path = m_dialogs.openFile(m_host.hostWidget(), FileTypeGroup1::dialogFilter());
    if (!path.isEmpty())
        openFile(path);
}

void TestActions::openFile(const QString& path)
{
    // Declared outside the block so that it outlives the busy state, which ends at the closing
    // brace.
    OpenedTest opened;
    {
        BusyProgress busy(m_host);
        opened = openSavedFile(path);
    }
    // Messages come once the bar has left its busy state.
    if (!opened.ok()) {
        m_dialogs.message(m_host.hostWidget(), opened.error,
                          TestDataFile::explainOpenFailure(path, opened.reason));
        return;
    }
    // The opened file replaces whatever was on show, a running test too.
    m_host.showSaved(*opened.test);
}

void TestActions::compareWith()
{
    if (refuseForWatch("Compare failed: "))
        return;
    // The insight is set once a result has been shown, so its absence means there is no finished
    // test.
    if (!m_onShow.test().insight) {
        m_dialogs.message(
            m_host.hostWidget(),
            QStringLiteral("Compare failed: there is no finished test to compare yet."));
        return;
    }
    const QString path = m_dialogs.openFile(m_host.hostWidget(), FileTypeGroup1::dialogFilter());
    if (path.isEmpty())
        return;
    const OpenedTest opened = openSavedFile(path);
    if (!opened.ok()) {
        m_dialogs.message(m_host.hostWidget(), opened.error,
                          TestDataFile::explainOpenFailure(path, opened.reason));
        return;
    }
    // A copy, so that the label given next names the test in the comparison only and leaves the
    // one on show unchanged.
    SavedTest shown = m_onShow.test().saved;
    shown.name = m_onShow.test().compareLabel();
    // The older test is the reference; without times, the file is (a saved baseline).
    const QDateTime shownStart = shown.context.started;
    const QDateTime fileStart = opened.test->context.started;
    // Strictly earlier: a shown test from 10:00 goes before a file from 12:00, but with equal
    // starts the file goes first.
    if (shownStart.isValid() && fileStart.isValid() && shownStart < fileStart)
        showComparison(shown, *opened.test);
    else
        showComparison(*opened.test, shown);
}

void TestActions::showComparison(const SavedTest& first, const SavedTest& second)
{
    // Each comparison gets its own window; m_compareWindow refers to the latest, and earlier ones
    // are not closed here.
    auto* window = new CompareWindow(first, second, m_host.hostWidget());
    m_compareWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
}

CompareWindow* TestActions::comparisonWindow() const
{
    return m_compareWindow;
}

// Tells the user itself when it returns false, so callers simply return.
bool TestActions::canExport()
{
    if (m_onShow.test().insight)
        return true;
    m_dialogs.message(m_host.hostWidget(),
                      QString::fromLatin1(kExportFailed) +
                          QStringLiteral("there is no finished test to export yet."));
    return false;
}

// Empty both when there is nothing to export and when the user cancels; the first has already been
// reported, so callers need no message for either.
QString TestActions::exportPath(const char* filter, const char* defaultName)
{
    if (!canExport())
        return {};
    return m_dialogs.saveFile(m_host.hostWidget(), QString::fromLatin1(filter),
                              QString::fromLatin1(defaultName));
}

void TestActions::exportCsv()
{
    // A watch on show: its minutes, a row per minute and side.
    if (const std::optional<LoadedWatch> watch = watchOnShow()) {
        if (watch->minutes.isEmpty()) {
            m_dialogs.message(m_host.hostWidget(),
                              QString::fromLatin1(kExportFailed) +
                                  QStringLiteral("the watch has no whole minute yet."));
            return;
        }
        const QString path =
            m_dialogs.saveFile(m_host.hostWidget(), QString::fromLatin1(kCsvFilter),
                               QString::fromLatin1(kWatchCsvDefaultName));
        if (path.isEmpty())
            return;
        // An empty error string means the file was written.
        if (const QString error = writeExportFile(path, WatchJson::minutesCsv(watch->minutes).toUtf8());
            !error.isEmpty())
            m_dialogs.message(m_host.hostWidget(), QString::fromLatin1(kExportFailed) + error);
        else
            tellWritten(m_host.hostWidget(),
                        QStringLiteral("The watch's minutes were exported as CSV."), path);
        return;
    }
    const QString path = exportPath(kCsvFilter, kCsvDefaultName);
    if (path.isEmpty())
        return;
    // The provider's samples are filled in whenever a result is shown, so the CSV has them even if
    // the chart leaves the hop out. Their times are not part of ResultSeries and come from the
    // window's test.
    const ResultSeries& s = m_result.series();
    const QString csv = samplesCsv(s.lan, s.remote, s.lanTimes, s.remoteTimes, s.provider,
                                   m_host.windowTest().rowTimes(ConnectionTest::Side::Provider));
    if (const QString error = writeExportFile(path, csv.toUtf8()); !error.isEmpty())
        m_dialogs.message(m_host.hostWidget(), QString::fromLatin1(kExportFailed) + error);
    else
        tellWritten(m_host.hostWidget(), QStringLiteral("The samples were exported as CSV."), path);
}

void TestActions::exportChartImage()
{
    // A watch on show: its timeline as drawn, the zoom too.
    const bool timeline = m_onShow.isWatchShown() && m_watch.timeline();
    // The timeline bypasses exportPath(), whose check asks for a finished test, which a watch does
    // not need.
    const QString path =
        timeline ? m_dialogs.saveFile(m_host.hostWidget(), QString::fromLatin1(kPngFilter),
                                      QString::fromLatin1(kWatchPngDefaultName))
                 : exportPath(kPngFilter, kPngDefaultName);
    if (path.isEmpty())
        return;
    const QImage image =
        timeline ? m_watch.timeline()->grab().toImage() : m_result.chart().resultImage();
    // Encoded in memory first, so the file is written like any other export.
    QByteArray png;
    // The buffer writes straight into png, which therefore has to be declared before it and
    // outlive it.
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        m_dialogs.message(m_host.hostWidget(),
                          QString::fromLatin1(kExportFailed) +
                              QStringLiteral("the chart could not be turned into an image."));
        return;
    }
    if (const QString error = writeExportFile(path, png); !error.isEmpty())
        m_dialogs.message(m_host.hostWidget(), QString::fromLatin1(kExportFailed) + error);
    else
        tellWritten(m_host.hostWidget(),
                    timeline ? QStringLiteral("The watch's timeline was exported as an image.")
                             : QStringLiteral("The chart was exported as an image."),
                    path);
}

void TestActions::exportReport()
{
    // A watch on show is what is reported, the evidence of its hours (a running one: so far).
    if (const std::optional<LoadedWatch> watch = watchOnShow()) {
        // Only a watch with a positive id is reported; an empty one from watchOnShow() gets the
        // message.
        if (watch->id > 0)
            reportTests(m_host.hostWidget(), {}, {*watch});
        else
            m_dialogs.message(m_host.hostWidget(),
                              QString::fromLatin1(kExportFailed) +
                                  QStringLiteral("the watch is not kept yet."));
        return;
    }
    if (canExport())
        reportTests(m_host.hostWidget(), {m_onShow.test().saved});
}

// Writes tests, watches or both into one PDF; exportReport() passes only one kind at a time.
void TestActions::reportTests(QWidget* parent, const QList<SavedTest>& tests,
                              const QList<LoadedWatch>& watches)
{
    const QString path = m_dialogs.saveFile(parent, QString::fromLatin1(kPdfFilter),
                                            QString::fromLatin1(kPdfDefaultName));
    if (path.isEmpty())
        return;
    ReportOptions options;
    // The paper size follows the system's locale; the user is not asked for it.
    options.paper = paperForLocale(QLocale::system());
    const ReportResult written = writeReport(path, tests, options, watches);
    if (!written.ok()) {
        m_dialogs.message(parent, QString::fromLatin1(kExportFailed) + written.error);
        return;
    }
    tellWritten(parent,
                written.pageCount == 1
                    ? QStringLiteral("The report was exported (1 page).")
                    : QStringLiteral("The report was exported (%1 pages).").arg(written.pageCount),
                path);
}

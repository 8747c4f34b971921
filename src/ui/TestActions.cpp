#include "ui/TestActions.h"

#include "core/FileTypes.h"
#include "report/ReportWriter.h"
#include "savedtest/SavedTest.h"
#include "storage/ExportFile.h"
#include "storage/TestDataFile.h"
#include "storage/WatchStore.h"
#include "ui/CompareWindow.h"
#include "ui/Dialogs.h"
#include "ui/FinestraGrafica.h"
#include "ui/ResultChart.h"
#include "ui/WatchTimeline.h"
#include "ui/WatchView.h"
#include "watch/KeptWatch.h"
#include "watch/WatchJson.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProgressBar>

namespace {

constexpr char kExportFailed[] = "Export failed: ";
constexpr char kCsvFilter[] = "CSV (*.csv)";
constexpr char kCsvDefaultName[] = "Vantrel.csv";
constexpr char kPngFilter[] = "PNG image (*.png)";
constexpr char kPngDefaultName[] = "Vantrel.png";
constexpr char kWatchCsvDefaultName[] = "Vantrel watch.csv";
constexpr char kWatchPngDefaultName[] = "Vantrel watch.png";
constexpr char kPdfFilter[] = "PDF (*.pdf)";
constexpr char kPdfDefaultName[] = "Vantrel report.pdf";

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

TestActions::TestActions(FinestraGrafica& window, Dialogs& dialogs)
    : QObject(&window)
    , m_window(window)
    , m_dialogs(dialogs)
{
}

std::optional<LoadedWatch> TestActions::watchOnShow()
{
    WatchView* watch = m_window.watchView();
    if (!watch || !watch->isShown())
        return std::nullopt;
    // A running watch: its minutes closed so far, kept now.
    if (watch->isRunning())
        watch->keepNow();
    if (watch->keptId() <= 0)
        return LoadedWatch{};
    WatchStore store;
    const std::optional<WatchEntry> kept = store.entry(watch->keptId());
    return kept ? WatchJson::loadWatch(*kept) : LoadedWatch{};
}

bool TestActions::refuseForWatch(const char* failed)
{
    const WatchView* watch = m_window.watchView();
    if (!watch || !watch->isShown())
        return false;
    m_dialogs.message(&m_window,
                      QString::fromLatin1(failed) +
                          QStringLiteral("a watch is on show, not a test. A watch is kept in the "
                                         "history as it goes; Export report makes a PDF of it."));
    return true;
}

void TestActions::save()
{
    if (refuseForWatch("Save failed: "))
        return;
    const QString path = m_dialogs.saveFile(&m_window, FileTypeGroup1::dialogFilter(),
                                            QString::fromLatin1(FileTypeGroup1::kDefaultFileName));
    if (path.isEmpty())
        return;
    const auto saved = saveTest(path, m_window.shownTest().saved);
    if (saved.ok())
        tellWritten(&m_window, saved.message(), path);
    else
        m_dialogs.message(&m_window, saved.message());
}

void TestActions::tellWritten(QWidget* parent, const QString& what, const QString& path)
{
    m_dialogs.message(parent, what,
                      QStringLiteral("Written to ") +
                          QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

void TestActions::open()
{
    if (!m_window.confirmStop(QStringLiteral("open a file"), QStringLiteral("Open")))
        return;
    const QString path = m_dialogs.openFile(&m_window, FileTypeGroup1::dialogFilter());
    if (!path.isEmpty())
        openFile(path);
}

void TestActions::openFile(const QString& path)
{
    OpenedTest opened;
    {
        BusyProgress busy(m_window.BarraProgresso);
        opened = openSavedFile(path);
        // The opened file replaces whatever was on show, a running test too.
        if (opened.ok())
            m_window.showSaved(*opened.test);
    }
    // Messages come once the bar has left its busy state.
    if (!opened.ok()) {
        m_dialogs.message(&m_window, opened.error,
                          TestDataFile::explainOpenFailure(path, opened.reason));
        return;
    }
    m_window.showOpenedProgress();
}

void TestActions::compareWith()
{
    if (refuseForWatch("Compare failed: "))
        return;
    if (!m_window.insight()) {
        m_dialogs.message(
            &m_window, QStringLiteral("Compare failed: there is no finished test to compare yet."));
        return;
    }
    const QString path = m_dialogs.openFile(&m_window, FileTypeGroup1::dialogFilter());
    if (path.isEmpty())
        return;
    const OpenedTest opened = openSavedFile(path);
    if (!opened.ok()) {
        m_dialogs.message(&m_window, opened.error,
                          TestDataFile::explainOpenFailure(path, opened.reason));
        return;
    }
    SavedTest shown = m_window.shownTest().saved;
    shown.name = m_window.shownTest().compareLabel();
    // The older test is the reference; without times, the file is (a saved baseline).
    const QDateTime shownStart = shown.context.started;
    const QDateTime fileStart = opened.test->context.started;
    if (shownStart.isValid() && fileStart.isValid() && shownStart < fileStart)
        showComparison(shown, *opened.test);
    else
        showComparison(*opened.test, shown);
}

void TestActions::showComparison(const SavedTest& first, const SavedTest& second)
{
    auto* window = new CompareWindow(first, second, &m_window);
    m_compareWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
}

CompareWindow* TestActions::comparisonWindow() const
{
    return m_compareWindow;
}

bool TestActions::canExport()
{
    if (m_window.insight())
        return true;
    m_dialogs.message(&m_window, QString::fromLatin1(kExportFailed) +
                                     QStringLiteral("there is no finished test to export yet."));
    return false;
}

QString TestActions::exportPath(const char* filter, const char* defaultName)
{
    if (!canExport())
        return {};
    return m_dialogs.saveFile(&m_window, QString::fromLatin1(filter),
                              QString::fromLatin1(defaultName));
}

void TestActions::exportCsv()
{
    // A watch on show: its minutes, a row per minute and side.
    if (const std::optional<LoadedWatch> watch = watchOnShow()) {
        if (watch->minutes.isEmpty()) {
            m_dialogs.message(&m_window, QString::fromLatin1(kExportFailed) +
                                             QStringLiteral("the watch has no whole minute yet."));
            return;
        }
        const QString path = m_dialogs.saveFile(&m_window, QString::fromLatin1(kCsvFilter),
                                                QString::fromLatin1(kWatchCsvDefaultName));
        if (path.isEmpty())
            return;
        if (const QString error = writeExportFile(path, WatchJson::minutesCsv(watch->minutes).toUtf8());
            !error.isEmpty())
            m_dialogs.message(&m_window, QString::fromLatin1(kExportFailed) + error);
        else
            tellWritten(&m_window, QStringLiteral("The watch's minutes were exported as CSV."), path);
        return;
    }
    const QString path = exportPath(kCsvFilter, kCsvDefaultName);
    if (path.isEmpty())
        return;
    const QString csv =
        samplesCsv(m_window.PingLoc, m_window.PingRemote, m_window.TimesLoc, m_window.TimesRemote);
    if (const QString error = writeExportFile(path, csv.toUtf8()); !error.isEmpty())
        m_dialogs.message(&m_window, QString::fromLatin1(kExportFailed) + error);
    else
        tellWritten(&m_window, QStringLiteral("The samples were exported as CSV."), path);
}

void TestActions::exportChartImage()
{
    // A watch on show: its timeline as drawn, the zoom too.
    const WatchView* watch = m_window.watchView();
    const bool timeline = watch && watch->isShown() && watch->timeline();
    const QString path = timeline ? m_dialogs.saveFile(&m_window, QString::fromLatin1(kPngFilter),
                                                       QString::fromLatin1(kWatchPngDefaultName))
                                  : exportPath(kPngFilter, kPngDefaultName);
    if (path.isEmpty())
        return;
    const QImage image =
        timeline ? watch->timeline()->grab().toImage() : m_window.Grafico->resultImage();
    // Encoded in memory first, so the file is written like any other export.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        m_dialogs.message(&m_window,
                          QString::fromLatin1(kExportFailed) +
                              QStringLiteral("the chart could not be turned into an image."));
        return;
    }
    if (const QString error = writeExportFile(path, png); !error.isEmpty())
        m_dialogs.message(&m_window, QString::fromLatin1(kExportFailed) + error);
    else
        tellWritten(&m_window,
                    timeline ? QStringLiteral("The watch's timeline was exported as an image.")
                             : QStringLiteral("The chart was exported as an image."),
                    path);
}

void TestActions::exportReport()
{
    // A watch on show is what is reported, the evidence of its hours (a running one: so far).
    if (const std::optional<LoadedWatch> watch = watchOnShow()) {
        if (watch->id > 0)
            reportTests(&m_window, {}, {*watch});
        else
            m_dialogs.message(&m_window, QString::fromLatin1(kExportFailed) +
                                             QStringLiteral("the watch is not kept yet."));
        return;
    }
    if (canExport())
        reportTests(&m_window, {m_window.shownTest().saved});
}

void TestActions::reportTests(QWidget* parent, const QList<SavedTest>& tests,
                              const QList<LoadedWatch>& watches)
{
    const QString path = m_dialogs.saveFile(parent, QString::fromLatin1(kPdfFilter),
                                            QString::fromLatin1(kPdfDefaultName));
    if (path.isEmpty())
        return;
    ReportOptions options;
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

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
#include "ui/WatchView.h"
#include "watch/WatchKeeper.h"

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

void TestActions::save()
{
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
    const QString path = exportPath(kPngFilter, kPngDefaultName);
    if (path.isEmpty())
        return;
    // Encoded in memory first, so the file is written like any other export.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) ||
        !m_window.Grafico->resultImage().save(&buffer, "PNG")) {
        m_dialogs.message(&m_window,
                          QString::fromLatin1(kExportFailed) +
                              QStringLiteral("the chart could not be turned into an image."));
        return;
    }
    if (const QString error = writeExportFile(path, png); !error.isEmpty())
        m_dialogs.message(&m_window, QString::fromLatin1(kExportFailed) + error);
    else
        tellWritten(&m_window, QStringLiteral("The chart was exported as an image."), path);
}

void TestActions::exportReport()
{
    // A watch on show is what is reported, the evidence of its hours.
    if (WatchView* watch = m_window.watchView(); watch && watch->isShown() && !watch->isRunning() &&
                                                 watch->keptId() > 0) {
        if (const std::optional<WatchEntry> kept = WatchStore().entry(watch->keptId())) {
            reportTests(&m_window, {}, {WatchJson::loadWatch(*kept)});
            return;
        }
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

#include "ui/HistoryActions.h"

#include "core/FileTypes.h"
#include "savedtest/SavedTest.h"
#include "ui/Dialogs.h"
#include "ui/FinestraGrafica.h"
#include "ui/HistoryWindow.h"
#include "ui/TestActions.h"
#include "watch/KeptWatch.h"

HistoryActions::HistoryActions(FinestraGrafica& window, Dialogs& dialogs)
    : QObject(&window)
    , m_main(window)
    , m_dialogs(dialogs)
{
}

void HistoryActions::record(const SavedTest& test)
{
    const HistoryRecordResult recorded = recordTest(m_store, test);
    if (!recorded.notice.isEmpty())
        m_dialogs.message(&m_main, recorded.notice);
    if (!recorded.ok) {
        m_dialogs.message(&m_main, QStringLiteral("The test could not be kept in the history"),
                          recorded.message +
                              QStringLiteral(" The test is still shown and can be saved "
                                             "with Save data."));
    }
    if (m_window && m_window->isVisible())
        m_window->reload();
}

void HistoryActions::show()
{
    if (!m_window) {
        m_window = new HistoryWindow(m_store, m_watches, m_dialogs, &m_main);
        connect(m_window, &HistoryWindow::openRequested, &m_main,
                &FinestraGrafica::OpenHistoryEntry);
        connect(m_window, &HistoryWindow::watchOpenRequested, &m_main,
                &FinestraGrafica::OpenHistoryWatch);
        connect(m_window, &HistoryWindow::compareRequested, &m_main,
                &FinestraGrafica::CompareHistoryEntries);
        connect(m_window, &HistoryWindow::reportRequested, &m_main,
                &FinestraGrafica::ExportHistoryReport);
    }
    m_window->reload();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

std::optional<SavedTest> HistoryActions::kept(qint64 id, QWidget* parent, const QString& headline,
                                              const QString& missing)
{
    OpenedTest opened = openSavedHistory(m_store, id);
    if (!opened.notice.isEmpty())
        m_dialogs.message(parent, opened.notice);
    if (!opened.ok()) {
        const QString reason = opened.missing ? missing : opened.reason;
        if (headline.isEmpty())
            m_dialogs.message(parent, reason);
        else
            m_dialogs.message(parent, headline, reason);
        return std::nullopt;
    }
    return std::move(opened.test);
}

void HistoryActions::open(qint64 id)
{
    if (!m_main.confirmStop(QStringLiteral("open a kept test"), QStringLiteral("Open")))
        return;
    const std::optional<SavedTest> test =
        kept(id, &m_main, QStringLiteral("Error"),
             QStringLiteral("Test %1 is no longer in the history.").arg(id));
    if (!test)
        return;
    // As a file opens: whatever was on show, a running test included, gives way to it.
    m_main.showSaved(*test);
    m_main.showOpenedProgress();
    m_main.raise();
    m_main.activateWindow();
}

void HistoryActions::compare(qint64 first, qint64 second)
{
    const QString missing = QStringLiteral("A test to compare is no longer in the history.");
    const std::optional<SavedTest> a = kept(first, &m_main, QStringLiteral("Error"), missing);
    if (!a)
        return;
    const std::optional<SavedTest> b = kept(second, &m_main, QStringLiteral("Error"), missing);
    if (b)
        m_main.m_actions->showComparison(*a, *b);
}

void HistoryActions::exportReport(const QList<qint64>& ids)
{
    QWidget* parent = m_window ? static_cast<QWidget*>(m_window) : &m_main;
    const QString failed = QStringLiteral("Export failed: ");
    QList<SavedTest> tests;
    QList<LoadedWatch> watches;
    for (const qint64 id : ids) {
        // An id is a test's or a watch's, never both.
        if (const std::optional<WatchEntry> watch = m_watches.entry(id)) {
            watches.append(WatchJson::loadWatch(*watch));
            continue;
        }
        OpenedTest opened = openSavedHistory(m_store, id);
        if (!opened.notice.isEmpty())
            m_dialogs.message(&m_main, opened.notice);
        if (!opened.ok()) {
            m_dialogs.message(
                &m_main,
                failed + (opened.missing
                              ? QStringLiteral("test %1 is no longer in the history.").arg(id)
                              : opened.reason));
            return;
        }
        // Chosen in the list: each keeps its pages, however many were chosen.
        opened.test->picked = true;
        tests.append(std::move(*opened.test));
    }
    m_main.m_actions->reportTests(parent, tests, watches);
}

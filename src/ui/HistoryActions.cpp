/*
 * Puts tests into the history and brings kept ones back on show, into a comparison or into a
 * report. A test enters through record; later its id arrives from a signal of the History window,
 * is turned back into a saved test, and goes to the window host or the test actions. The History
 * window works on the same store and watches and is made on the first show, so code here checks
 * that it exists before using it.
 */
#include "ui/HistoryActions.h"

#include "core/FileTypes.h"
#include "savedtest/SavedTest.h"
#include "ui/Dialogs.h"
#include "ui/HistoryWindow.h"
#include "ui/OnShow.h"
#include "ui/TestActions.h"
#include "ui/WindowHost.h"
#include "watch/KeptWatch.h"

HistoryActions::HistoryActions(WindowHost& host, OnShow& onShow, Dialogs& dialogs,
                               TestActions& actions, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_dialogs(dialogs)
    , m_actions(actions)
{
    // A watch's entry appears, or takes its end, in an open History window.
    connect(&onShow, &OnShow::activityChanged, this,
            [this](OnShow::Activity now, OnShow::Activity before) {
                // Both ends of the change count: a starting watch is seen in now, an ending one in
                // before. Changes between other activities leave the list alone.
                const bool watch =
                    now == OnShow::Activity::Watch || before == OnShow::Activity::Watch;
                // A hidden window can be skipped because show reloads it before it appears.
                if (watch && m_window && m_window->isVisible())
                    m_window->reload();
            });
}

void HistoryActions::record(const SavedTest& test)
{
    const HistoryRecordResult recorded = recordTest(m_store, test);
    // The notice is separate from the outcome: it can come with a success, or ahead of the failure
    // message below.
    if (!recorded.notice.isEmpty())
        m_dialogs.message(m_host.hostWidget(), recorded.notice);
    if (!recorded.ok) {
        m_dialogs.message(
            m_host.hostWidget(), QStringLiteral("The test could not be kept in the history"),
            recorded.message + QStringLiteral(" The test is still shown and can be saved "
                                              "with Save data."));
    }
    if (m_window && m_window->isVisible())
        m_window->reload();
}

void HistoryActions::show()
{
    // The signals are connected only when the window is made. Connecting on each show would make
    // one request run its handler several times.
    if (!m_window) {
        m_window = new HistoryWindow(m_store, m_watches, m_dialogs, m_host.hostWidget());
        connect(m_window, &HistoryWindow::openRequested, this, &HistoryActions::open);
        connect(m_window, &HistoryWindow::watchOpenRequested, this,
                [this](qint64 id) { m_host.showWatch(id); });
        connect(m_window, &HistoryWindow::compareRequested, this, &HistoryActions::compare);
        connect(m_window, &HistoryWindow::reportRequested, this, &HistoryActions::exportReport);
    }
    m_window->reload();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// On failure the user has already been told when this returns empty, so callers just stop. The
// missing text is used only when the entry is gone; other failures show their own reason.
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
    // Asked before the store is read, so a refusal leaves what is on show untouched.
    if (!m_host.confirmStop(QStringLiteral("open a kept test"), QStringLiteral("Open")))
        return;
    const std::optional<SavedTest> test =
        kept(id, m_host.hostWidget(), QStringLiteral("Error"),
             QStringLiteral("Test %1 is no longer in the history.").arg(id));
    if (!test)
        return;
    // As a file opens: whatever was on show, a running test included, gives way to it.
    m_host.showSaved(*test);
}

void HistoryActions::compare(qint64 first, qint64 second)
{
    const QString missing = QStringLiteral("A test to compare is no longer in the history.");
    const std::optional<SavedTest> a =
        kept(first, m_host.hostWidget(), QStringLiteral("Error"), missing);
    // Stopping here means two missing tests give one message, not two.
    if (!a)
        return;
    const std::optional<SavedTest> b =
        kept(second, m_host.hostWidget(), QStringLiteral("Error"), missing);
    if (b)
        m_actions.showComparison(*a, *b);
}

// All or nothing: with ids 4, 7 and 9, where 7 is a watch and 9 is gone, 4 and 7 are collected,
// then the message names test 9 and no report is made.
void HistoryActions::exportReport(const QList<qint64>& ids)
{
    QWidget* parent = m_window ? static_cast<QWidget*>(m_window) : m_host.hostWidget();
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
            m_dialogs.message(m_host.hostWidget(), opened.notice);
        if (!opened.ok()) {
            m_dialogs.message(
                m_host.hostWidget(),
                failed + (opened.missing
                              ? QStringLiteral("test %1 is no longer in the history.").arg(id)
                              : opened.reason));
            return;
        }
        // Chosen in the list: each keeps its pages, however many were chosen.
        opened.test->picked = true;
        // The test is moved out, so picked has to be set before this.
        tests.append(std::move(*opened.test));
    }
    m_actions.reportTests(parent, tests, watches);
}

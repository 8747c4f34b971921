/*
 * Lists kept tests and watches in one sortable table under a trend chart, and can swap that page
 * for a view by hour and weekday. The reload fills the in-memory entries and watches, builds a row
 * for each and restores the selection; it must run once before there is anything to select. Rows
 * move when sorted, so the actions find their targets by the id stored in the first column, and
 * the watch list in memory decides whether an id is a watch or a test. Opening, comparing and
 * reporting only emit signals, while removing writes to the stores itself and then reloads.
 */
#include "ui/HistoryWindow.h"

#include "core/UserState.h"
#include "savedtest/HistoryText.h"
#include "ui/Dialogs.h"
#include "ui/Logo.h"
#include "ui/PlainToolTip.h"
#include "ui/TimeOfDayView.h"
#include "ui/TrendChart.h"
#include "ui/WindowPlacement.h"
#include "watch/KeptWatch.h"
#include "watch/TimeOfDayProfile.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The id is the number the comparison's title and vantrel-cli use for a kept test.
const char* const kHeadings[] = {"Id",         "Started",     "Level",         "Link",   "LAN loss",
                                 "LAN median", "Remote loss", "Remote median", "Verdict"};
// Kept apart from the sort key: the id stays a 64-bit integer here, while the sort key of the same
// cell is a double.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kSortRole = Qt::UserRole;

// Sorts by the number behind the text ("9.5 ms" before "30.5 ms"), a dash first.
class SortedItem : public QTableWidgetItem {
public:
    SortedItem(const QString& text, const QVariant& key)
        : QTableWidgetItem(text)
    {
        setData(kSortRole, key);
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    bool operator<(const QTableWidgetItem& other) const override
    {
        // Both items come from one column. If either key is a string the two compare as text in
        // the user's locale, otherwise as numbers, so 9.5 comes before 30.5 although "3" precedes
        // "9" as text.
        const QVariant mine = data(kSortRole);
        const QVariant theirs = other.data(kSortRole);
        if (mine.typeId() == QMetaType::QString || theirs.typeId() == QMetaType::QString)
            return mine.toString().localeAwareCompare(theirs.toString()) < 0;
        return mine.toDouble() < theirs.toDouble();
    }
};

// No value becomes -1, below any real loss or round trip: ascending, a side without figures comes
// first, then 0 % loss, then 2.5 %.
double key(const std::optional<double>& value)
{
    return value ? *value : -1.0;
}

// Only exactly 1 takes the singular: 1 gives "1 watch", 0 and 2 give "0 watches" and "2 watches".
// Both words are read as Latin-1.
QString counted(qsizetype count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

// Builds the widgets and connections but reads neither store, so the table stays empty until
// reload() is called. The stores and dialogs are held by reference.
HistoryWindow::HistoryWindow(HistoryStore& store, WatchStore& watches, Dialogs& dialogs,
                             QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_watchStore(watches)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    setWindowIcon(Logo::icon());
    resize(900, 620);

    auto* column = new QVBoxLayout(this);
    // The list, or in its place the same by time of day; the buttons stay below either.
    m_pages = new QStackedWidget(this);
    auto* listPage = new QWidget(m_pages);
    auto* list = new QVBoxLayout(listPage);
    list->setContentsMargins(0, 0, 0, 0);
    m_trend = new TrendChart(listPage);
    m_trend->setMinimumHeight(260);
    // Stretch 2 here against 3 for the table: spare height is shared between chart and list in
    // that ratio.
    list->addWidget(m_trend, 2);

    m_count = new QLabel(listPage);
    list->addWidget(m_count);

    // The column count comes from kHeadings, whose order must match the Column enum: cells are
    // filled and looked up by those enum values.
    m_table = new QTableWidget(0, int(std::size(kHeadings)), listPage);
    m_table->setObjectName(QStringLiteral("HistoryList"));
    QStringList headings;
    for (const char* heading : kHeadings)
        headings.append(QString::fromLatin1(heading));
    m_table->setHorizontalHeaderLabels(headings);
    // Whole rows are selected, which lets selectedIds() test the Id cell alone.
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);
    // Newest first by when each test started (ids follow the order of keeping).
    m_table->horizontalHeader()->setSortIndicator(Started, Qt::DescendingOrder);
    m_table->setSortingEnabled(true);
    list->addWidget(m_table, 3);
    // Added first, so this page is index 0 of the stack; showTimeOfDay() goes back to it by that
    // index.
    m_pages->addWidget(listPage);
    m_timeOfDay = new TimeOfDayView(m_pages);
    m_pages->addWidget(m_timeOfDay);
    column->addWidget(m_pages, 1);

    auto* buttons = new QHBoxLayout();
    m_open = new QPushButton(QStringLiteral("&Open"), this);
    m_compare = new QPushButton(QStringLiteral("&Compare"), this);
    m_remove = new QPushButton(QStringLiteral("Re&move"), this);
    m_report = new QPushButton(QStringLiteral("&Report..."), this);
    m_report->setToolTip(
        QStringLiteral("A PDF report of the selected tests, to hand to the provider"));
    m_open->setToolTip(QStringLiteral("Show the selected test in the main window"));
    m_compare->setToolTip(QStringLiteral("Compare the two selected tests"));
    m_remove->setToolTip(QStringLiteral("Remove the selected tests from the history"));
    m_byTime = new QPushButton(QStringLiteral("By &time of day"), this);
    // Stays pressed while the view by time of day is shown; its toggled signal, not a click,
    // switches the pages.
    m_byTime->setCheckable(true);
    m_byTime->setToolTip(QStringLiteral(
        "Loss and round trips by hour of the day and by weekday, over the kept tests and "
        "watches: whether it is bad at the same hours"));
    buttons->addWidget(m_open);
    buttons->addWidget(m_compare);
    buttons->addWidget(m_report);
    buttons->addWidget(m_byTime);
    buttons->addStretch(1);
    buttons->addWidget(m_remove);
    column->addLayout(buttons);

    connect(m_open, &QPushButton::clicked, this, &HistoryWindow::openSelected);
    connect(m_compare, &QPushButton::clicked, this, &HistoryWindow::compareSelected);
    connect(m_remove, &QPushButton::clicked, this, &HistoryWindow::removeSelected);
    connect(m_report, &QPushButton::clicked, this, &HistoryWindow::reportSelected);
    connect(m_byTime, &QPushButton::toggled, this, &HistoryWindow::showTimeOfDay);
    connect(m_timeOfDay, &TimeOfDayView::periodChanged, this, &HistoryWindow::updateTimeOfDay);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::updateButtons);
    // A double click goes through the selection as the Open button does, so it opens nothing
    // unless exactly one row is selected.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &HistoryWindow::openSelected);
    auto* remove = new QShortcut(QKeySequence::Delete, m_table);
    connect(remove, &QShortcut::activated, this, &HistoryWindow::removeSelected);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // Nothing is selected yet, so this starts Open, Compare, Remove and Report disabled. It needs
    // the pages and the buttons to exist already.
    updateButtons();
    WindowPlacement::besideParent(this, parent, QLatin1String(UserState::kHistoryWindow));
}

// Replaces both in-memory lists, then the rows, the chart and the count line. A read error is
// shown but does not end the reload: whatever was read is still listed. The selection is carried
// over by id, since row numbers do not survive the refill.
void HistoryWindow::reload()
{
    // Taken before the rows are cleared, because the ids are stored in the items that go with
    // them.
    const QList<qint64> selected = selectedIds();
    // Without the figures: the list never shows them, and they are most of a row. The view
    // by time of day reads them when it is shown.
    m_entries.clear();
    m_store.forEach(
        std::nullopt, HistoryStore::Order::NewestFirst, false,
        [this](const HistoryEntry& entry) {
            m_entries.append(entry);
            return true;
        },
        false);
    const QString error = m_store.errorMessage();
    if (const QString notice = m_store.takeNotice(); !notice.isEmpty())
        m_dialogs.message(this, notice);
    if (!error.isEmpty())
        m_dialogs.message(this, QStringLiteral("The history could not be read"), error);
    // Refreshed before the selection is restored at the end: updateButtons() then tells watches
    // from tests by this list.
    m_watches = m_watchStore.list();
    const QString watchError = m_watchStore.errorMessage();
    if (const QString notice = m_watchStore.takeNotice(); !notice.isEmpty())
        m_dialogs.message(this, notice);
    if (!watchError.isEmpty())
        m_dialogs.message(this, QStringLiteral("The watches could not be read"), watchError);

    // With sorting on, setting a cell in the sorted column would move its row at once, and the
    // remaining cells of that entry would land in another row.
    m_table->setSortingEnabled(false);
    m_table->clearContents();
    m_table->setRowCount(int(m_entries.size() + m_watches.size()));
    QList<TrendChart::Point> points;
    points.reserve(m_entries.size());
    // Asked once: each conversion to local time would ask the system again.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (int row = 0; row < m_entries.size(); ++row) {
        const HistoryEntry& e = m_entries.at(row);
        const QDateTime local = e.started.toTimeZone(zone);
        const QString level = e.level + (e.stopped ? QStringLiteral(" (stopped)") : QString());
        QString verdict = e.verdict;
        // The cell shows one line, so line breaks become spaces; the tooltip further down keeps
        // the verdict with its breaks.
        verdict.replace(u'\n', u' ');
        // In Column order, since the array is indexed by that enum. Each cell carries its text and
        // its sort key: the start sorts by milliseconds since the epoch, not by the shown minute,
        // and a median without a loss figure beside it gets -1 even if a median is present.
        QTableWidgetItem* items[] = {
            new SortedItem(QString::number(e.id), double(e.id)),
            new SortedItem(local.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                           double(e.started.toMSecsSinceEpoch())),
            new SortedItem(level, level),
            new SortedItem(historyMediumText(e), historyMediumText(e)),
            new SortedItem(historyLossText(e.lanLossPercent), key(e.lanLossPercent)),
            new SortedItem(historyMedianText(e.lanLossPercent, e.lanMedianMs),
                           e.lanLossPercent ? key(e.lanMedianMs) : -1.0),
            new SortedItem(historyLossText(e.remoteLossPercent), key(e.remoteLossPercent)),
            new SortedItem(historyMedianText(e.remoteLossPercent, e.remoteMedianMs),
                           e.remoteLossPercent ? key(e.remoteMedianMs) : -1.0),
            new SortedItem(verdict, verdict),
        };
        // The id idAt() reads back, whatever row sorting moves the item to.
        items[Id]->setData(kIdRole, e.id);
        items[Id]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items[Verdict]->setToolTip(plainToolTip(e.verdict));
        for (int c = 0; c < int(std::size(items)); ++c) {
            // Relies on the four figure columns being neighbours in the enum, LanLoss (4) to
            // RemoteMedian (7); a column put between them would be right-aligned too.
            if (c >= LanLoss && c <= RemoteMedian)
                items[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item, and deletes it when the contents are next
            // cleared.
            m_table->setItem(row, c, items[c]);
        }
        points.append({e.started, e.remoteMedianMs, e.remoteLossPercent});
    }
    // Watches among the tests; the sorting by start puts them in their place.
    QList<TrendChart::Span> spans;
    spans.reserve(m_watches.size());
    for (qsizetype w = 0; w < m_watches.size(); ++w) {
        const WatchEntry& watch = m_watches.at(w);
        // Watches fill the rows after the tests: with 3 tests, the first watch goes into row 3 and
        // the second into row 4.
        const int row = int(m_entries.size() + w);
        const WatchSideText lan = watchSideFigures(watch, QStringLiteral("lan"));
        const WatchSideText remote = watchSideFigures(watch, QStringLiteral("remote"));
        // The chart gets a watch as a stretch of time with its Remote figures, where a test is a
        // single point. A watch still going on passes on an end that is not valid.
        spans.append({watch.started, watch.ended, remote.medianMs, remote.lossPercent});
        const QString verdict = watchVerdictText(watch);
        const QString level = QStringLiteral("watch");
        // An en dash stands in the Link column. Its key is the same text, so the column compares
        // as text throughout.
        const QString link = QString::fromUtf16(u"\u2013");
        // The same column order and key types as the tests' rows. The two kinds are sorted
        // together, and a number in one against a string in the other would be compared as text.
        QTableWidgetItem* items[] = {
            new SortedItem(QString::number(watch.id), double(watch.id)),
            new SortedItem(watch.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                           double(watch.started.toMSecsSinceEpoch())),
            new SortedItem(level, level),
            new SortedItem(link, link),
            new SortedItem(historyLossText(lan.lossPercent), key(lan.lossPercent)),
            new SortedItem(historyMedianText(lan.lossPercent, lan.medianMs),
                           lan.lossPercent ? key(lan.medianMs) : -1.0),
            new SortedItem(historyLossText(remote.lossPercent), key(remote.lossPercent)),
            new SortedItem(historyMedianText(remote.lossPercent, remote.medianMs),
                           remote.lossPercent ? key(remote.medianMs) : -1.0),
            new SortedItem(verdict, verdict),
        };
        items[Id]->setData(kIdRole, watch.id);
        items[Id]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items[Verdict]->setToolTip(plainToolTip(verdict));
        for (int c = 0; c < int(std::size(items)); ++c) {
            if (c >= LanLoss && c <= RemoteMedian)
                items[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, c, items[c]);
        }
    }
    // Sorts at once by the column and direction the header shows, so an order the user chose
    // outlives a reload. From here on a row number no longer matches an index into m_entries or
    // m_watches.
    m_table->setSortingEnabled(true);
    m_table->resizeColumnsToContents();
    m_trend->setPoints(points, spans);
    if (m_watches.isEmpty()) {
        m_count->setText(
            m_entries.isEmpty()
                ? QStringLiteral("No test kept yet: every test that completes is kept here.")
                : QStringLiteral("%1 tests kept, newest first until sorted otherwise.")
                      .arg(m_entries.size()));
    } else {
        // Reads, for example, "3 tests and 1 watch kept", or "2 watches kept" when there are no
        // tests.
        const QString watches = counted(m_watches.size(), "watch", "watches");
        m_count->setText(QStringLiteral("%1 kept, newest first until sorted otherwise.")
                             .arg(m_entries.isEmpty() ? watches
                                                      : counted(m_entries.size(), "test", "tests") +
                                                            QStringLiteral(" and ") + watches));
    }
    // Done after sorting, on the final rows. Ids that are no longer listed are simply not selected
    // again.
    select(selected);
    updateButtons();
    // Only refreshed while it is on screen; otherwise showTimeOfDay() reads it afresh when it is
    // next turned on.
    if (m_pages->currentWidget() == m_timeOfDay)
        updateTimeOfDay();
}

// Gives 0 when the row has no item, as for a row out of range.
qint64 HistoryWindow::idAt(int row) const
{
    const QTableWidgetItem* item = m_table->item(row, Id);
    return item ? item->data(kIdRole).toLongLong() : 0;
}

// Searches the list from the last reload. An id that is not in it counts as a test.
bool HistoryWindow::isWatch(qint64 id) const
{
    return std::any_of(m_watches.cbegin(), m_watches.cend(),
                       [id](const WatchEntry& w) { return w.id == id; });
}

// What is selected less the watches, still in list order.
QList<qint64> HistoryWindow::selectedTests() const
{
    QList<qint64> ids = selectedIds();
    ids.removeIf([this](qint64 id) { return isWatch(id); });
    return ids;
}

// The complement of selectedTests(): between them they hold each selected id exactly once.
QList<qint64> HistoryWindow::selectedWatches() const
{
    QList<qint64> ids = selectedIds();
    ids.removeIf([this](qint64 id) { return !isWatch(id); });
    return ids;
}

// Walks the rows from top to bottom, so the ids come in the order shown and not in the order they
// were clicked.
QList<qint64> HistoryWindow::selectedIds() const
{
    QList<qint64> ids;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* item = m_table->item(row, Id);
        if (item && item->isSelected())
            ids.append(idAt(row));
    }
    return ids;
}

void HistoryWindow::select(const QList<qint64>& ids)
{
    m_table->clearSelection();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (!ids.contains(idAt(row)))
            continue;
        // Selecting an item selects that one cell, so the row is selected cell by cell. Every cell
        // must exist, which reload() ensures by filling all columns of each row.
        for (int c = 0; c < m_table->columnCount(); ++c)
            m_table->item(row, c)->setSelected(true);
    }
}

void HistoryWindow::updateButtons()
{
    // What the buttons act on is the list: by time of day there is none to select in.
    const bool list = m_pages->currentWidget() != m_timeOfDay;
    const qsizetype selected = list ? selectedIds().size() : 0;
    // Two tests and three watches give 5 selected and 2 tests, so Compare is on; a test and a
    // watch give 2 and 1, on as well, and compareSelected() then explains; three tests leave it
    // off.
    const qsizetype tests = list ? selectedTests().size() : 0;
    m_open->setEnabled(selected == 1);
    // Two tests among watches compare; two entries with a watch among them say why not.
    m_compare->setEnabled(selected == 2 || tests == 2);
    m_remove->setEnabled(selected > 0);
    m_report->setEnabled(selected > 0);
}

void HistoryWindow::openSelected()
{
    const QList<qint64> ids = selectedIds();
    // Checked again here because a double click does not pass through the button and its enabled
    // state.
    if (ids.size() != 1)
        return;
    if (isWatch(ids.first()))
        Q_EMIT watchOpenRequested(ids.first());
    else
        Q_EMIT openRequested(ids.first());
}

void HistoryWindow::compareSelected()
{
    // Watches are not tests: they are left out of a comparison.
    const QList<qint64> ids = selectedTests();
    if (ids.size() != 2) {
        // Only a selection of nothing but watches gets the message about watches; one test with
        // one watch gets the general one below.
        if (ids.isEmpty() && !selectedWatches().isEmpty()) {
            m_dialogs.message(this, QStringLiteral("Watches are not compared: choose two tests "
                                                   "to compare."));
        } else {
            m_dialogs.message(this, QStringLiteral("Choose two tests to compare."));
        }
        return;
    }
    // The older is the reference: the differences say what changed since.
    const auto started = [this](qint64 id) {
        // Looks in the entries already loaded, without reading the store again. An id not found
        // gives a date that is not valid.
        for (const HistoryEntry& e : m_entries) {
            if (e.id == id)
                return e.started;
        }
        return QDateTime();
    };
    qint64 first = ids[0];
    qint64 second = ids[1];
    // The ids arrive in list order, which depends on the sorting. Newest first, a test of 20:00
    // stands before one of 18:00 and the two are swapped; equal starts keep their list order.
    if (started(second) < started(first))
        std::swap(first, second);
    Q_EMIT compareRequested(first, second);
}

void HistoryWindow::reportSelected()
{
    // Tests and watches alike: the report of a period covers the evenings too.
    const QList<qint64> ids = selectedTests() + selectedWatches();
    if (!ids.isEmpty())
        Q_EMIT reportRequested(ids);
}

void HistoryWindow::removeSelected()
{
    // By time of day the selection is out of sight: Delete must not act on it.
    if (m_pages->currentWidget() == m_timeOfDay)
        return;
    // Both id lists are fixed before the question is asked, so what is removed is what the
    // question counted.
    const QList<qint64> tests = selectedTests();
    const QList<qint64> watches = selectedWatches();
    if (tests.isEmpty() && watches.isEmpty())
        return;
    QString question;
    if (watches.isEmpty()) {
        question = tests.size() == 1
                       ? QStringLiteral("Remove the selected test from the history?")
                       : QStringLiteral("Remove the %1 selected tests from the history?")
                             .arg(tests.size());
    } else if (tests.isEmpty()) {
        question = watches.size() == 1
                       ? QStringLiteral("Remove the selected watch from the history?")
                       : QStringLiteral("Remove the %1 selected watches from the history?")
                             .arg(watches.size());
    } else {
        question = QStringLiteral("Remove the %1 selected tests and watches from the history?")
                       .arg(tests.size() + watches.size());
    }
    if (!m_dialogs.confirm(this, question, QStringLiteral("Remove")))
        return;
    // The two stores are changed separately: a failure with the tests is reported and the watches
    // are still tried.
    if (!tests.isEmpty() && !m_store.remove(tests))
        m_dialogs.message(this, QStringLiteral("The tests could not be removed"),
                          m_store.errorMessage());
    if (!watches.isEmpty() && !m_watchStore.remove(watches))
        m_dialogs.message(this, QStringLiteral("The watches could not be removed"),
                          m_watchStore.errorMessage());
    // Runs after a failure too, so that the list shows what the stores now hold.
    reload();
}

void HistoryWindow::showTimeOfDay(bool shown)
{
    m_pages->setCurrentWidget(shown ? static_cast<QWidget*>(m_timeOfDay) : m_pages->widget(0));
    if (shown)
        updateTimeOfDay();
    // Must follow the page change: the buttons are set by which page is current, and go off while
    // the list is hidden.
    updateButtons();
}

// Gathers the watches with their minutes and the tests with their figures for the chosen period,
// then hands one profile to the view. Runs when the view is turned on, when its period changes,
// and on a reload while it is shown.
void HistoryWindow::updateTimeOfDay()
{
    // No value means no lower limit: the filter below then skips nothing.
    const std::optional<QDateTime> since = m_timeOfDay->since(QDateTime::currentDateTimeUtc());
    // Only the watches that reach into the period are read with their minutes; one still
    // going on has no end yet.
    QList<LoadedWatch> watches;
    // Keeps the first failure only, so several unreadable watches give one message; the others
    // still count in the profile.
    QString error;
    for (const WatchEntry& listed : std::as_const(m_watches)) {
        // Judged by the end, not the start: for a period from 1 June, a watch that ended on 31 May
        // is skipped, while one from 30 May to 2 June is read.
        if (since && listed.ended.isValid() && listed.ended < *since)
            continue;
        // Read one at a time from the store, because the listed entries come without their
        // minutes.
        if (const std::optional<WatchEntry> watch = m_watchStore.entry(listed.id))
            watches.append(WatchJson::loadWatch(*watch));
        else if (error.isEmpty())
            error = m_watchStore.errorMessage();
    }
    if (const QString notice = m_watchStore.takeNotice(); !notice.isEmpty())
        m_dialogs.message(this, notice);
    if (!error.isEmpty())
        m_dialogs.message(this, QStringLiteral("The watches could not be read"), error);
    // Read anew instead of using m_entries, which were loaded without the figures.
    const QList<HistoryEntry> tests = m_store.list(since);
    if (const QString notice = m_store.takeNotice(); !notice.isEmpty())
        m_dialogs.message(this, notice);
    if (!m_store.errorMessage().isEmpty())
        m_dialogs.message(this, QStringLiteral("The history could not be read"),
                          m_store.errorMessage());
    // The start of the period is passed along as well, since a watch read above may reach back
    // before it.
    m_timeOfDay->setProfile(timeOfDayProfile(tests, watches, since));
}

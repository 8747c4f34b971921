/*
 * Shows the kept tests as a trend chart above a sortable table and turns the selected rows into
 * actions. reload() copies the store's list into m_entries and rebuilds chart, rows and count from
 * it. Sorting moves rows away from the order of m_entries, so the actions take ids from the rows
 * and never use a row number as an index into the list. Opening, comparing and reporting leave as
 * signals carrying ids; removing works on the store directly and then reloads.
 */
#include "ui/HistoryWindow.h"

#include "savedtest/HistoryText.h"
#include "ui/Dialogs.h"
#include "ui/Logo.h"
#include "ui/PlainToolTip.h"
#include "ui/TrendChart.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The id is the number the comparison's title and vantrel-cli use for a kept test.
const char* const kHeadings[] = {"Id",         "Started",     "Level",         "Link",   "LAN loss",
                                 "LAN median", "Remote loss", "Remote median", "Verdict"};
// A cell holds its sort key apart from its text, and the Id column also holds the id as an
// integer, so that it need not be recovered from the floating-point sort key.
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
    // The table calls this to order two items of a column. The columns filled here use one kind of
    // key throughout, text or number, so mixed keys do not arise; text follows the rules of the
    // user's locale.
    bool operator<(const QTableWidgetItem& other) const override
    {
        const QVariant mine = data(kSortRole);
        const QVariant theirs = other.data(kSortRole);
        if (mine.typeId() == QMetaType::QString || theirs.typeId() == QMetaType::QString)
            return mine.toString().localeAwareCompare(theirs.toString()) < 0;
        return mine.toDouble() < theirs.toDouble();
    }
};

// Losses and medians are not negative, so -1 puts a missing value below a true 0.0 in ascending
// order.
double key(const std::optional<double>& value)
{
    return value ? *value : -1.0;
}

} // namespace

// The Qt::Window flag makes this a window of its own although it has a parent, which still owns
// it. The store and the dialogs are held by reference and must outlive it. The table starts empty
// until reload() is called.
HistoryWindow::HistoryWindow(HistoryStore& store, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    setWindowIcon(Logo::icon());
    resize(900, 620);

    auto* column = new QVBoxLayout(this);
    m_trend = new TrendChart(this);
    m_trend->setMinimumHeight(260);
    column->addWidget(m_trend, 2);

    m_count = new QLabel(this);
    column->addWidget(m_count);

    // The headings, the column names such as Started and LanLoss, and the items array in reload()
    // must keep the same order, since they share one index.
    m_table = new QTableWidget(0, int(std::size(kHeadings)), this);
    m_table->setObjectName(QStringLiteral("HistoryList"));
    QStringList headings;
    for (const char* heading : kHeadings)
        headings.append(QString::fromLatin1(heading));
    m_table->setHorizontalHeaderLabels(headings);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);
    // Newest first by when each test started (ids follow the order of keeping).
    m_table->horizontalHeader()->setSortIndicator(Started, Qt::DescendingOrder);
    // Switching sorting on sorts at once by the header's indicator, which is why the indicator is
    // set first.
    m_table->setSortingEnabled(true);
    column->addWidget(m_table, 3);

    auto* buttons = new QHBoxLayout();
    m_open = new QPushButton(QStringLiteral("Open"), this);
    m_compare = new QPushButton(QStringLiteral("Compare"), this);
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_report = new QPushButton(QStringLiteral("Report..."), this);
    m_report->setToolTip(
        QStringLiteral("A PDF report of the selected tests, to hand to the provider"));
    m_open->setToolTip(QStringLiteral("Show the selected test in the main window"));
    m_compare->setToolTip(QStringLiteral("Compare the two selected tests"));
    m_remove->setToolTip(QStringLiteral("Remove the selected tests from the history"));
    buttons->addWidget(m_open);
    buttons->addWidget(m_compare);
    buttons->addWidget(m_report);
    buttons->addStretch(1);
    buttons->addWidget(m_remove);
    column->addLayout(buttons);

    connect(m_open, &QPushButton::clicked, this, &HistoryWindow::openSelected);
    connect(m_compare, &QPushButton::clicked, this, &HistoryWindow::compareSelected);
    connect(m_remove, &QPushButton::clicked, this, &HistoryWindow::removeSelected);
    connect(m_report, &QPushButton::clicked, this, &HistoryWindow::reportSelected);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::updateButtons);
    // A double click acts on the selection, not on the clicked cell, so it does nothing unless
    // exactly one row is selected.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &HistoryWindow::openSelected);
    // A shortcut covers its whole window by default, so Delete also works while a button has the
    // focus.
    auto* remove = new QShortcut(QKeySequence::Delete, m_table);
    connect(remove, &QShortcut::activated, this, &HistoryWindow::removeSelected);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    updateButtons();
}

void HistoryWindow::reload()
{
    // Taken before the rows are cleared, because the selection goes with the old items.
    const QList<qint64> selected = selectedIds();
    m_entries = m_store.list();
    // Neither a notice nor an error ends the reload: the table is rebuilt from whatever list()
    // returned.
    const QString error = m_store.errorMessage();
    if (const QString notice = m_store.takeNotice(); !notice.isEmpty())
        m_dialogs.message(this, notice);
    if (!error.isEmpty())
        m_dialogs.message(this, QStringLiteral("The history could not be read"), error);

    // With sorting on, filling a cell of the sorted column could move the row at once, and the
    // remaining cells would land in another row.
    m_table->setSortingEnabled(false);
    m_table->clearContents();
    m_table->setRowCount(int(m_entries.size()));
    QList<TrendChart::Point> points;
    for (int row = 0; row < m_entries.size(); ++row) {
        const HistoryEntry& e = m_entries.at(row);
        const QDateTime local = e.started.toLocalTime();
        const QString level = e.level + (e.stopped ? QStringLiteral(" (stopped)") : QString());
        QString verdict = e.verdict;
        // The cell shows the verdict on one line; the tooltip set below gets the text with its
        // line breaks.
        verdict.replace(u'\n', u' ');
        // The position in this array is the column. A median's key depends on its loss as well:
        // with no loss percentage it is -1 even if a median is stored, and with a loss but no
        // median key() gives -1 too.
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
        items[Id]->setData(kIdRole, e.id);
        items[Id]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items[Verdict]->setToolTip(plainToolTip(e.verdict));
        for (int c = 0; c < int(std::size(items)); ++c) {
            // This range relies on the four loss and median columns being adjacent.
            if (c >= LanLoss && c <= RemoteMedian)
                items[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, c, items[c]);
        }
        // The chart gets its points in the store's order, whatever the table is sorted by, and
        // draws on the remote figures alone.
        points.append({e.started, e.remoteMedianMs, e.remoteLossPercent});
    }
    // Sorts by the column and direction the header shows now, so a choice made by the user
    // survives a reload.
    m_table->setSortingEnabled(true);
    m_table->resizeColumnsToContents();
    m_trend->setPoints(points);
    m_count->setText(
        m_entries.isEmpty()
            ? QStringLiteral("No test kept yet: every test that completes is kept here.")
            : QStringLiteral("%1 tests kept, newest first until sorted otherwise.")
                  .arg(m_entries.size()));
    // Rows are found again by id after sorting, and ids no longer in the list simply drop out. The
    // buttons are then updated directly, since the selection may not have signalled a change.
    select(selected);
    updateButtons();
}

qint64 HistoryWindow::idAt(int row) const
{
    const QTableWidgetItem* item = m_table->item(row, Id);
    return item ? item->data(kIdRole).toLongLong() : 0;
}

// The ids come in the order of the rows on show. Testing the Id cell is enough because selection
// works on whole rows.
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
        // Selecting cell by cell adds to the selection, whereas selectRow() would replace the rows
        // selected before it in this selection mode.
        for (int c = 0; c < m_table->columnCount(); ++c)
            m_table->item(row, c)->setSelected(true);
    }
}

void HistoryWindow::updateButtons()
{
    const qsizetype selected = selectedIds().size();
    m_open->setEnabled(selected == 1);
    m_compare->setEnabled(selected == 2);
    m_remove->setEnabled(selected > 0);
    m_report->setEnabled(selected > 0);
}

void HistoryWindow::openSelected()
{
    // Checked here as well as in updateButtons(), because a double click does not pass through the
    // button.
    const QList<qint64> ids = selectedIds();
    if (ids.size() == 1)
        Q_EMIT openRequested(ids.first());
}

void HistoryWindow::compareSelected()
{
    const QList<qint64> ids = selectedIds();
    if (ids.size() != 2) {
        m_dialogs.message(this, QStringLiteral("Choose two tests to compare."));
        return;
    }
    // The older is the reference: the differences say what changed since.
    const auto started = [this](qint64 id) {
        for (const HistoryEntry& e : m_entries) {
            if (e.id == id)
                return e.started;
        }
        return QDateTime();
    };
    qint64 first = ids[0];
    qint64 second = ids[1];
    // Rows usually list the newest first, so the pair often needs turning: with 9 started at 14:00
    // and 4 at 10:00 the same day, the selection 9, 4 is sent as 4, 9. Equal times keep the row
    // order.
    if (started(second) < started(first))
        std::swap(first, second);
    Q_EMIT compareRequested(first, second);
}

void HistoryWindow::reportSelected()
{
    const QList<qint64> ids = selectedIds();
    if (!ids.isEmpty())
        Q_EMIT reportRequested(ids);
}

void HistoryWindow::removeSelected()
{
    // The ids are fixed before the question, so the tests removed are the ones it counted.
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty())
        return;
    const QString question =
        ids.size() == 1
            ? QStringLiteral("Remove the selected test from the history?")
            : QStringLiteral("Remove the %1 selected tests from the history?").arg(ids.size());
    if (!m_dialogs.confirm(this, question, QStringLiteral("Remove")))
        return;
    if (!m_store.remove(ids))
        m_dialogs.message(this, QStringLiteral("The tests could not be removed"),
                          m_store.errorMessage());
    // Done after a failure too, so that the table shows what the store holds now.
    reload();
}

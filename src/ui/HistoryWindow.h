#pragma once

#include "storage/HistoryStore.h"

#include <QList>
#include <QWidget>

class Dialogs;
class QLabel;
class QPushButton;
class QTableWidget;
class TrendChart;

// Every test the history keeps: the Remote side's trend over time above a sortable list
// (start, level, link, each side's loss and median, the verdict). An entry opens in the main
// window; two are compared; entries can be removed. It reads the history each time it is
// shown and keeps no test of its own.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    enum Column { Id, Started, Level, Link, LanLoss, LanMedian, RemoteLoss, RemoteMedian, Verdict };

    // dialogs answers its questions and messages; both must outlive the window.
    HistoryWindow(HistoryStore& store, Dialogs& dialogs, QWidget* parent = nullptr);

    // Reads the list again; a history that cannot be read is said in a message.
    void reload();
    // The ids of the selected rows, in list order.
    QList<qint64> selectedIds() const;
    // Selects the rows of these ids only.
    void select(const QList<qint64>& ids);
    // The id of a row as now sorted.
    qint64 idAt(int row) const;

    QTableWidget* table() const { return m_table; }
    TrendChart* trend() const { return m_trend; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* compareButton() const { return m_compare; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* reportButton() const { return m_report; }

    // Opens the selected entry, compares the two selected, removes the selected (asked first).
    void openSelected();
    void compareSelected();
    void removeSelected();
    void reportSelected();

Q_SIGNALS:
    void openRequested(qint64 id);
    // first: the older of the two, the reference.
    void compareRequested(qint64 first, qint64 second);
    // A PDF report of these tests for the provider.
    void reportRequested(const QList<qint64>& ids);

private:
    void updateButtons();

    HistoryStore& m_store;
    Dialogs& m_dialogs;
    TrendChart* m_trend;
    QLabel* m_count;
    QTableWidget* m_table;
    QPushButton* m_open;
    QPushButton* m_compare;
    QPushButton* m_remove;
    QPushButton* m_report;
    QList<HistoryEntry> m_entries;
};

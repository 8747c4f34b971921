#pragma once

#include "storage/HistoryStore.h"
#include "storage/WatchStore.h"

#include <QList>
#include <QWidget>

class Dialogs;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class TimeOfDayView;
class TrendChart;

// Every test the history keeps, and the watches beside them: the Remote side's trend over
// time (tests only) above a sortable list (start, level, link, each side's loss and median,
// the verdict; a watch's level says "watch", its figures are its whole period's). A test
// opens in the main window, a watch is asked for by its own signal; two tests are compared;
// entries can be removed. "By time of day" shows the same in place of the list by hour and
// weekday. It reads the history each time it is shown and keeps no test of its own.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    enum Column { Id, Started, Level, Link, LanLoss, LanMedian, RemoteLoss, RemoteMedian, Verdict };

    // dialogs answers its questions and messages; all three must outlive the window.
    HistoryWindow(HistoryStore& store, WatchStore& watches, Dialogs& dialogs,
                  QWidget* parent = nullptr);

    // Reads the list again; a history that cannot be read is said in a message.
    void reload();
    // The ids of the selected rows, in list order.
    QList<qint64> selectedIds() const;
    // Selects the rows of these ids only.
    void select(const QList<qint64>& ids);
    // The id of a row as now sorted.
    qint64 idAt(int row) const;
    // Whether a listed id is a watch's (ids are a test's or a watch's, never both).
    bool isWatch(qint64 id) const;

    QTableWidget* table() const { return m_table; }
    TrendChart* trend() const { return m_trend; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* compareButton() const { return m_compare; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* reportButton() const { return m_report; }
    QPushButton* timeOfDayButton() const { return m_byTime; }
    TimeOfDayView* timeOfDay() const { return m_timeOfDay; }

    // Opens the selected entry, compares the two selected tests, removes the selected (asked
    // first), reports the selected tests.
    void openSelected();
    void compareSelected();
    void removeSelected();
    void reportSelected();

Q_SIGNALS:
    void openRequested(qint64 id);
    // A kept watch to show; a watch is no test and does not open as one.
    void watchOpenRequested(qint64 id);
    // first: the older of the two, the reference.
    void compareRequested(qint64 first, qint64 second);
    // A PDF report of these tests for the provider.
    void reportRequested(const QList<qint64>& ids);

private:
    void updateButtons();
    void showTimeOfDay(bool shown);
    // Reads the watches' minutes for the chosen period and shows them with the tests.
    void updateTimeOfDay();
    QList<qint64> selectedTests() const;
    QList<qint64> selectedWatches() const;

    HistoryStore& m_store;
    WatchStore& m_watchStore;
    Dialogs& m_dialogs;
    QStackedWidget* m_pages;
    TrendChart* m_trend;
    QLabel* m_count;
    QTableWidget* m_table;
    TimeOfDayView* m_timeOfDay;
    QPushButton* m_open;
    QPushButton* m_compare;
    QPushButton* m_remove;
    QPushButton* m_report;
    QPushButton* m_byTime;
    QList<HistoryEntry> m_entries;
    QList<WatchEntry> m_watches; // without their minutes
};

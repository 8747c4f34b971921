#pragma once

#include "storage/HistoryStore.h"
#include "storage/WatchStore.h"

#include <QList>
#include <QObject>

class Dialogs;
class HistoryWindow;
class OnShow;
class TestActions;
class WindowHost;
struct SavedTest;

// The window's history: every test run here is kept; the History window lists them, and a
// kept test opens, compares and goes into a report as a file does.
class HistoryActions : public QObject {
    Q_OBJECT
public:
    // actions: what a kept test is compared and reported with, as a file is.
    HistoryActions(WindowHost& host, OnShow& onShow, Dialogs& dialogs, TestActions& actions,
                   QObject* parent);

    // Keeps a test just finished here; says so when that fails.
    void record(const SavedTest& test);
    // The window of every kept test; made on first use.
    void show();
    void open(qint64 id);
    void compare(qint64 first, qint64 second);
    void exportReport(const QList<qint64>& ids);

    HistoryWindow* window() const { return m_window; }

private:
    // A kept test, or none after saying why (headline: what failed).
    std::optional<SavedTest> kept(qint64 id, QWidget* parent, const QString& headline,
                                  const QString& missing);

    WindowHost& m_host;
    Dialogs& m_dialogs;
    TestActions& m_actions;
    HistoryStore m_store;
    WatchStore m_watches;              // listed in the History window beside the tests
    HistoryWindow* m_window = nullptr; // a child window, made on first use
};

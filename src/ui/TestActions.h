#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class CompareWindow;
class Dialogs;
class OnShow;
class QWidget;
class ResultView;
class WatchView;
class WindowHost;
struct LoadedWatch;
struct SavedTest;

// What the window does with the test on show and with test data files: Save data, Open data,
// Compare with, and the CSV, chart image and PDF exports. Every file goes through the saved
// test layer, so the window keeps what a file keeps.
class TestActions : public QObject {
    Q_OBJECT
public:
    TestActions(WindowHost& host, OnShow& onShow, Dialogs& dialogs, const ResultView& result,
                WatchView& watch, QObject* parent);

    void save();
    void open();
    void openFile(const QString& path);
    void compareWith();
    void exportCsv();
    void exportChartImage();
    void exportReport();
    // A PDF report of these tests (one, or several as a period), its path asked over parent.
    void reportTests(QWidget* parent, const QList<SavedTest>& tests,
                     const QList<LoadedWatch>& watches = {});

    // A window of two tests side by side; the first is the reference.
    void showComparison(const SavedTest& first, const SavedTest& second);
    CompareWindow* comparisonWindow() const;

private:
    // Whether there is a result to export; says so when there is none.
    bool canExport();
    // The chosen path of an export, or empty.
    QString exportPath(const char* filter, const char* defaultName);
    // The watch on show, read back from the history (a running one kept first); an empty one
    // (id 0) when it is not kept yet; none when no watch is on show.
    std::optional<LoadedWatch> watchOnShow();
    // With a watch on show, says that an action on tests does not take it; true then.
    bool refuseForWatch(const char* failed);
    // Where a written file went, as the user can find it again.
    void tellWritten(QWidget* parent, const QString& what, const QString& path);

    WindowHost& m_host;
    OnShow& m_onShow;
    Dialogs& m_dialogs;
    const ResultView& m_result;
    WatchView& m_watch;
    QPointer<CompareWindow> m_compareWindow;
};

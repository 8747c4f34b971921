#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class CompareWindow;
class Dialogs;
class FinestraGrafica;
struct SavedTest;

// What the window does with the test on show and with test data files: Save data, Open data,
// Compare with, and the CSV, chart image and PDF exports. Every file goes through the saved
// test layer, so the window keeps what a file keeps.
class TestActions : public QObject {
    Q_OBJECT
public:
    TestActions(FinestraGrafica& window, Dialogs& dialogs);

    void save();
    void open();
    void openFile(const QString& path);
    void compareWith();
    void exportCsv();
    void exportChartImage();
    void exportReport();

    // A window of two tests side by side; the first is the reference.
    void showComparison(const SavedTest& first, const SavedTest& second);
    CompareWindow* comparisonWindow() const;

private:
    // Whether there is a result to export; says so when there is none.
    bool canExport();
    // The chosen path of an export, or empty.
    QString exportPath(const char* filter, const char* defaultName);

    FinestraGrafica& m_window;
    Dialogs& m_dialogs;
    QPointer<CompareWindow> m_compareWindow;
};

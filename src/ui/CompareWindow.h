#pragma once

#include "results/Comparison.h"
#include "savedtest/SavedTest.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

class QChartView;
class QLabel;
class QTableWidget;

// Two tests side by side: one chart with both (the second dashed and lighter), each side's
// figures with their differences, and a sentence on what changed. The first test is the
// reference; a difference is the second's figure minus the first's.
class CompareWindow : public QWidget {
    Q_OBJECT
public:
    // Each test is named by its label(): "monday.vnq", "History 12", "Shown test".
    CompareWindow(const SavedTest& first, const SavedTest& second, QWidget* parent = nullptr);

    const Comparison& comparison() const { return m_comparison; }
    QTableWidget* table() const { return m_table; }
    QString sentenceText() const;
    QString differencesText() const;
    QStringList seriesNames() const;

protected:
    // A new palette is followed by the chart: its ground, labels and lines.
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    Comparison m_comparison;
    QChartView* m_chart = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_differences = nullptr;
    QLabel* m_sentence = nullptr;
};

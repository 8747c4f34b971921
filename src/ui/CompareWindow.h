#pragma once

#include "history/HistoryRecording.h"
#include "results/Comparison.h"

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
    // A test to compare: what to call it and its saved texts and context.
    struct Test {
        QString label; // "monday.vnq", "History 12", "Shown test"
        QString lan;
        QString wan;
        QList<std::pair<QString, QString>> context;
    };

    CompareWindow(const Test& first, const Test& second, QWidget* parent = nullptr);

    const Comparison& comparison() const { return m_comparison; }
    QTableWidget* table() const { return m_table; }
    QString sentenceText() const;
    QString differencesText() const;
    QStringList seriesNames() const;

private:
    Comparison m_comparison;
    QChartView* m_chart = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_differences = nullptr;
    QLabel* m_sentence = nullptr;
};

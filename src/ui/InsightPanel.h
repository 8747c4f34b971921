#pragma once

#include "results/Insight.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;

// The figures of a result under its chart: one compact row per side (loss with its
// interval, reply statistics, jitter, longest loss run), a line comparing the two sides
// ping by ping, notes on the runs (one that ended early, samples set aside), and the
// verdict. It shows what it is given and computes nothing.
class InsightPanel : public QWidget {
    Q_OBJECT
public:
    enum class Side { Lan, Remote };
    enum class Column {
        Sent,
        Lost,
        Loss, // share with its 95% interval
        Median,
        Mean,
        P95,
        Minimum,
        Maximum,
        Jitter,
        LossRun,
    };

    explicit InsightPanel(QWidget* parent = nullptr);

    void showInsight(const Insight& insight);
    // A line above the figures naming where the result comes from ("File: heavy.vnq");
    // empty hides it.
    void setSource(const QString& text);

    // What is shown, for tests and for people reading the window.
    QString figure(Side side, Column column) const;
    QString sourceText() const;
    QString comparisonText() const;
    QString notesText() const;
    QString verdictText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QLabel* cell(Side side, Column column) const;

    QLabel* m_source = nullptr; // hidden for a test run here
    QGridLayout* m_table = nullptr;
    QList<QLabel*> m_cells; // row by row, Column order
    QLabel* m_comparison = nullptr;
    QLabel* m_notes = nullptr; // hidden without notes
    QLabel* m_verdict = nullptr;
};

#pragma once

#include "results/Insight.h"
#include "results/LoadSummary.h"

#include <QColor>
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
    enum class Side { Lan, Remote, Provider };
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

    // The figures of a test under load, per phase.
    enum class LoadColumn {
        IdleMedian,
        DownloadMedian,
        UploadMedian,
        DownloadP95,
        UploadP95,
        IdleLoss,
        DownloadLoss,
        UploadLoss,
        AddedDownload,
        AddedUpload,
    };

    explicit InsightPanel(QWidget* parent = nullptr);

    void showInsight(const Insight& insight);
    // A test under load instead: each side's figures by phase, the grade, the throughput
    // and data used, and where the queue is as the verdict.
    void showLoad(const LoadResult& result);
    bool isShowingLoad() const;
    // A line above the figures naming where the result comes from ("File: heavy.vnq");
    // empty hides it.
    void setSource(const QString& text);

    // What is shown, for tests and for people reading the window.
    QString figure(Side side, Column column) const;
    QString loadFigure(Side side, LoadColumn column) const;
    QString sourceText() const;
    QString comparisonText() const;
    QString notesText() const;
    QString verdictText() const;
    // A test under load's grade as the headline shows it; empty otherwise.
    QString gradeText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    // A new palette is followed: the ground, the text and the sides' swatches.
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    QLabel* cell(Side side, Column column) const;
    QLabel* loadCell(Side side, LoadColumn column) const;

    QLabel* m_source = nullptr;    // hidden for a test run here
    QWidget* m_tableBox = nullptr; // the normal figures
    QList<QLabel*> m_cells;        // row by row, Column order
    QList<QWidget*> m_providerRow; // its name and cells, hidden without the hop
    QWidget* m_loadBox = nullptr;  // a test under load's figures, hidden otherwise
    QList<QLabel*> m_loadCells;    // row by row, LoadColumn order
    QLabel* m_comparison = nullptr;
    QLabel* m_grade = nullptr; // a test under load's letter, hidden otherwise
    QLabel* m_notes = nullptr; // hidden without notes
    QLabel* m_verdict = nullptr;
    QColor m_gradeColour; // as chosen for a light ground
};

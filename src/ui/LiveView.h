#pragma once

#include "ui/PhaseBands.h"

#include <QList>
#include <QString>
#include <QWidget>

// What a running test has brought so far: both sides' round trips as lines in the chart's
// colours, lost packets as marks in a strip under them, and a line of running figures. It
// is painted directly, so redrawing it costs next to nothing; the result chart replaces it
// when the test ends.
class LiveView : public QWidget {
    Q_OBJECT
public:
    explicit LiveView(QWidget* parent = nullptr);

    // A new test of count pings: nothing drawn yet, shown.
    void start(int count, bool lanTested);
    // Samples as the sample lists hold them (a lost packet is negative).
    void setSamples(const QList<double>& lan, const QList<double>& remote);
    // The provider's first hop once the test found it, with its samples so far; an empty
    // address for none (yet).
    void setProvider(const QString& hop, const QList<double>& samples);
    // A test under load's phases so far, shaded as the final chart shades them; none for a
    // normal test. With intervalMs (the load's pings that far apart) the axis counts seconds
    // since the start, as the final chart's does.
    void setPhases(const QList<PhaseBands::Band>& phases, int intervalMs = 0);
    const QList<PhaseBands::Band>& phases() const { return m_phases; }
    // The pings' interval when the axis counts seconds; 0 when it numbers the pings.
    int pingIntervalMs() const { return m_intervalMs; }

    qsizetype lanCount() const { return m_lan.size(); }
    qsizetype remoteCount() const { return m_remote.size(); }
    // How often new samples have been shown since start.
    int updateCount() const { return m_updates; }
    // The running figures line as drawn.
    QString headline() const;
    // The line under it: the hop's running figures when there is a hop, then what follows.
    QString noteLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_lan;
    QList<double> m_remote;
    QString m_hop;
    QList<PhaseBands::Band> m_phases;
    int m_intervalMs = 0; // under load; 0 numbers the pings
    QList<double> m_provider;
    int m_count = 0;
    bool m_lanTested = true;
    int m_updates = 0;
};

#pragma once

#include <QList>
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

    qsizetype lanCount() const { return m_lan.size(); }
    qsizetype remoteCount() const { return m_remote.size(); }
    // How often new samples have been shown since start.
    int updateCount() const { return m_updates; }
    // The running figures line as drawn.
    QString headline() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_lan;
    QList<double> m_remote;
    int m_count = 0;
    bool m_lanTested = true;
    int m_updates = 0;
};

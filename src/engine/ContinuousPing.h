#pragma once

#include "engine/PingLine.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>

// One side's ping that runs until it is stopped: `ping -D -n -O -l 2 -i INTERVAL TARGET`, no
// count. Each complete line is read as it arrives, with the rules of a test
// (readPingLine), and handed on; nothing is kept, so a run of weeks costs no more memory
// than a run of minutes. A ping that dies is started again after a pause that doubles
// from kFirstPauseMs up to kLongestPauseMs, and back to the first once a run has read a
// request's line.
class ContinuousPing : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstPauseMs = 1000;
    static constexpr int kLongestPauseMs = 60000;

    // Called for every line of standard output that names a request (icmp_seq).
    using LineHandler = std::function<void(const PingLineRead&)>;

    explicit ContinuousPing(double intervalSeconds, QObject* parent = nullptr);
    // Ends the ping: none is left behind.
    ~ContinuousPing() override;

    ContinuousPing(const ContinuousPing&) = delete;
    ContinuousPing& operator=(const ContinuousPing&) = delete;

    void setLineHandler(LineHandler handler) { m_handler = std::move(handler); }

    // Starts pinging target now; a ping already running (or waiting to restart) for
    // another target ends first, which is not counted as a death.
    void start(const QString& target);
    // Ends the ping and any restart that waits.
    void stop();

    const QString& target() const { return m_target; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // The running ping's process id, 0 when none runs.
    qint64 processId() const { return m_process.processId(); }
    // The pause before the next restart.
    int pauseMs() const { return m_pauseMs; }

Q_SIGNALS:
    // A new ping process started: its requests are numbered from the start again.
    void started();
    // The target's address, from the tool's first line.
    void addressRead(const QString& address);
    // A ping ended without being asked to; it starts again after pauseMs.
    void died(const QString& reason, int pauseMs);

private:
    void launch();
    void readOutput();
    void readErrors();
    void ended();

    QProcess m_process;
    QTimer m_restart;
    LineHandler m_handler;
    QString m_target;
    double m_intervalSeconds;
    QByteArray m_pending;      // standard output after the last line feed
    QByteArray m_errorPending; // the same for error output
    QString m_lastError;       // the tool's last error line: why it died, as it said
    int m_pauseMs = kFirstPauseMs;
    bool m_readRequest = false; // this run has read a request's line
    bool m_stopping = false;
    bool m_noTool = false;
};

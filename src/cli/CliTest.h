#pragma once

#include "engine/MyShellMBS.h"
#include "engine/OutputText.h"
#include "results/TestSummary.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// One connection test without a window: the two ping runs started as the window starts
// them, the same output texts and result lists, and the window's completion rule. It
// needs an event loop (QCoreApplication is enough) and reports through signals.
class CliTest : public QObject {
    Q_OBJECT
public:
    explicit CliTest(QObject* parent = nullptr);
    // Ends any ping still running.
    ~CliTest() override;

    CliTest(const CliTest&) = delete;
    CliTest& operator=(const CliTest&) = delete;

    // Starts the runs: the LAN one first, unless the test is remote-only, which it also is
    // when lanTarget is blank. A run that cannot start is reported by startFailed before
    // this returns, and the test goes on as the window's does. Once per object.
    void start(int count, const QString& lanTarget, const QString& remoteTarget, bool remoteOnly);

    // Ends both pings now and finishes with what they had printed.
    void interrupt();

    bool isRemoteOnly() const { return m_remoteOnly; }
    bool isFinished() const { return m_finished; }
    bool wasInterrupted() const { return m_interrupted; }
    int count() const { return m_count; }
    bool anyStartFailed() const { return m_startFailed; }

    // What the window keeps in Risultato / Risultato1 and ElencoDati / ElencoDati1.
    const OutputText& lanOutput() const { return m_lanField; }
    const OutputText& remoteOutput() const { return m_remoteField; }
    const QStringList& lanRows() const { return m_lanRows; }
    const QStringList& remoteRows() const { return m_remoteRows; }

    // The window's "Failed to run ..." text for a run that could not start.
    static QString failureMessage(int code, int count, const QString& target);

Q_SIGNALS:
    // The Remote output grew: value is its line count, capped at maximum, the ping count.
    void progressChanged(int value, int maximum);
    void startFailed(const QString& message);
    // Once: the test is complete by the window's rule, or was interrupted.
    void finished();

private:
    std::unique_ptr<MyShellMBS> makeRun(OutputText& field, QStringList& table);
    void checkCompletion();
    void finish(bool interrupted);

    OutputText m_lanField;
    OutputText m_remoteField;
    QStringList m_lanRows;
    QStringList m_remoteRows;
    std::unique_ptr<MyShellMBS> m_lan;
    std::unique_ptr<MyShellMBS> m_remote;
    int m_count = 0;
    bool m_started = false;
    bool m_remoteOnly = false;
    bool m_startFailed = false;
    bool m_finished = false;
    bool m_interrupted = false;
};

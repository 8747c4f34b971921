#pragma once

#include "update/VersionQueryOutcome.h"

#include <QFutureWatcher>
#include <QString>
#include <QTimer>

#include <stop_token>

class UpdateUi;

// The version check: once a second after the window is made, then every 24 hours. The
// database work runs on a worker thread; the alert and messages come back to this thread.
// The timer starts itself, enabled, single shot, with the first period.
class TimerVersione : public QTimer {
    Q_OBJECT
public:
    TimerVersione(UpdateUi* ui, QObject* parent = nullptr);
    // A check still waiting on the server is told to stop and its answer is dropped.
    ~TimerVersione() override;

    // When true, every update offered is mandatory: only "Scarica", then quit.
    bool ObbligoQuit = false;

    static constexpr int kFirstPeriodMs = 1000;
    static constexpr int kRepeatPeriodMs = 86'400'000;

    // The executable whose name is the product name; empty: the running program's.
    void setExecutablePath(const QString& path);

Q_SIGNALS:
    // After step 12 of a check (re-armed for 24 hours): lets tests wait for a check.
    void checkFinished();

private:
    void Action();
    void finishCheck();
    void present(const VersionQueryOutcome& outcome);
    QString applicationName() const;

    UpdateUi* m_ui;
    bool m_checking = false;
    QString m_executablePath;
    QString m_checkedName; // the unchanged name, for the texts shown
    std::stop_source m_stop;
    QFutureWatcher<VersionQueryOutcome> m_watcher;
};

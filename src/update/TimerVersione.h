#pragma once

#include <QTimer>

class UpdateUi;

// The version check: once a second after the window is made, then every 24 hours. The
// database work runs on a worker thread; the alert and messages come back to this thread.
class TimerVersione : public QTimer {
    Q_OBJECT
public:
    TimerVersione(UpdateUi* ui, QObject* parent = nullptr);
    ~TimerVersione() override;

    // When true, every update offered is mandatory: only "Scarica", then quit.
    bool ObbligoQuit = false;

    static constexpr int kFirstPeriodMs = 1000;
    static constexpr int kRepeatPeriodMs = 86'400'000;

Q_SIGNALS:
    // After step 12 of a check (re-armed for 24 hours): lets tests wait for a check.
    void checkFinished();

private:
    void Action();

    UpdateUi* m_ui;
    bool m_checking = false;
};

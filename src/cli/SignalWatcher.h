#pragma once

#include <QObject>

#include <csignal>
#include <initializer_list>

class QSocketNotifier;

// Turns termination signals (Ctrl+C, a closed terminal, kill) into a Qt signal on the event
// loop. The handler only writes the signal's number into a pipe; everything else happens
// in the loop. One watcher at a time; the earlier handlers come back when it goes.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~SignalWatcher() override;

    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // False when the pipe or a handler could not be set up.
    bool isValid() const { return m_valid; }
    // The first signal caught so far, 0 for none; readable outside the event loop too.
    static int firstCaught();

Q_SIGNALS:
    void caught(int signalNumber);

private:
    void readPipe();

    struct Previous {
        int number;
        struct sigaction action;
    };
    Previous m_previous[8] = {};
    int m_installed = 0;
    QSocketNotifier* m_notifier = nullptr;
    bool m_valid = false;
};

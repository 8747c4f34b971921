#include "cli/SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

// Written by the handler, read by the loop. Non-blocking, so a handler never waits on a
// full pipe (a signal already noted is enough), and close-on-exec, so no ping inherits it.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_firstCaught = 0;

extern "C" void onSignal(int number)
{
    // Only async-signal-safe calls here.
    const int savedErrno = errno;
    if (g_firstCaught == 0)
        g_firstCaught = number;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (::write(g_pipe[1], &byte, 1) < 0) {
        // Full pipe: the loop has not read the earlier ones yet, which is enough.
    }
    errno = savedErrno;
}

} // namespace

SignalWatcher::SignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_firstCaught = 0;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readPipe);

    m_valid = true;
    for (const int number : signalNumbers) {
        if (m_installed == int(std::size(m_previous)))
            break;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls resume: the loop learns of the signal through the pipe.
        action.sa_flags = SA_RESTART;
        Previous& previous = m_previous[m_installed];
        if (::sigaction(number, &action, &previous.action) != 0) {
            m_valid = false;
            continue;
        }
        previous.number = number;
        ++m_installed;
    }
}

SignalWatcher::~SignalWatcher()
{
    for (int i = m_installed - 1; i >= 0; --i)
        ::sigaction(m_previous[i].number, &m_previous[i].action, nullptr);
    if (m_notifier) {
        delete m_notifier;
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

int SignalWatcher::firstCaught()
{
    return g_firstCaught;
}

void SignalWatcher::readPipe()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t got = ::read(g_pipe[0], bytes, sizeof bytes);
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
            Q_EMIT caught(int(bytes[i]));
    }
}

#include "cli/Console.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// Set by the first write to standard output that fails: a reader that went away does not
// come back, and the rest of a report after a gap would mislead.
bool g_outClosed = false;

extern "C" void ignoreSignal(int) {}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // EPIPE for a pipe nobody reads, or a full disk: either way the text is lost.
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

namespace Console {

void surviveClosedOutput()
{
    // A handler that does nothing rather than SIG_IGN: an ignored signal stays ignored
    // across exec, and the pings must get the default back.
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

bool out(const QString& text)
{
    if (g_outClosed)
        return false;
    if (!writeAll(STDOUT_FILENO, text.toUtf8()))
        g_outClosed = true;
    return !g_outClosed;
}

void err(const QString& text)
{
    // Nowhere to report a failure to write an error.
    writeAll(STDERR_FILENO, text.toUtf8());
}

bool errIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace Console

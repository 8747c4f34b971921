#include "cli/Console.h"

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

namespace Console {

bool out(const QString& text)
{
    return writeAll(STDOUT_FILENO, text.toUtf8());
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

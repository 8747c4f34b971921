#include "cli/Console.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <sys/ioctl.h>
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

namespace {

// C0, DEL and C1, and the bidirectional controls: an override or an isolate turns the rest
// of a line around (a name that reads "exe.txt" on screen, a figure shown backwards).
bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString printable(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        shown.append(isControl(u) && u != u'\n' && u != u'\t' ? QChar(QChar::ReplacementCharacter)
                                                              : c);
    }
    return shown;
}

QString jsonLine(const QJsonDocument& document)
{
    const QString json = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    QString line;
    line.reserve(json.size() + 1);
    for (const QChar c : json) {
        // Raw in the writer's output only inside strings, where an escape means the same.
        if (isControl(c.unicode()))
            line += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            line += c;
    }
    return line + u'\n';
}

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
    if (!writeAll(STDOUT_FILENO, printable(text).toUtf8()))
        g_outClosed = true;
    return !g_outClosed;
}

void err(const QString& text)
{
    // Nowhere to report a failure to write an error.
    writeAll(STDERR_FILENO, printable(text).toUtf8());
}

void redraw(const QString& text)
{
    writeAll(STDERR_FILENO, (u'\r' + printable(text)).toUtf8());
}

bool errIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

int outputWidth()
{
    if (::isatty(STDOUT_FILENO) != 1)
        return 0;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 ? columns : 80;
}

} // namespace Console

#pragma once

// Runs the vantrel-cli executable as a child, with the environment of the test process.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

struct CliResult {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    bool finished = false;
    QString out;
    QString err;

    // The first line of standard output: the summary line.
    QString firstLine() const { return out.section(u'\n', 0, 0); }
};

inline constexpr int kCliTimeoutMs = 60000;

// inChild, if given, runs in the child just before the executable starts.
inline CliResult
runCliProcess(const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
              int timeoutMs = kCliTimeoutMs, const std::function<void()>& inChild = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(QStringLiteral(VANTREL_CLI), arguments, QIODevice::ReadOnly);
    CliResult result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.status = process.exitStatus();
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Describes a run for a failure message.
inline QByteArray describe(const CliResult& r)
{
    return QStringLiteral("exit %1 (%2)\n--- stdout\n%3--- stderr\n%4")
        .arg(r.exitCode)
        .arg(r.status == QProcess::NormalExit ? QStringLiteral("normal")
                                              : QStringLiteral("crashed"))
        .arg(r.out, r.err)
        .toUtf8();
}

// A pipe whose reader has already gone, for a child's standard output: what `| tee` leaves
// after Ctrl+C ended tee too. Every write to it fails, with SIGPIPE unless that is handled.
class ClosedPipe {
public:
    ClosedPipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        ::close(ends[0]);
        m_writeEnd = ends[1];
    }
    ~ClosedPipe()
    {
        if (m_writeEnd >= 0)
            ::close(m_writeEnd);
    }
    ClosedPipe(const ClosedPipe&) = delete;
    ClosedPipe& operator=(const ClosedPipe&) = delete;

    bool isValid() const { return m_writeEnd >= 0; }

    // For a child modifier: makes the pipe standard output, with SIGPIPE at its default as
    // a shell leaves it (a parent that ignores it would hand that on and hide the fault).
    std::function<void()> asStandardOutput() const
    {
        const int writeEnd = m_writeEnd;
        return [writeEnd] {
            ::dup2(writeEnd, STDOUT_FILENO);
            struct sigaction action {};
            action.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &action, nullptr);
        };
    }

private:
    int m_writeEnd = -1;
};

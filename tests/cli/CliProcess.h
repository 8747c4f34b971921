#pragma once

// Runs the vantrel-cli executable as a child, with the environment of the test process.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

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

inline CliResult
runCliProcess(const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
              int timeoutMs = kCliTimeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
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

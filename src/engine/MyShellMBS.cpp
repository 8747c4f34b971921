#include "engine/MyShellMBS.h"

#include "engine/PingLine.h"

#include <QMetaObject>
#include <QProcessEnvironment>

namespace {

// The error code of a run whose program could not be started.
constexpr int kStartFailed = -1;
// A start is known within milliseconds; the bound only keeps a stuck system from
// freezing the caller.
constexpr int kStartWaitMs = 3000;
// Reaping a killed child.
constexpr int kKillWaitMs = 3000;

} // namespace

MyShellMBS::MyShellMBS(QObject* parent)
    : QObject(parent)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &MyShellMBS::DataAvailable);
    connect(&m_process, &QProcess::readyReadStandardError, this, &MyShellMBS::DataAvailable);
    // finished never comes for a child that could not be started.
    connect(&m_process, &QProcess::errorOccurred, this, &MyShellMBS::processError);
    connect(&m_process, &QProcess::finished, this, &MyShellMBS::complete);
}

MyShellMBS::~MyShellMBS()
{
    // Deleting a running QProcess emits errorOccurred and finished from its destructor:
    // cut those off first, then end the child and reap it.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(kKillWaitMs);
    }
}

void MyShellMBS::SetArguments(const QStringList& arguments)
{
    m_arguments = arguments;
}

void MyShellMBS::Execute(const QString& program)
{
    // The C locale keeps the decimal point a point and the messages in English.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(program);
    m_process.setArguments(m_arguments);
    m_errorCode = 0;
    m_process.start(QIODevice::ReadOnly);
    // A failed start shows here as errorOccurred(FailedToStart), which sets the error code.
    m_process.waitForStarted(kStartWaitMs);
}

bool MyShellMBS::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

QString MyShellMBS::RicavaDurata(QStringView line)
{
    return ::RicavaDurata(line);
}

void MyShellMBS::DataAvailable()
{
    if (!m_process.isOpen())
        return; // never started: nothing to read
    const QByteArray outputBytes = m_process.readAllStandardOutput();
    const QByteArray errorBytes = m_process.readAllStandardError();
    m_collected.append(outputBytes, errorBytes, myField);
}

void MyShellMBS::processError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return; // a crash is followed by finished; other errors do not end the run
    m_errorCode = kStartFailed;
    // The run is over without a process. Completed comes from the event loop, as it would
    // for a run that ended, so the caller has read the error code first.
    QMetaObject::invokeMethod(this, &MyShellMBS::complete, Qt::QueuedConnection);
}

void MyShellMBS::complete()
{
    if (m_completed)
        return;
    // Output the process wrote last may still be unread.
    DataAvailable();
    if (m_errorCode == 0) {
        m_crashed = m_process.exitStatus() == QProcess::CrashExit;
        m_exitCode = m_process.exitCode();
    }
    if (myTable)
        myTable->append(m_collected.rows());
    m_completed = true;
    Q_EMIT Completed();
}

#include "engine/ContinuousPing.h"

#include "engine/PingCommand.h"

#include <QProcessEnvironment>

#include <csignal>

namespace {

// Reaping a killed child.
constexpr int kKillWaitMs = 3000;
// A line longer than this is no ping's: it is cut, so a runaway tool cannot fill memory.
constexpr qsizetype kLongestLine = 64 * 1024;

// Splits off the complete lines of buffer, handing each (without its line feed) to take.
template <typename Take>
void takeLines(QByteArray& buffer, Take take)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = buffer.indexOf('\n', start);
        if (end < 0)
            break;
        qsizetype stop = end;
        if (stop > start && buffer[stop - 1] == '\r')
            --stop;
        take(QByteArrayView(buffer).sliced(start, stop - start));
        start = end + 1;
    }
    buffer.remove(0, start);
    if (buffer.size() > kLongestLine)
        buffer.clear();
}

} // namespace

ContinuousPing::ContinuousPing(double intervalSeconds, QObject* parent)
    : QObject(parent)
    , m_intervalSeconds(intervalSeconds)
{
    m_restart.setSingleShot(true);
    connect(&m_restart, &QTimer::timeout, this, &ContinuousPing::launch);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ContinuousPing::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &ContinuousPing::readErrors);
    connect(&m_process, &QProcess::finished, this, &ContinuousPing::ended);
    // finished never comes for a child that could not be started.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended();
    });
}

ContinuousPing::~ContinuousPing()
{
    stop();
}

void ContinuousPing::start(const QString& target)
{
    stop();
    m_target = target;
    m_pauseMs = kFirstPauseMs;
    launch();
}

void ContinuousPing::stop()
{
    m_restart.stop();
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asked for: the end that follows is no death.
    m_stopping = true;
    m_process.kill();
    m_process.waitForFinished(kKillWaitMs);
    m_stopping = false;
}

void ContinuousPing::launch()
{
    m_pending.clear();
    m_errorPending.clear();
    m_lastError.clear();
    m_readRequest = false;
    // The C locale keeps the decimal point a point and the messages in English.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    m_process.setProcessEnvironment(environment);
    const QString program = PingCommand::program();
    if (program.isEmpty()) {
        m_noTool = true;
        // From the event loop, as a failed start would come.
        QMetaObject::invokeMethod(this, &ContinuousPing::ended, Qt::QueuedConnection);
        return;
    }
    m_noTool = false;
    m_process.start(program, PingCommand::continuousArguments(m_intervalSeconds, m_target),
                    QIODevice::ReadOnly);
    if (m_process.state() != QProcess::NotRunning)
        Q_EMIT started();
}

void ContinuousPing::readOutput()
{
    m_pending += m_process.readAllStandardOutput();
    takeLines(m_pending, [this](QByteArrayView bytes) {
        const QString line = QString::fromUtf8(bytes);
        const PingLineRead read = readPingLine(line);
        if (!read.sequence) {
            if (const QString address = pingHeaderAddress(line); !address.isEmpty())
                Q_EMIT addressRead(address);
            return;
        }
        if (!m_readRequest) {
            m_readRequest = true;
            m_pauseMs = kFirstPauseMs;
        }
        if (m_handler)
            m_handler(read);
    });
}

void ContinuousPing::readErrors()
{
    m_errorPending += m_process.readAllStandardError();
    takeLines(m_errorPending, [this](QByteArrayView bytes) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (!line.isEmpty())
            m_lastError = line;
    });
}

void ContinuousPing::ended()
{
    if (m_stopping || m_restart.isActive())
        return;
    if (m_process.state() != QProcess::NotRunning)
        return; // an error that does not end the process
    readOutput();
    readErrors();
    QString reason;
    if (m_noTool) {
        reason = QStringLiteral("could not be started: no ping tool on PATH");
    } else if (m_process.error() == QProcess::FailedToStart) {
        reason = QStringLiteral("could not be started");
    } else if (!m_lastError.isEmpty() && m_process.exitStatus() == QProcess::NormalExit) {
        reason = QStringLiteral("ended with exit code %1: %2").arg(m_process.exitCode()).arg(m_lastError);
    } else if (m_process.exitStatus() == QProcess::CrashExit) {
        reason = QStringLiteral("ended by signal %1").arg(m_process.exitCode());
    } else if (!m_lastError.isEmpty()) {
        reason = m_lastError;
    } else {
        reason = QStringLiteral("ended with exit code %1").arg(m_process.exitCode());
    }
    const int pause = m_pauseMs;
    m_pauseMs = qMin(m_pauseMs * 2, kLongestPauseMs);
    m_restart.start(pause);
    Q_EMIT died(reason, pause);
}

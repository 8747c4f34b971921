#include "cli/CliTest.h"

#include "engine/PingCommand.h"
#include "engine/PingLine.h"

#include <QtGlobal>

CliTest::CliTest(QObject* parent)
    : QObject(parent)
{
    connect(&m_remoteField, &OutputText::textChanged, this, [this] {
        // As the window's bar: more lines than pings (header, statistics) keep it full.
        const qsizetype lines = qMin<qsizetype>(m_remoteField.fieldCount(), m_count);
        Q_EMIT progressChanged(int(lines), m_count);
    });
}

CliTest::~CliTest() = default;

QString CliTest::failureMessage(int code, int count, const QString& target)
{
    return QStringLiteral("Failed to run ") + QString::number(code) + QStringLiteral(" ping /n ") +
           QString::number(count) + QLatin1Char(' ') + target;
}

std::unique_ptr<MyShellMBS> CliTest::makeRun(OutputText& field, QStringList& table)
{
    auto run = std::make_unique<MyShellMBS>();
    run->myField = &field;
    run->myTable = &table;
    connect(run.get(), &MyShellMBS::Completed, this, &CliTest::checkCompletion);
    return run;
}

void CliTest::start(int count, const QString& lanTarget, const QString& remoteTarget,
                    bool remoteOnly)
{
    if (m_started)
        return;
    m_started = true;
    m_count = count;
    m_remoteOnly = lanTarget.trimmed().isEmpty() || remoteOnly;
    Q_EMIT progressChanged(0, m_count);

    m_remote = makeRun(m_remoteField, m_remoteRows);
    if (!m_remoteOnly)
        m_lan = makeRun(m_lanField, m_lanRows);

    const QString program = PingCommand::program();
    if (!m_remoteOnly)
        m_lan->SetArguments(PingCommand::arguments(count, lanTarget));
    m_remote->SetArguments(PingCommand::arguments(count, remoteTarget));
    if (!m_remoteOnly)
        m_lan->Execute(program);
    m_remote->Execute(program);
    // A failed run completes from the event loop with no rows, so the test still ends.
    if (!m_remoteOnly && m_lan->ErrorCode() != 0) {
        m_startFailed = true;
        Q_EMIT startFailed(failureMessage(m_lan->ErrorCode(), count, lanTarget));
    }
    if (m_remote->ErrorCode() != 0) {
        m_startFailed = true;
        Q_EMIT startFailed(failureMessage(m_remote->ErrorCode(), count, remoteTarget));
    }
}

void CliTest::checkCompletion()
{
    if (m_finished)
        return;
    // The window asks the same question once a second; its answer can only change when a
    // run completes, so asking then gives the same end without the wait.
    CompletionState state;
    state.remoteRows = m_remoteRows.size();
    state.remoteRunEnded = m_remote && m_remote->hasCompleted();
    state.lanRunRunning = !m_remoteOnly && m_lan && !m_lan->hasCompleted();
    if (isTestComplete(state))
        finish(false);
}

void CliTest::interrupt()
{
    if (m_finished || !m_started)
        return;
    // A run cut short has no rows yet: they come from what it printed so far, classified
    // as its end would have. Ending it first means nothing is added behind our back.
    const auto takeCollected = [](std::unique_ptr<MyShellMBS>& run, QStringList& rows) {
        if (!run || run->hasCompleted())
            return;
        const QString collected = run->Righe();
        run.reset();
        rows = classifyOutput(collected);
    };
    takeCollected(m_lan, m_lanRows);
    takeCollected(m_remote, m_remoteRows);
    finish(true);
}

void CliTest::finish(bool interrupted)
{
    m_finished = true;
    m_interrupted = interrupted;
    Q_EMIT finished();
}

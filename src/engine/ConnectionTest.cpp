#include "engine/ConnectionTest.h"

#include "core/AppInfo.h"
#include "engine/Gateway.h"
#include "engine/PingCommand.h"
#include "engine/PingLine.h"

#include <QDateTime>
#include <QSignalBlocker>
#include <QtGlobal>

namespace {

// 10 is the smallest ping count of a test: fewer Remote rows mean it is still running.
constexpr qsizetype kCompleteRemoteRows = 10;

} // namespace

bool isTestComplete(const CompletionState& state)
{
    // An opened file has all its rows already; waiting could never add one.
    if (state.openedFile)
        return true;
    // Otherwise the LAN side would be drawn empty and its later rows ignored.
    if (state.lanRunRunning)
        return false;
    // A Remote run that ended short (unreachable host, failed tool) will never reach 10.
    return state.remoteRows >= kCompleteRemoteRows || state.remoteRunEnded;
}

ConnectionTest::ConnectionTest(QObject* parent)
    : QObject(parent)
    , m_remoteHost(QString::fromLatin1(AppInfo::kRemoteHost))
{
    connect(&m_remoteOutput, &OutputText::textChanged, this,
            [this] { Q_EMIT progressChanged(progress(), count()); });
}

ConnectionTest::~ConnectionTest()
{
    endRuns();
}

bool ConnectionTest::findGateway(int timeoutMs)
{
    const std::optional<Gateway::DefaultRoute> route = Gateway::lookupRoute(timeoutMs);
    m_gateway = route ? route->gateway : QString();
    m_linkDevice = route && route->gateway.isEmpty() ? route->device : QString();
    m_routeDevice = route ? route->device : QString();
    return route.has_value();
}

QString ConnectionTest::linkReason() const
{
    if (m_linkDevice.isEmpty() || !m_gateway.trimmed().isEmpty())
        return {};
    return m_linkDevice + QStringLiteral(" has no gateway to ping");
}

bool ConnectionTest::wouldBeRemoteOnly(bool remoteOnlyAsked) const
{
    return m_gateway.trimmed().isEmpty() || remoteOnlyAsked;
}

void ConnectionTest::forgetLastTest(bool saved)
{
    m_saved = saved;
    m_startFailed = false;
    m_finished = false;
    m_interrupted = false;
    m_lanCut = false;
    m_remoteCut = false;
    m_lanLive.clear();
    m_remoteLive.clear();
}

void ConnectionTest::prepare(TestLevel level, bool remoteOnlyAsked)
{
    m_level = level;
    m_timedCount = 0;
    m_intervalMs = 0;
    m_remoteOnly = wouldBeRemoteOnly(remoteOnlyAsked);
    forgetLastTest(false);
    m_lanRows.clear();
    m_remoteRows.clear();
    // Clearing is no progress: the new test's first output is.
    const QSignalBlocker quiet(this);
    m_lanOutput.clear();
    m_remoteOutput.clear();
}

void ConnectionTest::prepareTimed(int count, int intervalMs, bool remoteOnlyAsked)
{
    prepare(m_level, remoteOnlyAsked);
    m_timedCount = qMax(1, count);
    m_intervalMs = qMax(0, intervalMs);
}

std::unique_ptr<MyShellMBS> ConnectionTest::makeRun(Side side)
{
    auto run = std::make_unique<MyShellMBS>();
    run->myField = &output(side);
    run->myTable = &rows(side);
    connect(run.get(), &MyShellMBS::Completed, this, [this, side] { runEnded(side); });
    return run;
}

void ConnectionTest::startRuns()
{
    // Replacing a run ends its process. A LAN run of an earlier test that is still going
    // would write its old rows into this test's cleared LAN list, so it ends too.
    m_remoteRun = makeRun(Side::Remote);
    if (!m_remoteOnly)
        m_lanRun = makeRun(Side::Lan);
    else if (m_lanRun && m_lanRun->isRunning())
        m_lanRun.reset();

    Q_EMIT progressChanged(0, count());
    // Read from the system, never looked up: without a known interface there is no link.
    m_testContext = {};
    if (!m_routeDevice.isEmpty())
        m_testContext.link = readLinkContext(m_routeDevice);
    m_testContext.gateway = m_remoteOnly ? QString() : m_gateway;
    m_testContext.remoteHost = m_remoteHost;
    m_testContext.level = m_intervalMs > 0 ? QStringLiteral("%1 pings every %2 ms").arg(count()).arg(m_intervalMs)
                                           : TestLevels::word(m_level);
    m_testContext.started = QDateTime::currentDateTimeUtc();
    const QString program = PingCommand::program();
    const int pings = count();
    if (!m_remoteOnly)
        m_lanRun->SetArguments(PingCommand::arguments(pings, m_gateway, m_intervalMs));
    m_remoteRun->SetArguments(PingCommand::arguments(pings, m_remoteHost, m_intervalMs));
    if (!m_remoteOnly)
        m_lanRun->Execute(program);
    m_remoteRun->Execute(program);
    if (!m_remoteOnly && m_lanRun->ErrorCode() != 0) {
        m_startFailed = true;
        Q_EMIT startFailed(failureMessage(m_lanRun->ErrorCode(), pings, m_gateway));
    }
    if (m_remoteRun->ErrorCode() != 0) {
        m_startFailed = true;
        Q_EMIT startFailed(failureMessage(m_remoteRun->ErrorCode(), pings, m_remoteHost));
    }
}

void ConnectionTest::start(TestLevel level, bool remoteOnlyAsked)
{
    prepare(level, remoteOnlyAsked);
    startRuns();
}

void ConnectionTest::loadSaved(const QString& lanText, const QString& remoteText,
                               const TestContext& context)
{
    // A saved file always holds one test: pings still running would append to its texts.
    endRuns();
    forgetLastTest(true);
    m_testContext = context;
    m_lanOutput.setText(lanText);
    m_remoteOutput.setText(remoteText);
    m_lanRows = classifyOutput(m_lanOutput.text());
    m_remoteRows = classifyOutput(m_remoteOutput.text());
}

void ConnectionTest::interrupt()
{
    if (m_finished) {
        // The same Ctrl+C often reaches the pings first: a run that a signal ended then was
        // stopped too, not killed from elsewhere. A run that ended by itself stays as it was.
        for (const Side side : {Side::Lan, Side::Remote}) {
            const std::unique_ptr<MyShellMBS>& ran = run(side);
            if (ran && ran->hasCompleted() && ran->ErrorCode() == 0 && ran->crashed()) {
                (side == Side::Lan ? m_lanCut : m_remoteCut) = true;
                m_interrupted = true;
            }
        }
        return;
    }
    if (!m_lanRun && !m_remoteRun)
        return;
    // A run cut short has no rows yet: they come from what it printed so far, classified
    // as its end would have. Ending it first means nothing is added behind our back.
    for (const Side side : {Side::Lan, Side::Remote}) {
        std::unique_ptr<MyShellMBS>& cut = run(side);
        if (!cut || cut->hasCompleted())
            continue;
        // The text the output field keeps (output, then errors), as a saved file gives it.
        cut.reset();
        rows(side) = classifyOutput(output(side).text());
        (side == Side::Lan ? m_lanCut : m_remoteCut) = true;
    }
    finish(true);
}

void ConnectionTest::endRuns()
{
    m_lanRun.reset();
    m_remoteRun.reset();
}

bool ConnectionTest::isComplete() const
{
    // Stopped: what was collected is all there will be.
    if (m_interrupted)
        return true;
    CompletionState state;
    state.remoteRows = m_remoteRows.size();
    state.remoteRunEnded = m_remoteRun && m_remoteRun->hasCompleted();
    state.lanRunRunning = !m_saved && !m_remoteOnly && m_lanRun && !m_lanRun->hasCompleted();
    state.openedFile = m_saved;
    return isTestComplete(state);
}

bool ConnectionTest::updateLive()
{
    // Only the text added since the last call is read; the result rows stay untouched
    // until the runs end.
    bool changed = m_remoteRun && m_remoteLive.update(m_remoteRun->output(), m_remoteRun->Errors());
    if (!m_remoteOnly && m_lanRun && m_lanLive.update(m_lanRun->output(), m_lanRun->Errors()))
        changed = true;
    return changed;
}

int ConnectionTest::progress() const
{
    // More lines than pings (header, statistics) keep the bar full.
    return int(qMin<qsizetype>(m_remoteOutput.fieldCount(), count()));
}

void ConnectionTest::runEnded(Side side)
{
    Q_EMIT runCompleted(side);
    // The window asks the same question once a second; its answer can only change when a
    // run completes, so asking then gives the same end without the wait.
    if (!m_finished && !m_saved && isComplete())
        finish(false);
}

void ConnectionTest::finish(bool interrupted)
{
    if (!m_saved)
        m_testContext.ended = QDateTime::currentDateTimeUtc();
    m_finished = true;
    m_interrupted = interrupted;
    Q_EMIT finished();
}

QList<double> ConnectionTest::rowTimes(Side side) const
{
    return readOutput(output(side).text()).times;
}

RunEnd ConnectionTest::runEnd(Side side) const
{
    RunEnd end;
    if (side == Side::Lan && m_remoteOnly && !m_saved)
        return end;
    const OutputRows read = readOutput(output(side).text());
    end.sent = read.transmitted.value_or(read.rows.size());
    if (m_saved)
        return end; // what asked for how many is not in the file
    end.asked = count();
    const std::unique_ptr<MyShellMBS>& ran = side == Side::Lan ? m_lanRun : m_remoteRun;
    if (side == Side::Lan ? m_lanCut : m_remoteCut) {
        end.kind = RunEnd::Kind::Stopped;
    } else if (!ran || !ran->hasCompleted()) {
        return end;
    } else if (ran->ErrorCode() != 0) {
        end.kind = RunEnd::Kind::NotStarted;
    } else if (ran->crashed()) {
        end.kind = RunEnd::Kind::Killed;
    } else if (ran->exitCode() > 1) {
        // iputils ends with 1 when no reply came back, which the figures already say.
        end.kind = RunEnd::Kind::Failed;
        end.exitCode = ran->exitCode();
        const QString errors = ran->Errors().trimmed();
        end.toolMessage = errors.section(u'\n', 0, 0).trimmed();
    } else if (end.sent < end.asked) {
        end.kind = RunEnd::Kind::Short;
    }
    return end;
}

ToolProblem ConnectionTest::toolProblem(Side side) const
{
    return ::toolProblem(output(side).text());
}

QStringList ConnectionTest::notes() const
{
    QStringList notes;
    if (m_remoteOnly && !m_saved && !linkReason().isEmpty())
        notes.append(QStringLiteral("Remote test only: ") + linkReason() + u'.');
    for (const Side side : {Side::Lan, Side::Remote}) {
        const QString note = runEndNote(sideName(side), runEnd(side));
        if (!note.isEmpty())
            notes.append(note);
    }
    return notes;
}

RunContext ConnectionTest::context() const
{
    RunContext context;
    context.lanProblem = toolProblem(Side::Lan);
    context.remoteProblem = toolProblem(Side::Remote);
    context.notes = notes();
    if (m_testContext.link.medium == LinkContext::Medium::WiFi)
        context.wifiSignalDbm = m_testContext.link.signalDbm;
    return context;
}

QString ConnectionTest::targetsText(bool remoteOnly) const
{
    const QString remote = QStringLiteral("Wan address: ") + m_remoteHost;
    if (!linkReason().isEmpty())
        return QStringLiteral("Remote test only: ") + linkReason() + QStringLiteral(" - ") + remote;
    if (remoteOnly)
        return remote;
    return QStringLiteral("Lan gateway: ") + m_gateway + QStringLiteral(" - ") + remote;
}

QString ConnectionTest::sideName(Side side)
{
    return side == Side::Lan ? QStringLiteral("LAN") : QStringLiteral("Remote");
}

QString ConnectionTest::waitText(bool remoteOnly)
{
    return QStringLiteral("Please wait") +
           (remoteOnly ? QStringLiteral(" - Remote test only") : QString());
}

QString ConnectionTest::failureMessage(int code, int count, const QString& target)
{
    return QStringLiteral("Failed to run ") + QString::number(code) + QStringLiteral(" ping /n ") +
           QString::number(count) + QLatin1Char(' ') + target;
}

QString ConnectionTest::noGatewayMessage()
{
    return QStringLiteral("Sorry but we can't determine your gateway's ip and we can't go on");
}

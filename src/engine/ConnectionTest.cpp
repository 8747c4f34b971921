#include "engine/ConnectionTest.h"

#include "core/AppInfo.h"
#include "core/Settings.h"
#include "engine/Gateway.h"
#include "engine/PingCommand.h"
#include "engine/PingLine.h"

#include <QDateTime>
#include <QSignalBlocker>
#include <QtGlobal>

#include <algorithm>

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
    if (state.providerPending || state.pathPending)
        return false;
    return state.remoteRows >= kCompleteRemoteRows || state.remoteRunEnded;
}

ConnectionTest::ConnectionTest(QObject* parent)
    : QObject(parent)
    , m_remoteHost(QString::fromLatin1(AppInfo::kRemoteHost))
{
    connect(&output(Side::Remote), &OutputText::textChanged, this,
            [this] { Q_EMIT progressChanged(progress(), count()); });
    connect(&m_hopFinder, &ProviderHopFinder::done, this, &ConnectionTest::startProviderRun);
    connect(&m_pathFinder, &PathFinder::hopFound, this, &ConnectionTest::startHopRun);
    connect(&m_pathFinder, &PathFinder::done, this, &ConnectionTest::pathTraced);
    connect(&m_namer, &HopNamer::named, this, &ConnectionTest::hopNamed);
}

bool ConnectionTest::pathWanted()
{
    return Settings::flag(Settings::Id::PathHops);
}

bool ConnectionTest::providerHopWanted()
{
    return Settings::flag(Settings::Id::ProviderHop);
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
    m_providerHop.clear();
    m_providerProblem.clear();
    m_providerRowOffset = 0;
    forgetPath();
    for (SideRun& side : m_sides) {
        side.cut = false;
        side.savedEnd.reset();
        side.live.clear();
    }
}

void ConnectionTest::prepare(TestLevel level, bool remoteOnlyAsked)
{
    m_level = level;
    m_timedCount = 0;
    m_intervalMs = 0;
    m_remoteOnly = wouldBeRemoteOnly(remoteOnlyAsked);
    // The hop's lookup and run of the last test must not reach this one.
    m_hopFinder.cancel();
    run(Side::Provider).reset();
    forgetLastTest(false);
    // Clearing is no progress: the new test's first output is.
    const QSignalBlocker quiet(this);
    for (SideRun& side : m_sides) {
        side.rows.clear();
        side.output.clear();
    }
}

void ConnectionTest::prepareTimed(int count, int intervalMs, bool remoteOnlyAsked)
{
    prepare(m_level, remoteOnlyAsked);
    m_timedCount = qMax(1, count);
    m_intervalMs = qMax(0, intervalMs);
}

std::unique_ptr<MyShellMBS> ConnectionTest::makeRun(SideRun& state)
{
    auto run = std::make_unique<MyShellMBS>();
    run->myField = &state.output;
    run->myTable = &state.rows;
    return run;
}

std::unique_ptr<MyShellMBS> ConnectionTest::makeRun(Side side)
{
    auto run = makeRun(at(side));
    connect(run.get(), &MyShellMBS::Completed, this, [this, side] { runEnded(side); });
    return run;
}

void ConnectionTest::startRuns()
{
    // Replacing a run ends its process. A LAN run of an earlier test that is still going
    // would write its old rows into this test's cleared LAN list, so it ends too.
    std::unique_ptr<MyShellMBS>& lanRun = run(Side::Lan);
    std::unique_ptr<MyShellMBS>& remoteRun = run(Side::Remote);
    remoteRun = makeRun(Side::Remote);
    if (!m_remoteOnly)
        lanRun = makeRun(Side::Lan);
    else if (lanRun && lanRun->isRunning())
        lanRun.reset();

    Q_EMIT progressChanged(0, count());
    // Read from the system, never looked up: without a known interface there is no link.
    m_testContext = {};
    if (!m_routeDevice.isEmpty())
        m_testContext.link = readLinkContext(m_routeDevice);
    m_testContext.gateway = m_remoteOnly ? QString() : m_gateway;
    m_testContext.remoteHost = m_remoteHost;
    m_testContext.level =
        m_intervalMs > 0 ? QStringLiteral("%1 pings every %2 ms").arg(count()).arg(m_intervalMs)
                         : TestLevels::word(m_level);
    m_testContext.started = QDateTime::currentDateTimeUtc();
    const QString program = PingCommand::program();
    const int pings = count();
    if (!m_remoteOnly)
        lanRun->SetArguments(PingCommand::arguments(pings, m_gateway, m_intervalMs));
    remoteRun->SetArguments(PingCommand::arguments(pings, m_remoteHost, m_intervalMs));
    if (!m_remoteOnly)
        lanRun->Execute(program);
    remoteRun->Execute(program);
    m_remoteStartedMs = QDateTime::currentMSecsSinceEpoch();
    if (!m_remoteOnly && lanRun->ErrorCode() != 0) {
        m_startFailed = true;
        Q_EMIT startFailed(failureMessage(lanRun->ErrorCode(), pings, m_gateway));
    }
    if (remoteRun->ErrorCode() != 0) {
        m_startFailed = true;
        Q_EMIT startFailed(failureMessage(remoteRun->ErrorCode(), pings, m_remoteHost));
    }
    // The hop lies beyond the gateway: without a LAN side there is no gateway to look past,
    // and a test whose pings could not start has nothing to compare the hop with.
    if (!m_remoteOnly && !m_startFailed && providerHopWanted())
        m_hopFinder.start(m_remoteHost, m_gateway);
    // The path is read against the gateway and the home's side of it, as the hop is. Hops
    // found after the test's own length would run on alone: the lookup ends by then. A timed
    // test (the test under load's pings) has phases of its own and ends by stopping its pings:
    // it traces no path.
    if (!m_remoteOnly && !m_startFailed && m_timedCount == 0 && pathWanted()) {
        m_pathFinder.start(m_remoteHost, m_gateway, PathFinder::kMaxHops,
                           std::clamp(pings * 1000, 8000, PathFinder::kTimeoutMs));
    }
}

int ConnectionTest::rowOffsetNow() const
{
    const int interval = m_intervalMs > 0 ? m_intervalMs : 1000;
    const qint64 late = QDateTime::currentMSecsSinceEpoch() - m_remoteStartedMs;
    return int((late + interval / 2) / interval);
}

ConnectionTest::HopRun& ConnectionTest::hopAt(int distance)
{
    while (int(m_path.size()) < distance) {
        auto gap = std::make_unique<HopRun>();
        gap->hop.hop = int(m_path.size()) + 1;
        m_path.push_back(std::move(gap));
    }
    return *m_path[std::size_t(distance - 1)];
}

void ConnectionTest::startHopRun(const PathHop& hop)
{
    if (m_finished || m_saved || hop.hop < 1 || hop.address.isEmpty())
        return;
    HopRun& state = hopAt(hop.hop);
    if (state.side.run)
        return;
    state.hop = hop;
    // The remote host itself is the Remote side: its rows are that run's.
    if (hop.reached) {
        m_namer.lookUp(hop.address, Settings::flag(Settings::Id::PathNamesOnline));
        return;
    }
    state.rowOffset = rowOffsetNow();
    state.side.run = makeRun(state.side);
    connect(state.side.run.get(), &MyShellMBS::Completed, this, &ConnectionTest::checkEnd);
    state.side.run->SetArguments(PingCommand::arguments(count(), hop.address, m_intervalMs));
    state.side.run->Execute(PingCommand::program());
    m_namer.lookUp(hop.address, Settings::flag(Settings::Id::PathNamesOnline));
}

void ConnectionTest::pathTraced(const PathLookup& lookup)
{
    if (m_finished || m_saved)
        return;
    m_pathProblem = lookup.problem;
    // The gaps, and nothing behind the last hop that answered.
    for (const PathHop& hop : lookup.hops)
        hopAt(hop.hop);
    // Only the remote host answered: there is no router to tell apart from it.
    if (std::none_of(m_path.cbegin(), m_path.cend(), [](const auto& hop) { return bool(hop->side.run); })) {
        m_namer.cancel();
        m_path.clear();
        if (m_pathProblem.isEmpty())
            m_pathProblem = QStringLiteral("no router on the way to the remote host answered");
    }
    checkEnd();
}

void ConnectionTest::hopNamed(const QString& address, const QString& name)
{
    for (const std::unique_ptr<HopRun>& hop : m_path) {
        if (hop->hop.address == address)
            hop->name = name;
    }
    checkEnd();
}

void ConnectionTest::checkEnd()
{
    if (!m_finished && !m_saved && isComplete())
        finish(false);
}

void ConnectionTest::forgetPath()
{
    m_pathFinder.cancel();
    m_namer.cancel();
    m_path.clear();
    m_pathProblem.clear();
}

QList<PathHopResult> ConnectionTest::path() const
{
    QList<PathHopResult> hops;
    for (const std::unique_ptr<HopRun>& hop : m_path) {
        hops.append(PathHopResult{hop->hop, hop->name, hop->side.output.text(), hop->side.rows,
                                  hop->rowOffset});
    }
    return hops;
}

void ConnectionTest::loadSavedPath(const QList<PathHopResult>& hops, const QString& problem)
{
    forgetPath();
    m_pathProblem = problem;
    for (const PathHopResult& saved : hops) {
        if (saved.hop.hop < 1 || saved.hop.hop > 255 ||
            (!m_path.empty() && saved.hop.hop <= m_path.back()->hop.hop))
            continue;
        HopRun& state = hopAt(saved.hop.hop);
        state.hop = saved.hop;
        state.name = plainHostName(saved.name);
        state.rowOffset = qMax(0, saved.rowOffset);
        if (saved.hop.address.isEmpty())
            continue;
        state.side.output.setText(saved.output);
        state.side.rows = classifyOutput(state.side.output.text());
    }
}

void ConnectionTest::startProviderRun(const ProviderHopLookup& lookup)
{
    if (m_finished || m_saved)
        return;
    if (!lookup.hop) {
        m_providerProblem = lookup.problem;
        // The two sides may have ended while the lookup ran.
        if (isComplete())
            finish(false);
        return;
    }
    m_providerHop = *lookup.hop;
    const int interval = m_intervalMs > 0 ? m_intervalMs : 1000;
    const qint64 late = QDateTime::currentMSecsSinceEpoch() - m_remoteStartedMs;
    m_providerRowOffset = int((late + interval / 2) / interval);
    std::unique_ptr<MyShellMBS>& hopRun = run(Side::Provider);
    hopRun = makeRun(Side::Provider);
    hopRun->SetArguments(PingCommand::arguments(count(), m_providerHop, m_intervalMs));
    hopRun->Execute(PingCommand::program());
    // A hop that cannot be pinged leaves a test of two sides, which is said in the notes;
    // it is no failure of the test itself.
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
    output(Side::Lan).setText(lanText);
    output(Side::Remote).setText(remoteText);
    output(Side::Provider).clear();
    for (const Side side : kSides)
        rows(side) = classifyOutput(output(side).text());
}

void ConnectionTest::loadSavedProvider(const QString& hop, const QString& text, int rowOffset,
                                       const QString& problem)
{
    m_providerHop = hop.trimmed();
    m_providerProblem = m_providerHop.isEmpty() ? problem : QString();
    m_providerRowOffset = m_providerHop.isEmpty() ? 0 : qMax(0, rowOffset);
    output(Side::Provider).setText(m_providerHop.isEmpty() ? QString() : text);
    rows(Side::Provider) = classifyOutput(output(Side::Provider).text());
}

void ConnectionTest::loadSavedRunEnd(Side side, const RunEnd& end)
{
    if (m_saved)
        at(side).savedEnd = end;
}

void ConnectionTest::interrupt()
{
    if (m_finished) {
        // The same Ctrl+C often reaches the pings first: a run that a signal ended then was
        // stopped too, not killed from elsewhere. A run that ended by itself stays as it was.
        for (const Side side : kSides) {
            const std::unique_ptr<MyShellMBS>& ran = run(side);
            if (ran && ran->hasCompleted() && ran->ErrorCode() == 0 && ran->crashed()) {
                at(side).cut = true;
                m_interrupted = true;
            }
        }
        return;
    }
    if (!run(Side::Lan) && !run(Side::Remote))
        return;
    // Stopped before the hop was known: the test has two sides, and no note for it.
    m_hopFinder.cancel();
    // The path keeps the hops found so far, and their rows.
    m_pathFinder.cancel();
    m_namer.cancel();
    for (const Side side : kSides)
        cutShort(at(side));
    for (const std::unique_ptr<HopRun>& hop : m_path)
        cutShort(hop->side);
    finish(true);
}

void ConnectionTest::cutShort(SideRun& state)
{
    // A run cut short has no rows yet: they come from what it printed so far, classified
    // as its end would have. Ending it first means nothing is added behind our back.
    if (!state.run || state.run->hasCompleted())
        return;
    // The text the output field keeps (output, then errors), as a saved file gives it.
    state.run.reset();
    state.rows = classifyOutput(state.output.text());
    state.cut = true;
}

void ConnectionTest::endRuns()
{
    m_hopFinder.cancel();
    m_pathFinder.cancel();
    m_namer.cancel();
    for (SideRun& side : m_sides)
        side.run.reset();
    for (const std::unique_ptr<HopRun>& hop : m_path)
        hop->side.run.reset();
}

bool ConnectionTest::isComplete() const
{
    // Stopped: what was collected is all there will be.
    if (m_interrupted)
        return true;
    const std::unique_ptr<MyShellMBS>& lanRun = at(Side::Lan).run;
    const std::unique_ptr<MyShellMBS>& remoteRun = at(Side::Remote).run;
    const std::unique_ptr<MyShellMBS>& hopRun = at(Side::Provider).run;
    CompletionState state;
    state.remoteRows = rows(Side::Remote).size();
    state.remoteRunEnded = remoteRun && remoteRun->hasCompleted();
    state.lanRunRunning = !m_saved && !m_remoteOnly && lanRun && !lanRun->hasCompleted();
    state.openedFile = m_saved;
    state.providerPending =
        !m_saved && (m_hopFinder.isRunning() || (hopRun && !hopRun->hasCompleted()));
    state.pathPending = !m_saved && (m_pathFinder.isRunning() || m_namer.isBusy() ||
                                     std::any_of(m_path.cbegin(), m_path.cend(), [](const auto& hop) {
                                         return hop->side.run && !hop->side.run->hasCompleted();
                                     }));
    return isTestComplete(state);
}

bool ConnectionTest::updateLive()
{
    // Only the text added since the last call is read; the result rows stay untouched
    // until the runs end.
    bool changed = false;
    for (const Side side : kSides) {
        SideRun& state = at(side);
        if (side == Side::Lan && m_remoteOnly)
            continue;
        if (state.run && state.live.update(state.run->output(), state.run->Errors()))
            changed = true;
    }
    return changed;
}

int ConnectionTest::progress() const
{
    // More lines than pings (header, statistics) keep the bar full.
    return int(qMin<qsizetype>(output(Side::Remote).fieldCount(), count()));
}

void ConnectionTest::runEnded(Side side)
{
    Q_EMIT runCompleted(side);
    // The window asks the same question once a second; its answer can only change when a
    // run completes, so asking then gives the same end without the wait.
    checkEnd();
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

bool ConnectionTest::sideTested(Side side) const
{
    switch (side) {
    case Side::Lan:
        return m_saved || !m_remoteOnly;
    case Side::Remote:
        return true;
    case Side::Provider:
        return hasProviderSide();
    }
    return false;
}

RunEnd ConnectionTest::runEnd(Side side) const
{
    RunEnd end;
    if (!sideTested(side))
        return end;
    const OutputRows read = readOutput(output(side).text());
    end.sent = read.transmitted.value_or(read.rows.size());
    if (m_saved) // what asked for how many is in the file only for a run that ended early
        return at(side).savedEnd.value_or(end);
    end.asked = count();
    const std::unique_ptr<MyShellMBS>& ran = at(side).run;
    if (at(side).cut) {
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
    for (const Side side : kSides) {
        const QString note = runEndNote(sideName(side), runEnd(side));
        if (!note.isEmpty())
            notes.append(note);
    }
    if (!m_providerProblem.isEmpty()) {
        // One line under the window's figures: the chart keeps its room.
        notes.append(QStringLiteral("The provider's first hop could not be found (") +
                     m_providerProblem + QStringLiteral("): two sides only."));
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
    if (hasProviderSide()) {
        context.provider = ProviderRun{m_providerHop, rows(Side::Provider), m_providerRowOffset,
                                       toolProblem(Side::Provider)};
    }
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
    switch (side) {
    case Side::Lan:
        return QStringLiteral("LAN");
    case Side::Remote:
        return QStringLiteral("Remote");
    case Side::Provider:
        return QStringLiteral("Provider hop");
    }
    return {};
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

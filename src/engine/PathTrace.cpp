#include "engine/PathTrace.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Whether two texts name the same address (IPv6 has many spellings).
bool sameAddress(const QString& a, const QString& b)
{
    const QByteArray left = a.toLatin1();
    const QByteArray right = b.toLatin1();
    std::array<unsigned char, 16> x{};
    std::array<unsigned char, 16> y{};
    if (inet_pton(AF_INET, left.constData(), x.data()) == 1)
        return inet_pton(AF_INET, right.constData(), y.data()) == 1 && x == y;
    if (inet_pton(AF_INET6, left.constData(), x.data()) == 1)
        return inet_pton(AF_INET6, right.constData(), y.data()) == 1 && x == y;
    return false;
}

} // namespace

QList<PathHop> pathFromTrace(const QList<TraceHop>& hops, const QString& gateway,
                             const QStringList& ownAddresses)
{
    QList<PathHop> path;
    int lastAnswer = -1;
    for (const TraceHop& trace : hops) {
        // tracepath numbers its distances in order; anything else is not to be trusted.
        if (trace.ttl <= (path.isEmpty() ? 0 : path.last().hop) || trace.ttl > 255)
            continue;
        while (!path.isEmpty() && path.last().hop + 1 < trace.ttl)
            path.append(PathHop{path.last().hop + 1, {}, false, false});
        if (path.isEmpty()) {
            for (int missing = 1; missing < trace.ttl; ++missing)
                path.append(PathHop{missing, {}, false, false});
        }
        PathHop hop;
        hop.hop = trace.ttl;
        if (!trace.address.isEmpty() && canBeHop(trace.address, ownAddresses)) {
            hop.address = trace.address;
            hop.reached = trace.reached;
            hop.home = sameAddress(trace.address, gateway) || isHomeAddress(trace.address, gateway);
            lastAnswer = int(path.size());
        }
        path.append(hop);
        if (hop.reached)
            break;
    }
    path.resize(lastAnswer + 1);
    return path;
}

QList<PathHop> fillGaps(QList<PathHop>& path, const QList<PathHop>& later)
{
    QList<PathHop> filled;
    for (const PathHop& hop : later) {
        if (hop.address.isEmpty())
            continue;
        const auto known = std::find_if(path.begin(), path.end(),
                                        [&](const PathHop& h) { return h.hop == hop.hop; });
        if (known == path.end()) {
            // Beyond what the first pass reached: only a path that ended early grows.
            if (!path.isEmpty() && path.last().reached)
                continue;
            while (path.size() < hop.hop - 1)
                path.append(PathHop{int(path.size()) + 1, {}, false, false});
            path.append(hop);
            filled.append(hop);
        } else if (known->address.isEmpty()) {
            *known = hop;
            filled.append(hop);
        }
    }
    // Nothing lies behind the destination.
    const auto end = std::find_if(path.begin(), path.end(), [](const PathHop& h) { return h.reached; });
    if (end != path.end())
        path.erase(end + 1, path.end());
    return filled;
}

PathFinder::PathFinder(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    // Hops come one by one: what was printed before the time ran out still counts.
    connect(&m_timer, &QTimer::timeout, this, &PathFinder::conclude);
}

PathFinder::~PathFinder()
{
    cancel();
}

void PathFinder::start(const QString& remote, const QString& gateway, int maxHops, int timeoutMs)
{
    cancel();
    m_remote = remote;
    m_gateway = gateway;
    m_ownAddresses = machineAddresses();
    m_maxHops = std::clamp(maxHops, 1, 255);
    m_path.clear();
    m_told.clear();
    m_pass = 0;
    m_started = false;
    m_running = true;
    m_timer.start(timeoutMs);
    startPass();
}

void PathFinder::startPass()
{
    ++m_pass;
    m_printed.clear();
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tracepath"));
    if (tool.isEmpty()) {
        QTimer::singleShot(0, this, &PathFinder::conclude);
        return;
    }
    m_process = new QProcess(this);
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] { readSoFar(false); });
    connect(m_process, &QProcess::finished, this, &PathFinder::passEnded);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            passEnded();
    });
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // "--" so that a host can never be read as an option.
    m_process->start(tool, {QStringLiteral("-n"), QStringLiteral("-m"), QString::number(m_maxHops),
                            QStringLiteral("--"), m_remote});
}

void PathFinder::readSoFar(bool ended)
{
    if (!m_process)
        return;
    m_printed += QString::fromLocal8Bit(m_process->readAllStandardOutput());
    QList<TraceHop> trace = parseTracepath(m_printed);
    // The last distance printed may still get its answer, unless the tool has ended or it
    // is the destination.
    if (!ended && !trace.isEmpty() && !trace.last().reached)
        trace.removeLast();
    const QList<PathHop> pass = pathFromTrace(trace, m_gateway, m_ownAddresses);
    const QList<PathHop> found = fillGaps(m_path, pass);
    for (const PathHop& hop : found) {
        if (m_told.contains(hop.hop))
            continue;
        m_told.append(hop.hop);
        Q_EMIT hopFound(hop);
    }
}

void PathFinder::passEnded()
{
    if (!m_running || !m_process)
        return;
    const bool ran = m_process->error() != QProcess::FailedToStart;
    m_started = m_started || ran;
    if (ran)
        readSoFar(true);
    stopProcess();
    const bool gaps = std::any_of(m_path.cbegin(), m_path.cend(),
                                  [](const PathHop& hop) { return hop.address.isEmpty(); });
    if (ran && gaps && m_pass < kPasses && m_timer.isActive()) {
        startPass();
        return;
    }
    conclude();
}

void PathFinder::conclude()
{
    if (!m_running)
        return;
    if (m_process && m_process->error() != QProcess::FailedToStart) {
        m_started = true;
        readSoFar(false);
    }
    PathLookup lookup;
    lookup.hops = m_path;
    if (!m_started && QStandardPaths::findExecutable(QStringLiteral("tracepath")).isEmpty())
        lookup.problem = QStringLiteral("tracepath is not installed (Debian package iputils-tracepath)");
    else if (!m_started)
        lookup.problem = QStringLiteral("tracepath could not be run");
    else if (lookup.hops.isEmpty())
        lookup.problem = QStringLiteral("no router on the way to the remote host answered");
    cancel();
    Q_EMIT done(lookup);
}

void PathFinder::stopProcess()
{
    if (!m_process)
        return;
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
    m_process->deleteLater();
    m_process = nullptr;
}

void PathFinder::cancel()
{
    m_running = false;
    m_timer.stop();
    stopProcess();
}

QString plainHostName(const QString& text)
{
    if (text.isEmpty() || text.size() > 253)
        return {};
    for (const QChar c : text) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_';
        if (!plain)
            return {};
    }
    return text;
}

HopNamer::HopNamer(QObject* parent)
    : QObject(parent)
{
}

HopNamer::~HopNamer()
{
    cancel();
}

void HopNamer::lookUp(const QString& address, bool online, int timeoutMs)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("getent"));
    if (tool.isEmpty() || !canBeHop(address, {})) {
        QTimer::singleShot(0, this, [this, address] { Q_EMIT named(address, QString()); });
        return;
    }
    auto* process = new QProcess(this);
    m_lookups.append(process);
    connect(process, &QProcess::finished, this, [this, process, address] { end(process, address); });
    connect(process, &QProcess::errorOccurred, this, [this, process, address](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            end(process, address);
    });
    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, process, address] { end(process, address); });
    timer->start(timeoutMs);
    process->setStandardInputFile(QProcess::nullDevice());
    QStringList arguments;
    // "files": the hosts file and the like; no query leaves the machine.
    if (!online)
        arguments << QStringLiteral("-s") << QStringLiteral("files");
    arguments << QStringLiteral("hosts") << QStringLiteral("--") << address;
    process->start(tool, arguments);
}

void HopNamer::end(QProcess* process, const QString& address)
{
    if (!m_lookups.removeOne(process))
        return;
    process->disconnect(this);
    QString name;
    if (process->state() == QProcess::NotRunning && process->exitStatus() == QProcess::NormalExit &&
        process->exitCode() == 0) {
        // "203.0.113.1     core.example"
        const QString line = QString::fromLocal8Bit(process->readAllStandardOutput()).section(u'\n', 0, 0);
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (fields.size() >= 2)
            name = plainHostName(fields.at(1));
    } else if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater();
    Q_EMIT named(address, name);
}

void HopNamer::cancel()
{
    const QList<QProcess*> lookups = std::exchange(m_lookups, {});
    for (QProcess* process : lookups) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        process->deleteLater();
    }
}

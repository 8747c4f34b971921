#include "engine/ProviderHop.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>
#include <utility>

namespace {

// " 2:  203.0.113.1     0.025ms", " 3:  198.51.100.10   0.024ms reached", " 2:  no reply";
// "1?: [LOCALHOST]" and the "Resume:" line are no hops.
const QRegularExpression kHopLine(QStringLiteral(R"(^\s*(\d+)\??:\s+(\S+)(?:\s+(.*))?$)"));

// An IPv4 address as a number; none for anything else.
std::optional<quint32> ipv4(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint octet = part.toUInt(&ok);
        if (!ok || octet > 255 || part.isEmpty() || part.size() > 3)
            return std::nullopt;
        value = (value << 8) | octet;
    }
    return value;
}

bool isIpv6(const QString& text)
{
    if (!text.contains(u':') || text.size() > 45)
        return false;
    for (const QChar c : text) {
        if (!(c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f') || c == u':' || c == u'.'))
            return false;
    }
    return true;
}

bool isAddress(const QString& text)
{
    return ipv4(text).has_value() || isIpv6(text);
}

// The private block (RFC 1918) an IPv4 address lies in, as its first address and mask.
std::optional<std::pair<quint32, quint32>> privateBlock(quint32 address)
{
    const std::pair<quint32, quint32> blocks[] = {
        {0x0A000000u, 0xFF000000u}, // 10.0.0.0/8
        {0xAC100000u, 0xFFF00000u}, // 172.16.0.0/12
        {0xC0A80000u, 0xFFFF0000u}, // 192.168.0.0/16
    };
    for (const auto& block : blocks) {
        if ((address & block.second) == block.first)
            return block;
    }
    return std::nullopt;
}

} // namespace

QList<TraceHop> parseTracepath(QStringView output)
{
    QList<TraceHop> hops;
    for (const QStringView line : output.split(u'\n')) {
        const QRegularExpressionMatch match = kHopLine.match(line.toString());
        if (!match.hasMatch())
            continue;
        const int ttl = match.captured(1).toInt();
        const QString first = match.captured(2);
        if (ttl <= 0 || first.startsWith(u'['))
            continue;
        TraceHop hop;
        hop.ttl = ttl;
        if (first != u"no") { // "no reply"
            if (!isAddress(first))
                continue;
            hop.address = first;
            hop.reached = match.captured(3).contains(QStringLiteral("reached"));
        }
        // tracepath prints a distance again for each probe: the first answer stands.
        if (!hops.isEmpty() && hops.last().ttl == ttl) {
            if (hops.last().address.isEmpty())
                hops.last() = hop;
            continue;
        }
        hops.append(hop);
    }
    return hops;
}

bool isHomeAddress(const QString& address, const QString& gateway)
{
    if (const std::optional<quint32> v4 = ipv4(address)) {
        // Link-local: always the home's side of the router.
        if ((*v4 & 0xFFFF0000u) == 0xA9FE0000u)
            return true;
        const auto block = privateBlock(*v4);
        const std::optional<quint32> router = ipv4(gateway);
        return block && router && (*router & block->second) == block->first;
    }
    if (!isIpv6(address))
        return false;
    // Link-local (fe80::/10) and unique local (fc00::/7) addresses are the home's own.
    const QString lower = address.toLower();
    return lower.startsWith(QStringLiteral("fe8")) || lower.startsWith(QStringLiteral("fe9")) ||
           lower.startsWith(QStringLiteral("fea")) || lower.startsWith(QStringLiteral("feb")) ||
           lower.startsWith(QStringLiteral("fc")) || lower.startsWith(QStringLiteral("fd"));
}

std::optional<QString> providerHop(const QList<TraceHop>& hops, const QString& gateway)
{
    for (const TraceHop& hop : hops) {
        if (hop.address.isEmpty() || hop.address == gateway || isHomeAddress(hop.address, gateway))
            continue;
        // The destination itself answering is no hop between: the provider's stayed silent.
        if (hop.reached)
            return std::nullopt;
        return hop.address;
    }
    return std::nullopt;
}

namespace {

// Whether what tracepath printed so far already decides: a hop beyond the home answered, or
// the destination did. Later lines cannot change the pick then.
bool decided(const QList<TraceHop>& hops, const QString& gateway)
{
    for (const TraceHop& hop : hops) {
        if (hop.reached)
            return true;
        if (!hop.address.isEmpty() && hop.address != gateway && !isHomeAddress(hop.address, gateway))
            return true;
    }
    return false;
}

} // namespace

ProviderHopFinder::ProviderHopFinder(QObject* parent)
    : QObject(parent)
{
}

ProviderHopFinder::~ProviderHopFinder()
{
    cancel();
}

void ProviderHopFinder::start(const QString& remote, const QString& gateway, int maxHops,
                              int timeoutMs)
{
    cancel();
    m_gateway = gateway;
    m_printed.clear();
    m_running = true;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tracepath"));
    const auto failLater = [this](const QString& problem) {
        QTimer::singleShot(0, this, [this, problem] {
            if (!m_running)
                return;
            m_running = false;
            Q_EMIT done(ProviderHopLookup{std::nullopt, problem});
        });
    };
    if (tool.isEmpty()) {
        failLater(QStringLiteral("tracepath is not installed (Debian package iputils-tracepath)"));
        return;
    }
    m_process = new QProcess(this);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // Hops come one by one: what it printed before the time ran out still counts.
    connect(m_timer, &QTimer::timeout, this, &ProviderHopFinder::conclude);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ProviderHopFinder::readSoFar);
    connect(m_process, &QProcess::finished, this, &ProviderHopFinder::conclude);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            conclude();
    });
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // "--" so that a host can never be read as an option.
    m_process->start(tool, {QStringLiteral("-n"), QStringLiteral("-m"), QString::number(maxHops),
                            QStringLiteral("--"), remote});
    m_timer->start(timeoutMs);
}

void ProviderHopFinder::cancel()
{
    m_running = false;
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
        m_process->deleteLater();
        m_process = nullptr;
    }
}

void ProviderHopFinder::readSoFar()
{
    if (!m_process)
        return;
    m_printed += QString::fromLocal8Bit(m_process->readAllStandardOutput());
    if (decided(parseTracepath(m_printed), m_gateway))
        conclude();
}

void ProviderHopFinder::conclude()
{
    if (!m_running)
        return;
    const bool started = m_process && m_process->error() != QProcess::FailedToStart;
    if (m_process)
        m_printed += QString::fromLocal8Bit(m_process->readAllStandardOutput());
    ProviderHopLookup lookup;
    lookup.hop = providerHop(parseTracepath(m_printed), m_gateway);
    if (!started)
        lookup.problem = QStringLiteral("tracepath could not be run");
    else if (!lookup.hop)
        lookup.problem = QStringLiteral("no hop between the router and the remote host answered");
    if (!started)
        lookup.hop.reset();
    cancel();
    Q_EMIT done(lookup);
}

ProviderHopLookup findProviderHop(const QString& remote, const QString& gateway, int maxHops,
                                  int timeoutMs)
{
    ProviderHopFinder finder;
    ProviderHopLookup result;
    QEventLoop loop;
    QObject::connect(&finder, &ProviderHopFinder::done, &loop,
                     [&](const ProviderHopLookup& lookup) {
                         result = lookup;
                         loop.quit();
                     });
    finder.start(remote, gateway, maxHops, timeoutMs);
    if (finder.isRunning())
        loop.exec();
    return result;
}

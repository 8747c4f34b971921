#include "engine/ProviderHop.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// " 2:  203.0.113.1     0.025ms", " 3:  198.51.100.10   0.024ms reached", " 2:  no reply";
// "1?: [LOCALHOST]" and the "Resume:" line are no hops.
const QRegularExpression kHopLine(QStringLiteral(R"(^\s*(\d+)\??:\s+(\S+)(?:\s+(.*))?$)"));

// An IPv4 address as a number; none for anything else. Leading zeros are refused: ping would
// read 010.0.0.1 as octal, another address than the one shown.
std::optional<quint32> ipv4(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(u'0')))
            return std::nullopt;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        const uint octet = part.toUInt();
        if (octet > 255)
            return std::nullopt;
        value = (value << 8) | octet;
    }
    return value;
}

// An IPv6 address in network order; none for anything else.
std::optional<std::array<quint8, 16>> ipv6(const QString& text)
{
    if (!text.contains(u':') || text.size() > 45)
        return std::nullopt;
    std::array<quint8, 16> bytes{};
    if (inet_pton(AF_INET6, text.toLatin1().constData(), bytes.data()) != 1)
        return std::nullopt;
    return bytes;
}

bool isAddress(const QString& text)
{
    return ipv4(text).has_value() || ipv6(text).has_value();
}

// Whether two texts name the same address (IPv6 has many spellings).
bool sameAddress(const QString& a, const QString& b)
{
    if (const auto v4 = ipv4(a))
        return ipv4(b) == v4;
    const auto v6 = ipv6(a);
    return v6 && ipv6(b) == v6;
}

// Addresses no router on the way out can answer from.
bool isUnicastIpv4(quint32 v4)
{
    const quint8 first = quint8(v4 >> 24);
    if (first == 0 || first == 127) // "this network" (0.0.0.0 among it), loopback
        return false;
    if ((v4 & 0xFFFF0000u) == 0xA9FE0000u) // link-local 169.254/16
        return false;
    return first < 224; // 224/4 multicast, 240/4 reserved with 255.255.255.255 (broadcast)
}

bool isUnicastIpv6(const std::array<quint8, 16>& v6)
{
    static constexpr std::array<quint8, 16> kUnspecified{};
    static constexpr std::array<quint8, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 1};
    if (v6 == kUnspecified || v6 == kLoopback || v6[0] == 0xFF) // ff00::/8 multicast
        return false;
    // ::ffff:0:0/96, an IPv4 address in IPv6 clothing: tracepath -n never names a hop so.
    static constexpr std::array<quint8, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(v6.data(), kMapped.data(), kMapped.size()) != 0;
}

bool isPrivateIpv4(quint32 address)
{
    return (address & 0xFF000000u) == 0x0A000000u || // 10.0.0.0/8
           (address & 0xFFF00000u) == 0xAC100000u || // 172.16.0.0/12
           (address & 0xFFFF0000u) == 0xC0A80000u;   // 192.168.0.0/16
}

// The home's own private network: the gateway's /16. A /8 or /12 is too wide: a cable box at
// 10.0.0.1 often sits in front of a provider whose first hop is 10.50.0.1, another network.
// A second router at home is numbered next to the first (192.168.1.1 behind 192.168.2.1, or
// 10.0.1.1 behind 10.0.0.1). 192.168.0.0/16 is one /16, so for it nothing narrows.
constexpr quint32 kHomeMask = 0xFFFF0000u;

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
        const std::optional<quint32> router = ipv4(gateway);
        return isPrivateIpv4(*v4) && router && isPrivateIpv4(*router) &&
               (*v4 & kHomeMask) == (*router & kHomeMask);
    }
    const auto v6 = ipv6(address);
    if (!v6)
        return false;
    // Link-local (fe80::/10) and unique local (fc00::/7) addresses are the home's own.
    const quint8 first = (*v6)[0];
    const quint8 second = (*v6)[1];
    return (first == 0xFE && (second & 0xC0) == 0x80) || (first & 0xFE) == 0xFC;
}

bool canBeHop(const QString& address, const QStringList& ownAddresses)
{
    if (const std::optional<quint32> v4 = ipv4(address)) {
        if (!isUnicastIpv4(*v4))
            return false;
    } else if (const auto v6 = ipv6(address)) {
        if (!isUnicastIpv6(*v6))
            return false;
    } else {
        return false;
    }
    for (const QString& own : ownAddresses) {
        if (sameAddress(address, own))
            return false;
    }
    return true;
}

QStringList machineAddresses()
{
    QStringList addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = entry->ifa_addr->sa_family;
        const void* raw = nullptr;
        if (family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        else if (family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        if (raw && inet_ntop(family, raw, text, sizeof text))
            addresses.append(QString::fromLatin1(text));
    }
    freeifaddrs(list);
    return addresses;
}

namespace {

// A hop that answered from an address a router beyond the home can have.
bool isBeyondHome(const TraceHop& hop, const QString& gateway, const QStringList& ownAddresses)
{
    return !hop.address.isEmpty() && !sameAddress(hop.address, gateway) &&
           canBeHop(hop.address, ownAddresses) && !isHomeAddress(hop.address, gateway);
}

} // namespace

std::optional<QString> providerHop(const QList<TraceHop>& hops, const QString& gateway,
                                   const QStringList& ownAddresses)
{
    for (const TraceHop& hop : hops) {
        if (!isBeyondHome(hop, gateway, ownAddresses))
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
bool decided(const QList<TraceHop>& hops, const QString& gateway, const QStringList& ownAddresses)
{
    for (const TraceHop& hop : hops) {
        if (hop.reached || isBeyondHome(hop, gateway, ownAddresses))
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
    m_ownAddresses = machineAddresses();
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
    if (decided(parseTracepath(m_printed), m_gateway, m_ownAddresses))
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
    lookup.hop = providerHop(parseTracepath(m_printed), m_gateway, m_ownAddresses);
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

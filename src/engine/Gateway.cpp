#include "engine/Gateway.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace Gateway {

namespace {

constexpr QLatin1StringView kMarker("gateway:");

// Runs a tool without a shell and returns what it printed, or nothing when it is missing,
// fails to start or does not end in time (then hung is set).
std::optional<QString> runTool(const QString& name, const QStringList& arguments, int timeoutMs,
                               bool* hung = nullptr)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForFinished(timeoutMs)) {
        if (hung)
            *hung = process.state() != QProcess::NotRunning;
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool isLinkLocalV6(QStringView address)
{
    // fe80::/10
    if (address.size() < 4 || !address.startsWith(u"fe", Qt::CaseInsensitive))
        return false;
    const QChar third = address.at(2).toLower();
    return third == u'8' || third == u'9' || third == u'a' || third == u'b';
}

// The gateway of one route: the word after "via" (skipping an address family word),
// with the interface as scope for a link-local IPv6 address.
std::optional<QString> viaAddress(const QList<QStringView>& words)
{
    QString address;
    QString device;
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == u"via" && address.isEmpty()) {
            qsizetype at = i + 1;
            if ((words[at] == u"inet" || words[at] == u"inet6") && at + 1 < words.size())
                ++at;
            address = words[at].toString();
        } else if (words[i] == u"dev" && device.isEmpty()) {
            device = words[i + 1].toString();
        }
    }
    if (address.isEmpty())
        return std::nullopt;
    if (isLinkLocalV6(address) && !address.contains(u'%') && !device.isEmpty())
        address += u'%' + device;
    return address;
}

} // namespace

std::optional<QString> parseRouteGetDefault(QStringView output)
{
    const qsizetype p = output.indexOf(kMarker, 0, Qt::CaseInsensitive);
    if (p < 0)
        return std::nullopt;
    // One character after the colon is skipped, whatever it is; the value runs to the
    // next line feed, blanks and carriage returns included.
    const qsizetype start = p + kMarker.size() + 1;
    qsizetype end = output.indexOf(u'\n', p + kMarker.size());
    if (end < 0)
        end = output.size();
    if (start >= end)
        return QString();
    return output.sliced(start, end - start).toString();
}

std::optional<QString> parseIpRouteDefault(QStringView output)
{
    const QList<QStringView> lines = output.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QStringView> words = lines[i].split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty() || words.first() != u"default")
            continue;
        if (auto address = viaAddress(words))
            return address;
        // A multipath route lists its next hops on the indented lines that follow.
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QStringView next = lines[j];
            if (next.isEmpty() || !next.front().isSpace())
                break;
            const QString flat = next.toString().replace(u'\t', u' ');
            const QList<QStringView> hop = QStringView(flat).split(u' ', Qt::SkipEmptyParts);
            if (!hop.isEmpty() && hop.first() == u"nexthop") {
                if (auto address = viaAddress(hop))
                    return address;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> parseIpRouteDefaultDevice(QStringView output)
{
    for (const QStringView line : output.split(u'\n')) {
        const QList<QStringView> words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty() || words.first() != u"default" || words.contains(u"via"))
            continue;
        // A multipath route has its hops (and their gateways) on the lines that follow.
        if (words.contains(u"nexthop"))
            continue;
        for (qsizetype i = 1; i + 1 < words.size(); ++i) {
            if (words[i] == u"dev")
                return words[i + 1].toString();
        }
    }
    return std::nullopt;
}

QString parseDefaultRouteInterface(QStringView output)
{
    for (const QStringView line : output.split(u'\n')) {
        const QList<QStringView> words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty() || words.first() != u"default")
            continue;
        for (qsizetype i = 1; i + 1 < words.size(); ++i) {
            if (words[i] == u"dev")
                return words[i + 1].toString();
        }
        return {};
    }
    return {};
}

std::optional<DefaultRoute> lookupRoute(int timeoutMs)
{
#if defined(Q_OS_MACOS) || defined(Q_OS_FREEBSD) || defined(Q_OS_OPENBSD) || defined(Q_OS_NETBSD)
    if (const auto out = runTool(QStringLiteral("route"), {QStringLiteral("-n"), QStringLiteral("get"), QStringLiteral("default")}, timeoutMs)) {
        if (auto gateway = parseRouteGetDefault(*out))
            return DefaultRoute{*gateway, {}};
    }
    return std::nullopt;
#else
    const QStringList v4 = {QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("default")};
    bool hung = false;
    const auto outV4 = runTool(QStringLiteral("ip"), v4, timeoutMs, &hung);
    if (outV4) {
        if (auto gateway = parseIpRouteDefault(*outV4))
            return DefaultRoute{*gateway, parseDefaultRouteInterface(*outV4)};
    }
    // A tool that hung once would only make the user wait a second time.
    if (hung)
        return std::nullopt;
    // No IPv4 gateway: an IPv6-only network still has a router to ping.
    const QStringList v6 = QStringList{QStringLiteral("-6")} + v4;
    return chooseIpRoute(outV4, runTool(QStringLiteral("ip"), v6, timeoutMs));
#endif
}

std::optional<DefaultRoute> chooseIpRoute(const std::optional<QString>& v4,
                                          const std::optional<QString>& v6)
{
    for (const auto* out : {&v4, &v6}) {
        if (*out) {
            if (auto gateway = parseIpRouteDefault(**out))
                return DefaultRoute{*gateway, parseDefaultRouteInterface(**out)};
        }
    }
    // No gateway at all, but a default route all the same: the Internet is at the other
    // end of a point-to-point link, with no router of ours to ping.
    for (const auto* out : {&v4, &v6}) {
        if (*out) {
            if (auto device = parseIpRouteDefaultDevice(**out))
                return DefaultRoute{{}, *device};
        }
    }
    return std::nullopt;
}

std::optional<QString> lookup(int timeoutMs)
{
    const std::optional<DefaultRoute> route = lookupRoute(timeoutMs);
    if (!route || route->gateway.isEmpty())
        return std::nullopt;
    return route->gateway;
}

} // namespace Gateway

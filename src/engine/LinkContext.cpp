#include "engine/LinkContext.h"

#include "engine/Gateway.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cmath>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>

namespace {

QString root(const char* variable, const char* fallback)
{
    const QByteArray moved = qgetenv(variable);
    return moved.isEmpty() ? QString::fromLatin1(fallback) : QString::fromLocal8Bit(moved);
}

// An interface name as the kernel allows it: no path can be made of it.
bool isInterfaceName(QStringView name)
{
    if (name.isEmpty() || name.size() >= IFNAMSIZ || name == u"." || name == u"..")
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'/' || c.isSpace() || c.unicode() < 0x20 || c == u':';
    });
}

std::optional<QString> runTool(const QString& name, const QStringList& arguments, int timeoutMs)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

std::optional<double> number(QStringView text)
{
    // "-67." and "54." carry a trailing point when the driver updated the value.
    QStringView trimmed = text.trimmed();
    if (trimmed.endsWith(u'.'))
        trimmed.chop(1);
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString firstAddress(const QString& iface)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    QString v4;
    QString v6;
    const QByteArray name = iface.toLocal8Bit();
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || name != a->ifa_name)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET && v4.isEmpty()) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                v4 = QString::fromLatin1(text);
        } else if (a->ifa_addr->sa_family == AF_INET6 && v6.isEmpty()) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text))
                v6 = QString::fromLatin1(text);
        }
    }
    freeifaddrs(list);
    return v4.isEmpty() ? v6 : v4;
}

} // namespace

QString LinkContext::mediumName(Medium medium)
{
    switch (medium) {
    case Medium::Wired:
        return QStringLiteral("wired");
    case Medium::WiFi:
        return QStringLiteral("Wi-Fi");
    case Medium::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

LinkContext::Medium LinkContext::mediumFromName(QStringView name)
{
    if (name == u"wired")
        return Medium::Wired;
    if (name == u"Wi-Fi")
        return Medium::WiFi;
    return Medium::Unknown;
}

QString LinkContext::describe() const
{
    if (interface.isEmpty() && medium == Medium::Unknown)
        return {};
    QStringList details;
    if (!interface.isEmpty())
        details.append(interface);
    if (!ssid.isEmpty())
        details.append(QStringLiteral("\u201C%1\u201D").arg(ssid));
    if (signalDbm)
        details.append(QString::number(*signalDbm, 'f', 0) + QStringLiteral(" dBm"));
    const QString what = medium == Medium::Unknown ? QStringLiteral("link") : mediumName(medium);
    return details.isEmpty() ? what : what + QStringLiteral(" (") + details.join(QStringLiteral(", ")) + u')';
}

namespace {

QString optionalNumber(const std::optional<double>& value)
{
    return value ? QString::number(*value) : QString();
}

std::optional<double> readNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace

QList<std::pair<QString, QString>> TestContext::toPairs() const
{
    const auto time = [](const QDateTime& t) {
        return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
    };
    return {{QStringLiteral("interface"), link.interface},
            {QStringLiteral("medium"), LinkContext::mediumName(link.medium)},
            {QStringLiteral("signal_dbm"), optionalNumber(link.signalDbm)},
            {QStringLiteral("link_quality"), optionalNumber(link.linkQuality)},
            {QStringLiteral("ssid"), link.ssid},
            {QStringLiteral("bitrate"), link.bitrate},
            {QStringLiteral("local_address"), link.localAddress},
            {QStringLiteral("gateway"), gateway},
            {QStringLiteral("remote_host"), remoteHost},
            {QStringLiteral("level"), level},
            {QStringLiteral("started"), time(started)},
            {QStringLiteral("ended"), time(ended)}};
}

TestContext TestContext::fromPairs(const QList<std::pair<QString, QString>>& pairs)
{
    TestContext c;
    for (const auto& [name, value] : pairs) {
        if (name == u"interface")
            c.link.interface = value;
        else if (name == u"medium")
            c.link.medium = LinkContext::mediumFromName(value);
        else if (name == u"signal_dbm")
            c.link.signalDbm = readNumber(value);
        else if (name == u"link_quality")
            c.link.linkQuality = readNumber(value);
        else if (name == u"ssid")
            c.link.ssid = value;
        else if (name == u"bitrate")
            c.link.bitrate = value;
        else if (name == u"local_address")
            c.link.localAddress = value;
        else if (name == u"gateway")
            c.gateway = value;
        else if (name == u"remote_host")
            c.remoteHost = value;
        else if (name == u"level")
            c.level = value;
        else if (name == u"started")
            c.started = QDateTime::fromString(value, Qt::ISODateWithMs);
        else if (name == u"ended")
            c.ended = QDateTime::fromString(value, Qt::ISODateWithMs);
    }
    return c;
}

QString TestContext::describe() const
{
    QStringList parts;
    if (started.isValid())
        parts.append(QStringLiteral("Tested ") +
                     started.toLocalTime().toString(QStringLiteral("d MMM yyyy HH:mm")));
    if (const QString over = link.describe(); !over.isEmpty())
        parts.append(QStringLiteral("over ") + over);
    if (!gateway.isEmpty())
        parts.append(QStringLiteral("gateway ") + gateway);
    QString text = parts.join(QStringLiteral(", "));
    if (!text.isEmpty() && !text.startsWith(u'T'))
        text[0] = text[0].toUpper();
    return text;
}

std::optional<WirelessLevels> parseProcNetWireless(QStringView text, QStringView iface)
{
    if (iface.isEmpty())
        return std::nullopt;
    for (const QStringView line : text.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0 || line.first(colon).trimmed() != iface)
            continue;
        // "wlp2s0: 0000   54.  -56.  -256        0      0      0      0     21        0"
        // status, link quality, signal level, noise, ...
        const QList<QStringView> fields = line.sliced(colon + 1).split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 3)
            return std::nullopt;
        WirelessLevels levels;
        levels.linkQuality = number(fields[1]);
        levels.signalDbm = number(fields[2]);
        // Some drivers give the level as an unsigned byte (200 for -56 dBm).
        if (levels.signalDbm && *levels.signalDbm > 63.0)
            *levels.signalDbm -= 256.0;
        return levels;
    }
    return std::nullopt;
}

IwLink parseIwLink(QStringView text)
{
    IwLink link;
    for (const QStringView raw : text.split(u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.startsWith(u"SSID:"))
            link.ssid = line.sliced(5).trimmed().toString();
        else if (line.startsWith(u"tx bitrate:")) {
            // "tx bitrate: 866.7 MBit/s VHT-MCS 9 80MHz short GI VHT-NSS 2": rate and unit.
            const QList<QStringView> words = line.sliced(11).split(u' ', Qt::SkipEmptyParts);
            if (words.size() >= 2)
                link.bitrate = words[0].toString() + u' ' + words[1].toString();
        }
    }
    return link;
}

LinkContext readLinkContext(const QString& requested, int timeoutMs)
{
    LinkContext context;
    QString iface = requested;
    if (iface.isEmpty()) {
        const QStringList show = {QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("default")};
        if (const auto out = runTool(QStringLiteral("ip"), show, timeoutMs))
            iface = Gateway::parseDefaultRouteInterface(*out);
        if (iface.isEmpty()) {
            if (const auto out = runTool(QStringLiteral("ip"), QStringList{QStringLiteral("-6")} + show, timeoutMs))
                iface = Gateway::parseDefaultRouteInterface(*out);
        }
    }
    if (!isInterfaceName(iface))
        return context;
    context.interface = iface;
    context.localAddress = firstAddress(iface);

    const QString sysfs = root("VANTREL_SYSFS_ROOT", "/sys");
    const QString procfs = root("VANTREL_PROCFS_ROOT", "/proc");
    if (!QFileInfo::exists(sysfs + QStringLiteral("/class/net/") + iface))
        return context;
    const bool wireless = QFileInfo(sysfs + QStringLiteral("/class/net/") + iface + QStringLiteral("/wireless")).isDir();
    context.medium = wireless ? LinkContext::Medium::WiFi : LinkContext::Medium::Wired;
    if (!wireless)
        return context;

    QFile levels(procfs + QStringLiteral("/net/wireless"));
    if (levels.open(QIODevice::ReadOnly)) {
        if (const auto read = parseProcNetWireless(QString::fromLatin1(levels.read(64 * 1024)), iface)) {
            context.linkQuality = read->linkQuality;
            context.signalDbm = read->signalDbm;
        }
    }
    if (const auto out = runTool(QStringLiteral("iw"), {QStringLiteral("dev"), iface, QStringLiteral("link")}, timeoutMs)) {
        const IwLink link = parseIwLink(*out);
        context.ssid = link.ssid;
        context.bitrate = link.bitrate;
    }
    return context;
}

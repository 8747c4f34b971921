// A pair of network namespaces for end to end tests with the real tools: a host namespace
// whose default route leads to a router namespace, which also holds the remote side's address.
// Nothing here touches the machine's own network: the link between them is made inside the
// namespaces, and everything is removed again by the test that built it.

#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <csignal>
#include <unistd.h>

namespace testnet {

inline const QString kNetnsEtc = QStringLiteral("/etc/netns");
// Documentation address ranges: no real host answers to them.
inline const QString kGateway = QStringLiteral("192.0.2.1");
inline const QString kHost = QStringLiteral("192.0.2.2");
inline const QString kRemote = QStringLiteral("198.51.100.7");
inline constexpr int kPrefixLength = 24;
inline constexpr int kToolTimeoutMs = 10000;
// Counted, not drawn: every run sees the same losses, the first three of each ten.
inline constexpr int kDropPerTen = 3;
// A queue slow enough that one full-size frame takes well over a second to leave, with room
// for many of them: replies behind it arrive late but none is dropped.
inline const QString kSlowRate = QStringLiteral("8kbit");
inline const QString kSlowBurst = QStringLiteral("1600"); // one full frame
inline const QString kSlowLimit = QStringLiteral("100000");

struct Result {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Merged puts the tool's errors into output, in the order it wrote them.
enum class Channels { Separate, Merged };

inline Result runTool(const QString& program, const QStringList& arguments,
                      int timeoutMs = kToolTimeoutMs, Channels channels = Channels::Separate)
{
    QProcess process;
    if (channels == Channels::Merged)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    Result result;
    const bool ended = process.waitForFinished(timeoutMs);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Merged channels have no error channel to read (Qt warns on every try).
    if (channels == Channels::Separate)
        result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    QString& notes = channels == Channels::Merged ? result.output : result.errors;
    if (!ended)
        notes += QStringLiteral("\n[timed out]");
    else if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

inline QString ipTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("ip"));
}

inline Result ip(const QStringList& arguments, Channels channels = Channels::Separate)
{
    return runTool(ipTool(), arguments, kToolTimeoutMs, channels);
}

inline QString tcTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("tc"));
}

inline Result tc(const QStringList& arguments)
{
    return runTool(tcTool(), arguments);
}

// Loads an nft rules file inside a namespace.
inline Result loadRules(const QString& name, const QString& rulesFile)
{
    return ip({QStringLiteral("netns"), QStringLiteral("exec"), name, QStringLiteral("nft"),
               QStringLiteral("-f"), rulesFile});
}

// Ends every process still inside a namespace, then the namespace and its /etc/netns files.
inline void removeNamespace(const QString& name)
{
    const Result pids = ip({QStringLiteral("netns"), QStringLiteral("pids"), name});
    for (const QString& pid : pids.output.split(u'\n', Qt::SkipEmptyParts)) {
        bool isNumber = false;
        const int value = pid.trimmed().toInt(&isNumber);
        if (isNumber && value > 1)
            ::kill(value, SIGKILL);
    }
    ip({QStringLiteral("netns"), QStringLiteral("delete"), name});
    QDir(kNetnsEtc + u'/' + name).removeRecursively();
}

// Namespaces left by a run of the test with this prefix that died before its own clean-up.
inline void removeStaleNamespaces(const QString& prefix)
{
    const Result list = ip({QStringLiteral("netns"), QStringLiteral("list")});
    for (const QString& line : list.output.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = line.section(u' ', 0, 0);
        if (!name.startsWith(prefix))
            continue;
        const QString pid = name.mid(prefix.size()).section(u'-', 0, 0);
        if (!QFileInfo::exists(QStringLiteral("/proc/") + pid))
            removeNamespace(name);
    }
}

// The two namespaces, their link and their files; all gone when this goes. Names carry the
// process id, so removeStaleNamespaces can tell a dead run's leftovers from a live one's.
class TestNetwork {
public:
    // prefix starts the namespace names, linkTag (a few letters) the interface names.
    TestNetwork(const QString& prefix, const QString& linkTag)
        : m_host(prefix + QString::number(::getpid()) + QStringLiteral("-host"))
        , m_router(prefix + QString::number(::getpid()) + QStringLiteral("-router"))
        , m_hostLink(linkTag + QString::number(::getpid()) + u'h')
        , m_routerLink(linkTag + QString::number(::getpid()) + u'r')
        , m_madeNetnsEtc(!QFileInfo::exists(kNetnsEtc))
    {
    }

    ~TestNetwork()
    {
        removeNamespace(m_host);
        removeNamespace(m_router);
        if (m_madeNetnsEtc)
            QDir().rmdir(kNetnsEtc); // only when empty
    }

    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    const QString& host() const { return m_host; }
    const QString& router() const { return m_router; }
    const QString& hostLink() const { return m_hostLink; }
    const QString& routerLink() const { return m_routerLink; }

    // Each step as an ip argument list; the first that fails is reported.
    QList<QStringList> steps() const
    {
        const QString prefix = QString::number(kPrefixLength);
        return {
            {"netns", "add", m_host},
            {"netns", "add", m_router},
            // Both ends are made inside the namespaces: the link never exists outside them.
            {"-n", m_host, "link", "add", m_hostLink, "type", "veth", "peer", "name",
             m_routerLink, "netns", m_router},
            {"-n", m_host, "link", "set", "lo", "up"},
            {"-n", m_host, "addr", "add", kHost + u'/' + prefix, "dev", m_hostLink},
            {"-n", m_host, "link", "set", m_hostLink, "up"},
            {"-n", m_router, "link", "set", "lo", "up"},
            {"-n", m_router, "addr", "add", kGateway + u'/' + prefix, "dev", m_routerLink},
            {"-n", m_router, "addr", "add", kRemote + QStringLiteral("/32"), "dev", "lo"},
            {"-n", m_router, "link", "set", m_routerLink, "up"},
            {"-n", m_host, "route", "add", "default", "via", kGateway, "dev", m_hostLink},
        };
    }

    // The host's default route as a point-to-point link has it: a device, no gateway. The
    // router answers ARP for the remote address it holds on its loopback.
    QList<QStringList> deviceOnlyRouteSteps() const
    {
        return {
            {"netns", "exec", m_router, "sysctl", "-q", "-w", "net.ipv4.conf.all.arp_ignore=0",
             "net.ipv4.conf." + m_routerLink + ".arp_ignore=0"},
            {"-n", m_host, "route", "replace", "default", "dev", m_hostLink, "scope", "link"},
        };
    }

    // tc arguments for a slow queue on the router's side of the link: what it sends toward
    // the host waits there.
    QStringList slowQueue() const
    {
        return {"-n",  m_router, "qdisc",   "add",   "dev",      m_routerLink, "root",
                "tbf", "rate",   kSlowRate, "burst", kSlowBurst, "limit",      kSlowLimit};
    }

    // Packets waiting in the router's queue toward the host and packets it dropped, or -1
    // each when tc cannot tell.
    struct QueueState {
        int backlog = -1;
        int dropped = -1;
    };
    QueueState routerQueue() const
    {
        const Result shown = tc({"-n", m_router, "-s", "qdisc", "show", "dev", m_routerLink});
        QueueState state;
        static const QRegularExpression backlog(QStringLiteral("backlog \\d+b (\\d+)p"));
        static const QRegularExpression dropped(QStringLiteral("\\(dropped (\\d+),"));
        if (const auto match = backlog.match(shown.output); match.hasMatch())
            state.backlog = match.captured(1).toInt();
        if (const auto match = dropped.match(shown.output); match.hasMatch())
            state.dropped = match.captured(1).toInt();
        return state;
    }

private:
    QString m_host;
    QString m_router;
    QString m_hostLink;
    QString m_routerLink;
    bool m_madeNetnsEtc;
};

// Four namespaces in a line, as a home connection is: a client whose gateway is the
// router, the router, the provider's first hop, and an "internet" namespace holding the
// remote host's address. The access link is the one between router and provider; a queue
// shaped on its egress at both ends bloats as a real one does, since both ends forward.
// Everything is removed when this goes, like TestNetwork.
class LoadNetwork {
public:
    // Documentation and benchmarking ranges: nothing real answers to them.
    static inline const QString kClient = QStringLiteral("192.0.2.2");
    static inline const QString kRouterLan = QStringLiteral("192.0.2.1");
    static inline const QString kRouterWan = QStringLiteral("203.0.113.1");
    static inline const QString kProvider = QStringLiteral("203.0.113.2");
    static inline const QString kProviderCore = QStringLiteral("198.18.0.1");
    static inline const QString kInternet = QStringLiteral("198.18.0.2");

    // prefix starts the namespace names, linkTag (two or three letters) the interface names.
    // A coreDelayMs above 0 delays the link between provider and internet by that much each
    // way (a real line's base delay, which a queue alone does not give): see startDelay().
    LoadNetwork(const QString& prefix, const QString& linkTag, int coreDelayMs = 0)
        : m_coreDelayMs(coreDelayMs)
        , m_madeNetnsEtc(!QFileInfo::exists(kNetnsEtc))
    {
        const QString run = prefix + QString::number(::getpid());
        const QString tag = linkTag + QString::number(::getpid());
        m_client = run + QStringLiteral("-client");
        m_router = run + QStringLiteral("-router");
        m_provider = run + QStringLiteral("-provider");
        m_internet = run + QStringLiteral("-internet");
        m_clientLink = tag + QStringLiteral("cr");
        m_routerLan = tag + QStringLiteral("rc");
        m_routerWan = tag + QStringLiteral("rp");
        m_providerWan = tag + QStringLiteral("pr");
        m_providerCore = tag + QStringLiteral("pi");
        m_internetLink = tag + QStringLiteral("ip");
    }

    ~LoadNetwork()
    {
        // The delay's processes by their own ids, before their namespaces go.
        if (m_switchPid > 1)
            ::kill(m_switchPid, SIGTERM);
        if (m_filterGroup > 1)
            ::kill(-m_filterGroup, SIGTERM);
        for (const QString& name : {m_client, m_router, m_provider, m_internet})
            removeNamespace(name);
        if (m_madeNetnsEtc)
            QDir().rmdir(kNetnsEtc); // only when empty
    }

    LoadNetwork(const LoadNetwork&) = delete;
    LoadNetwork& operator=(const LoadNetwork&) = delete;

    const QString& client() const { return m_client; }
    const QString& router() const { return m_router; }
    const QString& provider() const { return m_provider; }
    const QString& internet() const { return m_internet; }
    // The client's link to the router, at each end.
    const QString& clientLink() const { return m_clientLink; }
    const QString& routerLan() const { return m_routerLan; }
    // The access link, at each end.
    const QString& routerWan() const { return m_routerWan; }
    const QString& providerWan() const { return m_providerWan; }

    // Each step as an ip argument list; the first that fails is reported.
    QList<QStringList> steps() const
    {
        const QString net24 = QStringLiteral("/24");
        QList<QStringList> steps;
        for (const QString& name : {m_client, m_router, m_provider, m_internet}) {
            steps.append({"netns", "add", name});
            steps.append({"-n", name, "link", "set", "lo", "up"});
        }
        // Every link is made inside the namespaces: none exists outside them, ever.
        const struct {
            QString leftNs, left, leftAddress, rightNs, right, rightAddress;
        } links[] = {
            {m_client, m_clientLink, kClient, m_router, m_routerLan, kRouterLan},
            {m_router, m_routerWan, kRouterWan, m_provider, m_providerWan, kProvider},
            {m_provider, m_providerCore, kProviderCore, m_internet, m_internetLink, kInternet},
        };
        for (const auto& link : links) {
            if (m_coreDelayMs > 0 && link.left == m_providerCore) {
                // Two taps that startDelay() joins through a delaying wire, with fixed
                // addresses so neither end depends on the order in which they come up.
                steps.append({"-n", link.leftNs, "tuntap", "add", "dev", link.left, "mode", "tap"});
                steps.append({"-n", link.rightNs, "tuntap", "add", "dev", link.right, "mode", "tap"});
                steps.append({"-n", link.leftNs, "link", "set", link.left, "address",
                              "02:76:61:6e:00:01"});
                steps.append({"-n", link.rightNs, "link", "set", link.right, "address",
                              "02:76:61:6e:00:02"});
            } else {
                steps.append({"-n", link.leftNs, "link", "add", link.left, "type", "veth",
                              "peer", "name", link.right, "netns", link.rightNs});
            }
            steps.append({"-n", link.leftNs, "addr", "add", link.leftAddress + net24, "dev",
                          link.left});
            steps.append({"-n", link.rightNs, "addr", "add", link.rightAddress + net24, "dev",
                          link.right});
            steps.append({"-n", link.leftNs, "link", "set", link.left, "up"});
            steps.append({"-n", link.rightNs, "link", "set", link.right, "up"});
        }
        steps.append({"-n", m_internet, "addr", "add", kRemote + QStringLiteral("/32"), "dev", "lo"});
        steps.append({"-n", m_client, "route", "add", "default", "via", kRouterLan});
        steps.append({"-n", m_router, "route", "add", "default", "via", kProvider});
        steps.append({"-n", m_provider, "route", "add", "192.0.2.0/24", "via", kRouterWan});
        steps.append({"-n", m_provider, "route", "add", "default", "via", kInternet});
        steps.append({"-n", m_internet, "route", "add", "default", "via", kProviderCore});
        for (const QString& name : {m_router, m_provider})
            steps.append({"netns", "exec", name, "sysctl", "-q", "-w", "net.ipv4.ip_forward=1"});
        return steps;
    }

    // With a core delay, after steps(): a hub on the provider's tap and vde2's wirefilter
    // between it and the internet's tap, which holds each packet coreDelayMs in each
    // direction. Their sockets and logs go to folder. What went wrong, or empty.
    QString startDelay(const QString& folder)
    {
        if (m_coreDelayMs <= 0)
            return {};
        for (const char* tool : {"vde_switch", "wirefilter", "setsid"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return QStringLiteral("no %1 (scripts/deps.sh --tests installs vde2)")
                    .arg(QLatin1String(tool));
        }
        const QString hub = folder + QStringLiteral("/hub");
        const Result started = ip({"netns", "exec", m_provider, "sh", "-c",
                                   QStringLiteral("vde_switch --daemon --hub --tap %1 --sock %2 "
                                                  "--pidfile %2.pid </dev/null >%2.log 2>&1")
                                       .arg(m_providerCore, hub)});
        m_switchPid = waitForPid(hub + QStringLiteral(".pid"));
        if (started.exitCode != 0 || m_switchPid <= 1)
            return QStringLiteral("vde_switch did not start: ") + started.output + started.errors +
                   readLog(hub + QStringLiteral(".log"));
        // wirefilter reads commands on its standard input: an open pipe keeps it running. Its
        // own session, so the pipe's two processes end together.
        const QString filter = folder + QStringLiteral("/filter");
        const Result filtered =
            ip({"netns", "exec", m_internet, "setsid", "-f", "sh", "-c",
                QStringLiteral("echo $$ >%1.pid; sleep infinity | wirefilter -v %2:tap://%3 -d %4 "
                               ">%1.log 2>&1")
                    .arg(filter, hub, m_internetLink)
                    .arg(m_coreDelayMs)});
        m_filterGroup = waitForPid(filter + QStringLiteral(".pid"));
        if (filtered.exitCode != 0 || m_filterGroup <= 1)
            return QStringLiteral("wirefilter did not start: ") + filtered.output + filtered.errors +
                   readLog(filter + QStringLiteral(".log"));
        // Joined once a packet crosses; the first may wait for the wire to connect.
        const Result crossed = ip({"netns", "exec", m_internet, "ping", "-c", "1", "-w", "10",
                                   kProviderCore});
        return crossed.exitCode == 0 ? QString()
                                     : QStringLiteral("the delayed link carries nothing: ") +
                                           crossed.output + crossed.errors;
    }

    // tc arguments for a tbf queue on a namespace's interface egress; shape is what follows
    // "tbf" ("rate 5mbit burst 32kbit latency 1000ms").
    static QStringList queue(const QString& name, const QString& device, const QString& shape)
    {
        return QStringList{"-n", name, "qdisc", "add", "dev", device, "root", "tbf"} +
               shape.split(u' ', Qt::SkipEmptyParts);
    }

private:
    static QString readLog(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    // The id a process that was just started writes to path; 0 when none came in 5 s.
    static pid_t waitForPid(const QString& path)
    {
        for (int tries = 0; tries < 50; ++tries) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                const pid_t pid = pid_t(file.readAll().trimmed().toInt());
                if (pid > 1)
                    return pid;
            }
            ::usleep(100 * 1000);
        }
        return 0;
    }

    QString m_client;
    QString m_router;
    QString m_provider;
    QString m_internet;
    QString m_clientLink;
    QString m_routerLan;
    QString m_routerWan;
    QString m_providerWan;
    QString m_providerCore;
    QString m_internetLink;
    int m_coreDelayMs = 0;
    pid_t m_switchPid = 0;
    pid_t m_filterGroup = 0; // the wirefilter's session, led by its shell
    bool m_madeNetnsEtc;
};

// The whole path: a chain of namespaces from a client to a remote host through five routers
// that forward (home router, provider access, provider core, transit, the remote host's
// network). The client reaches the remote host by the program's own name through its hosts
// file, which also names some routers; nothing resolves outside. One link may be delayed by
// vde2's wirefilter (see startDelay()).
class PathNetwork {
public:
    static constexpr int kRouters = 5;
    // The address each router answers from towards the client, in order, then the remote host.
    static inline const QStringList kHops{QStringLiteral("192.168.77.1"), QStringLiteral("100.64.1.1"),
                                          QStringLiteral("198.18.1.2"),   QStringLiteral("198.18.2.2"),
                                          QStringLiteral("198.18.3.2"),   QStringLiteral("203.0.113.10")};
    static inline const QString kClient = QStringLiteral("192.168.77.2");
    // The near end of each link: the client, then each router's side towards the remote host.
    static inline const QStringList kNear{kClient, QStringLiteral("100.64.1.2"), QStringLiteral("198.18.1.1"),
                                          QStringLiteral("198.18.2.1"), QStringLiteral("198.18.3.1"),
                                          QStringLiteral("203.0.113.1")};

    // prefix starts the namespace names, linkTag (two letters) the interface names. A
    // delayedLink from 1 to 5 delays the link into router (or host) that number by delayMs
    // each way.
    PathNetwork(const QString& prefix, const QString& linkTag, int delayedLink = 0, int delayMs = 0)
        : m_delayedLink(delayedLink)
        , m_delayMs(delayMs)
        , m_madeNetnsEtc(!QFileInfo::exists(kNetnsEtc))
    {
        const QString run = prefix + QString::number(::getpid()) + u'-' + linkTag;
        const QString tag = linkTag + QString::number(::getpid());
        m_names << run + QStringLiteral("-client");
        for (int r = 1; r <= kRouters; ++r)
            m_names << run + QStringLiteral("-r%1").arg(r);
        m_names << run + QStringLiteral("-host");
        // Link i joins namespace i and i + 1: "a" at the near end, "b" at the far one.
        for (int i = 0; i <= kRouters; ++i)
            m_links.append({tag + QStringLiteral("%1a").arg(i), tag + QStringLiteral("%1b").arg(i)});
    }

    ~PathNetwork()
    {
        if (m_switchPid > 1)
            ::kill(m_switchPid, SIGTERM);
        if (m_filterGroup > 1)
            ::kill(-m_filterGroup, SIGTERM);
        for (const QString& name : m_names)
            removeNamespace(name);
        if (m_madeNetnsEtc)
            QDir().rmdir(kNetnsEtc); // only when empty
    }

    PathNetwork(const PathNetwork&) = delete;
    PathNetwork& operator=(const PathNetwork&) = delete;

    const QString& client() const { return m_names.first(); }
    // Router 1 to 5.
    const QString& router(int number) const { return m_names.at(number); }
    // The far end of the link into router (or host) number, seen from the router before it.
    const QString& linkInto(int number) const { return m_links.at(number - 1).first; }

    QList<QStringList> steps() const
    {
        QList<QStringList> steps;
        for (const QString& name : m_names) {
            steps.append({"netns", "add", name});
            steps.append({"-n", name, "link", "set", "lo", "up"});
        }
        for (int i = 0; i <= kRouters; ++i) {
            const QString& left = m_links.at(i).first;
            const QString& right = m_links.at(i).second;
            if (i + 1 == m_delayedLink) {
                steps.append({"-n", m_names.at(i), "tuntap", "add", "dev", left, "mode", "tap"});
                steps.append({"-n", m_names.at(i + 1), "tuntap", "add", "dev", right, "mode", "tap"});
                steps.append({"-n", m_names.at(i), "link", "set", left, "address", "02:76:61:6e:01:01"});
                steps.append({"-n", m_names.at(i + 1), "link", "set", right, "address", "02:76:61:6e:01:02"});
            } else {
                steps.append({"-n", m_names.at(i), "link", "add", left, "type", "veth", "peer", "name",
                              right, "netns", m_names.at(i + 1)});
            }
            // Link i joins namespace i (kNear) and i + 1 (kHops), a /24 each.
            steps.append({"-n", m_names.at(i), "addr", "add", kNear.at(i) + QStringLiteral("/24"), "dev", left});
            steps.append({"-n", m_names.at(i + 1), "addr", "add", kHops.at(i) + QStringLiteral("/24"), "dev", right});
            steps.append({"-n", m_names.at(i), "link", "set", left, "up"});
            steps.append({"-n", m_names.at(i + 1), "link", "set", right, "up"});
        }
        // Outwards along the chain by default; back towards the client by the home's and the
        // links' own networks.
        steps.append({"-n", client(), "route", "add", "default", "via", kHops.at(0)});
        const QStringList behind{"192.168.77.0/24", "100.64.1.0/24", "198.18.1.0/24", "198.18.2.0/24"};
        for (int r = 1; r <= kRouters; ++r) {
            if (r < kRouters)
                steps.append({"-n", router(r), "route", "add", "default", "via", kHops.at(r)});
            for (int b = 0; b < r - 1 && b < behind.size(); ++b)
                steps.append({"-n", router(r), "route", "add", behind.at(b), "via", kNear.at(r - 1)});
            steps.append({"netns", "exec", router(r), "sysctl", "-q", "-w", "net.ipv4.ip_forward=1"});
        }
        steps.append({"-n", router(kRouters), "route", "add", "default", "via", kNear.at(kRouters - 1)});
        steps.append({"-n", m_names.last(), "route", "add", "default", "via", kNear.at(kRouters)});
        return steps;
    }

    // After steps(): the hub and wirefilter of the delayed link, their sockets and logs in
    // folder. What went wrong, or empty.
    QString startDelay(const QString& folder)
    {
        if (m_delayedLink <= 0)
            return {};
        for (const char* tool : {"vde_switch", "wirefilter", "setsid"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return QStringLiteral("no %1 (scripts/deps.sh --tests installs vde2)").arg(QLatin1String(tool));
        }
        const int i = m_delayedLink - 1;
        const QString hub = folder + QStringLiteral("/hub");
        const Result started = ip({"netns", "exec", m_names.at(i), "sh", "-c",
                                   QStringLiteral("vde_switch --daemon --hub --tap %1 --sock %2 "
                                                  "--pidfile %2.pid </dev/null >%2.log 2>&1")
                                       .arg(m_links.at(i).first, hub)});
        m_switchPid = waitForPid(hub + QStringLiteral(".pid"));
        if (started.exitCode != 0 || m_switchPid <= 1)
            return QStringLiteral("vde_switch did not start: ") + started.output + started.errors;
        // wirefilter reads commands on its standard input: an open pipe keeps it running; its
        // own session, so the pipe's two processes end together.
        const QString filter = folder + QStringLiteral("/filter");
        const Result filtered =
            ip({"netns", "exec", m_names.at(i + 1), "setsid", "-f", "sh", "-c",
                QStringLiteral("echo $$ >%1.pid; sleep infinity | wirefilter -v %2:tap://%3 -d %4 "
                               ">%1.log 2>&1")
                    .arg(filter, hub, m_links.at(i).second)
                    .arg(m_delayMs)});
        m_filterGroup = waitForPid(filter + QStringLiteral(".pid"));
        if (filtered.exitCode != 0 || m_filterGroup <= 1)
            return QStringLiteral("wirefilter did not start: ") + filtered.output + filtered.errors;
        // Joined once a packet crosses; the first may wait for the wire to connect.
        const Result across =
            ip({"netns", "exec", m_names.at(i + 1), "ping", "-c", "1", "-w", "10", kNear.at(i)});
        return across.exitCode == 0 ? QString()
                                    : QStringLiteral("the delayed link carries nothing: ") +
                                          across.output + across.errors;
    }

private:
    static pid_t waitForPid(const QString& path)
    {
        for (int tries = 0; tries < 50; ++tries) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                const pid_t pid = pid_t(file.readAll().trimmed().toInt());
                if (pid > 1)
                    return pid;
            }
            ::usleep(100 * 1000);
        }
        return 0;
    }

    QStringList m_names; // client, routers 1 to 5, host
    QList<std::pair<QString, QString>> m_links;
    int m_delayedLink = 0;
    int m_delayMs = 0;
    pid_t m_switchPid = 0;
    pid_t m_filterGroup = 0;
    bool m_madeNetnsEtc;
};

// nft rules for the router: it drops kDropPerTen of every ten echo requests, counted per address.
inline QString lossRules(const QString& table)
{
    QString rules = QStringLiteral("table inet %1 {\n"
                                   "  chain input {\n"
                                   "    type filter hook input priority 0; policy accept;\n")
                        .arg(table);
    for (const QString& address : {kGateway, kRemote}) {
        rules +=
            QStringLiteral("    ip daddr %1 icmp type echo-request numgen inc mod 10 < %2 drop\n")
                .arg(address)
                .arg(kDropPerTen);
    }
    return rules + QStringLiteral("  }\n}\n");
}

// nft rules for the router's input: every packet that one of the matches (nft expressions)
// selects is counted and dropped.
inline QString dropRules(const QString& table, const QStringList& matches)
{
    QString rules = QStringLiteral("table inet %1 {\n"
                                   "  chain input {\n"
                                   "    type filter hook input priority 0; policy accept;\n")
                        .arg(table);
    for (const QString& match : matches)
        rules += QStringLiteral("    %1 counter drop\n").arg(match);
    return rules + QStringLiteral("  }\n}\n");
}

// The packets a table's rules counted, in rule order, as `nft list table` shows them.
inline QList<int> countedPackets(const QString& name, const QString& table)
{
    const Result listed =
        ip({QStringLiteral("netns"), QStringLiteral("exec"), name, QStringLiteral("nft"),
            QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"), table});
    static const QRegularExpression counter(QStringLiteral("counter packets (\\d+)"));
    QList<int> counts;
    for (auto it = counter.globalMatch(listed.output); it.hasNext();)
        counts.append(it.next().captured(1).toInt());
    return counts;
}

inline bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace testnet

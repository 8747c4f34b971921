#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// How this machine was connected when a test started: read from the system, nothing looked
// up on the Internet. Parsers are pure functions over captured text, so they are tested on
// fixtures; readLinkContext reads the live system.
struct LinkContext {
    enum class Medium { Unknown, Wired, WiFi };

    QString interface;    // of the default route ("wlp2s0"); empty when unknown
    Medium medium = Medium::Unknown;
    std::optional<double> signalDbm;   // Wi-Fi only, from /proc/net/wireless
    std::optional<double> linkQuality; // Wi-Fi only, as the driver counts it (often of 70)
    QString ssid;         // from "iw dev IFACE link"; empty without iw
    QString bitrate;      // "866.7 MBit/s", as iw prints it; empty without iw
    QString localAddress; // the interface's first IPv4 address, else its first IPv6 one

    // "Wi-Fi (wlp2s0, -67 dBm)", "wired (eth0)", or empty when nothing is known.
    QString describe() const;
    static QString mediumName(Medium medium); // "wired", "Wi-Fi", "unknown"
    static Medium mediumFromName(QStringView name);
};

// A test's circumstances, taken when it starts: how the machine was connected, the two
// targets, the level, and when it ran. Saved beside the outputs as name and value texts.
struct TestContext {
    LinkContext link;
    QString gateway;
    QString remoteHost;
    QString level;    // the level's word ("accurate"), or "N pings every M ms"
    QDateTime started; // UTC
    QDateTime ended;

    bool isEmpty() const { return !started.isValid() && link.interface.isEmpty(); }
    QList<std::pair<QString, QString>> toPairs() const;
    // Unknown names are skipped and unreadable values left empty: a file may come from a
    // newer build.
    static TestContext fromPairs(const QList<std::pair<QString, QString>>& pairs);
    // "Tested 13 Dec 2026 22:25 over Wi-Fi (wlp2s0, -56 dBm), gateway 192.168.1.1", in local
    // time; empty when nothing is known.
    QString describe() const;
};

// The link quality and signal level of iface in /proc/net/wireless; none when the
// interface has no line there (a wired one) or the line cannot be read.
struct WirelessLevels {
    std::optional<double> linkQuality;
    std::optional<double> signalDbm;
};
std::optional<WirelessLevels> parseProcNetWireless(QStringView text, QStringView iface);

// "iw dev IFACE link": the SSID and the transmit bitrate; empty strings when not connected.
struct IwLink {
    QString ssid;
    QString bitrate;
};
IwLink parseIwLink(QStringView text);

// Reads the context of iface (found with "ip route show default" when empty). The sysfs
// and procfs roots can be moved for tests (VANTREL_SYSFS_ROOT, VANTREL_PROCFS_ROOT); iw
// and ip are found on PATH. Each tool runs bounded by timeoutMs.
LinkContext readLinkContext(const QString& iface = {}, int timeoutMs = 2000);

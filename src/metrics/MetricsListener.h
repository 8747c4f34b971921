#pragma once

#include <QString>

#include <memory>

class MonitorMetrics;

class MetricsServer;

// Serves a monitor's metrics over HTTP at /metrics, for Prometheus to scrape, from a thread of
// its own. The page is the monitor's series alone, the ping series first.
//
// Every connection is watched by one event loop (poll), none holds a thread: a client that
// sends its request a byte at a time, or never, waits beside the others, never in front of
// them, so a scrape is answered at once however many slow clients there are. Each has a few
// seconds for its whole request, then it is let go.
class MetricsListener {
public:
    // Loopback only unless asked otherwise. The 9100-9999 range that Prometheus keeps
    // for exporters is full, so the port comes after it (see the README's Monitoring).
    static constexpr char kDefaultAddress[] = "127.0.0.1:10917";

    MetricsListener();
    ~MetricsListener();

    MetricsListener(const MetricsListener&) = delete;
    MetricsListener& operator=(const MetricsListener&) = delete;

    // Listens on "ADDRESS:PORT", an IPv4 address. Empty when it listens; otherwise why not,
    // in words for the user.
    QString listen(const QString& address, const MonitorMetrics& metrics);
    // The port it listens on (useful when asked for port 0).
    int port() const;

    // Leaves the server running until the process ends, for a program about to exit: a
    // scrape that has begun is not cut off, and its thread ends with the process.
    void leaveToProcessEnd();

private:
    std::unique_ptr<MetricsServer> m_server;
};

// Whether text is a usable "ADDRESS:PORT": an IPv4 address and a port from 0 to 65535 (a
// bracketed IPv6 address is refused: the server listens on IPv4 only). Empty when it is;
// otherwise what is wrong.
QString listenAddressProblem(const QString& text);

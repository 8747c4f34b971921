#pragma once

#include <QString>

#include <memory>

class MonitorMetrics;

class CivetServer;
class MetricsPage;

// Serves a monitor's metrics over HTTP at /metrics, for Prometheus to scrape, from the HTTP
// server's own threads. The page is the monitor's series alone: the ping series first, and
// none of the HTTP library's own (its latency summary reads NaN before the first scrape).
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
    // in words for the user. Several workers, each waiting a short time for a request, so
    // idle connections cannot hold up a scrape.
    QString listen(const QString& address, const MonitorMetrics& metrics);
    // The port it listens on (useful when asked for port 0).
    int port() const;

    // Leaves the HTTP server running until the process ends, for a program about to exit:
    // stopping it waits for the server's poll, up to two seconds, and a monitor told to
    // stop must be gone within one. Its threads end with the process.
    void leaveToProcessEnd();

private:
    std::unique_ptr<MetricsPage> m_page;
    std::unique_ptr<CivetServer> m_server;
};

// Whether text is a usable "ADDRESS:PORT": an IPv4 address and a port from 0 to 65535 (a
// bracketed IPv6 address is refused: the HTTP library has no IPv6). Empty when it is;
// otherwise what is wrong.
QString listenAddressProblem(const QString& text);

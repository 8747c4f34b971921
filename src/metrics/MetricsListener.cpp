#include "metrics/MetricsListener.h"

#include "metrics/MonitorMetrics.h"

#include <CivetServer.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <exception>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The HTTP server's workers: a connection holds one from its accept until its request is
// read, so one silent client must not leave a scrape waiting.
constexpr int kWorkers = 8;
// How long a worker waits for a request (and for a client to take the reply): well within
// Prometheus's default scrape timeout of 10 s, and ages for a scrape on any network.
constexpr int kRequestTimeoutMs = 3000;

struct Endpoint {
    QString host;
    int port = 0;
};

// Why binding the endpoint fails, as the system says it; empty when it would bind. The
// HTTP library only says that it could not start.
QString bindError(const Endpoint& endpoint)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // As a listener sets it: a port in TIME_WAIT is no obstacle, one in use is.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const QByteArray host = endpoint.host.toLatin1();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(endpoint.port));
    ::inet_pton(AF_INET, host.constData(), &address.sin_addr);
    const int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    return result == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

std::optional<Endpoint> parseEndpoint(const QString& text, QString* problem)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) {
        *problem = QStringLiteral("'%1' is not ADDRESS:PORT").arg(text);
        return std::nullopt;
    }
    Endpoint endpoint;
    endpoint.host = text.first(colon);
    const QString port = text.mid(colon + 1);
    bool isNumber = false;
    endpoint.port = port.toInt(&isNumber);
    if (!isNumber || endpoint.port < 0 || endpoint.port > 65535 || !port.front().isDigit()) {
        *problem = QStringLiteral("'%1' is not a port number").arg(port);
        return std::nullopt;
    }
    const bool bracketed = endpoint.host.startsWith(u'[') && endpoint.host.endsWith(u']');
    if (bracketed)
        endpoint.host = endpoint.host.mid(1, endpoint.host.size() - 2);
    const QByteArray host = endpoint.host.toLatin1();
    unsigned char bytes[sizeof(in6_addr)];
    if (bracketed && ::inet_pton(AF_INET6, host.constData(), bytes) == 1) {
        // Debian's civetweb is built without IPv6: such a listener never starts.
        *problem = QStringLiteral("the metrics server listens on IPv4 only (the HTTP library "
                                  "has no IPv6); use an IPv4 address, such as 0.0.0.0:%1 for "
                                  "every interface")
                       .arg(port);
        return std::nullopt;
    }
    if (bracketed || ::inet_pton(AF_INET, host.constData(), bytes) != 1) {
        *problem = ::inet_pton(AF_INET6, host.constData(), bytes) == 1
                       ? QStringLiteral("an IPv6 address is written in brackets: [%1]:%2")
                             .arg(endpoint.host, port)
                       : QStringLiteral("'%1' is not an IP address").arg(endpoint.host);
        return std::nullopt;
    }
    return endpoint;
}

} // namespace

// The one page: GET /metrics, the text exposition format.
class MetricsPage : public CivetHandler {
public:
    explicit MetricsPage(const MonitorMetrics& metrics)
        : m_metrics(metrics)
    {
    }

    bool handleGet(CivetServer*, mg_connection* connection) override
    {
        const std::string body = m_metrics.exposition();
        mg_printf(connection,
                  "HTTP/1.1 200 OK\r\n"
                  "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
                  "Content-Length: %zu\r\n"
                  "Connection: close\r\n\r\n",
                  body.size());
        mg_write(connection, body.data(), body.size());
        return true;
    }

private:
    const MonitorMetrics& m_metrics;
};

namespace {

// Servers left to the end of the process: reachable from here, so no leak checker calls
// them lost, and never destroyed. Their page goes with them.
std::vector<std::pair<CivetServer*, MetricsPage*>>& leftServers()
{
    static auto* servers = new std::vector<std::pair<CivetServer*, MetricsPage*>>;
    return *servers;
}

} // namespace

MetricsListener::MetricsListener() = default;

MetricsListener::~MetricsListener()
{
    // The server first: its threads may still be in the page.
    m_server.reset();
}

QString listenAddressProblem(const QString& text)
{
    QString problem;
    parseEndpoint(text, &problem);
    return problem;
}

QString MetricsListener::listen(const QString& address, const MonitorMetrics& metrics)
{
    QString problem;
    const std::optional<Endpoint> endpoint = parseEndpoint(address, &problem);
    if (!endpoint)
        return problem;
    m_server.reset();
    try {
        m_server = std::make_unique<CivetServer>(std::vector<std::string>{
            "listening_ports", address.toStdString(), "num_threads", std::to_string(kWorkers),
            "request_timeout_ms", std::to_string(kRequestTimeoutMs)});
    } catch (const std::exception&) {
        const QString reason = bindError(*endpoint);
        return QStringLiteral("cannot listen on %1: %2")
            .arg(address,
                 reason.isEmpty() ? QStringLiteral("the HTTP server did not start") : reason);
    }
    m_page = std::make_unique<MetricsPage>(metrics);
    m_server->addHandler("/metrics", m_page.get());
    return {};
}

int MetricsListener::port() const
{
    if (!m_server)
        return 0;
    const std::vector<int> ports = m_server->getListeningPorts();
    return ports.empty() ? 0 : ports.front();
}

void MetricsListener::leaveToProcessEnd()
{
    if (m_server)
        leftServers().emplace_back(m_server.release(), m_page.release());
}

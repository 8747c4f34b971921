/*
 * Serves one page, /metrics, over HTTP from a thread of its own, with one poll loop for all
 * connections. MetricsListener::listen() checks the address, opens the listening socket and a wake
 * pipe, and hands both to a MetricsServer, which closes them at its end. Each connection goes from
 * Reading to Writing to Lingering, with a new deadline at each step, and is closed when that
 * passes. The page is built on the server's thread from the MonitorMetrics passed to listen(),
 * which must therefore outlive the server.
 */
#include "metrics/MetricsListener.h"

#include "metrics/MonitorMetrics.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long a client has for its whole request, from its connect: ages for a scrape on any
// network, well within Prometheus's default scrape timeout of 10 s.
constexpr auto kRequestTime = std::chrono::milliseconds(3000);
// How long a client has to take the reply.
constexpr auto kReplyTime = std::chrono::milliseconds(10000);
// After the reply, what the client still sends (a pipelined request) is read and dropped for
// this long: closing with bytes unread would reset the connection, and the reply with it.
constexpr auto kLingerTime = std::chrono::milliseconds(2000);
// The request line and headers; a scrape's are a few hundred bytes.
constexpr std::size_t kMaxRequestBytes = 16 * 1024;
// Connections open at once; beyond it, the one that has waited longest for its request goes.
constexpr std::size_t kMaxClients = 256;
// Reads of one client in a row, so that one that floods cannot hold the loop.
constexpr int kReadsInARow = 8;

struct Endpoint {
    QString host;
    int port = 0;
};

// A listening socket on the endpoint, or -1 with why not as the system says it.
int listenOn(const Endpoint& endpoint, QString* problem)
{
    // Non-blocking, because acceptAll() calls accept4 until nothing is waiting; a blocking socket
    // would hold the whole loop there.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // A port in TIME_WAIT is no obstacle, one in use is.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // parseEndpoint() has already accepted this text as IPv4, so the result of inet_pton below
    // needs no check.
    const QByteArray host = endpoint.host.toLatin1();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(endpoint.port));
    ::inet_pton(AF_INET, host.constData(), &address.sin_addr);
    // The message is made from errno before the socket is closed, since close may change errno.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<Endpoint> parseEndpoint(const QString& text, QString* problem)
{
    // The last colon divides host from port, as an IPv6 host has colons of its own: "[::1]:9100"
    // gives "[::1]" and "9100".
    const qsizetype colon = text.lastIndexOf(u':');
    // No colon gives -1 and an empty host gives 0; both are refused.
    if (colon <= 0) {
        *problem = QStringLiteral("'%1' is not ADDRESS:PORT").arg(text);
        return std::nullopt;
    }
    Endpoint endpoint;
    endpoint.host = text.first(colon);
    const QString port = text.mid(colon + 1);
    bool isNumber = false;
    endpoint.port = port.toInt(&isNumber);
    // toInt() also takes a sign or spaces around the number, so the first character must be a
    // digit. An empty port fails isNumber first, so front() is not reached on an empty text. Port
    // 0 is allowed: the system then picks a free one, which port() reports.
    if (!isNumber || endpoint.port < 0 || endpoint.port > 65535 || !port.front().isDigit()) {
        *problem = QStringLiteral("'%1' is not a port number").arg(port);
        return std::nullopt;
    }
    const bool bracketed = endpoint.host.startsWith(u'[') && endpoint.host.endsWith(u']');
    if (bracketed)
        endpoint.host = endpoint.host.mid(1, endpoint.host.size() - 2);
    const QByteArray host = endpoint.host.toLatin1();
    // Sized for IPv6, so it has room for the four bytes of an IPv4 address too. Only whether
    // inet_pton succeeds matters; the bytes are not used.
    unsigned char bytes[sizeof(in6_addr)];
    if (bracketed && ::inet_pton(AF_INET6, host.constData(), bytes) == 1) {
        *problem = QStringLiteral("the metrics server listens on IPv4 only; use an IPv4 "
                                  "address, such as 0.0.0.0:%1 for every interface")
                       .arg(port);
        return std::nullopt;
    }
    // Brackets belong to IPv6 alone, so anything in them that got this far is refused, even a
    // valid IPv4 address.
    if (bracketed || ::inet_pton(AF_INET, host.constData(), bytes) != 1) {
        *problem = ::inet_pton(AF_INET6, host.constData(), bytes) == 1
                       ? QStringLiteral("an IPv6 address is written in brackets: [%1]:%2")
                             .arg(endpoint.host, port)
                       : QStringLiteral("'%1' is not an IP address").arg(endpoint.host);
        return std::nullopt;
    }
    return endpoint;
}

// A reply of the server's own: a status and its words as the body.
std::string statusReply(int code, std::string_view words, std::string_view extraHeaders = {})
{
    const std::string body = std::to_string(code) + ' ' + std::string(words) + '\n';
    return "HTTP/1.1 " + std::to_string(code) + ' ' + std::string(words) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + std::string(extraHeaders) +
           "Connection: close\r\n\r\n" + body;
}

// Where the request's headers end (past the empty line), or npos while they go on.
std::size_t headEnd(const std::string& received)
{
    // The position is just past the empty line: "GET / HTTP/1.0" followed by two bare newlines has
    // them at 14 and gives 16. Bare newlines are taken for clients that leave out the carriage
    // returns.
    if (const std::size_t end = received.find("\r\n\r\n"); end != std::string::npos)
        return end + 4;
    if (const std::size_t end = received.find("\n\n"); end != std::string::npos)
        return end + 2;
    return std::string::npos;
}

} // namespace

// Owns the listening socket, both ends of the wake pipe and the thread that runs the loop. Other
// threads only construct it, ask port() or destroy it; the clients live on the loop's own stack
// and need no lock.
class MetricsServer {
public:
    // Takes the listening socket.
    MetricsServer(int listening, int wakeRead, int wakeWrite, const MonitorMetrics& metrics)
        : m_listening(listening)
        , m_wakeRead(wakeRead)
        , m_wakeWrite(wakeWrite)
        , m_metrics(metrics)
        , m_thread([this] { run(); })
    {
    }

    ~MetricsServer()
    {
        // The value of the byte does not matter: run() leaves its loop as soon as the pipe has
        // anything to read.
        const char stop = 0;
        while (::write(m_wakeWrite, &stop, 1) < 0 && errno == EINTR) {
        }
        // The loop polls these descriptors until it ends, so the thread must be joined before they
        // are closed.
        m_thread.join();
        ::close(m_listening);
        ::close(m_wakeRead);
        ::close(m_wakeWrite);
    }

    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    int port() const
    {
        // Asks the socket rather than keeping the number given, so an endpoint with port 0 yields
        // the port really bound.
        sockaddr_in address{};
        socklen_t size = sizeof address;
        if (::getsockname(m_listening, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return 0;
        return ntohs(address.sin_port);
    }

private:
    // One connection. received grows while Reading, reply and sent matter while Writing, and
    // deadline is the end of the present state, not of the connection.
    struct Client {
        enum class State { Reading, Writing, Lingering };
        int fd = -1;
        State state = State::Reading;
        std::string received;
        std::string reply;
        std::size_t sent = 0;
        Clock::time_point deadline;
    };

    // Closes the connection but leaves its entry in the vector with fd -1. Removing it at once
    // would shift the entries that run() matches by index; run() erases it at the start of its
    // next round.
    static void letGo(Client& client)
    {
        if (client.fd >= 0)
            ::close(client.fd);
        client.fd = -1;
    }

    // Each round drops what is overdue, polls, serves the clients that are ready and only then
    // accepts new ones. watched[0] is the wake pipe, watched[1] the listener, and watched[i + 2]
    // belongs to clients[i], so clients must keep its order and size from the filling of watched
    // until the clients are served.
    void run()
    {
        std::vector<Client> clients;
        std::vector<pollfd> watched;
        Clock::time_point acceptAgain;
        for (;;) {
            const Clock::time_point now = Clock::now();
            for (Client& client : clients) {
                if (client.fd >= 0 && now >= client.deadline)
                    letGo(client);
            }
            std::erase_if(clients, [](const Client& client) { return client.fd < 0; });

            watched.clear();
            watched.push_back({m_wakeRead, POLLIN, 0});
            // Out of descriptors, the listener waits a moment rather than spin.
            const bool accepting = now >= acceptAgain;
            // poll ignores an entry with descriptor -1. The entry stays in place so that the
            // clients still begin at index 2.
            watched.push_back({accepting ? m_listening : -1, POLLIN, 0});
            Clock::time_point next = now + std::chrono::seconds(1);
            if (!accepting)
                next = std::min(next, acceptAgain);
            for (const Client& client : clients) {
                const short events = client.state == Client::State::Writing ? POLLOUT : POLLIN;
                watched.push_back({client.fd, events, 0});
                next = std::min(next, client.deadline);
            }
            // The cast cuts off fractions, so one is added: with 2.7 ms left the wait is 3 ms.
            // Without it the loop would wake just before a deadline and spin through waits of 0 ms
            // until it passed.
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
            if (::poll(watched.data(), nfds_t(watched.size()), int(std::max<long long>(wait, 0))) <
                0) {
                // After a signal the loop just goes round again; any other failure could repeat at
                // once, so it pauses 100 ms first.
                if (errno != EINTR)
                    ::poll(nullptr, 0, 100);
                continue;
            }
            if (watched[0].revents != 0)
                break;
            for (std::size_t i = 0; i < clients.size(); ++i) {
                // Errors and hang-ups are reported without being asked for. They go to read() or
                // write() too, whose system call then fails or finds the end and lets the client
                // go.
                if (watched[i + 2].revents == 0)
                    continue;
                Client& client = clients[i];
                if (client.state == Client::State::Writing)
                    write(client);
                else
                    read(client);
            }
            // Comes after the clients are served, because acceptAll() appends to the vector and
            // watched has no entries for the new ones; they are polled from the next round on.
            if (accepting && (watched[1].revents & POLLIN) && !acceptAll(clients))
                acceptAgain = Clock::now() + std::chrono::milliseconds(100);
        }
        for (Client& client : clients)
            letGo(client);
    }

    // False when out of descriptors with no one to let go.
    bool acceptAll(std::vector<Client>& clients)
    {
        // At most 64 tries in one go, retries included, so that a rush of connections cannot
        // starve the clients. What is left in the queue makes the next poll return at once.
        for (int round = 0; round < 64; ++round) {
            const int fd = ::accept4(m_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                // The connection stays in the queue when no descriptor is free, and poll would
                // report it again and again. Letting a client go frees a descriptor for another
                // try; otherwise false makes run() leave the listener alone for 100 ms.
                if (errno == EMFILE || errno == ENFILE) {
                    if (letGoTheLongestWaiting(clients))
                        continue;
                    return false;
                }
                return true;
            }
            // Counts open descriptors rather than entries, since clients let go during this call
            // stay in the vector until the next round.
            const auto open = std::count_if(clients.cbegin(), clients.cend(),
                                            [](const Client& client) { return client.fd >= 0; });
            // With 256 open, one that is still Reading makes room. If all are being answered or
            // lingering, the new connection is the one closed.
            if (std::size_t(open) >= kMaxClients && !letGoTheLongestWaiting(clients)) {
                ::close(fd);
                continue;
            }
            Client client;
            client.fd = fd;
            client.deadline = Clock::now() + kRequestTime;
            clients.push_back(std::move(client));
        }
        return true;
    }

    // The client still sending its request that came first: a scrape sends its request at
    // once, so what has waited longest is the likeliest to be stuck.
    static bool letGoTheLongestWaiting(std::vector<Client>& clients)
    {
        Client* oldest = nullptr;
        for (Client& client : clients) {
            // Every Reading client got its deadline at accept, the same 3 s ahead, so the earliest
            // deadline marks the one accepted first. Clients being answered are not candidates.
            if (client.fd >= 0 && client.state == Client::State::Reading &&
                (!oldest || client.deadline < oldest->deadline))
                oldest = &client;
        }
        if (!oldest)
            return false;
        letGo(*oldest);
        return true;
    }

    // Serves both Reading and Lingering. It may return with data still unread after eight rounds
    // of 4096 bytes, 32 KiB; poll then reports the client again.
    void read(Client& client)
    {
        char buffer[4096];
        for (int round = 0; round < kReadsInARow; ++round) {
            const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // 0 means the client has closed its side. While Reading, that is before its headers
            // were complete, so it gets no reply; while Lingering, it is the normal end.
            if (got <= 0) {
                letGo(client);
                return;
            }
            if (client.state == Client::State::Lingering)
                continue;
            client.received.append(buffer, std::size_t(got));
            const std::size_t end = headEnd(client.received);
            // The size counts only while the end is missing: headers that end within the last
            // piece read are answered even if that piece takes them past 16 KiB.
            if (end == std::string::npos && client.received.size() < kMaxRequestBytes)
                continue;
            // reply() works on a view into received, so received may be emptied only after it
            // returns.
            client.reply = end == std::string::npos
                               ? statusReply(431, "Request Header Fields Too Large")
                               : reply(std::string_view(client.received).substr(0, end));
            client.received = std::string();
            client.state = Client::State::Writing;
            client.deadline = Clock::now() + kReplyTime;
            // Tried at once, as a short reply usually fits the socket's buffer and needs no
            // further poll.
            write(client);
            return;
        }
    }

    // Sends as much as the socket takes. When it is full, the state stays Writing and the next
    // POLLOUT goes on from sent. The deadline set in read() covers the whole reply and is not
    // renewed by progress. Once all is sent, only the sending side is shut: the client sees the
    // end of the reply while what it still sends can be read.
    void write(Client& client)
    {
        while (client.sent < client.reply.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; a SIGPIPE would by
            // default end the whole process.
            const ssize_t sent = ::send(client.fd, client.reply.data() + client.sent,
                                        client.reply.size() - client.sent, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (sent <= 0) {
                letGo(client);
                return;
            }
            client.sent += std::size_t(sent);
        }
        ::shutdown(client.fd, SHUT_WR);
        client.reply = std::string();
        client.state = Client::State::Lingering;
        client.deadline = Clock::now() + kLingerTime;
    }

    // The one page: GET (or HEAD) /metrics, the text exposition format; nothing else.
    std::string reply(std::string_view head) const
    {
        const std::string_view line = head.substr(0, head.find_first_of("\r\n"));
        const std::size_t first = line.find(' ');
        // Exactly two spaces are wanted. "GET /metrics HTTP/1.1" has them at 3 and 12, which makes
        // the target the 8 characters from position 4. With no first space, second is npos as
        // well, and one test covers both.
        const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
            return statusReply(400, "Bad Request");
        const std::string_view method = line.substr(0, first);
        const std::string_view target = line.substr(first + 1, second - first - 1);
        const std::string_view version = line.substr(second + 1);
        // The checks run in the order version, method, target, so a POST to an unknown path is
        // answered 405, not 404.
        if (!version.starts_with("HTTP/"))
            return statusReply(400, "Bad Request");
        if (version != "HTTP/1.0" && version != "HTTP/1.1")
            return statusReply(505, "HTTP Version Not Supported");
        const bool headOnly = method == "HEAD";
        if (method != "GET" && !headOnly)
            return statusReply(405, "Method Not Allowed", "Allow: GET, HEAD\r\n");
        // A query is ignored: "/metrics?x=1" is cut at 8. Without a '?', find gives npos and the
        // whole target is compared.
        if (target.substr(0, target.find('?')) != "/metrics")
            return statusReply(404, "Not Found");
        const std::string body = m_metrics.exposition();
        std::string reply = "HTTP/1.1 200 OK\r\n"
                            "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
                            "Content-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        // HEAD gets the same headers, with the length of the body that GET would send.
        if (!headOnly)
            reply += body;
        return reply;
    }

    const int m_listening;
    const int m_wakeRead;
    const int m_wakeWrite;
    // Held by reference and read on the server's thread for as long as the loop runs.
    const MonitorMetrics& m_metrics;
    std::thread m_thread; // last: it starts once all else is set
};

namespace {

// Servers left to the end of the process: reachable from here, so no leak checker calls
// them lost, and never destroyed.
std::vector<MetricsServer*>& leftServers()
{
    // Allocated and not deleted, so that no destructor runs on the list at exit.
    static auto* servers = new std::vector<MetricsServer*>;
    return *servers;
}

} // namespace

MetricsListener::MetricsListener() = default;

// Destroying m_server needs the complete MetricsServer, hence a definition here. It stops and
// joins the thread, unless leaveToProcessEnd() has given the server away.
MetricsListener::~MetricsListener() = default;

QString listenAddressProblem(const QString& text)
{
    // Checks only the form of the address and opens no socket, so a port already in use is not
    // noticed here.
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
    // The old server goes only once the new address has been read, so a malformed one leaves it
    // running. It must go before listenOn(), or listening again on the same port would find it in
    // use. If that then fails, no server is left and port() gives 0.
    m_server.reset();
    const int listening = listenOn(*endpoint, &problem);
    int wake[2] = {-1, -1};
    if (listening >= 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        ::close(listening);
    }
    // An empty problem is the sign that both the socket and the pipe exist; from here the new
    // server owns all three descriptors.
    if (!problem.isEmpty())
        return QStringLiteral("cannot listen on %1: %2").arg(address, problem);
    m_server = std::make_unique<MetricsServer>(listening, wake[0], wake[1], metrics);
    return {};
}

int MetricsListener::port() const
{
    return m_server ? m_server->port() : 0;
}

void MetricsListener::leaveToProcessEnd()
{
    // The server's thread goes on serving, so the metrics it refers to must live until the process
    // ends. m_server is null afterwards: port() gives 0, and another listen() starts a second
    // server beside this one.
    if (m_server)
        leftServers().push_back(m_server.release());
}

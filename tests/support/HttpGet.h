#pragma once

// A plain HTTP/1.0 GET over a TCP socket to a loopback or namespace address, for tests
// that read metrics or ask a Prometheus server: no library, nothing that could resolve a
// name. The body, or nothing when the server cannot be reached or does not answer 200.

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

inline std::optional<QByteArray> httpGet(const QString& ipv4, int port, const QByteArray& target,
                                         int timeoutMs = 5000)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    if (::inet_pton(AF_INET, ipv4.toLatin1().constData(), &address.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: " + ipv4.toLatin1() + "\r\n\r\n";
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray response;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        response.append(buffer, got);
    }
    ::close(fd);
    const qsizetype bodyAt = response.indexOf("\r\n\r\n");
    if (!response.startsWith("HTTP/1.") || bodyAt < 0 || response.mid(9, 3) != "200")
        return std::nullopt;
    return response.mid(bodyAt + 4);
}

// Percent-encodes a query parameter's value.
inline QByteArray queryValue(const QString& value)
{
    return value.toUtf8().toPercentEncoding();
}

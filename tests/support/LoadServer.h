// A web server for the test under load, started by a test or benchmark itself: nginx with
// its own configuration and files in a folder of the caller's, serving a responsiveness
// configuration document, a large download (a sparse file: no disk used) and an upload
// address that reads and discards what it gets. Beside them, for servers that fail the load:
// /refuse answers 500 to everything, /trickle sends one byte a second.

#pragma once

#include "HttpGet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <poll.h>

namespace loadserver {

// Reserved for testing: no real name server knows it.
inline const QString kServerName = QStringLiteral("load.test");
inline constexpr qint64 kLargeFileBytes = qint64(4) << 30;
inline constexpr int kStartMs = 10000;

// A loopback port free a moment ago, for a server to listen on; 0 when none was found.
inline int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// A server that never answers: it listens on loopback and accepts nothing, so connections
// open (the system completes them) and requests are taken into its buffers, but no byte
// comes back and nothing is read.
class SilentServer {
public:
    SilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 64) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // 0 when it could not listen.
    int port() const { return m_port; }
    // Whether a connection waits to be accepted: a client has called.
    bool hasCaller() const
    {
        pollfd waiting{m_fd, POLLIN, 0};
        return m_fd >= 0 && ::poll(&waiting, 1, 0) == 1;
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

inline QString configUrl()
{
    return QStringLiteral("http://%1/.well-known/nq").arg(kServerName);
}

inline QString largeUrl()
{
    return QStringLiteral("http://%1/large").arg(kServerName);
}

inline QString nginxConfig(const QString& root, const QString& address, int port = 80)
{
    // Run as root in its namespace so it reads the caller's own folder; no logs but errors.
    return QStringLiteral(
               "user root;\n"
               "worker_processes 1;\n"
               "daemon off;\n"
               "pid %1/nginx.pid;\n"
               "error_log %1/error.log;\n"
               "events { worker_connections 256; }\n"
               "http {\n"
               "  access_log off;\n"
               "  client_body_temp_path %1/temp;\n"
               "  proxy_temp_path %1/temp;\n"
               "  fastcgi_temp_path %1/temp;\n"
               "  uwsgi_temp_path %1/temp;\n"
               "  scgi_temp_path %1/temp;\n"
               "  sendfile on;\n"
               "  server {\n"
               "    listen %2:%3;\n"
               "    root %1/www;\n"
               "    location = /.well-known/nq { default_type application/json; }\n"
               // Uploads are read and thrown away; the answer comes at once.
               "    location = /upload { client_max_body_size 0; return 200 \"ok\\n\"; }\n"
               "    location = /refuse { return 500; }\n"
               "    location = /trickle { limit_rate 1; }\n"
               "  }\n"
               "}\n")
        .arg(root, address)
        .arg(port);
}

// host: the server's name, or address:port.
inline QString nqDocument(const QString& host = kServerName)
{
    return QStringLiteral("{\"version\": 1, \"urls\": {"
                          "\"large_https_download_url\": \"http://%1/large\", "
                          "\"https_upload_url\": \"http://%1/upload\", "
                          "\"small_https_download_url\": \"http://%1/small\"}}\n")
        .arg(host);
}

inline bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size();
}

// The server's files under root: the configuration document naming host, a large sparse
// download, a small one. False when one cannot be made.
inline bool makeFiles(const QString& root, const QString& host)
{
    if (!QDir(root).mkpath(QStringLiteral("www/.well-known")) ||
        !QDir(root).mkpath(QStringLiteral("temp")))
        return false;
    QFile large(root + QStringLiteral("/www/large"));
    if (!large.open(QIODevice::WriteOnly) || !large.resize(kLargeFileBytes))
        return false;
    large.close();
    QFile trickle(root + QStringLiteral("/www/trickle"));
    if (!trickle.open(QIODevice::WriteOnly) || !trickle.resize(1 << 20))
        return false;
    trickle.close();
    return writeText(root + QStringLiteral("/www/small"), QStringLiteral("x")) &&
           writeText(root + QStringLiteral("/www/.well-known/nq"), nqDocument(host));
}

// Starts nginx on 127.0.0.1:port, for tests that need a server but no namespace (the
// window's): the configuration document names that address. What went wrong, or empty.
inline QString startOnLoopback(QProcess& server, const QString& root, int port)
{
    const QString loopback = QStringLiteral("127.0.0.1");
    if (!makeFiles(root, QStringLiteral("%1:%2").arg(loopback).arg(port)) ||
        !writeText(root + QStringLiteral("/nginx.conf"), nginxConfig(root, loopback, port)))
        return QStringLiteral("cannot write the server's files");
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStandardPaths::findExecutable(QStringLiteral("nginx")),
                 {"-c", root + QStringLiteral("/nginx.conf"), "-p", root});
    if (!server.waitForStarted())
        return QStringLiteral("nginx did not start: ") + server.errorString();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kStartMs) {
        const std::optional<QByteArray> body = httpGet(loopback, port, "/.well-known/nq", 1000);
        if (body && body->contains("urls"))
            return {};
        if (server.state() == QProcess::NotRunning)
            return QStringLiteral("nginx ended: ") + QString::fromUtf8(server.readAll());
        QThread::msleep(100);
    }
    return QStringLiteral("nginx did not answer in time: ") + QString::fromUtf8(server.readAll());
}

// Starts nginx in the namespace server, listening on address, with its files under root;
// waits until it answers from the namespace client. What went wrong, or empty.
inline QString start(QProcess& server, const QString& root, const QString& serverNamespace,
                     const QString& address, const QString& clientNamespace)
{
    const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (!makeFiles(root, kServerName) ||
        !writeText(root + QStringLiteral("/nginx.conf"), nginxConfig(root, address)))
        return QStringLiteral("cannot write the server's files");
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(ip, {"netns", "exec", serverNamespace,
                      QStandardPaths::findExecutable(QStringLiteral("nginx")), "-c",
                      root + QStringLiteral("/nginx.conf"), "-p", root});
    if (!server.waitForStarted())
        return QStringLiteral("nginx did not start: ") + server.errorString();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kStartMs) {
        QProcess probe;
        probe.start(
            ip, {"netns", "exec", clientNamespace, "curl", "-sf", "--max-time", "2", configUrl()});
        if (probe.waitForFinished(5000) && probe.exitCode() == 0 &&
            probe.readAllStandardOutput().contains("urls"))
            return {};
        if (server.state() == QProcess::NotRunning)
            return QStringLiteral("nginx ended: ") + QString::fromUtf8(server.readAll());
        QThread::msleep(100);
    }
    return QStringLiteral("nginx did not answer in time: ") + QString::fromUtf8(server.readAll());
}

} // namespace loadserver

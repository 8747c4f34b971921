// A web server for the test under load, started by a test or benchmark itself: nginx with
// its own configuration and files in a folder of the caller's, serving a responsiveness
// configuration document, a large download (a sparse file: no disk used) and an upload
// address that reads and discards what it gets. Beside them, for servers that fail the load:
// /refuse answers 500 to everything, /trickle sends one byte a second; for probes that get
// no small object: /moved redirects to a closed port, /empty answers 204.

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

// Plain http, or https with HTTP/2 under a certificate of the test's own authority.
enum class Scheme { Http, Https };

inline QString schemeWord(Scheme scheme)
{
    return scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http");
}

inline QString configUrl(Scheme scheme = Scheme::Http)
{
    return QStringLiteral("%1://%2/.well-known/nq").arg(schemeWord(scheme), kServerName);
}

inline QString largeUrl()
{
    return QStringLiteral("http://%1/large").arg(kServerName);
}

#ifdef VANTREL_README
inline QString readmePath()
{
    return QStringLiteral(VANTREL_README);
}
#else
inline QString readmePath()
{
    return {};
}
#endif

// The README's nginx example of an https server, as a reader copies it: the indented block
// from its "server {" that hands uploads to the sink. Only the places are the test's own:
// its address, its certificates, its files and the sink's socket under root. Each of them
// must be in the example as often as the README writes it, so a changed example fails here
// instead of going untested. Empty, with error set, when it cannot be had.
inline QString readmeNginxExample(const QString& root, const QString& address, int port,
                                  QString* error)
{
    QFile file(readmePath());
    if (readmePath().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the README cannot be read: ") + readmePath();
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QStringList block;
    for (qsizetype i = 0; i < lines.size() && block.isEmpty(); ++i) {
        if (lines.at(i) != QStringLiteral("    server {"))
            continue;
        QStringList candidate;
        for (qsizetype j = i; j < lines.size() && lines.at(j).startsWith(QStringLiteral("    "));
             ++j)
            candidate.append(lines.at(j).mid(4));
        if (candidate.join(u'\n').contains(QStringLiteral("nq-sink")))
            block = candidate;
    }
    if (block.isEmpty()) {
        *error = QStringLiteral("the README has no nginx example with an upload sink");
        return {};
    }
    QString text = block.join(u'\n') + u'\n';
    const struct {
        QString from;
        QString to;
        int times;
    } places[] = {
        {QStringLiteral("listen 443 ssl http2;"),
         QStringLiteral("listen %1:%2 ssl http2;").arg(address).arg(port), 1},
        {QStringLiteral("/etc/ssl/nq/"), root + u'/', 2},
        {QStringLiteral("root /srv/nq;"), QStringLiteral("root %1/www;").arg(root), 1},
        {QStringLiteral("unix:/run/nq-sink.socket"), QStringLiteral("unix:%1/sink.socket").arg(root),
         2},
    };
    for (const auto& place : places) {
        const qsizetype found = text.count(place.from);
        if (found != place.times) {
            *error = QStringLiteral("the README's nginx example has \"%1\" %2 times, not %3: "
                                    "update the test with it")
                         .arg(place.from)
                         .arg(found)
                         .arg(place.times);
            return {};
        }
        text.replace(place.from, place.to);
    }
    return text;
}

// Over plain http a server of the test's own with pages that fail the load; over https the
// README's example itself. Empty, with error set, when the example cannot be had.
inline QString nginxConfig(const QString& root, const QString& address, int port = 80,
                           Scheme scheme = Scheme::Http, QString* error = nullptr)
{
    QString servers;
    if (scheme == Scheme::Https) {
        // HTTP/2 over TLS as responsiveness servers speak it, with the README's small
        // buffers, and uploads read to their end by handing them to a sink.
        QString problem;
        servers = readmeNginxExample(root, address, port, &problem);
        if (servers.isEmpty()) {
            if (error)
                *error = problem;
            return {};
        }
    } else {
        // Uploads are read and thrown away; over HTTP/1.1 the answer comes at once.
        servers = QStringLiteral(
                      "  server {\n"
                      "    listen %1:%2;\n"
                      "    root %3/www;\n"
                      "    location = /.well-known/nq { default_type application/json; }\n"
                      "    location = /upload { client_max_body_size 0; return 200 \"ok\\n\"; }\n"
                      "    location = /refuse { return 500; }\n"
                      "    location = /trickle { limit_rate 1; }\n"
                      // Small objects that are none: a redirect to a closed port, an empty answer.
                      "    location = /moved { return 302 http://127.0.0.1:9/small; }\n"
                      "    location = /empty { return 204; }\n"
                      "  }\n")
                      .arg(address)
                      .arg(port)
                      .arg(root);
    }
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
               "%2"
               "}\n")
        .arg(root, servers);
}

// host: the server's name, or address:port. Plain http servers publish the older keys, https
// ones the current: both spellings stay in use.
inline QString nqDocument(const QString& host = kServerName, Scheme scheme = Scheme::Http)
{
    if (scheme == Scheme::Https)
        return QStringLiteral("{\"version\": 1, \"urls\": {"
                              "\"large_download_url\": \"https://%1/large\", "
                              "\"upload_url\": \"https://%1/upload\", "
                              "\"small_download_url\": \"https://%1/small\"}}\n")
            .arg(host);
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

// An authority of the test's own (root/ca.pem) and a certificate it signed for kServerName
// and 127.0.0.1 (root/server.pem, root/server.key), valid for two days; what went wrong, or
// empty.
inline QString makeCertificates(const QString& root)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return QStringLiteral("no openssl (scripts/deps.sh --tests installs it)");
    const QString extensions = root + QStringLiteral("/server.ext");
    // Loopback's address too, for a server a test starts there.
    if (!writeText(extensions, QStringLiteral("subjectAltName=DNS:%1,IP:127.0.0.1\n"
                                              "basicConstraints=CA:FALSE\n"
                                              "extendedKeyUsage=serverAuth\n")
                                   .arg(kServerName)))
        return QStringLiteral("cannot write ") + extensions;
    const QString dir = root + u'/';
    const QList<QStringList> steps = {
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
         "-days", "2", "-subj", "/CN=Vantrel test authority", "-keyout", dir + "ca.key", "-out",
         dir + "ca.pem", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"},
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj",
         "/CN=" + kServerName, "-keyout", dir + "server.key", "-out", dir + "server.csr"},
        {"x509", "-req", "-in", dir + "server.csr", "-CA", dir + "ca.pem", "-CAkey",
         dir + "ca.key", "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out",
         dir + "server.pem"}};
    for (const QStringList& step : steps) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(openssl, step);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return QStringLiteral("openssl %1: %2").arg(step.first(),
                                                        QString::fromUtf8(process.readAll()));
    }
    return {};
}

// The server's files under root: the configuration document naming host, a large sparse
// download, a small one. False when one cannot be made.
inline bool makeFiles(const QString& root, const QString& host, Scheme scheme = Scheme::Http)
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
           writeText(root + QStringLiteral("/www/.well-known/nq"), nqDocument(host, scheme));
}

// Starts nginx on 127.0.0.1:port, for tests that need a server but no namespace (the
// window's): the configuration document names that address. Over https the certificates are
// made first (root/ca.pem is the authority to trust). What went wrong, or empty.
inline QString startOnLoopback(QProcess& server, const QString& root, int port,
                               Scheme scheme = Scheme::Http)
{
    const QString loopback = QStringLiteral("127.0.0.1");
    if (scheme == Scheme::Https) {
        if (!QDir().mkpath(root))
            return QStringLiteral("cannot make ") + root;
        if (const QString failure = makeCertificates(root); !failure.isEmpty())
            return failure;
    }
    QString problem;
    const QString config = nginxConfig(root, loopback, port, scheme, &problem);
    if (config.isEmpty())
        return problem;
    if (!makeFiles(root, QStringLiteral("%1:%2").arg(loopback).arg(port), scheme) ||
        !writeText(root + QStringLiteral("/nginx.conf"), config))
        return QStringLiteral("cannot write the server's files");
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStandardPaths::findExecutable(QStringLiteral("nginx")),
                 {"-c", root + QStringLiteral("/nginx.conf"), "-p", root});
    if (!server.waitForStarted())
        return QStringLiteral("nginx did not start: ") + server.errorString();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kStartMs) {
        bool answers = false;
        if (scheme == Scheme::Https) {
            QProcess probe;
            probe.start(QStandardPaths::findExecutable(QStringLiteral("curl")),
                        {"-sf", "--max-time", "2", "--cacert", root + QStringLiteral("/ca.pem"),
                         QStringLiteral("https://%1:%2/.well-known/nq").arg(loopback).arg(port)});
            answers = probe.waitForFinished(5000) && probe.exitCode() == 0 &&
                      probe.readAllStandardOutput().contains("urls");
        } else {
            const std::optional<QByteArray> body = httpGet(loopback, port, "/.well-known/nq", 1000);
            answers = body && body->contains("urls");
        }
        if (answers)
            return {};
        if (server.state() == QProcess::NotRunning)
            return QStringLiteral("nginx ended: ") + QString::fromUtf8(server.readAll());
        QThread::msleep(100);
    }
    return QStringLiteral("nginx did not answer in time: ") + QString::fromUtf8(server.readAll());
}

// Starts nginx in the namespace server, listening on address, with its files under root;
// waits until it answers from the namespace client. Over https the certificates are made
// first and the client trusts root/ca.pem. What went wrong, or empty.
inline QString start(QProcess& server, const QString& root, const QString& serverNamespace,
                     const QString& address, const QString& clientNamespace,
                     Scheme scheme = Scheme::Http)
{
    const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (scheme == Scheme::Https) {
        if (const QString failure = makeCertificates(root); !failure.isEmpty())
            return failure;
        // As a responsiveness server is set up: little unsent data waits in its sockets, so
        // a self probe's answer queues behind what is in flight, not behind the whole send
        // buffer of the download. A setting of the server's namespace alone.
        QProcess setting;
        setting.setProcessChannelMode(QProcess::MergedChannels);
        setting.start(ip, {"netns", "exec", serverNamespace, "sh", "-c",
                           "echo 16384 > /proc/sys/net/ipv4/tcp_notsent_lowat"});
        if (!setting.waitForFinished(10000) || setting.exitCode() != 0)
            return QStringLiteral("tcp_notsent_lowat: ") + QString::fromUtf8(setting.readAll());
    }
    QString problem;
    const QString config =
        nginxConfig(root, address, scheme == Scheme::Https ? 443 : 80, scheme, &problem);
    if (config.isEmpty())
        return problem;
    if (!makeFiles(root, kServerName, scheme) ||
        !writeText(root + QStringLiteral("/nginx.conf"), config))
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
        probe.start(ip, {"netns", "exec", clientNamespace, "curl", "-sf", "--max-time", "2",
                         "--cacert", root + QStringLiteral("/ca.pem"), configUrl(scheme)});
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

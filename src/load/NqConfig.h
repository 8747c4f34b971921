#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <optional>

// The addresses a responsiveness server publishes in its configuration document (the
// JSON served at /.well-known/nq): where to download from and where to upload to.
struct NqServer {
    QUrl largeDownload;
    QUrl upload;
    QUrl smallDownload; // optional; empty when the document has none
    // Optional: the host the test connects to for every address above, while the addresses'
    // own host names the server (in TLS and the Host header). Empty when not given.
    QString testEndpoint;
};

struct NqParseResult {
    std::optional<NqServer> server;
    QString error; // why the document is unusable; empty with a server
};

namespace NqConfig {

// Documents larger than this are refused unread: a real one is a few hundred bytes.
inline constexpr qsizetype kMaxDocumentBytes = 64 * 1024;

// Reads a configuration document. Pure: bytes in, addresses or a reason out. Only absolute
// http and https addresses with a host are taken. Both spellings of the keys are read: the
// current ones (large_download_url, small_download_url, upload_url) and the older ones
// (large_https_download_url, small_https_download_url, https_upload_url); the current one
// wins when a document gives both. "version", when given, must be 1. Keys not known are
// ignored.
NqParseResult parse(QByteArrayView document);

// Whether an address may be loaded: absolute http or https with a host.
bool isLoadAddress(const QUrl& url);

// Whether text names a host to connect to: a DNS name, an IPv4 address or an IPv6 address in
// brackets, nothing more (no scheme, port, path or space).
bool isHostName(const QString& text);

} // namespace NqConfig

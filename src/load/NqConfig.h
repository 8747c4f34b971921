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
};

struct NqParseResult {
    std::optional<NqServer> server;
    QString error; // why the document is unusable; empty with a server
};

namespace NqConfig {

// Documents larger than this are refused unread: a real one is a few hundred bytes.
inline constexpr qsizetype kMaxDocumentBytes = 64 * 1024;

// Reads a configuration document. Pure: bytes in, addresses or a reason out. Only absolute
// http and https addresses with a host are taken.
NqParseResult parse(QByteArrayView document);

// Whether an address may be loaded: absolute http or https with a host.
bool isLoadAddress(const QUrl& url);

} // namespace NqConfig

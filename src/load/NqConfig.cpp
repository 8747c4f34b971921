#include "load/NqConfig.h"

#include <arpa/inet.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

namespace {

constexpr char kUrls[] = "urls";
constexpr char kVersion[] = "version";
constexpr char kTestEndpoint[] = "test_endpoint";

// Each address under its current name and the name older servers still publish.
struct Key {
    const char* current;
    const char* older;
};
constexpr Key kLargeDownload{"large_download_url", "large_https_download_url"};
constexpr Key kUpload{"upload_url", "https_upload_url"};
constexpr Key kSmallDownload{"small_download_url", "small_https_download_url"};

// The address under key's current name, else its older one, or why it cannot be used.
// Absent and optional gives an empty url.
std::optional<QUrl> address(const QJsonObject& urls, Key key, bool required, QString* error)
{
    const auto present = [&](const char* name) {
        const QJsonValue value = urls.value(QLatin1String(name));
        return !value.isUndefined() && !value.isNull();
    };
    const char* name = present(key.current) ? key.current : key.older;
    const QJsonValue value = urls.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull()) {
        if (required)
            *error = QStringLiteral("the document has no \"%1\" (or \"%2\")")
                         .arg(QLatin1String(key.current), QLatin1String(key.older));
        return required ? std::nullopt : std::optional<QUrl>(QUrl());
    }
    if (!value.isString()) {
        *error = QStringLiteral("\"%1\" is not a text").arg(QLatin1String(name));
        return std::nullopt;
    }
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!NqConfig::isLoadAddress(url)) {
        *error = QStringLiteral("\"%1\" is not an http or https address").arg(QLatin1String(name));
        return std::nullopt;
    }
    return url;
}

NqParseResult failure(const QString& error)
{
    NqParseResult result;
    result.error = error;
    return result;
}

} // namespace

namespace NqConfig {

bool isLoadAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.isRelative() && !url.host().isEmpty()
           && (scheme == u"http" || scheme == u"https");
}

bool isHostName(const QString& text)
{
    static const QRegularExpression name(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)*"
                       "[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.?$"));
    if (text.size() > 253)
        return false;
    if (text.startsWith(u'[') && text.endsWith(u']')) {
        in6_addr address{};
        return ::inet_pton(AF_INET6, text.mid(1, text.size() - 2).toLatin1().constData(),
                           &address) == 1;
    }
    return name.match(text).hasMatch();
}

NqParseResult parse(QByteArrayView document)
{
    if (document.size() > kMaxDocumentBytes)
        return failure(QStringLiteral("the document is larger than %1 bytes").arg(kMaxDocumentBytes));
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failure(QStringLiteral("the document is not JSON (%1 at byte %2)")
                           .arg(parseError.errorString())
                           .arg(parseError.offset));
    if (!json.isObject())
        return failure(QStringLiteral("the document is not a JSON object"));
    const QJsonObject root = json.object();
    // A later version may mean other rules: refused rather than half understood.
    const QJsonValue version = root.value(QLatin1String(kVersion));
    if (!version.isUndefined() && !(version.isDouble() && version.toDouble() == 1))
        return failure(QStringLiteral("the document is of version %1; only version 1 is read")
                           .arg(version.isDouble() ? QString::number(version.toDouble())
                                                   : QStringLiteral("\"%1\"").arg(version.toVariant().toString())));
    const QJsonValue urlsValue = root.value(QLatin1String(kUrls));
    if (!urlsValue.isObject())
        return failure(QStringLiteral("the document has no \"urls\" object"));
    const QJsonObject urls = urlsValue.toObject();

    QString error;
    const std::optional<QUrl> large = address(urls, kLargeDownload, true, &error);
    if (!large)
        return failure(error);
    const std::optional<QUrl> upload = address(urls, kUpload, true, &error);
    if (!upload)
        return failure(error);
    const std::optional<QUrl> small = address(urls, kSmallDownload, false, &error);
    if (!small)
        return failure(error);

    QString endpoint;
    const QJsonValue endpointValue = root.value(QLatin1String(kTestEndpoint));
    if (!endpointValue.isUndefined() && !endpointValue.isNull()) {
        endpoint = endpointValue.toString();
        if (!endpointValue.isString() || !isHostName(endpoint))
            return failure(QStringLiteral("\"test_endpoint\" is not a host name"));
    }

    NqParseResult result;
    result.server = NqServer{*large, *upload, *small, endpoint};
    return result;
}

} // namespace NqConfig

#include "load/NqConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

constexpr char kUrls[] = "urls";
constexpr char kLargeDownload[] = "large_https_download_url";
constexpr char kUpload[] = "https_upload_url";
constexpr char kSmallDownload[] = "small_https_download_url";

// The address under name, or why it cannot be used. Absent and optional gives an empty url.
std::optional<QUrl> address(const QJsonObject& urls, const char* name, bool required,
                            QString* error)
{
    const QJsonValue value = urls.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull()) {
        if (required)
            *error = QStringLiteral("the document has no \"%1\"").arg(QLatin1String(name));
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
    const QJsonValue urlsValue = json.object().value(QLatin1String(kUrls));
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

    NqParseResult result;
    result.server = NqServer{*large, *upload, *small};
    return result;
}

} // namespace NqConfig

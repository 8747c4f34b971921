#include "load/LoadSettings.h"

#include "core/Config.h"
#include "core/Settings.h"
#include "core/UserState.h"
#include "load/NqConfig.h"

#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <optional>

namespace {

// Everything but the server's address; stops at the first setting that cannot be used.
void readLimits(LoadSettings& settings, const Settings::Source& value)
{
    using Settings::Id;
    const std::optional<double> megabytes = Settings::number(Id::LoadMaxMegabytes, value);
    if (!megabytes) {
        const Settings::Setting& budget = Settings::setting(Id::LoadMaxMegabytes);
        settings.problem = QStringLiteral("%1 in vantrel.conf must be a number of megabytes "
                                          "from %2 to %3")
                               .arg(Settings::key(Id::LoadMaxMegabytes))
                               .arg(qint64(budget.minimum))
                               .arg(qint64(budget.maximum));
        return;
    }
    settings.maxMegabytes = qint64(*megabytes);
    const struct {
        Id id;
        int* out;
    } phases[] = {{Id::LoadIdleSeconds, &settings.idleMs},
                  {Id::LoadDownloadSeconds, &settings.downloadMs},
                  {Id::LoadUploadSeconds, &settings.uploadMs}};
    for (const auto& phase : phases) {
        const std::optional<double> seconds = Settings::number(phase.id, value);
        if (!seconds) {
            const Settings::Setting& length = Settings::setting(phase.id);
            settings.problem = QStringLiteral("%1 in vantrel.conf must be a number of seconds "
                                              "from %2 to %3")
                                   .arg(Settings::key(phase.id))
                                   .arg(qint64(length.minimum))
                                   .arg(qint64(length.maximum));
            return;
        }
        *phase.out = int(std::lround(*seconds * 1000));
    }
    settings.caFile = Settings::text(Id::LoadCaFile, value).trimmed();
    if (!settings.caFile.isEmpty() && !QFileInfo(settings.caFile).isReadable()) {
        settings.problem = QStringLiteral("%1 in vantrel.conf names no readable file: %2")
                               .arg(Settings::key(Id::LoadCaFile), settings.caFile);
    }
}

} // namespace

LoadSettings LoadSettings::read(const Settings::Source& value)
{
    using Settings::Id;
    LoadSettings settings;
    settings.configUrl = Settings::text(Id::LoadConfigUrl, value).trimmed();
    if (settings.configUrl.isEmpty()) {
        // The address entered in the window, unless vantrel.conf names one; a hand-edited
        // state that is no usable address counts as none.
        const QString entered = UserState::text(QLatin1String(UserState::kLoadServer)).trimmed();
        if (NqConfig::isLoadAddress(QUrl(entered, QUrl::StrictMode)))
            settings.configUrl = entered;
    }
    if (settings.configUrl.isEmpty()) {
        settings.noServer = true;
        settings.problem = noServerMessage();
        return settings;
    }
    if (!NqConfig::isLoadAddress(QUrl(settings.configUrl, QUrl::StrictMode))) {
        settings.problem = QStringLiteral("%1 in vantrel.conf is not an http or https address: %2")
                               .arg(Settings::key(Id::LoadConfigUrl), settings.configUrl);
        return settings;
    }
    readLimits(settings, value);
    return settings;
}

LoadSettings LoadSettings::readFor(const QString& address, const Settings::Source& value)
{
    LoadSettings settings;
    settings.configUrl = address.trimmed();
    settings.problem = ServerCheck::addressProblem(settings.configUrl);
    settings.noServer = settings.configUrl.isEmpty();
    if (settings.problem.isEmpty())
        readLimits(settings, value);
    return settings;
}

QString LoadSettings::certificateAdvice(const QString& error) const
{
    // libcurl's messages for an untrusted, unmatched or unreadable certificate all say so.
    if (!error.contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        return {};
    const QString key = Settings::key(Settings::Id::LoadCaFile);
    if (caFile.isEmpty())
        return QStringLiteral("The system does not trust the server's certificate. If an "
                              "authority of your own signed it, name that authority's "
                              "certificate file as %1 in %2.")
            .arg(key, Config::userFile());
    return QStringLiteral("%1 in vantrel.conf names %2, which does not vouch for this "
                          "server's certificate.")
        .arg(key, caFile);
}

QString LoadSettings::noServerMessage()
{
    return QStringLiteral(
               "The test under load needs a server that you may load with up to hundreds of "
               "megabytes, and none is set. Put its configuration address in %1 as\n"
               "  [load]\n"
               "  config_url=https://your.server.example/.well-known/nq\n"
               "The README explains the settings and the data the test uses.")
        .arg(Config::userFile());
}

ServerCheck::ServerCheck(QObject* parent)
    : QObject(parent)
{
    connect(
        &m_fetch, &CurlFetch::fetched, this, [this](const QByteArray& body, const QString& error) {
            if (!error.isEmpty()) {
                const QString advice = m_settings.certificateAdvice(error);
                const QString end =
                    error.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". ");
                Q_EMIT checked(false, QStringLiteral("No configuration document there: ") + error +
                                          (advice.isEmpty() ? QString() : end + advice));
                return;
            }
            const NqParseResult parsed = NqConfig::parse(body);
            if (!parsed.server) {
                Q_EMIT checked(false, QStringLiteral("The server answers, but not with a "
                                                     "responsiveness configuration: ") +
                                          parsed.error);
                return;
            }
            // Without a small object there are no probes: say so before the test runs.
            Q_EMIT checked(
                true, QStringLiteral("The server answers: downloads from %1, uploads to %2.")
                              .arg(parsed.server->largeDownload.host(), parsed.server->upload.host()) +
                          (parsed.server->smallDownload.isValid()
                               ? QString()
                               : QStringLiteral(" It publishes no small object, so the test "
                                                "gives no responsiveness (RPM) figures.")));
        });
}

QString ServerCheck::addressProblem(const QString& address)
{
    if (address.trimmed().isEmpty())
        return QStringLiteral("Enter the address of the server's configuration document.");
    if (!NqConfig::isLoadAddress(QUrl(address.trimmed(), QUrl::StrictMode)))
        return QStringLiteral("The address must start with https:// or http://.");
    return {};
}

void ServerCheck::check(const LoadSettings& settings)
{
    m_fetch.abort();
    m_settings = settings;
    if (!settings.problem.isEmpty()) {
        // Queued, as a fetch's answer comes: the caller sees one order of events.
        QMetaObject::invokeMethod(
            this, [this, problem = settings.problem] { Q_EMIT checked(false, problem); },
            Qt::QueuedConnection);
        return;
    }
    // As the test fetches it.
    m_fetch.fetch(QUrl(settings.configUrl, QUrl::StrictMode), NqConfig::kMaxDocumentBytes,
                  settings.caFile);
}

#include "load/LoadSettings.h"

#include "core/Config.h"
#include "load/NqConfig.h"

#include <QUrl>

#include <cmath>

namespace {

constexpr char kConfigUrlKey[] = "load/config_url";
constexpr char kMaxMegabytesKey[] = "load/max_megabytes";
constexpr char kIdleKey[] = "load/idle_seconds";
constexpr char kDownloadKey[] = "load/download_seconds";
constexpr char kUploadKey[] = "load/upload_seconds";

// A phase of more than ten minutes is a typing error, not a test.
constexpr double kMaxPhaseSeconds = 600;
constexpr double kMinPhaseSeconds = 1;

// A number setting, or why not. Absent gives the default.
bool readNumber(const QVariant& value, double defaultValue, double minimum, double maximum,
                double* out)
{
    if (!value.isValid() || value.toString().trimmed().isEmpty()) {
        *out = defaultValue;
        return true;
    }
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < minimum || number > maximum)
        return false;
    *out = number;
    return true;
}

} // namespace

LoadSettings LoadSettings::read(const std::function<QVariant(const QString&)>& value)
{
    const auto setting = [&value](const char* key) {
        return value ? value(QLatin1String(key)) : Config::value(QLatin1String(key));
    };
    LoadSettings settings;
    settings.configUrl = setting(kConfigUrlKey).toString().trimmed();
    if (settings.configUrl.isEmpty()) {
        settings.problem = noServerMessage();
        return settings;
    }
    if (!NqConfig::isLoadAddress(QUrl(settings.configUrl, QUrl::StrictMode))) {
        settings.problem = QStringLiteral("load/config_url in vantrel.conf is not an http or "
                                          "https address: %1")
                               .arg(settings.configUrl);
        return settings;
    }
    double megabytes = 0;
    if (!readNumber(setting(kMaxMegabytesKey), double(kDefaultMaxMegabytes), 1, 1e6, &megabytes)) {
        settings.problem = QStringLiteral("load/max_megabytes in vantrel.conf must be a number "
                                          "of megabytes from 1 to 1000000");
        return settings;
    }
    settings.maxMegabytes = qint64(megabytes);
    const struct {
        const char* key;
        double defaultSeconds;
        int* out;
    } phases[] = {{kIdleKey, kDefaultIdleSeconds, &settings.idleMs},
                  {kDownloadKey, kDefaultDownloadSeconds, &settings.downloadMs},
                  {kUploadKey, kDefaultUploadSeconds, &settings.uploadMs}};
    for (const auto& phase : phases) {
        double seconds = 0;
        if (!readNumber(setting(phase.key), phase.defaultSeconds, kMinPhaseSeconds,
                        kMaxPhaseSeconds, &seconds)) {
            settings.problem = QStringLiteral("%1 in vantrel.conf must be a number of seconds "
                                              "from %2 to %3")
                                   .arg(QLatin1String(phase.key))
                                   .arg(kMinPhaseSeconds)
                                   .arg(kMaxPhaseSeconds);
            return settings;
        }
        *phase.out = int(std::lround(seconds * 1000));
    }
    return settings;
}

QString LoadSettings::noServerMessage()
{
    return QStringLiteral(
        "The test under load needs a server that you may load with up to hundreds of "
        "megabytes, and none is set. Put its configuration address in vantrel.conf "
        "(~/.config/Vantrel/vantrel.conf or /etc/xdg/Vantrel/vantrel.conf) as\n"
        "  [load]\n"
        "  config_url=https://your.server.example/.well-known/nq\n"
        "The README explains the settings and the data the test uses.");
}

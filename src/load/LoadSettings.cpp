#include "load/LoadSettings.h"

#include "core/Settings.h"
#include "load/NqConfig.h"

#include <QUrl>

#include <cmath>
#include <optional>

LoadSettings LoadSettings::read(const Settings::Source& value)
{
    using Settings::Id;
    LoadSettings settings;
    settings.configUrl = Settings::text(Id::LoadConfigUrl, value).trimmed();
    if (settings.configUrl.isEmpty()) {
        settings.problem = noServerMessage();
        return settings;
    }
    if (!NqConfig::isLoadAddress(QUrl(settings.configUrl, QUrl::StrictMode))) {
        settings.problem = QStringLiteral("%1 in vantrel.conf is not an http or https address: %2")
                               .arg(Settings::key(Id::LoadConfigUrl), settings.configUrl);
        return settings;
    }
    const std::optional<double> megabytes = Settings::number(Id::LoadMaxMegabytes, value);
    if (!megabytes) {
        const Settings::Setting& budget = Settings::setting(Id::LoadMaxMegabytes);
        settings.problem = QStringLiteral("%1 in vantrel.conf must be a number of megabytes "
                                          "from %2 to %3")
                               .arg(Settings::key(Id::LoadMaxMegabytes))
                               .arg(qint64(budget.minimum))
                               .arg(qint64(budget.maximum));
        return settings;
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
            return settings;
        }
        *phase.out = int(std::lround(*seconds * 1000));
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

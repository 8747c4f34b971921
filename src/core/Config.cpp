#include "core/Config.h"

#include <QSettings>

#include <memory>

namespace {

// On Linux the native format is INI in a ".conf" file. UserScope falls back to the system
// scope for keys the user's file lacks.
std::unique_ptr<const QSettings> openSettings()
{
    return std::make_unique<const QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Vantrel"), QStringLiteral("vantrel"));
}

} // namespace

namespace Config {

QVariant value(const QString& key, const QVariant& defaultValue)
{
    return openSettings()->value(key, defaultValue);
}

QString userFile()
{
    return openSettings()->fileName();
}

} // namespace Config

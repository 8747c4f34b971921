#include "core/Config.h"

#include <QSettings>

namespace Config {

QVariant value(const QString& key, const QVariant& defaultValue)
{
    // On Linux the native format is INI in a ".conf" file. UserScope falls back to the
    // system scope for keys the user's file lacks.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                             QStringLiteral("vantrel"));
    return settings.value(key, defaultValue);
}

} // namespace Config

#pragma once

#include <QString>
#include <QVariant>

// Deployment settings: the INI file vantrel.conf in the user's, then the system's
// configuration folders (on Linux $XDG_CONFIG_HOME/Vantrel/, then /etc/xdg/Vantrel/).
// The program reads them and never writes them.
namespace Config {

QVariant value(const QString& key, const QVariant& defaultValue = {});
// The user's vantrel.conf, where it is looked for (it may not exist).
QString userFile();

} // namespace Config

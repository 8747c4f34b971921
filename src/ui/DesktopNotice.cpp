#include "ui/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// Shown for this long unless the service keeps notifications itself.
constexpr int kShownMs = 15000;

} // namespace

namespace DesktopNotice {

bool available()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QLatin1String(kService)).value();
}

bool show(const QString& title, const QString& body)
{
    if (!available())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath), QLatin1String(kService),
        QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    call << QStringLiteral("Vantrel") << 0u << QStringLiteral("vantrel") << title << body
         << QStringList() << QVariantMap() << kShownMs;
    // The window never waits on the desktop.
    return QDBusConnection::sessionBus().send(call);
}

} // namespace DesktopNotice

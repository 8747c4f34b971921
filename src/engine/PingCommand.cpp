#include "engine/PingCommand.h"

#include <QRegularExpression>
#include <QStandardPaths>

namespace PingCommand {

namespace {

#if defined(Q_OS_BSD4)
// macOS and the BSDs keep their ping tool here.
constexpr QLatin1StringView kBsdPing("/sbin/ping");
#endif

} // namespace

QString program()
{
#if defined(Q_OS_BSD4)
    return kBsdPing;
#else
    return QStandardPaths::findExecutable(QStringLiteral("ping"));
#endif
}

QStringList arguments(int count, const QString& target)
{
    // QString::number ignores the locale: 1000, never 1.000.
    const QString countText = QString::number(count);
#if defined(Q_OS_BSD4)
    return {QStringLiteral("-c"), countText, target};
#else
    // iputils: -n saves a name lookup per reply, -O prints a line for every lost request.
    return {QStringLiteral("-n"), QStringLiteral("-O"), QStringLiteral("-c"), countText, target};
#endif
}

QStringList continuousArguments(double intervalSeconds, const QString& target)
{
    // Shortest form, never an exponent or a locale's comma: 1, 0.2, 2.5.
    const QString interval = QString::number(intervalSeconds, 'f', 3)
                                 .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
#if defined(Q_OS_BSD4)
    return {QStringLiteral("-i"), interval, target};
#else
    return {QStringLiteral("-n"), QStringLiteral("-O"), QStringLiteral("-i"), interval, target};
#endif
}

} // namespace PingCommand

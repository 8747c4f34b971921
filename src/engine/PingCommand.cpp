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

QStringList arguments(int count, const QString& target, int intervalMs)
{
    // QString::number ignores the locale: 1000, never 1.000.
    const QString countText = QString::number(count);
    QStringList interval;
    if (intervalMs > 0)
        interval = {QStringLiteral("-i"), QString::number(intervalMs / 1000.0, 'f', 3)};
#if defined(Q_OS_BSD4)
    return interval + QStringList{QStringLiteral("-c"), countText, target};
#else
    // iputils: -n saves a name lookup per reply, -O prints a line for every lost request,
    // -D starts each of those lines with its Unix time ("[1797200707.833922] ..."), so a
    // saved test can say when its losses happened. The rules that read the lines look past it.
    return QStringList{QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-O")} +
           interval + QStringList{QStringLiteral("-c"), countText, target};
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
    // -D: each line's own time, so a request is dated by when it went out, not by when a
    // busy or stopped reader got to its line.
    // -l 2: iputils paces requests with a bucket of time that holds one interval unless
    // preloaded. A reply within the millisecond of its request (loopback, a LAN gateway) has
    // it wait out the next interval on the socket's receive time-out, which the kernel ends
    // late, and the lateness, beyond what the bucket holds, was lost: such a side sent 2-4 %
    // fewer requests than a far host's. Room for one more interval keeps every side at the
    // pace asked for; the cost is that the first two requests go out together.
    return {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-O"), QStringLiteral("-l"),
            QStringLiteral("2"), QStringLiteral("-i"), interval, target};
#endif
}

} // namespace PingCommand

#include "engine/PingCommand.h"

#include <QStandardPaths>

#include <array>

namespace PingCommand {

namespace {

// Pings per test level, by the index of the level selector.
constexpr std::array<int, 4> kLevelCounts = {10, 100, 500, 1000};

#if defined(Q_OS_BSD4)
// macOS and the BSDs keep their ping tool here.
constexpr QLatin1StringView kBsdPing("/sbin/ping");
#endif

} // namespace

int countForLevel(int levelIndex)
{
    if (levelIndex < 0 || levelIndex >= int(kLevelCounts.size()))
        return -1;
    return kLevelCounts[std::size_t(levelIndex)];
}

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

} // namespace PingCommand

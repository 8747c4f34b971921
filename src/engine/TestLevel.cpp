#include "engine/TestLevel.h"

namespace TestLevels {

QString caption(TestLevel level)
{
    return QString::fromLatin1(info(level).caption);
}

QString word(TestLevel level)
{
    return QString::fromLatin1(info(level).word);
}

std::optional<TestLevel> fromIndex(int index)
{
    if (index < 0 || index >= int(kAll.size()))
        return std::nullopt;
    return kAll[std::size_t(index)].level;
}

std::optional<TestLevel> fromWord(QStringView word)
{
    for (const TestLevelInfo& level : kAll) {
        if (word == QLatin1StringView(level.word))
            return level.level;
    }
    return std::nullopt;
}

} // namespace TestLevels

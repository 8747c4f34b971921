#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// How long a test is: the one table that the level selector, the menu, the terminal
// companion and every later front end read.
enum class TestLevel { VeryFast, Fast, Accurate, Heavy };

struct TestLevelInfo {
    TestLevel level;
    const char* caption; // as the window shows it
    int pings;           // per side, one a second
    const char* word;    // as the command line takes it
};

namespace TestLevels {

inline constexpr std::array<TestLevelInfo, 4> kAll = {{
    {TestLevel::VeryFast, "Very fast", 10, "very-fast"},
    {TestLevel::Fast, "Fast", 100, "fast"},
    {TestLevel::Accurate, "Accurate", 500, "accurate"},
    {TestLevel::Heavy, "Heavy", 1000, "heavy"},
}};

// Each level stands at its own position, which is what index() returns.
static_assert(kAll[0].level == TestLevel::VeryFast && kAll[1].level == TestLevel::Fast
              && kAll[2].level == TestLevel::Accurate && kAll[3].level == TestLevel::Heavy);

// What the window selects at start and the command line runs without --level.
inline constexpr TestLevel kDefault = TestLevel::Accurate;

// Position in kAll, which is also the index of the level selector's button.
constexpr int index(TestLevel level) { return int(level); }
constexpr const TestLevelInfo& info(TestLevel level) { return kAll[std::size_t(index(level))]; }
constexpr int pings(TestLevel level) { return info(level).pings; }

QString caption(TestLevel level);
QString word(TestLevel level);
std::optional<TestLevel> fromIndex(int index);
std::optional<TestLevel> fromWord(QStringView word);

} // namespace TestLevels

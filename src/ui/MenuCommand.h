#pragma once

#include "engine/TestLevel.h"

#include <QList>
#include <QString>

#include <array>

// The menu's items by name: code asks for an item by this type, so a misspelt name is a
// compile error instead of a missing item at run time.
enum class MenuCommand {
    AboutVantrel,
    TestLevelMenu,
    TestlevelVeryfast,
    TestlevelFast,
    TestlevelAccurate,
    TestlevelHeavy,
    StartTest,
    Save,
    Open,
    ExportCsv,
    ExportChartImage,
    StopTest,
    ResetZoom,
    StartLoadTest,
    WatchConnection,
    History,
    CompareWith,
    ExportReport,
    ShowProviderHop,
    LoadServer,
    Separator,
    Quit,
};

namespace MenuCommands {

// Item names: the menu's name and the item's text, joined ("FileStarttest"). The File menu
// holds the commands of the first version; the later ones have menus of their own beside it
// but keep the names they had when they were in File, which scripts and tests use.
inline constexpr std::array<const char*, 22> kNames = {"FileAboutVantrel",
                                                       "FileTestlevel",
                                                       "TestlevelVeryfast",
                                                       "TestlevelFast",
                                                       "TestlevelAccurate",
                                                       "TestlevelHeavy",
                                                       "FileStarttest",
                                                       "FileSave",
                                                       "FileOpen",
                                                       "FileExportcsv",
                                                       "FileExportchartimage",
                                                       "FileStoptest",
                                                       "FileResetzoom",
                                                       "FileStarttestunderload",
                                                       "FileWatchconnection",
                                                       "FileHistory",
                                                       "FileComparewith",
                                                       "FileExportreport",
                                                       "FileShowproviderhopinchart",
                                                       "TestLoadserver",
                                                       "UntitledSeparator",
                                                       "FileQuit"};
static_assert(kNames.size() == std::size_t(MenuCommand::Quit) + 1);

inline QString name(MenuCommand command)
{
    return QString::fromLatin1(kNames[std::size_t(command)]);
}

// The Test level item of a level, in the order of the level table.
constexpr MenuCommand forLevel(TestLevel level)
{
    return MenuCommand(int(MenuCommand::TestlevelVeryfast) + TestLevels::index(level));
}

// The commands that act on the main window: enabled only while it is the active window.
// Stop test also needs a running test, so it is not among them.
inline QList<MenuCommand> windowCommands()
{
    return {MenuCommand::TestlevelVeryfast,
            MenuCommand::TestlevelFast,
            MenuCommand::TestlevelAccurate,
            MenuCommand::TestlevelHeavy,
            MenuCommand::StartTest,
            MenuCommand::Save,
            MenuCommand::Open,
            MenuCommand::ExportCsv,
            MenuCommand::ExportChartImage,
            MenuCommand::ResetZoom,
            MenuCommand::StartLoadTest,
            MenuCommand::WatchConnection,
            MenuCommand::History,
            MenuCommand::CompareWith,
            MenuCommand::ExportReport,
            MenuCommand::ShowProviderHop,
            MenuCommand::LoadServer};
}

} // namespace MenuCommands

#pragma once

#include <QString>
#include <QStringList>

// The command line of vantrel-cli, parsed without touching anything: arguments in, what
// to do (or what is wrong with them) out.
struct CliOptions {
    enum class Command { Run, Show, Export, Help, Version };

    Command command = Command::Help;
    int levelIndex = 2; // index of the level selector; Accurate, as the window starts
    bool remoteOnly = false;
    QString savePath;  // run: also save the test here; empty for none
    QString file;      // show, export: the test data file
    QString csvOutput; // export: empty or "-" for standard output
    bool json = false; // run, show
    bool csv = false;  // export
};

struct CliParseResult {
    CliOptions options;
    QString error; // empty when the arguments are usable
    bool ok() const { return error.isEmpty(); }
};

// arguments: the command line without the program name.
CliParseResult parseCliArguments(const QStringList& arguments);

// Level names on the command line, by the index of the level selector.
QString levelName(int levelIndex);

QString cliUsageText();
QString cliVersionText();

#pragma once

#include "cli/CliOptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <utility>

// Whether an option takes a value: "--name VALUE" or "--name=VALUE".
enum class CliValue { None, Text };

// An option of vantrel-cli and its entry in the help's list of options. Declared once, beside
// the command that takes it (or in CliOptions.cpp when several do); the scanner, the help and
// the check for an option a command does not take all read it.
struct CliOptionSpec {
    const char* name; // "--save"
    CliValue value;
    const char* valueName; // the value as the list of options calls it ("FILE"); "" for none
    // What it does; a line after the first is indented as the list is. %1 to %7 are filled
    // in as in the rest of the help (cliUsageText).
    const char* help;
};

// One word of a command's usage line: an option, or (option null) an operand as written.
struct CliUsageItem {
    const CliOptionSpec* option = nullptr;
    const char* text = ""; // the option's value in the usage line ("FILE.vnq"), or the operand
    bool required = false; // shown without brackets; the command's reading says why it is missing
};

// The options that several commands take.
extern const CliOptionSpec kRemoteOnlyOption;
extern const CliOptionSpec kSaveOption;
extern const CliOptionSpec kJsonOption;
extern const CliOptionSpec kSinceOption;

// The command line as written, before any command checks it: which options came with
// which values, and the words that are not options.
struct CliArguments {
    bool help = false;
    bool version = false;
    // The options in the order given, each with its value ("" for one that takes none).
    QList<std::pair<QString, QString>> options;
    QStringList positionals;
    QString error; // the first option that could not be read

    bool given(const CliOptionSpec& option) const;
    // The value given last; none when the option was not given.
    std::optional<QString> value(const CliOptionSpec& option) const;
};

// One command of vantrel-cli: its word, what it does for the help's list of commands, its
// usage line (the options it takes, and its operands), how it reads them from the command
// line and what it does with them.
struct CliCommand {
    const char* word;
    CliOptions::Command command;
    const char* help; // a line after the first is indented as the list is; %1 to %7 as above
    std::span<const CliUsageItem> usage;
    // Reads the command's own options and operands; the front has already refused options
    // the command does not take.
    CliParseResult (*parse)(const CliArguments& arguments, const QStringList& operands);
    int (*execute)(const CliOptions& options);

    bool takes(const QString& optionName) const;
};

extern const CliCommand kRunCommand;
extern const CliCommand kLoadCommand;
extern const CliCommand kShowCommand;
extern const CliCommand kExportCommand;
extern const CliCommand kMonitorCommand;
extern const CliCommand kHistoryCommand;
extern const CliCommand kCompareCommand;
extern const CliCommand kReportCommand;

// Every command, in the order of the help's usage lines and list of commands.
std::span<const CliCommand* const> cliCommands();

// The command that does what options.command names; null for help and version.
const CliCommand* cliCommand(CliOptions::Command command);

// --since DATE into options; the error when DATE is no date, empty otherwise.
QString readSinceOption(const CliArguments& arguments, CliOptions* options);

// The operands of a command that reads one test data file (and at most maxOperands in all);
// the error when they do not fit, empty otherwise. what names the most it takes, for the error.
QString readFileOperands(const QString& command, const QStringList& operands, qsizetype maxOperands,
                         const QString& what, CliOptions* options);

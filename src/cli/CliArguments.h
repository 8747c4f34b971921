#pragma once

#include "cli/CliOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

// The options that vantrel-cli knows, in the order a stray one is reported.
enum class CliOption : unsigned {
    Interval = 1u << 0,
    Remote = 1u << 1,
    Gateway = 1u << 2,
    Listen = 1u << 3,
    Textfile = 1u << 4,
    Pdf = 1u << 5,
    Paper = 1u << 6,
    Level = 1u << 7,
    RemoteOnly = 1u << 8,
    Save = 1u << 9,
    Json = 1u << 10,
    Since = 1u << 11,
    NoHistory = 1u << 12,
    Csv = 1u << 13,
    Record = 1u << 14,
};

// A set of CliOption flags.
using CliOptionSet = unsigned;

constexpr CliOptionSet operator|(CliOption a, CliOption b)
{
    return unsigned(a) | unsigned(b);
}

constexpr CliOptionSet operator|(CliOptionSet a, CliOption b)
{
    return a | unsigned(b);
}

// The command line as written, before any command checks it: which options came with
// which values, and the words that are not options.
struct CliArguments {
    bool help = false;
    bool version = false;
    std::optional<QString> level;
    std::optional<QString> save;
    std::optional<QString> interval;
    std::optional<QString> remote;
    std::optional<QString> gateway;
    std::optional<QString> listen;
    std::optional<QString> textfile;
    std::optional<QString> since;
    bool noHistory = false;
    std::optional<QString> pdf;
    std::optional<QString> paper;
    bool remoteOnly = false;
    bool json = false;
    bool csv = false;
    bool record = false;
    QStringList positionals;
    QString error; // the first option that could not be read

    bool given(CliOption option) const;
};

// One command of vantrel-cli: its word, the options it takes, how it reads them from the
// command line and what it does with them.
struct CliCommand {
    const char* word;
    CliOptions::Command command;
    CliOptionSet accepts;
    // Reads the command's own options and operands; the front has already refused options
    // the command does not take.
    CliParseResult (*parse)(const CliArguments& arguments, const QStringList& operands);
    int (*execute)(const CliOptions& options);
};

extern const CliCommand kRunCommand;
extern const CliCommand kLoadCommand;
extern const CliCommand kShowCommand;
extern const CliCommand kExportCommand;
extern const CliCommand kMonitorCommand;
extern const CliCommand kHistoryCommand;
extern const CliCommand kCompareCommand;
extern const CliCommand kReportCommand;

// The command that does what options.command names; null for help and version.
const CliCommand* cliCommand(CliOptions::Command command);

// --since DATE into options; false with the error when DATE is no date.
bool readSinceOption(const CliArguments& arguments, CliOptions* options, QString* error);

// The operands of a command that reads one test data file (and at most maxOperands in all);
// false with the error when they do not fit. what names the most it takes, for the error.
bool readFileOperands(const QString& command, const QStringList& operands, qsizetype maxOperands,
                      const QString& what, CliOptions* options, QString* error);

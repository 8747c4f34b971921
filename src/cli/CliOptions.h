#pragma once

#include "engine/TestLevel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The command line of vantrel-cli, parsed without touching anything: arguments in, what
// to do (or what is wrong with them) out.
struct CliOptions {
    enum class Command {
        Run,
        Load,
        Show,
        Export,
        Monitor,
        History,
        Compare,
        Report,
        Help,
        Version
    };

    Command command = Command::Help;
    TestLevel level = TestLevels::kDefault;
    bool remoteOnly = false;
    QString savePath;               // run, load: also save the test here; empty for none
    QString file;                   // show, export: the test data file
    QString csvOutput;              // export: empty or "-" for standard output
    bool record = false;            // monitor: keep it in the history as a watch
    bool json = false;              // run, load, show, history, compare
    bool noHistory = false;         // run: do not record the test in the history
    std::optional<QDateTime> since; // history: only tests started from then
    QStringList tests;              // compare: two test data files or history ids
    bool csv = false;               // export
    // monitor
    double intervalSeconds = 1.0;
    QString remoteHost; // empty: the program's
    QString gateway;    // empty: looked up
    QString listen;     // ADDRESS:PORT
    QString textfile;   // empty: none
    // report
    QStringList sources; // test data files
    QString pdfOutput;
    QString paper; // "a4", "letter"; empty: from the locale
};

struct CliParseResult {
    CliOptions options;
    QString error; // empty when the arguments are usable
    bool ok() const { return error.isEmpty(); }
};

// arguments: the command line without the program name.
CliParseResult parseCliArguments(const QStringList& arguments);

// "--since" as given: an ISO 8601 date (local midnight) or date and time (local unless it
// names its offset); none when it is neither.
std::optional<QDateTime> parseSinceDate(const QString& text);

QString cliUsageText();
QString cliVersionText();

#pragma once

#include <QStringList>

// Exit codes of vantrel-cli.
namespace CliExit {
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1; // the test or a file failed; the reason is on standard error
inline constexpr int kUsage = 2;
// Ended by a signal: this plus its number, as shells report it (130 for Ctrl+C).
inline constexpr int kSignalBase = 128;
} // namespace CliExit

// Runs one command line of vantrel-cli (without the program name) and returns its exit
// code. Needs a QCoreApplication.
int runCli(const QStringList& arguments);

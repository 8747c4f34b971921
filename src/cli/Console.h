#pragma once

#include <QString>

// Standard output and error of the terminal program, written as UTF-8 straight to their
// file descriptors, so nothing waits in a buffer when a test is cut short.
namespace Console {

// Makes a closed standard output (a pipe whose reader has gone, as `| tee` after Ctrl+C) a
// failed write instead of SIGPIPE, which would end the program before it saved its test.
// Call once at start, before any child is started.
void surviveClosedOutput();

// False when standard output could not take all of text (a full disk, a closed pipe).
// After one failure standard output counts as closed and nothing more is written to it.
bool out(const QString& text);
void err(const QString& text);

// A progress bar or status line belongs on a terminal only, never in a log or a pipe.
bool errIsTerminal();

} // namespace Console

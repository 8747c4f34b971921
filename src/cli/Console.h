#pragma once

#include <QString>

// Standard output and error of the terminal program, written as UTF-8 straight to their
// file descriptors, so nothing waits in a buffer when a test is cut short.
namespace Console {

// False when standard output could not take all of text (a full disk, a closed pipe).
bool out(const QString& text);
void err(const QString& text);

// A progress bar or status line belongs on a terminal only, never in a log or a pipe.
bool errIsTerminal();

} // namespace Console

#pragma once

#include <QJsonDocument>
#include <QString>
#include <QStringView>

// Standard output and error of the terminal program, written as UTF-8 straight to their
// file descriptors, so nothing waits in a buffer when a test is cut short.
namespace Console {

// Makes a closed standard output (a pipe whose reader has gone, as `| tee` after Ctrl+C) a
// failed write instead of SIGPIPE, which would end the program before it saved its test.
// Call once at start, before any child is started.
void surviveClosedOutput();

// Text safe to show on a terminal. Much of what is printed comes from a file or a tool (an
// SSID, an interface, a hop, a ping's line): each control character in it (C0 but the line
// feed and the tab, DEL, C1, the bidirectional marks, embeddings, overrides and isolates)
// becomes U+FFFD, so an ESC, BEL or CR cannot clear the screen, retitle the terminal or
// overwrite a line, and an override cannot reorder what follows it. out() and err() apply
// it to all they write.
QString printable(QStringView text);

// One line of compact JSON. The JSON writer escapes C0 but leaves DEL, C1 and the
// bidirectional controls raw; they are escaped as \uXXXX too, which keeps the value and
// passes printable() unchanged.
QString jsonLine(const QJsonDocument& document);

// False when standard output could not take all of text (a full disk, a closed pipe).
// After one failure standard output counts as closed and nothing more is written to it.
bool out(const QString& text);
void err(const QString& text);
// A status line redrawn in place on standard error: a carriage return, then text.
void redraw(const QString& text);

// A progress bar or status line belongs on a terminal only, never in a log or a pipe.
bool errIsTerminal();
// The terminal's width in characters when standard output is a terminal (COLUMNS, then 80,
// when the terminal does not say); 0 when it is a file or a pipe, whose lines stay whole.
int outputWidth();

} // namespace Console

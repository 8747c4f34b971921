#pragma once

#include <QString>
#include <QStringList>

// How this platform's ping tool is started.
namespace PingCommand {

// The ping executable: "/sbin/ping" on BSD-style systems, the "ping" found on PATH on
// Linux (empty when there is none).
QString program();

// Arguments for one run. On Linux "-n" (no name lookup per reply) and "-O" (a line for
// every unanswered request) come first; the count is always plain digits. intervalMs, when
// given, sets the time between requests ("-i 0.2"; iputils takes 0.2 s without privileges).
QStringList arguments(int count, const QString& target, int intervalMs = 0);

// Arguments for a ping that runs until it is ended: no count, one request every
// intervalSeconds ("-D", "-n", "-O", "-l", "2", "-i", interval, target on Linux).
QStringList continuousArguments(double intervalSeconds, const QString& target);

} // namespace PingCommand

#pragma once

// Scenarios of the fake ping (tests/support/ping) that several suites play.

#include <QString>

namespace fakescenario {

// A Very fast run with a loss, as iputils prints it with -O: a header, four replies, a
// "no answer yet", five replies, statistics.
inline QString tenWithLoss(const QString& ms)
{
    return QStringLiteral("out PING host (192.0.2.9) 56(84) bytes of data.\n"
                          "replies 4 %1\n"
                          "losses 1\n"
                          "replies 5 %1\n"
                          "out \n"
                          "out --- host ping statistics ---\n"
                          "out 10 packets transmitted, 9 received, 10%% packet loss, time 9013ms\n")
        .arg(ms);
}

} // namespace fakescenario

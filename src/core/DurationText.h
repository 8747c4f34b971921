#pragma once

#include <QString>
#include <QtGlobal>

// How long something lasted, as every front end says it: "42 s", "5 min", "3 h 0 min",
// "2 d 4 h". Two units at most, each cut down, never rounded up: a watch of 59 min 50 s
// says "59 min", so no duration claims time that did not pass. A negative span is 0 s.
QString durationText(qint64 ms);

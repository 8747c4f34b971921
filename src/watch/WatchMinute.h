#pragma once

#include <QtGlobal>

// A watch counts in wall-clock minutes: the recorder, the episodes, both timelines and the
// history's charts take the length of one from here.
inline constexpr qint64 kMinuteMs = 60'000;

#pragma once

#include <QString>

// A chart axis over exactly the range it must show, with ticks on round numbers: every
// 1, 2 or 5 times a power of ten, counted from zero, so the labels read 0, 20, 40 ...
// instead of 0, 17.3, 34.6 ... and the plot does not run on past the data.
struct AxisScale {
    double minimum = 0.0;
    double maximum = 1.0;
    double tickInterval = 1.0; // ticks at every multiple of this inside the range
    int tickCount = 2;         // how many that is
    QString labelFormat;       // printf-style, as QValueAxis takes it
};

// The axis over [low, high] with about targetTicks ticks. With integerSteps the interval
// is never below 1 (row numbers). An empty or invalid range becomes [0, 1].
AxisScale niceAxisScale(double low, double high, int targetTicks, bool integerSteps = false);

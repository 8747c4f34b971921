#pragma once

#include <QList>
#include <QString>

// No axis gets more ticks than this, whatever a file holds: a crafted round trip or row
// count must not make a chart lay out millions of labels.
inline constexpr int kMaxAxisTicks = 50;
// Farther out than any round trip or row number: what a chart can still scale and label.
inline constexpr double kAxisLimit = 1e300;

// A chart axis over exactly the range it must show, with ticks on round numbers: every
// 1, 2 or 5 times a power of ten, counted from zero, so the labels read 0, 20, 40 ...
// instead of 0, 17.3, 34.6 ... and the plot does not run on past the data.
struct AxisScale {
    double minimum = 0.0;
    double maximum = 1.0;
    double tickInterval = 1.0; // ticks at every multiple of this inside the range
    int tickCount = 2;         // how many that is, never more than kMaxAxisTicks
    double firstTick = 0.0;    // the lowest of them
    QString labelFormat;       // printf-style, as QValueAxis takes it
};

// The axis over [low, high] with about targetTicks ticks. With integerSteps the interval
// is never below 1 (row numbers). An empty or invalid range becomes [0, 1]; bounds beyond
// kAxisLimit are held at it. The interval is never so small against the bounds that two
// ticks would fall on the same value.
AxisScale niceAxisScale(double low, double high, int targetTicks, bool integerSteps = false);

// Where the ticks of a scale lie, lowest first: every multiple of its interval inside its
// range, each a distinct value, at most kMaxAxisTicks of them.
QList<double> axisTicks(const AxisScale& scale);

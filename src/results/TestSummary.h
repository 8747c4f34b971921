#pragma once

#include "core/PingSample.h"

#include <QList>
#include <QString>
#include <QStringList>

// The end of a test: result-list rows in, sample arrays, statistics and summary out.
// Pure: no widget, no locale.

struct SideStats {
    int count = 0;        // rows, lost packets included
    qint64 lost = 0;      // "Packet Loss" rows
    double maximum = 0.0; // starts at 0, so never below 0
    double minimum = 999999.0;
    double mean = 0.0; // NaN for a side without rows
    // Rows that are neither "Packet Loss" nor a finite number (only a damaged or
    // hand-made file gives them): read as their leading number, or 0, and counted here
    // so the window can say so.
    qint64 unreadable = 0;
    // Rows whose number no round trip can be (negative, not finite), by index: the
    // figures set them aside.
    QList<qsizetype> impossible;
};

struct TestSummary {
    QList<double> PingLoc;    // LAN samples in row order; a loss is -100.0
    QList<double> PingRemote; // Remote samples
    SideStats lan;
    SideStats remote;
    QString text; // the one-line summary, the chart's title
};

TestSummary summarize(const QStringList& lanRows, const QStringList& remoteRows);

// A double as summary text: plain decimal, at most 7 significant digits, no trailing
// zeros, "." whatever the locale; "NaN" when it is not a number.
QString formatSummaryNumber(double value);

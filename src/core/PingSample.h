#pragma once

#include <QString>
#include <QStringView>

// One ping sample, as a result-list row and as a number. Every layer that turns rows into
// numbers reads them here, so a row means the same live, in the summary and in the figures.

// The row text of a lost packet.
inline constexpr char kLossRowText[] = "Packet Loss";

// The sample value of a lost packet: the only negative sample.
inline constexpr double kLossSample = -100.0;

struct SampleReading {
    double value = 0.0;
    bool lost = false;
    // False for a row that is neither the loss text nor a whole finite number (only damaged
    // or hand-made output gives one); its value is then its leading number, or 0.
    bool readable = true;
    // A number that no round trip can be: negative, or not finite. Only a crafted row gives
    // one; the summary counts it as it reads, the figures set it aside.
    bool impossible = false;
};

// A row as a sample: "Packet Loss" is a loss; otherwise the row's number, "." as the
// decimal point whatever the locale.
SampleReading readSampleRow(QStringView row);

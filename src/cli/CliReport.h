#pragma once

#include "results/Insight.h"
#include "results/LoadSummary.h"

#include <QJsonObject>
#include <QString>

// What vantrel-cli prints, as plain text built from plain values.
namespace CliReport {

// One row of the figures per line, one column per side (no LAN column when the LAN side
// was not tested), values right-aligned under their side's name.
QString figuresTable(const Insight& insight);

// The summary line, a blank line, the figures, then the extra latency, the notes (runs
// that ended early, samples set aside) and the verdict.
QString reportText(const QString& summaryLine, const Insight& insight);

// The figures with the summary line, one object for scripts.
QJsonObject reportJson(const QString& summaryLine, const Insight& insight);

// A test under load's figures as one object: per side and phase, the added latency, the
// grade, where the queue is, the throughput and data per direction, the notes.
QJsonObject loadReportJson(const LoadResult& result);

// The progress line of a test under load, without a line end:
// "Download [########..........]  17/40 s  94.1 Mbit/s".
QString loadProgressLine(LoadPhase phase, int elapsedMs, int totalMs, double bitsPerSecond);

// The progress bar of a running test, without a line end: "Remote [####......]  37/500".
QString progressBar(int value, int maximum);

} // namespace CliReport

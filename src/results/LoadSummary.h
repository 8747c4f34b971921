#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The test under load as numbers: which ping belongs to which phase, the figures per side
// and phase, the added latency, the grade and where the queue is. Pure functions.

enum class LoadPhase { Idle, Download, Upload };
inline constexpr std::array<LoadPhase, 3> kLoadPhases = {LoadPhase::Idle, LoadPhase::Download,
                                                         LoadPhase::Upload};
// "idle", "download", "upload": as saved and as JSON names them.
QString loadPhaseWord(LoadPhase phase);
std::optional<LoadPhase> loadPhaseFromWord(QStringView word);
// "Idle", "Download", "Upload": as reports show them.
QString loadPhaseCaption(LoadPhase phase);

// A phase's time, in milliseconds from the first ping request of the test.
struct PhaseSpan {
    LoadPhase phase = LoadPhase::Idle;
    qint64 startMs = 0;
    qint64 endMs = 0;
    friend bool operator==(const PhaseSpan&, const PhaseSpan&) = default;
};

// What the load generator reached in one direction.
struct LoadFigures {
    bool ran = false;
    qint64 bytes = 0;
    double bitsPerSecond = 0; // the highest throughput held over a sampling window
    int connections = 0;      // the most that were open
    bool saturated = false;   // the throughput levelled off
    bool failed = false;      // the server failed every transfer: the figures mean nothing
    bool notLoaded =
        false; // it moved too little to load the line (LoadRules::kLoadedBitsPerSecond)
    // Ran, and its latency under load means something.
    bool loaded() const { return ran && !failed && !notLoaded; }
    friend bool operator==(const LoadFigures&, const LoadFigures&) = default;
};

// Everything about a test under load beyond the two ping outputs: what a file keeps.
struct LoadMeasurement {
    int intervalMs = 200; // between ping requests
    QList<PhaseSpan> phases;
    LoadFigures download;
    LoadFigures upload;
    qint64 budgetBytes = 0;
    bool budgetReached = false;
    bool stopped = false; // by the user
    QString loadError;    // why the load could not be generated; empty when it could
    QString server;       // the configuration address, for the record
    friend bool operator==(const LoadMeasurement&, const LoadMeasurement&) = default;
};

struct PhaseStats {
    qsizetype samples = 0; // requests of the phase, lost ones included
    qsizetype losses = 0;
    std::optional<double> median; // of the replies
    std::optional<double> p95;
    double lossPercent() const
    {
        return samples > 0 ? 100.0 * double(losses) / double(samples) : 0;
    }
};

struct SideLoadResult {
    bool tested = false;
    std::array<PhaseStats, 3> phases; // in kLoadPhases order
    // Loaded median minus idle median.
    std::optional<double> addedDownload;
    std::optional<double> addedUpload;
    const PhaseStats& stats(LoadPhase phase) const { return phases[std::size_t(phase)]; }
    // The larger of the two, when there is any.
    std::optional<double> worstAdded() const;
};

enum class QueuePlace { Unknown, None, AccessLink, LocalNetwork };

struct LoadResult {
    SideLoadResult lan;
    SideLoadResult remote;
    QString grade; // "A+" to "F"; empty when the Remote side gave no figures or nothing loaded
    QueuePlace queue = QueuePlace::Unknown;
    QString queueSentence;
    LoadMeasurement measurement;
    QStringList notes; // budget, stop, load failure, not saturated
};

namespace LoadRules {
// The grade scale, upper bounds in milliseconds of the Remote side's added latency.
inline constexpr double kGradeAPlus = 5;
inline constexpr double kGradeA = 30;
inline constexpr double kGradeB = 60;
inline constexpr double kGradeC = 200;
inline constexpr double kGradeD = 400;
// A side whose latency rises by this much under load holds (or sits behind) a queue.
inline constexpr double kRiseMs = 30;
// The gateway's rise, as a share of the remote host's, that puts the queue before the router.
inline constexpr double kLocalShare = 0.5;
// A phase loaded the line when its throughput reached this in at least half of its seconds
// (or over the whole phase, when it was shorter than one). Below the upload of the slowest
// access lines still in use (128 kbit/s), so any real line is loaded above it, while a server
// that hangs, trickles or takes a burst and then stalls stays under it: its pings were taken
// on an idle line and give no grade.
inline constexpr double kLoadedBitsPerSecond = 100'000;
} // namespace LoadRules

// The phase of request index (0-based) sent every intervalMs, or none after the last phase.
std::optional<LoadPhase> phaseOfRequest(qsizetype index, int intervalMs,
                                        const QList<PhaseSpan>& phases);
// Median and 95th percentile (nearest rank) of the replies, losses counted apart.
PhaseStats phaseStats(const QList<double>& samples);
QString loadGrade(std::optional<double> remoteAddedMs);
// From each loaded phase's added latency on both sides.
QueuePlace queuePlace(const SideLoadResult& lan, const SideLoadResult& remote);
QString queueSentence(QueuePlace place);

// Whether a phase loaded the line, given the throughput it held in at least half of its
// seconds.
bool loadsTheLine(double sustainedBitsPerSecond);
// Whether any phase loaded the line: a test without one has no grade.
bool anyPhaseLoaded(const LoadMeasurement& measurement);
// The bytes both phases moved, however large the figures a file holds.
qint64 dataUsedBytes(const LoadMeasurement& measurement);

// samples: each side's samples in request order (a loss as kLossSample); lanTested: whether
// the gateway was pinged.
LoadResult analyzeLoad(const QList<double>& lan, const QList<double>& remote, bool lanTested,
                       const LoadMeasurement& measurement);

// "12.3 Mbit/s", "850 kbit/s"; "1.2 GB", "35.0 MB".
QString throughputText(double bitsPerSecond);
QString bytesText(qint64 bytes);

// "12.3 ms", "-" for none; an added latency as "+85.0 ms".
QString loadMsText(std::optional<double> value);
QString loadAddedText(std::optional<double> value);
// "Download: 18.4 Mbit/s, 34.5 MB, 8 connections" (", not saturated" or ", not loaded"),
// ": failed", or ": not run".
QString loadFiguresLine(const QString& caption, const LoadFigures& figures);

// The directions the grade stands on: a test stopped or failed in one direction is graded
// from the other alone, and says so.
enum class GradeBasis { None, Both, DownloadOnly, UploadOnly };
GradeBasis loadGradeBasis(const LoadResult& result);
// "both", "download", "upload", or empty for none.
QString gradeBasisWord(GradeBasis basis);
// The grade, with the direction it is from when only one gave figures ("A+ (from the
// download alone: the upload did not run)"), or "none (...)" with the reason there is none.
QString loadGradeText(const LoadResult& result);

// The report as text, for the terminal and any front end that shows plain text.
QString loadReportText(const LoadResult& result);

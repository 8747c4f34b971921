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
    // The capacity: the mean over the stretch where the load was saturated, else the moving
    // average of the last seconds (never the best of them).
    double bitsPerSecond = 0;
    int connections = 0;      // the most that were open
    bool saturated = false;   // the throughput levelled off
    bool failed = false;      // the server failed every transfer: the figures mean nothing
    bool notLoaded =
        false; // it moved too little to load the line (LoadRules::kLoadedBitsPerSecond)
    // Ran, and its latency under load means something.
    bool loaded() const { return ran && !failed && !notLoaded; }
    friend bool operator==(const LoadFigures&, const LoadFigures&) = default;
};

// One responsiveness probe: a GET of the server's small object, either on a new connection
// of its own ("foreign": its TCP and TLS handshakes are timed too) or beside the load
// ("self": on a load connection when the server speaks HTTP/2).
struct ProbeTiming {
    enum class Kind { Foreign, Self };
    Kind kind = Kind::Foreign;
    qint64 startMs = 0;   // from the test's first ping request
    double tcpMs = -1;    // foreign: the TCP handshake; -1: not measured
    double tlsMs = -1;    // foreign over https: the TLS handshake per round trip; -1: none
    double httpMs = 0;    // the request until the whole answer; -1: no answer in time
    bool onLoadConnection = false; // self: it shared a load connection (HTTP/2)
    friend bool operator==(const ProbeTiming&, const ProbeTiming&) = default;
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
    QList<ProbeTiming> probes; // every answered probe of every phase, in the order answered
    qint64 probeBytes = 0;     // what the probes received, headers and bodies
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
    qsizetype replies() const { return samples - losses; }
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

// Responsiveness in round trips per minute, as draft-ietf-ippm-responsiveness-03 computes it:
// the trimmed mean of each kind of probe time (the slowest 5% left out), then
//   RPM = 60000 / (1/6 * (TM(tcp_f) + TM(tls_f) + TM(http_f)) + 1/2 * TM(http_s)).
// Over plain http the foreign half is the mean of the two times there are.
enum class RpmClass { Poor, Fair, Good, Excellent };
// How the self probes travelled.
enum class SelfProbeWay { None, LoadConnections, OwnConnection, Mixed };

struct PhaseResponsiveness {
    qsizetype foreignProbes = 0; // answered
    qsizetype selfProbes = 0;
    qsizetype unanswered = 0;    // of either kind: timed out or refused
    std::optional<double> tcpMs; // trimmed means
    std::optional<double> tlsMs;
    std::optional<double> foreignHttpMs;
    std::optional<double> selfHttpMs;
    std::optional<double> foreignRpm; // 60000 / the foreign times' mean
    std::optional<double> selfRpm;    // 60000 / TM(http_s)
    std::optional<double> rpm;        // the weighted whole
    SelfProbeWay selfWay = SelfProbeWay::None;
    // The phase's load failed: its probes measured a line the load never reached, and it
    // has no RPM figures (the counts stay).
    bool loadFailed = false;
    // Answered probes there were, but fewer than ResponsivenessRules::kMinProbes of a kind.
    bool tooFew() const;
};

struct Responsiveness {
    std::array<PhaseResponsiveness, 3> phases; // in kLoadPhases order
    const PhaseResponsiveness& of(LoadPhase phase) const { return phases[std::size_t(phase)]; }
    // Whether any phase has an RPM figure.
    bool any() const;
    // Whether any probe was sent, answered or not: the report then speaks of them.
    bool probed() const;
};

// Small: a rise between LoadRules::kNoQueueMs and kRiseMs, too small to place.
enum class QueuePlace { Unknown, None, AccessLink, LocalNetwork, Small };

struct LoadResult {
    SideLoadResult lan;
    SideLoadResult remote;
    QString grade; // "A+" to "F"; empty when the Remote side gave no figures or nothing loaded
    QueuePlace queue = QueuePlace::Unknown;
    QString queueSentence;
    LoadMeasurement measurement;
    Responsiveness responsiveness;
    QStringList notes; // budget, stop, load failure, not saturated
};

namespace LoadRules {
// The grade scale, upper bounds in milliseconds of the Remote side's added latency.
inline constexpr double kGradeAPlus = 5;
inline constexpr double kGradeA = 30;
inline constexpr double kGradeB = 60;
inline constexpr double kGradeC = 200;
inline constexpr double kGradeD = 400;
// A side whose latency rises by this much under load holds (or sits behind) a queue, and the
// queue is placed; a rise from kNoQueueMs up to it is a small queue, said as such; below
// kNoQueueMs there is no queue worth the name (the figure is given either way).
inline constexpr double kRiseMs = 30;
inline constexpr double kNoQueueMs = 10;
// A phase's median counts only from this many replies: with fewer (a budget reached almost
// at once, a stop within the first second) its median's 95% range is about the whole spread
// of its replies, and the phase gives no added latency, no grade and no queue.
inline constexpr qsizetype kMinPhaseReplies = 8;
// The gateway's rise, as a share of the remote host's, that puts the queue before the router.
inline constexpr double kLocalShare = 0.5;
// A phase loaded the line when its throughput reached this in at least half of its seconds
// (or over the whole phase, when it was shorter than one). Below the upload of the slowest
// access lines still in use (128 kbit/s), so any real line is loaded above it, while a server
// that hangs, trickles or takes a burst and then stalls stays under it: its pings were taken
// on an idle line and give no grade.
inline constexpr double kLoadedBitsPerSecond = 100'000;
} // namespace LoadRules

namespace ResponsivenessRules {
// The draft whose formula and parameters the figures follow.
inline constexpr char kDraft[] = "draft-ietf-ippm-responsiveness-03";
// TMP: the trimmed mean keeps the fastest 95%.
inline constexpr double kTrimmedShare = 0.95;
// A loaded phase's probes count from this long after its start: the queue is still filling
// before (the draft probes once the load is saturated).
inline constexpr qint64 kSettleMs = 1000;
// PTC: probes take at most this share of the measured capacity; MPS: at most this many a
// second. A round is one foreign and one self probe, about 5,000 and 1,000 bytes.
inline constexpr double kCapacityShare = 0.05;
inline constexpr double kMaxProbesPerSecond = 100;
inline constexpr double kRoundBits = (5000 + 1000) * 8;
// The idle phase has no capacity figure yet: one round a second (48 kbit/s).
inline constexpr double kIdleRoundsPerSecond = 1;
// A slow line is still probed, at least once in this many seconds.
inline constexpr double kMinRoundsPerSecond = 0.2;
// A phase's foreign or self figure needs this many answered probes of its kind; its RPM
// needs both (or the one kind that was sent).
inline constexpr qsizetype kMinProbes = 3;
// Class bounds: below 300 poor, up to 1,000 fair, up to 6,000 good, above excellent.
inline constexpr double kFair = 300;
inline constexpr double kGood = 1000;
inline constexpr double kExcellent = 6000;
} // namespace ResponsivenessRules

// Probe rounds a second for a line that carries bitsPerSecond.
double probeRoundsPerSecond(double bitsPerSecond);
// The mean of the fastest kTrimmedShare of values; none when there are none.
std::optional<double> trimmedMean(QList<double> values);
// The figures of the probes that started in span (a loaded phase's after kSettleMs).
PhaseResponsiveness phaseResponsiveness(const QList<ProbeTiming>& probes, const PhaseSpan& span);
Responsiveness analyzeResponsiveness(const LoadMeasurement& measurement);
RpmClass rpmClass(double rpm);
// "poor", "fair", "good", "excellent".
QString rpmClassWord(RpmClass rpmClass);
// "1,234 RPM (good)"; "-" for none.
QString rpmText(std::optional<double> rpm);
// "load-connections", "own-connection", "mixed", or empty for none.
QString selfProbeWayWord(SelfProbeWay way);
// How the self probes went, for a reader: "on the load's connections (HTTP/2)".
QString selfProbeWayText(SelfProbeWay way);
// The lines of the report on responsiveness, each phase's RPM and probe counts.
QString responsivenessText(const Responsiveness& responsiveness);
// One line: "Responsiveness: download 42 RPM (poor), upload 52 RPM (poor), idle 38,051 RPM
// (excellent)"; what became of the probes when none gave a figure; empty without probes.
QString responsivenessLine(const Responsiveness& responsiveness);

// The phase of request index (0-based) sent every intervalMs, or none after the last phase.
std::optional<LoadPhase> phaseOfRequest(qsizetype index, int intervalMs,
                                        const QList<PhaseSpan>& phases);
// Median and 95th percentile (nearest rank) of the replies, losses counted apart.
PhaseStats phaseStats(const QList<double>& samples);
QString loadGrade(std::optional<double> remoteAddedMs);
// From each loaded phase's added latency on both sides.
QueuePlace queuePlace(const SideLoadResult& lan, const SideLoadResult& remote);
// riseMs: the largest rise of either side, given with None and Small.
QString queueSentence(QueuePlace place, double riseMs = 0);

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
// What the letters stand for: "A+ under 5 ms, A under 30 ms, ..., F from 400 ms", from
// LoadRules' scale.
QString loadGradeScaleText();
// For the grade's tooltip: the grade, the rise it stands on with the replies behind it, and
// the scale.
QString loadGradeExplanation(const LoadResult& result);

// The headline of a test under load, each side's median per phase and its losses: "LAN: idle
// 0.8 ms, download 0.9 ms, upload 0.8 ms (lost 0/50, 0/75, 1/75) - Remote: ...". Never the
// whole test's median, which mixes idle and loaded pings.
QString loadHeadline(const LoadResult& result);

// The report as text, for the terminal and any front end that shows plain text.
QString loadReportText(const LoadResult& result);

#include "results/LoadSummary.h"

#include "core/PingSample.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double kPercentile = 0.95;

} // namespace

QString loadMsText(std::optional<double> value)
{
    return value ? QString::number(*value, 'f', 1) + QStringLiteral(" ms") : QStringLiteral("-");
}

QString loadAddedText(std::optional<double> value)
{
    if (!value)
        return QStringLiteral("-");
    // Rounded first, so a rise of -0.02 ms reads "+0.0 ms", not "-0.0 ms".
    const double rounded = std::round(*value * 10) / 10;
    return (rounded >= 0 ? QStringLiteral("+") : QString()) +
           QString::number(rounded == 0 ? 0.0 : rounded, 'f', 1) + QStringLiteral(" ms");
}

namespace {

std::optional<double> difference(std::optional<double> loaded, std::optional<double> idle)
{
    if (!loaded || !idle)
        return std::nullopt;
    return *loaded - *idle;
}

bool tooFewReplies(const PhaseStats& stats)
{
    return stats.replies() < LoadRules::kMinPhaseReplies;
}

// "1 reply", "7 replies".
QString repliesText(qsizetype replies)
{
    return replies == 1 ? QStringLiteral("1 reply") : QStringLiteral("%1 replies").arg(replies);
}

// The loaded phase whose pings were too few to grade it: ran, loaded the line, and either it
// or the idle phase has fewer than the least replies.
bool tooFewToGrade(const SideLoadResult& side, LoadPhase phase, const LoadFigures& figures)
{
    return side.tested && figures.loaded()
           && (tooFewReplies(side.stats(phase)) || tooFewReplies(side.stats(LoadPhase::Idle)));
}

// The loaded phases of the remote host that had too few pings to grade, with their words.
QList<std::pair<LoadPhase, QString>> tooFewToGradeAny(const SideLoadResult& remote,
                                                      const LoadMeasurement& measurement)
{
    QList<std::pair<LoadPhase, QString>> phases;
    if (tooFewToGrade(remote, LoadPhase::Download, measurement.download))
        phases.append({LoadPhase::Download, QStringLiteral("download")});
    if (tooFewToGrade(remote, LoadPhase::Upload, measurement.upload))
        phases.append({LoadPhase::Upload, QStringLiteral("upload")});
    return phases;
}

// "the download had 3 replies", or the idle phase's when that is what was short.
QString shortPhaseText(const SideLoadResult& remote, LoadPhase phase, const QString& caption)
{
    const PhaseStats& idle = remote.stats(LoadPhase::Idle);
    if (tooFewReplies(idle))
        return QStringLiteral("the idle phase had ") + repliesText(idle.replies());
    return QStringLiteral("the %1 had %2").arg(caption, repliesText(remote.stats(phase).replies()));
}

SideLoadResult sideResult(const QList<double>& samples, bool tested,
                          const LoadMeasurement& measurement)
{
    SideLoadResult side;
    side.tested = tested;
    if (!tested)
        return side;
    std::array<QList<double>, 3> byPhase;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (const auto phase = phaseOfRequest(i, measurement.intervalMs, measurement.phases))
            byPhase[std::size_t(*phase)].append(samples.at(i));
    }
    for (const LoadPhase phase : kLoadPhases)
        side.phases[std::size_t(phase)] = phaseStats(byPhase[std::size_t(phase)]);
    const auto idle = side.stats(LoadPhase::Idle).median;
    // A phase that did not load the line measured an idle line: it adds nothing; nor does a
    // median of too few replies, on either side of the difference.
    const auto added = [&](LoadPhase phase, const LoadFigures& figures) {
        if ((figures.ran && !figures.loaded()) || tooFewReplies(side.stats(LoadPhase::Idle))
            || tooFewReplies(side.stats(phase)))
            return std::optional<double>();
        return difference(side.stats(phase).median, idle);
    };
    side.addedDownload = added(LoadPhase::Download, measurement.download);
    side.addedUpload = added(LoadPhase::Upload, measurement.upload);
    return side;
}

// Both phases with their names, as notes give them.
std::array<std::pair<QString, LoadFigures>, 2> namedFigures(const LoadMeasurement& measurement)
{
    return {std::pair{QStringLiteral("download"), measurement.download},
            std::pair{QStringLiteral("upload"), measurement.upload}};
}

} // namespace

QString loadFiguresLine(const QString& caption, const LoadFigures& figures)
{
    if (!figures.ran)
        return caption + QStringLiteral(": not run");
    if (figures.failed)
        return caption + QStringLiteral(": failed");
    QString line = caption + QStringLiteral(": ") + throughputText(figures.bitsPerSecond) +
                   QStringLiteral(", ") + bytesText(figures.bytes) + QStringLiteral(", ") +
                   QString::number(figures.connections) + QStringLiteral(" connections");
    if (figures.notLoaded)
        line += QStringLiteral(", not loaded");
    else if (!figures.saturated)
        line += QStringLiteral(", not saturated");
    return line;
}

QString loadPhaseWord(LoadPhase phase)
{
    switch (phase) {
    case LoadPhase::Idle:
        return QStringLiteral("idle");
    case LoadPhase::Download:
        return QStringLiteral("download");
    case LoadPhase::Upload:
        return QStringLiteral("upload");
    }
    return {};
}

std::optional<LoadPhase> loadPhaseFromWord(QStringView word)
{
    for (const LoadPhase phase : kLoadPhases) {
        if (word == loadPhaseWord(phase))
            return phase;
    }
    return std::nullopt;
}

QString loadPhaseCaption(LoadPhase phase)
{
    QString word = loadPhaseWord(phase);
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

std::optional<double> SideLoadResult::worstAdded() const
{
    if (addedDownload && addedUpload)
        return std::max(*addedDownload, *addedUpload);
    return addedDownload ? addedDownload : addedUpload;
}

std::optional<LoadPhase> phaseOfRequest(qsizetype index, int intervalMs,
                                        const QList<PhaseSpan>& phases)
{
    if (index < 0 || intervalMs <= 0)
        return std::nullopt;
    const qint64 sentMs = qint64(index) * intervalMs;
    for (const PhaseSpan& span : phases) {
        if (sentMs >= span.startMs && sentMs < span.endMs)
            return span.phase;
    }
    return std::nullopt;
}

PhaseStats phaseStats(const QList<double>& samples)
{
    PhaseStats stats;
    stats.samples = samples.size();
    QList<double> replies;
    replies.reserve(samples.size());
    for (const double sample : samples) {
        // A loss is the one negative sample; anything else not finite cannot be a round trip.
        if (sample < 0 || !std::isfinite(sample)) {
            ++stats.losses;
            continue;
        }
        replies.append(sample);
    }
    if (replies.isEmpty())
        return stats;
    std::sort(replies.begin(), replies.end());
    const qsizetype n = replies.size();
    stats.median = n % 2 == 1 ? replies.at(n / 2) : (replies.at(n / 2 - 1) + replies.at(n / 2)) / 2;
    // Nearest rank: the smallest reply with at least 95% of the replies at or below it.
    const qsizetype rank = qsizetype(std::ceil(kPercentile * double(n)));
    stats.p95 = replies.at(std::clamp<qsizetype>(rank - 1, 0, n - 1));
    return stats;
}

QString loadGrade(std::optional<double> remoteAddedMs)
{
    if (!remoteAddedMs)
        return {};
    const double added = *remoteAddedMs;
    if (added < LoadRules::kGradeAPlus)
        return QStringLiteral("A+");
    if (added < LoadRules::kGradeA)
        return QStringLiteral("A");
    if (added < LoadRules::kGradeB)
        return QStringLiteral("B");
    if (added < LoadRules::kGradeC)
        return QStringLiteral("C");
    if (added < LoadRules::kGradeD)
        return QStringLiteral("D");
    return QStringLiteral("F");
}

QueuePlace queuePlace(const SideLoadResult& lan, const SideLoadResult& remote)
{
    const std::optional<double> remoteRise = remote.worstAdded();
    if (!remoteRise)
        return QueuePlace::Unknown;
    // Per loaded phase: the gateway's replies cross the local network only, the remote host's
    // cross it too, so a gateway that rises with the remote host puts the queue before the
    // router.
    bool local = false;
    bool any = false;
    const std::array<std::pair<std::optional<double>, std::optional<double>>, 2> phases = {
        std::pair{lan.addedDownload, remote.addedDownload},
        std::pair{lan.addedUpload, remote.addedUpload}};
    for (const auto& [lanAdded, remoteAdded] : phases) {
        const double remoteValue = remoteAdded.value_or(0);
        const double lanValue = lanAdded.value_or(0);
        if (lan.tested && lanAdded && lanValue >= LoadRules::kRiseMs &&
            lanValue >= LoadRules::kLocalShare * remoteValue)
            local = true;
        if (remoteValue >= LoadRules::kRiseMs || (lan.tested && lanValue >= LoadRules::kRiseMs))
            any = true;
    }
    if (local)
        return QueuePlace::LocalNetwork;
    if (!any)
        return std::max(*remoteRise, lan.worstAdded().value_or(0)) >= LoadRules::kNoQueueMs
                   ? QueuePlace::Small
                   : QueuePlace::None;
    // Without the gateway's figures the rise cannot be placed.
    return lan.tested && (lan.addedDownload || lan.addedUpload) ? QueuePlace::AccessLink
                                                                : QueuePlace::Unknown;
}

QString queueSentence(QueuePlace place, double riseMs)
{
    // Rounded as shown, and a fall reads as no rise.
    const QString rise = loadMsText(std::max(0.0, std::round(riseMs * 10) / 10));
    switch (place) {
    case QueuePlace::None:
        return QStringLiteral("Latency rose by %1 under load: no queue worth the name (a queue "
                              "counts from %2 ms).")
            .arg(rise, QString::number(LoadRules::kNoQueueMs));
    case QueuePlace::Small:
        return QStringLiteral("Latency rose by %1 under load: a small queue, too small to place "
                              "(that takes %2 ms); most uses will not notice it.")
            .arg(rise, QString::number(LoadRules::kRiseMs));
    case QueuePlace::AccessLink:
        return QStringLiteral("The queue is at the access link or the router's uplink: the "
                              "remote host's latency rose under load while the gateway's stayed "
                              "flat. Smart queue management on the router is the cure.");
    case QueuePlace::LocalNetwork:
        return QStringLiteral("The queue is in the Wi-Fi or the local network, or the router "
                              "itself struggles: the gateway's latency rose under load too.");
    case QueuePlace::Unknown:
        break;
    }
    return QStringLiteral("Where the queue is cannot be told: the gateway was not measured "
                          "under load.");
}

bool loadsTheLine(double sustainedBitsPerSecond)
{
    return sustainedBitsPerSecond >= LoadRules::kLoadedBitsPerSecond;
}

bool anyPhaseLoaded(const LoadMeasurement& measurement)
{
    return measurement.download.loaded() || measurement.upload.loaded();
}

qint64 dataUsedBytes(const LoadMeasurement& measurement)
{
    // A crafted file may hold any count: the sum stops at the largest, never wraps.
    qint64 sum = 0;
    for (const qint64 part :
         {measurement.download.bytes, measurement.upload.bytes, measurement.probeBytes}) {
        const qint64 bytes = std::max<qint64>(part, 0);
        sum = bytes > std::numeric_limits<qint64>::max() - sum ? std::numeric_limits<qint64>::max()
                                                               : sum + bytes;
    }
    return sum;
}

LoadResult analyzeLoad(const QList<double>& lan, const QList<double>& remote, bool lanTested,
                       const LoadMeasurement& measurement)
{
    LoadResult result;
    result.measurement = measurement;
    result.lan = sideResult(lan, lanTested, measurement);
    result.remote = sideResult(remote, true, measurement);
    result.grade = loadGrade(result.remote.worstAdded());
    result.responsiveness = analyzeResponsiveness(measurement);
    result.queue = queuePlace(result.lan, result.remote);
    result.queueSentence =
        queueSentence(result.queue, std::max(result.remote.worstAdded().value_or(0),
                                             result.lan.worstAdded().value_or(0)));
    const bool anyRan = measurement.download.ran || measurement.upload.ran;
    if (anyRan && !anyPhaseLoaded(measurement))
        result.queueSentence = QStringLiteral("Where the queue is cannot be told: no phase "
                                              "loaded the line.");
    else if (result.grade.isEmpty() && !tooFewToGradeAny(result.remote, measurement).isEmpty())
        result.queueSentence = QStringLiteral("Where the queue is cannot be told: too few "
                                              "pings under load.");

    if (measurement.stopped)
        result.notes.append(QStringLiteral("Stopped before the end: the figures cover what was "
                                           "measured."));
    if (measurement.budgetReached)
        result.notes.append(QStringLiteral("The data budget of %1 was reached: the load stopped "
                                           "early.")
                                .arg(bytesText(measurement.budgetBytes)));
    if (!measurement.loadError.isEmpty())
        result.notes.append(QStringLiteral("The load could not be generated: ") +
                            measurement.loadError);
    // New connections that stay quick while requests on the load's own connections wait: the
    // delay is in those connections' buffers (the sender's), not in the line's queue.
    for (const LoadPhase phase : {LoadPhase::Download, LoadPhase::Upload}) {
        const PhaseResponsiveness& p = result.responsiveness.of(phase);
        if (p.foreignRpm && p.selfRpm && p.selfWay == SelfProbeWay::LoadConnections
            && *p.foreignRpm > ResponsivenessRules::kGood && *p.selfRpm < ResponsivenessRules::kFair)
            result.notes.append(
                QStringLiteral("In the %1, new connections stayed quick (%2) while requests on "
                               "the load's own connections waited (%3): that delay is in the "
                               "load's own connections, what the sender holds in its buffers, "
                               "not in the line's queue.")
                    .arg(loadPhaseWord(phase), rpmText(p.foreignRpm), rpmText(p.selfRpm)));
    }
    for (const auto& [caption, figures] : namedFigures(measurement)) {
        if (figures.ran && figures.failed)
            result.notes.append(QStringLiteral("The %1 failed: the server failed every "
                                               "transfer, so it has no figures and no grade.")
                                    .arg(caption));
        else if (figures.ran && figures.notLoaded)
            result.notes.append(QStringLiteral("The %1 did not load the line: its throughput "
                                               "stayed under %2 for most of the phase, so its "
                                               "latency was taken on an idle line and gives no "
                                               "grade.")
                                    .arg(caption, throughputText(LoadRules::kLoadedBitsPerSecond)));
        else if (figures.ran && !figures.saturated)
            result.notes.append(QStringLiteral("The %1 was not saturated: its throughput never "
                                               "levelled off, so the line may hold more.")
                                    .arg(caption));
    }
    return result;
}

QString throughputText(double bitsPerSecond)
{
    if (bitsPerSecond >= 1e9)
        return QString::number(bitsPerSecond / 1e9, 'f', 2) + QStringLiteral(" Gbit/s");
    if (bitsPerSecond >= 1e6)
        return QString::number(bitsPerSecond / 1e6, 'f', 1) + QStringLiteral(" Mbit/s");
    return QString::number(bitsPerSecond / 1e3, 'f', 0) + QStringLiteral(" kbit/s");
}

QString bytesText(qint64 bytes)
{
    if (bytes >= 1000LL * 1000 * 1000)
        return QString::number(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
    if (bytes >= 1000LL * 1000)
        return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1e3, 'f', 0) + QStringLiteral(" kB");
}

GradeBasis loadGradeBasis(const LoadResult& result)
{
    if (result.grade.isEmpty())
        return GradeBasis::None;
    const bool download = result.remote.addedDownload.has_value();
    const bool upload = result.remote.addedUpload.has_value();
    if (download && upload)
        return GradeBasis::Both;
    return download ? GradeBasis::DownloadOnly : GradeBasis::UploadOnly;
}

QString gradeBasisWord(GradeBasis basis)
{
    switch (basis) {
    case GradeBasis::Both:
        return QStringLiteral("both");
    case GradeBasis::DownloadOnly:
        return QStringLiteral("download");
    case GradeBasis::UploadOnly:
        return QStringLiteral("upload");
    case GradeBasis::None:
        break;
    }
    return {};
}

namespace {

// Why a direction gave the grade nothing, as the end of a sentence.
QString missingDirection(const QString& caption, const LoadFigures& figures,
                         const SideLoadResult& remote, LoadPhase phase)
{
    if (tooFewToGrade(remote, phase, figures)) {
        const PhaseStats& idle = remote.stats(LoadPhase::Idle);
        return tooFewReplies(idle)
                   ? QStringLiteral("the idle phase had too few pings to grade, ") +
                         repliesText(idle.replies())
                   : QStringLiteral("the %1 had too few pings under load to grade, %2")
                         .arg(caption, repliesText(remote.stats(phase).replies()));
    }
    if (!figures.ran)
        return QStringLiteral("the %1 did not run").arg(caption);
    if (figures.failed)
        return QStringLiteral("the %1 failed").arg(caption);
    if (figures.notLoaded)
        return QStringLiteral("the %1 did not load the line").arg(caption);
    return QStringLiteral("the %1 has no Remote figures").arg(caption);
}

} // namespace

QString loadGradeText(const LoadResult& result)
{
    const LoadMeasurement& measurement = result.measurement;
    switch (loadGradeBasis(result)) {
    case GradeBasis::Both:
        return result.grade;
    case GradeBasis::DownloadOnly:
        return result.grade + QStringLiteral(" (from the download alone: ") +
               missingDirection(QStringLiteral("upload"), measurement.upload, result.remote,
                                LoadPhase::Upload) +
               u')';
    case GradeBasis::UploadOnly:
        return result.grade + QStringLiteral(" (from the upload alone: ") +
               missingDirection(QStringLiteral("download"), measurement.download,
                                result.remote, LoadPhase::Download) +
               u')';
    case GradeBasis::None:
        break;
    }
    if ((measurement.download.ran || measurement.upload.ran) && !anyPhaseLoaded(measurement))
        return QStringLiteral("none (no phase loaded the line)");
    if (const auto short_ = tooFewToGradeAny(result.remote, measurement); !short_.isEmpty()) {
        QStringList parts;
        for (const auto& [phase, caption] : short_)
            parts.append(shortPhaseText(result.remote, phase, caption));
        parts.removeDuplicates();
        return QStringLiteral("none (too few pings under load to grade: %1, at least %2 are "
                              "needed)")
            .arg(parts.join(QStringLiteral(" and ")))
            .arg(LoadRules::kMinPhaseReplies);
    }
    return QStringLiteral("none (no Remote figures)");
}

QString loadGradeScaleText()
{
    const std::pair<const char*, double> bounds[] = {{"A+", LoadRules::kGradeAPlus},
                                                     {"A", LoadRules::kGradeA},
                                                     {"B", LoadRules::kGradeB},
                                                     {"C", LoadRules::kGradeC},
                                                     {"D", LoadRules::kGradeD}};
    QStringList parts;
    for (const auto& [letter, below] : bounds)
        parts.append(QStringLiteral("%1 under %2 ms").arg(QLatin1String(letter)).arg(below));
    parts.append(QStringLiteral("F from %1 ms").arg(LoadRules::kGradeD));
    return parts.join(QStringLiteral(", "));
}

QString loadGradeExplanation(const LoadResult& result)
{
    QString text = QStringLiteral("Grade: ") + loadGradeText(result) + u'\n';
    const SideLoadResult& remote = result.remote;
    if (const std::optional<double> worst = remote.worstAdded()) {
        const LoadPhase phase = remote.addedDownload && *remote.addedDownload == *worst
                                    ? LoadPhase::Download
                                    : LoadPhase::Upload;
        text += QStringLiteral("The remote host's median round trip changed by %1 under load, "
                               "in the %2 (medians of %3 under load and %4 idle).\n")
                    .arg(loadAddedText(worst), loadPhaseWord(phase),
                         repliesText(remote.stats(phase).replies()),
                         repliesText(remote.stats(LoadPhase::Idle).replies()));
    }
    return text +
           QStringLiteral("The letter grades how much the remote host's median round "
                          "trip rises under load (the larger rise of the download and "
                          "the upload over the idle line): ") +
           loadGradeScaleText() + u'.';
}

bool Responsiveness::any() const
{
    return std::any_of(phases.cbegin(), phases.cend(),
                       [](const PhaseResponsiveness& p) { return p.rpm.has_value(); });
}

bool Responsiveness::probed() const
{
    return std::any_of(phases.cbegin(), phases.cend(), [](const PhaseResponsiveness& p) {
        return p.foreignProbes + p.selfProbes + p.unanswered > 0;
    });
}

bool PhaseResponsiveness::tooFew() const
{
    const auto few = [](qsizetype answered) {
        return answered > 0 && answered < ResponsivenessRules::kMinProbes;
    };
    return !loadFailed && (few(foreignProbes) || few(selfProbes));
}

double probeRoundsPerSecond(double bitsPerSecond)
{
    using namespace ResponsivenessRules;
    const double rounds = kCapacityShare * std::max(bitsPerSecond, 0.0) / kRoundBits;
    return std::clamp(rounds, kMinRoundsPerSecond, kMaxProbesPerSecond / 2);
}

std::optional<double> trimmedMean(QList<double> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    // The fastest 95%, and always at least one.
    const qsizetype kept = std::max<qsizetype>(
        1, qsizetype(std::ceil(double(values.size()) * ResponsivenessRules::kTrimmedShare)));
    double sum = 0;
    for (qsizetype i = 0; i < kept; ++i)
        sum += values.at(i);
    return sum / double(kept);
}

PhaseResponsiveness phaseResponsiveness(const QList<ProbeTiming>& probes, const PhaseSpan& span)
{
    const qint64 from =
        span.startMs + (span.phase == LoadPhase::Idle ? 0 : ResponsivenessRules::kSettleMs);
    QList<double> tcp, tls, foreignHttp, selfHttp;
    bool shared = false, own = false;
    qsizetype unanswered = 0;
    qsizetype selfUnanswered = 0;
    qsizetype foreignUnanswered = 0;
    for (const ProbeTiming& probe : probes) {
        if (probe.startMs < from || probe.startMs >= span.endMs || !std::isfinite(probe.httpMs))
            continue;
        if (probe.httpMs < 0) {
            ++unanswered;
            ++(probe.kind == ProbeTiming::Kind::Self ? selfUnanswered : foreignUnanswered);
            continue;
        }
        if (probe.kind == ProbeTiming::Kind::Self) {
            selfHttp.append(probe.httpMs);
            (probe.onLoadConnection ? shared : own) = true;
            continue;
        }
        foreignHttp.append(probe.httpMs);
        if (probe.tcpMs >= 0 && std::isfinite(probe.tcpMs))
            tcp.append(probe.tcpMs);
        if (probe.tlsMs >= 0 && std::isfinite(probe.tlsMs))
            tls.append(probe.tlsMs);
    }
    PhaseResponsiveness result;
    result.foreignProbes = foreignHttp.size();
    result.selfProbes = selfHttp.size();
    result.unanswered = unanswered;
    result.tcpMs = trimmedMean(tcp);
    result.tlsMs = trimmedMean(tls);
    result.foreignHttpMs = trimmedMean(foreignHttp);
    result.selfHttpMs = trimmedMean(selfHttp);
    result.selfWay = shared && own ? SelfProbeWay::Mixed
                     : shared      ? SelfProbeWay::LoadConnections
                     : own         ? SelfProbeWay::OwnConnection
                                   : SelfProbeWay::None;
    // A time of 0 ms (a clock too coarse) would make the figure infinite: a microsecond at least.
    const auto perMinute = [](double ms) { return 60000.0 / std::max(ms, 0.001); };
    std::optional<double> foreignMean;
    {
        double sum = 0;
        int kinds = 0;
        for (const std::optional<double>& part : {result.tcpMs, result.tlsMs, result.foreignHttpMs}) {
            if (part) {
                sum += *part;
                ++kinds;
            }
        }
        if (kinds > 0)
            foreignMean = sum / kinds;
    }
    // A figure of a kind from fewer than the least answered probes says nothing.
    if (result.foreignProbes < ResponsivenessRules::kMinProbes)
        foreignMean.reset();
    const std::optional<double> selfMean =
        result.selfProbes < ResponsivenessRules::kMinProbes ? std::nullopt : result.selfHttpMs;
    if (foreignMean)
        result.foreignRpm = perMinute(*foreignMean);
    if (selfMean)
        result.selfRpm = perMinute(*selfMean);
    const bool foreignSent = result.foreignProbes + foreignUnanswered > 0;
    const bool selfSent = result.selfProbes + selfUnanswered > 0;
    if (foreignMean && selfMean)
        result.rpm = perMinute(0.5 * *foreignMean + 0.5 * *selfMean);
    else if ((!selfMean && selfSent) || (!foreignMean && foreignSent))
        // A kind sent and never answered waited longer than any time there is: the other
        // kind alone would call quick a line whose probes got nothing back. Nor does a kind
        // with too few answers speak for the phase.
        result.rpm.reset();
    else
        result.rpm = result.foreignRpm ? result.foreignRpm : result.selfRpm;
    return result;
}

Responsiveness analyzeResponsiveness(const LoadMeasurement& measurement)
{
    Responsiveness result;
    for (const PhaseSpan& span : measurement.phases) {
        PhaseResponsiveness& phase = result.phases[std::size_t(span.phase)];
        phase = phaseResponsiveness(measurement.probes, span);
        // A load that failed never reached the line: its probes timed an idle one.
        const LoadFigures* figures = span.phase == LoadPhase::Download ? &measurement.download
                                     : span.phase == LoadPhase::Upload ? &measurement.upload
                                                                       : nullptr;
        if (figures && figures->ran && figures->failed) {
            phase.loadFailed = true;
            phase.foreignRpm.reset();
            phase.selfRpm.reset();
            phase.rpm.reset();
        }
    }
    return result;
}

RpmClass rpmClass(double rpm)
{
    using namespace ResponsivenessRules;
    if (rpm < kFair)
        return RpmClass::Poor;
    if (rpm <= kGood)
        return RpmClass::Fair;
    if (rpm <= kExcellent)
        return RpmClass::Good;
    return RpmClass::Excellent;
}

QString rpmClassWord(RpmClass rpmClass)
{
    switch (rpmClass) {
    case RpmClass::Poor:
        return QStringLiteral("poor");
    case RpmClass::Fair:
        return QStringLiteral("fair");
    case RpmClass::Good:
        return QStringLiteral("good");
    case RpmClass::Excellent:
        return QStringLiteral("excellent");
    }
    return {};
}

QString rpmText(std::optional<double> rpm)
{
    if (!rpm)
        return QStringLiteral("-");
    return QStringLiteral("%1 RPM (%2)")
        .arg(QLocale::c().toString(qint64(std::llround(*rpm))), rpmClassWord(rpmClass(*rpm)));
}

QString selfProbeWayWord(SelfProbeWay way)
{
    switch (way) {
    case SelfProbeWay::LoadConnections:
        return QStringLiteral("load-connections");
    case SelfProbeWay::OwnConnection:
        return QStringLiteral("own-connection");
    case SelfProbeWay::Mixed:
        return QStringLiteral("mixed");
    case SelfProbeWay::None:
        break;
    }
    return {};
}

QString selfProbeWayText(SelfProbeWay way)
{
    switch (way) {
    case SelfProbeWay::LoadConnections:
        return QStringLiteral("on the load's own connections (HTTP/2)");
    case SelfProbeWay::OwnConnection:
        return QStringLiteral("on a kept connection beside the load (HTTP/1.1: a request "
                              "cannot share a busy connection)");
    case SelfProbeWay::Mixed:
        return QStringLiteral("partly on the load's connections, partly beside them");
    case SelfProbeWay::None:
        break;
    }
    return QStringLiteral("none answered");
}

QString responsivenessText(const Responsiveness& responsiveness)
{
    QString text = QStringLiteral("Responsiveness (%1):\n").arg(QLatin1String(ResponsivenessRules::kDraft));
    for (const LoadPhase phase : kLoadPhases) {
        const PhaseResponsiveness& p = responsiveness.of(phase);
        if (p.loadFailed) {
            text += QStringLiteral("  %1: no RPM: the %2 failed\n")
                        .arg(loadPhaseCaption(phase).leftJustified(8), loadPhaseWord(phase));
            continue;
        }
        if (p.tooFew()) {
            text += QStringLiteral("  %1: too few probes answered for an RPM: %2 foreign and %3 "
                                   "self, at least %4 of each kind are needed%5\n")
                        .arg(loadPhaseCaption(phase).leftJustified(8))
                        .arg(p.foreignProbes)
                        .arg(p.selfProbes)
                        .arg(ResponsivenessRules::kMinProbes)
                        .arg(p.unanswered > 0 ? QStringLiteral(" (%1 unanswered)").arg(p.unanswered)
                                              : QString());
            continue;
        }
        if (p.foreignProbes == 0 && p.selfProbes == 0) {
            text += QStringLiteral("  %1: no probe answered%2\n")
                        .arg(loadPhaseCaption(phase).leftJustified(8),
                             p.unanswered > 0 ? QStringLiteral(" (%1 unanswered)").arg(p.unanswered)
                                              : QString());
            continue;
        }
        text += QStringLiteral("  %1: %2; foreign %3, self %4; %5 foreign and %6 self probes%7\n")
                    .arg(loadPhaseCaption(phase).leftJustified(8), rpmText(p.rpm),
                         rpmText(p.foreignRpm), rpmText(p.selfRpm))
                    .arg(p.foreignProbes)
                    .arg(p.selfProbes)
                    .arg(p.unanswered > 0 ? QStringLiteral(", %1 unanswered").arg(p.unanswered)
                                          : QString());
    }
    for (const LoadPhase phase : {LoadPhase::Download, LoadPhase::Upload}) {
        const SelfProbeWay way = responsiveness.of(phase).selfWay;
        if (way != SelfProbeWay::None) {
            text += QStringLiteral("  Self probes: ") + selfProbeWayText(way) + u'\n';
            break;
        }
    }
    return text;
}

QString responsivenessLine(const Responsiveness& responsiveness)
{
    if (!responsiveness.probed())
        return {};
    if (!responsiveness.any()) {
        // Probes were sent and none gave a figure: that is said, with the counts.
        QStringList unanswered;
        qsizetype answered = 0;
        for (const LoadPhase phase : kLoadPhases) {
            const PhaseResponsiveness& p = responsiveness.of(phase);
            answered += p.foreignProbes + p.selfProbes;
            if (p.unanswered > 0)
                unanswered.append(loadPhaseWord(phase) + u' ' + QString::number(p.unanswered));
        }
        if (answered == 0)
            return QStringLiteral("Responsiveness: no probe answered (%1 unanswered)")
                .arg(unanswered.join(QStringLiteral(", ")));
        QStringList why;
        for (const LoadPhase phase : kLoadPhases) {
            const PhaseResponsiveness& p = responsiveness.of(phase);
            if (p.loadFailed)
                why.append(QStringLiteral("the %1 failed").arg(loadPhaseWord(phase)));
            else if (p.tooFew() || p.foreignProbes + p.selfProbes + p.unanswered > 0)
                why.append(QStringLiteral("%1 %2 of %3 probes answered")
                               .arg(loadPhaseWord(phase))
                               .arg(p.foreignProbes + p.selfProbes)
                               .arg(p.foreignProbes + p.selfProbes + p.unanswered));
        }
        return QStringLiteral("Responsiveness: no RPM (%1; a figure takes %2 answered probes "
                              "of each kind)")
            .arg(why.join(QStringLiteral(", ")))
            .arg(ResponsivenessRules::kMinProbes);
    }
    QStringList parts;
    for (const LoadPhase phase : {LoadPhase::Download, LoadPhase::Upload, LoadPhase::Idle}) {
        if (const std::optional<double> rpm = responsiveness.of(phase).rpm)
            parts.append(loadPhaseWord(phase) + u' ' + rpmText(rpm));
    }
    return QStringLiteral("Responsiveness: ") + parts.join(QStringLiteral(", "));
}

QString loadHeadline(const LoadResult& result)
{
    QStringList sides;
    for (const auto& [name, side] : {std::pair{QStringLiteral("LAN"), &result.lan},
                                     std::pair{QStringLiteral("Remote"), &result.remote}}) {
        if (!side->tested) {
            sides.append(name + QStringLiteral(": not tested"));
            continue;
        }
        QStringList medians;
        QStringList losses;
        for (const LoadPhase phase : kLoadPhases) {
            const PhaseStats& stats = side->stats(phase);
            if (stats.samples == 0) {
                medians.append(loadPhaseWord(phase) + QStringLiteral(" not run"));
                continue;
            }
            medians.append(loadPhaseWord(phase) + u' ' + loadMsText(stats.median));
            losses.append(QStringLiteral("%1/%2").arg(stats.losses).arg(stats.samples));
        }
        sides.append(QStringLiteral("%1: %2 (lost %3)")
                         .arg(name, medians.join(QStringLiteral(", ")),
                              losses.join(QStringLiteral(", "))));
    }
    return sides.join(QStringLiteral(" - "));
}

QString loadReportText(const LoadResult& result)
{
    QString text = QStringLiteral("Test under load\n");
    for (const auto& [name, side] : {std::pair{QStringLiteral("LAN"), &result.lan},
                                     std::pair{QStringLiteral("Remote"), &result.remote}}) {
        if (!side->tested) {
            text += name + QStringLiteral(": not tested\n");
            continue;
        }
        text += name + u'\n';
        for (const LoadPhase phase : kLoadPhases) {
            const PhaseStats& stats = side->stats(phase);
            // No pings, no figures: "0.0% (0 of 0)" would read as a clean phase.
            if (stats.samples == 0) {
                text +=
                    QStringLiteral("  %1: not run\n").arg(loadPhaseCaption(phase).leftJustified(8));
                continue;
            }
            text += QStringLiteral("  %1: median %2, p95 %3, loss %4% (%5 of %6)\n")
                        .arg(loadPhaseCaption(phase).leftJustified(8), loadMsText(stats.median),
                             loadMsText(stats.p95), QString::number(stats.lossPercent(), 'f', 1))
                        .arg(stats.losses)
                        .arg(stats.samples);
        }
        text += QStringLiteral("  Added latency: download %1, upload %2\n")
                    .arg(loadAddedText(side->addedDownload), loadAddedText(side->addedUpload));
    }
    const LoadMeasurement& m = result.measurement;
    text += loadFiguresLine(QStringLiteral("Download"), m.download) + u'\n';
    text += loadFiguresLine(QStringLiteral("Upload"), m.upload) + u'\n';
    text += QStringLiteral("Data used: ") + bytesText(dataUsedBytes(m)) + u'\n';
    if (result.responsiveness.probed())
        text += responsivenessText(result.responsiveness);
    text += QStringLiteral("Grade: ") + loadGradeText(result) + u'\n';
    text += result.queueSentence + u'\n';
    for (const QString& note : result.notes)
        text += note + u'\n';
    return text;
}

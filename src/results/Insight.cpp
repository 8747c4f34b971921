#include "results/Insight.h"

#include "results/SeriesStyle.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// z for a two-sided 95% interval.
constexpr double kWilsonZ = 1.959963984540054;
constexpr int kP95Rank = 95; // percent, nearest rank

constexpr char kLanSide[] = "LAN";
constexpr char kRemoteSide[] = "Remote";
constexpr char kCsvHeader[] = "index,side,rtt_ms,lost,time\n";
// Shown for a figure that does not exist (no reply, no row).
constexpr char16_t kAbsent[] = u"\u2013";

struct Interval {
    double low = 0.0;
    double high = 0.0;
};

// The Wilson score interval of successes out of trials, as shares in [0, 1]. Unlike the
// normal approximation it stays inside [0, 1] and is not empty at 0 or at every trial.
Interval wilson(int successes, int trials)
{
    if (trials <= 0)
        return {};
    const double n = trials;
    const double p = successes / n;
    const double z2 = kWilsonZ * kWilsonZ;
    const double denominator = 1.0 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / denominator;
    const double half = kWilsonZ * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
    Interval interval{std::max(0.0, centre - half), std::min(1.0, centre + half)};
    // At the ends the bound is the end itself; rounding must not move it off.
    if (successes == 0)
        interval.low = 0.0;
    if (successes == trials)
        interval.high = 1.0;
    return interval;
}

double median(const QList<double>& sorted)
{
    const qsizetype n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

// The smallest value with at least 95% of the values at or below it.
double p95(const QList<double>& sorted)
{
    const qsizetype rank = (kP95Rank * sorted.size() + 99) / 100;
    return sorted[std::max<qsizetype>(rank, 1) - 1];
}

QJsonValue optionalJson(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject sideJson(const SideFigures& side)
{
    const bool hasRows = side.sent > 0;
    QJsonObject o;
    o.insert(QStringLiteral("sent"), side.sent);
    o.insert(QStringLiteral("replies"), side.replies);
    o.insert(QStringLiteral("losses"), side.losses);
    o.insert(QStringLiteral("lossPercent"),
             hasRows ? QJsonValue(side.lossPercent) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("lossLowPercent"),
             hasRows ? QJsonValue(side.lossLowPercent) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("lossHighPercent"),
             hasRows ? QJsonValue(side.lossHighPercent) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("mean"), optionalJson(side.mean));
    o.insert(QStringLiteral("median"), optionalJson(side.median));
    o.insert(QStringLiteral("p95"), optionalJson(side.p95));
    o.insert(QStringLiteral("minimum"), optionalJson(side.minimum));
    o.insert(QStringLiteral("maximum"), optionalJson(side.maximum));
    o.insert(QStringLiteral("jitter"), optionalJson(side.jitter));
    o.insert(QStringLiteral("longestLossRun"), side.longestLossRun);
    o.insert(QStringLiteral("setAside"), side.setAside);
    return o;
}

// The shortest plain decimal that reads back as value; never an exponent, never a comma.
void appendNumber(QString& to, double value)
{
    // Fixed notation of the largest double has 309 digits.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    to.append(QLatin1StringView(buffer.data(), result.ptr - buffer.data()));
}

void appendSide(QString& to, const char* side, const QList<double>& samples,
                const QList<double>& times)
{
    const QLatin1StringView name(side);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        to.append(QString::number(i + 1));
        to.append(u',');
        to.append(name);
        to.append(u',');
        const double sample = samples[i];
        if (isReply(sample)) {
            appendNumber(to, sample);
            to.append(u",0,");
        } else {
            to.append(u",1,");
        }
        if (i < times.size())
            to.append(isoTime(times[i]));
        to.append(u'\n');
    }
}

// One decimal, and no "-0.0" for a value that rounds to zero from below.
QString oneDecimal(double value)
{
    QString text = QString::number(value, 'f', 1);
    if (text == QLatin1String("-0.0"))
        text = QStringLiteral("0.0");
    return text;
}

} // namespace

bool isReply(double sample)
{
    return std::isfinite(sample) && sample >= 0.0;
}

bool isLoss(double sample)
{
    return sample == kLossSample;
}

SideFigures sideFigures(const QList<double>& samples)
{
    SideFigures f;
    QList<double> replies;
    replies.reserve(samples.size());
    int lossRun = 0;
    for (const double sample : samples) {
        if (isReply(sample)) {
            replies.append(sample);
            lossRun = 0;
        } else if (isLoss(sample)) {
            ++f.losses;
            f.longestLossRun = std::max(f.longestLossRun, ++lossRun);
        } else {
            ++f.setAside;
        }
    }
    f.sent = int(samples.size()) - f.setAside;
    f.replies = int(replies.size());
    if (f.sent > 0) {
        f.lossPercent = 100.0 * f.losses / f.sent;
        const Interval interval = wilson(f.losses, f.sent);
        f.lossLowPercent = 100.0 * interval.low;
        f.lossHighPercent = 100.0 * interval.high;
    }
    if (replies.isEmpty())
        return f;

    // Jitter follows the replies in the order they were sent, losses left out: a loss
    // breaks no pair, since it has no round trip to compare with.
    double total = 0.0;
    double swings = 0.0;
    for (qsizetype i = 0; i < replies.size(); ++i) {
        total += replies[i];
        if (i > 0)
            swings += std::abs(replies[i] - replies[i - 1]);
    }
    f.mean = total / double(replies.size());
    f.jitter = replies.size() > 1 ? swings / double(replies.size() - 1) : 0.0;

    std::sort(replies.begin(), replies.end());
    f.minimum = replies.constFirst();
    f.maximum = replies.constLast();
    f.median = median(replies);
    f.p95 = p95(replies);
    // Ranks n/2 -+ z*sqrt(n)/2 of the sorted replies (1-based, the upper one past the middle).
    const double n = double(replies.size());
    const double half = kWilsonZ * std::sqrt(n) / 2.0;
    const qsizetype low = std::max<qsizetype>(1, qsizetype(std::floor(n / 2.0 - half)));
    const qsizetype high =
        std::min<qsizetype>(replies.size(), qsizetype(std::ceil(1.0 + n / 2.0 + half)));
    f.medianLow = replies.at(low - 1);
    f.medianHigh = replies.at(high - 1);
    return f;
}

namespace {

struct PairCount {
    int bothReplied = 0;
    int bothLost = 0;
    int onlyFartherLost = 0;
    int onlyNearerLost = 0;
};

// Requests to a nearer and a farther target sent at about the same time: row i of nearer
// with row i + offset of farther. A sample that is neither a reply nor a loss pairs with
// nothing.
PairCount countPairs(const QList<double>& nearer, const QList<double>& farther, qsizetype offset)
{
    PairCount count;
    for (qsizetype i = 0; i < nearer.size() && i + offset < farther.size(); ++i) {
        const double near = nearer[i];
        const double far = farther[i + offset];
        if ((!isReply(near) && !isLoss(near)) || (!isReply(far) && !isLoss(far)))
            continue;
        if (isReply(near) && isReply(far))
            ++count.bothReplied;
        else if (!isReply(near) && !isReply(far))
            ++count.bothLost;
        else if (isReply(near))
            ++count.onlyFartherLost;
        else
            ++count.onlyNearerLost;
    }
    return count;
}

} // namespace

Insight analyze(const QList<double>& lan, const QList<double>& remote, const RunContext& context)
{
    Insight insight;
    insight.lanProblem = context.lanProblem;
    insight.remoteProblem = context.remoteProblem;
    insight.notes = context.notes;
    insight.wifiSignalDbm = context.wifiSignalDbm;
    insight.lan = sideFigures(lan);
    insight.remote = sideFigures(remote);
    insight.lanTested = !lan.isEmpty();
    if (insight.lan.median && insight.remote.median)
        insight.extraLatencyMs = *insight.remote.median - *insight.lan.median;

    // The two runs start together and send one ping a second each, so row i of one side
    // went out about when row i of the other did.
    const PairCount lanPairs = countPairs(lan, remote, 0);
    insight.pairs = {lanPairs.bothReplied, lanPairs.bothLost, lanPairs.onlyFartherLost,
                     lanPairs.onlyNearerLost};

    if (context.provider && !context.provider->rows.isEmpty()) {
        const ProviderRun& hop = *context.provider;
        QList<double> samples;
        samples.reserve(hop.rows.size());
        for (const QString& row : hop.rows) {
            const SampleReading reading = readSampleRow(row);
            // As in the summary's figures: a number no round trip can be is set aside.
            samples.append(reading.impossible ? std::numeric_limits<double>::quiet_NaN()
                                              : reading.value);
        }
        insight.providerTested = true;
        insight.providerHop = hop.address;
        insight.providerProblem = hop.problem;
        insight.provider = sideFigures(samples);
        const PairCount hopPairs = countPairs(samples, remote, std::max(0, hop.rowOffset));
        insight.hopPairs = {hopPairs.bothReplied, hopPairs.bothLost, hopPairs.onlyFartherLost,
                            hopPairs.onlyNearerLost};
    }

    for (const auto& [side, figures] :
         {std::pair{QLatin1StringView(kLanSide), &insight.lan},
          std::pair{QLatin1StringView(kRemoteSide), &insight.remote}}) {
        if (figures->setAside > 0) {
            insight.notes.append(
                QStringLiteral("%1 %2 sample(s) set aside: not a round trip (negative or not "
                               "a number), so neither a reply nor a loss.")
                    .arg(figures->setAside)
                    .arg(side));
        }
    }

    // A hop that loses pings to itself while the remote host behind it clearly loses fewer is
    // not where the trouble lies: routers limit or ignore pings aimed at themselves.
    if (insight.providerTested && insight.provider.sent > 0) {
        QString hop = providerHopName(insight);
        hop[0] = hop[0].toUpper();
        if (insight.provider.replies == 0 && insight.remote.replies > 0) {
            insight.notes.append(hop + QStringLiteral(" does not answer pings (many routers ignore "
                                                      "pings aimed at themselves), so it cannot "
                                                      "be judged on its own."));
        } else if (hopLimitsPings(insight)) {
            insight.notes.append(hop + QStringLiteral(" left ") + formatLoss(insight.provider) +
                                 QStringLiteral(" of pings to itself unanswered while the remote "
                                                "host behind it lost ") +
                                 formatLoss(insight.remote) +
                                 QStringLiteral(": the hop limits pings to itself, which is no "
                                                "fault."));
        }
    }

    const Verdict verdict = judge(insight);
    insight.verdict = verdict.text;
    insight.verdictKind = verdict.kind;
    return insight;
}

Insight analyzeSummary(const TestSummary& summary, const RunContext& context)
{
    const auto figureSamples = [](const QList<double>& samples, const SideStats& stats) {
        QList<double> figures = samples;
        for (const qsizetype at : stats.impossible)
            figures[at] = std::numeric_limits<double>::quiet_NaN();
        return figures;
    };
    if (summary.lan.impossible.isEmpty() && summary.remote.impossible.isEmpty())
        return analyze(summary.PingLoc, summary.PingRemote, context);
    return analyze(figureSamples(summary.PingLoc, summary.lan),
                   figureSamples(summary.PingRemote, summary.remote), context);
}

QString samplesCsv(const QList<double>& lan, const QList<double>& remote,
                   const QList<double>& lanTimes, const QList<double>& remoteTimes,
                   const QList<double>& provider, const QList<double>& providerTimes)
{
    QString csv = QString::fromLatin1(kCsvHeader);
    // About 20 characters a row, 45 with a time.
    const bool timed = !lanTimes.isEmpty() || !remoteTimes.isEmpty() || !providerTimes.isEmpty();
    csv.reserve(csv.size() + (timed ? 45 : 20) * (lan.size() + remote.size() + provider.size()));
    appendSide(csv, kLanSide, lan, lanTimes);
    appendSide(csv, kRemoteSide, remote, remoteTimes);
    appendSide(csv, SeriesStyle::kProviderName, provider, providerTimes);
    return csv;
}

QString isoTime(double secondsSince1970)
{
    // Years 1970 to 9999: anything else is no time a ping printed.
    if (!std::isfinite(secondsSince1970) || secondsSince1970 < 0.0 ||
        secondsSince1970 >= 253402300800.0)
        return {};
    const auto ms = qint64(std::llround(secondsSince1970 * 1000.0));
    // toUTC(), not a UTC time zone: Qt 6.4 writes a zone as "+00:00" where the CSV has "Z".
    return QDateTime::fromMSecsSinceEpoch(ms).toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject insightJson(const Insight& insight)
{
    QJsonObject pairs;
    pairs.insert(QStringLiteral("bothReplied"), insight.pairs.bothReplied);
    pairs.insert(QStringLiteral("bothLost"), insight.pairs.bothLost);
    pairs.insert(QStringLiteral("onlyRemoteLost"), insight.pairs.onlyRemoteLost);
    pairs.insert(QStringLiteral("onlyLanLost"), insight.pairs.onlyLanLost);

    QJsonObject o;
    o.insert(QStringLiteral("lan"), sideJson(insight.lan));
    o.insert(QStringLiteral("remote"), sideJson(insight.remote));
    o.insert(QStringLiteral("lanTested"), insight.lanTested);
    o.insert(QStringLiteral("extraLatencyMs"), optionalJson(insight.extraLatencyMs));
    o.insert(QStringLiteral("pairs"), pairs);
    o.insert(QStringLiteral("providerTested"), insight.providerTested);
    if (insight.providerTested) {
        QJsonObject hopPairs;
        hopPairs.insert(QStringLiteral("bothReplied"), insight.hopPairs.bothReplied);
        hopPairs.insert(QStringLiteral("bothLost"), insight.hopPairs.bothLost);
        hopPairs.insert(QStringLiteral("onlyRemoteLost"), insight.hopPairs.onlyRemoteLost);
        hopPairs.insert(QStringLiteral("onlyHopLost"), insight.hopPairs.onlyHopLost);
        o.insert(QStringLiteral("providerHop"), insight.providerHop);
        o.insert(QStringLiteral("provider"), sideJson(insight.provider));
        o.insert(QStringLiteral("hopPairs"), hopPairs);
    }
    o.insert(QStringLiteral("verdict"), insight.verdict);
    o.insert(QStringLiteral("verdictKind"), verdictKindName(insight.verdictKind));
    o.insert(QStringLiteral("notes"), QJsonArray::fromStringList(insight.notes));
    return o;
}

QString formatMs(const std::optional<double>& value)
{
    if (!value || !std::isfinite(*value))
        return QString::fromUtf16(kAbsent);
    return oneDecimal(*value) + QStringLiteral(" ms");
}

QString formatPercent(double value)
{
    if (!std::isfinite(value))
        return QString::fromUtf16(kAbsent);
    return oneDecimal(value) + QLatin1Char('%');
}

QString formatLoss(const SideFigures& side)
{
    if (side.sent <= 0)
        return QString::fromUtf16(kAbsent);
    return formatPercent(side.lossPercent) + QStringLiteral(" (") +
           oneDecimal(side.lossLowPercent) + QString::fromUtf16(kAbsent) +
           formatPercent(side.lossHighPercent) + QLatin1Char(')');
}

QString hopPairsText(const Insight& insight)
{
    if (!insight.providerTested)
        return {};
    const HopPairs& pairs = insight.hopPairs;
    return QStringLiteral("Provider hop %1, ping by ping: %2 Remote losses while the hop answered, "
                          "%3 both lost, %4 only the hop lost")
        .arg(insight.providerHop)
        .arg(pairs.onlyRemoteLost)
        .arg(pairs.bothLost)
        .arg(pairs.onlyHopLost);
}

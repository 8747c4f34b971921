#pragma once

#include "core/RunEnd.h"
#include "results/TestSummary.h"
#include "results/Verdict.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Figures beyond the summary line: loss as a share, reply-only latency statistics, jitter,
// and a plain-language verdict on where the trouble lies. Pure: sample arrays in (a lost
// packet is the value -100.0, as in the summary), figures out.

struct SideFigures {
    int sent = 0; // rows, but those set aside
    int replies = 0;
    int losses = 0;
    double lossPercent = 0.0;    // losses / sent * 100; 0 without rows
    double lossLowPercent = 0.0; // 95% Wilson interval of the loss share
    double lossHighPercent = 0.0;
    // Over replies only; empty without replies (never NaN, never -100).
    std::optional<double> mean;
    std::optional<double> median;
    std::optional<double> p95; // nearest rank
    // A distribution-free 95% interval of the median: the replies at the ranks a binomial
    // count puts either side of it (the smallest and largest reply for ten replies or fewer).
    std::optional<double> medianLow;
    std::optional<double> medianHigh;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> jitter; // mean absolute difference of consecutive replies, send order
    int longestLossRun = 0;       // consecutive lost rows
    // Samples that are neither a round trip nor a loss (negative but for the loss value,
    // not finite): only a crafted file has them, and the figures leave them out.
    int setAside = 0;
};

struct PairedOutcomes {
    int bothReplied = 0;
    int bothLost = 0;
    int onlyRemoteLost = 0;
    int onlyLanLost = 0;
};

// The Remote rows against the provider's hop's rows sent at about the same time.
struct HopPairs {
    int bothReplied = 0;
    int bothLost = 0;
    int onlyRemoteLost = 0; // the hop answered the same ping
    int onlyHopLost = 0;
};

struct Insight {
    SideFigures lan;
    SideFigures remote;
    bool lanTested = false;               // the LAN side has rows
    std::optional<double> wifiSignalDbm;  // the test ran over Wi-Fi at this signal
    std::optional<double> extraLatencyMs; // median Remote minus median LAN
    PairedOutcomes pairs;                 // by row index, over the rows both sides have
    // The provider's first hop, when the test pinged it and it has rows.
    bool providerTested = false;
    QString providerHop;
    SideFigures provider;
    HopPairs hopPairs;
    ToolProblem providerProblem = ToolProblem::None;
    QString verdict;                               // one or two sentences of plain English
    VerdictKind verdictKind = VerdictKind::NoData; // which rule gave the verdict
    ToolProblem lanProblem = ToolProblem::None;
    ToolProblem remoteProblem = ToolProblem::None;
    // Sentences to show with the figures: the runs' notes, then samples set aside.
    QStringList notes;
};

// A sample that is a round-trip time: finite and not negative.
bool isReply(double sample);
// A lost packet: the loss value. Any other sample that is not a reply is set aside.
bool isLoss(double sample);

SideFigures sideFigures(const QList<double>& samples);
Insight analyze(const QList<double>& lan, const QList<double>& remote,
                const RunContext& context = {});
// The figures of a summary: rows whose number no round trip can be are set aside (even
// one that reads as the loss value: only "Packet Loss" is a loss), and said so.
Insight analyzeSummary(const TestSummary& summary, const RunContext& context = {});

// One row per sample: index,side,rtt_ms,lost,time (rtt empty for a loss), with a header
// line. The index counts from 1 within each side; LAN rows come first, then Remote, then the
// provider's hop ("Provider hop") when the test pinged it. Numbers use "." and the shortest
// text that reads back as the same double. time is when the row happened, in ISO 8601 UTC
// to the millisecond, from each side's times (seconds since 1970, NaN for none, as
// readOutput gives them); empty where a row has none.
QString samplesCsv(const QList<double>& lan, const QList<double>& remote,
                   const QList<double>& lanTimes = {}, const QList<double>& remoteTimes = {},
                   const QList<double>& provider = {}, const QList<double>& providerTimes = {});
// "2026-12-13T21:14:05.833Z"; empty for NaN or a time out of range.
QString isoTime(double secondsSince1970);

// The figures and the verdict as one JSON object, for scripts.
QJsonObject insightJson(const Insight& insight);

// A figure for people: "12.3 ms" style numbers with one decimal, "–" when absent.
QString formatMs(const std::optional<double>& value);
QString formatPercent(double value);
// "33.3% (6.1–79.2%)": the loss share with its 95% interval; "–" for a side without rows.
QString formatLoss(const SideFigures& side);
// The Remote pings against the hop's sent at about the same time, in one sentence for every
// front end: "Provider hop 203.0.113.2, ping by ping: 3 Remote losses while the hop answered,
// 1 both lost, 0 only the hop lost" (no full stop); empty when the hop was not tested.
QString hopPairsText(const Insight& insight);

#pragma once

#include "results/Verdict.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Figures beyond the summary line: loss as a share, reply-only latency statistics, jitter,
// and a plain-language verdict on where the trouble lies. Pure: sample arrays in (a lost
// packet is the value -100.0, as in the summary), figures out.

struct SideFigures {
    int sent = 0;       // rows
    int replies = 0;
    int losses = 0;
    double lossPercent = 0.0;   // losses / sent * 100; 0 without rows
    double lossLowPercent = 0.0;  // 95% Wilson interval of the loss share
    double lossHighPercent = 0.0;
    // Over replies only; empty without replies (never NaN, never -100).
    std::optional<double> mean;
    std::optional<double> median;
    std::optional<double> p95;     // nearest rank
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> jitter;  // mean absolute difference of consecutive replies, send order
    int longestLossRun = 0;        // consecutive lost rows
};

struct PairedOutcomes {
    int bothReplied = 0;
    int bothLost = 0;
    int onlyRemoteLost = 0;
    int onlyLanLost = 0;
};

struct Insight {
    SideFigures lan;
    SideFigures remote;
    bool lanTested = false;                // the LAN side has rows
    std::optional<double> extraLatencyMs;  // median Remote minus median LAN
    PairedOutcomes pairs;                  // by row index, over the rows both sides have
    QString verdict;                       // one or two sentences of plain English
    VerdictKind verdictKind = VerdictKind::NoData; // which rule gave the verdict
};

// A sample that is a round-trip time: finite and not negative. Everything else (the loss
// value -100.0 above all) counts as a lost packet.
bool isReply(double sample);

SideFigures sideFigures(const QList<double>& samples);
Insight analyze(const QList<double>& lan, const QList<double>& remote);

// One row per sample: index,side,rtt_ms,lost (rtt empty for a loss), with a header line.
// The index counts from 1 within each side; LAN rows come first. Numbers use "." and the
// shortest text that reads back as the same double.
QString samplesCsv(const QList<double>& lan, const QList<double>& remote);

// The figures and the verdict as one JSON object, for scripts.
QJsonObject insightJson(const Insight& insight);

// A figure for people: "12.3 ms" style numbers with one decimal, "–" when absent.
QString formatMs(const std::optional<double>& value);
QString formatPercent(double value);
// "33.3% (6.1–79.2%)": the loss share with its 95% interval; "–" for a side without rows.
QString formatLoss(const SideFigures& side);

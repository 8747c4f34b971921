#include "core/Globali.h"
#include "engine/OutputText.h"
#include "engine/PingLine.h"
#include "engine/RunOutput.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr qsizetype kChunkBytes = 4096;
constexpr int kClassifyLines = 1000000;

// iputils output as a long run prints it: mostly replies, now and then an unanswered
// request, a duplicate or an ICMP error, with the header and the statistics around them.
QByteArray iputilsCapture(int lines)
{
    QByteArray text = "PING 192.0.2.1 (192.0.2.1) 56(84) bytes of data.\n";
    text.reserve(qsizetype(lines) * 60);
    for (int i = 1; i < lines - 4; ++i) {
        if (i % 97 == 0)
            text += "no answer yet for icmp_seq=" + QByteArray::number(i) + '\n';
        else if (i % 211 == 0)
            text += "From 192.0.2.1 icmp_seq=" + QByteArray::number(i) + " Destination Host Unreachable\n";
        else
            text += "64 bytes from 192.0.2.1: icmp_seq=" + QByteArray::number(i) + " ttl=64 time="
                + QByteArray::number(0.04 + (i % 1000) / 100.0, 'f', 3)
                + (i % 389 == 0 ? " ms (DUP!)\n" : " ms\n");
    }
    text += "\n--- 192.0.2.1 ping statistics ---\n";
    text += QByteArray::number(lines) + " packets transmitted, " + QByteArray::number(lines)
        + " received, 1% packet loss, time 999999ms\n";
    text += "rtt min/avg/max/mdev = 0.040/5.035/10.030/2.887 ms\n";
    return text;
}

const QString& classifyText()
{
    static const QString text = QString::fromUtf8(iputilsCapture(kClassifyLines));
    return text;
}

// Only the cutting into lines that classification does first.
void BM_SplitLines(benchmark::State& state)
{
    const QStringView text = classifyText();
    for (auto _ : state) {
        qsizetype lines = 0;
        qsizetype characters = 0;
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = text.indexOf(u'\n', start);
            const QStringView line = text.sliced(start, (end < 0 ? text.size() : end) - start);
            ++lines;
            characters += line.size();
            if (end < 0)
                break;
            start = end + 1;
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(state.iterations() * kClassifyLines);
}
BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond);

void BM_ClassifyOutput(benchmark::State& state)
{
    const QString& text = classifyText();
    for (auto _ : state) {
        QStringList rows = classifyOutput(text);
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetItemsProcessed(state.iterations() * kClassifyLines);
}
BENCHMARK(BM_ClassifyOutput)->Unit(benchmark::kMillisecond);

// A run's reads as they arrive, 4 KiB at a time, into the three texts and the output text,
// with the progress read after each change as the window does.
void BM_CollectOutput(benchmark::State& state)
{
    const QByteArray bytes = iputilsCapture(int(state.range(0)));
    for (auto _ : state) {
        RunOutput run;
        OutputText field;
        qsizetype progress = 0;
        QObject::connect(&field, &OutputText::textChanged, &field,
                         [&progress, &field] { progress = field.fieldCount(); });
        for (qsizetype at = 0; at < bytes.size(); at += kChunkBytes)
            run.append(QByteArrayView(bytes).sliced(at, qMin(kChunkBytes, bytes.size() - at)), {}, &field);
        benchmark::DoNotOptimize(progress);
        benchmark::DoNotOptimize(run.righe().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_CollectOutput)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Prints, after the usual table, how classification compares with the bare split.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                m_realTime[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const
    {
        const auto split = m_realTime.find("BM_SplitLines");
        const auto classify = m_realTime.find("BM_ClassifyOutput");
        if (split != m_realTime.end() && classify != m_realTime.end() && split->second > 0)
            std::printf("classify / split of %d lines: %.1f\n", kClassifyLines,
                        classify->second / split->second);
        const auto small = m_realTime.find("BM_CollectOutput/100000");
        const auto large = m_realTime.find("BM_CollectOutput/1000000");
        if (small != m_realTime.end() && large != m_realTime.end() && small->second > 0)
            std::printf("collect 1,000,000 / 100,000 lines: %.1f\n", large->second / small->second);
    }

private:
    std::map<std::string, double> m_realTime;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}

#include "core/Globali.h"
#include "engine/PingLine.h"
#include "results/TestSummary.h"
#include "storage/TestDataFile.h"

#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The reply lines of one run, in iputils' form.
QString replyLines(int count)
{
    QString text;
    text.reserve(count * 60);
    for (int sequence = 1; sequence <= count; ++sequence) {
        text += QStringLiteral("64 bytes from 10.0.0.1: icmp_seq=%1 ttl=64 time=1.234 ms\n")
                    .arg(sequence);
    }
    return text;
}

// A saved test whose two texts hold lines reply lines each; removed with the object.
class SavedTest {
public:
    explicit SavedTest(int lines)
    {
        const QString text = replyLines(lines);
        m_key = TestDataFile::fileKey();
        const auto saved = TestDataFile::save(path(), text, text, m_key);
        if (!saved.ok())
            qFatal("cannot save the benchmark's file: %s", qPrintable(saved.message()));
    }

    QString path() const { return m_folder.filePath(QStringLiteral("TestData.vnq")); }
    const QString& key() const { return m_key; }

private:
    QTemporaryDir m_folder;
    QString m_key;
};

TestDataFile::OpenResult openOrFail(const SavedTest& file, benchmark::State& state)
{
    auto opened = TestDataFile::open(file.path(), file.key());
    if (opened.status != TestDataFile::OpenResult::Status::Ok)
        state.SkipWithError("the file did not open");
    return opened;
}

// What the window does after Open: read the texts, classify each line, summarise.
void BM_OpenClassifySummarize(benchmark::State& state)
{
    const SavedTest file(int(state.range(0)));
    for (auto _ : state) {
        const auto opened = openOrFail(file, state);
        const TestSummary summary = summarize(classifyOutput(opened.lan), classifyOutput(opened.wan));
        benchmark::DoNotOptimize(summary.text.size());
    }
    state.counters["file_bytes"] = double(QFileInfo(file.path()).size());
    state.counters["lines"] = double(2 * state.range(0));
}

// The storage share alone: key derivation, decryption and the two texts.
void BM_OpenOnly(benchmark::State& state)
{
    const SavedTest file(int(state.range(0)));
    for (auto _ : state) {
        const auto opened = openOrFail(file, state);
        benchmark::DoNotOptimize(opened.wan.size());
    }
}

// 1,000 lines a side: a Heavy test; 100,000: far beyond any test the program runs.
BENCHMARK(BM_OpenClassifySummarize)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOnly)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

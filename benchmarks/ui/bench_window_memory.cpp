// Memory of the window (the Vantrel program) with a Heavy test's file open, 1,000 pings a
// side, beside a bare Qt Charts window drawing the same 2 x 1,000 points (bare_chart_window,
// which links Qt Widgets and Charts only). Both run on the offscreen platform (or the one
// VANTREL_BENCH_PLATFORM names) as they are started by hand, and both are measured the same
// way, from outside: a process's peak is for its whole life, so each figure comes from a fresh
// process, read from /proc once its resident size has stopped changing, and the process is
// then ended.

#include "core/Globali.h"
#include "engine/PingLine.h"
#include "results/TestSummary.h"
#include "storage/TestDataFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

namespace {

constexpr int kHeavyPings = 1000;
// Requests left unanswered along the way, as iputils prints them.
constexpr int kLanLosses = 3;
constexpr int kRemoteLosses = 12;
// The fake routing tool's gateway and a documentation address for the remote side.
constexpr char kGateway[] = "192.0.2.1";
constexpr char kRemote[] = "198.51.100.7";

// A process has settled once its peak has not moved for this long; the window opens a file
// at its first monitor tick, a second after start, so nothing counts as settled before
// kSettleAfterMs.
constexpr int kSettleAfterMs = 3000;
constexpr int kStableForMs = 1500;
constexpr int kGiveUpAfterMs = 30000;
constexpr int kPollMs = 100;

// One run's output: round trips that wander as real ones do, every lossEvery-th request
// unanswered.
QString runOutput(const char* address, int count, int losses, double base, double spread)
{
    QString text = QStringLiteral("PING %1 (%1) 56(84) bytes of data.\n").arg(QLatin1String(address));
    const int lossEvery = losses > 0 ? count / losses : count + 1;
    for (int sequence = 1; sequence <= count; ++sequence) {
        if (sequence % lossEvery == 0) {
            text += QStringLiteral("no answer yet for icmp_seq=%1\n").arg(sequence);
            continue;
        }
        const double ms = base + spread * (0.5 + 0.5 * std::sin(sequence * 0.37)) +
                          spread * ((sequence * 7919) % 13) / 13.0;
        text += QStringLiteral("64 bytes from %1: icmp_seq=%2 ttl=64 time=%3 ms\n")
                    .arg(QLatin1String(address))
                    .arg(sequence)
                    .arg(ms, 0, 'f', 3);
    }
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray pointLines(const QList<double>& samples)
{
    QByteArray text;
    for (const double value : samples)
        text += QByteArray::number(value, 'g', 17) + '\n';
    return text;
}

// The Heavy test: its file for the window and, for the bare chart, the same points as the
// window draws them from that file, in plain text, with the same title. Also a private
// configuration folder (no support server: no connection) and the fake routing tool's
// answer.
struct HeavyTest {
    QTemporaryDir folder;
    QString file;
    QString lanPoints;
    QString remotePoints;
    QString title;

    HeavyTest()
    {
        const QString lan = runOutput(kGateway, kHeavyPings, kLanLosses, 0.8, 1.5);
        const QString remote = runOutput(kRemote, kHeavyPings, kRemoteLosses, 18.0, 25.0);
        file = folder.filePath(QStringLiteral("Heavy.vnq"));
        TestDataFile::save(file, lan, remote, TestDataFile::fileKey());
        if (!QFileInfo(file).isFile())
            qFatal("cannot save the benchmark's test data file");

        const TestSummary summary = summarize(classifyOutput(lan), classifyOutput(remote));
        lanPoints = folder.filePath(QStringLiteral("lan.txt"));
        remotePoints = folder.filePath(QStringLiteral("remote.txt"));
        writeFile(lanPoints, pointLines(summary.PingLoc));
        writeFile(remotePoints, pointLines(summary.PingRemote));
        title = summary.text;

        QDir(folder.path()).mkpath(QStringLiteral("config"));
        writeFile(folder.filePath(QStringLiteral("route.txt")),
                  QByteArray("default via ") + kGateway + " dev eth0 \n");
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Offscreen unless asked for another platform: VANTREL_BENCH_PLATFORM=xcb measures
        // both on X (a DISPLAY, for example Xvfb's), where more of the system is mapped.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   qEnvironmentVariable("VANTREL_BENCH_PLATFORM", QStringLiteral("offscreen")));
        // The fake ping and ip first on PATH: the gateway lookup never leaves this machine,
        // and a test started by mistake would ping nothing real.
        env.insert(QStringLiteral("PATH"),
                   QStringLiteral(VANTREL_TEST_SUPPORT ":") + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("FAKEIP_DIR"), folder.path());
        env.insert(QStringLiteral("FAKEPING_DIR"), folder.path());
        const QString config = folder.filePath(QStringLiteral("config"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), config);
        env.insert(QStringLiteral("XDG_STATE_HOME"), folder.filePath(QStringLiteral("state")));
        return env;
    }
};

const HeavyTest& heavyTest()
{
    static const HeavyTest test;
    return test;
}

// A field of /proc/PID/status or /proc/PID/smaps_rollup, in kibibytes; -1 when missing.
double procKib(qint64 pid, const char* file, const char* field)
{
    QFile in(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!in.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble();
    }
    return -1.0;
}

struct Figures {
    double peakKib = 0.0; // VmHWM: the most ever resident
    double rssKib = 0.0;  // VmRSS at the end
    double anonKib = 0.0; // resident memory of its own: heap, images, glyph caches
};

// Starts program, waits until its peak has settled, reads its figures and ends it.
std::optional<Figures> measure(const QString& program, const QStringList& arguments)
{
    QProcess child;
    child.setProcessEnvironment(heavyTest().environment());
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(program, arguments);
    if (!child.waitForStarted())
        return std::nullopt;
    const qint64 pid = child.processId();

    QElapsedTimer clock;
    clock.start();
    double lastPeak = -1.0;
    qint64 lastChange = 0;
    while (true) {
        // Waiting for the end doubles as the pause between looks: the process should not end.
        if (child.waitForFinished(kPollMs) || clock.elapsed() > kGiveUpAfterMs)
            return std::nullopt;
        const double peak = procKib(pid, "status", "VmHWM");
        if (peak != lastPeak) {
            lastPeak = peak;
            lastChange = clock.elapsed();
        } else if (clock.elapsed() >= kSettleAfterMs && clock.elapsed() - lastChange >= kStableForMs) {
            break;
        }
    }
    Figures figures;
    figures.peakKib = procKib(pid, "status", "VmHWM");
    figures.rssKib = procKib(pid, "status", "VmRSS");
    figures.anonKib = procKib(pid, "smaps_rollup", "Anonymous");
    child.kill();
    child.waitForFinished();
    if (figures.peakKib < 0.0 || figures.rssKib < 0.0 || figures.anonKib < 0.0)
        return std::nullopt;
    return figures;
}

enum class Subject { WindowWithFile, WindowAlone, BareChart };

std::optional<Figures> measure(Subject subject)
{
    const HeavyTest& test = heavyTest();
    switch (subject) {
    case Subject::WindowWithFile:
        return measure(QStringLiteral(VANTREL_WINDOW), {test.file});
    case Subject::WindowAlone:
        return measure(QStringLiteral(VANTREL_WINDOW), {});
    case Subject::BareChart:
        return measure(QStringLiteral(VANTREL_BARE_CHART),
                       {test.lanPoints, test.remotePoints, test.title});
    }
    return std::nullopt;
}

constexpr double kKibPerMib = 1024.0;

void report(benchmark::State& state, const Figures& f, const std::string& prefix)
{
    state.counters[prefix + "peak_MiB"] = f.peakKib / kKibPerMib;
    state.counters[prefix + "rss_MiB"] = f.rssKib / kKibPerMib;
    state.counters[prefix + "anon_MiB"] = f.anonKib / kKibPerMib;
}

void BM_Memory(benchmark::State& state, Subject subject)
{
    std::optional<Figures> figures;
    for (auto _ : state)
        figures = measure(subject);
    if (!figures) {
        state.SkipWithError("the measured process ended early or never settled");
        return;
    }
    report(state, *figures, "");
}

// The window with the file against the bare chart, measured one after the other, and
// their ratios: the figure to watch.
void BM_WindowOverBareChart(benchmark::State& state)
{
    std::optional<Figures> window;
    std::optional<Figures> bare;
    for (auto _ : state) {
        window = measure(Subject::WindowWithFile);
        bare = measure(Subject::BareChart);
    }
    if (!window || !bare) {
        state.SkipWithError("a measured process ended early or never settled");
        return;
    }
    report(state, *window, "window_");
    report(state, *bare, "bare_");
    state.counters["peak_ratio"] = window->peakKib / bare->peakKib;
    state.counters["anon_ratio"] = window->anonKib / bare->anonKib;
}

// The wall time is the settling wait, not a speed.
BENCHMARK_CAPTURE(BM_Memory, WindowWithHeavyFile, Subject::WindowWithFile)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Memory, WindowBeforeOpening, Subject::WindowAlone)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Memory, BareChart, Subject::BareChart)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WindowOverBareChart)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

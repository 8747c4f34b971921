// Whether the load generator could be the bottleneck: through an unshaped line of network
// namespaces (built here, removed at the end; needs root), the same large download from a
// local nginx, fetched for the same time by curl alone (one connection, then 16 in
// parallel) and by the load generator. Prints each throughput, the generator's share of
// curl's, and the processor time the generator used. A small program, not a test.
//
//   bench_load_generator [SECONDS]
//
// With --probes: whether the responsiveness probes change the load. Through a 5 Mbit/s
// shaped line to nginx over https (HTTP/2), the generator downloads for the same time without
// probes and with them; prints both throughputs, the probes' rate and the bytes they brought.
//
//   bench_load_generator --probes [SECONDS]
// The generator runs in a child of this program inside the client namespace:
//   bench_load_generator --generate URL SECONDS [PROBE_URL CA_FILE]

#include "../support/ProcessUsage.h"
#include "../../tests/support/LoadServer.h"
#include "../../tests/support/TestNetwork.h"

#include "load/LoadGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using usage::cpuSeconds;

constexpr int kDefaultSeconds = 8;
constexpr int kCurlParallel = 16;
constexpr double kRequiredShare = 0.9;

// In the client namespace: the generator alone for seconds. Prints "bytes seconds cpu".
int generate(const QUrl& url, int seconds, const QUrl& probeUrl = {}, const QString& caFile = {})
{
    LoadGenerator generator;
    generator.setServer(probeUrl, {}, caFile);
    QElapsedTimer clock;
    const double cpuBefore = cpuSeconds();
    clock.start();
    // No budget to speak of: the line, not the budget, must end the download.
    generator.start(LoadGenerator::Direction::Download, url, qint64(1) << 50);
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, qApp, [&] {
        generator.stop();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const LoadFigures figures = generator.figures();
    const QList<ProbeTiming> probes = generator.takeProbes();
    const qsizetype answered = std::count_if(probes.cbegin(), probes.cend(),
                                             [](const ProbeTiming& p) { return p.httpMs >= 0; });
    std::printf("%lld %.3f %.3f %d %lld %lld %lld %.0f\n", static_cast<long long>(figures.bytes),
                elapsed, cpuSeconds() - cpuBefore, figures.connections,
                static_cast<long long>(probes.size()), static_cast<long long>(answered),
                static_cast<long long>(generator.probeBytes()), figures.bitsPerSecond);
    return 0;
}

QString inNamespace(const QString& name, const QStringList& command, int timeoutMs)
{
    QProcess process;
    process.start(testnet::ipTool(), QStringList{"netns", "exec", name} + command);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// curl's own average over the same time: connections parallel downloads.
double curlBitsPerSecond(const QString& client, int seconds, int connections)
{
    QStringList command = {"curl", "-s", "--max-time", QString::number(seconds)};
    if (connections > 1)
        command += {"--parallel", "--parallel-max", QString::number(connections)};
    for (int i = 0; i < connections; ++i)
        command += {"-o", "/dev/null", "-w", "%{size_download}\\n", loadserver::largeUrl()};
    const QString out = inNamespace(client, command, (seconds + 10) * 1000);
    qint64 bytes = 0;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
        bytes += line.toLongLong();
    return double(bytes) * 8.0 / seconds;
}

bool buildNetwork(const testnet::LoadNetwork& network)
{
    for (const QStringList& step : network.steps()) {
        const testnet::Result result = testnet::ip(step);
        if (result.exitCode != 0) {
            std::fprintf(stderr, "ip %s: %s\n", qPrintable(step.join(u' ')), qPrintable(result.errors));
            return false;
        }
    }
    const QString etc = testnet::kNetnsEtc + u'/' + network.client();
    QDir().mkpath(etc);
    testnet::writeFile(etc + QStringLiteral("/hosts"),
                       testnet::kRemote + u' ' + loadserver::kServerName + u'\n');
    testnet::writeFile(etc + QStringLiteral("/resolv.conf"), QStringLiteral("nameserver 127.0.0.1\n"));
    return true;
}

// The probes beside a download through a shaped line: the load with and without them.
int probesBenchmark(int seconds)
{
    testnet::removeStaleNamespaces(QStringLiteral("vantrel-bench-"));
    testnet::LoadNetwork network(QStringLiteral("vantrel-bench-"), QStringLiteral("vb"));
    if (!buildNetwork(network))
        return 1;
    const QString shape = QStringLiteral("rate 5mbit burst 32kbit latency 50ms");
    if (testnet::tc(testnet::LoadNetwork::queue(network.provider(), network.providerWan(), shape))
            .exitCode != 0) {
        std::fprintf(stderr, "tc failed\n");
        return 1;
    }
    QTemporaryDir root;
    QProcess server;
    if (const QString failure =
            loadserver::start(server, root.path(), network.internet(), testnet::kRemote,
                              network.client(), loadserver::Scheme::Https);
        !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    const QString large = QStringLiteral("https://%1/large").arg(loadserver::kServerName);
    const QString small = QStringLiteral("https://%1/small").arg(loadserver::kServerName);
    const QString ca = root.filePath(QStringLiteral("ca.pem"));
    const auto run = [&](bool probes) {
        QStringList command = {QCoreApplication::applicationFilePath(), "--generate", large,
                               QString::number(seconds)};
        // The same authority both times: only the probes differ.
        command += {probes ? small : QString(), ca};
        return inNamespace(network.client(), command, (seconds + 30) * 1000).split(u' ');
    };
    const QStringList without = run(false);
    const QStringList with = run(true);
    server.kill();
    server.waitForFinished();
    if (without.size() < 8 || with.size() < 8) {
        std::fprintf(stderr, "the generator gave no figures\n");
        return 1;
    }
    const double plain = without.at(7).toDouble();
    const double probed = with.at(7).toDouble();
    const double elapsed = with.at(1).toDouble();
    const double probesSent = with.at(4).toDouble();
    const double answered = with.at(5).toDouble();
    const double probeBytes = with.at(6).toDouble();
    // The draft's estimate of what a round costs on the wire: 5,000 bytes for a foreign
    // probe (handshakes included), 1,000 for a self probe.
    const double wireBits = probesSent / 2 * ResponsivenessRules::kRoundBits;
    std::printf("download over https through a 5 Mbit/s line, %d s each\n", seconds);
    std::printf("  throughput without probes: %6.2f Mbit/s\n", plain / 1e6);
    std::printf("  throughput with probes:    %6.2f Mbit/s (%+.1f%%)\n", probed / 1e6,
                100 * (probed - plain) / plain);
    std::printf("  probes: %.0f sent, %.0f answered, %.1f a second\n", probesSent, answered,
                probesSent / elapsed);
    std::printf("  their answers: %.0f bytes (headers and bodies), %.1f kbit/s\n", probeBytes,
                probeBytes * 8 / elapsed / 1e3);
    std::printf("  on the wire (the draft's 6,000 bytes a round): %.0f kbit/s, %.1f%% of the "
                "throughput (at most %.0f%%)\n",
                wireBits / elapsed / 1e3, 100 * wireBits / elapsed / probed,
                100 * ResponsivenessRules::kCapacityShare);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == u"--generate")
        return generate(QUrl(arguments.value(2)), arguments.value(3).toInt(),
                        QUrl(arguments.value(4)), arguments.value(5));
    if (arguments.value(1) == u"--probes") {
        if (::geteuid() != 0) {
            std::fprintf(stderr, "needs root: it builds network namespaces\n");
            return 2;
        }
        return probesBenchmark(arguments.size() > 2 ? arguments.value(2).toInt() : kDefaultSeconds);
    }
    const int seconds = arguments.size() > 1 ? arguments.value(1).toInt() : kDefaultSeconds;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: %s [SECONDS]\n", argv[0]);
        return 2;
    }
    if (::geteuid() != 0) {
        std::fprintf(stderr, "needs root: it builds network namespaces\n");
        return 2;
    }

    testnet::removeStaleNamespaces(QStringLiteral("vantrel-bench-"));
    testnet::LoadNetwork network(QStringLiteral("vantrel-bench-"), QStringLiteral("vb"));
    if (!buildNetwork(network))
        return 1;
    QTemporaryDir root;
    QProcess server;
    if (const QString failure = loadserver::start(server, root.path(), network.internet(),
                                                  testnet::kRemote, network.client());
        !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }

    const double curlOne = curlBitsPerSecond(network.client(), seconds, 1);
    const double curlMany = curlBitsPerSecond(network.client(), seconds, kCurlParallel);
    const QStringList fields =
        inNamespace(network.client(),
                    {QCoreApplication::applicationFilePath(), "--generate", loadserver::largeUrl(),
                     QString::number(seconds)},
                    (seconds + 30) * 1000)
            .split(u' ');
    server.kill();
    server.waitForFinished();
    if (fields.size() < 4) {
        std::fprintf(stderr, "the generator gave no figures\n");
        return 1;
    }
    const double bytes = fields.at(0).toDouble();
    const double elapsed = fields.at(1).toDouble();
    const double cpu = fields.at(2).toDouble();
    const double generator = bytes * 8.0 / elapsed;
    const double best = std::max(curlOne, curlMany);
    std::printf("download through an unshaped namespace line, %d s each\n", seconds);
    std::printf("  curl, 1 connection:     %8.0f Mbit/s\n", curlOne / 1e6);
    std::printf("  curl, %d connections:   %8.0f Mbit/s\n", kCurlParallel, curlMany / 1e6);
    std::printf("  load generator (%s connections at the end): %8.0f Mbit/s\n",
                qPrintable(fields.at(3)), generator / 1e6);
    std::printf("  generator / best curl:  %.0f%% (needs %.0f%%)\n", 100 * generator / best,
                100 * kRequiredShare);
    std::printf("  generator CPU: %.2f s in %.2f s, %.0f%% of one core\n", cpu, elapsed,
                100 * cpu / elapsed);
    return generator >= kRequiredShare * best ? 0 : 1;
}

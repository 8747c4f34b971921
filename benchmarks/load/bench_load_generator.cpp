// Whether the load generator could be the bottleneck: through an unshaped line of network
// namespaces (built here, removed at the end; needs root), the same large download from a
// local nginx, fetched for the same time by curl alone (one connection, then 16 in
// parallel) and by the load generator. Prints each throughput, the generator's share of
// curl's, and the processor time the generator used. A small program, not a test.
//
//   bench_load_generator [SECONDS]
// The generator runs in a child of this program inside the client namespace:
//   bench_load_generator --generate URL SECONDS

#include "../../tests/support/LoadServer.h"
#include "../../tests/support/TestNetwork.h"

#include "load/LoadGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kDefaultSeconds = 8;
constexpr int kCurlParallel = 16;
constexpr double kRequiredShare = 0.9;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// In the client namespace: the generator alone for seconds. Prints "bytes seconds cpu".
int generate(const QUrl& url, int seconds)
{
    LoadGenerator generator;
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
    std::printf("%lld %.3f %.3f %d\n", static_cast<long long>(figures.bytes), elapsed,
                cpuSeconds() - cpuBefore, figures.connections);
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == u"--generate")
        return generate(QUrl(arguments.value(2)), arguments.value(3).toInt());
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
    for (const QStringList& step : network.steps()) {
        const testnet::Result result = testnet::ip(step);
        if (result.exitCode != 0) {
            std::fprintf(stderr, "ip %s: %s\n", qPrintable(step.join(u' ')), qPrintable(result.errors));
            return 1;
        }
    }
    const QString etc = testnet::kNetnsEtc + u'/' + network.client();
    QDir().mkpath(etc);
    testnet::writeFile(etc + QStringLiteral("/hosts"),
                       testnet::kRemote + u' ' + loadserver::kServerName + u'\n');
    testnet::writeFile(etc + QStringLiteral("/resolv.conf"), QStringLiteral("nameserver 127.0.0.1\n"));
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

// Runs inside the client namespace of the provider hop test: one connection test as every
// front end runs it (gateway lookup, the LAN, provider and remote sides, pings every
// INTERVAL-MS), then prints its figures and the hop it pinged as one JSON object for the test
// outside to check.

#include "engine/ConnectionTest.h"
#include "results/Insight.h"
#include "results/TestSummary.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

namespace {

// Well past the time a test of a few dozen pings and its tracepath take.
constexpr int kLimitMs = 120000;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc != 4) {
        out << "usage: vantrel_provider_probe REMOTE-HOST COUNT INTERVAL-MS\n";
        return 64;
    }
    const int count = QString::fromLocal8Bit(argv[2]).toInt();
    const int intervalMs = QString::fromLocal8Bit(argv[3]).toInt();

    ConnectionTest test;
    if (!test.findGateway()) {
        out << "no gateway: " << ConnectionTest::noGatewayMessage() << Qt::endl;
        return 2;
    }
    test.remoteHost() = QString::fromLocal8Bit(argv[1]);

    QStringList startFailures;
    QObject::connect(&test, &ConnectionTest::startFailed, &app,
                     [&startFailures](const QString& message) { startFailures.append(message); });
    QObject::connect(&test, &ConnectionTest::finished, &app, &QCoreApplication::quit);
    bool timedOut = false;
    QTimer::singleShot(kLimitMs, &app, [&timedOut, &app] {
        timedOut = true;
        app.quit();
    });

    test.prepareTimed(count, intervalMs, false);
    test.startRuns();
    // A run that cannot start still completes from the event loop.
    if (!test.isFinished())
        app.exec();

    using Side = ConnectionTest::Side;
    const Insight insight =
        analyzeSummary(summarize(test.rows(Side::Lan), test.rows(Side::Remote)), test.context());
    QJsonObject report;
    report.insert(QStringLiteral("gateway"), test.gateway());
    report.insert(QStringLiteral("providerHop"), test.providerHop());
    report.insert(QStringLiteral("providerProblem"), test.providerProblem());
    report.insert(QStringLiteral("lanRows"), test.rows(Side::Lan).size());
    report.insert(QStringLiteral("providerRows"), test.rows(Side::Provider).size());
    report.insert(QStringLiteral("remoteRows"), test.rows(Side::Remote).size());
    report.insert(QStringLiteral("startFailures"), QJsonArray::fromStringList(startFailures));
    report.insert(QStringLiteral("timedOut"), timedOut);
    report.insert(QStringLiteral("insight"), insightJson(insight));
    out << QJsonDocument(report).toJson(QJsonDocument::Indented);
    out.flush();
    return timedOut ? 3 : 0;
}

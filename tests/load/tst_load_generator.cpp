// The load generator against servers on loopback that this test starts: nginx, which serves
// as fast as the machine can (a budget must hold however many megabytes one read brings), a
// refusing address that answers 500, a trickling one, and a server that never answers.

#include "../support/LoadServer.h"

#include "load/CurlLoad.h"
#include "load/LoadGenerator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Direction = LoadGenerator::Direction;
constexpr int kWaitMs = 60000;
// Whole intervals a load must run before its figures say whether it loaded the line.
constexpr int kIntervals = 3;

} // namespace

Q_DECLARE_METATYPE(Direction)

class TestLoadGenerator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_port = loadserver::freePort();
        QVERIFY(m_port > 0);
        const QString problem = loadserver::startOnLoopback(m_server, m_root.path(), m_port);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(m_silent.port() > 0);
    }

    void cleanupTestCase()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

    void holdsTheBudget_data()
    {
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<qint64>("budget");

        for (const qint64 megabytes : {1, 10, 50}) {
            QTest::addRow("download %lld MB", megabytes)
                << Direction::Download << megabytes * 1'000'000;
            QTest::addRow("upload %lld MB", megabytes)
                << Direction::Upload << megabytes * 1'000'000;
        }
    }

    // Loopback brings many megabytes per read: the budget still stops the load within it,
    // or (downloads) within what the open connections had already received.
    void holdsTheBudget()
    {
        QFETCH(Direction, direction);
        QFETCH(qint64, budget);
        LoadGenerator load;
        QSignalSpy reached(&load, &LoadGenerator::budgetReached);
        QSignalSpy failed(&load, &LoadGenerator::failed);
        load.start(direction, url(direction == Direction::Download ? "/large" : "/upload"), budget);
        QTRY_VERIFY_WITH_TIMEOUT(!reached.isEmpty() || !failed.isEmpty(), kWaitMs);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        const LoadFigures figures = load.figures();
        const qint64 overrun = direction == Direction::Download
                                   ? qint64(figures.connections) * CurlLoad::kBufferBytes
                                   : 0;
        QVERIFY2(
            figures.bytes > 0 && figures.bytes <= budget + overrun,
            qPrintable(
                QStringLiteral("%1 bytes moved on a budget of %2").arg(figures.bytes).arg(budget)));
        QVERIFY(figures.loaded());
    }

    // Every POST answered 500: the server took nothing, the phase failed and has no figures.
    void refusedUploadsFail()
    {
        LoadGenerator load;
        QSignalSpy failed(&load, &LoadGenerator::failed);
        load.start(Direction::Upload, url("/refuse"), qint64(1) << 40);
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), kWaitMs);
        QVERIFY2(failed.first().first().toString().contains(QStringLiteral("HTTP")),
                 qPrintable(failed.first().first().toString()));
        const LoadFigures figures = load.figures();
        QVERIFY(figures.failed);
        QVERIFY(!figures.loaded());
    }

    void serverThatDoesNotServe_data()
    {
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<QString>("address"); // "silent" or a path on nginx

        QTest::newRow("download never answered") << Direction::Download << "silent";
        // The system takes a burst into the server's buffers, then nothing moves.
        QTest::newRow("upload never read") << Direction::Upload << "silent";
        QTest::newRow("download at one byte a second") << Direction::Download << "/trickle";
    }

    // A load that moves (next to) nothing has not loaded the line: its pings say nothing.
    void serverThatDoesNotServe()
    {
        QFETCH(Direction, direction);
        QFETCH(QString, address);
        LoadGenerator load;
        QSignalSpy intervals(&load, &LoadGenerator::throughputChanged);
        load.start(direction,
                   address == u"silent" ? QUrl(m_silent.url(QStringLiteral("/large")))
                                        : url(address.toLatin1().constData()),
                   qint64(1) << 40);
        // Connections the generator adds take a burst each: wait until the seconds in which
        // nothing moved are the most.
        const auto stalled = [&] {
            qsizetype idle = 0;
            for (const QList<QVariant>& interval : intervals)
                idle += interval.first().toDouble() < LoadRules::kLoadedBitsPerSecond ? 1 : 0;
            return intervals.size() >= kIntervals && idle > intervals.size() / 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(stalled(), kWaitMs);
        load.stop();
        const LoadFigures figures = load.figures();
        QVERIFY(figures.ran);
        QVERIFY(!figures.failed);
        QVERIFY2(figures.notLoaded, qPrintable(QStringLiteral("%1 bytes, %2 bit/s")
                                                   .arg(figures.bytes)
                                                   .arg(figures.bitsPerSecond)));
        QVERIFY(!figures.loaded());
    }

    void probeAnsweredOnlyByTheObject_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("answered");

        QTest::newRow("the small object") << "/small" << true;
        QTest::newRow("a redirect to a closed port") << "/moved" << false;
        QTest::newRow("no content") << "/empty" << false;
        QTest::newRow("an error") << "/refuse" << false;
        // A "small object" of gigabytes: cut off, and no answer.
        QTest::newRow("an object that never ends") << "/large" << false;
    }

    // A probe is answered only by a 2xx that brings the small object; a reply larger than
    // any small object is cut off, its bytes counted.
    void probeAnsweredOnlyByTheObject()
    {
        QFETCH(QString, path);
        QFETCH(bool, answered);
        LoadGenerator load;
        load.setServer(url(path.toLatin1().constData()), {}, {});
        load.startProbes(qint64(1) << 40);
        QList<ProbeTiming> probes;
        QTRY_VERIFY_WITH_TIMEOUT((probes += load.takeProbes(), probes.size() >= 4), kWaitMs);
        load.stop();
        probes += load.takeProbes();
        for (const ProbeTiming& probe : std::as_const(probes))
            QCOMPARE(probe.httpMs >= 0, answered);
        const qint64 most = qint64(probes.size()) * CurlLoad::kMaxProbeBytes;
        QVERIFY2(load.probeBytes() > 0 && load.probeBytes() <= most,
                 qPrintable(QStringLiteral("%1 bytes for %2 probes")
                                .arg(load.probeBytes())
                                .arg(probes.size())));
    }

    // Probes count against the budget: probes alone at their highest rate reach a small one.
    void probesCountAgainstTheBudget()
    {
        constexpr qint64 budget = 20'000;
        CurlLoad::Options options;
        options.connections = 0;
        options.budgetBytes = budget;
        options.probeUrl = url("/small");
        CurlLoad load(options);
        load.setProbeRate(ResponsivenessRules::kMaxProbesPerSecond / 2);
        QTRY_VERIFY_WITH_TIMEOUT(load.end() != CurlLoad::End::Running, 20000);
        QCOMPARE(load.end(), CurlLoad::End::BudgetReached);
        load.join();
        const qint64 inFlight = qint64(CurlLoad::kMaxProbesInFlight) * CurlLoad::kMaxProbeBytes;
        QVERIFY2(load.probeBytes() >= budget && load.probeBytes() <= budget + inFlight,
                 qPrintable(QString::number(load.probeBytes())));
    }

    // The probe rate follows the capacity measured so far, which through a deep queue is
    // tiny in a phase's first second: the round after a slow one comes as soon as the new
    // rate allows, not a whole slow period later (the phase may be over by then).
    void probeRoundsFollowARisingRate()
    {
        CurlLoad::Options options;
        options.connections = 0;
        options.probeUrl = url("/small");
        CurlLoad load(options);
        load.setProbeRate(ResponsivenessRules::kMinRoundsPerSecond); // one round in 5 s
        std::vector<ProbeTiming> answered;
        const auto take = [&] {
            for (const ProbeTiming& probe : load.takeProbes())
                answered.push_back(probe);
            return answered.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(take() >= 2, kWaitMs); // the first round
        QElapsedTimer sinceRise;
        sinceRise.start();
        load.setProbeRate(10);
        // Three more rounds, where the slow rate would have given none before 5 s had passed.
        QTRY_VERIFY_WITH_TIMEOUT(take() >= 8 || sinceRise.elapsed() > 3500, kWaitMs);
        QVERIFY2(answered.size() >= 8 && sinceRise.elapsed() < 3500,
                 qPrintable(QStringLiteral("%1 probes answered in %2 ms")
                                .arg(answered.size())
                                .arg(sinceRise.elapsed())));
        load.join();
    }

private:
    QUrl url(const char* path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path)));
    }

    QTemporaryDir m_root;
    QProcess m_server;
    int m_port = 0;
    loadserver::SilentServer m_silent;
};

QTEST_GUILESS_MAIN(TestLoadGenerator)
#include "tst_load_generator.moc"

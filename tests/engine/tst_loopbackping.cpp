#include "engine/ContinuousPing.h"
#include "engine/MyShellMBS.h"
#include "engine/OutputText.h"
#include "engine/PingCommand.h"

#include <QList>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <utility>

// The system's own ping tool, run the way a test runs it, against loopback only.
class TestLoopbackPing : public QObject {
    Q_OBJECT

private Q_SLOTS:

    void threePingsGiveThreeDurations()
    {
        const QString program = PingCommand::program();
        QVERIFY2(!program.isEmpty(), "no ping tool found");
        constexpr int count = 3;

        OutputText field;
        QStringList table;
        MyShellMBS run;
        run.myField = &field;
        run.myTable = &table;
        QSignalSpy completed(&run, &MyShellMBS::Completed);
        run.SetArguments(PingCommand::arguments(count, QStringLiteral("127.0.0.1")));
        run.Execute(program);
        QCOMPARE(run.ErrorCode(), 0);
        QVERIFY(completed.wait(30000));

        QVERIFY2(run.Errors().isEmpty(), qPrintable(run.Errors()));
        QVERIFY2(run.output().startsWith(u"PING 127.0.0.1"), qPrintable(run.output()));
        QCOMPARE(table.size(), count);
        for (const QString& row : std::as_const(table)) {
            bool isNumber = false;
            const double ms = row.toDouble(&isNumber);
            QVERIFY2(isNumber && ms >= 0.0, qPrintable(row));
        }
    }

    void continuousPingKeepsItsPace()
    {
        // iputils ping waits out a reply that came within the millisecond of its request on
        // the socket's receive time-out, which the kernel lets run late, and makes none of
        // that lateness good: to loopback (as to a LAN gateway) it fell 2-4 % behind, while a
        // far host's side kept time. Every side must keep the pace asked for.
        QVERIFY2(!PingCommand::program().isEmpty(), "no ping tool found");
        constexpr double interval = 0.2;
        constexpr int requests = 50;
        QList<std::pair<double, double>> sent; // sequence, when it went out (s)
        ContinuousPing ping(interval);
        ping.setLineHandler([&sent](const PingLineRead& read) {
            // The first two may go out together: the rest keep the pace.
            if (read.sequence && *read.sequence > 1 && read.time &&
                read.outcome.kind == LineOutcome::Kind::Duration)
                sent.append({double(*read.sequence), *read.time});
        });
        ping.start(QStringLiteral("127.0.0.1"));
        QTRY_VERIFY_WITH_TIMEOUT(sent.size() >= requests, 60000);
        ping.stop();

        // The slope of send time over sequence number: single late lines, as a busy
        // machine gives, hardly move it; a drift moves all of it.
        double meanSeq = 0;
        double meanTime = 0;
        for (const auto& [seq, time] : std::as_const(sent)) {
            meanSeq += seq;
            meanTime += time;
        }
        meanSeq /= double(sent.size());
        meanTime /= double(sent.size());
        double covariance = 0;
        double variance = 0;
        for (const auto& [seq, time] : std::as_const(sent)) {
            covariance += (seq - meanSeq) * (time - meanTime);
            variance += (seq - meanSeq) * (seq - meanSeq);
        }
        const double slope = covariance / variance;
        QVERIFY2(std::abs(slope - interval) < interval * 0.01,
                 qPrintable(QStringLiteral("%1 s between requests, %2 asked")
                                .arg(slope, 0, 'f', 5)
                                .arg(interval)));
    }
};

QTEST_GUILESS_MAIN(TestLoopbackPing)
#include "tst_loopbackping.moc"

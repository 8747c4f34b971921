#include "engine/MyShellMBS.h"
#include "engine/OutputText.h"
#include "engine/PingCommand.h"

#include <QSignalSpy>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestLoopbackPing)
#include "tst_loopbackping.moc"

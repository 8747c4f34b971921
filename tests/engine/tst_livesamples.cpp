#include "engine/LiveSamples.h"
#include "engine/PingLine.h"
#include "results/TestSummary.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The samples of a running test, read piece by piece, against the classification of a
// finished one.
class LiveSamplesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void chunks_data();
    void chunks();
    void errorsFollowOutput();
    void numberedRequestsWhateverTheStream();
    void onlyCompleteLinesCount();
    void newRunStartsOver();

private:
    static QList<double> finished(const QString& text)
    {
        return summarize(classifyOutput(text), {}).PingLoc;
    }
    // What a finished test would make of the complete lines of a piece of output.
    static QList<double> completeLines(const QString& text)
    {
        return finished(text.left(text.lastIndexOf(QLatin1Char('\n')) + 1));
    }
};

void LiveSamplesTest::initTestCase()
{
    QCOMPARE(kLossSample, kLossSample);
}

void LiveSamplesTest::chunks_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("chunk");

    // Every captured tool output, one line as printed after the tab.
    const QDir data(QStringLiteral(VANTREL_TEST_SUPPORT "/../engine/data"));
    const QStringList files = data.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 5);
    for (const QString& name : files) {
        QFile file(data.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString output;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            if (!line.startsWith(QLatin1Char('#')) && tab >= 0)
                output += line.mid(tab + 1) + QLatin1Char('\n');
        }
        for (const int chunk : {1, 7, 100000})
            QTest::addRow("%s by %d", qPrintable(name), chunk) << output << chunk;
    }
    QTest::newRow("carriage returns") << QStringLiteral("Reply from 192.0.2.1: time=3ms TTL=64\r\n"
                                                        "Request timed out.\r\n"
                                                        "Reply from 192.0.2.1: time<1ms TTL=64\r\n")
                                      << 5;
    QTest::newRow("unreadable duration") << QStringLiteral("64 bytes: time=abc ms\n"
                                                           "64 bytes: time=+7.5 ms\n")
                                         << 3;
}

void LiveSamplesTest::chunks()
{
    QFETCH(QString, output);
    QFETCH(int, chunk);

    LiveSamples live;
    for (qsizetype end = chunk;; end += chunk) {
        const QString sofar = output.left(end);
        live.update(sofar, {});
        QCOMPARE(live.samples(), completeLines(sofar));
        if (end >= output.size())
            break;
    }
    const QList<double> expected = finished(output);
    QCOMPARE(live.samples(), expected);
    QCOMPARE(live.losses(), expected.count(kLossSample));
}

void LiveSamplesTest::errorsFollowOutput()
{
    // Output without request numbers: error lines arrive between replies, and the finished
    // test puts them after all output.
    const QString reply = QStringLiteral("Reply from 192.0.2.9: bytes=32 time=21ms TTL=64\n");
    const QString error = QStringLiteral("ping: transmit failed. General failure: unreachable\n");
    QString output;
    QString errors;
    LiveSamples live;
    for (int i = 0; i < 5; ++i) {
        output += reply;
        QVERIFY(live.update(output, errors));
        errors += error;
        QVERIFY(live.update(output, errors));
        QCOMPARE(live.samples(), finished(output + errors));
    }
    QCOMPARE(live.samples().size(), 10);
    QCOMPARE(live.losses(), 5);
    QCOMPARE(live.samples().last(), kLossSample);
    QCOMPARE(live.samples().first(), 21.0);
}

void LiveSamplesTest::numberedRequestsWhateverTheStream()
{
    // Numbered output: an ICMP error on the error stream and a late reply take the place of
    // their request, live as at the end.
    LiveSamples live;
    QString output = QStringLiteral("PING h (192.0.2.9) 56(84) bytes of data.\n"
                                    "64 bytes from 192.0.2.9: icmp_seq=1 ttl=64 time=5 ms\n"
                                    "no answer yet for icmp_seq=2\n");
    QString errors = QStringLiteral("From 192.0.2.1 icmp_seq=3 Destination Host Unreachable\n");
    QVERIFY(live.update(output, errors));
    QCOMPARE(live.samples(), (QList<double>{5.0, kLossSample, kLossSample}));
    output += QStringLiteral("64 bytes from 192.0.2.9: icmp_seq=2 ttl=64 time=1500 ms\n");
    QVERIFY(live.update(output, errors));
    QCOMPARE(live.samples(), (QList<double>{5.0, 1500.0, kLossSample}));
    QCOMPARE(live.losses(), 1);
    // A duplicate changes nothing.
    output += QStringLiteral("64 bytes from 192.0.2.9: icmp_seq=2 ttl=64 time=1501 ms (DUP!)\n");
    QVERIFY(!live.update(output, errors));
    QCOMPARE(live.samples(), finished(output + errors));
}

void LiveSamplesTest::onlyCompleteLinesCount()
{
    LiveSamples live;
    QString text = QStringLiteral("64 bytes from 192.0.2.9: icmp_seq=1 ttl=64 time=2");
    QVERIFY(!live.update(text, {}));
    QVERIFY(live.samples().isEmpty());
    text += QStringLiteral("1.5 ms");
    QVERIFY(!live.update(text, {}));
    text += QLatin1Char('\n');
    QVERIFY(live.update(text, {}));
    QCOMPARE(live.samples(), QList<double>{21.5});
    // Nothing new: nothing changes, and a line already read is not read again.
    QVERIFY(!live.update(text, {}));
    text += QStringLiteral("no answer yet for icmp_seq=2\n");
    QVERIFY(live.update(text, {}));
    QCOMPARE(live.samples(), (QList<double>{21.5, kLossSample}));
}

void LiveSamplesTest::newRunStartsOver()
{
    LiveSamples live;
    const QString first = QStringLiteral("64 bytes: time=5 ms\n64 bytes: time=6 ms\n");
    QVERIFY(live.update(first, {}));
    QCOMPARE(live.samples().size(), 2);
    QVERIFY(live.update(QStringLiteral("64 bytes: time=9 ms\n"), {}));
    QCOMPARE(live.samples(), QList<double>{9.0});
    live.clear();
    QVERIFY(live.samples().isEmpty());
    QCOMPARE(live.losses(), 0);
    QVERIFY(live.update(first, {}));
    QCOMPARE(live.samples(), (QList<double>{5.0, 6.0}));
}

QTEST_GUILESS_MAIN(LiveSamplesTest)
#include "tst_livesamples.moc"

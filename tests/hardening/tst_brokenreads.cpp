#include "engine/OutputText.h"
#include "engine/PingLine.h"
#include "engine/RunOutput.h"

#include <QTest>

// Bytes that are no UTF-8, cut between two reads of a ping run: each stream must read as
// if it had come in one piece, whatever follows the cut. A line feed after an unfinished
// character at the end of a read once went missing, and two lines became one row.
class TestBrokenReads : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsGiveTheWholeStream_data();
    void readsGiveTheWholeStream();
};

void TestBrokenReads::readsGiveTheWholeStream_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QStringList>("rows");

    const QByteArray reply1 = "64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=1.5 ms ";
    const QByteArray reply2 = "64 bytes from 192.0.2.1: icmp_seq=2 ttl=64 time=2.5 ms\n";
    const QStringList both = {QStringLiteral("1.5"), QStringLiteral("2.5")};
    QTest::newRow("start of a 4-byte character, then a line feed")
        << QByteArrayList{reply1 + "\xf0\x9f", "\n" + reply2} << both;
    QTest::newRow("start of a 3-byte character, then a line feed")
        << QByteArrayList{reply1 + "\xe2\x82", "\n" + reply2} << both;
    QTest::newRow("start of a 2-byte character, then a line feed")
        << QByteArrayList{reply1 + "\xc3", "\n" + reply2} << both;
    QTest::newRow("lead byte alone in a read")
        << QByteArrayList{reply1, "\xe2", "\n", reply2} << both;
    QTest::newRow("overlong lead, then a line feed")
        << QByteArrayList{reply1 + "\xc0", "\n" + reply2} << both;
    QTest::newRow("unfinished, then a loss phrase")
        << QByteArrayList{"\xf0\x9f\x98", " no answer yet for icmp_seq=1\n" + reply2}
        << QStringList{QString::fromLatin1(kLossRowText), QStringLiteral("2.5")};
    QTest::newRow("character completed by the next read")
        << QByteArrayList{reply1 + "\xc3", "\xa9\n" + reply2} << both;
    QTest::newRow("character completed over three reads")
        << QByteArrayList{reply1 + "\xf0", "\x9f\x98", "\x80\n" + reply2} << both;
    QTest::newRow("stray continuation bytes at the cut")
        << QByteArrayList{reply1 + "\x80\x80", "\x80\n" + reply2} << both;
}

void TestBrokenReads::readsGiveTheWholeStream()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QStringList, rows);

    // The same reads on standard output, and on error output.
    for (const bool onErrors : {false, true}) {
        RunOutput run;
        OutputText field;
        for (const QByteArray& read : reads)
            run.append(onErrors ? QByteArray() : read, onErrors ? read : QByteArray(), &field);
        const QString whole = QString::fromUtf8(reads.join());
        QCOMPARE(onErrors ? run.errors() : run.output(), whole);
        QCOMPARE(field.text(), whole);
        QCOMPARE(field.fieldCount(), whole.count(u'\n') + 1);
        QCOMPARE(run.rows(), rows);
    }
}

QTEST_GUILESS_MAIN(TestBrokenReads)
#include "tst_brokenreads.moc"

/*
 * Checks that program output collected in pieces ends up the same as output read at once. Bytes of
 * the two streams go through RunOutput::append, which keeps what has been read so far and passes
 * new text on to the OutputText it is given. The tests then compare the text, the field count and
 * the rows held by the two objects. The split tests cut the same sample bytes at different places
 * and share one comparison, so a change to the samples must keep the expected rows in step.
 */
#include "engine/OutputText.h"
#include "engine/PingLine.h"
#include "engine/RunOutput.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// iputils output with lost requests and a non-ASCII line (two-byte UTF-8), then error output.
const QByteArray kOutput =
    "PING 10.200.0.2 (10.200.0.2) 56(84) bytes of data.\n"
    "no answer yet for icmp_seq=1\n"
    "64 bytes from 10.200.0.2: icmp_seq=2 ttl=64 time=0.058 ms\n"
    "Zeit\xc3\xbc"
    "berschreitung der Anforderung.\n"
    "64 bytes from 10.200.0.2: icmp_seq=4 ttl=64 time=0.059 ms\n"
    "64 bytes from 10.200.0.2: icmp_seq=5 ttl=64 time=1004 ms\n";
// Pure ASCII, so a cut at any byte leaves whole characters on both sides; the two-byte character
// is in kOutput.
const QByteArray kErrors = "ping: sendmsg: No buffer space available\n"
                           "ping: connect: Network is unreachable\n";
// One row per request, 1 to 5: the lines without a number (the German one, the errors)
// add nothing, and request 3, of which nothing was printed, is lost.
const QStringList kRows = {QStringLiteral("Packet Loss"), QStringLiteral("0.058"),
                           QStringLiteral("Packet Loss"), QStringLiteral("0.059"),
                           QStringLiteral("1004")};

// A run and the field it feeds. Both accumulate across reads, so each split needs a fresh pair.
struct Collected {
    RunOutput run;
    OutputText field;
};

// The expected text is decoded from the whole byte arrays in one go, so it does not depend on how
// the reads were cut. A failing QCOMPARE leaves only this function, so a caller that loops has to
// ask currentTestFailed() itself.
void compareWithOneRead(const Collected& c)
{
    QCOMPARE(c.run.output(), QString::fromUtf8(kOutput));
    QCOMPARE(c.run.errors(), QString::fromUtf8(kErrors));
    QCOMPARE(c.field.text(), QString::fromUtf8(kOutput + kErrors));
    // One field more than there are line feeds: 6 in the output and 2 in the errors make 9, the
    // last one empty.
    QCOMPARE(c.field.fieldCount(), qsizetype(kOutput.count('\n') + kErrors.count('\n') + 1));
    QCOMPARE(c.run.rows(), kRows);
}

} // namespace

class TestRunOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:

    void fieldCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("fields");
        QTest::newRow("empty") << QString() << qsizetype(1);
        QTest::newRow("one line, no line feed") << QStringLiteral("PING") << qsizetype(1);
        QTest::newRow("one line feed") << QStringLiteral("PING\n") << qsizetype(2);
        // Two carriage returns but one line feed: 2 fields.
        QTest::newRow("carriage return is no separator") << QStringLiteral("a\rb\r\n") << qsizetype(2);
        QTest::newRow("header and three replies")
            << QStringLiteral("PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
                              "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.042 ms\n"
                              "64 bytes from 127.0.0.1: icmp_seq=2 ttl=64 time=0.045 ms\n"
                              "64 bytes from 127.0.0.1: icmp_seq=3 ttl=64 time=0.054 ms\n")
            << qsizetype(5);
    }

    void fieldCount()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, fields);
        OutputText set;
        set.setText(text);
        QCOMPARE(set.fieldCount(), fields);
        QCOMPARE(set.text(), text);

        // The same text read in two pieces, split inside it.
        OutputText read;
        // Leaves a count of 3 behind, so the comparison below fails if clear() drops the text but
        // not the count.
        read.setText(QStringLiteral("old\nold\n"));
        read.clear();
        // Rounds down: "PING\n" is cut into "PI" and "NG\n", and the empty text gives two empty
        // reads.
        const qsizetype half = text.size() / 2;
        read.appendRead(QStringView(text).first(half), {});
        read.appendRead(QStringView(text).sliced(half), {});
        QCOMPARE(read.fieldCount(), fields);
        QCOMPARE(read.text(), text);
    }

    void errorsFollowOutputInTheText()
    {
        OutputText field;
        QSignalSpy changed(&field, &OutputText::textChanged);
        field.appendRead(u"a\n", u"E1\n");
        // Output that arrives after an error goes in before it, not at the end of the text.
        field.appendRead(u"b\n", {});
        QCOMPARE(field.text(), QStringLiteral("a\nb\nE1\n"));
        // An error without its line feed stays last: "c" must land before E1, not run on from E2.
        field.appendRead({}, u"E2");
        field.appendRead(u"c\n", {});
        QCOMPARE(field.text(), QStringLiteral("a\nb\nc\nE1\nE2"));
        QCOMPARE(field.fieldCount(), qsizetype(5));
        // One signal for each of the four reads, whichever stream it came from.
        QCOMPARE(changed.count(), 4);

        // Replaces the error part as well; E1 and E2 must not reappear behind the saved text.
        field.setText(QStringLiteral("saved\n"));
        QCOMPARE(field.text(), QStringLiteral("saved\n"));
        QCOMPARE(field.fieldCount(), qsizetype(2));
        field.clear();
        QVERIFY(field.isEmpty());
        QCOMPARE(field.text(), QString());
        // setText() and clear() add one signal each to the four above.
        QCOMPARE(changed.count(), 6);
    }

    // Righe keeps reading order; the text keeps output before errors.
    void readsKeepTheirOrderInRighe()
    {
        Collected c;
        c.run.append("a\n", "E\n", &c.field);
        c.run.append("b\n", {}, &c.field);
        QCOMPARE(c.run.righe(), QStringLiteral("a\nE\nb\n"));
        QCOMPARE(c.run.output(), QStringLiteral("a\nb\n"));
        QCOMPARE(c.run.errors(), QStringLiteral("E\n"));
        QCOMPARE(c.field.text(), QStringLiteral("a\nb\nE\n"));
    }

    void oneRead()
    {
        Collected c;
        c.run.append(kOutput, kErrors, &c.field);
        compareWithOneRead(c);
    }

    void outputSplitAtEveryPosition()
    {
        // Both ends are included, so the first or the second piece of output is also tried empty,
        // and one cut falls inside the two-byte character.
        for (qsizetype at = 0; at <= kOutput.size(); ++at) {
            Collected c;
            c.run.append(kOutput.first(at), {}, &c.field);
            c.run.append(kOutput.sliced(at), kErrors, &c.field);
            compareWithOneRead(c);
            // Stops at the first bad position and names it, as the helper's own message cannot
            // tell which cut failed.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("split at byte %1").arg(at)));
        }
    }

    void errorsSplitAtEveryPosition()
    {
        for (qsizetype at = 0; at <= kErrors.size(); ++at) {
            Collected c;
            c.run.append(kOutput, kErrors.first(at), &c.field);
            // The rest of the errors comes in a read with no output at all.
            c.run.append({}, kErrors.sliced(at), &c.field);
            compareWithOneRead(c);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("split at byte %1").arg(at)));
        }
    }

    void byteByByte()
    {
        Collected c;
        // All output comes before the first error byte, and the two-byte character is spread over
        // two reads.
        for (qsizetype i = 0; i < kOutput.size(); ++i)
            c.run.append(kOutput.sliced(i, 1), {}, &c.field);
        for (qsizetype i = 0; i < kErrors.size(); ++i)
            c.run.append({}, kErrors.sliced(i, 1), &c.field);
        compareWithOneRead(c);
    }

    // Each stream has its own decoder: an error read between the two halves of a character
    // on standard output leaves both intact.
    void characterSplitAcrossReads()
    {
        const QByteArray line = "Zeit\xc3\xbc"
                                "berschreitung der Anforderung.\n";
        // The second byte of the character, so the first read ends right after \xc3.
        const qsizetype inside = line.indexOf('\xbc');
        Collected c;
        // The error read also stops at a \xc3. In a single shared decoder the two lead bytes would
        // meet and give replacement characters.
        c.run.append(line.first(inside), "ping: \xc3", &c.field);
        c.run.append(line.sliced(inside), "\xa0\n", &c.field);
        QCOMPARE(c.run.output(), QStringLiteral("Zeit\u00fcberschreitung der Anforderung.\n"));
        QCOMPARE(c.run.errors(), QStringLiteral("ping: \u00e0\n"));
        QVERIFY(!c.field.text().contains(QChar::ReplacementCharacter));
        // No line here carries a request number, so the German line counts as a loss by itself; in
        // kRows, from numbered output, the same line adds nothing.
        QCOMPARE(c.run.rows(), QStringList{QStringLiteral("Packet Loss")});
    }

    // rows() has to count the unfinished last line too: no call tells the run that its output has
    // ended.
    void lastLineWithoutLineFeedIsClassified()
    {
        Collected c;
        c.run.append("64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=1.5 ms\n"
                     "64 bytes from 127.0.0.1: icmp_seq=2 ttl=64 time=2.5 ms",
                     {}, &c.field);
        QCOMPARE(c.run.rows(), (QStringList{QStringLiteral("1.5"), QStringLiteral("2.5")}));
    }

    // Half a character is not text yet: the read changes nothing.
    void readWithoutWholeTextChangesNothing()
    {
        Collected c;
        QSignalSpy changed(&c.field, &OutputText::textChanged);
        c.run.append({}, {}, &c.field);
        c.run.append("\xc3", {}, &c.field);
        QCOMPARE(changed.count(), 0);
        // Completes the character begun by the read before, so the text changes now, once.
        c.run.append("\xbc", {}, &c.field);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(c.field.text(), QStringLiteral("\u00fc"));
    }

    // The field is optional: the rows come from what the run itself keeps.
    void worksWithoutField()
    {
        RunOutput run;
        run.append(kOutput, kErrors, nullptr);
        QCOMPARE(run.rows(), kRows);
    }
};

QTEST_GUILESS_MAIN(TestRunOutput)
#include "tst_runoutput.moc"

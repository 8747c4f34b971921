#include "HardeningFixture.h"

#include "engine/PingLine.h"
#include "results/TestSummary.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"

#include <QGroupBox>
#include <QPushButton>

// A ping tool that prints what no ping prints: a single line of several megabytes, binary
// bytes, NULs and broken UTF-8, on either stream. The test still completes with the rows
// of the lines that hold a reply or a loss, keeps every character it was given, and a
// saved copy opens again to the same rows.
class TestWildOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void testCompletesOnWildOutput_data();
    void testCompletesOnWildOutput();

private:
    std::unique_ptr<HardeningFixture> m_fixture;
    FakeDialogs m_dialogs;
};

namespace {

const QString kGateway = QString::fromLatin1(kTestGateway);
const QString kRemote = QString::fromLatin1(kTestRemote);
const QString kLoss = QString::fromLatin1(kLossRowText);
constexpr qsizetype kMegabyte = 1024 * 1024;

QStringList repeated(const QString& row, int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows.append(row);
    return rows;
}

// Every byte value in turn, over and over: NULs, control characters, carriage returns,
// and bytes that are no UTF-8 at all. No loss phrase and no marker can form in it.
QByteArray everyByte(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i & 0xff);
    return bytes;
}

// Reply and loss lines with NULs, stray and cut-off UTF-8 sequences and an encoded surrogate.
constexpr char kBrokenReplies[] = "64 bytes from 192.0.2.9\0\0: icmp_seq=1 ttl=64 time=3.25 ms\n"
                                  "\xff\xfe\xc3 64 bytes: time=4 ms\n"
                                  "\xf0\x9f\x98 no answer yet for icmp_seq=3\n"
                                  "\xed\xa0\x80 64 bytes: time=\xc3\xa9 ms\n";

} // namespace

void TestWildOutput::initTestCase()
{
    m_fixture = std::make_unique<HardeningFixture>();
    QVERIFY2(HardeningFixture::toolsAreFake(), "the fake tools must come first on PATH");
    m_fixture->setScenario(kGateway, QStringLiteral("replies count 0.4\n"));
}

void TestWildOutput::init()
{
    m_fixture->clearCalls();
    m_fixture->clearBytes(kRemote);
    m_dialogs = FakeDialogs();
}

void TestWildOutput::testCompletesOnWildOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errors");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("remoteRows");

    // The fake's replies number their requests, so the rows are one per request: a wild line
    // without a number adds none, and a wild line with one stands for its request.
    const QStringList nineReplies = repeated(QStringLiteral("21.5"), 9);
    QTest::newRow("5 MB line ending in a reply")
        << QByteArray(5 * kMegabyte, 'x') + " time=7.5 ms\n" << QByteArray()
        << "replies 9 21.5\n" << nineReplies;
    QTest::newRow("5 MB line with a loss phrase deep inside")
        << QByteArray(3 * kMegabyte, 'y') + " Request timed out " + QByteArray(2 * kMegabyte, 'y') + '\n'
        << QByteArray() << "replies 9 21.5\n" << nineReplies;
    // The run ends in the middle of the huge line: it is a line all the same.
    QTest::newRow("8 MB line without a line feed, then the end")
        << QByteArray(8 * kMegabyte, 'z') + " time=9 ms" << QByteArray() << ""
        << QStringList{QStringLiteral("9")};
    QTest::newRow("every byte value, 1 MB")
        << everyByte(kMegabyte) + '\n' << QByteArray() << "replies 10 21.5\n"
        << repeated(QStringLiteral("21.5"), 10);
    QTest::newRow("NULs and broken UTF-8 in reply lines")
        << QByteArray(kBrokenReplies, sizeof kBrokenReplies - 1)
        << QByteArray() << "replies 6 21.5\n"
        << QStringList{QStringLiteral("3.25")} + repeated(QStringLiteral("21.5"), 5);
    // The rest of the character, a line feed, never comes: the next line stays a line.
    QTest::newRow("unfinished character at the end of a read")
        << QByteArray("64 bytes from 192.0.2.9: icmp_seq=1 ttl=64 time=1.5 ms \xf0\x9f") << QByteArray()
        << "sleep 0.5\nout \nreplies 9 21.5\n"
        << QStringList{QStringLiteral("1.5")} + repeated(QStringLiteral("21.5"), 8);
    // Read before all the replies, the error line has no request number: it adds no row.
    QTest::newRow("3 MB line on the error output")
        << QByteArray() << QByteArray(3 * kMegabyte, 'e') + " unreachable\n"
        << "sleep 0.5\nreplies 10 21.5\n" << repeated(QStringLiteral("21.5"), 10);
    QTest::newRow("binary bytes on both outputs")
        << everyByte(300 * 1024) + '\n' << everyByte(200 * 1024) + '\n' << "sleep 0.5\nreplies 10 21.5\n"
        << repeated(QStringLiteral("21.5"), 10);
}

void TestWildOutput::testCompletesOnWildOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errors);
    QFETCH(QString, scenario);
    QFETCH(QStringList, remoteRows);
    m_fixture->setOutputBytes(kRemote, output);
    m_fixture->setErrorBytes(kRemote, errors);
    m_fixture->setScenario(kRemote, scenario);

    FinestraGrafica w(m_dialogs);
    w.show();
    w.Event_Opening();
    w.SelezionePing->setSelectedIndex(0);
    w.Button1->click();
    QVERIFY(WindowFixture::waitForCompletion(w, 60000));

    QCOMPARE(w.ElencoDati1, remoteRows);
    QCOMPARE(w.ElencoDati, repeated(QStringLiteral("0.4"), 10));
    QVERIFY(w.GroupBox1->isEnabled());
    QCOMPARE(w.Grafico->titleText(), summarize(w.ElencoDati, remoteRows).text);
    QVERIFY(m_dialogs.messages.isEmpty());
    // Nothing printed is lost on the way: each stream as a whole, decoded once.
    QVERIFY(w.sh1->output().startsWith(QString::fromUtf8(output)));
    QCOMPARE(w.sh1->Errors(), QString::fromUtf8(errors));

    // Saved and opened again, the text gives the same rows, in the order of the saved
    // text: the output, then the errors.
    const QString file = m_fixture->path(QStringLiteral("wild.vnq"));
    m_dialogs.saveAnswers = {file};
    w.Button2->click();
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("All done")});
    FinestraGrafica reopened(m_dialogs);
    reopened.show();
    reopened.OpenDataFile(file);
    QVERIFY(WindowFixture::waitForCompletion(reopened));
    QString saved = w.Risultato1.text().trimmed();
    saved.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QCOMPARE(reopened.Risultato1.text(), saved);
    QCOMPARE(reopened.ElencoDati1, classifyOutput(saved));
    QCOMPARE(reopened.ElencoDati1.size(), remoteRows.size());
    QCOMPARE(reopened.ElencoDati, w.ElencoDati);
}

QTEST_MAIN(TestWildOutput)
#include "tst_wildoutput.moc"

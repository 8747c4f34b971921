#include "core/Globali.h"
#include "engine/PingLine.h"
#include "../support/PlainLineRules.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTest>

namespace {

// A fixture line: "EXPECTED<TAB>RAW", where EXPECTED is LOSS, - (no row) or the duration
// text. Lines are split at line feeds only, so a Windows capture keeps its carriage returns.
// A line "=<TAB>ROWS" gives the rows of the whole output, blank-separated (LOSS for a loss);
// a fixture without one has the rows of its lines, one by one.
struct FixtureLine {
    int lineNumber = 0;
    QString expected;
    QString raw;
};

const QString kLoss = QStringLiteral("LOSS");
const QString kNothing = QStringLiteral("-");
const QString kWholeRows = QStringLiteral("=");

QList<FixtureLine> readFixture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(path));
    QList<QString> lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<FixtureLine> result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            qFatal("%s:%lld: no tab", qPrintable(path), qlonglong(i + 1));
        result.append({int(i + 1), line.first(tab), line.sliced(tab + 1)});
    }
    return result;
}

QList<FixtureLine> capturedLines(const QString& path)
{
    QList<FixtureLine> lines = readFixture(path);
    lines.removeIf([](const FixtureLine& line) { return line.expected == kWholeRows; });
    return lines;
}

// The rows a fixture's whole output gives, and whether its "=" line says so.
QStringList wholeRows(const QString& path, bool* stated)
{
    QStringList rows;
    *stated = false;
    for (const FixtureLine& line : readFixture(path)) {
        if (line.expected == kWholeRows) {
            *stated = true;
            rows = line.raw.split(u' ', Qt::SkipEmptyParts);
            break;
        }
        if (line.expected != kNothing)
            rows.append(line.expected);
    }
    for (QString& row : rows) {
        if (row == kLoss)
            row = QString::fromLatin1(kLossRowText);
    }
    return rows;
}

QStringList fixtureFiles()
{
    return QDir(QStringLiteral(VANTREL_TEST_DATA))
        .entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
}

// The classification must give the same answer as the plain rules on every line.
QString plainOutcome(QStringView line)
{
    if (plainrules::isLoss(line))
        return QStringLiteral("LOSS");
    const QString duration = plainrules::duration(line);
    return duration.isEmpty() ? QStringLiteral("-") : duration;
}

QString describe(const LineOutcome& outcome)
{
    switch (outcome.kind) {
    case LineOutcome::Kind::Loss:
        return kLoss;
    case LineOutcome::Kind::Duration:
        return outcome.duration;
    case LineOutcome::Kind::Nothing:
        break;
    }
    return kNothing;
}

} // namespace

class TestPingLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(fixtureFiles().size() >= 16, "fixtures missing from " VANTREL_TEST_DATA);
    }

    // Some tests change the global phrases: each test after them starts from the real ones.
    void cleanup() { Globali::ElencoDicitureLoss() = m_phrases; }

    // Every line of every capture, with the outcome written beside it.
    void classifiesCapturedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        for (const QString& name : fixtureFiles()) {
            const auto lines = capturedLines(QStringLiteral(VANTREL_TEST_DATA "/") + name);
            for (const FixtureLine& line : lines) {
                QTest::addRow("%s:%d", qPrintable(name), line.lineNumber)
                    << line.raw << line.expected;
            }
        }
    }

    void classifiesCapturedLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        const LineOutcome outcome = ClassificaRiga(line);
        QCOMPARE(describe(outcome), expected);
        if (outcome.kind == LineOutcome::Kind::Duration)
            QCOMPARE(RicavaDurata(line), expected);
    }

    // A whole capture as one text, the last line without a line feed or with one, and with
    // its lines in another order: output that numbers its requests gives the same rows
    // whatever order its lines were read in.
    void classifiesWholeCaptures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        for (const QString& name : fixtureFiles()) {
            const QString path = QStringLiteral(VANTREL_TEST_DATA "/") + name;
            QStringList raw;
            for (const FixtureLine& line : capturedLines(path))
                raw.append(line.raw);
            bool stated = false;
            const QStringList rows = wholeRows(path, &stated);
            const QString text = raw.join(u'\n');
            QTest::addRow("%s, no final line feed", qPrintable(name)) << text << rows;
            QTest::addRow("%s, final line feed", qPrintable(name)) << text + u'\n' << rows;
            if (readOutput(text).numbered) {
                QVERIFY2(stated, qPrintable(name + QStringLiteral(": numbered output states its rows")));
                QStringList reversed(raw.crbegin(), raw.crend());
                QTest::addRow("%s, lines reversed", qPrintable(name)) << reversed.join(u'\n') << rows;
            }
        }
    }

    void classifiesWholeCaptures()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QCOMPARE(classifyOutput(text), rows);
    }

    // Numbered output made up to reach the corners: the first number, the statistics line,
    // and what a crafted file can ask for.
    void numberedOutput_data()
    {
        const QString loss = QString::fromLatin1(kLossRowText);
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("iputils header: first request is 1, 0 is nobody's")
            << QStringLiteral("PING h (192.0.2.9) 56(84) bytes of data.\n"
                              "64 bytes from 192.0.2.9: icmp_seq=0 ttl=64 time=9 ms\n"
                              "64 bytes from 192.0.2.9: icmp_seq=2 ttl=64 time=2 ms\n")
            << QStringList{loss, QStringLiteral("2")};
        QTest::newRow("BSD header: first request is 0")
            << QStringLiteral("PING h (192.0.2.9): 56 data bytes\n"
                              "64 bytes from 192.0.2.9: icmp_seq=1 ttl=64 time=1 ms\n"
                              "2 packets transmitted, 1 packets received, 50.0% packet loss\n")
            << QStringList{loss, QStringLiteral("1")};
        QTest::newRow("no header, a 0 seen: from 0")
            << QStringLiteral("64 bytes: seq=0 time=5 ms\n64 bytes: seq=1 time=6 ms\n")
            << QStringList{QStringLiteral("5"), QStringLiteral("6")};
        QTest::newRow("statistics only: every request lost")
            << QStringLiteral("PING h (192.0.2.9) 56(84) bytes of data.\n\n"
                              "--- h ping statistics ---\n"
                              "3 packets transmitted, 0 received, 100% packet loss\n")
            << QStringList{loss, loss, loss};
        QTest::newRow("a reply after the statistics' count still counts")
            << QStringLiteral("64 bytes: icmp_seq=3 time=4 ms\n1 packets transmitted, 1 received\n")
            << QStringList{loss, loss, QStringLiteral("4")};
        QTest::newRow("error lines without a number add nothing")
            << QStringLiteral("64 bytes: icmp_seq=1 time=4 ms\nping: sendmsg: Network is unreachable\n"
                              "2 packets transmitted, 1 received, +1 errors\n")
            << QStringList{QStringLiteral("4"), loss};
        QTest::newRow("a loss line then its late reply, and a duplicate")
            << QStringLiteral("no answer yet for icmp_seq=1\n64 bytes: icmp_seq=1 time=1500 ms\n"
                              "64 bytes: icmp_seq=1 time=1501 ms (DUP!)\n")
            << QStringList{QStringLiteral("1500")};
        // iputils numbers in 16 bits: 0 follows 65535, and a late reply finds its request
        // across the wrap.
        QTest::newRow("numbers wrap after 65535")
            << QStringLiteral("PING h (192.0.2.9) 56(84) bytes of data.\n"
                              "64 bytes from 192.0.2.9: icmp_seq=65534 ttl=64 time=1 ms\n"
                              "no answer yet for icmp_seq=65535\n"
                              "64 bytes from 192.0.2.9: icmp_seq=0 ttl=64 time=2 ms\n"
                              "64 bytes from 192.0.2.9: icmp_seq=1 ttl=64 time=3 ms\n"
                              "64 bytes from 192.0.2.9: icmp_seq=65535 ttl=64 time=1200 ms\n"
                              "65537 packets transmitted, 4 received\n")
            << QStringList(65533, loss) + QStringList{QStringLiteral("1"), QStringLiteral("1200"),
                                                      QStringLiteral("2"), QStringLiteral("3")};
        QTest::newRow("an absurd sequence number is nobody's")
            << QStringLiteral("64 bytes: icmp_seq=99999999999 time=1 ms\n64 bytes: icmp_seq=1 time=2 ms\n")
            << QStringList{QStringLiteral("2")};
        QTest::newRow("a claim of billions of requests is bounded")
            << QStringLiteral("64 bytes: icmp_seq=1 time=2 ms\n"
                              "900000000 packets transmitted, 1 received\n")
            << QStringList{QStringLiteral("2")};
    }

    void numberedOutput()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        const OutputRows read = readOutput(text);
        QVERIFY(read.numbered);
        if (QTest::currentDataTag() == QByteArray("a claim of billions of requests is bounded")) {
            // One line of text cannot stand for more than a bounded number of rows.
            QVERIFY(read.rows.size() > 1);
            QVERIFY(read.rows.size() <= 200'000);
            QCOMPARE(read.rows.first(), rows.first());
            return;
        }
        QCOMPARE(read.rows, rows);
    }

    void unwrapsSequenceNumbers_data()
    {
        QTest::addColumn<qint64>("sequence");
        QTest::addColumn<qint64>("highest");
        QTest::addColumn<qint64>("request");
        QTest::newRow("none seen yet") << 7LL << -1LL << 7LL;
        QTest::newRow("before the wrap") << 9LL << 8LL << 9LL;
        QTest::newRow("0 after 65535") << 0LL << 65535LL << 65536LL;
        QTest::newRow("second wrap") << 0LL << 131071LL << 131072LL;
        QTest::newRow("late reply from before the wrap") << 65530LL << 65540LL << 65530LL;
        QTest::newRow("late reply, same cycle") << 65530LL << 65535LL << 65530LL;
        QTest::newRow("a jump before any wrap") << 65530LL << 5LL << 65530LL;
        QTest::newRow("not a 16-bit number") << 70000LL << 65540LL << 70000LL;
    }

    void unwrapsSequenceNumbers()
    {
        QFETCH(qint64, sequence);
        QFETCH(qint64, highest);
        QFETCH(qint64, request);
        QCOMPARE(unwrapSequence(sequence, highest), request);
    }

    // Letter case is ignored the way Qt ignores it, beyond ASCII too.
    void ignoresCaseLikeQt_data()
    {
        QTest::addColumn<QString>("line");
        for (const QString& name : fixtureFiles()) {
            for (const FixtureLine& line : capturedLines(QStringLiteral(VANTREL_TEST_DATA "/") + name))
                QTest::addRow("%s:%d", qPrintable(name), line.lineNumber) << line.raw;
        }
        QTest::newRow("long s folds to s") << QStringLiteral("Richiesta \u017Fcaduta.");
        QTest::newRow("Kelvin sign") << QStringLiteral("x \u212Aelvin time=4 ms");
        QTest::newRow("capital sharp s") << QStringLiteral("Antwort: ZEIT=\u1E9E5ms");
        QTest::newRow("dotted capital I") << QStringLiteral("reply T\u0130ME=5 ms");
        QTest::newRow("Greek final sigma") << QStringLiteral("\u03A3\u03C2 time=1\u03C3ms");
        QTest::newRow("outside the basic plane")
            << QStringLiteral("\U00010400\U00010428 Zeit=\U00010400\U00010428 ms");
        QTest::newRow("lone surrogates") << QStringLiteral("a \xD801 time=\xDC00 ms");
    }

    void ignoresCaseLikeQt()
    {
        QFETCH(QString, line);
        QCOMPARE(describe(ClassificaRiga(line)), plainOutcome(line));
        QCOMPARE(RicavaDurata(line), plainrules::duration(line));
    }

    // The tool's own words when it could not ping, as iputils and BusyBox print them.
    void toolProblems_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("problem");
        QTest::newRow("iputils, no resolver")
            << "ping: no-such-host.invalid: Temporary failure in name resolution\n"
            << int(ToolProblem::NameNotResolved);
        QTest::newRow("iputils, unknown name")
            << "ping: www.example.invalid: Name or service not known\n" << int(ToolProblem::NameNotResolved);
        QTest::newRow("busybox, unknown name") << "ping: bad address 'www.example.invalid'\n"
                                               << int(ToolProblem::NameNotResolved);
        QTest::newRow("no route")
            << "ping: connect: Network is unreachable\n" << int(ToolProblem::NetworkUnreachable);
        QTest::newRow("sendmsg after replies")
            << "64 bytes from 192.0.2.9: icmp_seq=1 ttl=64 time=1 ms\nping: sendmsg: Network is unreachable\n"
            << int(ToolProblem::NetworkUnreachable);
        // iputils names itself by the path it was started under, as QProcess starts it.
        QTest::newRow("full path")
            << "/usr/bin/ping: no-such-host.invalid: Temporary failure in name resolution\n"
            << int(ToolProblem::NameNotResolved);
        QTest::newRow("another program's words")
            << "noping: connect: Network is unreachable\n" << int(ToolProblem::None);
        QTest::newRow("no raw socket")
            << "ping: socket: Operation not permitted\n" << int(ToolProblem::NotPermitted);
        // Only the tool's own lines count: a reply that happens to hold the words does not.
        QTest::newRow("words in another line")
            << "From 192.0.2.1 icmp_seq=1 Network is unreachable\n" << int(ToolProblem::None);
        QTest::newRow("replies") << "64 bytes from 192.0.2.9: icmp_seq=1 ttl=64 time=1 ms\n"
                                 << int(ToolProblem::None);
        QTest::newRow("nothing") << "" << int(ToolProblem::None);
    }

    void toolProblems()
    {
        QFETCH(QString, text);
        QFETCH(int, problem);
        QCOMPARE(int(toolProblem(text)), problem);
    }

    // iputils -D: each row gets the time of its reply, or of the line that gave up on it;
    // a request nothing was printed for has none.
    void rowsCarryTheirTimes()
    {
        const QString captured =
            QStringLiteral("PING 10.251.0.2 (10.251.0.2) 56(84) bytes of data.\n"
                           "[1797200707.833922] 64 bytes from 10.251.0.2: icmp_seq=1 ttl=64 time=0.155 ms\n"
                           "[1797200708.457496] no answer yet for icmp_seq=2\n"
                           "[1797200708.457678] 64 bytes from 10.251.0.2: icmp_seq=3 ttl=64 time=0.081 ms\n"
                           "[1797200709.737474] no answer yet for icmp_seq=4\n"
                           "[1797200710.100000] 64 bytes from 10.251.0.2: icmp_seq=4 ttl=64 time=1362.5 ms\n"
                           "\n--- 10.251.0.2 ping statistics ---\n"
                           "5 packets transmitted, 3 received, 40% packet loss, time 2224ms\n");
        const OutputRows read = readOutput(captured);
        QCOMPARE(read.rows, (QStringList{QStringLiteral("0.155"), QStringLiteral("Packet Loss"),
                                         QStringLiteral("0.081"), QStringLiteral("1362.5"),
                                         QStringLiteral("Packet Loss")}));
        QCOMPARE(read.times.size(), 5);
        QCOMPARE(read.times[0], 1797200707.833922);
        QCOMPARE(read.times[1], 1797200708.457496);
        QCOMPARE(read.times[2], 1797200708.457678);
        QCOMPARE(read.times[3], 1797200710.1); // the late reply's own line
        QVERIFY(!hasTime(read.times[4]));        // the last request printed nothing

        // Without -D there are no times at all, and the rows are the same.
        QString plain = captured;
        plain.remove(QRegularExpression(QStringLiteral("\\[[0-9.]+\\] ")));
        QCOMPARE(readOutput(plain).rows, read.rows);
        QVERIFY(readOutput(plain).times.isEmpty());

        // Only a bracketed number at the very start is a time.
        const struct {
            const char* line;
            bool timed;
        } lines[] = {{"[1797200707.833922] no answer yet for icmp_seq=2", true},
                     {"[1797200707] 64 bytes", true},
                     {" [1797200707.8] 64 bytes", false},
                     {"[17972a0707.8] 64 bytes", false},
                     {"[] 64 bytes", false},
                     {"[1797200707.8 64 bytes", false}};
        for (const auto& l : lines)
            QVERIFY2(lineTime(QString::fromLatin1(l.line)).has_value() == l.timed, l.line);
    }

    // The monitor's continuous ping runs with -D: each line read on its own still carries
    // its time, its request and its outcome (lines as iputils 20221126 printed them).
    void continuousLinesCarryTheirTime_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("sequence"); // -1: none
        QTest::addColumn<int>("kind");        // LineOutcome::Kind
        QTest::addColumn<double>("time");     // 0: none
        QTest::newRow("reply") << "[1797200707.833922] 64 bytes from 10.251.0.2: icmp_seq=1 ttl=64 time=0.155 ms"
                               << 1LL << int(LineOutcome::Kind::Duration) << 1797200707.833922;
        QTest::newRow("no answer yet") << "[1797200708.457496] no answer yet for icmp_seq=2" << 2LL
                                       << int(LineOutcome::Kind::Loss) << 1797200708.457496;
        QTest::newRow("without -D") << "64 bytes from 10.251.0.2: icmp_seq=3 ttl=64 time=0.081 ms"
                                    << 3LL << int(LineOutcome::Kind::Duration) << 0.0;
        QTest::newRow("header") << "PING 10.251.0.2 (10.251.0.2) 56(84) bytes of data." << -1LL
                                << int(LineOutcome::Kind::Nothing) << 0.0;
    }

    void continuousLinesCarryTheirTime()
    {
        QFETCH(QString, line);
        QFETCH(qint64, sequence);
        QFETCH(int, kind);
        QFETCH(double, time);
        const PingLineRead read = readPingLine(line);
        QCOMPARE(read.sequence.value_or(-1), sequence);
        QCOMPARE(int(read.outcome.kind), kind);
        QCOMPARE(read.time.has_value(), time > 0);
        if (time > 0)
            QCOMPARE(*read.time, time);
    }

    void emptyTextGivesNoRows()
    {
        QCOMPARE(classifyOutput(QStringView()), QStringList());
        QCOMPARE(classifyOutput(u"\n\n"), QStringList());
    }

    // The loss phrases are the global list, not a copy taken at some earlier time.
    void lossPhrasesComeFromTheGlobalList()
    {
        const QString line = QStringLiteral("Request timeout for icmp_seq 5");
        Globali::ElencoDicitureLoss().clear();
        QCOMPARE(ClassificaRiga(line).kind, LineOutcome::Kind::Nothing);
        Globali::ElencoDicitureLoss() = QStringList{QStringLiteral("icmp_seq")};
        QCOMPARE(ClassificaRiga(line).kind, LineOutcome::Kind::Loss);
    }

    void emptyPhraseMarksNoLine()
    {
        Globali::ElencoDicitureLoss().append(QString());
        const LineOutcome outcome = ClassificaRiga(u"64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.042 ms");
        QCOMPARE(outcome.kind, LineOutcome::Kind::Duration);
        QCOMPARE(outcome.duration, QStringLiteral("0.042"));
    }

private:
    // The phrases as their first use made them.
    const QStringList m_phrases = Globali::ElencoDicitureLoss();
};

QTEST_GUILESS_MAIN(TestPingLine)
#include "tst_pingline.moc"

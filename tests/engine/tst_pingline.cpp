#include "core/Globali.h"
#include "engine/PingLine.h"
#include "../support/PlainLineRules.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A fixture line: "EXPECTED<TAB>RAW", where EXPECTED is LOSS, - (no row) or the duration
// text. Lines are split at line feeds only, so a Windows capture keeps its carriage returns.
struct FixtureLine {
    int lineNumber = 0;
    QString expected;
    QString raw;
};

const QString kLoss = QStringLiteral("LOSS");
const QString kNothing = QStringLiteral("-");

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
        Globali::initLossPhrases();
        QVERIFY2(fixtureFiles().size() >= 10, "fixtures missing from " VANTREL_TEST_DATA);
    }

    void init() { Globali::initLossPhrases(); }

    // Every line of every capture, with the outcome written beside it.
    void classifiesCapturedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        for (const QString& name : fixtureFiles()) {
            const auto lines = readFixture(QStringLiteral(VANTREL_TEST_DATA "/") + name);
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

    // A whole capture as one text, the last line without a line feed or with one.
    void classifiesWholeCaptures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        for (const QString& name : fixtureFiles()) {
            QStringList raw;
            QStringList rows;
            for (const FixtureLine& line : readFixture(QStringLiteral(VANTREL_TEST_DATA "/") + name)) {
                raw.append(line.raw);
                if (line.expected == kLoss)
                    rows.append(QString::fromLatin1(kLossRowText));
                else if (line.expected != kNothing)
                    rows.append(line.expected);
            }
            const QString text = raw.join(u'\n');
            QTest::addRow("%s, no final line feed", qPrintable(name)) << text << rows;
            QTest::addRow("%s, final line feed", qPrintable(name)) << text + u'\n' << rows;
        }
    }

    void classifiesWholeCaptures()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QCOMPARE(classifyOutput(text), rows);
    }

    // Letter case is ignored the way Qt ignores it, beyond ASCII too.
    void ignoresCaseLikeQt_data()
    {
        QTest::addColumn<QString>("line");
        for (const QString& name : fixtureFiles()) {
            for (const FixtureLine& line : readFixture(QStringLiteral(VANTREL_TEST_DATA "/") + name))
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

    void emptyTextGivesNoRows()
    {
        QCOMPARE(classifyOutput(QStringView()), QStringList());
        QCOMPARE(classifyOutput(u"\n\n"), QStringList());
    }

    // The loss phrases are the global list, not a copy taken at some earlier time.
    void lossPhrasesComeFromTheGlobalList()
    {
        const QString line = QStringLiteral("Request timeout for icmp_seq 5");
        Globali::ElencoDicitureLoss.clear();
        QCOMPARE(ClassificaRiga(line).kind, LineOutcome::Kind::Nothing);
        Globali::ElencoDicitureLoss = QStringList{QStringLiteral("icmp_seq")};
        QCOMPARE(ClassificaRiga(line).kind, LineOutcome::Kind::Loss);
    }

    void emptyPhraseMarksNoLine()
    {
        Globali::ElencoDicitureLoss.append(QString());
        const LineOutcome outcome = ClassificaRiga(u"64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.042 ms");
        QCOMPARE(outcome.kind, LineOutcome::Kind::Duration);
        QCOMPARE(outcome.duration, QStringLiteral("0.042"));
    }
};

QTEST_GUILESS_MAIN(TestPingLine)
#include "tst_pingline.moc"

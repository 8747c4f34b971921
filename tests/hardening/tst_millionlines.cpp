#include "engine/PingLine.h"
#include "results/TestSummary.h"
#include "storage/TestDataFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// A test data file whose two texts hold a million lines each (a test far longer than any
// level, or a file made by hand) opens, classifies and summarises like any other, within
// a memory bound in proportion to its texts.
class TestMillionLines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void millionLineFileOpens_data();
    void millionLineFileOpens();

private:
    QTemporaryDir m_dir;
};

namespace {

constexpr int kLines = 1000000;
// Every tenth request is lost.
constexpr int kLossEvery = 10;

// Peak resident memory since the last reset, from the kernel's high-water mark.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A million iputils lines with the given line ending, the last one without it.
QByteArray pingText(const char* host, int microseconds, const QByteArray& ending)
{
    QByteArray text;
    text.reserve(qsizetype(kLines) * 64);
    char line[128];
    for (int i = 1; i <= kLines; ++i) {
        const int value = i % 1000 + microseconds;
        const int length = i % kLossEvery == 0
                               ? std::snprintf(line, sizeof line, "no answer yet for icmp_seq=%d", i)
                               : std::snprintf(line, sizeof line,
                                               "64 bytes from %s: icmp_seq=%d ttl=64 time=%d.%03d ms",
                                               host, i, value / 1000, value % 1000);
        text.append(line, length);
        if (i < kLines)
            text += ending;
    }
    return text;
}

} // namespace

void TestMillionLines::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
}

void TestMillionLines::millionLineFileOpens_data()
{
    QTest::addColumn<QByteArray>("ending");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TestMillionLines::millionLineFileOpens()
{
    QFETCH(QByteArray, ending);
    const QString key = TestDataFile::fileKey();
    const QString path = m_dir.filePath(QStringLiteral("million.vnq"));
    qsizetype textCharacters = 0;
    {
        const QString lan = QString::fromUtf8(pingText("192.0.2.1", 400, ending));
        const QString wan = QString::fromUtf8(pingText("203.0.113.9", 20000, ending));
        textCharacters = lan.size() + wan.size();
        const auto saved = TestDataFile::save(path, lan, wan, key);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
    }

    QVERIFY(resetPeakResident());
    const qint64 before = peakResidentBytes();
    QVERIFY(before > 0);
    const auto opened = TestDataFile::open(path, key);
    QCOMPARE(opened.status, TestDataFile::OpenResult::Status::Ok);
    const QStringList lanRows = classifyOutput(opened.lan);
    const QStringList wanRows = classifyOutput(opened.wan);
    const TestSummary summary = summarize(lanRows, wanRows);
    const qint64 growth = peakResidentBytes() - before;

    QCOMPARE(opened.lan.count(u'\n'), qsizetype(kLines - 1));
    QVERIFY(!opened.lan.contains(u'\r'));
    QCOMPARE(lanRows.size(), qsizetype(kLines));
    QCOMPARE(wanRows.size(), qsizetype(kLines));
    QCOMPARE(lanRows.at(0), QStringLiteral("0.401"));
    QCOMPARE(lanRows.at(kLossEvery - 1), QString::fromLatin1(kLossRowText));
    QCOMPARE(summary.lan.count, kLines);
    QCOMPARE(summary.lan.lost, qint64(kLines / kLossEvery));
    QCOMPARE(summary.remote.lost, qint64(kLines / kLossEvery));
    QCOMPARE(summary.PingRemote.size(), qsizetype(kLines));
    QCOMPARE(summary.lan.maximum, 1.399);
    QCOMPARE(summary.remote.minimum, -100.0);
    QCOMPARE(summary.remote.maximum, 20.999);

    // The texts as UTF-16 and one short row per line on each side take about 3.4 bytes a
    // character (5.2 with the sanitizers' redzones and quarantine); one more copy of both
    // texts would add 2.
    qInfo("%lld characters of text; peak memory grew by %lld MB", qlonglong(textCharacters),
          qlonglong(growth / (1024 * 1024)));
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 kBytesPerCharacter = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr qint64 kBytesPerCharacter = 8;
#else
    constexpr qint64 kBytesPerCharacter = 5;
#endif
#else
    constexpr qint64 kBytesPerCharacter = 5;
#endif
    QVERIFY2(growth < kBytesPerCharacter * textCharacters,
             qPrintable(QStringLiteral("%1 MB").arg(growth / (1024 * 1024))));
}

QTEST_GUILESS_MAIN(TestMillionLines)
#include "tst_millionlines.moc"

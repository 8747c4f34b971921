// A test under load in a test data file: the measurement survives saving and opening, the
// pings still open as a normal test, and a record that does not read leaves a normal test.

#include "load/LoadRecord.h"
#include "storage/TestDataFile.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kKey = QStringLiteral("lumacorvi261");
const QString kLan = QStringLiteral("PING 192.0.2.1 (192.0.2.1) 56(84) bytes of data.\n"
                                    "64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=0.071 ms");
const QString kWan = QStringLiteral("PING 198.51.100.7 (198.51.100.7) 56(84) bytes of data.\n"
                                    "64 bytes from 198.51.100.7: icmp_seq=1 ttl=63 time=41.2 ms");

LoadMeasurement sampleMeasurement()
{
    LoadMeasurement m;
    m.intervalMs = 200;
    m.phases = {{LoadPhase::Idle, 0, 10000},
                {LoadPhase::Download, 10000, 25000},
                {LoadPhase::Upload, 25000, 31250}};
    m.download = {true, 123456789, 48.5e6, 12, true};
    m.upload = {true, 2345678, 9.75e6, 16, false};
    m.budgetBytes = 500'000'000;
    m.budgetReached = true;
    m.stopped = false;
    m.loadError = QStringLiteral("http://load.test/upload: Couldn't connect to server");
    m.server = QStringLiteral("https://nq.example.net/.well-known/nq");
    m.probeBytes = 48213;
    // Times with microseconds, a plain-http probe without TLS, a self probe on a load
    // connection, one left unanswered.
    m.probes = {{ProbeTiming::Kind::Foreign, 1200, 0.842, 1.031, 0.377, false},
                {ProbeTiming::Kind::Self, 1201, -1, -1, 12.5, false},
                {ProbeTiming::Kind::Foreign, 11000, 910.25, -1, 905.001, false},
                {ProbeTiming::Kind::Self, 11001, -1, -1, 1633.864, true},
                {ProbeTiming::Kind::Foreign, 26000, -1, -1, -1, false}};
    return m;
}

} // namespace

class TestLoadRecord : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void survivesSaveAndOpen();
    void normalTestHasNoRecord();
    void damagedRecordIsNone_data();
    void damagedRecordIsNone();
    void damagedProbeRowsAreLeftOut();
};

void TestLoadRecord::survivesSaveAndOpen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Load.vnq"));
    const LoadMeasurement measurement = sampleMeasurement();
    const TestDataFile::SavedLoad record = LoadRecord::toSaved(measurement);
    const TestDataFile::SaveResult saved =
        TestDataFile::save(path, TestDataFile::Contents{kLan, kWan, record, {}, {}, {}}, kKey);
    QVERIFY2(saved.ok(), qPrintable(saved.message()));

    const TestDataFile::OpenResult opened = TestDataFile::open(path, kKey);
    QCOMPARE(opened.status, TestDataFile::OpenResult::Status::Ok);
    // The dati row is what every older build reads: the two outputs, unchanged.
    QCOMPARE(opened.lan, kLan);
    QCOMPARE(opened.wan, kWan);
    QVERIFY(opened.load);
    QCOMPARE(opened.load->phases, record.phases);
    QCOMPARE(opened.load->figures, record.figures);
    // The probes' times are numbers in their table: they come back as the same numbers,
    // though not always in the same spelling.
    QCOMPARE(opened.load->probes.size(), record.probes.size());
    const std::optional<LoadMeasurement> back = LoadRecord::fromSaved(*opened.load);
    QVERIFY(back);
    QCOMPARE(back->phases, measurement.phases);
    QCOMPARE(back->download.bytes, measurement.download.bytes);
    QCOMPARE(back->upload.saturated, false);
    QVERIFY(*back == measurement);
}

// Uses the save call that takes just the two outputs. Such a file must open with status Ok and an
// empty load, which is how a caller tells a normal test from one under load.
void TestLoadRecord::normalTestHasNoRecord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Normal.vnq"));
    QVERIFY(TestDataFile::save(path, kLan, kWan, kKey).ok());
    const TestDataFile::OpenResult opened = TestDataFile::open(path, kKey);
    QCOMPARE(opened.status, TestDataFile::OpenResult::Status::Ok);
    QVERIFY(!opened.load);
}

void TestLoadRecord::damagedRecordIsNone_data()
{
    QTest::addColumn<QString>("name");  // of the figure or phase to spoil
    QTest::addColumn<QString>("value"); // its new text

    QTest::newRow("unknown phase") << "phase" << "sideways";
    QTest::newRow("interval not a number") << "interval_ms" << "fast";
    QTest::newRow("interval zero") << "interval_ms" << "0";
    QTest::newRow("negative bytes") << "download_bytes" << "-5";
    QTest::newRow("flag not 0 or 1") << "budget_reached" << "yes";
    QTest::newRow("rate not finite") << "upload_bits_per_second" << "inf";
    // A null text marks the figure for removal, so this row tests an absent entry rather than one
    // with a blank value.
    QTest::newRow("figure missing") << "upload_connections" << QString();
}

// The fresh record is first shown to be readable, so the refusal at the end can come only from the
// one change made in between.
void TestLoadRecord::damagedRecordIsNone()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    TestDataFile::SavedLoad record = LoadRecord::toSaved(sampleMeasurement());
    QVERIFY(LoadRecord::fromSaved(record));
    if (name == u"phase") {
        // Phases are kept apart from the figures, so the name "phase" selects this branch instead
        // of a figure; the second phase gets the unknown name.
        record.phases[1].name = value;
    } else {
        bool found = false;
        for (qsizetype i = 0; i < record.figures.size(); ++i) {
            if (record.figures[i].first != name)
                continue;
            found = true;
            if (value.isNull())
                record.figures.removeAt(i);
            else
                record.figures[i].second = value;
            // Leaving at once matters after a removal, because the later entries have moved down
            // by one and the index no longer fits them.
            break;
        }
        // Without this check, a row naming a figure that the record does not hold would leave the
        // record whole, and the failure below would blame the reader instead of the row.
        QVERIFY2(found, qPrintable(name));
    }
    QVERIFY(!LoadRecord::fromSaved(record));
}


// A probe row that does not read costs that probe, never the record: the probes are the
// newest table and the least needed.
void TestLoadRecord::damagedProbeRowsAreLeftOut()
{
    const LoadMeasurement measurement = sampleMeasurement();
    TestDataFile::SavedLoad record = LoadRecord::toSaved(measurement);
    QCOMPARE(record.probes.size(), measurement.probes.size());
    record.probes[0][0] = QStringLiteral("sideways");    // kind
    record.probes[1][4] = QStringLiteral("-3");          // a negative time
    record.probes[2][5] = QStringLiteral("yes");         // a flag
    record.probes[3] = QStringList{QStringLiteral("self")}; // columns missing
    const std::optional<LoadMeasurement> back = LoadRecord::fromSaved(record);
    QVERIFY(back);
    QCOMPARE(back->probes.size(), 1);
    QCOMPARE(back->probes.first(), measurement.probes.last());
    QCOMPARE(back->download, measurement.download);
}

QTEST_GUILESS_MAIN(TestLoadRecord)
#include "tst_loadrecord.moc"

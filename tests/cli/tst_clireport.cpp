/*
 * Checks the text and JSON that CliReport produces, by calling its functions directly instead of
 * running the program. Two fixed sample lists go through analyze, and the resulting Insight feeds
 * the table, the report text and the JSON. There the expected strings are mostly built from the
 * same Insight with formatMs and formatLoss, so these tests hold layout and order rather than the
 * arithmetic. The history and monitor tests instead compare with literal lines, which is why they
 * set the time zone before any local time is formatted.
 */
#include "cli/CliReport.h"
#include "cli/Console.h"
#include "core/PingSample.h"
#include "results/TestSummary.h"
#include "watch/WatchJson.h"
#include "watch/WatchRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstdlib>
#include <ctime>

// What vantrel-cli prints: the progress bar, the aligned figures, the order of the report.
class TestCliReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs each private slot as a test, except a slot ending in _data, which supplies the
    // rows for the slot of the same name. Renaming one of a pair without the other leaves the test
    // without its rows.
    void progressBar_data();
    void progressBar();
    void tableRowsAreAlignedPerSide_data();
    void tableRowsAreAlignedPerSide();
    void tableCellsAreTheFigures();
    void reportOrder();
    void remoteOnlyReportHasNoLanColumnNorExtraLatency();
    void jsonIsTheFiguresWithTheSummary();
    void contextLineFollowsTheSummary();
    void historyLinesAreColumns();
    void monitorLinesForATerminal();
};

namespace {

// Ten samples a side, where -100.0 stands for a lost request. LAN loses one (index 2) and Remote
// two in a row (indexes 2 and 3), so the longest loss runs are 1 and 2, which
// tableCellsAreTheFigures expects as literals.
const QList<double> kLan = {0.5, 0.7, -100.0, 0.6, 0.4, 0.5, 0.5, 0.9, 0.5, 0.6};
const QList<double> kRemote = {21.0, 22.5, -100.0, -100.0, 25.0, 21.5, 80.0, 22.0, 21.0, 23.0};

// Gives the header at index 0 and the figure rows from index 1.
QStringList tableLines(const Insight& insight)
{
    QString table = CliReport::figuresTable(insight);
    // A closing newline would make split return an extra empty line, and both the line count and
    // the equal-width check would then fail.
    if (table.endsWith(u'\n'))
        table.chop(1);
    return table.split(u'\n');
}

// In the order the table prints its rows: label i belongs to line i + 1. The row numbers 1 to 10
// in tableCellsAreTheFigures follow the same order, so a row added or moved must change both
// places.
const QStringList kLabels = {QStringLiteral("Sent"),
                             QStringLiteral("Replies"),
                             QStringLiteral("Loss (95% interval)"),
                             QStringLiteral("Mean"),
                             QStringLiteral("Median"),
                             QStringLiteral("95th percentile"),
                             QStringLiteral("Minimum"),
                             QStringLiteral("Maximum"),
                             QStringLiteral("Jitter"),
                             QStringLiteral("Longest loss run")};

} // namespace

// The bar is 30 cells wide and the count is padded to the width of the maximum, so a line keeps
// its length while the value grows: " 5/10" is as wide as "10/10".
void TestCliReport::progressBar_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("expected");
    QTest::newRow("start") << 0 << 10
                           << QStringLiteral("Remote [..............................]  0/10");
    QTest::newRow("half") << 5 << 10
                          << QStringLiteral("Remote [###############...............]  5/10");
    QTest::newRow("full") << 10 << 10
                          << QStringLiteral("Remote [##############################] 10/10");
    // A value past the maximum is held at it, in the bar and in the count alike.
    QTest::newRow("over") << 13 << 10
                          << QStringLiteral("Remote [##############################] 10/10");
    // 499 * 30 / 500 is 29.94, cut to 29 cells: the bar must not look full before the last step is
    // done.
    QTest::newRow("rounds down") << 499 << 500
                                 << QStringLiteral(
                                        "Remote [#############################.] 499/500");
    // With a maximum of 0 there is no fraction to work out; the bar stays empty and the value 3 is
    // shown as 0.
    QTest::newRow("no maximum") << 3 << 0
                                << QStringLiteral("Remote [..............................] 0/0");
    // Values below zero count as 0, here padded to the three digits of 100.
    QTest::newRow("negative") << -4 << 100
                              << QStringLiteral("Remote [..............................]   0/100");
}

void TestCliReport::progressBar()
{
    QFETCH(int, value);
    QFETCH(int, maximum);
    QFETCH(QString, expected);
    QCOMPARE(CliReport::progressBar(value, maximum), expected);
}

// The header column tells which sides must appear: an empty LAN list removes the LAN column, while
// Remote keeps its column even with no samples at all.
void TestCliReport::tableRowsAreAlignedPerSide_data()
{
    QTest::addColumn<QList<double>>("lan");
    QTest::addColumn<QList<double>>("remote");
    QTest::addColumn<QStringList>("header");
    QTest::newRow("both sides") << kLan << kRemote
                                << QStringList{QStringLiteral("LAN"), QStringLiteral("Remote")};
    QTest::newRow("remote only") << QList<double>() << kRemote
                                 << QStringList{QStringLiteral("Remote")};
    // Without a single Remote reply there are no times to print, yet whatever fills those cells
    // must still line up.
    QTest::newRow("all lost") << kLan << QList<double>(10, kLossSample)
                              << QStringList{QStringLiteral("LAN"), QStringLiteral("Remote")};
    QTest::newRow("nothing") << QList<double>() << QList<double>()
                             << QStringList{QStringLiteral("Remote")};
}

void TestCliReport::tableRowsAreAlignedPerSide()
{
    QFETCH(QList<double>, lan);
    QFETCH(QList<double>, remote);
    QFETCH(QStringList, header);
    const QStringList lines = tableLines(analyze(lan, remote));
    QCOMPARE(lines.size(), kLabels.size() + 1);
    // Skipping empty parts throws away the padding, so just the side names remain. This works
    // because each name is a single word.
    QCOMPARE(lines.first().split(u' ', Qt::SkipEmptyParts), header);
    // Every line equally wide, each value ending under its side's name.
    for (const QString& line : lines)
        QCOMPARE(line.size(), lines.first().size());
    // The i + 1 steps over the header line.
    for (qsizetype i = 0; i < kLabels.size(); ++i)
        QVERIFY2(lines.at(i + 1).startsWith(kLabels.at(i)), qPrintable(lines.at(i + 1)));
}

void TestCliReport::tableCellsAreTheFigures()
{
    const Insight insight = analyze(kLan, kRemote);
    const QStringList lines = tableLines(insight);
    // Checks a row from its right end: the line must end with the Remote text, and once that and
    // the padding before it are gone, what is left must end with the LAN text. For row 10, "... 1
    // 2" loses the "2", is trimmed to "... 1" and then ends with "1".
    const auto endsWith = [&lines](int row, const QString& lan, const QString& remote) {
        const QString line = lines.at(row);
        return line.endsWith(remote) && line.chopped(remote.size()).trimmed().endsWith(lan);
    };
    QVERIFY(endsWith(1, QString::number(insight.lan.sent), QString::number(insight.remote.sent)));
    QVERIFY(
        endsWith(2, QString::number(insight.lan.replies), QString::number(insight.remote.replies)));
    QVERIFY(endsWith(3, formatLoss(insight.lan), formatLoss(insight.remote)));
    QVERIFY(endsWith(4, formatMs(insight.lan.mean), formatMs(insight.remote.mean)));
    QVERIFY(endsWith(5, formatMs(insight.lan.median), formatMs(insight.remote.median)));
    QVERIFY(endsWith(6, formatMs(insight.lan.p95), formatMs(insight.remote.p95)));
    QVERIFY(endsWith(7, formatMs(insight.lan.minimum), formatMs(insight.remote.minimum)));
    QVERIFY(endsWith(8, formatMs(insight.lan.maximum), formatMs(insight.remote.maximum)));
    QVERIFY(endsWith(9, formatMs(insight.lan.jitter), formatMs(insight.remote.jitter)));
    // The one row compared with plain literals, taken from the gaps in kLan and kRemote.
    QVERIFY(endsWith(10, QStringLiteral("1"), QStringLiteral("2")));
}

void TestCliReport::reportOrder()
{
    // The summary is handed over ready made and must come out unchanged, so its figures need not
    // agree with the Insight.
    const QString summary =
        QStringLiteral("LAN: 10 (PL:1-MAX:0.9-MIN:-100-MED:-9.52) - Remote: ...");
    const Insight insight = analyze(kLan, kRemote);
    const QString text = CliReport::reportText(summary, insight);
    QVERIFY(text.startsWith(summary + QStringLiteral("\n\n") + CliReport::figuresTable(insight) +
                            u'\n'));
    // The leading newline in the searched text proves that the extra latency starts a line of its
    // own.
    QVERIFY(text.contains(QStringLiteral("\nExtra latency (Remote median minus LAN median): ") +
                          formatMs(insight.extraLatencyMs) + u'\n'));
    // With an empty verdict the next check would pass on any text ending in two newlines, so this
    // has to come first.
    QVERIFY(!insight.verdict.isEmpty());
    QVERIFY(text.endsWith(u'\n' + insight.verdict + u'\n'));
}

void TestCliReport::remoteOnlyReportHasNoLanColumnNorExtraLatency()
{
    // An empty LAN list is what marks the LAN as not tested.
    const Insight insight = analyze({}, kRemote);
    QVERIFY(!insight.lanTested);
    const QString text = CliReport::reportText(QStringLiteral("line"), insight);
    // Searches the whole text, verdict included, so the summary passed in must not contain "LAN"
    // itself.
    QVERIFY(!text.contains(QStringLiteral("LAN")));
    QVERIFY(!text.contains(QStringLiteral("Extra latency")));
    QVERIFY(text.endsWith(insight.verdict + u'\n'));
}

void TestCliReport::jsonIsTheFiguresWithTheSummary()
{
    const Insight insight = analyze(kLan, kRemote);
    QJsonObject object = CliReport::reportJson(QStringLiteral("the line"), insight);
    QCOMPARE(object.value(QStringLiteral("summary")).toString(), QStringLiteral("the line"));
    // With the summary taken out, the rest must equal insightJson exactly, which proves that the
    // report adds this one key and changes nothing else.
    object.remove(QStringLiteral("summary"));
    QCOMPARE(object, insightJson(insight));
}

void TestCliReport::contextLineFollowsTheSummary()
{
    const Insight insight = analyze(kLan, kRemote);
    const QString line = QStringLiteral("Tested 13 Dec 2026 22:25, over wired (eth0)");
    // The expected text is the report without a context line, with the line put between the
    // summary and the blank line after it. Everything below must therefore be the same in both.
    QCOMPARE(CliReport::reportText(QStringLiteral("summary"), insight, line),
             CliReport::reportText(QStringLiteral("summary"), insight)
                 .replace(QStringLiteral("summary\n\n"),
                          QStringLiteral("summary\n") + line + QStringLiteral("\n\n")));

    const QList<std::pair<QString, QString>> context = {
        {QStringLiteral("medium"), QStringLiteral("wired")},
        {QStringLiteral("gateway"), QStringLiteral("192.0.2.1")}};
    QJsonObject object = CliReport::reportJson(QStringLiteral("the line"), insight, context);
    // take returns the context and also removes it, so the comparison after this one sees the
    // object as if no context had been given.
    QCOMPARE(object.take(QStringLiteral("context")).toObject(),
             (QJsonObject{{QStringLiteral("medium"), QStringLiteral("wired")},
                          {QStringLiteral("gateway"), QStringLiteral("192.0.2.1")}}));
    QCOMPARE(object, CliReport::reportJson(QStringLiteral("the line"), insight));
}

void TestCliReport::historyLinesAreColumns()
{
    // Local times are the machine's: UTC here, so the text is known.
    qputenv("TZ", "UTC");
    ::tzset();
    // Sets every figure, with values that need rounding: 0.52 prints as 0.5 ms, 2.14 as 2.1% and
    // 40.26 as 40.3 ms.
    HistoryEntry wired;
    wired.id = 12;
    wired.started = QDateTime::fromString(QStringLiteral("2026-12-13T21:14:05Z"), Qt::ISODate);
    wired.level = QStringLiteral("accurate");
    wired.context = {{QStringLiteral("medium"), QStringLiteral("wired")}};
    wired.lanLossPercent = 0.0;
    wired.lanMedianMs = 0.52;
    wired.remoteLossPercent = 2.14;
    wired.remoteMedianMs = 40.26;
    wired.verdict = QStringLiteral("The line beyond the router loses packets.");
    // Leaves both LAN figures and the Remote median unset. They print as a dash, unlike the Remote
    // loss of 0.0, which is a real figure and prints as 0.0%.
    HistoryEntry wifi;
    wifi.id = 7;
    wifi.started = QDateTime::fromString(QStringLiteral("2026-12-12T08:00:00Z"), Qt::ISODate);
    wifi.level = QStringLiteral("fast");
    wifi.stopped = true;
    wifi.context = {{QStringLiteral("medium"), QStringLiteral("Wi-Fi")}};
    wifi.remoteLossPercent = 0.0;
    // The line break must become a space in the table, or one entry would take two lines.
    wifi.verdict = QStringLiteral("No reply.\nSecond line.");

    QCOMPARE(CliReport::historyText({wired, wifi}),
             QStringLiteral(
                 "ID  Started           Level           Link   LAN loss  LAN median  Remote loss  "
                 "Remote median  Verdict\n"
                 "12  2026-12-13 21:14  accurate        wired      0.0%      0.5 ms         2.1%  "
                 "      40.3 ms  The line beyond the router loses packets.\n"
                 " 7  2026-12-12 08:00  fast (stopped)  Wi-Fi         \u2013           \u2013      "
                 "   0.0%  "
                 "            \u2013  No reply. Second line.\n"));

    // On a terminal 120 wide each line stops at its edge, marked; lines that fit stay whole.
    const QStringList cut = CliReport::historyText({wired, wifi}, 120).split(u'\n');
    // The header, two entries and the empty string after the final newline.
    QCOMPARE(cut.size(), 4);
    // The columns before the verdict take 95 characters and this verdict has 41, 136 in all. The
    // cut keeps 24 characters of it and adds the ellipsis: 95 + 24 + 1 = 120, so the mark counts
    // towards the width.
    QCOMPARE(cut.at(1).size(), 120);
    QVERIFY2(cut.at(1).endsWith(QStringLiteral("40.3 ms  The line beyond the rout\u2026")),
             qPrintable(cut.at(1)));
    QCOMPARE(cut.at(0),
             QStringLiteral("ID  Started           Level           Link   LAN loss  LAN median  "
                            "Remote loss  Remote median  Verdict"));
    QCOMPARE(cut.at(3), QString());
    // A width of 0 means no limit, the same as leaving the argument out.
    QCOMPARE(CliReport::historyText({wired, wifi}, 0), CliReport::historyText({wired, wifi}));

    const QJsonArray json = CliReport::historyJson({wired, wifi});
    QCOMPARE(json.size(), 2);
    const QJsonObject first = json.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("id")).toInteger(), 12);
    // JSON carries the time in UTC with milliseconds and the median unrounded, where the table
    // shows minutes and one decimal.
    QCOMPARE(first.value(QStringLiteral("started")).toString(),
             QStringLiteral("2026-12-13T21:14:05.000Z"));
    QCOMPARE(first.value(QStringLiteral("remote"))
                 .toObject()
                 .value(QStringLiteral("median_ms"))
                 .toDouble(),
             40.26);
    const QJsonObject second = json.at(1).toObject();
    // A side with no figure at all is null as a whole; a side with just one of them stays an
    // object, and the missing figure inside it is null.
    QCOMPARE(second.value(QStringLiteral("lan")), QJsonValue(QJsonValue::Null));
    QCOMPARE(second.value(QStringLiteral("stopped")), QJsonValue(true));
    QCOMPARE(second.value(QStringLiteral("remote")).toObject().value(QStringLiteral("median_ms")),
             QJsonValue(QJsonValue::Null));

    // A watch written in pieces, minute by minute, reads as the whole document would.
    WatchEntry watch;
    watch.id = 13;
    watch.started = QDateTime::fromString(QStringLiteral("2026-12-13T20:00:00Z"), Qt::ISODate);
    watch.source = QStringLiteral("monitor");
    watch.summary = "{\"episodes\":[],\"minutes\":[]}";
    for (const qint64 minute : {0, 1, 2}) {
        WatchMinute kept;
        // Minutes start 60000 ms apart, counted from the start of the watch.
        kept.startMs = watch.started.toMSecsSinceEpoch() + minute * 60000;
        kept.side(WatchSide::Remote) = minuteFigures(60, std::vector<double>(58, 20.5));
        // The middle one does not read: left out, as the whole document leaves it out.
        watch.minutes.append({kept.startMs, minute == 1 ? QByteArray("[1") : WatchJson::minuteSidesBytes(kept)});
    }
    QString pieces;
    int count = 0;
    CliReport::writeHistoryWatchJson(watch, [&](const QString& piece) {
        pieces += piece;
        ++count;
    });
    // Counts the calls as well as the text, so a writer that built the whole document and handed
    // it over in one piece would fail.
    QCOMPARE(count, 4);
    const QJsonArray whole = CliReport::historyJson({}, {watch});
    // chopped(1) drops the last character of the console line; apart from that, the joined pieces
    // must match the whole document character for character.
    QCOMPARE(pieces, Console::jsonLine(QJsonDocument(whole.first().toObject())).chopped(1));
    // Both ways of writing could agree and still be wrong, so this confirms that two of the three
    // minutes are there.
    QCOMPARE(whole.first().toObject().value(QStringLiteral("minutes")).toArray().size(), 2);
}

// What a monitor on a terminal prints: a line a minute over the last minute of each side,
// and the run's totals when it stops.
void TestCliReport::monitorLinesForATerminal()
{
    // Set here again because Qt Test can run a single test function by itself, without
    // historyLinesAreColumns before it.
    qputenv("TZ", "UTC");
    ::tzset();
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-12-14T21:14:00Z"), Qt::ISODate);
    // One loss in 60 is 1.67%, printed as 1.7%. The other 59 samples are all 20.25, which prints
    // as 20.3 ms.
    QList<double> remote(60, 20.25);
    remote[3] = kLossSample;
    // Covers the three forms a side can take: figures when something answered, "no replies" when
    // all its samples are losses, and "no requests" when its list is empty.
    QCOMPARE(
        CliReport::monitorMinuteLine(
            at, {{QStringLiteral("LAN"), QList<double>(60, 0.6)},
                 {QStringLiteral("Remote"), remote},
                 {QStringLiteral("Provider hop"), QList<double>(5, kLossSample)},
                 {QStringLiteral("Extra"), {}}}),
        QStringLiteral("21:14   LAN 0.6 ms 0.0% lost   Remote 20.3 ms 1.7% lost   Provider hop no "
                       "replies (100.0% lost)   Extra no requests"));

    // 4325 s is 1 h 12 min and 5 s, and the seconds are dropped. Unanswered is requests minus
    // replies: 4320 - 4318 = 2, or 0.05%, shown as 0.0%; 4320 - 4289 = 31, or 0.72%, shown as
    // 0.7%.
    QCOMPARE(CliReport::monitorSummaryLine(4325, {{QStringLiteral("LAN"), 4320, 4318},
                                                  {QStringLiteral("Remote"), 4320, 4289}}),
             QStringLiteral("Monitored 1 h 12 min: LAN 4320 requests, 2 unanswered (0.0%); Remote "
                            "4320 requests, 31 unanswered (0.7%)"));
    // A short run, and more replies than requests (a late reply to an earlier run) never
    // reads as a negative count.
    QCOMPARE(CliReport::monitorSummaryLine(42, {{QStringLiteral("Remote"), 40, 41}}),
             QStringLiteral("Monitored 42 s: Remote 40 requests, 0 unanswered (0.0%)"));
    // With no sides to list, a sentence takes the place of the totals; 125 s is cut to 2 min.
    QCOMPARE(CliReport::monitorSummaryLine(125, {}), QStringLiteral("Monitored 2 min: no request was sent."));
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_clireport.moc"

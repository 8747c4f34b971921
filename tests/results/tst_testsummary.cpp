/*
 * Checks how rows of text, one per request, become samples, per-side statistics and a one-line
 * summary. The rows go through summarize(), which handles the gateway and remote lists separately
 * and joins them into text whose numbers follow the rules of formatSummaryNumber(). A lost request
 * counts as -100 and takes part in the minimum and the mean, so the expected strings contain
 * negative figures. The locale test changes settings of the whole process and must put them back
 * before it compares anything that summarize() returned.
 */
#include "results/TestSummary.h"

#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

QStringList repeated(const QString& row, int times)
{
    QStringList rows;
    for (int i = 0; i < times; ++i)
        rows.append(row);
    return rows;
}

// The values are multiples of 0.25, which doubles hold exactly, so the total has no rounding
// error. MED is the mean, 125.5 / 10 = 12.55; the true median of these rows would be 12.25.
const QStringList kTenReplies = {
    QStringLiteral("12.5"), QStringLiteral("13"),    QStringLiteral("11.25"), QStringLiteral("14"),
    QStringLiteral("12"),   QStringLiteral("15.75"), QStringLiteral("10.5"),  QStringLiteral("12"),
    QStringLiteral("13.5"), QStringLiteral("11")};
// max 15.75, min 10.5, total 125.5
const QString kTenRepliesText = QStringLiteral("10 (PL:0-MAX:15.75-MIN:10.5-MED:12.55)");

// The row text that stands for a lost request; summarize() turns it into kLossSample.
const QString kLoss = QString::fromLatin1(kLossRowText);

} // namespace

class TestSummaryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summary_data();
    void summary();
    void samplesFollowRowOrder();
    void unreadableRowIsCountedNotFatal();
    void decimalCommaLocale();
    void formatNumber_data();
    void formatNumber();
};

void TestSummaryTest::summary_data()
{
    QTest::addColumn<QStringList>("lan");
    QTest::addColumn<QStringList>("remote");
    QTest::addColumn<QString>("expected");

    // An empty side shows the start values: maximum 0, minimum 999999 and, with nothing to divide
    // by, a mean of NaN.
    QTest::newRow("remote only") << QStringList() << kTenReplies
                                 << QStringLiteral(
                                        "LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: ") +
                                        kTenRepliesText;
    // The maximum stays 0 because -100 does not exceed its start value, while the minimum and the
    // mean both become -100.
    QTest::newRow("all ten lost") << repeated(kLoss, 10) << kTenReplies
                                  << QStringLiteral(
                                         "LAN: 10 (PL:10-MAX:0-MIN:-100-MED:-100) - Remote: ") +
                                         kTenRepliesText;
    // (1 - 100 + 2) / 3: the loss takes part in the minimum and the mean.
    QTest::newRow("one loss among replies")
        << QStringList{QStringLiteral("1"), kLoss, QStringLiteral("2")} << kTenReplies
        << QStringLiteral("LAN: 3 (PL:1-MAX:2-MIN:-100-MED:-32.33333) - Remote: ") +
               kTenRepliesText;
    QTest::newRow("both sides empty")
        << QStringList() << QStringList()
        << QStringLiteral("LAN: 0 (PL:0-MAX:0-MIN:999999-MED:NaN) - Remote: 0 "
                          "(PL:0-MAX:0-MIN:999999-MED:NaN)");
    // The remote mean is (23.456 - 100 - 100 + 31.002) / 4 = -36.3855.
    QTest::newRow("three decimals, loss on the remote side")
        << QStringList{QStringLiteral("0.045"), QStringLiteral("0.061")}
        << QStringList{QStringLiteral("23.456"), kLoss, kLoss, QStringLiteral("31.002")}
        << QStringLiteral("LAN: 2 (PL:0-MAX:0.061-MIN:0.045-MED:0.053) - Remote: 4 "
                          "(PL:2-MAX:31.002-MIN:-100-MED:-36.3855)");
}

void TestSummaryTest::summary()
{
    QFETCH(QStringList, lan);
    QFETCH(QStringList, remote);
    QFETCH(QString, expected);

    const TestSummary result = summarize(lan, remote);
    QCOMPARE(result.text, expected);
    // The count covers lost rows too, and there is one sample per row, so a sample's index is also
    // its request number.
    QCOMPARE(result.lan.count, lan.size());
    QCOMPARE(result.remote.count, remote.size());
    QCOMPARE(result.PingLoc.size(), lan.size());
    QCOMPARE(result.PingRemote.size(), remote.size());
    QCOMPARE(result.lan.unreadable, 0);
    QCOMPARE(result.remote.unreadable, 0);
}

void TestSummaryTest::samplesFollowRowOrder()
{
    const TestSummary result =
        summarize({QStringLiteral("3.5"), kLoss, QStringLiteral("0.5"), QStringLiteral("7")},
                  {kLoss, QStringLiteral("20.125")});
    QCOMPARE(result.PingLoc, (QList<double>{3.5, kLossSample, 0.5, 7.0}));
    QCOMPARE(result.PingRemote, (QList<double>{kLossSample, 20.125}));
    QCOMPARE(result.lan.lost, 1);
    QCOMPARE(result.remote.lost, 1);
    QCOMPARE(result.lan.maximum, 7.0);
    QCOMPARE(result.lan.minimum, kLossSample);
    // Worked out, this is -89 / 4 = -22.25. Dividing by the three replies alone would give a
    // different mean.
    QCOMPARE(result.lan.mean, (3.5 - 100.0 + 0.5 + 7.0) / 4.0);
    // NaN does not compare equal to itself with ==, so the check asks for it directly.
    QVERIFY(std::isnan(summarize({}, {}).lan.mean));
}

void TestSummaryTest::unreadableRowIsCountedNotFatal()
{
    // Only a damaged file can give such rows; they keep their place and are reported.
    const TestSummary result =
        summarize({QStringLiteral("12,5"), QStringLiteral("abc"), QStringLiteral("nan"),
                   QStringLiteral("1e999"), QStringLiteral("4")},
                  {});
    // "12,5" keeps the part before the comma and becomes 12. The other three give 0, including
    // "nan" and the overflowing "1e999", so no NaN or infinity reaches the mean: 16 / 5 = 3.2.
    QCOMPARE(result.PingLoc, (QList<double>{12.0, 0.0, 0.0, 0.0, 4.0}));
    QCOMPARE(result.lan.count, 5);
    // Unreadable rows are counted apart from losses, so the text still says PL:0. "12,5" is among
    // the four although part of it was used.
    QCOMPARE(result.lan.unreadable, 4);
    QCOMPARE(result.text, QStringLiteral("LAN: 5 (PL:0-MAX:12-MIN:0-MED:3.2) - Remote: 0 "
                                         "(PL:0-MAX:0-MIN:999999-MED:NaN)"));
}

void TestSummaryTest::decimalCommaLocale()
{
    // A decimal-comma user setting at both levels: Qt's default locale and the C library's.
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    QTemporaryDir localeDir;
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied into a QByteArray before the locale changes.
    const QByteArray previousNumeric = std::setlocale(LC_NUMERIC, nullptr);
    // A null array means the variable was not set, as opposed to set but empty. The restore below
    // relies on the difference.
    const QByteArray previousLocPath = qgetenv("LOCPATH");
    bool cLocaleSet = std::setlocale(LC_NUMERIC, "it_IT.UTF-8") != nullptr;
    if (!cLocaleSet && localeDir.isValid() &&
        !QStandardPaths::findExecutable(QStringLiteral("localedef")).isEmpty()) {
        // Most build machines carry no compiled Italian locale: make one for this test.
        QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-i"), QStringLiteral("it_IT"), QStringLiteral("-f"),
                           QStringLiteral("UTF-8"),
                           localeDir.filePath(QStringLiteral("it_IT.UTF-8"))});
        // glibc looks for compiled locales in LOCPATH, so it must be set before the second
        // setlocale call. The directory created above carries the exact name asked for, and
        // localeDir keeps it on disk until the function ends.
        qputenv("LOCPATH", localeDir.path().toLocal8Bit());
        // The exit code of localedef is not needed: whether the locale can now be set decides.
        cLocaleSet = std::setlocale(LC_NUMERIC, "it_IT.UTF-8") != nullptr;
    }
    if (cLocaleSet)
        QCOMPARE(std::localeconv()->decimal_point, QByteArray(","));
    else
        qWarning("no Italian C locale could be set: only Qt's default locale is Italian");

    // Both results are computed while the Italian settings are active but compared only after the
    // restore. A failing QCOMPARE returns from the function at once and would otherwise leave the
    // later tests with a decimal comma.
    const TestSummary result =
        summarize({QStringLiteral("12.5"), QStringLiteral("0.045")}, {QStringLiteral("1234.5")});
    const QString formatted = formatSummaryNumber(8.333333333);

    std::setlocale(LC_NUMERIC, previousNumeric.constData());
    if (previousLocPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", previousLocPath);
    QLocale::setDefault(previousDefault);

    QCOMPARE(result.PingLoc, (QList<double>{12.5, 0.045}));
    QCOMPARE(result.PingRemote, (QList<double>{1234.5}));
    // The text keeps the decimal point, and 1234.5 gets no thousands separator. The LAN mean is
    // (12.5 + 0.045) / 2 = 6.2725.
    QCOMPARE(result.text, QStringLiteral("LAN: 2 (PL:0-MAX:12.5-MIN:0.045-MED:6.2725) - Remote: 1 "
                                         "(PL:0-MAX:1234.5-MIN:1234.5-MED:1234.5)"));
    QCOMPARE(formatted, QStringLiteral("8.333333"));
}

void TestSummaryTest::formatNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("minimum start") << 999999.0 << QStringLiteral("999999");
    QTest::newRow("loss") << -100.0 << QStringLiteral("-100");
    QTest::newRow("three decimals") << 12.345 << QStringLiteral("12.345");
    // Seven significant digits are kept, not seven decimals: one digit before the point leaves six
    // after it.
    QTest::newRow("seven digits") << 25.0 / 3.0 << QStringLiteral("8.333333");
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN()
                                  << QStringLiteral("NaN");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0");
    // The sign of a negative zero is dropped, so it reads the same as zero.
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
    QTest::newRow("below one") << 0.045 << QStringLiteral("0.045");
    // Rounding to seven digits gives 10.00000, and the trailing zeros and the point are then
    // removed.
    QTest::newRow("rounds up a digit") << 9.99999999 << QStringLiteral("10");
    QTest::newRow("seven integer digits") << 1234567.8 << QStringLiteral("1234568");
    // The eighth digit is rounded away but its place is filled with a zero, so the size of the
    // number stays right without an exponent.
    QTest::newRow("no exponent above seven digits") << 12345678.0 << QStringLiteral("12345680");
    // Leading zeros are not significant: the seven digits start at the 1, and 12345678 rounds to
    // 1234568.
    QTest::newRow("no exponent when small") << 0.000012345678 << QStringLiteral("0.00001234568");
    QTest::newRow("negative mean") << -97.0 / 3.0 << QStringLiteral("-32.33333");
}

void TestSummaryTest::formatNumber()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatSummaryNumber(value), expected);
}

// This defines a main function of its own, so the test has to be built as a separate program from
// other test sources that do the same.
QTEST_GUILESS_MAIN(TestSummaryTest)
#include "tst_testsummary.moc"

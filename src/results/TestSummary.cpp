/*
 * Turns the result rows of a finished test into sample lists, statistics and a one-line summary.
 * Both sides go through the same reader, LAN first, which fills the side's sample list and returns
 * its figures; the two texts are then joined. Measured values reach the text through one formatter
 * that depends on no locale. Nothing is kept between calls.
 */
#include "results/TestSummary.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Where the statistics of a side start; a side without rows keeps them.
constexpr double kInitialMaximum = 0.0;
// Printed as it stands for a side without rows, whose text is "0 (PL:0-MAX:0-MIN:999999-MED:NaN)".
constexpr double kInitialMinimum = 999999.0;

constexpr int kSummaryDigits = 7;

SideStats readSide(const QStringList& rows, QList<double>* samples)
{
    SideStats stats;
    samples->clear();
    samples->reserve(rows.size());
    for (const QString& row : rows) {
        const SampleReading sample = readSampleRow(row);
        samples->append(sample.value);
        if (sample.lost)
            ++stats.lost;
        else if (!sample.readable)
            ++stats.unreadable;
        // The sample is already appended, so size() - 1 is the index of this row.
        if (sample.impossible)
            stats.impossible.append(samples->size() - 1);
    }

    stats.maximum = kInitialMaximum;
    stats.minimum = kInitialMinimum;
    double total = 0.0;
    // A loss takes part with its -100.0: for 10, 20 and one loss the minimum is -100, the mean
    // about -23.3 and the maximum 20.
    for (const double v : std::as_const(*samples)) {
        if (v > stats.maximum)
            stats.maximum = v;
        if (v < stats.minimum)
            stats.minimum = v;
        total += v;
    }
    stats.count = int(samples->size());
    stats.mean = stats.count > 0 ? total / stats.count : std::numeric_limits<double>::quiet_NaN();
    return stats;
}

QString sideText(const SideStats& s)
{
    return QString::number(s.count) + QStringLiteral(" (PL:") + QString::number(s.lost) +
           QStringLiteral("-MAX:") + formatSummaryNumber(s.maximum) + QStringLiteral("-MIN:") +
           formatSummaryNumber(s.minimum) + QStringLiteral("-MED:") + formatSummaryNumber(s.mean) +
           QLatin1Char(')');
}

} // namespace

TestSummary summarize(const QStringList& lanRows, const QStringList& remoteRows)
{
    TestSummary summary;
    summary.lan = readSide(lanRows, &summary.PingLoc);
    summary.remote = readSide(remoteRows, &summary.PingRemote);
    summary.text = QStringLiteral("LAN: ") + sideText(summary.lan) + QStringLiteral(" - Remote: ") +
                   sideText(summary.remote);
    return summary;
}

QString formatSummaryNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (value == 0.0)
        return QStringLiteral("0"); // also -0

    // Round once to 7 significant digits ("-d.dddddde+XX"), then lay the digits out as a
    // plain decimal: an exponent would be hard to read in a title.
    std::array<char, 32> buffer{};
    // NaN, infinities and zero have returned above, so an exponent is sure to follow the digits.
    // Rounding here also settles that exponent: 9.9999999 becomes "1.000000e+01", not ten digits
    // to carry by hand later.
    const char* const bufferEnd =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::abs(value),
                      std::chars_format::scientific, kSummaryDigits - 1)
            .ptr;
    const std::string_view scientific(buffer.data(), bufferEnd - buffer.data());
    const std::size_t ePos = scientific.find('e');
    int exponent = 0;
    const char* exponentStart = scientific.data() + ePos + 1;
    // from_chars accepts a minus sign but no plus.
    if (*exponentStart == '+')
        ++exponentStart;
    std::from_chars(exponentStart, bufferEnd, exponent);

    std::string digits;
    for (const char c : scientific.substr(0, ePos)) {
        if (c != '.')
            digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // How many digits stand before the point. 1234.5678 has digits 1234568 and exponent 3, so four
    // go in front: 1234.568. At zero or below, zeros follow the point: 0.00123 has digits 123 and
    // exponent -3, so two zeros. Beyond the digits there are, zeros fill up: 12345678 becomes
    // 12345680.
    const int integerDigits = exponent + 1;
    std::string text = value < 0 ? "-" : "";
    if (integerDigits <= 0) {
        text += "0." + std::string(std::size_t(-integerDigits), '0') + digits;
    } else if (digits.size() <= std::size_t(integerDigits)) {
        text += digits + std::string(integerDigits - digits.size(), '0');
    } else {
        text += digits.substr(0, integerDigits) + '.' + digits.substr(integerDigits);
    }
    return QString::fromStdString(text);
}

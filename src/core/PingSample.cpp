/*
 * Takes the exact loss text first, then parses the rest as a number and judges it by its value and
 * by where the parse stopped.
 */
#include "core/PingSample.h"

#include <QByteArray>

#include <charconv>
#include <cmath>

SampleReading readSampleRow(QStringView row)
{
    SampleReading reading;
    if (row == QLatin1StringView(kLossRowText)) {
        reading.value = kLossSample;
        reading.lost = true;
        return reading;
    }
    // std::from_chars never looks at the locale, so a decimal-comma user setting cannot
    // turn "12.345" into 12345 or 12.
    const QByteArray bytes = row.trimmed().toLatin1();
    const char* first = bytes.constData();
    const char* const last = first + bytes.size();
    // from_chars rejects a leading plus, so it is skipped, but not in "+-5", which stays
    // unreadable.
    if (first != last && *first == '+' && first + 1 != last && first[1] != '-')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc()) {
        reading.readable = false;
        return reading;
    }
    // from_chars also accepts "inf" and "nan".
    if (!std::isfinite(value)) {
        reading.readable = false;
        reading.impossible = true;
        return reading;
    }
    reading.value = value;
    // "12.5 ms" keeps 12.5 but is unreadable, since the parse stops before the end.
    reading.readable = (end == last);
    reading.impossible = value < 0.0;
    return reading;
}

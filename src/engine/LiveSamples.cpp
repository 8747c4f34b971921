#include "engine/LiveSamples.h"

#include "engine/PingLine.h"

#include <QByteArray>

#include <charconv>
#include <cmath>

namespace {

// A duration text as a number the way a finished test reads its rows: the leading number,
// "." as the decimal point whatever the locale, 0 when there is none.
double durationValue(const QString& text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* first = bytes.constData();
    const char* const last = first + bytes.size();
    if (first != last && *first == '+' && first + 1 != last && first[1] != '-')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return value;
}

} // namespace

bool LiveSamples::update(QStringView output, QStringView errors)
{
    const bool outputChanged = read(output, m_output);
    const bool errorsChanged = read(errors, m_errors);
    if (!outputChanged && !errorsChanged)
        return false;
    m_samples = m_output.samples + m_errors.samples;
    m_losses = m_output.losses + m_errors.losses;
    return true;
}

void LiveSamples::clear()
{
    *this = LiveSamples();
}

bool LiveSamples::read(QStringView text, Stream& stream)
{
    bool changed = false;
    if (text.size() < stream.position) {
        changed = !stream.samples.isEmpty();
        stream = Stream();
    }
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', stream.position);
        if (end < 0)
            break;
        const LineOutcome outcome =
            ClassificaRiga(text.sliced(stream.position, end - stream.position));
        stream.position = end + 1;
        if (outcome.kind == LineOutcome::Kind::Loss) {
            stream.samples.append(kLossSample);
            ++stream.losses;
            changed = true;
        } else if (outcome.kind == LineOutcome::Kind::Duration) {
            stream.samples.append(durationValue(outcome.duration));
            changed = true;
        }
    }
    return changed;
}

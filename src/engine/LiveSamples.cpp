#include "engine/LiveSamples.h"

#include "engine/PingLine.h"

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
            stream.samples.append(readSampleRow(outcome.duration).value);
            changed = true;
        }
    }
    return changed;
}

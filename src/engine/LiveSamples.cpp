#include "engine/LiveSamples.h"

bool LiveSamples::update(QStringView output, QStringView errors)
{
    bool restarted = false;
    if (output.size() < m_outputPosition || errors.size() < m_errorPosition) {
        restarted = !m_samples.isEmpty();
        clear();
    }
    const bool outputRead = read(output, m_outputPosition, OutputReader::Stream::Output);
    const bool errorsRead = read(errors, m_errorPosition, OutputReader::Stream::Errors);
    if (!outputRead && !errorsRead)
        return restarted;
    QList<double> samples = m_reader.samples();
    if (samples == m_samples && !restarted)
        return false;
    m_samples = std::move(samples);
    m_losses = m_samples.count(kLossSample);
    return true;
}

void LiveSamples::clear()
{
    *this = LiveSamples();
}

bool LiveSamples::read(QStringView text, qsizetype& position, OutputReader::Stream stream)
{
    bool any = false;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', position);
        if (end < 0)
            break;
        m_reader.addLine(text.sliced(position, end - position), stream);
        position = end + 1;
        any = true;
    }
    return any;
}

#pragma once

#include "engine/PingLine.h"

#include <QList>
#include <QStringView>

// The samples of a run that is still going, read from what it has printed so far with the
// same rules as at its end: only complete lines count, each line is read once, and the
// samples are those the rows of everything read so far would give.
//
// A run's collected text is its standard output followed by its error output, so once
// errors have arrived the joined text grows in the middle; the two are therefore followed
// apart and fed to one reader, each line marked with its stream.
class LiveSamples {
public:
    // Reads the lines completed since the last call. A text shorter than what was read
    // before belongs to a new run: everything is read again from the start. Returns whether
    // the samples changed.
    bool update(QStringView output, QStringView errors);
    void clear();

    // Round trips in milliseconds, a lost packet as kLossSample, in row order.
    const QList<double>& samples() const { return m_samples; }
    qsizetype losses() const { return m_losses; }

private:
    // Feeds the complete lines of text after position; whether there was any.
    bool read(QStringView text, qsizetype& position, OutputReader::Stream stream);

    OutputReader m_reader;
    qsizetype m_outputPosition = 0; // where the first incomplete line starts
    qsizetype m_errorPosition = 0;
    QList<double> m_samples;
    qsizetype m_losses = 0;
};

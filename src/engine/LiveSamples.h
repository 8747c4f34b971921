#pragma once

#include <QList>
#include <QStringView>

// The samples of a run that is still going, read from what it has printed so far with the
// same line classification as at its end. Only complete lines count, and each call reads
// only what was added since the last one.
//
// A run's collected text is its standard output followed by its error output, so once
// errors have arrived the joined text grows in the middle; the two are therefore followed
// apart, and their samples are joined in the same order, output first.
class LiveSamples {
public:
    // Reads the lines completed since the last call. A text shorter than what was read
    // before belongs to a new run: it is read from its start. Returns whether the samples
    // changed.
    bool update(QStringView output, QStringView errors);
    void clear();

    // Round trips in milliseconds, a lost packet as kLossSample, in line order.
    const QList<double>& samples() const { return m_samples; }
    qsizetype losses() const { return m_losses; }

private:
    struct Stream {
        qsizetype position = 0; // where the first incomplete line starts
        QList<double> samples;
        qsizetype losses = 0;
    };
    static bool read(QStringView text, Stream& stream);

    Stream m_output;
    Stream m_errors;
    QList<double> m_samples;
    qsizetype m_losses = 0;
};

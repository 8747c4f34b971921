#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class OutputText;

// What one ping run has printed so far, kept as three growing texts: standard output,
// error output, and both in reading order. A run object feeds it each read; tests feed it
// chunks directly. Bytes are taken as UTF-8, decoded per stream so a character split
// between two reads stays whole, and so that any cut gives the text of the whole stream.
class RunOutput {
public:
    // One read: the standard output bytes, then the error output bytes. The decoded text
    // also goes to field (when set), which keeps output followed by errors.
    void append(QByteArrayView outputBytes, QByteArrayView errorBytes, OutputText* field);

    // Result-list rows of everything read so far: of the output, then the errors.
    QStringList rows() const;

    const QString& output() const { return m_output; }
    const QString& errors() const { return m_errors; }
    const QString& righe() const { return m_righe; }

private:
    // An unfinished character at the end of the last read, decoded with the next one.
    // (Qt's stateful decoder drops the byte after an unfinished sequence that the next
    // read does not complete, a line feed too, so it is not used.)
    QByteArray m_outputTail;
    QByteArray m_errorTail;
    QString m_output;
    QString m_errors;
    QString m_righe;
};

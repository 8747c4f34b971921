// The collecting-and-classifying path of a ping run, fed in arbitrary reads: bytes split
// into standard output and error output chunks at any position, as a child process may
// deliver them, then the rows and the summary the window makes of them.
//
// Input: the printed bytes, then k control bytes, then k itself (the last byte, mod 64).
// Each control byte gives one read: bits 0-5 its length - 1, bit 6 the error stream,
// bit 7 a read that brings both streams (the chunk split in half). The control bytes are
// used in turn until every byte has been read; without any, everything is one read.

#include "FuzzCheck.h"

#include "core/Globali.h"
#include "engine/OutputText.h"
#include "engine/PingLine.h"
#include "engine/RunOutput.h"
#include "results/TestSummary.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t controlCount = std::min<size_t>(data[size - 1] % 64, size - 1);
    const uint8_t* control = data + size - 1 - controlCount;
    const char* printed = reinterpret_cast<const char*>(data);
    const size_t printedSize = size - 1 - controlCount;

    OutputText field;
    RunOutput run;
    QByteArray allOutput;
    QByteArray allErrors;
    size_t at = 0;
    size_t reads = 0;
    while (at < printedSize) {
        size_t length = printedSize - at;
        uint8_t c = 0;
        if (controlCount > 0) {
            c = control[reads % controlCount];
            length = std::min<size_t>(length, size_t(c & 0x3f) + 1);
        }
        const QByteArrayView chunk(printed + at, qsizetype(length));
        QByteArrayView outputBytes;
        QByteArrayView errorBytes;
        if (c & 0x80) {
            outputBytes = chunk.first(chunk.size() / 2);
            errorBytes = chunk.sliced(chunk.size() / 2);
        } else if (c & 0x40) {
            errorBytes = chunk;
        } else {
            outputBytes = chunk;
        }
        run.append(outputBytes, errorBytes, &field);
        allOutput += outputBytes;
        allErrors += errorBytes;
        at += length;
        ++reads;
    }

    // A last line feed on each stream settles a character left unfinished at the end.
    run.append("\n", "\n", &field);
    allOutput += '\n';
    allErrors += '\n';

    // However the bytes were cut, each stream reads as if it had come in one piece.
    const QString output = QString::fromUtf8(allOutput);
    const QString errors = QString::fromUtf8(allErrors);
    fuzz::compare(run.output(), output, "standard output read in pieces");
    fuzz::compare(run.errors(), errors, "error output read in pieces");
    fuzz::compare(field.text(), output + errors, "the output text: output, then errors");
    fuzz::check(field.fieldCount() == field.text().count(u'\n') + 1, "line feeds counted as they came");
    fuzz::check(run.righe().size() == output.size() + errors.size(), "every read kept in order");

    const QStringList rows = run.rows();
    // The rows are those of the saved text, output then errors, whatever order the reads
    // came in.
    fuzz::compare(rows, classifyOutput(field.text()), "rows of the output text");
    if (!readOutput(field.text()).numbered) {
        QStringList lineByLine;
        for (const QStringView line : QStringView(field.text()).split(u'\n')) {
            LineOutcome outcome = ClassificaRiga(line);
            if (outcome.kind == LineOutcome::Kind::Loss)
                lineByLine.append(QString::fromLatin1(kLossRowText));
            else if (outcome.kind == LineOutcome::Kind::Duration)
                lineByLine.append(outcome.duration);
        }
        fuzz::compare(rows, lineByLine, "rows line by line");
    }

    // The window turns both lists into samples and a summary.
    const TestSummary summary = summarize(rows, rows);
    fuzz::check(summary.PingLoc.size() == rows.size(), "one LAN sample per row");
    fuzz::check(summary.PingRemote.size() == rows.size(), "one Remote sample per row");
    fuzz::check(!summary.text.isEmpty(), "a summary text");
    return 0;
}

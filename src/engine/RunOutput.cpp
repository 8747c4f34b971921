#include "engine/RunOutput.h"

#include "engine/OutputText.h"
#include "engine/PingLine.h"

namespace {

// How many bytes at the end of data begin a character that the next read may complete:
// a lead byte among the last three, followed by fewer continuation bytes than it needs.
qsizetype unfinishedTail(QByteArrayView data)
{
    for (qsizetype back = 1; back <= 3 && back <= data.size(); ++back) {
        const auto byte = static_cast<unsigned char>(data[data.size() - back]);
        if (byte < 0x80)
            return 0; // ASCII ends whatever came before
        if (byte < 0xC0)
            continue; // a continuation byte: its lead is further back
        const qsizetype length = byte >= 0xF8 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return back < length ? back : 0;
    }
    return 0;
}

// Decodes the tail kept from the last read and this read, all but a new unfinished tail.
// A character is never cut, so each piece decodes as it would within the whole stream.
QString decodeRead(QByteArray& tail, QByteArrayView bytes)
{
    if (tail.isEmpty() && unfinishedTail(bytes) == 0)
        return QString::fromUtf8(bytes);
    const QByteArray data = tail + bytes.toByteArray();
    const qsizetype keep = unfinishedTail(data);
    tail = data.last(keep);
    return QString::fromUtf8(QByteArrayView(data).first(data.size() - keep));
}

} // namespace

void RunOutput::append(QByteArrayView outputBytes, QByteArrayView errorBytes, OutputText* field)
{
    const QString outputChunk = decodeRead(m_outputTail, outputBytes);
    const QString errorChunk = decodeRead(m_errorTail, errorBytes);
    // A read that brought nothing whole changes nothing, so it raises no text change.
    if (outputChunk.isEmpty() && errorChunk.isEmpty())
        return;
    m_output += outputChunk;
    m_errors += errorChunk;
    if (field)
        field->appendRead(outputChunk, errorChunk);
    m_righe += outputChunk;
    m_righe += errorChunk;
}

QStringList RunOutput::rows() const
{
    // Output then errors, as the output text keeps them and a saved file gives them back:
    // the rows of a run are those of its reopened file, whatever order the reads came in.
    return classifyOutput(m_output + m_errors);
}

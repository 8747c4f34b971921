#include "engine/RunOutput.h"

#include "engine/OutputText.h"
#include "engine/PingLine.h"

void RunOutput::append(QByteArrayView outputBytes, QByteArrayView errorBytes, OutputText* field)
{
    const QString outputChunk = m_outputDecoder.decode(outputBytes);
    const QString errorChunk = m_errorDecoder.decode(errorBytes);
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
    return classifyOutput(m_righe);
}

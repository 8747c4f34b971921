#include "engine/OutputText.h"

OutputText::OutputText(QObject* parent)
    : QObject(parent)
{
}

const QString& OutputText::text() const
{
    // A run that wrote no error output needs no joined copy at all.
    if (m_errors.isEmpty())
        return m_output;
    if (!m_textValid) {
        m_text = m_output + m_errors;
        m_textValid = true;
    }
    return m_text;
}

void OutputText::setText(const QString& text)
{
    m_output = text;
    m_errors.clear();
    m_lineFeeds = text.count(u'\n');
    m_text.clear();
    m_textValid = true;
    Q_EMIT textChanged();
}

void OutputText::appendRead(QStringView outputChunk, QStringView errorChunk)
{
    m_output.append(outputChunk);
    m_errors.append(errorChunk);
    m_lineFeeds += outputChunk.count(u'\n') + errorChunk.count(u'\n');
    if (!m_errors.isEmpty()) {
        m_text.clear();
        m_textValid = false;
    }
    Q_EMIT textChanged();
}

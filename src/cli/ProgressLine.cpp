/*
 * Remembers the last text drawn, so that a shorter one can be padded over it, a wipe knows its
 * width and a message can be followed by the same bar again.
 */
#include "cli/ProgressLine.h"

#include "cli/CliReport.h"
#include "cli/CliShared.h"
#include "cli/Console.h"

ProgressLine::ProgressLine(bool enabled)
    : m_enabled(enabled)
{
}

void ProgressLine::show(int value, int maximum)
{
    showText(CliReport::progressBar(value, maximum));
}

void ProgressLine::showText(const QString& text)
{
    if (!m_enabled)
        return;
    // A shorter line must not leave the end of the longer one behind.
    const QString padding(qMax<qsizetype>(0, m_text.size() - text.size()), u' ');
    m_text = text;
    Console::redraw(m_text + padding);
}

void ProgressLine::clear()
{
    if (!m_enabled || m_text.isEmpty())
        return;
    // The stored text stays as it was: message() draws it again after this wipe.
    Console::redraw(QString(m_text.size(), u' '));
    Console::redraw(QString());
}

void ProgressLine::message(const QString& text)
{
    clear();
    Cli::fail(text);
    if (m_enabled && !m_text.isEmpty())
        Console::redraw(m_text);
}

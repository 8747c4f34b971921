#pragma once

#include <QString>

// The progress bar on a terminal: redrawn in place, wiped before anything else is written
// to standard error and at the end. Does nothing when not enabled.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled);

    void show(int value, int maximum);
    void showText(const QString& text);
    void clear();
    // A message between redraws keeps its own line.
    void message(const QString& text);

private:
    bool m_enabled;
    QString m_text;
};

#pragma once

#include <QString>

// Writes metrics for node_exporter's textfile collector: the whole text into a temporary
// file in the same folder, then renamed over the file, so the collector never reads half a
// file. A symbolic link at the path is replaced, never written through. The file is readable
// by all (the collector's user) unless the file there already has a narrower mode, and
// writable by its owner only. A failure is said once, and the next write tries again.
class TextfileWriter {
public:
    explicit TextfileWriter(const QString& path);

    // Empty when written. Otherwise why not, the first time in a row it fails; and when a
    // write succeeds after failures, a note that writing works again.
    struct Outcome {
        bool written = false;
        QString message;
    };
    Outcome write(const QByteArray& text);

    const QString& path() const { return m_path; }

private:
    QString m_path;
    bool m_failing = false;
};

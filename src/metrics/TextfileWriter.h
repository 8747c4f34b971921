#pragma once

#include <QString>

// Writes metrics for node_exporter's textfile collector: the whole text into a temporary
// file in the same folder, then renamed over the file, so the collector never reads half a
// file. A symbolic link at the path is replaced, never written through; a path that is, or
// leads to, anything but a regular file (a device, a named pipe) is refused, never replaced. The file is readable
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

    // Why path is no place for the file ("it is a named pipe, not a regular file"); empty
    // when it is a regular file, a link to one, or nothing yet.
    static QString obstacle(const QString& path);

private:
    QString m_path;
    bool m_failing = false;
};

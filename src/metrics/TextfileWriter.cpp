#include "metrics/TextfileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The collector usually runs as another user: it reads, nobody else writes.
constexpr mode_t kWidestMode = 0644;

// The mode for the new file: the one the file at path has (so a narrower one chosen for
// it stays), never wider than kWidestMode; kWidestMode for a new file. A link at path is
// no file of ours: its target's mode says nothing.
mode_t modeFor(const QByteArray& path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & kWidestMode;
    return kWidestMode;
}

} // namespace

TextfileWriter::TextfileWriter(const QString& path)
    : m_path(path)
{
}

TextfileWriter::Outcome TextfileWriter::write(const QByteArray& text)
{
    // The whole text goes into "<name>.XXXXXX" beside the file, renamed over the file's
    // name at the end; the collector reads only names ending in .prom, so it never sees
    // the temporary one. rename() replaces whatever has the name, a symbolic link too,
    // and never writes where a link points.
    const QByteArray path = QFile::encodeName(m_path);
    QTemporaryFile file(m_path + QStringLiteral(".XXXXXX"));
    QString error;
    if (!file.open()) {
        error = file.errorString();
    } else if (::fchmod(file.handle(), modeFor(path)) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
    } else if (file.write(text) != text.size() || !file.flush()) {
        error = file.errorString();
    } else if (::fsync(file.handle()) != 0 ||
               std::rename(QFile::encodeName(file.fileName()).constData(), path.constData()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        file.setAutoRemove(false);
    }
    Outcome outcome;
    if (error.isEmpty()) {
        outcome.written = true;
        if (m_failing)
            outcome.message = QStringLiteral("%1: written again").arg(QDir::toNativeSeparators(m_path));
        m_failing = false;
        return outcome;
    }
    if (!m_failing) {
        const bool folderGone = !QFileInfo(QFileInfo(m_path).absolutePath()).isDir();
        outcome.message = QStringLiteral("cannot write %1: %2; trying again at every interval")
                              .arg(QDir::toNativeSeparators(m_path),
                                   folderGone ? QStringLiteral("its folder does not exist") : error);
    }
    m_failing = true;
    return outcome;
}

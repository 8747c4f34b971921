#include "metrics/TextfileWriter.h"

#include <QDir>
#include <QFile>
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

const char* kindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a named pipe";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFSOCK:
        return "a socket";
    default:
        return "a special file";
    }
}

} // namespace

QString TextfileWriter::obstacle(const QString& path)
{
    // stat() follows links and never opens: a named pipe is not waited on.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kindOf(status.st_mode)));
}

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
    const auto attempt = [&]() -> QString {
        // The rename would put a plain file in place of a device or a named pipe (as root,
        // of /dev/null itself); what leads to one is refused, as the exports refuse it.
        if (QString refused = obstacle(m_path); !refused.isEmpty())
            return refused;
        QTemporaryFile file(m_path + QStringLiteral(".XXXXXX"));
        if (!file.open())
            return file.errorString();
        if (::fchmod(file.handle(), modeFor(path)) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        if (file.write(text) != text.size() || !file.flush())
            return file.errorString();
        if (::fsync(file.handle()) != 0 ||
            std::rename(QFile::encodeName(file.fileName()).constData(), path.constData()) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        file.setAutoRemove(false);
        return {};
    };
    const QString error = attempt();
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

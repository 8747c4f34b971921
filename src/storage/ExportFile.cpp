#include "storage/ExportFile.h"

#include "storage/FileKind.h"
#include "storage/StagingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Every byte or an error: a write that stops short (a full disk, a size limit) is not
// taken for success. (QSaveFile commits such a short file.)
int writeAll(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
        }
        data += written;
        left -= written;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

QString writeExportBytes(const QString& path, const QByteArray& bytes)
{
    // Said as such: the rename's own words ("Is a directory", or "Not a directory" for a
    // name ending in a slash) leave the user to guess.
    if (fileKind(path) == FileKind::Folder) {
        return QStringLiteral("%1 is %2, not a regular file")
            .arg(QDir::toNativeSeparators(path), describeFileKind(FileKind::Folder));
    }
    StagingFile staged;
    if (!staged.create(QFileInfo(path).absoluteFilePath()))
        return staged.errorString();
    if (const int error = writeAll(staged.path(), bytes))
        return systemError(error);
    if (!staged.commit())
        return staged.errorString();
    return {};
}

QString writeExportFile(const QString& path, const QByteArray& bytes)
{
    const QString reason = writeExportBytes(path, bytes);
    if (reason.isEmpty())
        return {};
    return QStringLiteral("could not write ") + QDir::toNativeSeparators(path) +
           QStringLiteral(": ") + reason;
}

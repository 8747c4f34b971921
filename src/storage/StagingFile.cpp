#include "storage/StagingFile.h"

#include "storage/FileKind.h"
#include "storage/KeptFiles.h"
#include "storage/LinkTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Appended to the target's name; QTemporaryFile fills the X with random characters.
constexpr char kStagingSuffix[] = ".XXXXXX";

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// fsync of the path; the file or folder is opened read-only just for it.
int syncPath(const QByteArray& path, int extraFlags)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    return error;
}

} // namespace

StagingFile::~StagingFile()
{
    if (!m_path.isEmpty() && !m_committed)
        QFile::remove(m_path);
}

bool StagingFile::create(const QString& target)
{
    m_target = target;
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    const QFileInfo folderInfo(folder);
    // Say which of the two common mistakes it is; the system's text would be less clear.
    if (!folderInfo.exists()) {
        m_errorString = QStringLiteral("The folder %1 does not exist")
                            .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (!folderInfo.isDir()) {
        m_errorString = QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // The rename would put a plain file in place of a named pipe or a device (a save onto
    // /dev/null as root would replace it). A folder fails at the rename, as it always has.
    const FileKind kind = fileKind(target);
    if (kind != FileKind::Unknown && kind != FileKind::Regular && kind != FileKind::Folder) {
        m_errorString = QStringLiteral("%1 is %2, not a regular file")
                            .arg(QDir::toNativeSeparators(target), describeFileKind(kind));
        return false;
    }
    // Every save and export passes here, so none can replace the kept tests or watches.
    if (const QString kept = keptFileName(target); !kept.isEmpty()) {
        m_errorString = QStringLiteral("%1 is %2; choose another file")
                            .arg(QDir::toNativeSeparators(target), kept);
        return false;
    }
    // Staged beside the file a link points to, so the rename replaces that file and the
    // link stays a link.
    const LinkTarget end = resolveLinkTarget(target);
    if (!end.ok()) {
        m_errorString = end.errorString;
        return false;
    }
    m_target = end.path;
    const QFileInfo endInfo(m_target);
    // O_EXCL and owner-only permissions: nobody else can have the name or read the file.
    QTemporaryFile file(endInfo.absolutePath() + QLatin1Char('/') + endInfo.fileName()
                        + QLatin1String(kStagingSuffix));
    file.setAutoRemove(false);
    if (!file.open()) {
        m_errorString = file.errorString();
        return false;
    }
    m_path = file.fileName();
    // Closed before the database engine opens it: closing a second descriptor of the file
    // would drop the engine's POSIX locks.
    file.close();
    return true;
}

bool StagingFile::commit()
{
    if (m_path.isEmpty()) {
        m_errorString = QStringLiteral("Nothing to save");
        return false;
    }
    const QByteArray staged = QFile::encodeName(m_path);
    if (const int error = syncPath(staged, 0)) {
        m_errorString = systemError(error);
        return false;
    }
    if (std::rename(staged.constData(), QFile::encodeName(m_target).constData()) != 0) {
        m_errorString = systemError(errno);
        return false;
    }
    m_committed = true;
    // Makes the new name durable. The file is already in place, so a failure here is not
    // reported: the save has landed.
    syncPath(QFile::encodeName(QFileInfo(m_target).absolutePath()), O_DIRECTORY);
    return true;
}

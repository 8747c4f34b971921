/*
 * Maps the file type bits that stat() reports to a kind, and gives the words that a refusal uses
 * for kinds other than a regular file.
 */
#include "storage/FileKind.h"

#include <QFile>

#include <sys/stat.h>

FileKind fileKind(const QString& path)
{
    if (path.isEmpty())
        return FileKind::Unknown;
    struct stat status {};
    // The cause is dropped here: a caller that has to explain it must learn it from its own
    // attempt on the path.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return FileKind::Unknown;
    switch (status.st_mode & S_IFMT) {
    case S_IFREG:
        return FileKind::Regular;
    case S_IFDIR:
        return FileKind::Folder;
    case S_IFIFO:
        return FileKind::NamedPipe;
    case S_IFCHR:
        return FileKind::CharacterDevice;
    case S_IFBLK:
        return FileKind::BlockDevice;
    case S_IFSOCK:
        return FileKind::Socket;
    default:
        return FileKind::Other;
    }
}

QString describeFileKind(FileKind kind)
{
    switch (kind) {
    case FileKind::Unknown:
    case FileKind::Regular:
        return {};
    case FileKind::Folder:
        return QStringLiteral("a folder");
    case FileKind::NamedPipe:
        return QStringLiteral("a named pipe");
    case FileKind::CharacterDevice:
        return QStringLiteral("a character device");
    case FileKind::BlockDevice:
        return QStringLiteral("a block device");
    case FileKind::Socket:
        return QStringLiteral("a socket");
    case FileKind::Other:
        break;
    }
    // Placed after the switch, not under a default label, so a compiler can still warn of an
    // enumerator without a case.
    return QStringLiteral("a special file");
}

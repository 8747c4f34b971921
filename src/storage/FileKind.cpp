/*
 * Answers what a path or a file's content is, so that a refusal can say it in plain words.
 * fileKind asks the file system about the path, and describeFileKind puts the answer into words.
 * describeContents works on first bytes the caller has already read.
 */
#include "storage/FileKind.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

#include <sys/stat.h>

FileKind fileKind(const QString& path)
{
    if (path.isEmpty())
        return FileKind::Unknown;
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return FileKind::Unknown;
    // The mask drops the permission bits: octal 100644 becomes 100000, which is S_IFREG.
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
    return QStringLiteral("a special file");
}

namespace {

bool looksLikeText(const QByteArray& head)
{
    if (head.isEmpty() || head.contains('\0'))
        return false;
    // A multibyte character cut at the end of the sample still counts as text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // A UTF-8 character has at most four bytes, so one cut by the end of the sample leaves at most
    // three, and those are dropped.
    const QString text = decoder(head.left(head.size() - 3));
    return !decoder.hasError() && std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control && c != u'\n' && c != u'\r' && c != u'\t';
    });
}

} // namespace

// The signatures come first and text last: the start of a PDF can be plain characters and would
// otherwise be called a text file.
QString describeContents(const QByteArray& head)
{
    // The literal's closing zero byte is part of the 16-byte signature.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("a database without encryption");
    if (head.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")))
        return QStringLiteral("a PNG image");
    if (head.startsWith(QByteArrayLiteral("%PDF-")))
        return QStringLiteral("a PDF document");
    if (looksLikeText(head))
        return QStringLiteral("a text file");
    return {};
}

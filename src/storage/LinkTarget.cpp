#include "storage/LinkTarget.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel's own limit on links in one path (MAXSYMLINKS on Linux).
constexpr int kMaxLinks = 40;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isLink(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The text of the link; empty with errno set on failure.
QByteArray readLink(const QByteArray& path)
{
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        const ssize_t size = ::readlink(path.constData(), text.data(), std::size_t(text.size()));
        if (size < 0)
            return {};
        // A full buffer may have cut the text short.
        if (size < text.size()) {
            text.truncate(size);
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// The folder part and the last name of a path, without any cleaning: "a/b/../c" must keep
// its "..", which the system reads after following a linked "b".
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The path as the system finds it, every link resolved; empty with errno set on failure.
QByteArray realPath(const QByteArray& path)
{
    char* const resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

LinkTarget resolveLinkTarget(const QString& path)
{
    LinkTarget result;
    const QByteArray given = QFile::encodeName(path);
    if (!isLink(given)) {
        result.path = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
        return result;
    }

    QByteArray current = given;
    int links = 0;
    while (isLink(current)) {
        if (++links > kMaxLinks) {
            result.errorString =
                QDir::toNativeSeparators(path) + QStringLiteral(": ") + systemError(ELOOP);
            return result;
        }
        const QByteArray text = readLink(current);
        if (text.isEmpty()) {
            result.errorString =
                QDir::toNativeSeparators(path) + QStringLiteral(": ") + systemError(errno);
            return result;
        }
        current = text.startsWith('/') ? text : joined(folderOf(current), text);
    }

    // An existing end resolves whole; a missing one (the link dangles) keeps its name in
    // the folder it is meant to be in, which has to exist: the file is made there.
    QByteArray end = realPath(current);
    if (end.isEmpty()) {
        const QByteArray folder = realPath(folderOf(current));
        struct stat status {};
        if (folder.isEmpty() || ::stat(folder.constData(), &status) != 0 ||
            !S_ISDIR(status.st_mode)) {
            result.errorString =
                QStringLiteral("%1 is a link to %2, whose folder does not exist")
                    .arg(QDir::toNativeSeparators(path),
                         QDir::toNativeSeparators(QDir::cleanPath(QFile::decodeName(current))));
            return result;
        }
        end = joined(folder, nameOf(current));
    }
    result.path = QFile::decodeName(end);
    return result;
}

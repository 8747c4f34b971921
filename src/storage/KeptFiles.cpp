/*
 * Takes the identity of the given path once, then compares it with the default history file and
 * the default watches file in turn.
 */
#include "storage/KeptFiles.h"

#include "storage/HistoryStore.h"
#include "storage/WatchStore.h"

#include <QFile>

#include <sys/stat.h>

namespace {

bool sameFile(const struct stat& status, const QString& other)
{
    struct stat second {};
    // Inode numbers are unique only within one device, so both must match; a kept file that cannot
    // be read by stat matches nothing.
    return ::stat(QFile::encodeName(other).constData(), &second) == 0 &&
           status.st_dev == second.st_dev && status.st_ino == second.st_ino;
}

} // namespace

QString keptFileName(const QString& path)
{
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    if (sameFile(status, HistoryStore::defaultPath()))
        return QStringLiteral("the history file");
    if (sameFile(status, WatchStore::defaultPath()))
        return QStringLiteral("the watches file");
    return {};
}

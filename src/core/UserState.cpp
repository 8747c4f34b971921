#include "core/UserState.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <optional>

#include <sys/stat.h>

namespace {

constexpr char kFolderGroup[] = "folders/";

// The folder of the file, made private to the user when it is new: it names the folders
// the user works in.
bool makeFolder()
{
    const QString folder = QFileInfo(UserState::path()).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

// Nothing there yet, or a regular file (a link to one too). QSettings would open a named
// pipe and wait for a writer for ever, and its save would put a plain file in place of a
// device; stat() opens nothing.
bool usableFile()
{
    struct stat status {};
    if (::stat(QFile::encodeName(UserState::path()).constData(), &status) != 0)
        return errno == ENOENT;
    return S_ISREG(status.st_mode);
}

// The value, or none when the file is missing, damaged or not a file.
std::optional<QVariant> read(const QString& key)
{
    if (!usableFile())
        return std::nullopt;
    QSettings settings(UserState::path(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError || !settings.contains(key))
        return std::nullopt;
    return settings.value(key);
}

void write(const QString& key, const QVariant& value)
{
    if (!makeFolder() || !usableFile())
        return;
    QSettings settings(UserState::path(), QSettings::IniFormat);
    // A damaged file starts again from this value rather than keep what cannot be read.
    if (settings.status() == QSettings::FormatError)
        settings.clear();
    settings.setValue(key, value);
    settings.sync();
}

// A kind is the file's extension: letters and digits only, so it is one key.
bool validKind(const QString& kind)
{
    if (kind.isEmpty() || kind.size() > 16)
        return false;
    for (const QChar c : kind) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80))
            return false;
    }
    return true;
}

} // namespace

namespace UserState {

QString path()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG base directories must be absolute: a relative value counts as unset.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Vantrel/state.conf");
}

QString folder(const QString& kind)
{
    if (!validKind(kind))
        return {};
    const std::optional<QVariant> value = read(QLatin1String(kFolderGroup) + kind.toLower());
    if (!value)
        return {};
    const QString folder = value->toString();
    return QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir() ? folder : QString();
}

void setFolder(const QString& kind, const QString& folder)
{
    if (validKind(kind) && QDir::isAbsolutePath(folder))
        write(QLatin1String(kFolderGroup) + kind.toLower(), QDir::cleanPath(folder));
}

bool flag(const QString& key, bool fallback)
{
    const std::optional<QVariant> value = read(key);
    if (!value)
        return fallback;
    const QString text = value->toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return fallback;
}

void setFlag(const QString& key, bool value)
{
    write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

QString text(const QString& key)
{
    const std::optional<QVariant> value = read(key);
    return value && value->canConvert<QString>() ? value->toString() : QString();
}

void setText(const QString& key, const QString& value)
{
    write(key, value);
}

void remove(const QString& key)
{
    if (!usableFile() || !QFileInfo::exists(path()))
        return;
    QSettings settings(path(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return;
    settings.remove(key);
    settings.sync();
}

} // namespace UserState

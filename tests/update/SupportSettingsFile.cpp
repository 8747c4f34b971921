#include "SupportSettingsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimeZone>

SupportSettingsFile::SupportSettingsFile(const QString& folder)
    : m_paths{folder + QStringLiteral("/user/Vantrel/vantrel.conf")}
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/user")));
    // Never a machine-wide file: without a file of its own a test must find no server.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       folder + QStringLiteral("/system"));
    QDir().mkpath(folder + QStringLiteral("/user/Vantrel"));
    QDir().mkpath(folder + QStringLiteral("/system"));
}

bool SupportSettingsFile::write(const Entries& entries)
{
    QByteArray text = "[support]\n";
    for (const auto& [key, value] : entries)
        text += key.toUtf8() + '=' + value.toUtf8() + '\n';
    // Qt rereads a settings file only when its time or size changed: make every write
    // show a new time, however fast they follow each other.
    ++m_writes;
    const QDateTime time = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(m_writes);
    for (const QString& path : std::as_const(m_paths)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text) != text.size() || !file.flush() ||
            !file.setFileTime(time, QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

void SupportSettingsFile::remove()
{
    for (const QString& path : std::as_const(m_paths))
        QFile::remove(path);
}

QString SupportSettingsFile::encoded(const QString& plain)
{
    return QString::fromLatin1(plain.toUtf8().toBase64());
}

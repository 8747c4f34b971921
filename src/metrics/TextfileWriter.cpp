#include "metrics/TextfileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

TextfileWriter::TextfileWriter(const QString& path)
    : m_path(path)
{
}

TextfileWriter::Outcome TextfileWriter::write(const QByteArray& text)
{
    // QSaveFile writes "<name>.XXXXXX" beside the file and renames it over the file on
    // commit; the collector reads only names ending in .prom, so it never sees the
    // temporary one.
    QSaveFile file(m_path);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else {
        // The collector usually runs as another user.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
        if (file.write(text) != text.size() || !file.commit())
            error = file.errorString();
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

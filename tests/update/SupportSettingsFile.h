#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The program's settings file, vantrel.conf, in a test's own folder.
class SupportSettingsFile {
public:
    using Entries = QList<std::pair<QString, QString>>; // key in [support], value as stored

    // Points the user's configuration folder (XDG_CONFIG_HOME) and the system's at
    // subfolders of folder. Call before anything reads settings: Qt keeps the first paths.
    explicit SupportSettingsFile(const QString& folder);

    // False when the file could not be written.
    bool write(const Entries& entries);
    void remove();

    // As the program stores connection values: base64 of the UTF-8 text.
    static QString encoded(const QString& plain);

private:
    QStringList m_paths;
    int m_writes = 0;
};

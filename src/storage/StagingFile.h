#pragma once

#include <QString>

// A new file that will replace a target once complete. It is created exclusively, owner-only
// and under an unpredictable name beside the target, so the final rename stays on one file
// system and is atomic. Removed on destruction unless committed; never throws.
class StagingFile {
public:
    StagingFile() = default;
    StagingFile(const StagingFile&) = delete;
    StagingFile& operator=(const StagingFile&) = delete;
    StagingFile(StagingFile&&) = delete;
    StagingFile& operator=(StagingFile&&) = delete;
    ~StagingFile();

    // Creates the empty file in the folder of target (an absolute path), or, when target is a
    // symbolic link, in the folder of the file its chain of links ends at, which commit()
    // then replaces.
    bool create(const QString& target);

    // Flushes the closed file to disk and renames it over target. On failure the target is
    // as it was and the staged file is still removed on destruction.
    bool commit();

    QString path() const { return m_path; }
    QString errorString() const { return m_errorString; }

private:
    QString m_target;
    QString m_path;
    QString m_errorString;
    bool m_committed = false;
};

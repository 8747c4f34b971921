#pragma once

#include <QByteArray>
#include <QString>

// What a path names once symbolic links are followed. Found with stat(), which never opens
// the path: opening a named pipe waits for a writer, for ever if none comes, so whatever is
// not a regular file has to be refused before anything opens it.
enum class FileKind {
    Unknown, // stat() failed: missing, a dangling link, a folder that cannot be searched
    Regular,
    Folder,
    NamedPipe,
    CharacterDevice,
    BlockDevice,
    Socket,
    Other,
};

FileKind fileKind(const QString& path);

// The kind as a refusal names it ("a named pipe"); empty for Unknown and Regular.
QString describeFileKind(FileKind kind);

// What a file plainly is from its first bytes when it is none of this program's encrypted
// files ("a text file", "a PNG image", "a PDF document", "a database without encryption");
// empty when the bytes do not tell, as they cannot for damage or another key.
QString describeContents(const QByteArray& head);

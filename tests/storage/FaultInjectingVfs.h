#pragma once

#include <QList>
#include <QString>

// The database engine's FailDevice: a pass-through layer over the engine's default file
// system, installed as the new default, that makes one chosen call on a main database file
// fail. Also records every main database file the engine opens, with its permissions.
namespace FaultInjectingVfs {

enum class Operation {
    None,
    Open, // the engine cannot open the file
    Lock, // taking a lock fails, as at the first read
    Sync  // flushing fails, as at the end of every commit
};

struct OpenedFile {
    QString path;
    unsigned permissions = 0; // st_mode & 0777 when the engine opened it
};

// Installs the layer once; until armed it changes nothing.
void install();

// Fails the occurrence-th call (counted from 1) of operation on a main database file.
void arm(Operation operation, int occurrence);
void disarm();

QList<OpenedFile> openedFiles();
void clearOpenedFiles();

} // namespace FaultInjectingVfs

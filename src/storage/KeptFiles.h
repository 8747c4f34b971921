#pragma once

#include <QString>

// What path is when it is one of the files this program keeps (the history file, the
// watches file), compared by device and inode once links are followed: a save or an export
// written there would replace what is kept, under another process's feet too. Empty when
// path is neither (or does not exist yet).
QString keptFileName(const QString& path);

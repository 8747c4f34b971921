#include "FaultInjectingVfs.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

namespace FaultInjectingVfs {
namespace {

constexpr char kVfsName[] = "vantrel-fault";

struct State {
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs layer{};
    Operation armed = Operation::None;
    int remaining = 0;
    QList<OpenedFile> opened;
};

State& state()
{
    static State instance;
    return instance;
}

// Our file wraps the real one, which the engine allocates right behind it.
struct FaultFile {
    sqlite3_file base;
    sqlite3_io_methods methods;
    bool mainDatabase;

    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultFile* faultFile(sqlite3_file* file)
{
    return reinterpret_cast<FaultFile*>(file);
}

sqlite3_file* real(sqlite3_file* file)
{
    return faultFile(file)->real();
}

bool shouldFail(Operation operation, bool mainDatabase)
{
    State& s = state();
    if (!mainDatabase || s.armed != operation || --s.remaining > 0)
        return false;
    s.armed = Operation::None;
    return true;
}

int xClose(sqlite3_file* file)
{
    return real(file)->pMethods->xClose(real(file));
}
int xRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}
int xWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}
int xTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return real(file)->pMethods->xTruncate(real(file), size);
}
int xSync(sqlite3_file* file, int flags)
{
    if (shouldFail(Operation::Sync, faultFile(file)->mainDatabase))
        return SQLITE_IOERR_FSYNC;
    return real(file)->pMethods->xSync(real(file), flags);
}
int xFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}
int xLock(sqlite3_file* file, int level)
{
    if (shouldFail(Operation::Lock, faultFile(file)->mainDatabase))
        return SQLITE_IOERR_LOCK;
    return real(file)->pMethods->xLock(real(file), level);
}
int xUnlock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}
int xCheckReservedLock(sqlite3_file* file, int* reserved)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), reserved);
}
int xFileControl(sqlite3_file* file, int op, void* arg)
{
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}
int xSectorSize(sqlite3_file* file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}
int xDeviceCharacteristics(sqlite3_file* file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}
int xShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    return real(file)->pMethods->xShmMap(real(file), page, size, extend, out);
}
int xShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}
void xShmBarrier(sqlite3_file* file)
{
    real(file)->pMethods->xShmBarrier(real(file));
}
int xShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}
int xFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    return real(file)->pMethods->xFetch(real(file), offset, amount, out);
}
int xUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

const sqlite3_io_methods kMethods = {
    3,         xClose,       xRead,       xWrite,      xTruncate,  xSync,
    xFileSize, xLock,        xUnlock,     xCheckReservedLock,      xFileControl,
    xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier,
    xShmUnmap, xFetch,       xUnfetch,
};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    State& s = state();
    FaultFile* wrapper = faultFile(file);
    wrapper->base.pMethods = nullptr;
    wrapper->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (wrapper->mainDatabase && name) {
        struct stat info {};
        const unsigned permissions = ::stat(name, &info) == 0 ? (info.st_mode & 0777) : 0;
        s.opened.append({QFile::decodeName(name), permissions});
    }
    if (shouldFail(Operation::Open, wrapper->mainDatabase))
        return SQLITE_CANTOPEN;
    const int rc = s.real->xOpen(s.real, name, wrapper->real(), flags, outFlags);
    if (wrapper->real()->pMethods) {
        wrapper->methods = kMethods;
        wrapper->methods.iVersion = wrapper->real()->pMethods->iVersion;
        wrapper->base.pMethods = &wrapper->methods;
    }
    return rc;
}

} // namespace

void install()
{
    State& s = state();
    if (s.real)
        return;
    s.real = sqlite3_vfs_find(nullptr);
    s.layer = *s.real; // every other call goes straight to the real one
    s.layer.zName = kVfsName;
    s.layer.szOsFile = int(sizeof(FaultFile)) + s.real->szOsFile;
    s.layer.xOpen = xOpen;
    sqlite3_vfs_register(&s.layer, 1);
}

void arm(Operation operation, int occurrence)
{
    state().armed = operation;
    state().remaining = occurrence;
}

void disarm()
{
    arm(Operation::None, 0);
}

QList<OpenedFile> openedFiles()
{
    return state().opened;
}

void clearOpenedFiles()
{
    state().opened.clear();
}

} // namespace FaultInjectingVfs

/*
 * Loads libpq at run time and fills a set of function pointers from it. The constructor opens the
 * library, then resolveAll looks up the symbols one by one; the object counts as loaded only if
 * all of them are found. The process-wide object comes from shared(), which creates it under a
 * mutex that also guards the name it is opened by.
 */
#include "update/LibPq.h"

#include <mutex>

namespace {

// Debian 12's libpq5 package: libpq.so.5.
constexpr char kLibraryName[] = "pq";
constexpr int kLibraryVersion = 5;

struct Shared {
    std::mutex mutex;
    QString name = QString::fromLatin1(kLibraryName);
    const LibPq* library = nullptr;
};

Shared& sharedState()
{
    // Never destroyed: a check's worker may still be connecting while the program exits.
    static Shared* const state = new Shared;
    return *state;
}

} // namespace

LibPq::LibPq(const QString& name, int version)
    : m_library(name, version)
{
    if (!m_library.load()) {
        m_errorString = m_library.errorString();
        return;
    }
    m_loaded = resolveAll();
}

const LibPq& LibPq::shared()
{
    Shared& state = sharedState();
    const std::lock_guard lock(state.mutex);
    // An object whose load failed is kept too: later calls return it with its error and do not try
    // again.
    if (!state.library)
        state.library = new LibPq(state.name, kLibraryVersion);
    return *state.library;
}

bool LibPq::setSharedNameForTests(const QString& name)
{
    Shared& state = sharedState();
    const std::lock_guard lock(state.mutex);
    if (state.library)
        return false;
    state.name = name;
    return true;
}

template <typename Function> bool LibPq::resolve(const char* symbol, Function& function)
{
    function = reinterpret_cast<Function>(m_library.resolve(symbol));
    if (function)
        return true;
    m_errorString = m_library.errorString();
    return false;
}

bool LibPq::resolveAll()
{
    // The symbol's name is the member's, so the two cannot drift apart.
#define VANTREL_RESOLVE(function) resolve(#function, function)
    // The && chain stops at the first missing symbol, so m_errorString keeps the error for that
    // one.
    const bool resolved =
        VANTREL_RESOLVE(PQconnectStartParams) && VANTREL_RESOLVE(PQconnectPoll) &&
        VANTREL_RESOLVE(PQstatus) && VANTREL_RESOLVE(PQfinish) && VANTREL_RESOLVE(PQsocket) &&
        VANTREL_RESOLVE(PQerrorMessage) && VANTREL_RESOLVE(PQsendQueryParams) &&
        VANTREL_RESOLVE(PQisBusy) && VANTREL_RESOLVE(PQconsumeInput) &&
        VANTREL_RESOLVE(PQgetResult) && VANTREL_RESOLVE(PQresultStatus) &&
        VANTREL_RESOLVE(PQresultErrorMessage) && VANTREL_RESOLVE(PQclear) &&
        VANTREL_RESOLVE(PQntuples) && VANTREL_RESOLVE(PQnfields) && VANTREL_RESOLVE(PQgetisnull) &&
        VANTREL_RESOLVE(PQgetvalue) && VANTREL_RESOLVE(PQgetlength);
#undef VANTREL_RESOLVE
    // Pointers resolved before the missing one are not reset and may be stale after the unload, so
    // callers must test isLoaded(), not a pointer.
    if (!resolved)
        m_library.unload(); // not the libpq these calls were written for
    return resolved;
}

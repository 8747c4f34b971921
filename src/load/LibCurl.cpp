#include "load/LibCurl.h"

#include <mutex>

namespace {

// Debian's libcurl4 (libcurl4t64 on Debian 13): libcurl.so.4.
constexpr char kLibraryName[] = "curl";
constexpr int kLibraryVersion = 4;

struct Shared {
    std::mutex mutex;
    const LibCurl* library = nullptr;
};

Shared& sharedState()
{
    // Never destroyed: a load's worker may still be using it while the program exits.
    static Shared* const state = new Shared;
    return *state;
}

} // namespace

LibCurl::LibCurl(const QString& name, int version)
    : m_library(name, version)
{
    if (!m_library.load()) {
        m_errorString = m_library.errorString();
        return;
    }
    m_loaded = resolveAll();
}

const LibCurl& LibCurl::shared()
{
    Shared& state = sharedState();
    const std::lock_guard lock(state.mutex);
    if (!state.library) {
        auto* library = new LibCurl(QString::fromLatin1(kLibraryName), kLibraryVersion);
        // Once per process, before any other call and while no other thread uses libcurl.
        if (library->isLoaded())
            library->curl_global_init(CURL_GLOBAL_DEFAULT);
        state.library = library;
    }
    return *state.library;
}

bool LibCurl::sharedOpened()
{
    Shared& state = sharedState();
    const std::lock_guard lock(state.mutex);
    return state.library != nullptr;
}

template <typename Function> bool LibCurl::resolve(const char* symbol, Function& function)
{
    function = reinterpret_cast<Function>(m_library.resolve(symbol));
    if (function)
        return true;
    m_errorString = m_library.errorString();
    return false;
}

bool LibCurl::resolveAll()
{
    // The symbol's name is the member's, so the two cannot drift apart.
#define VANTREL_RESOLVE(function) resolve(#function, function)
    const bool resolved =
        VANTREL_RESOLVE(curl_global_init) && VANTREL_RESOLVE(curl_easy_init) &&
        VANTREL_RESOLVE(curl_easy_cleanup) && VANTREL_RESOLVE(curl_easy_reset) &&
        VANTREL_RESOLVE(curl_easy_setopt) && VANTREL_RESOLVE(curl_easy_getinfo) &&
        VANTREL_RESOLVE(curl_easy_perform) && VANTREL_RESOLVE(curl_easy_strerror) &&
        VANTREL_RESOLVE(curl_slist_append) && VANTREL_RESOLVE(curl_slist_free_all) &&
        VANTREL_RESOLVE(curl_multi_init) && VANTREL_RESOLVE(curl_multi_cleanup) &&
        VANTREL_RESOLVE(curl_multi_add_handle) && VANTREL_RESOLVE(curl_multi_remove_handle) &&
        VANTREL_RESOLVE(curl_multi_perform) && VANTREL_RESOLVE(curl_multi_poll) &&
        VANTREL_RESOLVE(curl_multi_info_read) && VANTREL_RESOLVE(curl_multi_wakeup);
#undef VANTREL_RESOLVE
    if (!resolved)
        m_library.unload(); // not the libcurl these calls were written for
    return resolved;
}

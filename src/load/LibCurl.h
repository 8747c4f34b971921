#pragma once

// The calls go through the members below, typed from curl.h: its checking macros would take
// a member call for a call of the function itself.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <QLibrary>
#include <QString>

// libcurl, opened only when a test under load (or a look at its server) begins: loading it
// brings its TLS, SSH, LDAP and Kerberos libraries into the process, which a window that never
// runs a test under load does not need. Each function is typed from curl.h, so a call cannot
// disagree with the library.
class LibCurl {
public:
    // Opens lib<name>.so.<version> and resolves every function below. The functions may be
    // called only when isLoaded(); otherwise errorString() says why not.
    LibCurl(const QString& name, int version);
    LibCurl(const LibCurl&) = delete;
    LibCurl& operator=(const LibCurl&) = delete;

    // The process's libcurl, opened by the first call from any thread and kept until exit;
    // curl_global_init has run on it once.
    static const LibCurl& shared();
    // Whether shared() has been called, without calling it.
    static bool sharedOpened();

    bool isLoaded() const { return m_loaded; }
    QString errorString() const { return m_errorString; }

    decltype(&::curl_global_init) curl_global_init = nullptr;
    decltype(&::curl_easy_init) curl_easy_init = nullptr;
    decltype(&::curl_easy_cleanup) curl_easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) curl_easy_reset = nullptr;
    decltype(&::curl_easy_setopt) curl_easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) curl_easy_getinfo = nullptr;
    decltype(&::curl_easy_perform) curl_easy_perform = nullptr;
    decltype(&::curl_easy_strerror) curl_easy_strerror = nullptr;
    decltype(&::curl_slist_append) curl_slist_append = nullptr;
    decltype(&::curl_slist_free_all) curl_slist_free_all = nullptr;
    decltype(&::curl_multi_init) curl_multi_init = nullptr;
    decltype(&::curl_multi_cleanup) curl_multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) curl_multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) curl_multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) curl_multi_perform = nullptr;
    decltype(&::curl_multi_poll) curl_multi_poll = nullptr;
    decltype(&::curl_multi_info_read) curl_multi_info_read = nullptr;
    decltype(&::curl_multi_wakeup) curl_multi_wakeup = nullptr;

private:
    bool resolveAll();
    template <typename Function> bool resolve(const char* symbol, Function& function);

    QLibrary m_library;
    bool m_loaded = false;
    QString m_errorString;
};

// The shared library, for the calls of the load and the fetch: opened once, then read without
// a lock.
inline const LibCurl& curlApi()
{
    static const LibCurl& library = LibCurl::shared();
    return library;
}

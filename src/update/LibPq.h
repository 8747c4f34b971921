#pragma once

#include <QLibrary>
#include <QString>

#include <libpq-fe.h>

// libpq, opened only when a connection is attempted: loading it brings Kerberos, LDAP and
// TLS libraries into the process, which a program without a support server never needs.
// Each function is typed from libpq-fe.h, so a call cannot disagree with the library.
class LibPq {
public:
    // Opens lib<name>.so.<version> and resolves every function below. The functions may be
    // called only when isLoaded(); otherwise errorString() says why not.
    LibPq(const QString& name, int version);
    LibPq(const LibPq&) = delete;
    LibPq& operator=(const LibPq&) = delete;

    // The process's libpq, opened by the first call from any thread and kept until exit.
    static const LibPq& shared();
    // Tests only: shared() opens lib<name>.so.5 instead. False once shared() has opened one.
    static bool setSharedNameForTests(const QString& name);

    bool isLoaded() const { return m_loaded; }
    QString errorString() const { return m_errorString; }

    decltype(&::PQconnectStartParams) PQconnectStartParams = nullptr;
    decltype(&::PQconnectPoll) PQconnectPoll = nullptr;
    decltype(&::PQstatus) PQstatus = nullptr;
    decltype(&::PQfinish) PQfinish = nullptr;
    decltype(&::PQsocket) PQsocket = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQsendQueryParams) PQsendQueryParams = nullptr;
    decltype(&::PQisBusy) PQisBusy = nullptr;
    decltype(&::PQconsumeInput) PQconsumeInput = nullptr;
    decltype(&::PQgetResult) PQgetResult = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQntuples) PQntuples = nullptr;
    decltype(&::PQnfields) PQnfields = nullptr;
    decltype(&::PQgetisnull) PQgetisnull = nullptr;
    decltype(&::PQgetvalue) PQgetvalue = nullptr;
    decltype(&::PQgetlength) PQgetlength = nullptr;

private:
    bool resolveAll();
    template <typename Function> bool resolve(const char* symbol, Function& function);

    QLibrary m_library;
    bool m_loaded = false;
    QString m_errorString;
};

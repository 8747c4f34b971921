#pragma once

#include "update/SupportRowSet.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <stop_token>

class LibPq;
struct pg_conn;

// A connection to the support database (PostgreSQL, through libpq). Synchronous calls, each
// bounded in time so that a server that never answers cannot hold the caller for ever.
class SupportConnection {
public:
    // Uses the process's libpq, opened by the first Connect that has a host to go to.
    SupportConnection();
    // Uses this libpq instead; it must outlive the object.
    explicit SupportConnection(const LibPq& library);
    // Releasing the object ends the connection if it is still open.
    ~SupportConnection();
    SupportConnection(const SupportConnection&) = delete;
    SupportConnection& operator=(const SupportConnection&) = delete;

    // Kept for the next Connect, as bytes: they go to libpq unchanged. An empty Port or
    // SslMode leaves libpq's default.
    QByteArray Host;
    QByteArray Port;
    QByteArray DatabaseName;
    QByteArray UserName;
    QByteArray Password;
    QByteArray SslMode;

    static constexpr std::chrono::seconds kConnectTimeout{10};
    static constexpr std::chrono::seconds kQueryTimeout{10};

    // A stop request makes a waiting Connect or SelectSQL give up within a fraction of a
    // second, so an abandoned check does not outlive the program by long.
    void setStopToken(std::stop_token stop);

    // True when logged in with the database selected. An empty Host never connects: libpq
    // would otherwise fall back to the local default server. A libpq that cannot be loaded
    // fails it too, with the loader's reason in ErrorMessage.
    bool Connect();
    bool IsConnected() const;

    // Runs one statement, each parameter bound as text ($1, $2, ...): a parameter never
    // becomes part of the SQL. Null on failure, with the reason in ErrorMessage.
    std::unique_ptr<SupportRowSet> SelectSQL(const QString& sql,
                                             const QList<QByteArray>& params = {});

    QString ErrorMessage() const { return m_errorMessage; }

    void Close();

private:
    enum class Wait { Ready, TimedOut, Stopped, Failed };
    Wait waitForSocket(bool forWriting, std::chrono::steady_clock::time_point deadline) const;
    void setErrorFromConnection();
    void setErrorFromWait(Wait wait);

    struct Finish {
        const LibPq* library; // null only while no object is held
        void operator()(pg_conn* connection) const;
    };
    // Null until the first Connect with a host, unless given at construction.
    const LibPq* m_library = nullptr;
    std::unique_ptr<pg_conn, Finish> m_connection;
    std::stop_token m_stop;
    QString m_errorMessage;
};

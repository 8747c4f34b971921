/*
 * Drives libpq's asynchronous calls from synchronous methods. Connect starts a login and
 * alternates between waiting on the socket and polling libpq until it succeeds or fails; SelectSQL
 * sends a statement, then waits and reads until its results are complete. Both wait through
 * waitForSocket, which watches the deadline and the stop request. A failure leaves its reason in
 * m_errorMessage, and one that leaves the connection in an unknown state also closes it, so
 * Connect must succeed again before the next statement.
 */
#include "update/SupportConnection.h"

#include "update/LibPq.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// How often a wait looks at the stop request.
constexpr std::chrono::milliseconds kStopPollInterval{100};

// Text from the server and libpq comes in the client encoding, which Connect sets to UTF-8.
constexpr char kClientEncoding[] = "UTF8";

QString errorText(const char* message)
{
    // libpq ends its messages with a line feed.
    return QString::fromUtf8(message).trimmed();
}

} // namespace

SupportConnection::SupportConnection() = default;

SupportConnection::SupportConnection(const LibPq& library)
    : m_library(&library)
{
}

SupportConnection::~SupportConnection() = default;

void SupportConnection::Finish::operator()(pg_conn* connection) const
{
    library->PQfinish(connection);
}

// Without this call m_stop has no stop state, and a wait ends only by readiness, failure or its
// deadline.
void SupportConnection::setStopToken(std::stop_token stop)
{
    m_stop = std::move(stop);
}

bool SupportConnection::Connect()
{
    // The old connection goes first, so a failed attempt never leaves an earlier login in use.
    Close();
    m_errorMessage.clear();
    if (Host.isEmpty()) {
        m_errorMessage = QStringLiteral("no host configured");
        return false;
    }
    if (!m_library)
        m_library = &LibPq::shared();
    const LibPq& pq = *m_library;
    if (!pq.isLoaded()) {
        m_errorMessage = pq.errorString();
        return false;
    }

    // Empty values count as unset for libpq. The database name is never expanded as a
    // connection string (last argument 0).
    const char* const keywords[] = {"host",     "port",    "dbname",          "user",
                                    "password", "sslmode", "client_encoding", nullptr};
    // Entries pair with keywords by index, and both arrays end at the null, so a new setting must
    // be added at the same place in each.
    const char* const values[] = {
        Host.constData(),     Port.constData(),    DatabaseName.constData(), UserName.constData(),
        Password.constData(), SslMode.constData(), kClientEncoding,          nullptr};
    // The non-blocking start, so that the wait below can be bounded and stopped: libpq's
    // connect_timeout applies to the blocking connect only.
    m_connection =
        std::unique_ptr<pg_conn, Finish>(pq.PQconnectStartParams(keywords, values, 0), Finish{&pq});
    if (!m_connection) {
        m_errorMessage = QStringLiteral("out of memory");
        return false;
    }

    // One deadline covers the whole login, however many polls it takes. libpq expects the first
    // wait to be for writing, as if PQconnectPoll had just asked for it.
    const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    PostgresPollingStatusType status = pq.PQstatus(m_connection.get()) == CONNECTION_BAD
                                           ? PGRES_POLLING_FAILED
                                           : PGRES_POLLING_WRITING;
    for (;;) {
        switch (status) {
        case PGRES_POLLING_OK:
            return true;
        case PGRES_POLLING_FAILED:
            // The message belongs to the connection, so it is copied before Close frees it.
            setErrorFromConnection();
            Close();
            return false;
        case PGRES_POLLING_READING:
        case PGRES_POLLING_WRITING: {
            const Wait wait = waitForSocket(status == PGRES_POLLING_WRITING, deadline);
            if (wait != Wait::Ready) {
                setErrorFromWait(wait);
                Close();
                return false;
            }
            break;
        }
        case PGRES_POLLING_ACTIVE: // no longer used by libpq: poll again
            break;
        }
        status = pq.PQconnectPoll(m_connection.get());
    }
}

// PQstatus reports the state libpq last saw and sends nothing: a server that has gone away since
// is noticed only by the next statement.
bool SupportConnection::IsConnected() const
{
    // A connection exists only once m_library has been loaded.
    return m_connection && m_library->PQstatus(m_connection.get()) == CONNECTION_OK;
}

std::unique_ptr<SupportRowSet> SupportConnection::SelectSQL(const QString& sql,
                                                            const QList<QByteArray>& params)
{
    m_errorMessage.clear();
    if (!IsConnected()) {
        m_errorMessage = QStringLiteral("not connected");
        return {};
    }
    pg_conn* const connection = m_connection.get();
    const LibPq& pq = *m_library;

    const QByteArray text = sql.toUtf8();
    std::vector<const char*> values;
    values.reserve(params.size());
    // These pointers borrow the bytes of params, which outlive the send.
    for (const QByteArray& param : params)
        values.push_back(param.constData());
    // With null types the server infers them; with null lengths and formats each value is text
    // read up to its terminating zero. The final 0 asks for text results, which is what
    // SupportRowSet hands on.
    if (!pq.PQsendQueryParams(connection, text.constData(), int(values.size()), nullptr,
                              values.empty() ? nullptr : values.data(), nullptr, nullptr, 0)) {
        setErrorFromConnection();
        return {};
    }

    // Collect every result up to the end of the statement; the first one is the answer.
    const auto deadline = std::chrono::steady_clock::now() + kQueryTimeout;
    pg_result* first = nullptr;
    for (;;) {
        // PQgetResult would block while libpq is busy, out of reach of the deadline and the stop
        // request, so input is awaited and consumed here first.
        while (pq.PQisBusy(connection)) {
            const Wait wait = waitForSocket(false, deadline);
            if (wait != Wait::Ready || !pq.PQconsumeInput(connection)) {
                if (wait == Wait::Ready)
                    setErrorFromConnection();
                else
                    setErrorFromWait(wait);
                pq.PQclear(first);
                // The statement is still running: the connection cannot serve another.
                Close();
                return {};
            }
        }
        // Null marks the end of the statement. libpq accepts no new one before that, so results
        // after the first are read and cleared too.
        pg_result* const result = pq.PQgetResult(connection);
        if (!result)
            break;
        if (first)
            pq.PQclear(result);
        else
            first = result;
    }

    // The row set takes ownership of first, which stays readable after Close. A select that
    // matches no row also arrives here, giving an empty set and not null.
    if (first && pq.PQresultStatus(first) == PGRES_TUPLES_OK)
        return std::make_unique<SupportRowSet>(first, pq);
    const char* message = first ? pq.PQresultErrorMessage(first) : "";
    // The result's own message is preferred, then the connection's. Both are empty when a
    // statement succeeds without rows, such as an update, hence the fixed text. The message may
    // point into first, so first is cleared only after the copy.
    m_errorMessage = errorText(*message ? message : pq.PQerrorMessage(connection));
    if (m_errorMessage.isEmpty())
        m_errorMessage = QStringLiteral("the statement returned no result set");
    pq.PQclear(first);
    return {};
}

void SupportConnection::Close()
{
    m_connection.reset();
}

SupportConnection::Wait
SupportConnection::waitForSocket(bool forWriting,
                                 std::chrono::steady_clock::time_point deadline) const
{
    // Asked anew for each wait, because libpq may change sockets while connecting.
    const int socket = m_library->PQsocket(m_connection.get());
    if (socket < 0)
        return Wait::Failed;
    pollfd descriptor{};
    descriptor.fd = socket;
    descriptor.events = forWriting ? POLLOUT : POLLIN;
    for (;;) {
        if (m_stop.stop_requested())
            return Wait::Stopped;
        // Rounded up, so that 0.4 ms left still waits 1 ms and does not count as expired. With 250
        // ms left the poll below lasts at most 100 ms; with 40 ms left, at most 40.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return Wait::TimedOut;
        const int ready = ::poll(&descriptor, 1, int(std::min(left, kStopPollInterval).count()));
        // An error or hang-up on the socket counts as ready too; the libpq call that follows
        // reports it.
        if (ready > 0)
            return Wait::Ready;
        // A poll that ran out or was interrupted by a signal goes round again, with the stop
        // request and time left checked afresh.
        if (ready < 0 && errno != EINTR)
            return Wait::Failed;
    }
}

void SupportConnection::setErrorFromConnection()
{
    m_errorMessage = errorText(m_library->PQerrorMessage(m_connection.get()));
}

void SupportConnection::setErrorFromWait(Wait wait)
{
    switch (wait) {
    case Wait::TimedOut:
        m_errorMessage = QStringLiteral("timeout expired");
        break;
    case Wait::Stopped:
        m_errorMessage = QStringLiteral("cancelled");
        break;
    // Callers pass only waits that did not end Ready; it is listed to keep the switch complete.
    case Wait::Failed:
    case Wait::Ready:
        m_errorMessage = QStringLiteral("could not wait for the server");
        break;
    }
}

#include "load/CurlLoad.h"

#include "load/LibCurl.h"

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Large reads and writes (kBufferBytes) keep the worker's share of the processor small at
// high rates.
constexpr long kConnectTimeoutSeconds = 10;
constexpr int kPollMs = 100;
// A transfer that fails this many times in a row, with nothing moved in between, means
// the server will not serve the load.
constexpr int kFailuresInARow = 3;
// How often the bytes still in the send buffers are counted.
constexpr auto kUnsentPeriod = std::chrono::milliseconds(50);
// How long an upload that reached its budget may go on sending what curl already holds.
constexpr auto kDrainTime = std::chrono::seconds(1);
// The unsent bytes a load connection keeps in the system's buffer.
constexpr int kNotSentBytes = 16 * 1024;
// curl's upload buffer at the least it takes: what it holds is handed to the system in one
// write, which the low-water mark does not limit (it only says when the socket may take more),
// and over HTTP/2 a self probe's request waits behind all of it.
constexpr long kUploadBufferBytes = 16 * 1024;

// Uploads send this block again and again: its content is irrelevant, only its size counts.
const std::array<char, 64 * 1024>& uploadBlock()
{
    static const std::array<char, 64 * 1024> block = [] {
        std::array<char, 64 * 1024> bytes{};
        unsigned state = 0x9e3779b9u;
        for (char& byte : bytes) {
            state = state * 1664525u + 1013904223u; // any cheap, not compressible pattern
            byte = char(state >> 24);
        }
        return bytes;
    }();
    return block;
}

} // namespace

struct CurlLoad::Transfer {
    CurlLoad* owner = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    qint64 moved = 0; // by this request
    qint64 sent = 0;  // upload: bytes handed to curl in this request
    // A probe's: its kind, when it started, and the TLS handshake's round trips (read while
    // the connection is open: 1 for TLS 1.3, 2 before).
    bool probe = false;
    ProbeTiming::Kind kind = ProbeTiming::Kind::Foreign;
    qint64 startMs = 0;
    int tlsRoundTrips = 1;
    bool tlsChecked = false;
    qint64 bodyBytes = 0;   // a probe's answer so far
    qint64 headerBytes = 0;

    ~Transfer()
    {
        if (easy)
            curlApi().curl_easy_cleanup(easy);
        curlApi().curl_slist_free_all(headers);
    }
};

namespace {

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A time curl measured, in microseconds from the request's start; -1 when it has none.
qint64 infoMicroseconds(CURL* easy, CURLINFO info)
{
    curl_off_t microseconds = 0;
    if (curlApi().curl_easy_getinfo(easy, info, &microseconds) != CURLE_OK)
        return -1;
    return qint64(microseconds);
}

// Whole microseconds as milliseconds: a file keeps them exactly, so a test reopened gives
// the very figures it gave when it ran.
double milliseconds(double microseconds)
{
    return std::round(microseconds) / 1000.0;
}

// The round trips of the connection's TLS handshake: 2 before TLS 1.3. Read from OpenSSL, the
// library Debian's libcurl uses, which curl has loaded already; 1 when it cannot be told.
int tlsRoundTrips(CURL* easy)
{
    curl_tlssessioninfo* session = nullptr;
    if (curlApi().curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session
        || session->backend != CURLSSLBACKEND_OPENSSL || !session->internals)
        return 1;
    using Version = int (*)(const void*);
    // libcurl was opened with local symbols: its libssl is found by name, never loaded here.
    static const auto version = [] {
        void* ssl = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_NOLOAD);
        return reinterpret_cast<Version>(::dlsym(ssl ? ssl : RTLD_DEFAULT, "SSL_version"));
    }();
    constexpr int kTls13 = 0x0304;
    return version && version(session->internals) < kTls13 ? 2 : 1;
}

} // namespace

CurlLoad::CurlLoad(const Options& options)
    : m_options(options)
{
    m_wanted = std::clamp(options.connections, 0, 64);
    if (!options.connectTo.isEmpty() && curlApi().isLoaded()) {
        // Every host and port of the addresses, to the endpoint on the same port.
        const QByteArray rule = "::" + options.connectTo.toLatin1() + ':';
        m_connectTo = curlApi().curl_slist_append(nullptr, rule.constData());
    }
    // Without the library there is no multi handle, and the run says so.
    m_multi = curlApi().isLoaded() ? curlApi().curl_multi_init() : nullptr;
    m_thread = std::thread([this] { run(); });
}

CurlLoad::~CurlLoad()
{
    join();
    if (m_multi)
        curlApi().curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    if (m_connectTo)
        curlApi().curl_slist_free_all(static_cast<curl_slist*>(m_connectTo));
}

void CurlLoad::setProbeRate(double roundsPerSecond)
{
    m_probeRate = std::max(0.0, roundsPerSecond);
    if (m_multi)
        curlApi().curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

std::vector<ProbeTiming> CurlLoad::takeProbes()
{
    const std::lock_guard lock(m_probeMutex);
    std::vector<ProbeTiming> probes;
    probes.swap(m_probes);
    return probes;
}

void CurlLoad::common(void* handle) const
{
    auto* easy = static_cast<CURL*>(handle);
    // Only http and https, also after a redirect.
    curlApi().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curlApi().curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curlApi().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curlApi().curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curlApi().curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    if (m_connectTo)
        curlApi().curl_easy_setopt(easy, CURLOPT_CONNECT_TO, m_connectTo);
    if (!m_options.caFile.isEmpty()) {
        const QByteArray file = m_options.caFile.toLocal8Bit();
        curlApi().curl_easy_setopt(easy, CURLOPT_CAINFO, file.constData()); // curl copies it
    }
}

size_t CurlLoad::probeReceived(char*, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<Transfer*>(transfer);
    // Arrived, so counted, also when it is more than a small object and the probe ends here.
    t->owner->m_probeBytes.fetch_add(qint64(size * count), std::memory_order_relaxed);
    t->bodyBytes += qint64(size * count);
    if (t->bodyBytes > kMaxProbeBodyBytes)
        return CURL_WRITEFUNC_ERROR;
    return size * count;
}

size_t CurlLoad::probeHeader(char*, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<Transfer*>(transfer);
    t->owner->m_probeBytes.fetch_add(qint64(size * count), std::memory_order_relaxed);
    t->headerBytes += qint64(size * count);
    if (t->headerBytes > kMaxProbeHeaderBytes)
        return 0; // curl ends the transfer: an answer of endless headers is none
    // The session is there while the answer comes; a foreign probe's closes right after.
    if (!t->tlsChecked) {
        t->tlsChecked = true;
        t->tlsRoundTrips = tlsRoundTrips(t->easy);
    }
    return size * count;
}

void CurlLoad::setConnections(int connections)
{
    m_wanted = connections;
    if (m_multi)
        curlApi().curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void CurlLoad::join()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void CurlLoad::stop()
{
    m_stop = true;
    if (m_multi)
        curlApi().curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

QString CurlLoad::error() const
{
    const std::lock_guard lock(m_errorMutex);
    return m_error;
}

void CurlLoad::fail(const QString& message)
{
    const std::lock_guard lock(m_errorMutex);
    m_error = message;
}

qint64 CurlLoad::budgetLeft()
{
    if (m_options.budgetBytes <= 0)
        return std::numeric_limits<qint64>::max();
    // The probes' bytes count against it as the load's do.
    const qint64 left = m_options.budgetBytes - m_bytes.load(std::memory_order_relaxed)
                        - m_probeBytes.load(std::memory_order_relaxed);
    if (left > 0)
        return left;
    m_budgetReached = true;
    return 0;
}

size_t CurlLoad::received(char*, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<Transfer*>(transfer);
    CurlLoad* owner = t->owner;
    const size_t bytes = size * count;
    if (owner->m_options.upload)
        return bytes; // the server's short answer to a POST is no part of the load
    // These have crossed the line already: they count, even beyond the budget.
    t->moved += qint64(bytes);
    owner->m_bytes.fetch_add(qint64(bytes), std::memory_order_relaxed);
    if (owner->m_options.budgetBytes > 0 && owner->budgetLeft() == 0)
        return CURL_WRITEFUNC_ERROR; // one curl call may read many megabytes: stop it here
    return bytes;
}

size_t CurlLoad::supply(char* buffer, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<Transfer*>(transfer);
    CurlLoad* owner = t->owner;
    const qint64 left = owner->budgetLeft();
    if (left == 0)
        return CURL_READFUNC_PAUSE; // what curl holds already still goes out (see drain)
    const auto& block = uploadBlock();
    const size_t wanted =
        size_t(std::min({qint64(size * count), kUploadRequestBytes - t->sent, left}));
    size_t written = 0;
    while (written < wanted) {
        const size_t piece = std::min(wanted - written, block.size());
        std::memcpy(buffer + written, block.data(), piece);
        written += piece;
    }
    t->sent += qint64(written);
    t->moved += qint64(written);
    owner->m_bytes.fetch_add(qint64(written), std::memory_order_relaxed);
    return written;
}

int CurlLoad::socketOptions(void* owner, long socket, int)
{
    static_cast<CurlLoad*>(owner)->m_sockets.insert(socket);
    // A closed load connection must end at once: by default the system would go on sending
    // what its buffer holds, megabytes that keep a slow link's queue full after the phase.
    const linger abortive{1, 0};
    ::setsockopt(int(socket), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
#if defined(TCP_NOTSENT_LOWAT)
    // Little unsent data waits in the system's buffer: a self probe sent on this connection
    // queues behind what is in flight, not behind megabytes that have not left yet (the
    // draft's advice for clients). The throughput is not held back: what is in flight is not
    // counted.
    const int lowWater = kNotSentBytes;
    ::setsockopt(int(socket), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowWater, sizeof lowWater);
#endif
    return CURL_SOCKOPT_OK;
}

int CurlLoad::closeSocket(void* owner, long socket)
{
    auto* load = static_cast<CurlLoad*>(owner);
    load->m_sockets.erase(socket);
#if defined(SIOCOUTQ)
    // Closed abortively: what the server has not acknowledged yet never reaches it.
    int queued = 0;
    if (load->m_options.upload && ::ioctl(int(socket), SIOCOUTQ, &queued) == 0 && queued > 0)
        load->m_discarded += queued;
#endif
    return ::close(int(socket));
}

// The load's requests: as many as the owner wants, each started again when it ends, and the
// count of the bytes that crossed the line.
class CurlLoad::LoadRequests {
public:
    LoadRequests(CurlLoad& owner, CURLM* multi)
        : m_owner(owner)
        , m_multi(multi)
        , m_url(owner.m_options.url.toEncoded())
    {
    }

    ~LoadRequests()
    {
        for (const auto& t : m_transfers)
            curlApi().curl_multi_remove_handle(m_multi, t->easy);
    }

    LoadRequests(const LoadRequests&) = delete;
    LoadRequests& operator=(const LoadRequests&) = delete;

    int size() const { return int(m_transfers.size()); }

    // Starts requests until there are as many as wanted (fewer are never ended here).
    void fill(int wanted)
    {
        while (size() < wanted) {
            auto t = std::make_unique<Transfer>();
            t->owner = &m_owner;
            begin(*t);
            m_transfers.push_back(std::move(t));
        }
    }

    // A request that ended: counted as a failure or not, and started again. False when the
    // budget ended it: no more messages are read then.
    bool ended(Transfer& t, CURLcode code)
    {
        const Options& options = m_owner.m_options;
        if (options.upload) {
            // What curl still held of this request is never sent.
            m_owner.m_discarded += heldByCurl(t);
        }
        if (m_owner.m_budgetReached)
            return false; // this transfer was ended for the budget, not by the server
        // A refused upload (an HTTP error, a broken connection) is a failure however much
        // was sent: the server did not take it. A download that broke after it brought
        // data did serve the load.
        if (code != CURLE_OK && (options.upload || t.moved == 0)) {
            ++m_failuresInARow;
            m_owner.fail(QStringLiteral("%1: %2").arg(
                options.url.toDisplayString(),
                QString::fromUtf8(curlApi().curl_easy_strerror(code))));
        } else {
            m_failuresInARow = 0;
        }
        begin(t);
        return true;
    }

    int failuresInARow() const { return m_failuresInARow; }

    // The server will not serve the load: every request failed a few times in a row.
    bool refused() const { return m_failuresInARow >= kFailuresInARow * std::max(1, size()); }

    // Upload bytes handed to curl that it has not handed to the system yet.
    qint64 heldByCurl() const
    {
        qint64 held = 0;
        for (const auto& t : m_transfers)
            held += heldByCurl(*t);
        return held;
    }

    // Publishes moved(): the bytes handed over less those the server has not acknowledged,
    // still in curl's upload buffer or in the system's send buffer, and less those thrown
    // away unsent with their transfer or connection.
    void countMoved()
    {
        qint64 unsent = 0;
#if defined(SIOCOUTQ)
        if (m_owner.m_options.upload) {
            unsent += heldByCurl();
            for (const long socket : m_owner.m_sockets) {
                int queued = 0;
                if (::ioctl(int(socket), SIOCOUTQ, &queued) == 0 && queued > 0)
                    unsent += queued;
            }
        }
#endif
        // Acknowledged bytes only grow; a count taken while a connection closes may not.
        const qint64 moved = m_owner.m_bytes.load() - m_owner.m_discarded - unsent;
        if (moved > m_owner.m_moved.load())
            m_owner.m_moved = moved;
    }

private:
    static qint64 heldByCurl(const Transfer& t)
    {
        curl_off_t written = 0;
        if (curlApi().curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &written) != CURLE_OK)
            return 0;
        return std::max<qint64>(0, t.sent - qint64(written));
    }

    // (Re)starts a request on its handle.
    void begin(Transfer& t)
    {
        t.moved = 0;
        t.sent = 0;
        if (t.easy) {
            curlApi().curl_multi_remove_handle(m_multi, t.easy);
            curlApi().curl_easy_reset(t.easy); // keeps the connection for the next request
        } else {
            t.easy = curlApi().curl_easy_init();
        }
        CURL* easy = t.easy;
        curlApi().curl_easy_setopt(easy, CURLOPT_URL, m_url.constData());
        m_owner.common(easy);
        curlApi().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curlApi().curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curlApi().curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferBytes);
        // Each load request on a connection of its own, also over HTTP/2, where curl would
        // otherwise put them all on one; a self probe then shares one of them.
        curlApi().curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curlApi().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlLoad::received);
        curlApi().curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        // Each transfer its own connection: parallel connections are the point.
        curlApi().curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 0L);
        curlApi().curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &CurlLoad::socketOptions);
        curlApi().curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &m_owner);
        curlApi().curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlLoad::closeSocket);
        curlApi().curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &m_owner);
        if (m_owner.m_options.upload) {
            curlApi().curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curlApi().curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CurlLoad::supply);
            curlApi().curl_easy_setopt(easy, CURLOPT_READDATA, &t);
            curlApi().curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                       curl_off_t(kUploadRequestBytes));
            curlApi().curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
            curlApi().curl_slist_free_all(t.headers);
            t.headers =
                curlApi().curl_slist_append(nullptr, "Content-Type: application/octet-stream");
            // No waiting for "100 Continue" before every request.
            t.headers = curlApi().curl_slist_append(t.headers, "Expect:");
            curlApi().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
        }
        curlApi().curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
        curlApi().curl_multi_add_handle(m_multi, easy);
    }

    CurlLoad& m_owner;
    CURLM* m_multi;
    const QByteArray m_url;
    std::vector<std::unique_ptr<Transfer>> m_transfers;
    int m_failuresInARow = 0;
};

// Probes: a GET of the small object on a new connection ("foreign") and one beside the load
// ("self"), a round of both at the rate the owner sets.
class CurlLoad::ProbeRounds {
public:
    ProbeRounds(CurlLoad& owner, CURLM* multi)
        : m_owner(owner)
        , m_multi(multi)
        , m_url(owner.m_options.probeUrl.toEncoded())
    {
    }

    ~ProbeRounds()
    {
        for (const auto& t : m_waiting)
            curlApi().curl_multi_remove_handle(m_multi, t->easy);
    }

    ProbeRounds(const ProbeRounds&) = delete;
    ProbeRounds& operator=(const ProbeRounds&) = delete;

    // Whether rounds are asked for at this rate, and there is an object to fetch.
    bool wanted(double rate) const { return rate > 0 && !m_url.isEmpty(); }

    // Starts a round when one is due at this rate and the budget allows it.
    void startDue(double rate)
    {
        const auto now = Clock::now();
        if (!wanted(rate) || now < nextRound(rate) || m_owner.budgetLeft() <= 0)
            return;
        if (int(m_waiting.size()) + 2 <= kMaxProbesInFlight) {
            start(ProbeTiming::Kind::Foreign);
            start(ProbeTiming::Kind::Self);
        }
        // Evenly spaced: a round a little late keeps the rounds' times; one late by a
        // period or more (the first, or after a pause) starts them anew, with no burst.
        const auto due = nextRound(rate);
        m_lastRound = m_lastRound && now - due < due - *m_lastRound ? due : now;
    }

    // How long the worker may wait for the next round at this rate, at most limitMs.
    int waitMs(double rate, int limitMs) const
    {
        if (!wanted(rate))
            return limitMs;
        const auto untilRound =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextRound(rate) - Clock::now());
        return int(std::clamp<qint64>(untilRound.count(), 0, limitMs));
    }

    // Probes still waiting are given up: their time so far is no answer, and they count
    // as unanswered (a phase whose load connections never answered must not read as quick).
    void giveUp()
    {
        for (const auto& t : m_waiting) {
            curlApi().curl_multi_remove_handle(m_multi, t->easy);
            ProbeTiming probe;
            probe.kind = t->kind;
            probe.startMs = t->startMs;
            probe.httpMs = -1;
            m_owner.record(probe);
        }
        m_waiting.clear();
    }

    // A probe that ended: its timing recorded, its handle gone.
    void ended(Transfer& t, CURLcode code)
    {
        answered(t, code);
        curlApi().curl_multi_remove_handle(m_multi, t.easy);
        std::erase_if(m_waiting, [&t](const auto& p) { return p.get() == &t; });
    }

private:
    using Clock = std::chrono::steady_clock;

    // When the next round is due: at once before the first; else one period after the last
    // at the rate asked now, so a rate that rises (the capacity measured in a phase's first
    // second may be a fraction of the line's) brings it forward.
    Clock::time_point nextRound(double rate) const
    {
        if (!m_lastRound)
            return Clock::time_point{};
        return *m_lastRound + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(1.0 / rate));
    }

    void start(ProbeTiming::Kind kind)
    {
        auto t = std::make_unique<Transfer>();
        t->owner = &m_owner;
        t->probe = true;
        t->kind = kind;
        t->startMs = monotonicMs();
        t->easy = curlApi().curl_easy_init();
        if (!t->easy)
            return;
        CURL* easy = t->easy;
        curlApi().curl_easy_setopt(easy, CURLOPT_URL, m_url.constData());
        m_owner.common(easy);
        curlApi().curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kProbeTimeoutMs);
        curlApi().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlLoad::probeReceived);
        curlApi().curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        curlApi().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlLoad::probeHeader);
        curlApi().curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
        if (kind == ProbeTiming::Kind::Foreign) {
            curlApi().curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curlApi().curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        } else {
            // Onto a load connection when the server multiplexes (HTTP/2).
            curlApi().curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
        }
        curlApi().curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
        curlApi().curl_multi_add_handle(m_multi, easy);
        m_waiting.push_back(std::move(t));
    }

    void answered(const Transfer& t, CURLcode code)
    {
        ProbeTiming probe;
        probe.kind = t.kind;
        probe.startMs = t.startMs;
        // Answered only by a 2xx that brought the object: a redirect, an empty answer or an
        // error did not fetch it, however quickly it came.
        long status = 0;
        curlApi().curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK || status < 200 || status > 299 || t.bodyBytes == 0) {
            // Unanswered in time, refused, or answered with something else: counted, with
            // no time.
            probe.httpMs = -1;
            m_owner.record(probe);
            return;
        }
        const qint64 total = infoMicroseconds(t.easy, CURLINFO_TOTAL_TIME_T);
        if (t.kind == ProbeTiming::Kind::Self) {
            probe.httpMs = milliseconds(double(total));
            long connects = 0;
            long version = 0;
            curlApi().curl_easy_getinfo(t.easy, CURLINFO_NUM_CONNECTS, &connects);
            curlApi().curl_easy_getinfo(t.easy, CURLINFO_HTTP_VERSION, &version);
            probe.onLoadConnection =
                connects == 0 && version >= CURL_HTTP_VERSION_2_0 && m_owner.m_wanted.load() > 0;
        } else {
            const qint64 lookup = infoMicroseconds(t.easy, CURLINFO_NAMELOOKUP_TIME_T);
            const qint64 connect = infoMicroseconds(t.easy, CURLINFO_CONNECT_TIME_T);
            const qint64 secured = infoMicroseconds(t.easy, CURLINFO_APPCONNECT_TIME_T);
            const qint64 ready = infoMicroseconds(t.easy, CURLINFO_PRETRANSFER_TIME_T);
            if (connect < 0 || ready < 0 || total < ready)
                return; // times curl could not give: no figure rather than a wrong one
            probe.tcpMs = milliseconds(double(connect - std::max<qint64>(lookup, 0)));
            if (secured > 0)
                probe.tlsMs = milliseconds(double(secured - connect) / t.tlsRoundTrips);
            probe.httpMs = milliseconds(double(total - ready));
        }
        if (probe.httpMs < 0 || probe.tcpMs < -1)
            return;
        m_owner.record(probe);
    }

    CurlLoad& m_owner;
    CURLM* m_multi;
    const QByteArray m_url;
    std::vector<std::unique_ptr<Transfer>> m_waiting; // for their answers
    // When the last round was due; none yet.
    std::optional<Clock::time_point> m_lastRound;
};

void CurlLoad::record(const ProbeTiming& probe)
{
    const std::lock_guard lock(m_probeMutex);
    m_probes.push_back(probe);
}

CurlLoad::Transfer* CurlLoad::doneTransfer(void* message)
{
    const auto* done = static_cast<const CURLMsg*>(message);
    if (done->msg != CURLMSG_DONE)
        return nullptr;
    Transfer* t = nullptr;
    curlApi().curl_easy_getinfo(done->easy_handle, CURLINFO_PRIVATE, &t);
    return t;
}

void CurlLoad::run()
{
    auto* multi = static_cast<CURLM*>(m_multi);
    if (!multi) {
        fail(curlApi().isLoaded()
                 ? QStringLiteral("libcurl could not be set up")
                 : QStringLiteral("libcurl could not be opened: ") + curlApi().errorString());
        m_end = End::Failed;
        return;
    }
    {
        LoadRequests load(*this, multi);
        ProbeRounds probes(*this, multi);
        transfer(load, probes);
        // An upload's budget is handed to curl before it is sent: with today's curl the whole
        // of a small budget can sit in its upload buffers when it is reached. Let that go out
        // (nothing more is taken) before the connections close, or a small budget would
        // measure nothing.
        if (m_options.upload && m_end == End::BudgetReached)
            drain(load, probes);
        load.countMoved(); // what is still unsent is thrown away with the connections
        probes.giveUp();
    } // the load's connections close here
    m_connections = 0;
    if (m_end == End::Running)
        m_end = End::Stopped;
}

void CurlLoad::transfer(LoadRequests& load, ProbeRounds& probes)
{
    auto* multi = static_cast<CURLM*>(m_multi);
    auto lastCount = std::chrono::steady_clock::now();
    while (!m_stop) {
        probes.startDue(m_probeRate.load());
        load.fill(m_wanted.load());
        m_connections = load.size();

        int running = 0;
        curlApi().curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curlApi().curl_multi_info_read(multi, &queued)) {
            Transfer* t = doneTransfer(message);
            if (!t)
                continue;
            if (t->probe)
                probes.ended(*t, message->data.result);
            else if (!load.ended(*t, message->data.result))
                break;
        }
        if (m_budgetReached || budgetLeft() == 0) {
            m_end = End::BudgetReached;
            return;
        }
        if (load.refused()) {
            m_end = End::Failed;
            return;
        }
        if (const auto counted = std::chrono::steady_clock::now();
            counted - lastCount >= kUnsentPeriod) {
            load.countMoved();
            lastCount = counted;
        }
        if (load.failuresInARow() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs)); // no busy retry
        const int waitMs = probes.waitMs(m_probeRate.load(), kPollMs);
        curlApi().curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
}

void CurlLoad::drain(LoadRequests& load, ProbeRounds& probes)
{
    auto* multi = static_cast<CURLM*>(m_multi);
    const auto until = std::chrono::steady_clock::now() + kDrainTime;
    while (!m_stop && std::chrono::steady_clock::now() < until) {
        int running = 0;
        curlApi().curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curlApi().curl_multi_info_read(multi, &queued)) {
            // A load request that ended keeps what it sent.
            if (Transfer* t = doneTransfer(message); t && t->probe)
                probes.ended(*t, message->data.result);
        }
        if (load.heldByCurl() == 0 || running == 0)
            return;
        curlApi().curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
}

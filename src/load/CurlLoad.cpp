#include "load/CurlLoad.h"

#include <curl/curl.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Large reads and writes keep the worker's share of the processor small at high rates.
constexpr long kBufferBytes = 512 * 1024;
constexpr long kConnectTimeoutSeconds = 10;
constexpr int kPollMs = 100;
// A transfer that fails this many times in a row, with nothing moved in between, means
// the server will not serve the load.
constexpr int kFailuresInARow = 3;
// How often the bytes still in the send buffers are counted.
constexpr auto kUnsentPeriod = std::chrono::milliseconds(50);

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

void initCurlOnce()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

} // namespace

struct CurlLoad::Transfer {
    CurlLoad* owner = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    qint64 moved = 0; // by this request
    qint64 sent = 0;  // upload: bytes handed to curl in this request

    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

CurlLoad::CurlLoad(const Options& options)
    : m_options(options)
{
    initCurlOnce();
    m_wanted = std::clamp(options.connections, 1, 64);
    m_multi = curl_multi_init();
    m_thread = std::thread([this] { run(); });
}

CurlLoad::~CurlLoad()
{
    join();
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

void CurlLoad::setConnections(int connections)
{
    m_wanted = connections;
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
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
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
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

size_t CurlLoad::received(char*, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<Transfer*>(transfer);
    const size_t bytes = size * count;
    t->moved += qint64(bytes);
    t->owner->m_bytes.fetch_add(qint64(bytes), std::memory_order_relaxed);
    return bytes;
}

size_t CurlLoad::supply(char* buffer, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<Transfer*>(transfer);
    const auto& block = uploadBlock();
    size_t wanted = std::min<qint64>(qint64(size * count), kUploadRequestBytes - t->sent);
    size_t written = 0;
    while (written < wanted) {
        const size_t piece = std::min(wanted - written, block.size());
        std::memcpy(buffer + written, block.data(), piece);
        written += piece;
    }
    t->sent += qint64(written);
    t->moved += qint64(written);
    t->owner->m_bytes.fetch_add(qint64(written), std::memory_order_relaxed);
    return written;
}

int CurlLoad::socketOptions(void* owner, long socket, int)
{
    static_cast<CurlLoad*>(owner)->m_sockets.insert(socket);
    // A closed load connection must end at once: by default the system would go on sending
    // what its buffer holds, megabytes that keep a slow link's queue full after the phase.
    const linger abortive{1, 0};
    ::setsockopt(int(socket), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    return CURL_SOCKOPT_OK;
}

int CurlLoad::closeSocket(void* owner, long socket)
{
    static_cast<CurlLoad*>(owner)->m_sockets.erase(socket);
    return ::close(int(socket));
}

void CurlLoad::run()
{
    auto* multi = static_cast<CURLM*>(m_multi);
    if (!multi) {
        fail(QStringLiteral("libcurl could not be set up"));
        m_end = End::Failed;
        return;
    }
    const QByteArray url = m_options.url.toEncoded();
    std::vector<std::unique_ptr<Transfer>> transfers;

    const auto begin = [&](Transfer& t) {
        t.moved = 0;
        t.sent = 0;
        if (t.easy) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_reset(t.easy); // keeps the connection for the next request
        } else {
            t.easy = curl_easy_init();
        }
        CURL* easy = t.easy;
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        // Only http and https, also after a redirect.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlLoad::received);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        // Each transfer its own connection: parallel connections are the point.
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 0L);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &CurlLoad::socketOptions);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlLoad::closeSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
        if (m_options.upload) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CurlLoad::supply);
            curl_easy_setopt(easy, CURLOPT_READDATA, &t);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(kUploadRequestBytes));
            curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kBufferBytes);
            curl_slist_free_all(t.headers);
            t.headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
            // No waiting for "100 Continue" before every request.
            t.headers = curl_slist_append(t.headers, "Expect:");
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
        }
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
        curl_multi_add_handle(multi, easy);
    };

    // Bytes handed to curl but not yet acknowledged by the server: still in curl's upload
    // buffer, or in the system's send buffer.
    const auto countUnsent = [&] {
#if defined(SIOCOUTQ)
        if (!m_options.upload)
            return;
        qint64 unsent = 0;
        for (const auto& t : transfers) {
            curl_off_t written = 0;
            if (curl_easy_getinfo(t->easy, CURLINFO_SIZE_UPLOAD_T, &written) == CURLE_OK)
                unsent += std::max<qint64>(0, t->sent - qint64(written));
        }
        for (const long socket : m_sockets) {
            int queued = 0;
            if (::ioctl(int(socket), SIOCOUTQ, &queued) == 0 && queued > 0)
                unsent += queued;
        }
        m_unacknowledged = unsent;
#endif
    };
    auto lastCount = std::chrono::steady_clock::now();

    int failuresInARow = 0;
    while (!m_stop) {
        const int wanted = m_wanted.load();
        while (int(transfers.size()) < wanted) {
            auto t = std::make_unique<Transfer>();
            t->owner = this;
            begin(*t);
            transfers.push_back(std::move(t));
        }
        m_connections = int(transfers.size());

        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            const CURLcode code = message->data.result;
            if (code != CURLE_OK && t->moved == 0) {
                ++failuresInARow;
                fail(QStringLiteral("%1: %2").arg(m_options.url.toDisplayString(),
                                                  QString::fromUtf8(curl_easy_strerror(code))));
            } else {
                failuresInARow = 0;
            }
            if (t)
                begin(*t);
        }
        if (failuresInARow >= kFailuresInARow * std::max(1, int(transfers.size()))) {
            m_end = End::Failed;
            break;
        }
        if (m_options.budgetBytes > 0 && m_bytes.load() >= m_options.budgetBytes) {
            m_end = End::BudgetReached;
            break;
        }
        if (const auto now = std::chrono::steady_clock::now(); now - lastCount >= kUnsentPeriod) {
            countUnsent();
            lastCount = now;
        }
        if (failuresInARow > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs)); // no busy retry
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    countUnsent(); // what is still unsent is thrown away with the connections
    for (const auto& t : transfers)
        curl_multi_remove_handle(multi, t->easy);
    transfers.clear();
    m_connections = 0;
    if (m_end == End::Running)
        m_end = End::Stopped;
}

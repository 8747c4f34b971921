#include "load/CurlFetch.h"

#include "load/LibCurl.h"
#include "load/NqConfig.h"

#include <atomic>
#include <thread>

struct CurlFetch::Job {
    std::thread thread;
    std::atomic<bool> aborted{false};
    QByteArray body;
    qsizetype maxBytes = 0;
    bool tooLarge = false;
};

namespace {

size_t keep(char* data, size_t size, size_t count, void* job)
{
    auto* j = static_cast<CurlFetch::Job*>(job);
    const size_t bytes = size * count;
    if (j->body.size() + qsizetype(bytes) > j->maxBytes) {
        j->tooLarge = true;
        return 0; // ends the transfer
    }
    j->body.append(data, qsizetype(bytes));
    return bytes;
}

int keepGoing(void* job, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CurlFetch::Job*>(job)->aborted.load() ? 1 : 0;
}

} // namespace

CurlFetch::CurlFetch(QObject* parent)
    : QObject(parent)
{
}

CurlFetch::~CurlFetch()
{
    abort();
}

void CurlFetch::abort()
{
    if (!m_job)
        return;
    m_job->aborted = true;
    if (m_job->thread.joinable())
        m_job->thread.join();
    m_job.reset();
}

void CurlFetch::fetch(const QUrl& url, qsizetype maxBytes, const QString& caFile)
{
    abort();
    if (!NqConfig::isLoadAddress(url)) {
        QMetaObject::invokeMethod(
            this,
            [this, url] {
                Q_EMIT fetched({}, url.toDisplayString() +
                                       QStringLiteral(" is not an http or https address"));
            },
            Qt::QueuedConnection);
        return;
    }
    auto job = std::make_shared<Job>();
    job->maxBytes = maxBytes;
    m_job = job;
    const QByteArray address = url.toEncoded();
    const QString shown = url.toDisplayString();
    const QByteArray certificates = caFile.toLocal8Bit();
    // The destructor joins the thread first, so this outlives anything the thread posts;
    // an event posted to an object that is then deleted is dropped.
    CurlFetch* const self = this;
    job->thread = std::thread([job, address, shown, certificates, self] {
        QString error;
        CURL* easy = nullptr;
        if (!curlApi().isLoaded())
            error = QStringLiteral("libcurl could not be opened: ") + curlApi().errorString();
        else if (!(easy = curlApi().curl_easy_init())) {
            error = QStringLiteral("libcurl could not be set up");
        } else {
            char message[CURL_ERROR_SIZE] = {};
            curlApi().curl_easy_setopt(easy, CURLOPT_URL, address.constData());
            curlApi().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
            curlApi().curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curlApi().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            curlApi().curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
            curlApi().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curlApi().curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
            curlApi().curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(kTimeoutMs));
            curlApi().curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, message);
            curlApi().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep);
            curlApi().curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
            curlApi().curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            curlApi().curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &keepGoing);
            curlApi().curl_easy_setopt(easy, CURLOPT_XFERINFODATA, job.get());
            if (!certificates.isEmpty())
                curlApi().curl_easy_setopt(easy, CURLOPT_CAINFO, certificates.constData());
            const CURLcode code = curlApi().curl_easy_perform(easy);
            if (job->tooLarge) {
                error = QStringLiteral("%1: the document is larger than %2 bytes")
                            .arg(shown)
                            .arg(job->maxBytes);
            } else if (code != CURLE_OK) {
                const QString reason = message[0]
                                           ? QString::fromUtf8(message).trimmed()
                                           : QString::fromUtf8(curlApi().curl_easy_strerror(code));
                error = shown + QStringLiteral(": ") + reason;
            }
            curlApi().curl_easy_cleanup(easy);
        }
        if (job->aborted)
            return;
        const QByteArray body = error.isEmpty() ? job->body : QByteArray();
        QMetaObject::invokeMethod(
            self, [self, body, error] { Q_EMIT self->fetched(body, error); }, Qt::QueuedConnection);
    });
}

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

// One small GET on a worker thread (the server's configuration document), reported by
// fetched() on the thread that made this object. At most maxBytes are kept; a larger body
// is an error, as is any answer other than 2xx.
class CurlFetch : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 15000;

    explicit CurlFetch(QObject* parent = nullptr);
    // Waits for a fetch still going (bounded by its time-out, cut short by abort).
    ~CurlFetch() override;

    CurlFetch(const CurlFetch&) = delete;
    CurlFetch& operator=(const CurlFetch&) = delete;

    // caFile: the certificates to trust instead of the system's (empty: the system's).
    void fetch(const QUrl& url, qsizetype maxBytes, const QString& caFile = {});
    // Ends a fetch still going; fetched() does not come for it.
    void abort();

    // What the worker thread and this object share.
    struct Job;

Q_SIGNALS:
    // error is empty on success.
    void fetched(const QByteArray& body, const QString& error);

private:
    std::shared_ptr<Job> m_job;
};

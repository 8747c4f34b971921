// libcurl is opened when a test under load (or a look at its server) begins, not before: a
// window that never runs one keeps its TLS stack out of memory. Without the library, the
// test fails with the reason instead of crashing.

#include "load/CurlFetch.h"
#include "load/LibCurl.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// Whether libcurl is mapped into this process. The test executable does not link it, so only
// code that opens it on purpose can bring it in.
bool libcurlMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    return maps.readAll().contains("/libcurl.so");
}

} // namespace

class TestLibCurlLoading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openedByTheFirstFetchOnly();
    void missingLibraryIsAReason();
};

void TestLibCurlLoading::openedByTheFirstFetchOnly()
{
    QVERIFY(!libcurlMapped());
    QVERIFY(!LibCurl::sharedOpened());
    CurlFetch fetch;
    QVERIFY(!libcurlMapped());

    // A loopback port given up a moment ago: nothing answers, and the fetch says so.
    quint16 port = 0;
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        port = listener.serverPort();
    }
    QSignalSpy fetched(&fetch, &CurlFetch::fetched);
    fetch.fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/nq").arg(port)), 1024);
    QVERIFY(fetched.wait(20000));
    QVERIFY(!fetched.first().at(1).toString().isEmpty());
    QVERIFY(LibCurl::sharedOpened());
    QVERIFY(LibCurl::shared().isLoaded());
    QVERIFY(libcurlMapped());
}

void TestLibCurlLoading::missingLibraryIsAReason()
{
    const LibCurl missing(QStringLiteral("vantrel-no-such-library"), 4);
    QVERIFY(!missing.isLoaded());
    QVERIFY(!missing.errorString().isEmpty());
    QVERIFY(!missing.curl_easy_init);
}

QTEST_GUILESS_MAIN(TestLibCurlLoading)
#include "tst_libcurlloading.moc"

#include "engine/Gateway.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

// A routing tool that hangs, even after printing a usable route, takes the failure path
// once its time-out has passed, and is not left running. The window's side of it (one
// message, then the program ends) is tested with the start-up.
class TestRoutingHang : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void hangingToolTakesTheFailurePath_data();
    void hangingToolTakesTheFailurePath();

private:
    QList<qint64> toolPids() const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

constexpr int kTimeoutMs = 400;

bool isAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

void touch(const QString& path, const QByteArray& bytes = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

void TestRoutingHang::initTestCase()
{
    qputenv("VANTREL_SHARED_SUPPORT", VANTREL_TEST_SUPPORT);
    qputenv("PATH", QByteArray(VANTREL_HARDENING_SUPPORT ":" VANTREL_TEST_SUPPORT ":") + qgetenv("PATH"));
}

void TestRoutingHang::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("FAKEIP_DIR", QFile::encodeName(m_dir->path()));
}

QList<qint64> TestRoutingHang::toolPids() const
{
    QList<qint64> pids;
    QFile f(m_dir->filePath(QStringLiteral("ip.pid")));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                pids.append(line.toLongLong());
    }
    return pids;
}

void TestRoutingHang::hangingToolTakesTheFailurePath_data()
{
    QTest::addColumn<QString>("hangFile");
    QTest::addColumn<QByteArray>("route");
    QTest::newRow("hangs silently") << "hang" << QByteArray();
    QTest::newRow("prints a route, then hangs")
        << "hang-after-route" << QByteArray("default via 192.0.2.1 dev eth0 proto dhcp\n");
}

void TestRoutingHang::hangingToolTakesTheFailurePath()
{
    QFETCH(QString, hangFile);
    QFETCH(QByteArray, route);
    touch(m_dir->filePath(QStringLiteral("route.txt")), route);
    touch(m_dir->filePath(hangFile));

    QElapsedTimer clock;
    clock.start();
    const auto gateway = Gateway::lookup(kTimeoutMs);
    const qint64 elapsed = clock.elapsed();

    QVERIFY(!gateway.has_value());
    // At most the IPv4 and the IPv6 attempt, each bounded by the time-out and a reaping
    // wait; never waiting for the tool to end by itself.
    QVERIFY2(elapsed < 2 * (kTimeoutMs + 1000) + 2000, qPrintable(QString::number(elapsed)));
    const QList<qint64> pids = toolPids();
    QVERIFY(!pids.isEmpty());
    for (const qint64 pid : pids)
        QVERIFY2(!isAlive(pid), "a hung routing tool was left running");
}

QTEST_GUILESS_MAIN(TestRoutingHang)
#include "tst_routinghang.moc"

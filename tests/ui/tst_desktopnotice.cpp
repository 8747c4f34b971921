// The desktop notice of a lasting episode: on a session bus of the test's own, a stand-in
// notification service receives it with its title and body; without a bus, or with a bus
// but no such service, nothing is sent and nothing waits.

#include "ui/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers Notify as a desktop's service would, and keeps what it was told.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;
    QStringList bodies;
    QString appName;

public Q_SLOTS:
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int)
    {
        appName = app;
        summaries.append(summary);
        bodies.append(body);
        return uint(summaries.size());
    }
};

} // namespace

class TestDesktopNotice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("no dbus-daemon: the notice needs a session bus to be tried on");
        QVERIFY(m_dir.isValid());
        const QString address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                             QStringLiteral("--address=") + address});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("bus"))));
        // The program's session bus is this one, never the desktop's of whoever runs the tests.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase()
    {
        m_bus.kill();
        m_bus.waitForFinished();
    }

    void nothingWithoutAService()
    {
        QVERIFY(!DesktopNotice::available());
        QVERIFY(!DesktopNotice::show(QStringLiteral("Vantrel: Remote loss"), QStringLiteral("x")));
    }

    void theServiceIsTold()
    {
        // The stand-in on a connection of its own, as another program on the bus.
        QDBusConnection service = QDBusConnection::connectToBus(
            QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("service"));
        QVERIFY(service.isConnected());
        FakeNotifications fake;
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

        QVERIFY(DesktopNotice::available());
        QVERIFY(DesktopNotice::show(QStringLiteral("Vantrel: Remote loss"),
                                    QStringLiteral("Beyond the router: 4% lost.")));
        QTRY_COMPARE(fake.summaries, QStringList{QStringLiteral("Vantrel: Remote loss")});
        QCOMPARE(fake.bodies, QStringList{QStringLiteral("Beyond the router: 4% lost.")});
        QCOMPARE(fake.appName, QStringLiteral("Vantrel"));
        service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
};

QTEST_GUILESS_MAIN(TestDesktopNotice)
#include "tst_desktopnotice.moc"

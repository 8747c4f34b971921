#include "engine/Gateway.h"
#include "engine/LinkContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// How the machine is connected, read from copies of what the system shows.
class TestLinkContext : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wirelessLevels_data();
    void wirelessLevels();
    void iwLink();
    void defaultRouteDevice();
    void readsWiredAndWiFi_data();
    void readsWiredAndWiFi();
    void describe();
};

namespace {

QString fixture(const char* name)
{
    QFile f(QStringLiteral(VANTREL_CONTEXT_DATA "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", name);
    return QString::fromUtf8(f.readAll());
}

void write(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

} // namespace

void TestLinkContext::wirelessLevels_data()
{
    QTest::addColumn<QString>("iface");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("quality");
    QTest::addColumn<double>("signal");
    QTest::newRow("first card") << "wlp2s0" << true << 54.0 << -56.0;
    QTest::newRow("indented, weak") << "wlan1" << true << 20.0 << -88.0;
    QTest::newRow("level as an unsigned byte") << "wlx0" << true << 40.0 << -56.0;
    QTest::newRow("wired, no line") << "eth0" << false << 0.0 << 0.0;
    QTest::newRow("a prefix is not a match") << "wlp2" << false << 0.0 << 0.0;
}

void TestLinkContext::wirelessLevels()
{
    QFETCH(QString, iface);
    QFETCH(bool, found);
    QFETCH(double, quality);
    QFETCH(double, signal);
    const auto levels = parseProcNetWireless(fixture("proc-net-wireless.txt"), iface);
    QCOMPARE(levels.has_value(), found);
    if (!found)
        return;
    QCOMPARE(levels->linkQuality.value_or(-1), quality);
    QCOMPARE(levels->signalDbm.value_or(0), signal);
}

void TestLinkContext::iwLink()
{
    const IwLink connected = parseIwLink(fixture("iw-link-connected.txt"));
    QCOMPARE(connected.ssid, QStringLiteral("Home Net 5G"));
    QCOMPARE(connected.bitrate, QStringLiteral("650.0 MBit/s"));
    const IwLink idle = parseIwLink(fixture("iw-link-not-connected.txt"));
    QVERIFY(idle.ssid.isEmpty());
    QVERIFY(idle.bitrate.isEmpty());
}

void TestLinkContext::defaultRouteDevice()
{
    QCOMPARE(Gateway::parseDefaultRouteInterface(
                 u"default via 192.168.1.1 dev wlp2s0 proto dhcp metric 600 \n"),
             QStringLiteral("wlp2s0"));
    QCOMPARE(Gateway::parseDefaultRouteInterface(u"10.0.0.0/8 dev eth1\ndefault dev ppp0 scope link \n"),
             QStringLiteral("ppp0"));
    QCOMPARE(Gateway::parseDefaultRouteInterface(u"10.0.0.0/8 dev eth1\n"), QString());
}

void TestLinkContext::readsWiredAndWiFi_data()
{
    QTest::addColumn<QString>("iface");
    QTest::addColumn<bool>("wireless");
    QTest::addColumn<bool>("iwInstalled");
    QTest::addColumn<QString>("described");
    QTest::newRow("wired") << "eth0" << false << true << "wired (eth0)";
    QTest::newRow("Wi-Fi with iw")
        << "wlp2s0" << true << true << "Wi-Fi (wlp2s0, \u201CHome Net 5G\u201D, -56 dBm)";
    QTest::newRow("Wi-Fi without iw") << "wlp2s0" << true << false << "Wi-Fi (wlp2s0, -56 dBm)";
    QTest::newRow("no such interface") << "nothere0" << false << true << "link (nothere0)";
    QTest::newRow("a name that is a path") << "../../etc" << false << true << "";
}

void TestLinkContext::readsWiredAndWiFi()
{
    QFETCH(QString, iface);
    QFETCH(bool, wireless);
    QFETCH(bool, iwInstalled);
    QFETCH(QString, described);

    QTemporaryDir dir;
    const QString sys = dir.filePath(QStringLiteral("sys"));
    const QString proc = dir.filePath(QStringLiteral("proc"));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    for (const char* name : {"eth0", "wlp2s0"})
        QDir().mkpath(sys + QStringLiteral("/class/net/") + QLatin1String(name));
    QDir().mkpath(sys + QStringLiteral("/class/net/wlp2s0/wireless"));
    write(proc + QStringLiteral("/net/wireless"), fixture("proc-net-wireless.txt"));
    QDir().mkpath(bin);
    if (iwInstalled) {
        // A stand-in for iw that prints the captured link of the card it is asked about.
        const QString iw = bin + QStringLiteral("/iw");
        write(iw, QStringLiteral("#!/bin/sh\n[ \"$2\" = wlp2s0 ] && [ \"$3\" = link ] && exec cat '%1'\n"
                                 "echo 'command failed: No such device (-19)' >&2; exit 237\n")
                      .arg(QStringLiteral(VANTREL_CONTEXT_DATA "/iw-link-connected.txt")));
        QFile::setPermissions(iw, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + (iwInstalled ? ":" + path : QByteArray()));
    qputenv("VANTREL_SYSFS_ROOT", sys.toLocal8Bit());
    qputenv("VANTREL_PROCFS_ROOT", proc.toLocal8Bit());
    const LinkContext context = readLinkContext(iface);
    qputenv("PATH", path);
    qunsetenv("VANTREL_SYSFS_ROOT");
    qunsetenv("VANTREL_PROCFS_ROOT");

    QCOMPARE(context.describe(), described);
    QCOMPARE(context.medium == LinkContext::Medium::WiFi, wireless);
    if (wireless) {
        QCOMPARE(context.signalDbm.value_or(0), -56.0);
        QCOMPARE(context.linkQuality.value_or(0), 54.0);
        QCOMPARE(context.bitrate, iwInstalled ? QStringLiteral("650.0 MBit/s") : QString());
    } else {
        QVERIFY(!context.signalDbm);
        QVERIFY(context.ssid.isEmpty());
    }
}

void TestLinkContext::describe()
{
    LinkContext none;
    QCOMPARE(none.describe(), QString());
    QCOMPARE(LinkContext::mediumFromName(LinkContext::mediumName(LinkContext::Medium::WiFi)),
             LinkContext::Medium::WiFi);
    QCOMPARE(LinkContext::mediumFromName(u"carrier pigeon"), LinkContext::Medium::Unknown);
}

QTEST_GUILESS_MAIN(TestLinkContext)
#include "tst_linkcontext.moc"

#include "engine/Gateway.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString fixture(const QString& name)
{
    QFile file(QStringLiteral(VANTREL_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestGateway : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void routeGetDefault_data();
    void routeGetDefault();
    void ipRouteDefault_data();
    void ipRouteDefault();
    void defaultDevice_data();
    void defaultDevice();
    void lookupThroughTool_data();
    void lookupThroughTool();
    void lookupGivesUpOnHangingTool();
    void lookupWithoutTool();

private:
    void useFakeIp(const QString& route, const QString& route6);
    QTemporaryDir m_dir;
    QByteArray m_path;
};

void TestGateway::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = qgetenv("PATH");
    // The fake ip answers from files in this folder; nothing reaches the real routing table.
    qputenv("PATH", QByteArray(VANTREL_TEST_SUPPORT ":") + m_path);
    qputenv("FAKEIP_DIR", m_dir.path().toLocal8Bit());
}

void TestGateway::routeGetDefault_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("gateway");

    QTest::newRow("plain") << "gateway: 10.0.0.1\n" << true << "10.0.0.1";
    QTest::newRow("macos capture") << fixture("route-get-default-macos.txt") << true << "192.168.1.1";
    QTest::newRow("first of two") << "gateway: 10.0.0.1\ngateway: 10.0.0.2\n" << true << "10.0.0.1";
    QTest::newRow("capitals") << "  GATEWAY: 172.16.0.1\n" << true << "172.16.0.1";
    QTest::newRow("trailing blanks kept") << "gateway: 10.0.0.1  \n" << true << "10.0.0.1  ";
    QTest::newRow("carriage return kept") << "gateway: 10.0.0.1\r\n" << true << "10.0.0.1\r";
    QTest::newRow("tab is the skipped character") << "gateway:\t10.0.0.1\n" << true << "10.0.0.1";
    QTest::newRow("no line feed after it") << "gateway: 10.0.0.1" << true << "10.0.0.1";
    QTest::newRow("nothing after the colon") << "gateway:\n" << true << "";
    QTest::newRow("no route") << fixture("route-get-default-none.txt") << false << "";
    QTest::newRow("empty output") << "" << false << "";
}

void TestGateway::routeGetDefault()
{
    QFETCH(QString, output);
    QFETCH(bool, found);
    QFETCH(QString, gateway);
    const auto result = Gateway::parseRouteGetDefault(output);
    QCOMPARE(result.has_value(), found);
    if (found)
        QCOMPARE(*result, gateway);
}

void TestGateway::ipRouteDefault_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("gateway");

    QTest::newRow("ipv4") << fixture("ip-route-v4.txt") << true << "192.0.2.1";
    QTest::newRow("two defaults: first line decides")
        << fixture("ip-route-two-defaults.txt") << true << "10.20.0.1";
    QTest::newRow("ipv6 link-local gets its scope")
        << fixture("ip-route-v6only-v6.txt") << true << "fe80::1%d0";
    QTest::newRow("multipath: first next hop") << fixture("ip-route-multipath.txt") << true
                                               << "10.20.0.1";
    QTest::newRow("none") << fixture("ip-route-none.txt") << false << "";
    QTest::newRow("desktop dhcp")
        << "default via 192.168.1.1 dev wlp2s0 proto dhcp src 192.168.1.23 metric 600 \n" << true
        << "192.168.1.1";
    QTest::newRow("global ipv6 keeps no scope")
        << "default via 2001:db8::1 dev eth0 metric 1024 pref medium\n" << true << "2001:db8::1";
    QTest::newRow("ipv4 via ipv6 next hop") << "default via inet6 fe80::1 dev eth0 \n" << true
                                            << "fe80::1%eth0";
    QTest::newRow("device route without gateway is skipped")
        << "default dev wg0 scope link \ndefault via 10.1.1.1 dev eth0 \n" << true << "10.1.1.1";
    QTest::newRow("only a device route") << "default dev ppp0 scope link \n" << false << "";
    QTest::newRow("unreachable default") << "unreachable default metric 4278198272 \n" << false
                                         << "";
}

void TestGateway::ipRouteDefault()
{
    QFETCH(QString, output);
    QFETCH(bool, found);
    QFETCH(QString, gateway);
    const auto result = Gateway::parseIpRouteDefault(output);
    QCOMPARE(result.has_value(), found);
    if (found)
        QCOMPARE(*result, gateway);
}

// A default route without a gateway: a point-to-point link, tested remote-only.
void TestGateway::defaultDevice_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("device"); // empty: none

    QTest::newRow("pppoe") << "default dev ppp0 scope link \n" << "ppp0";
    QTest::newRow("wireguard") << "default dev wg0 \n" << "wg0";
    QTest::newRow("mobile modem with metric") << "default dev wwan0 proto static metric 700 \n"
                                              << "wwan0";
    QTest::newRow("a gateway route is not one") << fixture("ip-route-v4.txt") << "";
    QTest::newRow("gateway first, device second")
        << "default via 10.1.1.1 dev eth0 \ndefault dev wg0 scope link \n" << "wg0";
    QTest::newRow("multipath is not one") << fixture("ip-route-multipath.txt") << "";
    QTest::newRow("unreachable default") << "unreachable default metric 4278198272 \n" << "";
    QTest::newRow("nothing") << "" << "";
}

void TestGateway::defaultDevice()
{
    QFETCH(QString, output);
    QFETCH(QString, device);
    const auto result = Gateway::parseIpRouteDefaultDevice(output);
    QCOMPARE(result.value_or(QString()), device);
}

void TestGateway::useFakeIp(const QString& route, const QString& route6)
{
    for (const auto& [name, text] : {std::pair{QStringLiteral("route.txt"), route},
                                     std::pair{QStringLiteral("route6.txt"), route6}}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
}

void TestGateway::lookupThroughTool_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("route6");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("device"); // of the default route that was chosen

    QTest::newRow("ipv4 wins") << fixture("ip-route-v4.txt") << fixture("ip-route-v6only-v6.txt")
                               << true << "192.0.2.1" << "eth0";
    QTest::newRow("ipv6 only") << fixture("ip-route-v6only-v4.txt")
                               << fixture("ip-route-v6only-v6.txt") << true << "fe80::1%d0" << "d0";
    QTest::newRow("no default route") << "" << "" << false << "" << "";
    QTest::newRow("pppoe, no ipv6") << "default dev ppp0 scope link \n" << "" << true << ""
                                    << "ppp0";
    // A gateway over IPv6 is still a router to ping.
    QTest::newRow("pppoe with an ipv6 gateway")
        << "default dev ppp0 scope link \n" << fixture("ip-route-v6only-v6.txt") << true
        << "fe80::1%d0" << "d0";
    QTest::newRow("vpn over ipv6 only") << "" << "default dev wg0 metric 1024 pref medium\n"
                                        << true << "" << "wg0";
}

void TestGateway::lookupThroughTool()
{
    QFETCH(QString, route);
    QFETCH(QString, route6);
    QFETCH(bool, found);
    QFETCH(QString, gateway);
    QFETCH(QString, device);
    useFakeIp(route, route6);
    const auto result = Gateway::lookupRoute();
    QCOMPARE(result.has_value(), found);
    if (found) {
        QCOMPARE(result->gateway, gateway);
        QCOMPARE(result->device, device);
    }
    // The gateway alone, as before: none for a route without one.
    QCOMPARE(Gateway::lookup().value_or(QString()), gateway);
}

void TestGateway::lookupGivesUpOnHangingTool()
{
    QFile hang(m_dir.filePath(QStringLiteral("hang")));
    QVERIFY(hang.open(QIODevice::WriteOnly));
    hang.close();
    QFile::remove(m_dir.filePath(QStringLiteral("calls")));
    const auto result = Gateway::lookup(300);
    QVERIFY(hang.remove());
    QVERIFY(!result.has_value());
    // A hanging tool is not asked a second time (for the IPv6 route).
    QFile calls(m_dir.filePath(QStringLiteral("calls")));
    QVERIFY(calls.open(QIODevice::ReadOnly));
    QCOMPARE(calls.readAll(), QByteArray("route show default\n"));
}

void TestGateway::lookupWithoutTool()
{
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    const auto result = Gateway::lookup();
    qputenv("PATH", QByteArray(VANTREL_TEST_SUPPORT ":") + m_path);
    QVERIFY(!result.has_value());
}

QTEST_GUILESS_MAIN(TestGateway)
#include "tst_gateway.moc"

// The provider's first hop from tracepath's output: captures made with iputils tracepath in
// network namespaces (a plain line, a second private router, a provider numbered from
// 10.0.0.0/8, a provider that sends no time-exceeded answers, no hop answering at all), the
// same captures with hop 2 naming an address no router can answer from, the home's
// addresses, and a tracepath that hangs bounded by the time allowed.

#include "engine/ProviderHop.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString capture(const QString& name)
{
    QFile file(QStringLiteral(VANTREL_TEST_DATA "/tracepath/") + name + QStringLiteral(".txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestProviderHop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captures_data();
    void captures();
    void hopsOfACapture();
    void homeAddresses_data();
    void homeAddresses();
    void possibleHops_data();
    void possibleHops();
    void hangingToolIsBounded();
};

void TestProviderHop::captures_data()
{
    QTest::addColumn<QString>("capture");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("hop"); // empty: none
    QTest::newRow("plain line") << "plain" << "192.168.1.1" << "203.0.113.1";
    // A cable box at 10.0.0.1 in front of a provider numbered from 10/8: another network.
    QTest::newRow("provider in the router's 10/8")
        << "provider-private-10" << "10.0.0.1" << "10.50.0.1";
    // Addresses no router answers from: passed over like a hop that stayed silent.
    QTest::newRow("loopback") << "hop-loopback" << "192.168.1.1" << "";
    QTest::newRow("multicast") << "hop-multicast" << "192.168.1.1" << "203.0.113.1";
    QTest::newRow("broadcast") << "hop-broadcast" << "192.168.1.1" << "203.0.113.1";
    QTest::newRow("unspecified") << "hop-unspecified" << "192.168.1.1" << "203.0.113.1";
    QTest::newRow("malformed") << "hop-malformed" << "192.168.1.1" << "";
    // The machine's own address (here 203.0.113.50, see captures()).
    QTest::newRow("the machine's own") << "hop-own-address" << "192.168.1.1" << "203.0.113.1";
    QTest::newRow("second router at home") << "second-router" << "192.168.2.1" << "203.0.113.1";
    QTest::newRow("provider numbered privately") << "provider-private" << "192.168.2.1" << "10.64.0.1";
    // Only the destination answers beyond the router: it is no hop between.
    QTest::newRow("provider silent") << "provider-silent" << "192.168.1.1" << "";
    QTest::newRow("nothing answers") << "none-answers" << "192.168.1.1" << "";
    QTest::newRow("empty output") << "" << "192.168.1.1" << "";
}

void TestProviderHop::captures()
{
    QFETCH(QString, capture);
    QFETCH(QString, gateway);
    QFETCH(QString, hop);
    const QString output = capture.isEmpty() ? QString() : ::capture(capture);
    QVERIFY(capture.isEmpty() || !output.isEmpty());
    const QStringList own{QStringLiteral("192.168.1.20"), QStringLiteral("203.0.113.50")};
    const std::optional<QString> found = providerHop(parseTracepath(output), gateway, own);
    QCOMPARE(found.value_or(QString()), hop);
}

void TestProviderHop::hopsOfACapture()
{
    // Each distance once, repeated probes folded, the local and summary lines left out.
    QCOMPARE(parseTracepath(capture(QStringLiteral("second-router"))),
             (QList<TraceHop>{{1, QStringLiteral("192.168.2.1"), false},
                              {2, QStringLiteral("192.168.1.1"), false},
                              {3, QStringLiteral("203.0.113.1"), false},
                              {4, QStringLiteral("198.51.100.10"), true}}));
    QCOMPARE(parseTracepath(capture(QStringLiteral("provider-silent"))),
             (QList<TraceHop>{{1, QStringLiteral("192.168.1.1"), false},
                              {2, QString(), false},
                              {3, QStringLiteral("198.51.100.10"), true}}));
    // Not addresses: never taken for a hop.
    QCOMPARE(parseTracepath(u" 2:  -rf/ 1.0ms\n 3:  300.1.2.3 2.0ms\n"), QList<TraceHop>());
    QCOMPARE(parseTracepath(capture(QStringLiteral("hop-malformed"))),
             (QList<TraceHop>{{1, QStringLiteral("192.168.1.1"), false},
                              {4, QStringLiteral("198.51.100.10"), true}}));
}

void TestProviderHop::homeAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("home");
    QTest::newRow("same block as the router") << "192.168.1.254" << "192.168.0.1" << true;
    QTest::newRow("another private block") << "10.1.2.3" << "192.168.0.1" << false;
    // The router's own /16 is the home, in each private block.
    QTest::newRow("router's /16 in 172.16/12") << "172.16.200.1" << "172.16.5.1" << true;
    QTest::newRow("another /16 of 172.16/12") << "172.31.0.1" << "172.16.5.1" << false;
    QTest::newRow("router's /16 in 10/8") << "10.0.1.1" << "10.0.0.1" << true;
    QTest::newRow("another /16 of 10/8") << "10.50.0.1" << "10.0.0.1" << false;
    QTest::newRow("public router, private hop") << "10.0.0.2" << "203.0.113.9" << false;
    QTest::newRow("carrier-grade NAT is the provider's") << "100.64.0.1" << "192.168.0.1" << false;
    QTest::newRow("public") << "203.0.113.1" << "192.168.0.1" << false;
    QTest::newRow("link-local") << "169.254.10.1" << "192.168.0.1" << true;
    QTest::newRow("IPv6 link-local") << "fe80::1" << "fe80::2" << true;
    QTest::newRow("IPv6 unique local") << "fd12:3456::1" << "192.168.0.1" << true;
    QTest::newRow("IPv6 global") << "2001:db8::1" << "fe80::1" << false;
}

void TestProviderHop::homeAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, gateway);
    QFETCH(bool, home);
    QCOMPARE(isHomeAddress(address, gateway), home);
}

void TestProviderHop::possibleHops_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("possible");
    QTest::newRow("public") << "203.0.113.1" << true;
    QTest::newRow("private") << "10.64.0.1" << true;
    QTest::newRow("carrier-grade NAT") << "100.64.0.1" << true;
    QTest::newRow("IPv6 global") << "2001:db8::1" << true;
    QTest::newRow("loopback") << "127.0.0.1" << false;
    QTest::newRow("loopback block") << "127.8.9.10" << false;
    QTest::newRow("unspecified") << "0.0.0.0" << false;
    QTest::newRow("this network") << "0.1.2.3" << false;
    QTest::newRow("link-local") << "169.254.1.1" << false;
    QTest::newRow("multicast") << "224.0.0.1" << false;
    QTest::newRow("multicast top") << "239.255.255.250" << false;
    QTest::newRow("reserved") << "240.0.0.1" << false;
    QTest::newRow("broadcast") << "255.255.255.255" << false;
    QTest::newRow("IPv6 loopback") << "::1" << false;
    QTest::newRow("IPv6 unspecified") << "::" << false;
    QTest::newRow("IPv6 multicast") << "ff02::1" << false;
    QTest::newRow("IPv4-mapped") << "::ffff:127.0.0.1" << false;
    QTest::newRow("the machine's own") << "203.0.113.50" << false;
    QTest::newRow("the machine's own, spelt otherwise") << "2001:DB8:0::50" << false;
    QTest::newRow("leading zero") << "010.0.0.1" << false;
    QTest::newRow("three parts") << "10.0.1" << false;
    QTest::newRow("octet too big") << "10.0.0.256" << false;
    QTest::newRow("sign") << "10.0.0.+1" << false;
    QTest::newRow("IPv6 malformed") << "2001:db8:::1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestProviderHop::possibleHops()
{
    QFETCH(QString, address);
    QFETCH(bool, possible);
    const QStringList own{QStringLiteral("203.0.113.50"), QStringLiteral("2001:db8::50")};
    QCOMPARE(canBeHop(address, own), possible);
}

void TestProviderHop::hangingToolIsBounded()
{
    // A tracepath that names two hops and then waits for ever: the hops it gave count.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    QFile tool(bin.filePath(QStringLiteral("tracepath")));
    QVERIFY(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\necho ' 1:  192.168.1.1  0.1ms'\necho ' 2:  203.0.113.1  3.1ms'\nexec sleep 60\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const ProviderHopLookup lookup = findProviderHop(QStringLiteral("198.51.100.10"),
                                                     QStringLiteral("192.168.1.1"), 5, 500);
    qputenv("PATH", path);
    QCOMPARE(lookup.hop.value_or(QString()), QStringLiteral("203.0.113.1"));
    QCOMPARE(lookup.problem, QString());
}

QTEST_GUILESS_MAIN(TestProviderHop)
#include "tst_providerhop.moc"

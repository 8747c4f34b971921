// vantrel-cli run along a path of five routers with the real ping, tracepath and getent, in
// chains of network namespaces this test builds and removes itself: client, home router,
// provider access, provider core, transit, the remote host's network, the remote host. Four
// chains at once, one per case: a clean path; a core router that answers 2 in 10 pings aimed at
// itself and sends 2 in 10 of its time-exceeded messages while forwarding everything; 10% of
// the echo requests forwarded into the transit router dropped; 25 ms each way on the link
// into the core (vde2's wirefilter). Nothing here touches the machine's own network: the
// program's remote host name is the chain's host in the client's own hosts file, and no name
// server is asked.

#include "../support/TestNetwork.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

using namespace testnet;

const QString kPrefix = QStringLiteral("vantrel-path-");
const QString kPublicName = QStringLiteral("www.google.com");
// A Fast test is 100 pings a second apart; tracepath and the hops' late starts come on top.
// Generous for a busy machine of two cores.
constexpr int kRunTimeoutMs = 420000;
constexpr int kFastPings = 100;

enum class Case { Clean, CoreLimits, IntoTransit, Delayed };

QString caseName(Case c)
{
    switch (c) {
    case Case::Clean:
        return QStringLiteral("clean path");
    case Case::CoreLimits:
        return QStringLiteral("core limits pings to itself");
    case Case::IntoTransit:
        return QStringLiteral("10% into the transit router");
    case Case::Delayed:
        return QStringLiteral("25 ms each way into the core");
    }
    return {};
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The core router: echo requests aimed at itself answered 2 in 10, its time-exceeded messages
// sent 2 in 10 (counted, so tracepath's first probe of a run is answered), everything
// forwarded.
QString coreLimitRules()
{
    return QStringLiteral("table inet vantrel_path {\n"
                          "  chain input {\n"
                          "    type filter hook input priority 0; policy accept;\n"
                          "    icmp type echo-request numgen inc mod 10 >= 2 drop\n"
                          "  }\n"
                          "  chain output {\n"
                          "    type filter hook output priority 0; policy accept;\n"
                          "    icmp type time-exceeded numgen inc mod 10 >= 2 drop\n"
                          "  }\n"
                          "}\n");
}

// The core router drops 1 in 10 of the echo requests it forwards to each address behind the
// transit router's link, counted per address so every run loses its share.
QString intoTransitRules()
{
    QString rules = QStringLiteral("table inet vantrel_path {\n"
                                   "  chain forward {\n"
                                   "    type filter hook forward priority 0; policy accept;\n");
    for (int hop = 3; hop < PathNetwork::kHops.size(); ++hop) {
        rules += QStringLiteral("    ip daddr %1 icmp type echo-request numgen inc mod 10 == 0 drop\n")
                     .arg(PathNetwork::kHops.at(hop));
    }
    return rules + QStringLiteral("  }\n}\n");
}

// One chain, its folder and its run.
struct Scene {
    explicit Scene(Case c, const QString& tag)
        : which(c)
        , network(kPrefix, tag, c == Case::Delayed ? 3 : 0, c == Case::Delayed ? 25 : 0)
    {
    }

    Case which;
    QTemporaryDir folder;
    PathNetwork network;
    QProcess run;
    QString saved;

    QString build()
    {
        if (!folder.isValid())
            return QStringLiteral("no temporary folder");
        for (const QStringList& step : network.steps()) {
            const Result result = ip(step);
            if (result.exitCode != 0)
                return QStringLiteral("ip ") + step.join(u' ') + QStringLiteral(": ") +
                       result.output + result.errors;
        }
        if (const QString failure = network.startDelay(folder.path()); !failure.isEmpty())
            return failure;
        // Every address pinged leaves through the chain's own link.
        for (const QString& address : PathNetwork::kHops) {
            const Result route = ip({"-n", network.client(), "route", "get", address});
            if (route.exitCode != 0 || !route.output.contains(QStringLiteral(" dev ") + network.linkInto(1) + u' '))
                return address + QStringLiteral(" does not leave through the chain: ") + route.output +
                       route.errors;
        }
        // The names first, so the rules below count only the test's own packets.
        if (const QString failure = writeNames(); !failure.isEmpty())
            return failure;
        const Result reached = ip({"netns", "exec", network.client(), "ping", "-n", "-c", "1", "-w",
                                   "10", kPublicName});
        if (reached.exitCode != 0)
            return QStringLiteral("the remote host does not answer: ") + reached.output + reached.errors;
        QString rules;
        if (which == Case::CoreLimits)
            rules = coreLimitRules();
        else if (which == Case::IntoTransit)
            rules = intoTransitRules();
        if (!rules.isEmpty()) {
            const QString file = folder.filePath(QStringLiteral("rules.nft"));
            if (!writeFile(file, rules))
                return QStringLiteral("cannot write ") + file;
            const Result loaded = loadRules(network.router(3), file);
            if (loaded.exitCode != 0)
                return QStringLiteral("nft: ") + loaded.output + loaded.errors;
        }
        return {};
    }

    QString writeNames() const
    {
        // The client's names: the program's remote host is the chain's, two routers have
        // names, and lookups go to these files only.
        const QString etc = kNetnsEtc + u'/' + network.client();
        QStringList nsswitch = readText(QStringLiteral("/etc/nsswitch.conf")).split(u'\n');
        nsswitch.removeIf([](const QString& line) { return line.trimmed().startsWith(u"hosts:"); });
        nsswitch.append(QStringLiteral("hosts: files\n"));
        if (!QDir().mkpath(etc) ||
            !writeFile(etc + QStringLiteral("/hosts"),
                       QStringLiteral("127.0.0.1 localhost\n%1 %2\n%3 home-router.lan\n%4 transit.example\n")
                           .arg(PathNetwork::kHops.last(), kPublicName, PathNetwork::kHops.at(0),
                                PathNetwork::kHops.at(3))) ||
            !writeFile(etc + QStringLiteral("/resolv.conf"), QStringLiteral("nameserver 127.0.0.1\n")) ||
            !writeFile(etc + QStringLiteral("/nsswitch.conf"), nsswitch.join(u'\n')))
            return QStringLiteral("cannot write the files in ") + etc;
        return {};
    }

    void start()
    {
        saved = folder.filePath(QStringLiteral("path.vnq"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No configuration: the path is traced as it is by default.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), folder.filePath(QStringLiteral("system")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("PATH"),
                           QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
        run.setProcessEnvironment(environment);
        run.start(ipTool(), {QStringLiteral("netns"), QStringLiteral("exec"), network.client(),
                             QStringLiteral(VANTREL_CLI), QStringLiteral("run"), QStringLiteral("--level"),
                             QStringLiteral("fast"), QStringLiteral("--json"), QStringLiteral("--no-history"),
                             QStringLiteral("--save"), saved});
    }
};

QJsonObject hopOf(const QJsonArray& path, int number)
{
    for (const QJsonValue& hop : path) {
        if (hop.toObject().value(QStringLiteral("hop")).toInt() == number)
            return hop.toObject();
    }
    return {};
}

} // namespace

class TestCliPathNetns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: it builds network namespaces (run as root, as CI does)");
        for (const char* tool : {"ip", "nft", "ping", "tracepath", "getent", "vde_switch", "wirefilter"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                     qPrintable(QStringLiteral("no %1 (scripts/deps.sh --tests installs it)")
                                    .arg(QLatin1String(tool))));
        }
        QVERIFY(QFileInfo(QStringLiteral(VANTREL_CLI)).isExecutable());
        removeStaleNamespaces(kPrefix);
    }

    void fastTestsAlongFourPaths()
    {
        std::vector<std::unique_ptr<Scene>> scenes;
        const std::pair<Case, const char*> cases[] = {{Case::Clean, "pa"}, {Case::CoreLimits, "pb"},
                                                      {Case::IntoTransit, "pc"}, {Case::Delayed, "pd"}};
        for (const auto& [which, tag] : cases) {
            scenes.push_back(std::make_unique<Scene>(which, QLatin1String(tag)));
            const QString failure = scenes.back()->build();
            QVERIFY2(failure.isEmpty(), qPrintable(caseName(which) + QStringLiteral(": ") + failure));
        }
        for (const auto& scene : scenes)
            scene->start();
        QElapsedTimer clock;
        clock.start();
        for (const auto& scene : scenes) {
            const int left = int(qMax<qint64>(1000, kRunTimeoutMs - clock.elapsed()));
            QVERIFY2(scene->run.waitForFinished(left), qPrintable(caseName(scene->which) + QStringLiteral(": no end")));
        }

        for (const auto& scene : scenes) {
            const QString name = caseName(scene->which);
            const QString out = QString::fromUtf8(scene->run.readAllStandardOutput());
            const QString err = QString::fromUtf8(scene->run.readAllStandardError());
            if (qEnvironmentVariableIsSet("VANTREL_NETNS_VERBOSE"))
                qInfo().noquote() << name << out << err;
            QVERIFY2(scene->run.exitCode() == 0, qPrintable(name + u'\n' + out + err));
            const QJsonObject report = QJsonDocument::fromJson(out.toUtf8()).object();
            const QJsonArray path = report.value(QStringLiteral("path")).toArray();
            const QJsonObject placement = report.value(QStringLiteral("path_placement")).toObject();
            const QString described = name + u'\n' + out;

            // Every router and the remote host, in order, each router with its own Fast test;
            // the names from the client's hosts file only.
            QVERIFY2(path.size() == PathNetwork::kHops.size(), qPrintable(described));
            for (int h = 0; h < path.size(); ++h) {
                const QJsonObject hop = path.at(h).toObject();
                QCOMPARE(hop.value(QStringLiteral("hop")).toInt(), h + 1);
                QCOMPARE(hop.value(QStringLiteral("address")).toString(), PathNetwork::kHops.at(h));
                QCOMPARE(hop.value(QStringLiteral("requests")).toInt(), kFastPings);
            }
            QCOMPARE(hopOf(path, 1).value(QStringLiteral("name")).toString(), QStringLiteral("home-router.lan"));
            QVERIFY(hopOf(path, 1).value(QStringLiteral("home")).toBool());
            QCOMPARE(hopOf(path, 4).value(QStringLiteral("name")).toString(), QStringLiteral("transit.example"));
            QVERIFY(hopOf(path, 2).value(QStringLiteral("name")).isNull());
            QVERIFY(hopOf(path, 6).value(QStringLiteral("reached")).toBool());

            const QString verdict = report.value(QStringLiteral("verdictKind")).toString();
            const QString sentence = placement.value(QStringLiteral("sentence")).toString();
            const QJsonArray notes = placement.value(QStringLiteral("notes")).toArray();
            switch (scene->which) {
            case Case::Clean:
                QVERIFY2(verdict == u"clean", qPrintable(described));
                QCOMPARE(placement.value(QStringLiteral("loss")).toString(), QStringLiteral("none"));
                QCOMPARE(placement.value(QStringLiteral("delay")).toString(), QStringLiteral("none"));
                QVERIFY2(notes.isEmpty(), qPrintable(described));
                break;
            case Case::CoreLimits:
                // Good, with the note on the core router and on it alone.
                QVERIFY2(verdict == u"clean", qPrintable(described));
                QCOMPARE(hopOf(path, 3).value(QStringLiteral("losses")).toInt(), 80);
                QCOMPARE(placement.value(QStringLiteral("loss")).toString(), QStringLiteral("none"));
                QVERIFY2(notes.size() == 1 &&
                             notes.at(0).toString().startsWith(QStringLiteral("Hop 3 (198.18.1.2), beyond the home router")) &&
                             notes.at(0).toString().contains(QStringLiteral("limits pings to itself")),
                         qPrintable(described));
                break;
            case Case::IntoTransit:
                QCOMPARE(placement.value(QStringLiteral("loss")).toString(), QStringLiteral("placed"));
                QCOMPARE(placement.value(QStringLiteral("loss_hop")).toInt(), 4);
                QVERIFY2(sentence.startsWith(QStringLiteral("Loss begins at hop 4 (198.18.2.2, transit.example), "
                                                            "beyond the home router")),
                         qPrintable(described));
                QCOMPARE(hopOf(path, 3).value(QStringLiteral("losses")).toInt(), 0);
                QCOMPARE(hopOf(path, 4).value(QStringLiteral("losses")).toInt(), 10);
                break;
            case Case::Delayed:
                QCOMPARE(placement.value(QStringLiteral("delay")).toString(), QStringLiteral("placed"));
                QCOMPARE(placement.value(QStringLiteral("delay_hop")).toInt(), 3);
                QVERIFY2(sentence.contains(QStringLiteral("at hop 3 (198.18.1.2), beyond the home router")),
                         qPrintable(described));
                QVERIFY2(hopOf(path, 3).value(QStringLiteral("median_ms")).toDouble() >= 45.0, qPrintable(described));
                QVERIFY2(hopOf(path, 2).value(QStringLiteral("median_ms")).toDouble() < 10.0, qPrintable(described));
                break;
            }

            // The saved file shows the same path in the text.
            QProcess show;
            show.setProcessEnvironment(scene->run.processEnvironment());
            show.start(QStringLiteral(VANTREL_CLI), {QStringLiteral("show"), scene->saved});
            QVERIFY(show.waitForFinished(30000));
            const QString text = QString::fromUtf8(show.readAllStandardOutput());
            QVERIFY2(text.contains(QStringLiteral("Path to the remote host, hop by hop:")), qPrintable(text));
            for (const QString& address : PathNetwork::kHops)
                QVERIFY2(text.contains(address), qPrintable(text));
            if (!sentence.isEmpty())
                QVERIFY2(text.contains(sentence), qPrintable(text));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliPathNetns)
#include "tst_cli_path_netns.moc"

#include "results/PathReading.h"

#include "core/PingSample.h"

#include <QTest>

#include <array>
#include <cstdint>
#include <random>

// Where the reading of the path places loss and longer round trips, over many simulated tests
// of one path drawn from a fixed seed: home router, provider access, provider core, transit,
// the remote host's network and the remote host. A ping to hop i crosses links 1 to i; each
// link loses with its chance and adds its delay both ways; a router may leave some of the
// pings aimed at itself unanswered, or answer them late, while it forwards everything.

namespace {

constexpr int kHops = 6;
constexpr int kTests = 200;

struct Path {
    std::array<double, kHops> linkLoss{};    // link i leads into hop i + 1
    std::array<double, kHops> linkDelayMs{}; // one way
    std::array<double, kHops> ignores{};     // share of pings to itself the router leaves
    std::array<double, kHops> slowSelfMs{};  // added to its answers to pings to itself
};

const char* const kAddresses[kHops] = {"192.168.77.1", "100.64.1.1", "198.18.1.2",
                                       "198.18.2.2",   "198.18.3.2", "203.0.113.10"};

bool lost(std::mt19937& random, double chance)
{
    return double(random() >> 8) * 0x1.0p-24 < chance;
}

double jitter(std::mt19937& random)
{
    return double(random() >> 8) * 0x1.0p-24; // up to 1 ms
}

QString row(bool isLost, double ms)
{
    return isLost ? QString::fromLatin1(kLossRowText) : QString::number(ms, 'f', 3);
}

PathReading simulate(const Path& path, int pings, std::mt19937& random)
{
    std::array<QStringList, kHops> rows;
    QList<double> remote;
    for (int n = 0; n < pings; ++n) {
        for (int h = 0; h <= kHops; ++h) {
            const int target = std::min(h, kHops - 1); // h == kHops: the Remote side
            bool isLost = false;
            double ms = 0.2 + jitter(random);
            for (int l = 0; l <= target; ++l) {
                isLost = lost(random, path.linkLoss[std::size_t(l)]) || isLost;
                ms += 2.0 * path.linkDelayMs[std::size_t(l)] + 0.1;
            }
            isLost = lost(random, path.ignores[std::size_t(target)]) || isLost;
            ms += path.slowSelfMs[std::size_t(target)];
            if (h == kHops)
                remote.append(isLost ? kLossSample : ms);
            else
                rows[std::size_t(h)].append(row(isLost, ms));
        }
    }
    QList<PathHopFigures> hops;
    for (int h = 0; h < kHops; ++h) {
        hops.append(pathHopFigures(h + 1, QString::fromLatin1(kAddresses[h]), {}, h == 0,
                                   h == kHops - 1, rows[std::size_t(h)]));
    }
    return readPath(hops, sideFigures(remote));
}

struct Tally {
    int right = 0;
    int unplaced = 0;
    int missed = 0;
    int misplaced = 0;
};

QString share(int n)
{
    return QString::number(100.0 * n / kTests, 'f', 1) + u'%';
}

} // namespace

class PathPlacementTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
    void sentences();

private:
    std::vector<Path> m_paths;
};

void PathPlacementTest::placement_data()
{
    QTest::addColumn<int>("pings");
    QTest::addColumn<bool>("byDelay");
    QTest::addColumn<int>("truth");     // the hop where it begins; 0: nothing to place
    QTest::addColumn<int>("noteHop");   // the router that limits or slows pings to itself; 0: none
    QTest::addColumn<double>("leastRight");
    QTest::addColumn<int>("pathIndex");

    struct Case {
        const char* name;
        Path path;
        bool byDelay;
        int truth;
        int noteHop;
        double leastRightAt100;
        double leastRightAt500;
    };
    Path clean;
    Path coreLimits = clean;
    coreLimits.ignores[2] = 0.8;
    Path intoTransit = clean;
    intoTransit.linkLoss[3] = 0.10;
    Path intoTransit5 = clean;
    intoTransit5.linkLoss[3] = 0.05;
    Path limitsAndLoss = intoTransit;
    limitsAndLoss.ignores[2] = 0.3;
    Path accessLoss = clean;
    accessLoss.linkLoss[1] = 0.10;
    Path delayed = clean;
    delayed.linkDelayMs[2] = 25.0;
    Path coreSlow = clean;
    coreSlow.slowSelfMs[2] = 80.0;
    static const Case cases[] = {
        {"clean", clean, false, 0, 0, 0.95, 0.95},
        {"core answers 2 in 10", coreLimits, false, 0, 3, 0.95, 0.95},
        {"10% into transit", intoTransit, false, 4, 0, 0.80, 0.95},
        {"5% into transit", intoTransit5, false, 4, 0, 0.0, 0.80},
        // The core's own losses hide whether the link into it loses too: "beyond hop 2".
        {"core answers 7 in 10, 10% into transit", limitsAndLoss, false, 4, 3, 0.0, 0.0},
        {"10% into the provider's access", accessLoss, false, 2, 0, 0.80, 0.95},
        {"25 ms each way into the core", delayed, true, 3, 0, 0.95, 0.95},
        {"core answers its own pings late", coreSlow, true, 0, 3, 0.95, 0.95},
    };
    m_paths.clear();
    for (const Case& c : cases) {
        m_paths.push_back(c.path);
        for (const int pings : {100, 500}) {
            QTest::addRow("%s, %d pings", c.name, pings)
                << pings << c.byDelay << c.truth << c.noteHop
                << (pings >= 500 ? c.leastRightAt500 : c.leastRightAt100) << int(m_paths.size() - 1);
        }
    }
}

void PathPlacementTest::placement()
{
    QFETCH(int, pings);
    QFETCH(bool, byDelay);
    QFETCH(int, truth);
    QFETCH(int, noteHop);
    QFETCH(double, leastRight);
    QFETCH(int, pathIndex);
    const Path& path = m_paths.at(std::size_t(pathIndex));

    std::uint32_t seed = 2166136261u; // FNV-1a of the row's name
    for (const char* c = QTest::currentDataTag(); *c; ++c)
        seed = (seed ^ std::uint8_t(*c)) * 16777619u;
    std::mt19937 random(seed);
    Tally tally;
    int wrongNotes = 0;
    for (int t = 0; t < kTests; ++t) {
        const PathReading reading = simulate(path, pings, random);
        const PathPlace place = byDelay ? reading.delay : reading.loss;
        const int hop = byDelay ? reading.delayHop : reading.lossHop;
        // The other kind of trouble is never made up.
        const PathPlace other = byDelay ? reading.loss : reading.delay;
        // A note on a router that does not limit or slow pings to itself clears it wrongly.
        const QString label = QStringLiteral("Hop %1 (").arg(noteHop);
        for (const QString& note : reading.notes) {
            if (noteHop == 0 || !note.startsWith(label))
                ++wrongNotes;
        }
        const bool noted = noteHop == 0 || !reading.notes.filter(label).isEmpty();
        if (other != PathPlace::None)
            ++tally.misplaced;
        else if (truth == 0 ? place == PathPlace::None : place == PathPlace::Placed && hop == truth)
            tally.right += noted ? 1 : 0, tally.missed += noted ? 0 : 1;
        else if (place == PathPlace::Placed)
            ++tally.misplaced;
        else if (place == PathPlace::NotYetPlaced && hop < truth)
            ++tally.unplaced;
        else if (place == PathPlace::None)
            ++tally.missed;
        else
            ++tally.misplaced; // "beyond" a hop that the trouble lies before
    }
    qInfo("%s: right %s, unplaced %s, missed %s, misplaced %s, wrong notes %d",
          QTest::currentDataTag(), qPrintable(share(tally.right)), qPrintable(share(tally.unplaced)),
          qPrintable(share(tally.missed)), qPrintable(share(tally.misplaced)), wrongNotes);
    QVERIFY2(tally.misplaced <= kTests / 20, "more than 5% of tests placed it where it is not");
    QVERIFY2(wrongNotes <= kTests / 20, "more than 5% of tests cleared a router wrongly");
    QVERIFY2(tally.right >= leastRight * kTests, "too few tests placed it right");
}

namespace {

QStringList rowsOf(int losses, int sent, double ms)
{
    QStringList rows;
    for (int i = 0; i < sent; ++i)
        rows.append(i % (sent / std::max(1, losses)) == 0 && losses > 0 && rows.count(QString::fromLatin1(kLossRowText)) < losses
                        ? QString::fromLatin1(kLossRowText)
                        : QString::number(ms + 0.01 * (i % 7)));
    return rows;
}

} // namespace

void PathPlacementTest::sentences()
{
    const auto hop = [](int n, const char* address, int losses, double ms, const char* name = "") {
        return pathHopFigures(n, QString::fromLatin1(address), QString::fromLatin1(name), n == 1,
                              false, rowsOf(losses, 100, ms));
    };
    QList<double> remoteSamples;
    for (const QString& r : rowsOf(10, 100, 9.0))
        remoteSamples.append(r == QString::fromLatin1(kLossRowText) ? kLossSample : r.toDouble());
    const SideFigures remote = sideFigures(remoteSamples);
    QList<PathHopFigures> hops{hop(1, "192.168.77.1", 0, 0.3), hop(2, "100.64.1.1", 0, 2.0),
                               hop(3, "198.18.1.2", 80, 3.0), hop(4, "198.18.2.2", 10, 5.0, "transit.example"),
                               hop(5, "198.18.3.2", 10, 7.0)};
    PathReading reading = readPath(hops, remote);
    QCOMPARE(reading.loss, PathPlace::NotYetPlaced); // the core's own losses hide the link into it
    QCOMPARE(reading.notes.size(), 1);
    QVERIFY2(reading.notes.first().startsWith(QStringLiteral("Hop 3 (198.18.1.2), beyond the home router, left 80.0%")),
             qPrintable(reading.notes.first()));
    hops[2] = hop(3, "198.18.1.2", 0, 3.0);
    reading = readPath(hops, remote);
    QCOMPARE(reading.loss, PathPlace::Placed);
    QCOMPARE(reading.lossHop, 4);
    QVERIFY2(reading.sentence.startsWith(QStringLiteral(
                 "Loss begins at hop 4 (198.18.2.2, transit.example), beyond the home router: it lost "
                 "10 of 100 pings (")),
             qPrintable(reading.sentence));
    QVERIFY(reading.sentence.contains(QStringLiteral("while hop 3 (198.18.1.2) lost 0 of 100 pings")));
    QVERIFY(reading.notes.isEmpty());
    // A gap before the loss: it begins at hop 3 or 4, which the pings cannot tell.
    hops[2] = PathHopFigures{3, {}, {}, false, false, {}};
    reading = readPath(hops, remote);
    QCOMPARE(reading.loss, PathPlace::NotYetPlaced);
    QCOMPARE(reading.lossHop, 2);
    QVERIFY2(reading.sentence.startsWith(QStringLiteral("Loss beyond hop 2 (100.64.1.1), not yet placed")),
             qPrintable(reading.sentence));
    const QJsonArray json = pathJson(reading);
    QCOMPARE(json.size(), 5);
    QVERIFY(json.at(2).toObject().value(QStringLiteral("address")).isNull());
    QCOMPARE(json.at(3).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("transit.example"));
    QCOMPARE(json.at(3).toObject().value(QStringLiteral("losses")).toInt(), 10);
    QCOMPARE(pathPlacementJson(reading).value(QStringLiteral("loss")).toString(), QStringLiteral("not-yet-placed"));
    QCOMPARE(pathPlacementJson(reading).value(QStringLiteral("loss_hop")).toInt(), 2);
}

QTEST_APPLESS_MAIN(PathPlacementTest)
#include "tst_pathplacement.moc"

#include "results/Insight.h"

#include <QTest>

#include <cstdint>
#include <random>

// Where the verdict places loss, over many simulated tests of one line: each ping is lost
// with the chance of every stretch it crosses, drawn from a fixed seed, so the shares below
// are the same on every machine. A LAN ping crosses the LAN; a ping to the provider's first
// hop crosses the LAN and the access link, and the hop may leave some of those aimed at
// itself unanswered; a ping to the remote host crosses the LAN, the access link and the
// Internet beyond the provider.

namespace {

enum class Place { None, Lan, Access, Beyond };

struct Line {
    double lan = 0.0;
    double access = 0.0;
    double beyond = 0.0;
    double hopIgnores = 0.0; // share of pings aimed at the hop that it leaves unanswered
};

struct Tally {
    int right = 0;
    int unplaced = 0; // loss beyond the router said, but not where
    int missed = 0;   // said to be clean
    int misplaced = 0;
};

constexpr int kTests = 200;

// mt19937's output is fixed by the standard; the library's distributions are not.
bool lost(std::mt19937& random, double chance)
{
    return double(random() >> 8) * 0x1.0p-24 < chance;
}

Insight simulate(const Line& line, int pings, std::mt19937& random)
{
    QList<double> lan;
    QList<double> remote;
    QStringList hop;
    for (int i = 0; i < pings; ++i) {
        lan.append(lost(random, line.lan) ? kLossSample : 1.0);
        const bool hopLost = lost(random, line.lan) || lost(random, line.access) ||
                             lost(random, line.hopIgnores);
        hop.append(hopLost ? QString::fromLatin1(kLossRowText) : QStringLiteral("8"));
        const bool remoteLost =
            lost(random, line.lan) || lost(random, line.access) || lost(random, line.beyond);
        remote.append(remoteLost ? kLossSample : 20.0);
    }
    RunContext context;
    context.provider = ProviderRun{QStringLiteral("192.0.2.1"), hop, 0, ToolProblem::None};
    return analyze(lan, remote, context);
}

Place placeOf(VerdictKind kind)
{
    switch (kind) {
    case VerdictKind::LanLoss:
    case VerdictKind::LanUnsteady:
        return Place::Lan;
    case VerdictKind::ProviderAccess:
        return Place::Access;
    case VerdictKind::BeyondProvider:
        return Place::Beyond;
    default:
        return Place::None;
    }
}

void count(Tally& tally, const Insight& insight, Place truth, bool hopLimits)
{
    const Place said = placeOf(insight.verdictKind);
    // A hop said to limit pings to itself when it does not clears the provider wrongly.
    const bool wrongHopNote =
        !hopLimits && !insight.notes.filter(QStringLiteral("limits pings to itself")).isEmpty();
    // With no trouble on the line, only "clean" is right.
    const bool right = said == truth && !wrongHopNote &&
                       (truth != Place::None || insight.verdictKind == VerdictKind::Clean);
    if (right)
        ++tally.right;
    else if (said != Place::None || wrongHopNote)
        ++tally.misplaced;
    else if (insight.verdictKind == VerdictKind::Clean)
        ++tally.missed;
    else
        ++tally.unplaced;
}

QString share(int n)
{
    return QString::number(100.0 * n / kTests, 'f', 1) + u'%';
}

} // namespace

Q_DECLARE_METATYPE(Place)

class LossPlacementTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
};

void LossPlacementTest::placement_data()
{
    QTest::addColumn<double>("lan");
    QTest::addColumn<double>("access");
    QTest::addColumn<double>("beyond");
    QTest::addColumn<double>("hopIgnores");
    QTest::addColumn<Place>("truth");
    QTest::addColumn<int>("pings");
    QTest::addColumn<double>("leastRight"); // share of tests placed right, at least

    struct Case {
        const char* name;
        Line line;
        Place truth;
        double leastRightAtAccurate;
    };
    const Case cases[] = {
        {"access link 5%", {0.0, 0.05, 0.0, 0.0}, Place::Access, 0.85},
        {"access link 2%", {0.0, 0.02, 0.0, 0.0}, Place::Access, 0.0},
        {"beyond the provider 5%", {0.0, 0.0, 0.05, 0.0}, Place::Beyond, 0.85},
        {"beyond the provider 2%", {0.0, 0.0, 0.02, 0.0}, Place::Beyond, 0.0},
        {"hop answers 7 in 10", {0.0, 0.0, 0.0, 0.3}, Place::None, 0.85},
        {"hop answers 7 in 10, beyond the provider 5%", {0.0, 0.0, 0.05, 0.3}, Place::Beyond, 0.0},
        {"hop answers 93 in 100, beyond the provider 2%",
         {0.0, 0.0, 0.02, 0.07},
         Place::Beyond,
         0.0},
        {"LAN 5%", {0.05, 0.0, 0.0, 0.0}, Place::Lan, 0.85},
    };
    for (const Case& c : cases) {
        for (const int pings : {100, 500}) {
            QTest::addRow("%s, %d pings", c.name, pings)
                << c.line.lan << c.line.access << c.line.beyond << c.line.hopIgnores << c.truth
                << pings << (pings >= 500 ? c.leastRightAtAccurate : 0.0);
        }
    }
}

void LossPlacementTest::placement()
{
    QFETCH(double, lan);
    QFETCH(double, access);
    QFETCH(double, beyond);
    QFETCH(double, hopIgnores);
    QFETCH(Place, truth);
    QFETCH(int, pings);
    QFETCH(double, leastRight);

    const Line line{lan, access, beyond, hopIgnores};
    // One seed per row, so a row gives the same shares whichever rows run.
    std::uint32_t seed = 2166136261u; // FNV-1a of the row's name
    for (const char* c = QTest::currentDataTag(); *c; ++c)
        seed = (seed ^ std::uint8_t(*c)) * 16777619u;
    std::mt19937 random(seed);
    Tally tally;
    for (int t = 0; t < kTests; ++t)
        count(tally, simulate(line, pings, random), truth, hopIgnores > 0.0);
    qInfo("%s: right %s, unplaced %s, said clean %s, misplaced %s", QTest::currentDataTag(),
          qPrintable(share(tally.right)), qPrintable(share(tally.unplaced)),
          qPrintable(share(tally.missed)), qPrintable(share(tally.misplaced)));
    QVERIFY2(tally.misplaced <= kTests / 20, "more than 5% of tests placed the loss where it is not");
    QVERIFY2(tally.right >= leastRight * kTests, "too few tests placed the loss right");
}

QTEST_APPLESS_MAIN(LossPlacementTest)
#include "tst_lossplacement.moc"

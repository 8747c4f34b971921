#pragma once

#include <QString>
#include <QStringView>

#include <optional>

struct Insight;

// Where a test says the trouble lies. Rules are tried in this order; the first that holds
// decides.
enum class VerdictKind {
    // The remote host never replied and the ping tool said why:
    NameNotResolved,    // the remote host's name could not be looked up
    NetworkUnreachable, // no route to the Internet
    NotPermitted,       // the system did not let the tool send
    NoData,         // no Remote row at all: the test could not run
    NothingAnswers, // neither the gateway nor the remote host replied once
    RemoteDown,     // the remote host never replied (the gateway did, or was not tested)
    GatewaySilent,  // every LAN row lost while the remote host replied: the router ignores pings
    TooShort,       // fewer than kMinimumPings Remote rows
    LanLoss,        // the LAN side loses at least kLanLossPercent
    LanUnsteady,    // the LAN side's jitter is at least kLanJitterMs
    // With the provider's first hop as a third side, trouble beyond a clean LAN is placed:
    ProviderAccess, // the hop loses (or is slow) as the remote host does: the provider's access network
    BeyondProvider, // the hop is clean while the remote host loses (or is slow): beyond the provider
    BeyondRouterUnplaced, // trouble beyond the router that the hop's counts cannot yet place
    RemoteLoss,     // LAN clean (or not tested), the Remote side loses at least kRemoteLossPercent
    RemoteSlow,     // no loss to speak of, but beyond the router is slow or unsteady
    Clean,          // none of the above
};

// Thresholds of the verdict. Each is reached at the value given ("at least").
namespace VerdictThresholds {

// Very fast (10 pings) cannot tell one stray loss from a pattern; Fast (100) can.
inline constexpr int kMinimumPings = 20;
// A wired LAN loses nothing and a sound Wi-Fi next to nothing: 1 in 100 is already a fault.
inline constexpr double kLanLossPercent = 1.0;
// Remote hosts drop the odd ping under load; from 2 in 100 calls and games suffer.
inline constexpr double kRemoteLossPercent = 2.0;
// Round trips to the gateway that swing by 10 ms from ping to ping mean a busy or weak Wi-Fi.
inline constexpr double kLanJitterMs = 10.0;
// What the line beyond the router adds (median Remote minus median LAN; the Remote median
// when there is no LAN median): 100 ms makes browsing and calls feel slow.
inline constexpr double kSlowBeyondRouterMs = 100.0;
// Remote round trips that swing by 30 ms from ping to ping break up calls.
inline constexpr double kRemoteJitterMs = 30.0;
// Placing trouble beyond the router weighs the counts, not the shares alone. Each side's loss
// has the 95% Wilson range the figures show; one side loses clearly less than another when
// its range lies wholly below the other's, so both counts speak, not two points against a line.
// - The hop limits pings to itself: it loses at least kRemoteLossPercent and clearly more than
//   the remote host behind it (its figures are then no evidence either way).
// - Beyond the provider: the hop loses clearly less than the remote host.
// - The provider's access: the hop and the remote host both clearly lose (each range wholly
//   at or above kRemoteLossPercent) and neither clearly less than the other. A hop that limits
//   pings to itself while the loss lies further has no remote host that clearly loses as well.
// - Anything else is trouble beyond the router that is not yet placed: more pings narrow the
//   ranges. With 5% lost on one stretch, 500 pings place it in nearly every test.
// A slow line is placed the same way with the 95% range of the hop's median: at the access
// when even its low end adds kSlowBeyondRouterMs over the gateway, beyond the provider when
// its high end adds less and lies below the remote host's range (and the hop is steady),
// otherwise not yet. On the LAN side, "trouble beyond the router as well" needs the remote
// host to lose clearly more than the gateway.
// A Wi-Fi signal below -70 dBm is weak: the link slows down and retries, and a LAN that
// loses or swings over it most likely suffers from the distance or the walls.
inline constexpr double kWeakWifiDbm = -70.0;

} // namespace VerdictThresholds

struct Verdict {
    VerdictKind kind = VerdictKind::NoData;
    QString text; // one or two sentences of plain English
};

// The verdict on figures already computed (all of insight but its verdict fields).
Verdict judge(const Insight& insight);

// "your provider's first hop (203.0.113.2)": the hop as every sentence about it names it.
QString providerHopName(const Insight& insight);

// The provider's hop loses pings to itself that the remote host behind it does not: it limits
// or ignores pings aimed at itself, and its losses are no evidence of a fault.
bool hopLimitsPings(const Insight& insight);

// How sure the verdict's place is, in plain words with the counts and ranges it rests on;
// empty for a verdict that places no trouble.
QString placementCertainty(const Insight& insight);

// The kind in a few words, as every front end names it (a list, a table cell, a notice):
// "Clean", "Loss beyond the router", ...
QString verdictCaption(VerdictKind kind);
// A stable name for scripts: "clean", "lan-loss", ...
QString verdictKindName(VerdictKind kind);
// The kind a name stands for; none for a name no build wrote.
std::optional<VerdictKind> verdictKindFromName(QStringView name);

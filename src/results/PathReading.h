#pragma once

#include "results/Insight.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Reading the whole path: where loss or a longer round trip begins, from every hop's pings and
// the remote host's. Routers often limit or answer slowly the pings aimed at themselves while
// forwarding everything; only what persists to the hops behind a hop is placed at it. Pure.

struct PathHopFigures {
    int hop = 0;
    QString address; // empty: a gap, no router answered at this distance
    QString name;    // empty when none is known
    bool home = false; // the home's side of the router
    bool reached = false; // the remote host itself
    SideFigures figures;
};

// A hop's figures from its result rows (a duration or "Packet Loss"), as the sides' are read.
PathHopFigures pathHopFigures(int hop, const QString& address, const QString& name, bool home,
                              bool reached, const QStringList& rows);

namespace PathThresholds {

// Round trips that grow by 20 ms at a hop (its median's 95% range against the one before)
// are a stretch worth naming: a long link or a queue.
inline constexpr double kDelayJumpMs = 20.0;

} // namespace PathThresholds

enum class PathPlace {
    None,        // nothing to place: the path carries the pings
    Placed,      // begins at hop()
    NotYetPlaced // lies beyond hop() (0: this machine), but the counts cannot say where
};

struct PathReading {
    QList<PathHopFigures> hops;
    PathPlace loss = PathPlace::None;
    int lossHop = 0;
    PathPlace delay = PathPlace::None;
    int delayHop = 0;
    std::optional<double> delayAddedMs; // of a placed delay: its median over the hop before
    // The placement in one or two sentences naming the hop; empty for a path without trouble.
    QString sentence;
    // Routers that limit pings aimed at themselves or answer them slowly: never trouble.
    QStringList notes;
};

// The reading of hops (in order of distance, gaps included) against the remote host's figures.
// Loss is placed at a hop only when it and the remote host clearly lose (95% Wilson ranges at
// or above kRemoteLossPercent), no hop behind it clearly loses less, and the answering hop
// right before it clearly loses less than it; otherwise it lies "beyond" the last hop that
// clearly loses less than the remote host. A hop that clearly loses more than a hop behind it
// limits pings to itself. Round trips are placed the same way with the medians' 95% ranges.
PathReading readPath(const QList<PathHopFigures>& hops, const SideFigures& remote);

// "hop 4 (198.18.2.2, transit.example)".
QString pathHopLabel(const PathHopFigures& hop);
// "inside the home" or "beyond the home router".
QString pathHopSide(const PathHopFigures& hop);

// A stable name for scripts: "none", "placed", "not-yet-placed".
QString pathPlaceName(PathPlace place);

// One object per hop (hop, address, name or null, requests, losses, loss_percent, its range,
// median_ms, p95_ms, home, reached) and the placement, for scripts.
QJsonArray pathJson(const PathReading& reading);
QJsonObject pathPlacementJson(const PathReading& reading);

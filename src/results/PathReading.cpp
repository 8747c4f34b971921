/*
 * Places where loss or extra delay begins on a network path and turns the answer into sentences
 * and JSON. pathHopFigures builds a hop's figures from its rows, and readPath takes the hops,
 * nearest first, with the remote host's figures and fills one PathReading. The loss pass runs
 * first, then the delay pass; both set aside hops that treat pings to themselves differently, then
 * walk the remaining hops outwards and stop at the first change that lasts to the remote host.
 * Comparisons use the ends of 95% ranges, so a difference within the noise leaves the place open
 * instead of naming a hop.
 */
#include "results/PathReading.h"

#include "core/PingSample.h"
#include "results/Verdict.h"

#include <QJsonValue>

#include <limits>
#include <vector>

namespace {

using VerdictThresholds::kRemoteLossPercent;
using PathThresholds::kDelayJumpMs;

// True for a hop with an address and at least one ping sent. It does not ask for a reply, so a hop
// that lost its whole series still counts here and its loss can be read.
bool answered(const PathHopFigures& hop)
{
    return !hop.address.isEmpty() && hop.figures.sent > 0;
}

// Multiplies out instead of dividing, so a share exactly on the limit passes: 1 lost of 100
// against 1% compares 100 with 100. A side without pings is never at the limit.
bool lossAtLeast(const SideFigures& side, double percent)
{
    return side.sent > 0 && side.losses * 100.0 >= percent * side.sent;
}

// The whole 95% range at or above the loss that matters.
bool clearlyLoses(const SideFigures& side)
{
    return side.sent > 0 && side.losses > 0 && side.lossLowPercent >= kRemoteLossPercent;
}

// The comparison is strict: a range ending at 4% lies below one starting at 5%, but not below one
// starting at 4%. With no pings on either side the answer is false, so a false result does not
// mean that a loses more.
bool clearlyLess(const SideFigures& a, const SideFigures& b)
{
    return a.sent > 0 && b.sent > 0 && a.lossHighPercent < b.lossLowPercent;
}

// a's median is at least by more than b's, even at the near ends of both 95% ranges.
bool clearlySlower(const SideFigures& a, const SideFigures& b, double by)
{
    return a.medianLow && b.medianHigh && *a.medianLow >= *b.medianHigh + by;
}

// Takes the text after the first opening bracket of formatLoss, closing bracket included, and puts
// the opening one back. It therefore depends on how formatLoss lays out its range.
QString countAndRange(const SideFigures& side)
{
    return QString::number(side.losses) + QStringLiteral(" of ") + QString::number(side.sent) +
           QStringLiteral(" pings (") + formatLoss(side).section(u'(', 1);
}

QString medianAndRange(const SideFigures& side)
{
    return formatMs(side.median) + QStringLiteral(" (") + formatMs(side.medianLow) +
           QStringLiteral(" to ") + formatMs(side.medianHigh) + u')';
}

QString capitalised(QString text)
{
    // Indexing an empty string would be out of range, hence the check.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// The hops that answered and are no router limiting (or slowing) pings to itself.
std::vector<int> chain(const QList<PathHopFigures>& hops, const std::vector<bool>& self)
{
    std::vector<int> kept;
    for (int i = 0; i < hops.size(); ++i) {
        // What is kept are indexes into hops, not hop numbers, and self must hold one entry per
        // hop. Gaps drop out here, so neighbours in the result need not be neighbours on the path.
        if (answered(hops.at(i)) && !self[std::size_t(i)])
            kept.push_back(i);
    }
    return kept;
}

// The farthest hop of kept before position end that clearly loses less than the remote host.
int cleanBefore(const QList<PathHopFigures>& hops, const std::vector<int>& kept, std::size_t end,
                const SideFigures& remote)
{
    // Counts down from end, which is itself excluded, and tests before decrementing, so the
    // unsigned position cannot wrap round even when end is 0.
    for (std::size_t p = end; p-- > 0;) {
        if (clearlyLess(hops.at(kept[p]).figures, remote))
            return hops.at(kept[p]).hop;
    }
    // 0 stands for this machine: no hop could be shown to lose less than the remote host.
    return 0;
}

// The result points into the caller's list and is valid only as long as that list is left
// unchanged. It is null when no hop has the number, as for the 0 that cleanBefore can return.
const PathHopFigures* hopNumbered(const QList<PathHopFigures>& hops, int number)
{
    for (const PathHopFigures& hop : hops) {
        if (hop.hop == number)
            return &hop;
    }
    return nullptr;
}

QString beyond(const QList<PathHopFigures>& hops, int number)
{
    const PathHopFigures* hop = hopNumbered(hops, number);
    return hop ? QStringLiteral("beyond ") + pathHopLabel(*hop)
               : QStringLiteral("on the way to the remote host");
}

// The loss of several hops' pings taken together, with its 95% range: hops that all cross
// the same lossy link share its loss, and their counts together narrow it.
SideFigures pooled(const QList<const SideFigures*>& sides)
{
    int sent = 0;
    int losses = 0;
    for (const SideFigures* side : sides) {
        sent += side->sent;
        losses += side->losses;
    }
    // Builds a stand-alone series with the same counts, so that sideFigures works out the range
    // exactly as for a real side: 3 of 100 and 5 of 100 become 200 samples, the first 8 of them
    // lost. The 1.0 is only filler for an answered ping, so just the loss figures of the result
    // mean something.
    QList<double> samples(sent, 1.0);
    for (int i = 0; i < losses; ++i)
        samples[i] = kLossSample;
    SideFigures f = sideFigures(samples);
    return f;
}

// Works in two steps: mark the hops that limit pings to themselves, then look for the first
// remaining hop from which loss carries on to the remote host. The notes from the first step are
// kept even when the remote host has no loss to place.
void readLoss(PathReading& r, const SideFigures& remote)
{
    const QList<PathHopFigures>& hops = r.hops;
    std::vector<bool> limits(std::size_t(hops.size()), false);
    for (int i = 0; i < hops.size(); ++i) {
        const SideFigures& f = hops.at(i).figures;
        if (!answered(hops.at(i)) || !lossAtLeast(f, kRemoteLossPercent))
            continue;
        // The remote host is always in the pool, so the last hop has something to be compared with
        // too.
        QList<const SideFigures*> behind{&remote};
        for (int j = i + 1; j < hops.size(); ++j) {
            if (answered(hops.at(j)))
                behind.append(&hops.at(j).figures);
        }
        // Either proof is enough. Real loss at this hop would also hit the pings passing through
        // it, so fewer losses behind it show that forwarding works. The pool helps when the remote
        // host's own count is too small to tell.
        if (!clearlyLess(remote, f) && !clearlyLess(pooled(behind), f))
            continue;
        limits[std::size_t(i)] = true;
        r.notes.append(capitalised(pathHopLabel(hops.at(i))) + QStringLiteral(", ") +
                       pathHopSide(hops.at(i)) + QStringLiteral(", left ") + formatLoss(f) +
                       QStringLiteral(" of pings to itself unanswered while hops behind it lost "
                                      "clearly fewer: it limits pings to itself, which is no "
                                      "fault."));
    }
    if (!lossAtLeast(remote, kRemoteLossPercent))
        return;
    const std::vector<int> kept = chain(hops, limits);
    // Where the loss lies at or before, when the counts cannot place it.
    std::size_t unplacedEnd = kept.size();
    for (std::size_t p = 0; p < kept.size(); ++p) {
        const PathHopFigures& at = hops.at(kept[p]);
        QList<const SideFigures*> from{&remote};
        for (std::size_t q = p; q < kept.size(); ++q)
            from.append(&hops.at(kept[q]).figures);
        // The pool takes in this hop, the kept hops behind it and the remote host. A hop with no
        // loss of its own is skipped below, because the pool could look lossy purely through what
        // lies further on.
        const SideFigures onward = pooled(from);
        if (!clearlyLoses(onward) || at.figures.losses == 0)
            continue;
        // Persists: no hop from here on, nor the remote host, loses clearly less than all of
        // them together.
        bool persists = !clearlyLess(remote, onward);
        for (const SideFigures* side : from)
            persists = persists && !clearlyLess(*side, onward);
        if (!persists)
            continue;
        // The first kept hop has none before it to compare with, so loss lasting from there stays
        // unplaced. The search for a clean hop then covers nothing and lossHop becomes 0.
        if (p > 0) {
            const PathHopFigures& before = hops.at(kept[p - 1]);
            // The hop numbers must follow each other. If hop 4 is a gap or limits pings, loss seen
            // at hop 5 after a clean hop 3 could begin at either, so it is not pinned to hop 5.
            if (before.hop + 1 == at.hop && clearlyLess(before.figures, onward)) {
                r.loss = PathPlace::Placed;
                r.lossHop = at.hop;
                r.sentence = QStringLiteral("Loss begins at ") + pathHopLabel(at) +
                             QStringLiteral(", ") + pathHopSide(at) + QStringLiteral(": it lost ") +
                             countAndRange(at.figures) + QStringLiteral(", it and the hops behind it ") +
                             countAndRange(onward) + QStringLiteral(" together, the remote host ") +
                             countAndRange(remote) + QStringLiteral(", while ") +
                             pathHopLabel(before) + QStringLiteral(" lost ") +
                             countAndRange(before.figures) +
                             QStringLiteral(" (95% ranges in brackets).");
                return;
            }
        }
        // Loss is already there at this hop, so the last clean hop is sought only before it.
        // Without such a hop the end stays at kept.size() and the whole chain is searched.
        unplacedEnd = p;
        break;
    }
    r.lossHop = cleanBefore(hops, kept, unplacedEnd, remote);
    r.loss = PathPlace::NotYetPlaced;
    r.sentence = QStringLiteral("Loss ") + beyond(hops, r.lossHop) +
                 QStringLiteral(", not yet placed: the remote host lost ") + countAndRange(remote) +
                 QStringLiteral(" (95% range in brackets), and the hops' ranges cannot tell where "
                                "it begins; more pings narrow them.");
}

// Appends to r.sentence where readLoss assigns it, so it has to run second. It makes its own list
// of set-aside hops: one that limits pings can still serve here, as the answers it does give are
// timed.
void readDelay(PathReading& r, const SideFigures& remote)
{
    const QList<PathHopFigures>& hops = r.hops;
    std::vector<bool> slow(std::size_t(hops.size()), false);
    for (int i = 0; i < hops.size(); ++i) {
        const SideFigures& f = hops.at(i).figures;
        if (!answered(hops.at(i)) || !f.median)
            continue;
        // A forwarded ping cannot come back sooner than the path to this hop allows, so one
        // clearly faster point behind it is enough. With a jump of 20 ms, a low end of 45 ms
        // against a high end of 20 ms qualifies, since 45 is at least 40.
        bool fasterBehind = clearlySlower(f, remote, kDelayJumpMs);
        for (int j = i + 1; j < hops.size() && !fasterBehind; ++j)
            fasterBehind = answered(hops.at(j)) && clearlySlower(f, hops.at(j).figures, kDelayJumpMs);
        if (!fasterBehind)
            continue;
        slow[std::size_t(i)] = true;
        r.notes.append(capitalised(pathHopLabel(hops.at(i))) + QStringLiteral(", ") +
                       pathHopSide(hops.at(i)) + QStringLiteral(", answers pings to itself slowly (median ") +
                       medianAndRange(f) +
                       QStringLiteral(") while hops behind it answer sooner: it answers its own "
                                      "pings late, which is no delay of what it forwards."));
    }
    // Hops without a median are dropped as well, which is what makes the unchecked median
    // dereferences below valid.
    std::vector<int> kept;
    for (const int i : chain(hops, slow)) {
        if (hops.at(i).figures.median)
            kept.push_back(i);
    }
    // Starts at the second kept hop, since growth needs a hop before it. The first one only serves
    // as a base and its own delay is not reported.
    for (std::size_t p = 1; p < kept.size(); ++p) {
        const PathHopFigures& before = hops.at(kept[p - 1]);
        const PathHopFigures& at = hops.at(kept[p]);
        if (!clearlySlower(at.figures, before.figures, kDelayJumpMs))
            continue;
        // Later points are measured against the hop before the jump, not the one at it, so they
        // may be a little faster than the jump and still confirm it. A remote host without a
        // median cannot contradict it.
        bool stays = !remote.median || clearlySlower(remote, before.figures, kDelayJumpMs);
        for (std::size_t q = p + 1; q < kept.size() && stays; ++q)
            stays = clearlySlower(hops.at(kept[q]).figures, before.figures, kDelayJumpMs);
        if (!stays)
            continue;
        // The range ends decide whether there is a jump, but the figure shown is the plain
        // difference of medians: 10 ms and 35 ms give 25 ms.
        const QString grows = QStringLiteral(" grow by ") +
                              formatMs(*at.figures.median - *before.figures.median);
        if (before.hop + 1 == at.hop) {
            r.delay = PathPlace::Placed;
            r.delayHop = at.hop;
            r.delayAddedMs = *at.figures.median - *before.figures.median;
            r.sentence += (r.sentence.isEmpty() ? QString() : QStringLiteral(" ")) +
                          QStringLiteral("Round trips") + grows + QStringLiteral(" at ") +
                          pathHopLabel(at) + QStringLiteral(", ") + pathHopSide(at) +
                          QStringLiteral(": its median is ") + medianAndRange(at.figures) +
                          QStringLiteral(" against ") + medianAndRange(before.figures) +
                          QStringLiteral(" at ") + pathHopLabel(before) +
                          QStringLiteral(" (95% ranges in brackets), and they stay that high to "
                                         "the remote host: a long link or a queue there.");
        } else {
            // Something lies between the two hops, so delayHop names the near one, after which the
            // growth happens, and delayAddedMs stays empty.
            r.delay = PathPlace::NotYetPlaced;
            r.delayHop = before.hop;
            r.sentence += (r.sentence.isEmpty() ? QString() : QStringLiteral(" ")) +
                          QStringLiteral("Round trips") + grows + u' ' + beyond(hops, before.hop) +
                          QStringLiteral(", not yet placed: the hops between did not answer.");
        }
        // Only the nearest lasting growth is reported; a second one further out is not looked for.
        return;
    }
}

} // namespace

// Makes one sample of each row, in row order, and leaves counts, medians and ranges to
// sideFigures, so a hop can be compared directly with the remote host.
PathHopFigures pathHopFigures(int hop, const QString& address, const QString& name, bool home,
                              bool reached, const QStringList& rows)
{
    QList<double> samples;
    samples.reserve(rows.size());
    for (const QString& row : rows) {
        const SampleReading reading = readSampleRow(row);
        // As in the sides' figures: a number no round trip can be is set aside.
        samples.append(reading.impossible ? std::numeric_limits<double>::quiet_NaN()
                                          : reading.value);
    }
    return PathHopFigures{hop, address, name, home, reached, sideFigures(samples)};
}

PathReading readPath(const QList<PathHopFigures>& hops, const SideFigures& remote)
{
    PathReading reading;
    reading.hops = hops;
    // Without hops or remote pings there is nothing to compare: the hops are still handed back,
    // with both places None and an empty sentence.
    if (hops.isEmpty() || remote.sent <= 0)
        return reading;
    readLoss(reading, remote);
    readDelay(reading, remote);
    return reading;
}

QString pathHopLabel(const PathHopFigures& hop)
{
    QString label = QStringLiteral("hop ") + QString::number(hop.hop);
    if (hop.address.isEmpty())
        return label + QStringLiteral(" (no answer)");
    label += QStringLiteral(" (") + hop.address;
    if (!hop.name.isEmpty())
        label += QStringLiteral(", ") + hop.name;
    return label + u')';
}

QString pathHopSide(const PathHopFigures& hop)
{
    return hop.home ? QStringLiteral("inside the home") : QStringLiteral("beyond the home router");
}

QString pathPlaceName(PathPlace place)
{
    switch (place) {
    case PathPlace::None:
        return QStringLiteral("none");
    case PathPlace::Placed:
        return QStringLiteral("placed");
    case PathPlace::NotYetPlaced:
        return QStringLiteral("not-yet-placed");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers that check
    // switches can warn when a new place is not handled.
    return {};
}

namespace {

QJsonValue number(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonArray pathJson(const PathReading& reading)
{
    QJsonArray hops;
    for (const PathHopFigures& hop : reading.hops) {
        const SideFigures& f = hop.figures;
        QJsonObject o;
        o[QStringLiteral("hop")] = hop.hop;
        o[QStringLiteral("address")] =
            hop.address.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(hop.address);
        o[QStringLiteral("name")] =
            hop.name.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(hop.name);
        o[QStringLiteral("requests")] = f.sent;
        o[QStringLiteral("losses")] = f.losses;
        // A hop without pings gives null for its share and both range ends, since 0 would read as
        // a measured absence of loss. The plain counts above are written either way.
        o[QStringLiteral("loss_percent")] = f.sent > 0 ? QJsonValue(f.lossPercent) : QJsonValue();
        o[QStringLiteral("loss_low_percent")] =
            f.sent > 0 ? QJsonValue(f.lossLowPercent) : QJsonValue();
        o[QStringLiteral("loss_high_percent")] =
            f.sent > 0 ? QJsonValue(f.lossHighPercent) : QJsonValue();
        o[QStringLiteral("median_ms")] = number(f.median);
        o[QStringLiteral("p95_ms")] = number(f.p95);
        o[QStringLiteral("home")] = hop.home;
        o[QStringLiteral("reached")] = hop.reached;
        hops.append(o);
    }
    return hops;
}

QJsonObject pathPlacementJson(const PathReading& reading)
{
    QJsonObject o;
    o[QStringLiteral("loss")] = pathPlaceName(reading.loss);
    // Null when there is nothing to place, so that 0 keeps its own meaning: the loss lies
    // somewhere beyond this machine.
    o[QStringLiteral("loss_hop")] =
        reading.loss == PathPlace::None ? QJsonValue() : QJsonValue(reading.lossHop);
    o[QStringLiteral("delay")] = pathPlaceName(reading.delay);
    o[QStringLiteral("delay_hop")] =
        reading.delay == PathPlace::None ? QJsonValue() : QJsonValue(reading.delayHop);
    o[QStringLiteral("delay_added_ms")] = number(reading.delayAddedMs);
    o[QStringLiteral("sentence")] = reading.sentence;
    o[QStringLiteral("notes")] = QJsonArray::fromStringList(reading.notes);
    return o;
}

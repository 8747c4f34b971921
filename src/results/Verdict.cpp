/*
 * Turns the figures of a finished test into one verdict with its explanation. judge tries its
 * rules in a fixed order and the first that fits wins: failures to run or to get an answer, then a
 * silent gateway, too few pings, the local network, remote loss and remote slowness. When the
 * provider's hop answers, the last two go on to placedLoss and placedSlow, which say on which side
 * of the hop the trouble lies or that the counts cannot tell. placementCertainty later explains a
 * stored verdict from the same figures, and the remaining functions map kinds to captions and
 * names. Nothing is kept between calls.
 */
#include "results/Verdict.h"

#include "results/Insight.h"

#include <algorithm>

namespace {

using namespace VerdictThresholds;

// Compares the loss share with a threshold in whole counts, so a share that sits exactly on
// the threshold is not lost to rounding.
bool lossAtLeast(const SideFigures& side, double percent)
{
    return side.sent > 0 && side.losses * 100.0 >= percent * side.sent;
}

// Clearly less: the 95% range of a's loss lies wholly below b's.
bool clearlyLess(const SideFigures& a, const SideFigures& b)
{
    return a.sent > 0 && b.sent > 0 && a.lossHighPercent < b.lossLowPercent;
}

// A missing value never reaches a threshold, so a figure that could not be measured does not
// trigger a rule.
bool atLeast(const std::optional<double>& value, double threshold)
{
    return value && *value >= threshold;
}

// What the line beyond the router adds: against the gateway when it answered, otherwise
// the whole Remote round trip.
std::optional<double> beyondRouter(const Insight& i)
{
    return i.extraLatencyMs ? i.extraLatencyMs : i.remote.median;
}

// Without a gateway comparison the whole round trip is held against the same limit. With neither
// figure the line counts as not slow.
bool remoteSlow(const Insight& i)
{
    return atLeast(beyondRouter(i), kSlowBeyondRouterMs);
}
// Looks at the Remote jitter as it is, with nothing taken off for the local network; judge has
// dealt with an unsteady LAN before it asks this.
bool remoteUnsteady(const Insight& i)
{
    return atLeast(i.remote.jitter, kRemoteJitterMs);
}

QString lossShare(const SideFigures& side)
{
    return formatPercent(side.lossPercent);
}

// One sentence on the Remote side when the LAN side says nothing.
QString remoteSentence(const Insight& i)
{
    // judge uses this sentence for a silent gateway before it reaches its own rule for short
    // tests, so the number of pings has to be checked here as well.
    if (i.remote.sent < kMinimumPings)
        return QStringLiteral("The test is too short to judge the remote side.");
    if (lossAtLeast(i.remote, kRemoteLossPercent))
        return lossShare(i.remote) + QStringLiteral(" of pings to the remote host were lost.");
    // Comes after loss, so a remote host that both loses pings and answers slowly is described by
    // its loss alone.
    if (remoteSlow(i) || remoteUnsteady(i)) {
        return QStringLiteral("The remote host answered slowly or unevenly (median ") +
               formatMs(i.remote.median) + QStringLiteral(", jitter ") + formatMs(i.remote.jitter) +
               QStringLiteral(").");
    }
    return QStringLiteral("The remote host answered well (") + lossShare(i.remote) +
           QStringLiteral(" lost, median ") + formatMs(i.remote.median) + QStringLiteral(").");
}

// Call it only when the line is slow, unsteady or both. With neither, the state would still read
// "unsteady" and nothing would follow the colon.
QString slowText(const Insight& i)
{
    const bool slow = remoteSlow(i);
    const bool unsteady = remoteUnsteady(i);
    QString what;
    // Names the added time only when it was measured against the gateway; otherwise the text
    // speaks of the whole round trip, so that time spent in the local network is not blamed on the
    // line.
    if (slow && i.extraLatencyMs) {
        what = QStringLiteral("it adds ") + formatMs(i.extraLatencyMs) +
               QStringLiteral(" to every round trip (median)");
    } else if (slow) {
        what = QStringLiteral("round trips to the remote host take ") + formatMs(i.remote.median) +
               QStringLiteral(" (median)");
    }
    // The jitter part either stands alone or continues the sentence begun above, which is why its
    // opening words depend on whether anything has been written yet.
    if (unsteady) {
        what += what.isEmpty() ? QStringLiteral("round trips to the remote host vary by ")
                               : QStringLiteral(", and they vary by ");
        what += formatMs(i.remote.jitter) + QStringLiteral(" from one ping to the next");
    }
    const QString state = slow && unsteady ? QStringLiteral("slow and unsteady")
                          : slow           ? QStringLiteral("slow")
                                           : QStringLiteral("unsteady");
    // The local network is called clean only if it was tested. judge has by then ruled out LAN
    // loss and LAN jitter, so the claim rests on those two checks.
    const QString start = i.lanTested
                              ? QStringLiteral("The local network is clean, but the connection "
                                               "beyond the router is ")
                              : QStringLiteral("No packets to speak of are lost, but the "
                                               "connection is ");
    return start + state + QStringLiteral(": ") + what + QLatin1Char('.');
}

// Said after a LAN verdict when the test ran over a weak Wi-Fi signal.
QString weakWifi(const Insight& i)
{
    // Signal levels in dBm are negative, and lower is weaker: -80 is weaker than -60. An unknown
    // or strong enough signal gives an empty text that callers can append as it is; otherwise the
    // text brings its own leading space.
    if (!i.wifiSignalDbm || *i.wifiSignalDbm >= kWeakWifiDbm)
        return {};
    return QStringLiteral(" The test ran over Wi-Fi with a weak signal (") +
           QString::number(*i.wifiSignalDbm, 'f', 0) +
           QStringLiteral(" dBm): move closer to the router or try a cable.");
}

Verdict lanLoss(const Insight& i)
{
    QString text = QStringLiteral("The local network already loses packets: ") + lossShare(i.lan) +
                   QStringLiteral(" of pings to the gateway were lost, so check the Wi-Fi, "
                                  "cables or router first.");
    if (i.remote.losses == 0) {
        // Every Remote ping crossed the same LAN and came back: the link carried them, so
        // the router is more likely dropping pings addressed to itself.
        text += QStringLiteral(" No ping to the remote host was lost, though, so the router may "
                               "only be ignoring some pings to itself.");
    } else if (lossAtLeast(i.remote, kRemoteLossPercent) && clearlyLess(i.lan, i.remote)) {
        // Remote pings cross the local network too, so part of their loss may be the LAN's own. A
        // second fault is named only when the remote range lies wholly above the LAN's, say from
        // 9% up against at most 6%.
        text += QStringLiteral(" The remote side loses more (") + lossShare(i.remote) +
                QStringLiteral("), so there is trouble beyond the router as well.");
    }
    return {VerdictKind::LanLoss, text + weakWifi(i)};
}

// Reached only when LAN loss is below its limit. Remote loss adds a sentence but does not change
// the kind, because pings to the remote host cross the same unsteady network.
Verdict lanUnsteady(const Insight& i)
{
    QString text = QStringLiteral("The local network is unsteady: round trips to the gateway vary "
                                  "by ") +
                   formatMs(i.lan.jitter) +
                   QStringLiteral(" from one ping to the next, as on a busy or weak Wi-Fi.");
    if (lossAtLeast(i.remote, kRemoteLossPercent)) {
        text += QLatin1Char(' ') + lossShare(i.remote) +
                QStringLiteral(" of pings to the remote host were lost as well.");
    }
    return {VerdictKind::LanUnsteady, text + weakWifi(i)};
}

// The verdict for remote loss that no provider hop can help to place: the hop was not tested, gave
// no reply, or limits pings to itself.
Verdict remoteLoss(const Insight& i)
{
    // Without LAN pings the loss could lie on either side of the router, so the text asks for that
    // test instead of blaming the provider.
    if (!i.lanTested) {
        return {VerdictKind::RemoteLoss,
                lossShare(i.remote) +
                    QStringLiteral(" of pings to the remote host were lost. Test the LAN side too "
                                   "to see on which side of the router this happens.")};
    }
    // Giving the pings that only the remote host lost backs up the claim: for those the gateway
    // answered the matching ping, so the local network was working at that moment.
    return {VerdictKind::RemoteLoss,
            QStringLiteral("The local network is clean and the losses happen beyond the router: ") +
                lossShare(i.remote) + QStringLiteral(" of pings to the remote host were lost, ") +
                QString::number(i.pairs.onlyRemoteLost) +
                QStringLiteral(" of them while the gateway answered the same ping. Your internet "
                               "provider's line or network is the likely cause.")};
}

// The hop's own figures count only when it answers pings at all: many routers ignore pings
// aimed at themselves while they forward everything else.
bool hopAnswers(const Insight& i)
{
    return i.providerTested && i.provider.replies > 0;
}


// What the hop adds over the gateway (or its whole round trip without a LAN median).
std::optional<double> hopBeyondRouter(const Insight& i)
{
    // Serves the wording only: medians of 18 ms at the hop and 2 ms at the gateway give 16 ms.
    // placedSlow decides by the ends of the hop's range instead.
    if (i.provider.median && i.lan.median)
        return *i.provider.median - *i.lan.median;
    return i.provider.median;
}

QString lostOf(const SideFigures& side)
{
    return QString::number(side.losses) + QStringLiteral(" of ") + QString::number(side.sent);
}

// What would narrow the ranges: the next longer level (names as the level selector shows).
QString longerTest(const Insight& i)
{
    // Goes by the larger of the two counts: 100 pings lead to Accurate, 500 to Heavy, and from
    // 1000 on no level is named.
    const int pings = std::max(i.remote.sent, i.provider.sent);
    if (pings < 500)
        return QStringLiteral("An Accurate test can tell.");
    if (pings < 1000)
        return QStringLiteral("A Heavy test can tell.");
    return QStringLiteral("A longer test can tell.");
}

// "with 100 pings it cannot yet tell whether": the count that was too small.
QString cannotYetTell(const Insight& i)
{
    return QStringLiteral("with ") + QString::number(i.remote.sent) +
           QStringLiteral(" pings it cannot yet tell whether");
}

// Remote losses, with the hop as a third side. The hop losing as well means the losses start
// on the way to it; the hop clean means they happen after it. Either only when its counts
// tell it from the other.
Verdict placedLoss(const Insight& i)
{
    // Has to come first: such a hop's losses say nothing about the line, and the rules below would
    // take them for loss on the way to it.
    if (hopLimitsPings(i))
        return remoteLoss(i);
    // Tested before the rule for loss on both sides, so a hop that clearly loses less than the
    // remote host ends up here even when both ranges lie above the limit.
    if (clearlyLess(i.provider, i.remote)) {
        return {VerdictKind::BeyondProvider,
                QStringLiteral("The local network and ") + providerHopName(i) +
                    QStringLiteral(" are clean (") + lossShare(i.provider) +
                    QStringLiteral(" lost), but ") + lossShare(i.remote) +
                    QStringLiteral(" of pings to the remote host were lost, ") +
                    QString::number(i.hopPairs.onlyRemoteLost) +
                    QStringLiteral(" of them while the hop answered the same ping. This points "
                                   "beyond your provider's access network: the wider Internet "
                                   "or the remote host.")};
    }
    // Both clearly lose: a hop that only limits pings to itself has no such remote host.
    if (i.provider.lossLowPercent >= kRemoteLossPercent &&
        i.remote.lossLowPercent >= kRemoteLossPercent) {
        // At this point neither range lies wholly below the other: the two checks above have taken
        // those cases. Both series lose for certain and cannot be told apart, which fits one
        // shared cause before the hop.
        return {VerdictKind::ProviderAccess,
                QStringLiteral("The local network is clean, but the losses already start at ") +
                    providerHopName(i) + QStringLiteral(": ") + lossShare(i.provider) +
                    QStringLiteral(" of pings to it were lost, and ") + lossShare(i.remote) +
                    QStringLiteral(" of pings to the remote host. This points at the provider's "
                                   "access network: your line or the provider's first router.")};
    }
    // Covers what is left, such as a hop whose range reaches from below the limit up into the
    // remote host's range. The text gives both raw counts so the reader can see how thin the
    // evidence is.
    const QString start = i.lanTested ? QStringLiteral("The local network is clean and pings are "
                                                       "lost beyond the router; ")
                                      : QStringLiteral("Pings are lost beyond this computer; ");
    return {VerdictKind::BeyondRouterUnplaced,
            start + cannotYetTell(i) +
                QStringLiteral(" at your provider's access or further: the hop lost ") +
                lostOf(i.provider) + QStringLiteral(" and the remote host ") + lostOf(i.remote) +
                QStringLiteral(". ") + longerTest(i)};
}

// A slow or unsteady line beyond the router, placed the same way: by the range of the hop's
// median, each end less the gateway's median.
Verdict placedSlow(const Insight& i)
{
    // Without a gateway median nothing is taken off, so the hop's whole round trip counts as added
    // time.
    const double gateway = i.lan.median.value_or(0.0);
    const auto addsAtLeast = [&](const std::optional<double>& hop) {
        return hop && *hop - gateway >= kSlowBeyondRouterMs;
    };
    // Even the most favourable end of the hop's range must reach the limit. With a gateway at 2
    // ms, a low end of 40 ms counts as 38 ms added.
    if (addsAtLeast(i.provider.medianLow)) {
        return {VerdictKind::ProviderAccess,
                slowText(i) + QStringLiteral(" The delay already starts at ") + providerHopName(i) +
                    QStringLiteral(", which adds ") + formatMs(hopBeyondRouter(i)) +
                    QStringLiteral(" over the gateway: this points at the provider's access "
                                   "network.")};
    }
    // Each condition is asked only for the trouble actually seen: a slow line needs a hop that is
    // clearly faster than the remote host, an unsteady one a hop whose jitter stays under the
    // limit.
    const bool hopFaster = !remoteSlow(i) || (i.provider.medianHigh && i.remote.medianLow &&
                                              *i.provider.medianHigh < *i.remote.medianLow);
    const bool hopSteady = !remoteUnsteady(i) || !atLeast(i.provider.jitter, kRemoteJitterMs);
    // The high end must exist before it is tested, because addsAtLeast is false for a missing
    // value and its negation would pass a hop that has no range at all.
    if (i.provider.medianHigh && !addsAtLeast(i.provider.medianHigh) && hopFaster && hopSteady) {
        // The hop's name starts in lower case to fit inside a sentence; here it opens one, so its
        // first letter is raised.
        return {VerdictKind::BeyondProvider,
                slowText(i) + QStringLiteral(" ") + providerHopName(i).left(1).toUpper() +
                    providerHopName(i).mid(1) + QStringLiteral(" answers in ") +
                    formatMs(i.provider.median) +
                    QStringLiteral(" (median), so this points beyond the provider's access "
                                   "network.")};
    }
    // The hop's range straddles the limit, overlaps the remote host's, or its jitter is as bad.
    // The text lists these figures, since any of them can be what keeps the place open.
    return {VerdictKind::BeyondRouterUnplaced,
            slowText(i) + QStringLiteral(" But ") + cannotYetTell(i) +
                QStringLiteral(" this starts at your provider's access or further: the hop "
                               "answers in ") +
                formatMs(i.provider.median) + QStringLiteral(" (median, 95% range ") +
                formatMs(i.provider.medianLow) + QStringLiteral(" to ") +
                formatMs(i.provider.medianHigh) + QStringLiteral(") with a jitter of ") +
                formatMs(i.provider.jitter) + QStringLiteral(". ") + longerTest(i)};
}

// The last resort of judge, reached when no rule found trouble. An untested LAN is said to be
// untested, not counted as clean.
Verdict clean(const Insight& i)
{
    const QString figures =
        lossShare(i.remote) + QStringLiteral(" lost, median ") + formatMs(i.remote.median);
    if (!i.lanTested) {
        return {VerdictKind::Clean, QStringLiteral("The remote host answered well (") + figures +
                                        QStringLiteral("); the LAN side was not tested.")};
    }
    return {VerdictKind::Clean,
            QStringLiteral("The connection looks good: the local network is clean and the remote "
                           "host answered well (") +
                figures + QStringLiteral(", ") + formatMs(i.extraLatencyMs) +
                QStringLiteral(" beyond the router).")};
}

} // namespace

QString providerHopName(const Insight& i)
{
    return QStringLiteral("your provider's first hop (") + i.providerHop + u')';
}

// Needs both conditions: the hop's share at the limit or above, and the remote range wholly below
// the hop's. With 20 of 100 lost at the hop and 0 of 100 at the remote host, the Wilson ranges are
// about 13 to 29% and 0 to 4%, so the hop is limiting.
bool hopLimitsPings(const Insight& i)
{
    // Losses on the access line would reach the remote host's pings as often as the hop's.
    return hopAnswers(i) && lossAtLeast(i.provider, kRemoteLossPercent) &&
           clearlyLess(i.remote, i.provider);
}

Verdict judge(const Insight& i)
{
    // One reply is enough. An untested LAN and a silent gateway both give false here, so the rules
    // below also look at lanTested to tell them apart.
    const bool lanAnswered = i.lanTested && i.lan.replies > 0;
    // The tool's own words say more than any count when not one reply came back.
    if (i.remote.replies == 0) {
        // Added to the name and route problems only: there it narrows the search by showing that
        // the local network carried pings.
        const QString gateway = lanAnswered ? QStringLiteral(" The gateway answered, so the "
                                                             "local network itself works.")
                                            : QString();
        switch (i.remoteProblem) {
        case ToolProblem::NameNotResolved:
            return {VerdictKind::NameNotResolved,
                    QStringLiteral("Names cannot be resolved: the remote host's name could not "
                                   "be looked up, so check the DNS settings of this computer "
                                   "or of the router.") +
                        gateway};
        case ToolProblem::NetworkUnreachable:
            return {VerdictKind::NetworkUnreachable,
                    QStringLiteral("The network is unreachable: this computer has no route to "
                                   "the internet, so check that it is connected (cable or "
                                   "Wi-Fi) and that the router gave it an address.") +
                        gateway};
        case ToolProblem::NotPermitted:
            return {VerdictKind::NotPermitted,
                    QStringLiteral("The system did not let the ping tool send (operation not "
                                   "permitted): a firewall on this computer or a missing "
                                   "permission blocks pings, so nothing could be measured.")};
        // No known tool problem: go on to the rules that work from the counts.
        case ToolProblem::None:
            break;
        }
    }
    // Must come before the next test: with nothing sent there are no replies either, and the
    // remote host would be reported as down without having been asked.
    if (i.remote.sent == 0) {
        return {VerdictKind::NoData,
                QStringLiteral("No ping result came back: the test could not run, so there is "
                               "nothing to judge.")};
    }
    // Pings went out and none came back. The cases below go by how far answers still reached:
    // nowhere, as far as the provider's hop, or as far as the gateway.
    if (i.remote.replies == 0) {
        if (i.lanTested && !lanAnswered) {
            return {VerdictKind::NothingAnswers,
                    QStringLiteral("Neither the gateway nor the remote host answered a single "
                                   "ping: this computer seems to have no working network "
                                   "connection.")};
        }
        if (lanAnswered && hopAnswers(i)) {
            return {VerdictKind::RemoteDown,
                    QStringLiteral("The gateway and ") + providerHopName(i) +
                        QStringLiteral(" answered but the remote host did not answer a single "
                                       "ping: the connection is down beyond the provider's access "
                                       "network, or the remote host does not answer pings.")};
        }
        if (lanAnswered) {
            return {VerdictKind::RemoteDown,
                    QStringLiteral("The gateway answered but the remote host did not answer a "
                                   "single ping: the connection is down beyond the router, or "
                                   "the remote host does not answer pings.")};
        }
        // Only a test without the LAN side gets here, so nothing can be said about where the
        // connection stops.
        return {VerdictKind::RemoteDown,
                QStringLiteral("The remote host did not answer a single ping: the internet "
                               "connection seems to be down.")};
    }
    // Remote pings cross the LAN too, so a LAN that lost every packet could not have
    // carried them: it is the router that does not answer.
    if (i.lanTested && !lanAnswered) {
        // From here on the remote host has answered at least once. This rule also comes before the
        // one for short tests, so a short test with a silent gateway gets this kind.
        return {VerdictKind::GatewaySilent,
                QStringLiteral("The gateway does not answer pings at all (many routers ignore "
                               "them), so the local network cannot be judged on its own. ") +
                    remoteSentence(i)};
    }
    // Placed after the rules for silence, which hold even for a few pings. The rules below compare
    // shares, medians and jitter, which so few samples cannot carry.
    if (i.remote.sent < kMinimumPings) {
        return {VerdictKind::TooShort,
                QString::number(i.remote.sent) +
                    QStringLiteral(" pings are too few to tell where trouble lies: run Fast "
                                   "(100 pings) or longer.")};
    }
    // The local network is judged before the line because remote pings cross it: its faults show
    // up in the remote figures too and would otherwise be blamed on the provider.
    if (i.lanTested && lossAtLeast(i.lan, kLanLossPercent))
        return lanLoss(i);
    if (i.lanTested && atLeast(i.lan.jitter, kLanJitterMs))
        return lanUnsteady(i);
    // Loss goes before slowness. placementCertainty relies on this order to work out which rule
    // placed a verdict, so the two must change together.
    if (lossAtLeast(i.remote, kRemoteLossPercent))
        return hopAnswers(i) ? placedLoss(i) : remoteLoss(i);
    // Here the remote loss is below its limit, which is why slowText may say that hardly any
    // packets are lost.
    if (remoteSlow(i) || remoteUnsteady(i))
        return hopAnswers(i) ? placedSlow(i) : Verdict{VerdictKind::RemoteSlow, slowText(i)};
    return clean(i);
}

namespace {

// "3 of 100 pings (1.0–8.5%)"
QString countAndRange(const SideFigures& side)
{
    // formatLoss writes the share before the bracket; only the range after it is wanted here,
    // since the counts already stand in front.
    return lostOf(side) + QStringLiteral(" pings (") + formatLoss(side).section(u'(', 1);
}

QString hopAndRemote(const Insight& i)
{
    return QStringLiteral("the provider's first hop lost ") + countAndRange(i.provider) +
           QStringLiteral(" and the remote host ") + countAndRange(i.remote);
}

// For the sentences that argue from the range itself; the median is left out because the ends are
// what decided.
QString medianRange(const SideFigures& side)
{
    return formatMs(side.medianLow) + QStringLiteral(" to ") + formatMs(side.medianHigh);
}

} // namespace

// Explains the kind stored in i.verdictKind, so judge's answer must have been put there first, for
// these same figures. It repeats judge's tests in words and does not judge again.
QString placementCertainty(const Insight& i)
{
    // Placed by loss when the loss rule came first, otherwise by the slow-line rule.
    const bool byLoss = lossAtLeast(i.remote, kRemoteLossPercent);
    const QString line = formatPercent(kRemoteLossPercent);
    const QString slow = formatMs(kSlowBeyondRouterMs);
    switch (i.verdictKind) {
    // Needs no comparison with the remote host: LAN loss is judged by its own limit alone, so the
    // text gives just the gateway's count and range.
    case VerdictKind::LanLoss:
        return QStringLiteral("Placed at the local network because ") + countAndRange(i.lan) +
               QStringLiteral(" to the router itself were lost (95% range in brackets): a "
                              "sound local network loses none, so even this many is a fault, "
                              "and every ping beyond the router crosses it too.");
    // Two rules lead to this kind, placedLoss and placedSlow, and their proofs differ: loss ranges
    // for one, the low end of the hop's median for the other. byLoss picks the matching text.
    case VerdictKind::ProviderAccess:
        if (byLoss) {
            return QStringLiteral("Placed at the provider's access because ") + hopAndRemote(i) +
                   QStringLiteral(" (95% ranges in brackets): both ranges lie wholly at or "
                                  "above ") +
                   line +
                   QStringLiteral(" and neither below the other, so the counts show the losses "
                                  "starting at the hop.");
        }
        return QStringLiteral("Placed at the provider's access because the hop's median lies "
                              "between ") +
               medianRange(i.provider) +
               QStringLiteral(" with 95% certainty, so even at its low end it adds ") + slow +
               QStringLiteral(" or more over the router.");
    // Same split as above, but the slow case argues from the high end: even there the hop adds
    // less than the limit, so the delay must come after it.
    case VerdictKind::BeyondProvider:
        if (byLoss) {
            return QStringLiteral("Placed beyond the provider because ") + hopAndRemote(i) +
                   QStringLiteral(" (95% ranges in brackets): the hop's whole range lies below "
                                  "the remote host's, so the counts show the hop clearly losing "
                                  "less.");
        }
        return QStringLiteral("Placed beyond the provider because the hop's median lies between ") +
               medianRange(i.provider) +
               QStringLiteral(" with 95% certainty, below the remote host's (") +
               medianRange(i.remote) +
               QStringLiteral("), and adds less than ") + slow +
               QStringLiteral(" over the router even at its high end.");
    // The ranges are shown because they are the reason: each still allows more than one answer,
    // and more pings would narrow them.
    case VerdictKind::BeyondRouterUnplaced:
        if (byLoss) {
            return QStringLiteral("Not yet placed: ") + hopAndRemote(i) +
                   QStringLiteral(" (95% ranges in brackets). These ranges cannot tell the hop's "
                                  "loss from the remote host's, nor from none; more pings narrow "
                                  "them.");
        }
        return QStringLiteral("Not yet placed: the hop's median lies between ") +
               medianRange(i.provider) +
               QStringLiteral(" with 95% certainty, which cannot tell whether the hop adds ") +
               slow + QStringLiteral(" over the router; more pings narrow it.");
    case VerdictKind::RemoteLoss:
        // Without gateway pings there is no second range to set against the remote one, so the
        // text explains why nothing is placed.
        if (!i.lanTested) {
            return QStringLiteral("Not placed: ") + countAndRange(i.remote) +
                   QStringLiteral(" to the remote host were lost (95% range in brackets), and "
                                  "without pings to the router the test cannot tell on which "
                                  "side of it.");
        }
        // Also covers a hop that limits pings to itself: it answered but could not help, so only
        // the router divides the path.
        return QStringLiteral("Placed beyond the router because ") + countAndRange(i.remote) +
               QStringLiteral(" to the remote host were lost, against ") +
               countAndRange(i.lan) +
               QStringLiteral(" to the router (95% ranges in brackets); the test cannot tell "
                              "where beyond the router.");
    // The other kinds, among them LanUnsteady, RemoteSlow and Clean, give an empty text, which
    // callers have to expect.
    default:
        return {};
    }
}

// Walks the kinds by number and compares names, so there is no second table to keep in step. It
// relies on NameNotResolved being the first kind, Clean the last and the values between them
// having no holes; a kind outside that span would not be found.
std::optional<VerdictKind> verdictKindFromName(QStringView name)
{
    for (int k = int(VerdictKind::NameNotResolved); k <= int(VerdictKind::Clean); ++k) {
        if (verdictKindName(VerdictKind(k)) == name)
            return VerdictKind(k);
    }
    // An unknown name is reported as no kind instead of a default one. The match is exact, so case
    // and hyphens count.
    return std::nullopt;
}

// Short wording for people, free to change, as no lookup here goes by it. The names in
// verdictKindName are the ones that are read back.
QString verdictCaption(VerdictKind kind)
{
    switch (kind) {
    case VerdictKind::NameNotResolved:
        return QStringLiteral("Remote name not found");
    case VerdictKind::NetworkUnreachable:
        return QStringLiteral("No route to the Internet");
    case VerdictKind::NotPermitted:
        return QStringLiteral("Ping not permitted");
    case VerdictKind::NoData:
        return QStringLiteral("No data");
    case VerdictKind::NothingAnswers:
        return QStringLiteral("Nothing answers");
    case VerdictKind::RemoteDown:
        return QStringLiteral("Remote host silent");
    case VerdictKind::GatewaySilent:
        return QStringLiteral("Router ignores pings");
    case VerdictKind::TooShort:
        return QStringLiteral("Too short to judge");
    case VerdictKind::LanLoss:
        return QStringLiteral("Loss in the local network");
    case VerdictKind::LanUnsteady:
        return QStringLiteral("Unsteady local network");
    case VerdictKind::ProviderAccess:
        return QStringLiteral("Provider's access network");
    case VerdictKind::BeyondProvider:
        return QStringLiteral("Beyond the provider");
    case VerdictKind::BeyondRouterUnplaced:
        return QStringLiteral("Beyond the router, not yet placed");
    case VerdictKind::RemoteLoss:
        return QStringLiteral("Loss beyond the router");
    case VerdictKind::RemoteSlow:
        return QStringLiteral("Slow beyond the router");
    case VerdictKind::Clean:
        return QStringLiteral("Clean");
    }
    // Only a value outside the enum gets here. Without a default in the switch, compilers that
    // check for it can warn about a kind that lacks a caption.
    return {};
}

// These names must stay different from one another and unchanged: verdictKindFromName finds a kind
// by them, so a renamed one no longer matches text written earlier.
QString verdictKindName(VerdictKind kind)
{
    switch (kind) {
    case VerdictKind::NameNotResolved:
        return QStringLiteral("name-not-resolved");
    case VerdictKind::NetworkUnreachable:
        return QStringLiteral("network-unreachable");
    case VerdictKind::NotPermitted:
        return QStringLiteral("not-permitted");
    case VerdictKind::NoData:
        return QStringLiteral("no-data");
    case VerdictKind::NothingAnswers:
        return QStringLiteral("nothing-answers");
    case VerdictKind::RemoteDown:
        return QStringLiteral("remote-down");
    case VerdictKind::GatewaySilent:
        return QStringLiteral("gateway-silent");
    case VerdictKind::TooShort:
        return QStringLiteral("too-short");
    case VerdictKind::LanLoss:
        return QStringLiteral("lan-loss");
    case VerdictKind::LanUnsteady:
        return QStringLiteral("lan-unsteady");
    case VerdictKind::ProviderAccess:
        return QStringLiteral("provider-access");
    case VerdictKind::BeyondProvider:
        return QStringLiteral("beyond-provider");
    case VerdictKind::BeyondRouterUnplaced:
        return QStringLiteral("beyond-router-unplaced");
    case VerdictKind::RemoteLoss:
        return QStringLiteral("remote-loss");
    case VerdictKind::RemoteSlow:
        return QStringLiteral("remote-slow");
    case VerdictKind::Clean:
        return QStringLiteral("clean");
    }
    // The empty result for a value outside the enum equals none of the names above, so it cannot
    // pass for a real kind.
    return {};
}

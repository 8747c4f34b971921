#pragma once

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimer>

#include <optional>

// The provider's first hop: the first address beyond the gateway on the path to the remote
// host, found with "tracepath -n" (iputils; no privileges needed). Between the router and
// the remote host lie the provider's access network and everything after it; pinging this
// hop beside the other two tells them apart.

// One hop of tracepath's output: its distance and the address that answered, empty when
// none did ("no reply"). reached: the answer came from the destination itself.
struct TraceHop {
    int ttl = 0;
    QString address;
    bool reached = false;
    friend bool operator==(const TraceHop&, const TraceHop&) = default;
};

// Each distance once, in order, with the first address that answered at it. Lines that are
// not hops (the local MTU line, the summary) are skipped; so is anything unreadable.
QList<TraceHop> parseTracepath(QStringView output);

// A link-local address, or a private (RFC 1918) address in the gateway's own /16: the home's
// own network, a second router behind the first for example. A provider that numbers its
// access network privately lies outside the router's /16 (10.50.0.1 behind 10.0.0.1), and
// its hop counts.
bool isHomeAddress(const QString& address, const QString& gateway);

// Whether a router on the way out can answer from this address: a unicast address, global or
// private, that is none of ownAddresses and neither loopback, link-local (IPv4), multicast,
// broadcast, reserved nor unspecified. Anything that is no address at all is refused too.
bool canBeHop(const QString& address, const QStringList& ownAddresses);

// The machine's own addresses, on every interface.
QStringList machineAddresses();

// The first hop that answered and is neither the gateway, the home's network, an address no
// hop can have (canBeHop) nor the destination itself; none when no such hop answered.
std::optional<QString> providerHop(const QList<TraceHop>& hops, const QString& gateway,
                                   const QStringList& ownAddresses);

struct ProviderHopLookup {
    std::optional<QString> hop;
    // Why there is none, in words for the result ("no hop between the router and the remote host
    // answered"); empty when one was found.
    QString problem;
};

// Runs "tracepath -n -m maxHops -- remote" in the background and picks the hop as soon as
// tracepath names it (it is ended then), or when it ends or the time runs out. The remote
// host must be an address or a name the system resolves; nothing else is looked up.
class ProviderHopFinder : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHops = 5;
    static constexpr int kTimeoutMs = 8000;

    explicit ProviderHopFinder(QObject* parent = nullptr);
    // Ends tracepath if it still runs.
    ~ProviderHopFinder() override;

    // Starts a lookup; done() follows once, from the event loop (also when tracepath is
    // missing or cannot start).
    void start(const QString& remote, const QString& gateway, int maxHops = kMaxHops,
               int timeoutMs = kTimeoutMs);
    bool isRunning() const { return m_running; }
    // Ends the lookup without done().
    void cancel();

Q_SIGNALS:
    void done(const ProviderHopLookup& lookup);

private:
    void readSoFar();
    void conclude();

    QProcess* m_process = nullptr;
    QTimer* m_timer = nullptr;
    QString m_gateway;
    QStringList m_ownAddresses;
    QString m_printed;
    bool m_running = false;
};

// The same, waited for: for callers without an event loop of their own to return to.
ProviderHopLookup findProviderHop(const QString& remote, const QString& gateway,
                                  int maxHops = ProviderHopFinder::kMaxHops,
                                  int timeoutMs = ProviderHopFinder::kTimeoutMs);

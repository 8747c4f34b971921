#pragma once

#include "engine/ProviderHop.h"

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

// The whole path to the remote host, hop by hop, from "tracepath -n": every router that
// answered, and the distances at which none did kept as gaps, so hop numbers stay true.

struct PathHop {
    int hop = 0;     // the distance, 1 for the first router
    QString address; // empty: a gap, no router answered at this distance
    bool reached = false; // the destination itself answered
    // The home's side of the router (the gateway itself or the home's network) rather than
    // the provider's and beyond.
    bool home = false;
    friend bool operator==(const PathHop&, const PathHop&) = default;
};

// The path in tracepath's hops: one entry per distance up to the destination (or the last
// router that answered), gaps where no router did or answered from an address no router can
// have (canBeHop). Distances after the last answer are left out: nothing is known of them.
QList<PathHop> pathFromTrace(const QList<TraceHop>& hops, const QString& gateway,
                             const QStringList& ownAddresses);

// Fills the gaps of path with what a later pass found at the same distances; a hop already
// known keeps its address. The hops that were gaps and are no more are returned.
QList<PathHop> fillGaps(QList<PathHop>& path, const QList<PathHop>& later);

struct PathLookup {
    QList<PathHop> hops;
    // Why there is no path, in words for the notes; empty when one was found.
    QString problem;
};

// Runs "tracepath -n -m maxHops -- remote" in the background, bounded by timeoutMs in all,
// and tells of each hop once its distance is settled (the next distance printed, or the
// tool's end). A path with gaps is traced once more while time is left: a router that
// answers only some probes is often found the second time.
class PathFinder : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHops = 20;
    static constexpr int kTimeoutMs = 30000;
    static constexpr int kPasses = 2;

    explicit PathFinder(QObject* parent = nullptr);
    ~PathFinder() override;

    // done() follows once, from the event loop, also when tracepath is missing.
    void start(const QString& remote, const QString& gateway, int maxHops = kMaxHops,
               int timeoutMs = kTimeoutMs);
    bool isRunning() const { return m_running; }
    // Ends the lookup without done().
    void cancel();

Q_SIGNALS:
    // A hop that answered, once; gaps are only in done()'s path.
    void hopFound(const PathHop& hop);
    void done(const PathLookup& lookup);

private:
    void startPass();
    void readSoFar(bool ended);
    void passEnded();
    void conclude();
    void stopProcess();

    QProcess* m_process = nullptr;
    QTimer m_timer;
    QString m_remote;
    QString m_gateway;
    QStringList m_ownAddresses;
    QString m_printed;
    QList<PathHop> m_path;
    QList<int> m_told; // distances told of by hopFound
    int m_maxHops = kMaxHops;
    int m_pass = 0;
    bool m_started = false; // tracepath ran at least once
    bool m_running = false;
};

// A name for a host name the resolver gave, if it is one: letters, digits, '-', '.' and '_'
// only, at most 253 characters; empty otherwise (what a crafted hosts file says is shown).
QString plainHostName(const QString& text);

// The names of hops from the system's resolver, looked up in the background: only from local
// sources ("getent -s files hosts": /etc/hosts and the like) unless online is set, when every
// source the system uses may be asked. Each lookup is bounded by timeoutMs.
class HopNamer : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 3000;

    explicit HopNamer(QObject* parent = nullptr);
    ~HopNamer() override;

    // named() follows once, also with an empty name when none is known.
    void lookUp(const QString& address, bool online, int timeoutMs = kTimeoutMs);
    bool isBusy() const { return !m_lookups.isEmpty(); }
    // Ends every lookup without named().
    void cancel();

Q_SIGNALS:
    void named(const QString& address, const QString& name);

private:
    void end(QProcess* process, const QString& address);

    QList<QProcess*> m_lookups;
};

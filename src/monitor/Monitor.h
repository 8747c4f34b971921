#pragma once

#include "engine/ConnectionTest.h"
#include "engine/Gateway.h"
#include "monitor/RequestWindow.h"
#include "results/Insight.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

class ContinuousPing;
class GatewayWatch;
class MonitorSink;
struct PingLineRead;

struct MonitorSettings {
    static constexpr double kDefaultIntervalSeconds = 1.0;
    static constexpr int kDefaultWindowSeconds = 600;
    static constexpr int kGatewayRecheckMs = 30000;

    double intervalSeconds = kDefaultIntervalSeconds;
    QString remoteHost; // empty: the program's remote host
    QString gateway;    // empty: looked up, and again every gatewayRecheckMs
    int gatewayRecheckMs = kGatewayRecheckMs;
    int windowSeconds = kDefaultWindowSeconds;
};

// Watches a connection until stopped: both sides (and the provider's first hop, once
// found beyond the gateway) pinged without end, each line read as it
// arrives with the rules of a test, a verdict over a sliding window once an interval. Pings
// that die start again; a gateway that changes moves the LAN ping. What it sees goes to its
// sink; what it does it says through logged(). It needs an event loop.
class Monitor : public QObject {
    Q_OBJECT
public:
    using Side = ConnectionTest::Side;

    Monitor(const MonitorSettings& settings, MonitorSink* sink, QObject* parent = nullptr);
    // Ends both pings: none is left behind.
    ~Monitor() override;

    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void start();
    void stop();

    // "gateway", "remote" or "provider": the role a side's target plays, in metrics and logs.
    static QString roleName(Side side);

    const QString& host(Side side) const { return state(side).host; }
    const ContinuousPing& ping(Side side) const { return *state(side).ping; }
    // A side's requests in the window, oldest first: round trips in ms, kLossSample.
    QList<double> windowSamples(Side side) const { return state(side).window.samples(); }
    // The figures and the verdict over the window, as they stand.
    Insight windowInsight() const;
    // The window's figures and verdict with the time and the targets, for scripts.
    QJsonObject summaryJson() const;

Q_SIGNALS:
    void logged(const QString& message);
    // Once an interval, after the sink has had the window's verdict.
    void judged();

private:
    struct SideState {
        Side side;
        std::unique_ptr<ContinuousPing> ping;
        QString host;
        QString ip;
        RequestWindow window;
        qint64 run = 0;      // counts the ping's starts: sequence numbers belong to one
        qint64 highest = -1; // the highest sequence number of this run, unwrapped; -1 before any
    };

    SideState& state(Side side) { return m_sides[std::size_t(side)]; }
    const SideState& state(Side side) const { return m_sides[std::size_t(side)]; }
    void wire(SideState& side);
    void readLine(SideState& side, const PingLineRead& read);
    void gatewayLooked(const std::optional<Gateway::DefaultRoute>& route);
    void setGateway(const QString& gateway);
    // The provider's first hop beyond a new gateway: pinged as a third side once found.
    void hopLooked(const ProviderHopLookup& lookup);
    void judge();

    MonitorSettings m_settings;
    MonitorSink* m_sink;
    ConnectionTest m_targets; // the targets and their texts, as every front end shows them
    std::array<SideState, 3> m_sides;
    ProviderHopFinder m_hopFinder;
    std::unique_ptr<GatewayWatch> m_gatewayWatch;
    QTimer m_judge;
    bool m_lookedOnce = false;
};

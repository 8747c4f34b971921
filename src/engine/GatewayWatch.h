#pragma once

#include "engine/Gateway.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <optional>

// Looks up the default route again and again, without ever blocking the event loop: the
// routing tool runs as an asynchronous child, so a monitor that is told to stop can stop
// at once even while the tool hangs. Each lookup decides as Gateway::lookupRoute does.
class GatewayWatch : public QObject {
    Q_OBJECT
public:
    // A tool that has not answered by then counts as no answer.
    static constexpr int kToolTimeoutMs = 5000;

    explicit GatewayWatch(int periodMs, QObject* parent = nullptr);
    ~GatewayWatch() override;

    GatewayWatch(const GatewayWatch&) = delete;
    GatewayWatch& operator=(const GatewayWatch&) = delete;

    // The first lookup now, then one every period.
    void start();

Q_SIGNALS:
    // One lookup's answer: none when there is no default route or the tool failed.
    void looked(const std::optional<Gateway::DefaultRoute>& route);

private:
    void lookUp();
    void runStep();
    void stepEnded();
    void finishLookup();

    QTimer m_period;
    QTimer m_timeout;
    QProcess* m_process = nullptr;
    QList<QStringList> m_steps; // the tool's argument lists still to run in this lookup
    QList<std::optional<QString>> m_outputs;
    bool m_busy = false;
};

#include "engine/GatewayWatch.h"

#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

#if defined(Q_OS_MACOS) || defined(Q_OS_FREEBSD) || defined(Q_OS_OPENBSD) || defined(Q_OS_NETBSD)
constexpr bool kBsdRoute = true;
#else
constexpr bool kBsdRoute = false;
#endif

QString toolName()
{
    return kBsdRoute ? QStringLiteral("route") : QStringLiteral("ip");
}

QList<QStringList> lookupSteps()
{
    if (kBsdRoute)
        return {{QStringLiteral("-n"), QStringLiteral("get"), QStringLiteral("default")}};
    const QStringList v4 = {QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("default")};
    return {v4, QStringList{QStringLiteral("-6")} + v4};
}

} // namespace

GatewayWatch::GatewayWatch(int periodMs, QObject* parent)
    : QObject(parent)
{
    m_period.setInterval(periodMs);
    connect(&m_period, &QTimer::timeout, this, &GatewayWatch::lookUp);
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kToolTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (m_process)
            m_process->kill(); // finished follows, and the lookup ends without an answer
    });
}

GatewayWatch::~GatewayWatch()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void GatewayWatch::start()
{
    m_period.start();
    lookUp();
}

void GatewayWatch::lookUp()
{
    // A lookup still waiting for a slow tool is not doubled.
    if (m_busy)
        return;
    m_busy = true;
    m_steps = lookupSteps();
    m_outputs.clear();
    runStep();
}

void GatewayWatch::runStep()
{
    const QString program = QStandardPaths::findExecutable(toolName());
    if (program.isEmpty()) {
        finishLookup();
        return;
    }
    m_process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    m_process->setProcessEnvironment(env);
    connect(m_process, &QProcess::finished, this, &GatewayWatch::stepEnded);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            stepEnded();
    });
    m_process->start(program, m_steps.takeFirst(), QIODevice::ReadOnly);
    m_timeout.start();
}

void GatewayWatch::stepEnded()
{
    m_timeout.stop();
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    process->deleteLater();
    const bool answered =
        process->exitStatus() == QProcess::NormalExit && process->error() != QProcess::FailedToStart;
    if (!answered) {
        // A tool that hung or failed once would only fail the next step too.
        m_steps.clear();
        m_outputs.append(std::nullopt);
    } else {
        const QString out = QString::fromLocal8Bit(process->readAllStandardOutput());
        m_outputs.append(out);
        // A gateway in the IPv4 answer decides; the IPv6 one is only asked without it.
        if (!kBsdRoute && Gateway::parseIpRouteDefault(out))
            m_steps.clear();
    }
    if (m_steps.isEmpty())
        finishLookup();
    else
        runStep();
}

void GatewayWatch::finishLookup()
{
    m_busy = false;
    std::optional<Gateway::DefaultRoute> route;
    if (kBsdRoute) {
        if (!m_outputs.isEmpty() && m_outputs.first()) {
            if (auto gateway = Gateway::parseRouteGetDefault(*m_outputs.first()))
                route = Gateway::DefaultRoute{*gateway, {}};
        }
    } else {
        route = Gateway::chooseIpRoute(m_outputs.value(0), m_outputs.value(1));
    }
    Q_EMIT looked(route);
}

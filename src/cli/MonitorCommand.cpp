// `monitor`: both sides pinged without end, with metrics for Prometheus.
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliReport.h"
#include "cli/CliShared.h"
#include "cli/Console.h"
#include "cli/SignalWatcher.h"
#include "metrics/MetricsListener.h"
#include "metrics/MonitorMetrics.h"
#include "metrics/TextfileWriter.h"
#include "monitor/Monitor.h"
#include "storage/WatchStore.h"
#include "watch/WatchKeeper.h"
#include "watch/WatchRecorder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Shorter than iputils allows without privileges, or longer than makes a monitor.
constexpr double kShortestInterval = 0.2;
constexpr double kLongestInterval = 3600;

const CliOptionSpec kIntervalOption{"--interval", CliValue::Text, "S",
                                    "monitor: seconds between pings (default 1, at least 0.2)"};
const CliOptionSpec kRemoteOption{"--remote", CliValue::Text, "HOST",
                                  "monitor: ping HOST instead of %1"};
const CliOptionSpec kGatewayOption{"--gateway", CliValue::Text, "ADDRESS",
                                   "monitor: ping ADDRESS instead of looking up the gateway\n"
                                   "(looked up again every 30 s otherwise)"};
const CliOptionSpec kListenOption{"--listen", CliValue::Text, "ADDRESS:PORT",
                                  "monitor: serve metrics at http://ADDRESS:PORT/metrics"};
const CliOptionSpec kTextfileOption{"--textfile", CliValue::Text, "PATH",
                                    "monitor: also write the metrics to PATH at every interval,\n"
                                    "for node_exporter's textfile collector"};
// The same --json as the other commands', explained for the monitor.
const CliOptionSpec kMonitorJsonOption{
    "--json", CliValue::None, "", "monitor: print the window's figures as a JSON line a minute"};
const CliOptionSpec kRecordOption{"--record", CliValue::None, "",
                                  "monitor: keep the run in the history as a watch, its figures\n"
                                  "a minute per side and its episodes of trouble"};

// A host name or address handed to ping as its target: never read as one of its options,
// and nothing a name or an address cannot hold.
QString targetProblem(const QString& option, const QString& target)
{
    if (target.startsWith(u'-'))
        return QStringLiteral("%1 '%2': a host cannot start with '-'").arg(option, target);
    for (const QChar c : target) {
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u':' || c == u'%' ||
              c == u'_') ||
            c.unicode() > 0x7f)
            return QStringLiteral("%1 '%2': not a host name or address").arg(option, target);
    }
    return {};
}

CliParseResult parseMonitor(const CliArguments& arguments, const QStringList& operands)
{
    CliParseResult result;
    CliOptions& options = result.options;
    options.command = CliOptions::Command::Monitor;
    if (!operands.isEmpty()) {
        result.error = QStringLiteral("'monitor' takes no operand: '%1'").arg(operands.first());
        return result;
    }
    if (const std::optional<QString> interval = arguments.value(kIntervalOption)) {
        bool isNumber = false;
        const double seconds = interval->toDouble(&isNumber);
        if (!isNumber || !(seconds >= kShortestInterval && seconds <= kLongestInterval)) {
            result.error = QStringLiteral("--interval '%1': give seconds from %2 to %3")
                               .arg(*interval)
                               .arg(kShortestInterval)
                               .arg(kLongestInterval);
            return result;
        }
        options.intervalSeconds = seconds;
    }
    for (const auto& [option, field] : {std::pair{&kRemoteOption, &options.remoteHost},
                                        std::pair{&kGatewayOption, &options.gateway}}) {
        const std::optional<QString> value = arguments.value(*option);
        if (!value)
            continue;
        if (const QString problem = targetProblem(QLatin1String(option->name), *value);
            !problem.isEmpty()) {
            result.error = problem;
            return result;
        }
        *field = *value;
    }
    options.listen = arguments.value(kListenOption).value_or(QString());
    if (!options.listen.isEmpty()) {
        if (const QString problem = listenAddressProblem(options.listen); !problem.isEmpty()) {
            result.error = QLatin1String(kListenOption.name) + QStringLiteral(": ") + problem;
            return result;
        }
    }
    options.textfile = arguments.value(kTextfileOption).value_or(QString());
    options.json = arguments.given(kMonitorJsonOption);
    options.record = arguments.given(kRecordOption);
    return result;
}

// Hands what a monitor sees to each of its sinks in turn.
class SinkFanOut : public MonitorSink {
public:
    explicit SinkFanOut(std::vector<MonitorSink*> sinks)
        : m_sinks(std::move(sinks))
    {
    }
    void targetChanged(Side side, const QString& host, const QString& ip) override
    {
        for (MonitorSink* s : m_sinks)
            s->targetChanged(side, host, ip);
    }
    void targetDropped(Side side) override
    {
        for (MonitorSink* s : m_sinks)
            s->targetDropped(side);
    }
    void requestsSent(Side side, qint64 count, std::optional<double> newestReplySeconds,
                      std::optional<qint64> newestSentMs) override
    {
        for (MonitorSink* s : m_sinks)
            s->requestsSent(side, count, newestReplySeconds, newestSentMs);
    }
    void replied(Side side, double seconds) override
    {
        for (MonitorSink* s : m_sinks)
            s->replied(side, seconds);
    }
    void duplicateReplied(Side side) override
    {
        for (MonitorSink* s : m_sinks)
            s->duplicateReplied(side);
    }
    void pingRestarted(Side side) override
    {
        for (MonitorSink* s : m_sinks)
            s->pingRestarted(side);
    }
    void gatewayChanged() override
    {
        for (MonitorSink* s : m_sinks)
            s->gatewayChanged();
    }
    void windowJudged(const Insight& insight) override
    {
        for (MonitorSink* s : m_sinks)
            s->windowJudged(insight);
    }

private:
    std::vector<MonitorSink*> m_sinks;
};

// Counts each side's requests and replies over the whole run for the summary a terminal gets
// at the end, and hands everything on to the metrics.
class RunTally : public MonitorSink {
public:
    explicit RunTally(MonitorSink& next)
        : m_next(next)
    {
    }
    struct Counts {
        qint64 sent = 0;
        qint64 replies = 0;
    };
    const Counts& counts(Side side) const { return m_counts[std::size_t(side)]; }

    void targetChanged(Side side, const QString& host, const QString& ip) override
    {
        m_next.targetChanged(side, host, ip);
    }
    void targetDropped(Side side) override { m_next.targetDropped(side); }
    void requestsSent(Side side, qint64 count, std::optional<double> newestReplySeconds,
                      std::optional<qint64> newestSentMs) override
    {
        m_counts[std::size_t(side)].sent += count;
        if (newestReplySeconds)
            ++m_counts[std::size_t(side)].replies;
        m_next.requestsSent(side, count, newestReplySeconds, newestSentMs);
    }
    void replied(Side side, double seconds) override
    {
        ++m_counts[std::size_t(side)].replies;
        m_next.replied(side, seconds);
    }
    void duplicateReplied(Side side) override { m_next.duplicateReplied(side); }
    void pingRestarted(Side side) override { m_next.pingRestarted(side); }
    void gatewayChanged() override { m_next.gatewayChanged(); }
    void windowJudged(const Insight& insight) override { m_next.windowJudged(insight); }

private:
    MonitorSink& m_next;
    std::array<Counts, 3> m_counts{};
};

constexpr std::array<Monitor::Side, 3> kMonitoredSides{Monitor::Side::Lan, Monitor::Side::Provider,
                                                       Monitor::Side::Remote};

QString sideLabel(Monitor::Side side)
{
    return ConnectionTest::sideName(side);
}

// A monitor's log line: when, then what. The journal adds its own time, but a terminal
// or a file does not.
void monitorLog(const QString& message)
{
    Cli::fail(QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u' ' + message);
}

int runMonitor(const CliOptions& options)
{
    // A monitor runs until it is told to stop; stopping is its normal end.
    SignalWatcher watcher({SIGINT, SIGTERM, SIGHUP});
    if (!watcher.isValid())
        Cli::fail(
            QStringLiteral("note: SIGTERM cannot be caught; it will end the monitor at once"));

    // Said at once, before any ping; each write refuses it too.
    if (!options.textfile.isEmpty()) {
        if (const QString why = TextfileWriter::obstacle(options.textfile); !why.isEmpty()) {
            Cli::fail(QStringLiteral("cannot write %1: %2").arg(Cli::shown(options.textfile), why));
            return CliExit::kUsage;
        }
    }
    MonitorMetrics metrics;
    MetricsListener listener;
    const QString address =
        options.listen.isEmpty() ? QLatin1String(MetricsListener::kDefaultAddress) : options.listen;
    if (const QString problem = listener.listen(address, metrics); !problem.isEmpty()) {
        Cli::fail(problem);
        return CliExit::kFailed;
    }
    // Port 0 asks the system for a free one: say which it gave.
    monitorLog(QStringLiteral("metrics at http://%1:%2/metrics")
                   .arg(address.first(address.lastIndexOf(u':')))
                   .arg(listener.port()));

    MonitorSettings settings;
    settings.intervalSeconds = options.intervalSeconds;
    settings.remoteHost = options.remoteHost;
    settings.gateway = options.gateway;
    // --record: the run kept in the history as a watch, written a minute at a time so that
    // a monitor that dies keeps all but its last minute.
    WatchRecorder recorder(WatchClocks::system(), options.intervalSeconds);
    WatchStore watches;
    WatchKeeper keeper(watches, recorder, QStringLiteral("monitor"), options.intervalSeconds);
    std::vector<MonitorSink*> sinks{&metrics};
    if (options.record)
        sinks.push_back(&recorder);
    SinkFanOut fanOut(std::move(sinks));
    RunTally tally(fanOut);
    Monitor monitor(settings, &tally);
    QString lastKeepError;
    const auto keep = [&] {
        for (const Monitor::Side side : kMonitoredSides)
            keeper.setHost(side, monitor.host(side));
        const bool removedBefore = keeper.wasRemoved();
        const bool kept = keeper.flush();
        if (const QString notice = keeper.takeNotice(); !notice.isEmpty())
            monitorLog(QStringLiteral("warning: ") + notice);
        if (keeper.wasRemoved()) {
            // Removed while it recorded: said once, and nothing is kept from then on.
            if (!removedBefore)
                monitorLog(QStringLiteral("warning: ") + keeper.error() +
                           QStringLiteral(" The monitor goes on without recording."));
            return false;
        }
        // Said once per stretch of failures, not once a minute.
        if (!kept && keeper.error() != lastKeepError)
            monitorLog(keeper.error() + QStringLiteral(" It is tried again in a minute."));
        if (kept && !lastKeepError.isEmpty())
            monitorLog(QStringLiteral("the watch is kept again in the history"));
        lastKeepError = kept ? QString() : keeper.error();
        return kept;
    };
    QObject::connect(&monitor, &Monitor::logged, &monitor, [](const QString& message) {
        // Ctrl+C at a terminal (or a signal to the whole group) reaches the pings too, and
        // their end may be heard before the signal: that is the stop, not a death to report.
        if (SignalWatcher::firstCaught() == 0)
            monitorLog(message);
    });

    std::optional<TextfileWriter> textfile;
    if (!options.textfile.isEmpty())
        textfile.emplace(options.textfile);
    QObject::connect(&monitor, &Monitor::judged, &monitor, [&textfile, &metrics] {
        if (!textfile)
            return;
        const TextfileWriter::Outcome outcome =
            textfile->write(QByteArray::fromStdString(metrics.exposition()));
        if (!outcome.message.isEmpty())
            monitorLog(outcome.message);
    });

    QTimer minute;
    constexpr int kJsonPeriodMs = 60'000;
    minute.setInterval(kJsonPeriodMs);
    bool outputOpen = true;
    QObject::connect(&minute, &QTimer::timeout, &monitor, [&monitor, &outputOpen] {
        // A reader that went away does not stop the monitor: the metrics still count.
        if (outputOpen && !Console::out(Console::jsonLine(QJsonDocument(monitor.summaryJson())))) {
            outputOpen = false;
            monitorLog(QStringLiteral("standard output closed: no more JSON lines"));
        }
    });

    // On a terminal without --json, a line a minute with each side's figures over it, and a
    // summary of the run at the end: the log alone says nothing about the line.
    const bool terminal = !options.json && Console::outputWidth() > 0;
    const qsizetype perMinute =
        std::max<qsizetype>(1, qsizetype(std::lround(60.0 / options.intervalSeconds)));
    QTimer terminalMinute;
    terminalMinute.setInterval(kJsonPeriodMs);
    QObject::connect(&terminalMinute, &QTimer::timeout, &monitor, [&monitor, perMinute] {
        QList<CliReport::MonitoredSide> sides;
        for (const Monitor::Side side : kMonitoredSides) {
            if (monitor.host(side).isEmpty())
                continue;
            const QList<double> samples = monitor.windowSamples(side);
            sides.append(
                {sideLabel(side), samples.mid(std::max<qsizetype>(0, samples.size() - perMinute))});
        }
        Console::out(CliReport::monitorMinuteLine(QDateTime::currentDateTime(), sides) + u'\n');
    });
    QTimer keepMinute;
    keepMinute.setInterval(kJsonPeriodMs);
    QObject::connect(&keepMinute, &QTimer::timeout, &monitor, keep);
    QElapsedTimer running;
    running.start();

    QEventLoop loop;
    QObject::connect(&watcher, &SignalWatcher::caught, &loop, &QEventLoop::quit);
    monitor.start();
    if (options.json)
        minute.start();
    if (terminal)
        terminalMinute.start();
    if (options.record) {
        keepMinute.start();
        if (keep())
            monitorLog(QStringLiteral("recording as watch %1 in the history").arg(keeper.id()));
    }
    // A signal that came while starting has been noted, but its byte may not wake the loop.
    if (SignalWatcher::firstCaught() == 0)
        loop.exec();
    monitor.stop();
    listener.leaveToProcessEnd();
    if (options.record) {
        recorder.finish();
        if (keep())
            monitorLog(QStringLiteral("kept as watch %1 in the history").arg(keeper.id()));
    }
    if (terminal) {
        QList<CliReport::MonitoredTotals> totals;
        for (const Monitor::Side side : kMonitoredSides) {
            if (tally.counts(side).sent > 0)
                totals.append(
                    {sideLabel(side), tally.counts(side).sent, tally.counts(side).replies});
        }
        Console::out(u'\n' + CliReport::monitorSummaryLine(running.elapsed() / 1000, totals) +
                     u'\n');
    }
    monitorLog(QStringLiteral("stopped by signal %1").arg(SignalWatcher::firstCaught()));
    return CliExit::kDone;
}

const CliUsageItem kMonitorUsage[] = {
    {&kIntervalOption, "SECONDS"},
    {&kRemoteOption, "HOST"},
    {&kGatewayOption, "ADDRESS"},
    {&kListenOption, "ADDRESS:PORT"},
    {&kTextfileOption, "PATH"},
    {&kMonitorJsonOption},
    {&kRecordOption},
};

} // namespace

constinit const CliCommand kMonitorCommand{
    "monitor",
    CliOptions::Command::Monitor,
    "ping both sides without end, with metrics for Prometheus on\n"
    "--listen (default %4) until SIGTERM or Ctrl+C",
    kMonitorUsage,
    parseMonitor,
    runMonitor};

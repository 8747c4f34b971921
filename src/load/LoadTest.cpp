#include "load/LoadTest.h"

#include "core/PingSample.h"

#include <QUrl>

#include <cmath>

namespace {

QList<double> samplesOf(const QStringList& rows)
{
    QList<double> samples;
    samples.reserve(rows.size());
    for (const QString& row : rows) {
        const SampleReading reading = readSampleRow(row);
        // Only damaged or hand-made output gives an impossible row; it is no round trip.
        samples.append(reading.lost || reading.impossible ? kLossSample : reading.value);
    }
    return samples;
}

} // namespace

LoadTest::LoadTest(QObject* parent)
    : QObject(parent)
{
    m_phaseTimer.setSingleShot(true);
    // A coarse timer may fire 5% early: a phase of 15 s would start 750 ms before its time.
    m_phaseTimer.setTimerType(Qt::PreciseTimer);
    m_graceTimer.setSingleShot(true);
    m_progressTimer.setInterval(kProgressMs);
    connect(&m_fetch, &CurlFetch::fetched, this, &LoadTest::configFetched);
    connect(&m_phaseTimer, &QTimer::timeout, this, &LoadTest::nextPhase);
    connect(&m_graceTimer, &QTimer::timeout, this, [this] { m_pings.interrupt(); });
    connect(&m_progressTimer, &QTimer::timeout, this,
            [this] { Q_EMIT progressChanged(elapsedMs(), totalMs()); });
    connect(&m_pings, &ConnectionTest::finished, this, &LoadTest::pingsFinished);
    connect(&m_pings, &ConnectionTest::startFailed, this, &LoadTest::startFailed);
    connect(&m_generator, &LoadGenerator::throughputChanged, this,
            &LoadTest::throughputChanged);
    connect(&m_generator, &LoadGenerator::budgetReached, this,
            [this] { loadEndedByItself(true, {}); });
    connect(&m_generator, &LoadGenerator::failed, this,
            [this](const QString& error) { loadEndedByItself(false, error); });
}

LoadTest::~LoadTest()
{
    // The pings and the load end with their objects; nothing is reported any more.
    disconnect(&m_pings, nullptr, this, nullptr);
}

QString LoadTest::start(const LoadSettings& settings, bool remoteOnlyAsked)
{
    if (!settings.problem.isEmpty())
        return settings.problem;
    if (isRunning())
        return QStringLiteral("A test under load is running already");
    m_settings = settings;
    m_remoteOnlyAsked = remoteOnlyAsked;
    m_measurement = LoadMeasurement();
    m_measurement.intervalMs = kIntervalMs;
    m_measurement.budgetBytes = settings.budgetBytes();
    m_measurement.server = settings.configUrl;
    m_server = NqServer();
    m_failure.clear();
    m_saved = false;
    m_phase = LoadPhase::Idle;
    m_pings.prepareTimed(1, kIntervalMs, remoteOnlyAsked); // clears the last test's outputs
    m_state = State::Fetching;
    m_fetch.fetch(QUrl(settings.configUrl, QUrl::StrictMode), NqConfig::kMaxDocumentBytes,
                  settings.caFile);
    return {};
}

void LoadTest::configFetched(const QByteArray& body, const QString& error)
{
    if (m_state != State::Fetching)
        return;
    if (!error.isEmpty()) {
        fail(QStringLiteral("The load server's configuration could not be read: ") + error);
        return;
    }
    const NqParseResult parsed = NqConfig::parse(body);
    if (!parsed.server) {
        fail(QStringLiteral("The load server's configuration at %1 cannot be used: %2")
                 .arg(m_settings.configUrl, parsed.error));
        return;
    }
    m_server = *parsed.server;
    m_generator.setServer(m_server.smallDownload, m_server.testEndpoint, m_settings.caFile);
    beginPings();
}

void LoadTest::beginPings()
{
    const int count = int(std::ceil(double(m_settings.totalMs()) / kIntervalMs));
    m_pings.prepareTimed(count, kIntervalMs, m_remoteOnlyAsked);
    m_state = State::Pinging;
    m_phase = LoadPhase::Idle;
    m_clock.start();
    m_measurement.phases = {{LoadPhase::Idle, 0, m_settings.idleMs}};
    m_pings.startRuns();
    if (m_pings.anyStartFailed()) {
        // The messages went out through startFailed; a test without its pings says nothing.
        m_failure = QStringLiteral("The pings could not be started");
        m_pings.interrupt();
        finish();
        return;
    }
    // The idle line's responsiveness; without a small object the server gives no probe.
    if (m_server.smallDownload.isValid())
        m_generator.startProbes(m_measurement.budgetBytes);
    Q_EMIT phaseChanged(m_phase);
    Q_EMIT progressChanged(0, totalMs());
    m_progressTimer.start();
    m_phaseTimer.start(m_settings.idleMs);
}

int LoadTest::elapsedMs() const
{
    if (m_state == State::Idle || m_state == State::Fetching || !m_clock.isValid())
        return 0;
    return int(qMin<qint64>(m_clock.elapsed(), totalMs()));
}

void LoadTest::endPhase(qint64 nowMs)
{
    if (m_measurement.phases.isEmpty())
        return;
    PhaseSpan& current = m_measurement.phases.last();
    current.endMs = qMax(current.startMs, nowMs);
    m_generator.stop();
    keepProbes();
    if (current.phase == LoadPhase::Idle)
        return;
    (current.phase == LoadPhase::Download ? m_measurement.download : m_measurement.upload) =
        m_generator.figures();
}

void LoadTest::keepProbes()
{
    // Their bytes are data used, and count against the budget of the phases after.
    m_measurement.probeBytes += m_generator.takeProbeBytes();
    const qint64 origin = m_clock.isValid() ? m_clock.msecsSinceReference() : 0;
    for (ProbeTiming probe : m_generator.takeProbes()) {
        probe.startMs -= origin;
        m_measurement.probes.append(probe);
    }
}

void LoadTest::startLoad(LoadPhase phase)
{
    const qint64 now = m_clock.elapsed();
    endPhase(now);
    const qint64 plannedMs = phase == LoadPhase::Download ? m_settings.downloadMs : m_settings.uploadMs;
    m_measurement.phases.append({phase, now, now + plannedMs});
    m_phase = phase;
    Q_EMIT phaseChanged(phase);
    const qint64 used = dataUsedBytes(m_measurement);
    const qint64 left = m_measurement.budgetBytes - used;
    if (left <= 0) {
        m_generator.clear(); // the last phase's figures are not this one's
        loadEndedByItself(true, {});
        return;
    }
    m_generator.start(phase == LoadPhase::Download ? LoadGenerator::Direction::Download
                                                   : LoadGenerator::Direction::Upload,
                      phase == LoadPhase::Download ? m_server.largeDownload : m_server.upload, left);
    // The phase ends on the clock of the pings, whatever the timer's own delays.
    const qint64 endMs = phase == LoadPhase::Download
                             ? qint64(m_settings.idleMs) + m_settings.downloadMs
                             : qint64(m_settings.totalMs());
    m_phaseTimer.start(int(qMax<qint64>(0, endMs - now)));
}

void LoadTest::nextPhase()
{
    if (m_state != State::Pinging)
        return;
    switch (m_phase) {
    case LoadPhase::Idle:
        startLoad(LoadPhase::Download);
        return;
    case LoadPhase::Download:
        startLoad(LoadPhase::Upload);
        return;
    case LoadPhase::Upload:
        break;
    }
    endPhase(m_clock.elapsed());
    m_state = State::Draining;
    if (m_pings.isFinished()) {
        finish();
        return;
    }
    // The provider's hop started as many pings late as it was found, and ends as late.
    m_graceTimer.start(kGraceMs + m_pings.providerRowOffset() * kIntervalMs);
}

void LoadTest::loadEndedByItself(bool budget, const QString& error)
{
    if (m_state != State::Pinging)
        return;
    if (budget)
        m_measurement.budgetReached = true;
    else
        m_measurement.loadError = error;
    endEarly();
}

void LoadTest::stop()
{
    switch (m_state) {
    case State::Idle:
    case State::Finished:
        return;
    case State::Fetching:
        m_fetch.abort();
        m_measurement.stopped = true;
        finish();
        return;
    case State::Pinging:
        m_measurement.stopped = true;
        endEarly();
        return;
    case State::Draining:
        m_pings.interrupt();
        return;
    }
}

void LoadTest::endEarly()
{
    m_phaseTimer.stop();
    endPhase(m_clock.elapsed());
    m_state = State::Draining;
    // Keeps what the pings printed; its finished() ends this test.
    m_pings.interrupt();
    if (m_state != State::Finished)
        finish();
}

void LoadTest::pingsFinished()
{
    switch (m_state) {
    case State::Draining:
        finish();
        return;
    case State::Pinging:
        // The pings ended before the load: a tool that failed, or the last request's reply
        // just before the clock's end. Either way there is nothing more to measure.
        endEarly();
        return;
    default:
        return;
    }
}

void LoadTest::fail(const QString& message)
{
    m_failure = message;
    Q_EMIT startFailed(message);
    finish();
}

void LoadTest::finish()
{
    if (m_state == State::Finished)
        return;
    m_state = State::Finished;
    m_phaseTimer.stop();
    m_graceTimer.stop();
    m_progressTimer.stop();
    m_generator.stop();
    Q_EMIT progressChanged(elapsedMs(), totalMs());
    Q_EMIT finished();
}

LoadResult LoadTest::result() const
{
    const bool lanTested = !m_pings.isRemoteOnly() || m_saved;
    const QList<double> lan = samplesOf(m_pings.rows(ConnectionTest::Side::Lan));
    const QList<double> remote = samplesOf(m_pings.rows(ConnectionTest::Side::Remote));
    LoadResult result = analyzeLoad(lan, remote, lanTested && !lan.isEmpty(), m_measurement);
    if (!m_saved) {
        for (const ConnectionTest::Side side : {ConnectionTest::Side::Lan, ConnectionTest::Side::Remote}) {
            const RunEnd end = m_pings.runEnd(side);
            // The test ends its pings itself, so a stopped or short run is its own doing.
            if (end.kind == RunEnd::Kind::Killed || end.kind == RunEnd::Kind::Failed
                || end.kind == RunEnd::Kind::NotStarted)
                result.notes.append(runEndNote(ConnectionTest::sideName(side), end));
        }
    }
    if (!m_failure.isEmpty())
        result.notes.prepend(m_failure);
    return result;
}

void LoadTest::loadSaved(const QString& lanText, const QString& remoteText,
                         const LoadMeasurement& measurement)
{
    stop();
    m_pings.loadSaved(lanText, remoteText);
    m_measurement = measurement;
    m_failure.clear();
    m_saved = true;
    m_state = State::Finished;
}

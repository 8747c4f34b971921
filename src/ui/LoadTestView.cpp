#include "ui/LoadTestView.h"

#include "core/UserState.h"
#include "load/LoadSettings.h"
#include "load/LoadTest.h"
#include "savedtest/SavedTest.h"
#include "ui/Dialogs.h"
#include "ui/OnShow.h"
#include "ui/WindowHost.h"

#include <algorithm>

namespace {

// "Under load: download, 18.4 Mbit/s" for the big status text while a test under load runs.
QString loadStatusText(const LoadTest& test, double bitsPerSecond)
{
    QString text = QStringLiteral("Under load: ") + loadPhaseWord(test.phase());
    if (test.phase() != LoadPhase::Idle && bitsPerSecond > 0)
        text += QStringLiteral(", ") + throughputText(bitsPerSecond);
    return text;
}

} // namespace

LoadTestView::LoadTestView(WindowHost& host, OnShow& onShow, Dialogs& dialogs, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_onShow(onShow)
    , m_dialogs(dialogs)
    , m_test(new LoadTest(this))
{
    connect(m_test, &LoadTest::progressChanged, this,
            [this](int elapsedMs) { m_host.setProgress(elapsedMs); });
    connect(m_test, &LoadTest::phaseChanged, this, [this] {
        m_rate = 0;
        showStatus();
    });
    connect(m_test, &LoadTest::throughputChanged, this, [this](double bitsPerSecond) {
        m_rate = bitsPerSecond;
        showStatus();
    });
    connect(m_test, &LoadTest::startFailed, this,
            [this](const QString& message) { m_dialogs.message(m_host.hostWidget(), message); });
    connect(m_test, &LoadTest::finished, this, &LoadTestView::finished);
}

LoadTestView::~LoadTestView()
{
    // Nothing is shown any more: the test's end must not reach a half-gone window.
    m_test->disconnect(this);
}

bool LoadTestView::isRunning() const
{
    return m_test->isRunning();
}

QList<PhaseBands::Band> LoadTestView::livePhases() const
{
    if (!m_test->isRunning() || m_test->elapsedMs() <= 0)
        return {};
    LoadMeasurement sofar = m_test->measurement();
    // The phase running now is kept with its planned end: it ends here for now.
    if (!sofar.phases.isEmpty())
        sofar.phases.last().endMs =
            std::min<qint64>(sofar.phases.last().endMs, m_test->elapsedMs());
    sofar.intervalMs = LoadTest::kIntervalMs;
    return PhaseBands::fromMeasurement(sofar);
}

void LoadTestView::start()
{
    if (!m_host.confirmStop(QStringLiteral("start a test under load"),
                            QStringLiteral("Start test under load")))
        return;
    // Read first: without a server nothing starts. None set at all: the user is asked for
    // one, kept for the next time; a server that is set but wrong is explained.
    LoadSettings settings = LoadSettings::read();
    if (settings.noServer) {
        const QString address = m_dialogs.askLoadServer(m_host.hostWidget());
        if (address.isEmpty())
            return;
        UserState::setText(QLatin1String(UserState::kLoadServer), address);
        settings = LoadSettings::read();
    }
    if (!settings.problem.isEmpty()) {
        m_dialogs.message(m_host.hostWidget(), settings.problem);
        return;
    }
    m_host.endRuns();
    ConnectionTest& pings = m_test->pings();
    // Looked up again, so the test records the route's interface; the one found at start-up
    // serves when the lookup fails now.
    if (!pings.findGateway())
        pings.gateway() = m_host.windowTest().gateway();
    pings.remoteHost() = m_host.windowTest().remoteHost();

    m_rate = 0;
    const bool remoteOnlyAsked = m_host.remoteOnlyAsked();
    const int count = (settings.totalMs() + LoadTest::kIntervalMs - 1) / LoadTest::kIntervalMs;
    m_host.prepareRun(OnShow::Activity::LoadTest, count, pings.wouldBeRemoteOnly(remoteOnlyAsked),
                      settings.totalMs());
    if (const QString problem = m_test->start(settings, remoteOnlyAsked); !problem.isEmpty()) {
        m_host.endRun();
        m_dialogs.message(m_host.hostWidget(), problem);
        return;
    }
    // Until the pings begin, the server's configuration document is being read.
    m_host.setStatus(QStringLiteral("Under load: asking the server"));
}

void LoadTestView::stop()
{
    if (m_test->isRunning())
        m_test->stop();
}

void LoadTestView::discard()
{
    if (!m_test->isRunning())
        return;
    m_discarding = true;
    m_test->stop();
    m_discarding = false;
}

void LoadTestView::showStatus()
{
    m_host.setStatus(loadStatusText(*m_test, m_rate));
}

void LoadTestView::finished()
{
    // Another run may have taken over already (a test started discards this one).
    if (m_onShow.activity() == OnShow::Activity::LoadTest)
        m_host.endRun();
    if (m_discarding)
        return;
    const ConnectionTest& pings = m_test->pings();
    if (pings.rows(ConnectionTest::Side::Remote).isEmpty()) {
        // Nothing was measured; the reason has been shown through startFailed.
        m_host.setStatus(WindowHost::pressStartText());
        return;
    }
    const LoadResult result = m_test->result();
    // Shown as an opened test is: the window's texts and lists take the load test's, so that
    // Save and the exports work on it as on any other.
    m_host.showLoadResult(savedFromRun(pings, result.measurement.stopped, &result.measurement),
                          result);
}

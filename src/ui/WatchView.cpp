/*
 * Runs a watch of the connection in a window and shows it, live or kept, in a panel of headline,
 * figures, timeline and episode list. While one runs, the monitor feeds the recorder, whose
 * handlers pass closed minutes to the timeline and episodes to refresh(), and the keeper turns the
 * recording into writes for the store. Writes go out on another thread, one at a time, and are
 * collected by a poll on the window's thread. end() takes things down in a fixed order: monitor,
 * recorder, last write. A kept watch is read through a store of its own and takes the same panel,
 * ending a running watch first.
 */
#include "ui/WatchView.h"

#include "core/DurationText.h"
#include "monitor/Monitor.h"
#include "results/SeriesStyle.h"
#include "storage/WatchStore.h"
#include "ui/DesktopNotice.h"
#include "ui/Dialogs.h"
#include "ui/OnShow.h"
#include "ui/PlainToolTip.h"
#include "ui/StatusLine.h"
#include "ui/WatchTimeline.h"
#include "ui/WindowHost.h"
#include "watch/KeptWatch.h"
#include "watch/WatchRecorder.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Often enough that a crash loses little, seldom enough that the file is not busy.
constexpr int kKeepPeriodMs = int(kMinuteMs);
// How often a write off the window's thread is looked at: soon enough to say its outcome.
constexpr int kWritePollMs = 200;
// Moves the elapsed time and the open minutes on between the refreshes that episodes and finished
// writes bring.
constexpr int kRefreshPeriodMs = 5000;
// Around an episode clicked in the list, so its start and end show with some context.
constexpr qint64 kEpisodeMarginMs = 10 * kMinuteMs;
constexpr int kEpisodesWidth = 250;

// The order of the figures line. episodeText() looks the other way round, from the remote host
// inwards.
const std::array<WatchSide, 3> kShownOrder{WatchSide::Lan, WatchSide::Provider, WatchSide::Remote};

// Takes UTC ms and gives local time, "09:07" or with the date "Tue 4 Mar 09:07".
QString clockText(qint64 ms, bool withDate)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    return local.toString(withDate ? QStringLiteral("ddd d MMM HH:mm") : QStringLiteral("HH:mm"));
}

// The time has three forms: "14:00–14:07" once ended, "14:00–14:07 so far" when the last bad
// minute is known, else "14:00–now". With manyDays the date stands before the start alone.
QString episodeText(const WatchEpisode& episode, qint64 nowMs, bool manyDays)
{
    // One going on is told as far as its last bad minute: the trouble may be over already.
    const bool known = !episode.endMs && episode.troubleEndMs > episode.startMs;
    // The duration is measured to this moment in the "now" form too, where its clock time is not
    // printed.
    const qint64 end = episode.endMs.value_or(known ? episode.troubleEndMs : nowMs);
    QString text = QStringLiteral("%1\u2013%2 (%3) %4")
                       .arg(clockText(episode.startMs, manyDays),
                            episode.endMs ? clockText(end, false)
                            : known       ? clockText(end, false) + QStringLiteral(" so far")
                                          : QStringLiteral("now"),
                            durationText(end - episode.startMs), verdictCaption(episode.kind));
    // The worst loss of the side that says most: the remote host's, else the others'.
    for (const WatchSide side : {WatchSide::Remote, WatchSide::Provider, WatchSide::Lan}) {
        const EpisodeSideWorst& worst = episode.side(side);
        // A side with no figure or no loss is passed over: remote 0 and provider 2.5 names the
        // provider with 2.5%, and the LAN is not looked at.
        if (worst.lossPercent && *worst.lossPercent > 0) {
            text += QStringLiteral("; %1 up to %2% lost")
                        .arg(watchSideName(side), QString::number(*worst.lossPercent, 'f', 1));
            break;
        }
    }
    return text;
}

// One part per side that has figures, joined by a middle dot. Empty when no side has them, which
// refresh() checks before adding a line below.
QString figuresText(const WatchSummary& summary)
{
    QStringList parts;
    for (const WatchSide side : kShownOrder) {
        // The side's enum value is the index into the array, so the two must stay in step.
        const std::optional<PeriodSideFigures>& f = summary.sides[std::size_t(side)];
        if (!f)
            continue;
        QString part = QStringLiteral("%1 %2% lost").arg(watchSideName(side),
                                                         QString::number(f->lossPercent, 'f', 1));
        // A side can have a loss figure and no median, and then the loss stands alone.
        if (f->medianMs)
            part += QStringLiteral(", median %1 ms").arg(QString::number(*f->medianMs, 'f', 1));
        parts.append(part);
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace

// The panel is both the parent of this object and the place its widgets go. The timers are only
// set up here: keeping and refreshing run from start() to end(), the poll while a write is out.
WatchView::WatchView(WindowHost& host, OnShow& onShow, Dialogs& dialogs, QWidget* panel)
    : QObject(panel)
    , m_host(host)
    , m_onShow(onShow)
    , m_dialogs(dialogs)
    , m_panel(panel)
{
    m_keepTimer = new QTimer(this);
    m_keepTimer->setInterval(kKeepPeriodMs);
    connect(m_keepTimer, &QTimer::timeout, this, &WatchView::keepLater);
    m_writePoll = new QTimer(this);
    m_writePoll->setInterval(kWritePollMs);
    connect(m_writePoll, &QTimer::timeout, this, [this] { takeWritten(false); });
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(kRefreshPeriodMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &WatchView::refresh);
}

// Made on first use: a window that never watches pays nothing for the panel.
void WatchView::ensurePanel()
{
    // The headline stands for the whole panel: once it exists, so do the other widgets. refresh()
    // relies on the same test.
    if (m_headline)
        return;
    auto* layout = new QVBoxLayout(m_panel);
    // The window's status line lies over the panel's bottom.
    layout->setContentsMargins(10, 4, 10, 4 + StatusLine::kHeight);

    m_headline = new QLabel(m_panel);
    m_headline->setObjectName(QStringLiteral("WatchHeadline"));
    // Plain text, so that nothing in a message is taken for markup.
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setWordWrap(true);
    QFont bold = m_headline->font();
    bold.setPointSizeF(12);
    bold.setBold(true);
    m_headline->setFont(bold);
    layout->addWidget(m_headline);

    m_figures = new QLabel(m_panel);
    m_figures->setObjectName(QStringLiteral("WatchFigures"));
    m_figures->setTextFormat(Qt::PlainText);
    // A notice of the store can be long: it wraps rather than being cut off.
    m_figures->setWordWrap(true);
    layout->addWidget(m_figures);

    auto* row = new QHBoxLayout;
    m_timeline = new WatchTimeline(m_panel);
    m_timeline->setObjectName(QStringLiteral("WatchTimeline"));
    row->addWidget(m_timeline, 1);

    auto* side = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Episodes of trouble"), m_panel);
    side->addWidget(title);
    m_episodes = new QListWidget(m_panel);
    m_episodes->setObjectName(QStringLiteral("WatchEpisodes"));
    m_episodes->setWordWrap(true);
    m_episodes->setFixedWidth(kEpisodesWidth);
    side->addWidget(m_episodes, 1);
    m_stop = new QPushButton(QStringLiteral("&Stop watching"), m_panel);
    m_stop->setObjectName(QStringLiteral("WatchStop"));
    m_stop->setAutoDefault(false);
    side->addWidget(m_stop);
    row->addLayout(side);
    layout->addLayout(row, 1);
    connect(m_stop, &QPushButton::clicked, this, &WatchView::stop);
    connect(m_episodes, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const qsizetype i = m_episodes->row(item);
        // The "None so far." row has no episode behind it: row 0 with an empty list stops here.
        if (i < 0 || i >= m_shownEpisodes.size())
            return;
        // Rows and m_shownEpisodes match by position because showEpisodes() fills both from the
        // same list.
        const WatchEpisode& e = m_shownEpisodes.at(i);
        const qint64 end = e.endMs.value_or(QDateTime::currentMSecsSinceEpoch());
        // An episode from 14:00 to 14:05 asks for 13:50 to 14:15. The timeline holds a span that
        // reaches beyond the watch inside it.
        m_timeline->zoomTo(e.startMs - kEpisodeMarginMs, end + kEpisodeMarginMs);
    });
}

// A background write can be out only while a watch runs, and end() waits for it, so no thread is
// left using m_store when the members go.
WatchView::~WatchView()
{
    // A window that goes while it watches keeps what was recorded.
    if (isRunning())
        end(false);
}

bool WatchView::isRunning() const
{
    // The monitor lives from start() to end(), so its presence is the running state and there is
    // no flag to keep in step.
    return m_monitor != nullptr;
}

bool WatchView::isShown() const
{
    return m_onShow.isWatchShown();
}

qint64 WatchView::keptId() const
{
    // While running the id comes from the keeper; afterwards from m_shownId, which end() and
    // showWhole() set.
    return m_keeper && isRunning() ? m_keeper->id() : m_shownId;
}

// The argument completes "Stop it and ...?", so it must be a verb phrase.
QString WatchView::runningQuestion(const QString& then) const
{
    return QStringLiteral("A watch of the connection is running (since %1). Stop it and %2?")
        .arg(clockText(m_started.toMSecsSinceEpoch(),
                       m_started.daysTo(QDateTime::currentDateTime()) > 0),
             then);
}

void WatchView::start()
{
    if (isRunning())
        return;
    // Asked before anything is changed, so a refusal leaves the window as it was.
    if (!m_host.confirmStop(QStringLiteral("watch the connection"), QStringLiteral("Watch")))
        return;
    // A test that was running gives way; the result on show stays for after the watch.
    if (!m_onShow.isIdle())
        m_host.endRuns();
    // Must come before the handlers and setWatch() below, which use m_timeline without a check.
    ensurePanel();
    m_store = std::make_unique<WatchStore>();
    m_recorder = std::make_unique<WatchRecorder>();
    m_keeper = std::make_unique<WatchKeeper>(*m_store, *m_recorder, QStringLiteral("window"),
                                             MonitorSettings::kDefaultIntervalSeconds);
    // The handlers are in place before the monitor starts, so the first minute to close already
    // reaches the timeline.
    m_recorder->setMinuteClosedHandler(
        [this](const WatchMinute& minute) { m_timeline->appendMinute(minute); });
    m_recorder->setEpisodeLastedHandler(
        [this](const WatchEpisode& episode) { episodeLasted(episode); });
    m_recorder->setEpisodeEndedHandler([this](const WatchEpisode&) { refresh(); });
    m_started = QDateTime::currentDateTimeUtc();
    m_shownId = 0;
    m_lastKeepError.clear();
    m_timeline->setWatch({}, {}, {}, {});
    m_timeline->zoomTo(m_started.toMSecsSinceEpoch(), m_started.toMSecsSinceEpoch() + 10 * kMinuteMs);

    MonitorSettings settings;
    // From here isRunning() is true. The monitor holds a plain pointer to the recorder, which
    // therefore has to outlast it.
    m_monitor = std::make_unique<Monitor>(settings, m_recorder.get());
    connect(m_monitor.get(), &Monitor::judged, this, [this] {
        // The hosts as the monitor found them, for the kept summary.
        for (const WatchSide side : kShownOrder)
            m_keeper->setHost(side, m_monitor->host(side));
    });
    showPanel();
    m_stop->show();
    m_monitor->start();
    // The first write is tried at once; the timer alone would leave it a whole period away.
    keepLater();
    m_keepTimer->start();
    m_refreshTimer->start();
    refresh();
    m_onShow.setActivity(OnShow::Activity::Watch);
}

void WatchView::stop()
{
    if (isRunning())
        end(true);
}

// Ends a running watch without a dialog, then gives up the panel's place. With no watch running it
// just leaves a kept one.
void WatchView::leave()
{
    if (isRunning())
        end(false);
    m_onShow.leaveWatch();
}

// The order matters: the monitor goes first so nothing more reaches the recorder, finish() then
// closes the recording, and keepNow() writes it complete. With show false, for a window that is
// going or turning to something else, a failed last write opens no dialog.
void WatchView::end(bool show)
{
    m_keepTimer->stop();
    m_refreshTimer->stop();
    // The hosts as the monitor found them, should it end before its first judgement.
    for (const WatchSide side : kShownOrder)
        m_keeper->setHost(side, m_monitor->host(side));
    m_monitor->stop();
    // isRunning() is false from here, so any refresh below writes the headline of a finished
    // watch.
    m_monitor.reset();
    m_recorder->finish();
    const bool kept = keepNow();
    // keptId() stops asking the keeper once the monitor is gone, so the id is carried over.
    m_shownId = m_keeper->id();
    m_stop->hide();
    // An activity that something else has set meanwhile is left alone.
    if (m_onShow.activity() == OnShow::Activity::Watch)
        m_onShow.setActivity(OnShow::Activity::Idle);
    if (!show)
        return;
    const WatchSummary summary = m_keeper->summary();
    // refresh() hands these to the timeline only while a watch runs, so their final state is set
    // here.
    m_timeline->setEpisodes(summary.episodes);
    m_timeline->setGaps(summary.gaps);
    m_timeline->setNetworkChanges(summary.networkChanges);
    m_timeline->showAll();
    refresh();
    // saidKept() puts a failure in the panel only during a watch, so the failure of the last write
    // is told here.
    if (!kept)
        m_dialogs.message(m_host.hostWidget(), m_keeper->error());
}

// Writes on the window's thread and blocks it until done. Waiting for the background write first
// keeps two writes from using the store at once.
bool WatchView::keepNow()
{
    if (!m_keeper)
        return false;
    takeWritten(true);
    const bool kept = m_keeper->flush();
    saidKept(kept);
    return kept;
}

void WatchView::keepLater()
{
    // A valid future means a write is still out or not yet collected. This turn is then skipped,
    // and a later one takes up what has gathered.
    if (!m_keeper || m_write.valid())
        return;
    std::optional<WatchKeeper::Write> write = m_keeper->takeWrite();
    if (!write)
        return;
    // The task uses this pointer from its own thread, so m_store may not be replaced or freed
    // until takeWritten() has collected the result.
    WatchStore* store = m_store.get();
    // The write is moved into the task, which so never touches the keeper. The async policy is
    // needed: a deferred task would never report ready to the poll in takeWritten().
    m_write = std::async(std::launch::async, [store, w = std::move(*write)] {
        return WatchKeeper::write(*store, w);
    });
    m_writePoll->start();
}

// The poll passes false and returns at once if the write is not done; keepNow() passes true and
// blocks in get().
void WatchView::takeWritten(bool wait)
{
    if (!m_write.valid())
        return;
    if (!wait && m_write.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    m_writePoll->stop();
    // get() leaves the future invalid, which lets keepLater() start the next write.
    saidKept(m_keeper->writeDone(m_write.get()));
    refresh();
}

void WatchView::saidKept(bool kept)
{
    const QString notice = m_keeper->takeNotice();
    // A failure is said in the panel once per stretch of failures, not in a dialog a minute.
    if (!kept && isRunning())
        m_lastKeepError = m_keeper->error();
    else if (kept && !m_keeper->wasRemoved())
        m_lastKeepError.clear();
    // Set last, so a notice from the keeper takes the place of the failure text.
    if (!notice.isEmpty())
        m_lastKeepError = notice;
}

// Rebuilds the texts and the list from a fresh summary. Before the first watch there is no keeper,
// and nothing to do.
void WatchView::refresh()
{
    if (!m_keeper || !m_headline)
        return;
    const WatchSummary summary = m_keeper->summary();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 startMs = m_started.toMSecsSinceEpoch();
    const bool manyDays = m_started.toLocalTime().date() != QDateTime::currentDateTime().date();
    QString headline;
    const qsizetype count = summary.episodes.size();
    const QString episodes = count == 1 ? QStringLiteral("1 episode of trouble")
                                        : QStringLiteral("%1 episodes of trouble").arg(count);
    if (isRunning()) {
        headline = QStringLiteral("Watching the connection since %1 (%2): ")
                       .arg(clockText(startMs, manyDays), durationText(now - startMs));
        // Only the minutes now in the open are trouble now, not an episode still joined.
        const std::optional<WatchEpisode> current = m_recorder->currentEpisode();
        // Trouble can be on with no current episode to name its kind; the next branch then says
        // just "trouble now."
        if (m_recorder->troubleNow() && current)
            headline += QStringLiteral("trouble now, %1.").arg(verdictCaption(current->kind).toLower());
        else if (m_recorder->troubleNow())
            headline += QStringLiteral("trouble now.");
        else if (count == 0)
            headline += QStringLiteral("no trouble so far.");
        else
            headline += episodes + QStringLiteral(" so far.");
        m_timeline->setEpisodes(summary.episodes);
        m_timeline->setGaps(summary.gaps);
        m_timeline->setNetworkChanges(summary.networkChanges);
    } else {
        // The current time serves as the end, since end() has stopped the refresh timer and comes
        // here straight away.
        headline = QStringLiteral("Watched %1\u2013%2 (%3): %4.")
                       .arg(clockText(startMs, manyDays), clockText(now, false),
                            durationText(now - startMs),
                            count == 0 ? QStringLiteral("no episode of trouble") : episodes);
    }
    if (isRunning())
        m_timeline->setOpenMinutes(m_recorder->openMinutes());
    m_headline->setText(headline);
    QString figures = figuresText(summary);
    if (!m_lastKeepError.isEmpty())
        figures += (figures.isEmpty() ? QString() : QStringLiteral("\n")) + m_lastKeepError;
    m_figures->setText(figures);
    showEpisodes(summary.episodes);
}

void WatchView::showEpisodes(const QList<WatchEpisode>& episodes)
{
    m_shownEpisodes = episodes;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Dates appear once the first and last episodes start on different local days: 23:50 and 00:10
    // get them, a single episode does not.
    const bool manyDays =
        !episodes.isEmpty() &&
        QDateTime::fromMSecsSinceEpoch(episodes.first().startMs).toLocalTime().date() !=
            QDateTime::fromMSecsSinceEpoch(episodes.last().startMs).toLocalTime().date();
    m_episodes->clear();
    for (const WatchEpisode& e : episodes) {
        auto* item = new QListWidgetItem(episodeText(e, now, manyDays), m_episodes);
        item->setToolTip(plainToolTip(e.sentence));
    }
    if (episodes.isEmpty())
        m_episodes->addItem(QStringLiteral("None so far."));
}

bool WatchView::showKept(qint64 id)
{
    // A store of its own, as m_store exists only once a watch has been started here.
    WatchStore store;
    const std::optional<WatchEntry> entry = store.entry(id);
    if (!entry) {
        m_dialogs.message(m_host.hostWidget(),
                          store.errorMessage().isEmpty()
                              ? QStringLiteral("The history holds no watch %1.").arg(id)
                              : store.errorMessage());
        return false;
    }
    // Done after the entry was found, so asking for an unknown id does not stop the running watch.
    if (isRunning())
        end(false);
    ensurePanel();
    showWhole(WatchJson::loadWatch(*entry));
    return true;
}

// Needs ensurePanel() to have run, as the widgets are used without a check.
void WatchView::showWhole(const LoadedWatch& watch)
{
    m_shownId = watch.id;
    m_stop->hide();
    m_timeline->setWatch(watch.minutes, watch.summary.episodes, watch.summary.gaps,
                         watch.summary.networkChanges);
    m_timeline->showAll();
    const qint64 startMs = watch.started.toMSecsSinceEpoch();
    // A watch with no recorded end counts as ending at its start, so its duration is zero.
    const qint64 endMs = watch.ended.isValid() ? watch.ended.toMSecsSinceEpoch() : startMs;
    const bool manyDays = watch.started.toLocalTime().date() != watch.ended.toLocalTime().date();
    const qsizetype count = watch.summary.episodes.size();
    m_headline->setText(
        QStringLiteral("Watch %1, %2\u2013%3 (%4): %5.")
            .arg(QString::number(watch.id), clockText(startMs, true), clockText(endMs, manyDays),
                 durationText(endMs - startMs),
                 count == 0   ? QStringLiteral("no episode of trouble")
                 : count == 1 ? QStringLiteral("1 episode of trouble")
                              : QStringLiteral("%1 episodes of trouble").arg(count)));
    m_figures->setText(figuresText(watch.summary));
    // An episode that never wrote its end ended with the watch.
    QList<WatchEpisode> episodes = watch.summary.episodes;
    for (WatchEpisode& e : episodes) {
        // With the watch ending at 14:30, an open episode from 14:00 with its last trouble at
        // 14:04 gets 14:04; with no trouble end after its start it gets 14:30.
        if (!e.endMs)
            e.endMs = e.troubleEndMs > e.startMs ? e.troubleEndMs : endMs;
    }
    showEpisodes(episodes);
    showPanel();
}

void WatchView::episodeLasted(const WatchEpisode& episode)
{
    DesktopNotice::show(QStringLiteral("Vantrel: %1").arg(verdictCaption(episode.kind)),
                        episode.sentence);
    // Brings the panel up to date with the notice, without waiting for the timer.
    refresh();
}

void WatchView::showPanel()
{
    // The window gives the panel the chart's place.
    m_onShow.setShown(OnShow::Shown::Watch);
}

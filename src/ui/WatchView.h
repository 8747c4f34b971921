#pragma once

#include "watch/WatchKeeper.h"
#include "watch/WatchMinute.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <future>
#include <memory>
#include <optional>

class Dialogs;
class Monitor;
class OnShow;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QWidget;
class WatchRecorder;
class WatchStore;
class WatchTimeline;
class WindowHost;

// The window's watch of the connection: the gateway, the provider's hop and the remote
// host pinged once a second without end through the monitor's engine, per-minute figures
// kept in the history as it goes, and a panel with the timeline and the episodes of trouble
// in place of the chart, while it runs and afterwards. A kept watch opened from the History
// window shows in the same panel. What is on show and what runs, it says in OnShow.
class WatchView : public QObject {
    Q_OBJECT
public:
    // panel: the page given to the watch in the chart's place, filled on first use.
    WatchView(WindowHost& host, OnShow& onShow, Dialogs& dialogs, QWidget* panel);
    ~WatchView() override;


    bool isRunning() const;
    // Since when the running watch watches; invalid when none runs.
    QDateTime runningSince() const { return m_started; }
    // "A watch of the connection is running (since 19:40). Stop it and quit?"
    QString runningQuestion(const QString& then) const;

    // File > Watch connection: starts a watch, after asking when a test runs (whatever was on
    // show makes room).
    void start();
    // Stop (Esc): ends the watch, keeps it and shows all of it.
    void stop();
    // Ends a running watch without showing it (another action replaces it); what was
    // recorded is kept all the same. The panel goes.
    void leave();
    // A kept watch, as the History window asks; false with a message when it cannot be read.
    bool showKept(qint64 id);

    bool isShown() const;
    QWidget* panel() const { return m_panel; }
    WatchTimeline* timeline() const { return m_timeline; }
    QListWidget* episodesList() const { return m_episodes; }
    QLabel* headline() const { return m_headline; }
    QLabel* figuresLine() const { return m_figures; }
    QPushButton* stopButton() const { return m_stop; }
    // The history id of the watch on show or running; 0 before it was first kept.
    qint64 keptId() const;
    // Keeps what the running watch has recorded now and waits for it (a write still going on
    // first); the minute's timer keeps in the background instead.
    bool keepNow();
    // A write goes on off the window's thread.
    bool isWriting() const { return m_write.valid(); }

private:
    void ensurePanel();
    void showPanel();
    void end(bool show);
    void refresh();
    void showEpisodes(const QList<WatchEpisode>& episodes);
    void showWhole(const LoadedWatch& watch);
    void episodeLasted(const WatchEpisode& episode);
    // Starts a write off the window's thread, unless one goes on: the store's waits (another
    // process holding watches.db) never freeze the window, and one write at a time keeps
    // them in order.
    void keepLater();
    // Takes what the write that went on brought, once it is done (or waits for it).
    void takeWritten(bool wait);
    void saidKept(bool kept);

    WindowHost& m_host;
    OnShow& m_onShow;
    Dialogs& m_dialogs;
    QWidget* m_panel;
    QLabel* m_headline = nullptr; // the panel's contents are made on first use
    QLabel* m_figures = nullptr;
    WatchTimeline* m_timeline = nullptr;
    QListWidget* m_episodes = nullptr;
    QPushButton* m_stop = nullptr;
    QTimer* m_keepTimer = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_writePoll = nullptr;
    std::future<WatchKeeper::Written> m_write;
    QList<WatchEpisode> m_shownEpisodes;

    // While a watch runs; the last one's stay until the next starts.
    std::unique_ptr<WatchStore> m_store;
    std::unique_ptr<WatchRecorder> m_recorder;
    std::unique_ptr<WatchKeeper> m_keeper;
    std::unique_ptr<Monitor> m_monitor;
    QDateTime m_started;
    qint64 m_shownId = 0;
    QString m_lastKeepError;
};

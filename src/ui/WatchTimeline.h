#pragma once

#include "watch/TimelineModel.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <utility>

// A watch of hours or days on one time axis, as the report draws it too (TimelineModel): each
// side's per-minute median as a line over its 5th-95th percentile band, losses in a strip
// under the plot, episodes of trouble, gaps and gateway changes. Painted by hand, so a week
// of minutes draws in milliseconds; background, text and grid follow the palette.
class WatchTimeline : public QWidget {
    Q_OBJECT
public:
    explicit WatchTimeline(QWidget* parent = nullptr);

    // Everything shown, replacing what was there (minutes oldest first).
    void setWatch(const QList<WatchMinute>& minutes, const QList<WatchEpisode>& episodes,
                  const QList<WatchGap>& gaps, const QList<NetworkChange>& changes);
    // While a watch runs: one more closed minute (merged with the one shown of the same start,
    // if any), and the episodes as they stand (the last may have no end).
    void appendMinute(const WatchMinute& minute);
    // The minutes still open, drawn after the closed ones until each closes: a running watch
    // shows its last minutes at once, not a minute or two late.
    void setOpenMinutes(const QList<WatchMinute>& minutes);
    void setEpisodes(const QList<WatchEpisode>& episodes);
    void setGaps(const QList<WatchGap>& gaps);
    void setNetworkChanges(const QList<NetworkChange>& changes);

    // The sides drawn are those that sent requests, so the provider's hop only when it has
    // figures.

    // The span shown, UTC ms; showAll() fits every minute (at least 10 minutes wide). A
    // span beyond the watch is held inside it.
    void zoomTo(qint64 fromMs, qint64 toMs);
    void showAll();
    qint64 shownFromMs() const;
    qint64 shownToMs() const;

    // What the pointer shows at a point of the widget: the minute's local time and each
    // side's median, 5th-95th percentile and losses, or the episode, gap or network change
    // under it. Empty where there is nothing.
    QString toolTipTextAt(const QPoint& point) const;
    // Pixels in the widget of a moment, for tests.
    int xOf(qint64 ms) const;
    // What is painted now: a column per pixel of the plot over the span shown.
    const TimelineModel& model() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void shownSpanChanged(qint64 fromMs, qint64 toMs);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Layout {
        QRect plot;  // the round trips
        QRect strip; // the losses, a row per side under the plot
        int rowHeight = 0;
        int timeLabelsTop = 0; // the times, then the dates under them
        int dateLabelsTop = 0;
        QList<WatchSide> sides;
        double msPerColumn = 0.0;
        TimelineModel model; // a column per pixel of the plot
        TimelineTicks ticks;
    };
    struct Colours {
        QColor background;
        QColor text;
        QColor quietText;
        QColor frame;
        QColor grid;
        QColor midnight;
        QColor gap;
        QColor hatch;
        std::array<QColor, kWatchSides> sides;
        std::array<QColor, kWatchSides> sideNames;
        QColor loss;
        QColor change;
        QColor episode;
        QColor episodeMarker;
    };

    const Layout& layout() const;
    void invalidate();
    void dataChanged();
    void setSpan(qint64 fromMs, qint64 toMs, bool fitAll);
    std::pair<qint64, qint64> bounded(qint64 fromMs, qint64 toMs) const;
    double xAt(qint64 ms) const;
    double timeAt(double x) const;
    bool spansDays() const;
    QString timeText(qint64 ms) const;
    QString rangeText(qint64 fromMs, qint64 toMs) const;
    QString minuteText(const Layout& l, const QPoint& point) const;

    Colours colours() const;
    QRectF spanRect(const TimelineSpan& span, int top, int bottom) const;
    void paintBackdrop(QPainter& painter, const Layout& l, const Colours& c);
    void paintSides(QPainter& painter, const Layout& l, const Colours& c);
    void paintForeground(QPainter& painter, const Layout& l, const Colours& c);
    void paintLosses(QPainter& painter, const Layout& l, const Colours& c);
    void paintAxes(QPainter& painter, const Layout& l, const Colours& c);
    void paintLegend(QPainter& painter, const Layout& l, const Colours& c);
    void showToolTipAt(const QPoint& point, const QPoint& globalPoint);

    QList<WatchMinute> takeOpenMinutes();

    QList<WatchMinute> m_minutes; // closed, then the open ones
    qsizetype m_openCount = 0;
    QList<WatchEpisode> m_episodes;
    QList<WatchGap> m_gaps;
    QList<NetworkChange> m_changes;
    // Everything the watch holds, minutes, gaps, episodes and changes.
    qint64 m_firstMs = 0;
    qint64 m_lastMs = 0;
    bool m_empty = true;
    QList<WatchSide> m_sides; // those that sent requests, in the strip's order

    qint64 m_fromMs = 0;
    qint64 m_toMs = 0;
    bool m_fitAll = true; // the whole watch, growing with it

    bool m_dragging = false;
    int m_dragX = 0;
    qint64 m_dragFromMs = 0;

    // Worked out when first needed after a change of data, span, size or font.
    mutable std::optional<Layout> m_layout;
};

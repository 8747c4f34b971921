/*
 * Turns a profile of kept tests and watches into four bar charts, a summary sentence and a line
 * saying what the figures rest on. Everything shown comes in through setProfile(), which rebuilds
 * labels, tips, series and tint from the profile it is given and keeps no copy of it. The view
 * loads nothing itself: a new choice of period just emits periodChanged(), and a listener has to
 * ask since() for the start and hand in a new profile. The constructor ends by showing a default
 * profile, so the charts have their labels from the start.
 */
#include "ui/TimeOfDayView.h"

#include "results/Insight.h"
#include "results/SeriesStyle.h"
#include "ui/PaletteColours.h"
#include "ui/TimeOfDayChart.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

// Days back from now per period, in the order of Period; 0: everything kept.
constexpr int kPeriodDays[] = {7, 30, 0};
// In the order of the path, as the figures list the sides.
constexpr WatchSide kDrawn[] = {WatchSide::Lan, WatchSide::Provider, WatchSide::Remote};
// A scale for a clean, fast line still shows some height above its stubs.
constexpr double kLossTop = 1.0;
constexpr double kMedianTop = 1.0;


QColor sideColour(WatchSide side)
{
    // No default case, so that a compiler can warn when a side is added without a colour; a value
    // outside the enum gets an invalid colour.
    switch (side) {
    case WatchSide::Lan:
        return QColor(QRgb(SeriesStyle::kLanRgb));
    case WatchSide::Remote:
        return QColor(QRgb(SeriesStyle::kRemoteRgb));
    case WatchSide::Provider:
        return QColor(QRgb(SeriesStyle::kProviderRgb));
    }
    return {};
}

QString figuresLine(WatchSide side, const TimeOfDayFigures& f)
{
    // Asked first, since a loss percentage over no requests would say nothing.
    if (f.isEmpty())
        return QStringLiteral("%1: no data").arg(watchSideName(side));
    // All four values go in with one arg() call, so a percent sign inside one of them is not taken
    // for a placeholder.
    return QStringLiteral("%1: %2 of %3 requests lost, median %4")
        .arg(watchSideName(side), formatPercent(f.lossPercent()), QString::number(f.requests),
             formatMs(f.medianMs));
}

QString plural(qint64 count, const char* one, const char* many)
{
    // Anything but exactly 1 takes the plural, zero included: "0 tests", "1 test", "2 tests".
    return QStringLiteral("%1 %2").arg(QString::number(count),
                                       QLatin1String(count == 1 ? one : many));
}

TimeOfDayChart* chart(const QString& title, double minimumTop, QWidget* parent)
{
    auto* c = new TimeOfDayChart(parent);
    c->setTitle(title);
    c->setMinimumTop(minimumTop);
    return c;
}

} // namespace

TimeOfDayView::TimeOfDayView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TimeOfDay"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout();
    auto* periodLabel = new QLabel(QStringLiteral("Period:"), this);
    m_period = new QComboBox(this);
    // The index of an entry is its Period value and its place in kPeriodDays, so all three must
    // keep the same order.
    m_period->addItems({QStringLiteral("Last 7 days"), QStringLiteral("Last 30 days"),
                        QStringLiteral("Everything kept")});
    // Chosen before the signal is connected below, so building the view does not emit
    // periodChanged().
    m_period->setCurrentIndex(LastMonth);
    periodLabel->setBuddy(m_period);
    m_basis = new QLabel(this);
    top->addWidget(periodLabel);
    top->addWidget(m_period);
    top->addSpacing(12);
    top->addWidget(m_basis, 1);
    column->addLayout(top);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("TimeOfDaySummary"));
    m_summary->setWordWrap(true);
    QFont emphasis = m_summary->font();
    emphasis.setBold(true);
    emphasis.setPointSizeF(emphasis.pointSizeF() + 1);
    m_summary->setFont(emphasis);
    column->addWidget(m_summary);

    auto* grid = new QGridLayout();
    m_hourLoss = chart(QStringLiteral("Loss by hour of the day (%)"), kLossTop, this);
    // One legend does for all four charts, as setProfile() gives them the same sides in the same
    // colours.
    m_hourLoss->setLegendVisible(true);
    m_dayLoss = chart(QStringLiteral("By weekday (%)"), kLossTop, this);
    m_hourMedian =
        chart(QStringLiteral("Median round trip by hour of the day (ms)"), kMedianTop, this);
    m_dayMedian = chart(QStringLiteral("By weekday (ms)"), kMedianTop, this);
    grid->addWidget(m_hourLoss, 0, 0);
    grid->addWidget(m_dayLoss, 0, 1);
    grid->addWidget(m_hourMedian, 1, 0);
    grid->addWidget(m_dayMedian, 1, 1);
    // The hours need the room; the weekdays' labels must still fit under their bars.
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 2);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    column->addLayout(grid, 1);

    auto* note = new QLabel(
        QStringLiteral("Local time. Hatched: no test or watch then, which is no data, not a "
                       "clean line. Point at a bar for its figures."),
        this);
    note->setWordWrap(true);
    m_note = note;
    column->addWidget(note);
    // Works on m_note, so it has to come after the note is stored.
    restyle();

    connect(m_period, &QComboBox::currentIndexChanged, this, &TimeOfDayView::periodChanged);
    // Comes last because it writes to all four charts and both text lines.
    setProfile(TimeOfDayProfile());
}

void TimeOfDayView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The new palette goes to the note and not to this widget, so restyling does not call itself
    // again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void TimeOfDayView::restyle()
{
    // Grey beside the figures, from the window's own colours: the note's palette is its own.
    const QColor grey =
        PaletteColours::onGround(QColor(0x66, 0x66, 0x66), palette().color(QPalette::Window),
                                 palette().color(QPalette::WindowText));
    QPalette p = m_note->palette();
    p.setColor(QPalette::WindowText, grey);
    m_note->setPalette(p);
}

std::optional<QDateTime> TimeOfDayView::since(const QDateTime& now) const
{
    // A chooser with nothing selected has index -1, which the clamp turns into the first period
    // instead of reading outside the table.
    const int days = kPeriodDays[std::clamp(m_period->currentIndex(), 0, int(Everything))];
    if (days == 0)
        return std::nullopt;
    // Counted from the moment given, not from midnight: on the 20th at 15:00, seven days back is
    // the 13th at 15:00.
    return now.addDays(-days);
}

void TimeOfDayView::setPeriod(Period period)
{
    // The combo box signals a changed index, so this emits periodChanged() like a choice by hand;
    // setting the period already chosen emits nothing.
    m_period->setCurrentIndex(period);
}

QString TimeOfDayView::summaryText() const
{
    return m_summary->text();
}

void TimeOfDayView::setProfile(const TimeOfDayProfile& profile)
{
    QList<WatchSide> sides;
    for (const WatchSide side : kDrawn) {
        if (profile.hasSide(side))
            sides.append(side);
    }
    // With no side to draw, these two still give the legend its names and each tip its lines.
    if (sides.isEmpty())
        sides = {WatchSide::Lan, WatchSide::Remote};

    QList<TimeOfDayChart::Series> hourLoss;
    QList<TimeOfDayChart::Series> hourMedian;
    QList<TimeOfDayChart::Series> dayLoss;
    QList<TimeOfDayChart::Series> dayMedian;
    for (const WatchSide side : std::as_const(sides)) {
        TimeOfDayChart::Series loss{watchSideName(side), sideColour(side), {}};
        // Copied while the values are still empty, to share the name and the colour.
        TimeOfDayChart::Series median = loss;
        for (int h = 0; h < kHoursOfDay; ++h) {
            const TimeOfDayFigures& f = profile.hour(side, h);
            // An hour without figures becomes none and not 0, so the chart leaves the bar out
            // instead of drawing the stub of a measured zero.
            loss.values.append(f.isEmpty() ? std::nullopt : std::optional(f.lossPercent()));
            median.values.append(f.medianMs);
        }
        hourLoss.append(loss);
        hourMedian.append(median);
        // The lists above hold their own copies, so the same two objects can be emptied and filled
        // again for the weekdays.
        loss.values.clear();
        median.values.clear();
        for (int d = 0; d < kWeekdays; ++d) {
            const TimeOfDayFigures& f = profile.weekday(side, d);
            loss.values.append(f.isEmpty() ? std::nullopt : std::optional(f.lossPercent()));
            median.values.append(f.medianMs);
        }
        dayLoss.append(loss);
        dayMedian.append(median);
    }

    QStringList hours;
    QStringList hourTips;
    for (int h = 0; h < kHoursOfDay; ++h) {
        hours.append(QString::number(h));
        // For the last hour this asks hourText() for the hour after it, so that function must
        // accept kHoursOfDay itself.
        QStringList tip{QStringLiteral("%1\u2013%2").arg(hourText(h), hourText(h + 1))};
        for (const WatchSide side : std::as_const(sides))
            tip.append(figuresLine(side, profile.hour(side, h)));
        hourTips.append(tip.join(u'\n'));
    }
    QStringList days;
    QStringList dayTips;
    for (int d = 0; d < kWeekdays; ++d) {
        days.append(weekdayText(d));
        // QLocale counts days from 1 for Monday, so weekday 0 of the profile is Monday. The C
        // locale gives English names to match the other texts, whatever the user's language.
        QStringList tip{QLocale::c().dayName(d + 1)};
        for (const WatchSide side : std::as_const(sides))
            tip.append(figuresLine(side, profile.weekday(side, d)));
        dayTips.append(tip.join(u'\n'));
    }

    // Both hour charts get the same tips, so pointing at either tells loss and median together;
    // the weekday charts do likewise. Each setter merely schedules a repaint, so nothing is
    // painted between new labels and their new series.
    m_hourLoss->setCategories(hours, hourTips);
    m_hourMedian->setCategories(hours, hourTips);
    m_dayLoss->setCategories(days, dayTips);
    m_dayMedian->setCategories(days, dayTips);
    m_hourLoss->setSeries(hourLoss);
    m_hourMedian->setSeries(hourMedian);
    m_dayLoss->setSeries(dayLoss);
    m_dayMedian->setSeries(dayMedian);

    QList<int> standsOut;
    const std::optional<WorstStretch> stretch = worstStretch(profile);
    if (stretch) {
        for (int i = 0; i < stretch->hourCount; ++i)
            standsOut.append((stretch->firstHour + i) % kHoursOfDay);
    }
    const bool byLoss = stretch && stretch->measure == StretchMeasure::Loss;
    // Just the chart of the measure that stands out is tinted. The other gets an empty list, which
    // also clears the tint of an earlier profile; without a stretch both are cleared.
    m_hourLoss->setHighlighted(byLoss ? standsOut : QList<int>());
    m_hourMedian->setHighlighted(byLoss ? QList<int>() : standsOut);

    m_summary->setText(timeOfDaySentence(profile));
    QStringList basis;
    // Tests are named even at zero when there are no watches either, so the line never lacks a
    // count: "Over 0 tests in this period." With no tests and 2 watches of 90 minutes it reads
    // "Over 2 watches (90 minutes) in this period."
    if (profile.tests > 0 || profile.watches == 0)
        basis.append(plural(profile.tests, "test", "tests"));
    if (profile.watches > 0) {
        basis.append(QStringLiteral("%1 (%2)").arg(plural(profile.watches, "watch", "watches"),
                                                   plural(profile.minutes, "minute", "minutes")));
    }
    m_basis->setText(
        QStringLiteral("Over %1 in this period.").arg(basis.join(QStringLiteral(" and "))));
}

#pragma once

#include "watch/TimeOfDayProfile.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class TimeOfDayChart;

// The kept tests and watches by the hour of the day and by weekday, local time: loss and
// median round trip per side, the hours that stand out tinted and said in one line above.
// It shows a profile it is given; the History window reads the history for it.
class TimeOfDayView : public QWidget {
    Q_OBJECT
public:
    // The periods offered, in the order of the chooser.
    enum Period { LastWeek, LastMonth, Everything };

    explicit TimeOfDayView(QWidget* parent = nullptr);

    void setProfile(const TimeOfDayProfile& profile);
    // The start of the chosen period, counted back from now; none for everything kept.
    std::optional<QDateTime> since(const QDateTime& now) const;
    void setPeriod(Period period);

    QComboBox* periodBox() const { return m_period; }
    QString summaryText() const;
    TimeOfDayChart* hourLoss() const { return m_hourLoss; }
    TimeOfDayChart* hourMedian() const { return m_hourMedian; }
    TimeOfDayChart* dayLoss() const { return m_dayLoss; }
    TimeOfDayChart* dayMedian() const { return m_dayMedian; }

Q_SIGNALS:
    void periodChanged();

protected:
    // A new palette is followed by the note's grey.
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QComboBox* m_period;
    QLabel* m_note;
    QLabel* m_basis;
    QLabel* m_summary;
    TimeOfDayChart* m_hourLoss;
    TimeOfDayChart* m_hourMedian;
    TimeOfDayChart* m_dayLoss;
    TimeOfDayChart* m_dayMedian;
};

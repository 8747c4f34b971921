#pragma once

#include "ui/ShownTest.h"

#include <QObject>

// What the main window has on show and what it is doing, in one place: the window enables its
// controls from it, the exports ask it what they export, and the helpers set it as they start
// and end their runs.
class OnShow : public QObject {
    Q_OBJECT
public:
    // A test run here or opened, a test under load, or a watch's panel.
    enum class Shown { Nothing, Test, LoadTest, Watch };
    // What runs now; one at a time.
    enum class Activity { Idle, Test, LoadTest, Watch };
    Q_ENUM(Shown)
    Q_ENUM(Activity)

    explicit OnShow(QObject* parent = nullptr);

    Shown shown() const { return m_shown; }
    Activity activity() const { return m_activity; }
    bool isWatchShown() const { return m_shown == Shown::Watch; }
    bool isIdle() const { return m_activity == Activity::Idle; }

    void setShown(Shown shown);
    void setActivity(Activity activity);
    // The watch's panel goes: what was on show before it comes back.
    void leaveWatch();

    // The test on show (or the last one, under a watch), as it would be kept.
    ShownTest& test() { return m_test; }
    const ShownTest& test() const { return m_test; }

Q_SIGNALS:
    void shownChanged(OnShow::Shown shown, OnShow::Shown before);
    void activityChanged(OnShow::Activity activity, OnShow::Activity before);

private:
    Shown m_shown = Shown::Nothing;
    Shown m_beforeWatch = Shown::Nothing;
    Activity m_activity = Activity::Idle;
    ShownTest m_test;
};

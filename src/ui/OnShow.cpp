/*
 * Keeps what is shown and what runs as two separate states, and signals only real changes, after
 * storing them.
 */
#include "ui/OnShow.h"

OnShow::OnShow(QObject* parent)
    : QObject(parent)
{
}

void OnShow::setShown(Shown shown)
{
    if (shown == m_shown)
        return;
    const Shown before = m_shown;
    // Never Watch itself: a repeated Watch has already returned above.
    if (shown == Shown::Watch)
        m_beforeWatch = before;
    m_shown = shown;
    Q_EMIT shownChanged(shown, before);
}

void OnShow::setActivity(Activity activity)
{
    if (activity == m_activity)
        return;
    const Activity before = m_activity;
    m_activity = activity;
    Q_EMIT activityChanged(activity, before);
}

void OnShow::leaveWatch()
{
    if (m_shown == Shown::Watch)
        setShown(m_beforeWatch);
}

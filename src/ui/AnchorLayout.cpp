#include "ui/AnchorLayout.h"

#include <QEvent>
#include <QWidget>

AnchorLayout::AnchorLayout(QWidget* container, QSize designSize)
    : QObject(container)
    , m_container(container)
    , m_designSize(designSize)
{
    container->installEventFilter(this);
}

void AnchorLayout::place(QWidget* child, QRect designRect, Qt::Edges anchors)
{
    m_entries.append({child, designRect, anchors});
    apply();
}

void AnchorLayout::apply()
{
    const int dw = m_container->width() - m_designSize.width();
    const int dh = m_container->height() - m_designSize.height();
    for (const Entry& e : std::as_const(m_entries)) {
        QRect r = e.rect;
        const bool left = e.anchors.testFlag(Qt::LeftEdge);
        const bool right = e.anchors.testFlag(Qt::RightEdge);
        const bool top = e.anchors.testFlag(Qt::TopEdge);
        const bool bottom = e.anchors.testFlag(Qt::BottomEdge);
        if (left && right)
            r.setWidth(r.width() + dw);
        else if (right)
            r.moveLeft(r.left() + dw);
        if (top && bottom)
            r.setHeight(r.height() + dh);
        else if (bottom)
            r.moveTop(r.top() + dh);
        e.widget->setGeometry(r);
    }
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_container && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

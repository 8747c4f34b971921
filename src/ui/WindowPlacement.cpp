#include "ui/WindowPlacement.h"

#include "core/UserState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace {

QRect availableFor(const QWidget* widget, const QPoint& at = {})
{
    const QScreen* screen = nullptr;
    if (!at.isNull())
        screen = QGuiApplication::screenAt(at);
    if (!screen && widget)
        screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Keeps a window's geometry in the state file each time it is hidden.
class GeometryKeeper : public QObject {
public:
    GeometryKeeper(QWidget* window, const QString& key)
        : QObject(window)
        , m_key(key)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            const auto* window = static_cast<QWidget*>(watched);
            // Where its frame starts and how large its inside is: what move and resize take.
            UserState::setText(m_key, WindowPlacement::toText(QRect(
                                          window->frameGeometry().topLeft(), window->size())));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_key;
};

} // namespace

namespace WindowPlacement {

QRect fitted(const QRect& wanted, const QRect& available)
{
    if (!available.isValid())
        return wanted;
    QRect rect(wanted.topLeft(), wanted.size().boundedTo(available.size()));
    // Right and bottom edges first, so that the left and top edges win when it cannot fit.
    rect.moveRight(std::min(rect.right(), available.right()));
    rect.moveBottom(std::min(rect.bottom(), available.bottom()));
    rect.moveLeft(std::max(rect.left(), available.left()));
    rect.moveTop(std::max(rect.top(), available.top()));
    return rect;
}

QRect beside(const QRect& parent, const QSize& size, const QRect& available)
{
    if (!available.isValid())
        return QRect(QPoint(parent.right() + 1, parent.top()), size);
    // Level with the parent, moved up or down only as far as the area needs.
    const auto at = [&](int x) { return fitted(QRect(QPoint(x, parent.top()), size), available); };
    const QRect right = at(parent.right() + 1);
    if (right.left() == parent.right() + 1)
        return right;
    const QRect left = at(parent.left() - std::min(size.width(), available.width()));
    if (left.right() == parent.left() - 1)
        return left;
    // No room on either side: over the parent, its left quarter left in view.
    return at(parent.left() + parent.width() / 4);
}

QRect fromText(const QString& text)
{
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return {};
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return {};
    }
    const QRect rect(values[0], values[1], values[2], values[3]);
    return rect.width() > 0 && rect.height() > 0 ? rect : QRect();
}

QString toText(const QRect& rect)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

void centre(QWidget* window)
{
    const QRect available = availableFor(window);
    if (!available.isValid())
        return;
    QRect rect(QPoint(), window->size());
    rect.moveCenter(available.center());
    // Larger than the area: its title bar and menu stay on it all the same.
    window->move(fitted(rect, available).topLeft());
}

void besideParent(QWidget* window, QWidget* parent, const QString& stateKey)
{
    // A frame is known only once a window is shown: the parent's stands in for this one's.
    const QSize frame = parent && parent->isVisible()
                            ? parent->frameGeometry().size() - parent->size()
                            : QSize(0, 0);
    const QRect kept = fromText(UserState::text(stateKey));
    QRect outer; // the frame's rectangle
    if (kept.isValid() && QGuiApplication::screenAt(kept.center())) {
        outer =
            fitted(QRect(kept.topLeft(), kept.size() + frame), availableFor(window, kept.center()));
    } else {
        const QRect available = availableFor(parent ? parent : window);
        const QSize size = window->size() + frame;
        outer = parent ? beside(parent->frameGeometry(), size, available)
                       : fitted(QRect(available.topLeft(), size), available);
    }
    // A minimum size larger than the area still wins; the window then starts at its corner.
    window->resize(outer.size() - frame);
    window->move(outer.topLeft());
    new GeometryKeeper(window, stateKey);
}

} // namespace WindowPlacement

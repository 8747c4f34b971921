#include "ui/Logo.h"

#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>

// The resources live in a static library: register them before the first use.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace Logo {

QPixmap picture(QSize size, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1x%2@%3").arg(size.width()).arg(size.height()).arg(devicePixelRatio);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;

    static const bool registered = (initResources(), true);
    Q_UNUSED(registered);
    static QSvgRenderer renderer(QStringLiteral(":/logo.svg"));
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon icon()
{
    QIcon result;
    for (int s : {16, 32, 48, 64, 128, 256})
        result.addPixmap(picture(QSize(s, s)));
    return result;
}

} // namespace Logo

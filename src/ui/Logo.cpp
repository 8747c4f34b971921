#include "ui/Logo.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

// The resources live in a static library: register them before the first use.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

QSvgRenderer& renderer()
{
    static const bool registered = (initResources(), true);
    Q_UNUSED(registered);
    static QSvgRenderer logo(QStringLiteral(":/logo.svg"));
    return logo;
}

// The window icon: the desktop asks for a few sizes once, and each is drawn for it then.
// The icon is only ever shown in its normal mode.
class LogoIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        renderer().render(painter, rect);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return Logo::picture(size);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    }

    QIconEngine* clone() const override { return new LogoIconEngine(); }
    QString key() const override { return QStringLiteral("VantrelLogo"); }
};

} // namespace

namespace Logo {

QPixmap picture(QSize size, qreal devicePixelRatio)
{
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer().render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon icon()
{
    return QIcon(new LogoIconEngine());
}

} // namespace Logo

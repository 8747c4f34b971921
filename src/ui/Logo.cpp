#include "ui/Logo.h"

#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The sizes rendered from resources/logo.svg at build time, as :/logo/<size>.png
// (src/ui/CMakeLists.txt).
constexpr std::array kRenderedSizes{VANTREL_LOGO_SIZES};
static_assert(std::is_sorted(kRenderedSizes.begin(), kRenderedSizes.end()));

// The smallest rendering at least as large as asked, so it is only ever scaled down;
// beyond the largest, the largest.
int renderedSizeFor(int pixels)
{
    const auto larger = std::lower_bound(kRenderedSizes.begin(), kRenderedSizes.end(), pixels);
    return larger != kRenderedSizes.end() ? *larger : kRenderedSizes.back();
}

// The window icon: the desktop asks for a few sizes once, and each is drawn for it then.
// The icon is only ever shown in its normal mode.
class LogoIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, Logo::picture(rect.size(), ratio));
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
    const QSize pixels = size * devicePixelRatio;
    if (pixels.isEmpty())
        return QPixmap();
    const int rendered = renderedSizeFor(std::max(pixels.width(), pixels.height()));
    // Read as a PNG and nothing else: left to find the format itself, the reader would first load
    // every image format plugin to ask each, Qt Svg's among them.
    QImageReader reader(QStringLiteral(":/logo/%1.png").arg(rendered), "png");
    reader.setAutoDetectImageFormat(false);
    QImage logo = reader.read();
    if (logo.isNull()) {
        // Only a broken build gets here: a blank space rather than no window.
        qWarning("Logo: cannot read %s: %s", qPrintable(reader.fileName()),
                 qPrintable(reader.errorString()));
        QPixmap blank(pixels);
        blank.fill(Qt::transparent);
        blank.setDevicePixelRatio(devicePixelRatio);
        return blank;
    }
    if (logo.size() != pixels)
        logo = logo.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The logo is square: a size of another shape gets it centred, not stretched.
    if (logo.size() != pixels) {
        QImage framed(pixels, QImage::Format_ARGB32_Premultiplied);
        framed.fill(Qt::transparent);
        QPainter painter(&framed);
        painter.drawImage((pixels.width() - logo.width()) / 2,
                          (pixels.height() - logo.height()) / 2, logo);
        painter.end();
        logo = std::move(framed);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(logo));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon icon()
{
    return QIcon(new LogoIconEngine());
}

} // namespace Logo

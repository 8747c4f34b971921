#include "ui/Logo.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtTest>

#include <cmath>

// The logo drawn from the PNGs rendered at build time, at whatever size is asked for.
class TestLogo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pictureHasTheSizeAsked_data();
    void pictureHasTheSizeAsked();
    void exactSizeIsTheRenderingItself();
    void scaledDownStaysSharp();
    void otherShapeIsCentred();
    void emptySizeGivesNoPicture();
    void iconGivesEachSize();
    void iconPaintsTheLogo();
    void qtSvgIsNotLoaded();
};

namespace {

// Read as the window reads it, so that no image format plugin is loaded.
QImage rendering(int size)
{
    QImageReader reader(QStringLiteral(":/logo/%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage pixels(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Mean difference of two images of one size over all four channels, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * a.width() * a.height());
}

} // namespace

void TestLogo::pictureHasTheSizeAsked_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("icon") << QSize(16, 16) << 1.0;
    QTest::newRow("about") << QSize(65, 65) << 1.0;
    QTest::newRow("about, 2x") << QSize(65, 65) << 2.0;
    QTest::newRow("window") << QSize(220, 220) << 1.0;
    QTest::newRow("window, 1.5x") << QSize(220, 220) << 1.5;
    QTest::newRow("window, 4x") << QSize(220, 220) << 4.0;
    QTest::newRow("beyond the largest rendering") << QSize(1500, 1500) << 1.0;
}

void TestLogo::pictureHasTheSizeAsked()
{
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    const QPixmap picture = Logo::picture(size, ratio);
    QCOMPARE(picture.size(), size * ratio);
    QCOMPARE(picture.devicePixelRatio(), ratio);
    QCOMPARE(picture.deviceIndependentSize().toSize(), size);
    // The disc fills the middle; the corners are clear.
    const QImage image = pixels(picture);
    QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
}

void TestLogo::exactSizeIsTheRenderingItself()
{
    for (const int size : {16, 64, 256}) {
        const QImage expected = rendering(size);
        QVERIFY2(!expected.isNull(), qPrintable(QStringLiteral("no %1.png").arg(size)));
        QCOMPARE(pixels(Logo::picture(QSize(size, size))), expected);
    }
}

// Made from the next larger rendering, the window's logo is close to one scaled from the
// largest; one blown up from a smaller rendering would not be.
void TestLogo::scaledDownStaysSharp()
{
    const QSize size(220, 220);
    const QImage reference =
        rendering(1024).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage blownUp =
        rendering(128).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double picture = meanDifference(pixels(Logo::picture(size)), reference);
    const double blurred = meanDifference(blownUp, reference);
    qInfo("mean difference from the largest rendering: %.2f (blown up from 128: %.2f)", picture,
          blurred);
    QVERIFY(picture < 1.5);
    QVERIFY(picture * 3 < blurred);
}

void TestLogo::otherShapeIsCentred()
{
    const QImage image = pixels(Logo::picture(QSize(200, 100)));
    QCOMPARE(image.size(), QSize(200, 100));
    QCOMPARE(qAlpha(image.pixel(100, 50)), 255);
    // Left and right of the square the logo takes, nothing.
    QCOMPARE(qAlpha(image.pixel(20, 50)), 0);
    QCOMPARE(qAlpha(image.pixel(180, 50)), 0);
}

void TestLogo::emptySizeGivesNoPicture()
{
    QVERIFY(Logo::picture(QSize(0, 0)).isNull());
    QVERIFY(Logo::picture(QSize(-5, 10)).isNull());
}

void TestLogo::iconGivesEachSize()
{
    const QIcon icon = Logo::icon();
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(!sizes.isEmpty());
    for (const QSize& size : sizes) {
        const QPixmap pixmap = icon.pixmap(size);
        QCOMPARE(pixmap.size(), size);
        const QImage image = pixels(pixmap);
        QCOMPARE(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255);
    }
}

void TestLogo::iconPaintsTheLogo()
{
    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        Logo::icon().paint(&painter, QRect(10, 10, 80, 80));
    }
    QCOMPARE(qAlpha(canvas.pixel(50, 50)), 255);
    QCOMPARE(qAlpha(canvas.pixel(5, 50)), 0);
}

// Drawn from PNGs, the logo needs no SVG renderer: Qt Svg stays out of the process.
void TestLogo::qtSvgIsNotLoaded()
{
    Logo::picture(QSize(220, 220), 2.0);
    Logo::icon().pixmap(QSize(32, 32));
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY2(!mapped.contains("libQt6Svg"), "libQt6Svg is mapped");
}

QTEST_MAIN(TestLogo)
#include "tst_logo.moc"

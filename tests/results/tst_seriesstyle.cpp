#include "results/SeriesStyle.h"

#include <QTest>

// The contrast of two colours as WCAG 2 reckons it, and the sides' colours on a ground:
// kept on a light one, lifted on a dark one until they stand out, in their own hue.
class TestSeriesStyle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contrastRatio_data();
    void contrastRatio();
    void readableOn_data();
    void readableOn();
};

void TestSeriesStyle::contrastRatio_data()
{
    QTest::addColumn<unsigned>("a");
    QTest::addColumn<unsigned>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << 0x000000u << 0xFFFFFFu << 21.0;
    QTest::newRow("either order") << 0xFFFFFFu << 0x000000u << 21.0;
    QTest::newRow("same colour") << 0x1E1E1Eu << 0x1E1E1Eu << 1.0;
    // Published figures: #767676 is the lightest grey with 4.5:1 on white.
    QTest::newRow("grey on white") << 0x767676u << 0xFFFFFFu << 4.54;
    QTest::newRow("pure blue on white") << 0x0000FFu << 0xFFFFFFu << 8.59;
}

void TestSeriesStyle::contrastRatio()
{
    QFETCH(unsigned, a);
    QFETCH(unsigned, b);
    QFETCH(double, ratio);
    QCOMPARE(std::round(SeriesStyle::contrastRatio(a, b) * 100) / 100, ratio);
}

void TestSeriesStyle::readableOn_data()
{
    QTest::addColumn<unsigned>("colour");
    QTest::addColumn<unsigned>("ground");
    QTest::addColumn<double>("least");
    QTest::addColumn<bool>("kept");
    using namespace SeriesStyle;
    // The colours were chosen for white: kept there, and on any light ground, even where
    // they stand out little (the LAN's green).
    QTest::newRow("LAN on white") << kLanRgb << 0xFFFFFFu << 3.0 << true;
    QTest::newRow("Remote on white") << kRemoteRgb << 0xFFFFFFu << 3.0 << true;
    QTest::newRow("Remote on a light window") << kRemoteRgb << 0xEFEFEFu << 3.0 << true;
    // On Adwaita-dark's base and window.
    QTest::newRow("LAN on dark base") << kLanRgb << 0x1E1E1Eu << 3.0 << true;
    QTest::newRow("hop on dark base") << kProviderRgb << 0x1E1E1Eu << 3.0 << true;
    QTest::newRow("Remote on dark base") << kRemoteRgb << 0x1E1E1Eu << 3.0 << false;
    QTest::newRow("Remote on dark window") << kRemoteRgb << 0x242424u << 3.0 << false;
    QTest::newRow("dark red text on dark base") << 0xB01010u << 0x1E1E1Eu << 4.5 << false;
    QTest::newRow("on black") << kRemoteRgb << 0x000000u << 3.0 << false;
}

void TestSeriesStyle::readableOn()
{
    QFETCH(unsigned, colour);
    QFETCH(unsigned, ground);
    QFETCH(double, least);
    QFETCH(bool, kept);
    const unsigned drawn = SeriesStyle::readableOn(colour, ground, least);
    if (kept) {
        QCOMPARE(drawn, colour);
        return;
    }
    QVERIFY2(SeriesStyle::contrastRatio(drawn, ground) >= least,
             qPrintable(QString::number(drawn, 16)));
    QVERIFY(drawn != colour);
    // Its hue kept: the strongest channel stays the strongest.
    const auto channel = [](unsigned rgb, int shift) { return (rgb >> shift) & 0xFFu; };
    int strongest = 16;
    for (const int shift : {8, 0})
        if (channel(colour, shift) > channel(colour, strongest))
            strongest = shift;
    for (const int shift : {16, 8, 0})
        QVERIFY(channel(drawn, strongest) >= channel(drawn, shift));
    // Lifted, never darkened.
    for (const int shift : {16, 8, 0})
        QVERIFY(channel(drawn, shift) >= channel(colour, shift));
}

QTEST_GUILESS_MAIN(TestSeriesStyle)
#include "tst_seriesstyle.moc"

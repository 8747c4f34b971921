// The window and its views in a dark desktop palette, as GTK's Adwaita-dark gives one through
// Qt's platform theme: every view the window does not fix follows the palette, its text
// legible and each side's colour standing out from the ground; the result chart keeps its own
// white. The same checks in a light palette pin the look the views had before, and a palette
// changed while the window is open is followed.

#include "WindowFixture.h"

#include "load/LoadRecord.h"
#include "results/SeriesStyle.h"
#include "savedtest/SavedTest.h"
#include "storage/HistoryStore.h"
#include "ui/AboutWindow.h"
#include "ui/CompareWindow.h"
#include "ui/FitLabel.h"
#include "ui/HistoryWindow.h"
#include "ui/InsightPanel.h"
#include "ui/LiveView.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"
#include "ui/TimeOfDayChart.h"
#include "ui/TimeOfDayView.h"
#include "ui/TrendChart.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

namespace {

// The addresses the fake ping is scripted for. The gateway's answers are set once in initTestCase;
// the remote's are set anew by each runTest.
const QString kGateway = QString::fromLatin1(kTestGateway);
const QString kRemote = QString::fromLatin1(kTestRemote);

// Text against its ground, as WCAG asks of body text; lines, marks and large text 3:1.
constexpr double kTextContrast = 4.5;
constexpr double kMarkContrast = 3.0;

// Built as Adwaita-dark is: a dark window, a darker base, white text, a blue highlight.
QPalette darkPalette()
{
    // Two colours, button then window, from which Qt derives the remaining roles. The calls below
    // replace the derived ones that matter, so they must follow this line.
    QPalette p(QColor(0x30, 0x30, 0x30), QColor(0x24, 0x24, 0x24));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    // Without a colour group setColor writes the active, inactive and disabled groups alike, so
    // white lands on disabled text too until the last loop greys it.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
          QPalette::HighlightedText, QPalette::BrightText})
        p.setColor(role, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    p.setColor(QPalette::Link, QColor(0x78, 0xae, 0xed));
    p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
    // Must come after the loop that sets the same roles for every group; before it, the grey would
    // be overwritten with white.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

// Drops the alpha byte, because QColor::rgb() returns 0xffRRGGBB while the SeriesStyle colours are
// handled here as plain 0xRRGGBB: the dark base gives 0x1e1e1e.
unsigned rgbOf(const QColor& c)
{
    return unsigned(c.rgb()) & 0xFFFFFFu;
}

double contrast(const QColor& a, const QColor& b)
{
    return SeriesStyle::contrastRatio(rgbOf(a), rgbOf(b));
}

// The most common colour in area: what its text or marks stand on.
QColor groundOf(const QImage& image, const QRect& area)
{
    // Counts every pixel by colour, alpha masked off. Smooth text edges scatter over many blended
    // shades with few pixels each, so the flat ground behind them wins the count.
    QHash<QRgb, int> counts;
    // Clipped so that pixel() is not asked for a point outside the image. If nothing is left, the
    // hash stays empty and the result is black.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFFu];
    QRgb most = 0;
    // Starts below any possible count, so the first entry is taken whatever its count.
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    }
    // This QColor constructor ignores the alpha byte, so the masked key comes back opaque and
    // compares equal to an ordinary palette colour.
    return QColor(most);
}

// How far the most distinct pixel of area stands from its ground: the text's contrast where
// its strokes are drawn in full.
double inkContrast(const QImage& image, const QRect& area)
{
    const QColor ground = groundOf(image, area);
    // Equal colours have a ratio of 1, so an area with nothing drawn on it returns 1.0 and fails
    // both thresholds. A label that was never painted is caught this way.
    double best = 1.0;
    const QRect inside = area.intersected(image.rect());
    // The maximum is taken, not an average: edge pixels are blends of ink and ground and would
    // pull an average down. By WCAG's formula, white strokes on a 0x1e1e1e ground give about 16.7.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, contrast(QColor(image.pixel(x, y)), ground));
    return best;
}

// A widget's rectangle in the image of top.
QRect areaIn(const QWidget* top, const QWidget* widget)
{
    // mapTo needs top to be an ancestor of widget. The result indexes a grab of top, so top must
    // be the widget the image was taken from.
    return QRect(widget->mapTo(top, QPoint(0, 0)), widget->size());
}

// Every visible label of parent with text stands out from what lies behind it.
void checkLabels(const QWidget* top, const QImage& shot, const QWidget* parent)
{
    // Searches all descendants, not just direct children. QVERIFY2 returns from this helper alone:
    // the first illegible label ends the loop and marks the test failed, but the calling test runs
    // on.
    for (const QLabel* label : parent->findChildren<QLabel*>()) {
        // isVisibleTo leaves out labels hidden by themselves or by a parent below top, whose
        // rectangles would show something else's pixels. The label named Canvas1 is left out
        // whatever its text.
        if (!label->isVisibleTo(top) || label->text().trimmed().isEmpty() ||
            label->objectName() == QLatin1String("Canvas1"))
            continue;
        const double c = inkContrast(shot, areaIn(top, label));
        // Large text (18 points, or 14 bold) needs 3:1.
        const QFont f = label->font();
        // A font sized in pixels reports a point size of -1, so it counts as body text and is held
        // to the stricter 4.5.
        const bool large = f.pointSizeF() >= 18 || (f.bold() && f.pointSizeF() >= 14);
        // A bold 14-point label at 3.4:1 passes; the same label in normal weight fails. The
        // message gives the object name and the first 40 characters, to find the label by.
        QVERIFY2(c >= (large ? kMarkContrast : kTextContrast),
                 qPrintable(QStringLiteral("%1 \"%2\": %3:1")
                                .arg(label->objectName(), label->text().left(40))
                                .arg(c, 0, 'f', 1)));
    }
}

void usePalette(const QString& name)
{
    // Any name but "dark" gives the style's own standard palette. Setting it on the application
    // also reaches widgets already open, which paletteChangedWhileOpen depends on.
    QApplication::setPalette(
        name == QLatin1String("dark") ? darkPalette() : QApplication::style()->standardPalette());
}

// Writes the output of a ping run as text, one line per entry, numbered from 1. A negative time
// means no answer: {0.8, -1} gives a reply line for icmp_seq=1 with time=0.8 and a "no answer yet"
// line for icmp_seq=2.
QString pingText(const QString& target, const QList<double>& ms)
{
    QString text = QStringLiteral("PING %1 (%1) 56(84) bytes of data.\n").arg(target);
    for (qsizetype i = 0; i < ms.size(); ++i) {
        text += ms[i] < 0 ? QStringLiteral("no answer yet for icmp_seq=%1\n").arg(i + 1)
                          : QStringLiteral("64 bytes from %1: icmp_seq=%2 ttl=64 time=%3 ms\n")
                                .arg(target)
                                .arg(i + 1)
                                .arg(ms[i]);
    }
    return text;
}

} // namespace

// Each test sets the palette, opens a window, brings it to the state in question, grabs it once
// and measures colours inside the rectangles of its widgets. The slots ending in _data give their
// partner one row per palette, so the same body runs light and dark. What is expected is read from
// the application's palette or from fixed colours, and a screenshot named after the palette is
// left for each row.
class TestWindowDark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void controlsAtStart_data();
    void controlsAtStart();
    void resultFiguresAndStatusLine_data();
    void resultFiguresAndStatusLine();
    void testUnderLoad_data();
    void testUnderLoad();
    void liveView_data();
    void liveView();
    void historyTrendAndTimeOfDay_data();
    void historyTrendAndTimeOfDay();
    void comparison_data();
    void comparison();
    void aboutWindow_data();
    void aboutWindow();
    void paletteChangedWhileOpen();

private:
    std::unique_ptr<FinestraGrafica> window();
    void runTest(FinestraGrafica& w, const QString& remote);
    static void palettes();

    // Made once in initTestCase and kept for all tests; it holds the ping scenarios and the folder
    // the tests write to.
    std::unique_ptr<WindowFixture> m_fixture;
    // Handed to every window that window() builds, so it must outlive them; the windows are locals
    // of the test functions and go first.
    FakeDialogs m_dialogs;
};

void TestWindowDark::initTestCase()
{
    m_fixture = std::make_unique<WindowFixture>();
    // A failure in initTestCase makes Qt Test skip the test functions, so no test goes on to run a
    // real ping.
    QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
    // Steady 0.8 ms replies serve every test; only the remote side's script varies.
    m_fixture->setScenario(kGateway, QStringLiteral("out PING\nreplies count 0.8\n"));
}

void TestWindowDark::init()
{
    // Runs before every data row, not just every function. Answers queued for an earlier row are
    // dropped, and the data folder is emptied so that kept tests do not add up: the history test
    // expects exactly 14 points in both palettes.
    m_dialogs = FakeDialogs();
    QDir(m_fixture->path(QStringLiteral("data"))).removeRecursively();
}

void TestWindowDark::cleanup()
{
    // Runs after a failed row too, so a dark palette does not leak into the next test.
    // paletteChangedWhileOpen sets none at its start and expects white grounds.
    usePalette(QStringLiteral("light"));
}

void TestWindowDark::palettes()
{
    // The column name must match the variable in each QFETCH. The value also serves as the prefix
    // of the screenshot names.
    QTest::addColumn<QString>("palette");
    QTest::newRow("light") << QStringLiteral("light");
    QTest::newRow("dark") << QStringLiteral("dark");
}

std::unique_ptr<FinestraGrafica> TestWindowDark::window()
{
    // The application palette should be set before this is called, so that the window is built
    // with it. The first ping choice is selected after the opening event, so every test starts
    // from the same one.
    auto w = std::make_unique<FinestraGrafica>(m_dialogs);
    w->show();
    w->Event_Opening();
    w->SelezionePing->setSelectedIndex(0);
    // Only a warning: QVERIFY returns without a value and cannot be used in a function that
    // returns the window.
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

void TestWindowDark::runTest(FinestraGrafica& w, const QString& remote)
{
    // The script has to be in place before the click, which starts the pings. The wait then lets
    // the caller grab a finished result. A timeout returns from this helper only, with the test
    // marked failed.
    m_fixture->setScenario(kRemote, remote);
    w.Button1->click();
    QVERIFY(WindowFixture::waitForCompletion(w));
}

void TestWindowDark::controlsAtStart_data()
{
    palettes();
}

void TestWindowDark::controlsAtStart()
{
    QFETCH(QString, palette);
    usePalette(palette);
    auto w = window();
    const QImage shot = w->grab().toImage();
    WindowFixture::screenshot(*w, palette + QStringLiteral("-start"));
    checkLabels(w.get(), shot, w->centralWidget());
    // Each radio button's circle and the check box's square stand out from the window.
    QWidget* const top = w.get();
    // Collected as QAbstractButton so that radio buttons and the check box go through one loop;
    // qobject_cast tells them apart where the style treats them differently.
    QList<QAbstractButton*> indicators;
    for (int i = 0; i < w->SelezionePing->count(); ++i)
        indicators.append(w->SelezionePing->button(i));
    indicators.append(w->CheckRemoteOnly);
    const bool dark = palette == QLatin1String("dark");
    for (QAbstractButton* button : std::as_const(indicators)) {
        if (!dark) {
            // On a light window the style draws them as it always did.
            QRadioButton plainRadio(button->text());
            // Both kinds are built and the next line picks the one matching the button's class.
            QCheckBox plainCheck(button->text());
            QAbstractButton* plain = qobject_cast<QRadioButton*>(button)
                                         ? static_cast<QAbstractButton*>(&plainRadio)
                                         : &plainCheck;
            // State, font and size are copied from the real button, so that any difference between
            // the two images comes from how the indicator or text is painted.
            plain->setChecked(button->isChecked());
            plain->setFont(button->font());
            plain->resize(button->size());
            // The window background is not among the render flags, so the image is filled with the
            // window colour first; otherwise unpainted pixels would hold leftover memory and the
            // comparison would be meaningless.
            const auto drawn = [&](QWidget* widget) {
                QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(w->palette().color(QPalette::Window));
                widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                return image;
            };
            QCOMPARE(drawn(plain), drawn(button));
            continue;
        }
        // initFrom takes over the button's state, rectangle and font metrics, from which the style
        // works out where the indicator sits. That place is relative to the button and is then
        // moved to the window's coordinates, as the shot uses.
        QStyleOptionButton option;
        option.initFrom(button);
        const QStyle::SubElement element = qobject_cast<QRadioButton*>(button)
                                               ? QStyle::SE_RadioButtonIndicator
                                               : QStyle::SE_CheckBoxIndicator;
        const QRect indicator = button->style()
                                    ->subElementRect(element, &option, button)
                                    .translated(button->mapTo(top, QPoint(0, 0)));
        const QColor window = w->palette().color(QPalette::Window);
        // One pixel of the outline at 3:1 is enough; the inside of an unchecked indicator may be
        // close to the window's colour.
        double best = 1.0;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y)
            for (int x = indicator.left(); x <= indicator.right(); ++x)
                best = std::max(best, contrast(QColor(shot.pixel(x, y)), window));
        QVERIFY2(best >= kMarkContrast,
                 qPrintable(QStringLiteral("%1: %2:1").arg(button->text()).arg(best, 0, 'f', 1)));
        // The text beside it too.
        const QRect text = areaIn(top, button).adjusted(indicator.width() + 2, 0, 0, 0);
        // The text area starts two pixels past the indicator's width, so with a 13-pixel indicator
        // it begins at 15. Otherwise a well-drawn circle could make up for faint text.
        QVERIFY2(inkContrast(shot, text) >= kTextContrast, qPrintable(button->text()));
    }
}

void TestWindowDark::resultFiguresAndStatusLine_data()
{
    palettes();
}

void TestWindowDark::resultFiguresAndStatusLine()
{
    QFETCH(QString, palette);
    usePalette(palette);
    const QPalette used = QApplication::palette();
    auto w = window();
    // Ten pings, two of them lost, with the replies at two levels on either side of the gap, so
    // the chart and the figures have both losses and a change to show.
    runTest(*w, QStringLiteral("out PING\nreplies 4 21.5\nlosses 2\nreplies 4 23.5\n"));
    QVERIFY(w->Grafico->isVisible());
    const QImage shot = w->grab().toImage();
    WindowFixture::screenshot(*w, palette + QStringLiteral("-result"));

    // The result chart keeps its own colours in any palette.
    QChart* chart = w->Grafico->chart();
    QCOMPARE(chart->backgroundBrush().color(), QColor(Qt::white));
    // plotArea is in the chart's own coordinates; adding the place of Grafico in the window makes
    // it a rectangle of the shot.
    const QRect plot = chart->plotArea().toRect().translated(areaIn(w.get(), w->Grafico).topLeft());
    QCOMPARE(groundOf(shot, plot), QColor(Qt::white));
    // The figures under it stand on the palette's base: white in a light one, as before.
    const QRect figures = areaIn(w.get(), w->Figures);
    QCOMPARE(groundOf(shot, figures), used.color(QPalette::Base));
    checkLabels(w.get(), shot, w->Figures);
    // The line under the chart: the targets and the two commands beside them.
    for (QWidget* strip :
         {static_cast<QWidget*>(w->StatusLabel), static_cast<QWidget*>(w->ButtonWatch),
          static_cast<QWidget*>(w->ButtonUnderLoad)}) {
        // Held to the body-text ratio whatever the font size, unlike the labels in checkLabels.
        const double c = inkContrast(shot, areaIn(w.get(), strip));
        QVERIFY2(c >= kTextContrast,
                 qPrintable(QStringLiteral("%1: %2:1").arg(strip->objectName()).arg(c, 0, 'f', 1)));
    }
}

void TestWindowDark::testUnderLoad_data()
{
    palettes();
}

void TestWindowDark::testUnderLoad()
{
    QFETCH(QString, palette);
    usePalette(palette);
    // Twenty pings a phase, five a second; the Remote side's round trips rise with the load.
    QList<double> lan;
    QList<double> remote;
    // At 200 ms apart, sample 20 falls at 4000 ms and sample 40 at 8000, just where the Download
    // and Upload phases below begin; the sixtieth interval ends at 12000, the end of the last
    // phase. Changing the count, the interval or a phase bound means changing the others.
    for (int i = 0; i < 60; ++i) {
        lan.append(0.8);
        remote.append(i < 20 ? 10.5 : i < 40 ? 95.0 : 160.0);
    }
    SavedTest saved;
    saved.lan = pingText(kGateway, lan);
    saved.wan = pingText(QStringLiteral("198.51.100.7"), remote);
    LoadMeasurement measurement;
    measurement.intervalMs = 200;
    measurement.phases = {{LoadPhase::Idle, 0, 4000},
                          {LoadPhase::Download, 4000, 8000},
                          {LoadPhase::Upload, 8000, 12000}};
    measurement.download = {true, 18'000'000, 20.0e6, 4, true};
    measurement.upload = {true, 4'000'000, 4.0e6, 4, true};
    saved.load = LoadRecord::toSaved(measurement);
    // The measurement goes through a saved file, so the window shows a result under load without
    // any load being run and with the same numbers each time.
    const QString file = m_fixture->path(QStringLiteral("under-load.vnq"));
    QVERIFY(saveTest(file, saved).ok());

    auto w = window();
    // The answer must be queued before the click, which asks for the file to open.
    m_dialogs.openAnswers = {file};
    w->Button3->click();
    QVERIFY(WindowFixture::waitForCompletion(*w));
    // Confirms that the load figures and a grade are on show before their colours are measured;
    // other figures could pass the label check just as well.
    QVERIFY(w->Figures->isShowingLoad());
    QVERIFY(!w->Figures->gradeText().isEmpty());
    const QImage shot = w->grab().toImage();
    WindowFixture::screenshot(*w, palette + QStringLiteral("-under-load"));
    QCOMPARE(groundOf(shot, areaIn(w.get(), w->Figures)),
             QApplication::palette().color(QPalette::Base));
    checkLabels(w.get(), shot, w->Figures);
    // The grade keeps its colour (amber for a C), lifted on a dark ground.
    const QLabel* grade = w->Figures->findChild<QLabel*>(QStringLiteral("InsightGrade"));
    const QRect gradeArea = areaIn(w.get(), grade);
    const QColor ground = groundOf(shot, gradeArea);
    // Starts as the ground itself, a ratio of 1, so the loop ends with the pixel furthest from the
    // ground: the full colour of the letter, not a blended edge.
    QColor letter = ground;
    for (int y = gradeArea.top(); y <= gradeArea.bottom(); ++y)
        for (int x = gradeArea.left(); x <= gradeArea.right(); ++x)
            if (contrast(QColor(shot.pixel(x, y)), ground) > contrast(letter, ground))
                letter = QColor(shot.pixel(x, y));
    // Saturation runs from 0 to 255 and is 0 for white, grey and black. A grade that fell back to
    // the palette's plain text colour would be legible yet fail here.
    QVERIFY2(letter.hsvSaturation() > 150, qPrintable(letter.name()));
}

void TestWindowDark::liveView_data()
{
    palettes();
}

void TestWindowDark::liveView()
{
    QFETCH(QString, palette);
    usePalette(palette);
    const QPalette used = QApplication::palette();
    // As the test under load shows it while it runs: the phases so far behind the lines.
    LiveView live;
    live.resize(800, 422);
    live.show();
    // The run is started first, then given its samples and phases, as a view fed while a test is
    // under way.
    live.start(60, true);
    QList<double> lan;
    QList<double> remote;
    // Forty-five samples of sixty, so the view is drawn part-way. The remote side rises at i = 20,
    // and i = 30 has a negative value in place of a time.
    for (int i = 0; i < 45; ++i) {
        lan.append(0.8 + (i % 3) * 0.1);
        remote.append(i == 30 ? -100.0 : i < 20 ? 10.5 : 95.0 + (i % 5));
    }
    // Phases count samples from 1 and end before their second number: i = 20 is sample 21, the
    // first of Download, and the last sample, 45, lies just inside 46.
    live.setSamples(lan, remote);
    live.setPhases(
        {{QStringLiteral("Idle"), 1, 21, false}, {QStringLiteral("Download"), 21, 46, true}});
    QVERIFY(QTest::qWaitForWindowExposed(&live));
    const QImage shot = live.grab().toImage();
    WindowFixture::screenshot(live, palette + QStringLiteral("-live-under-load"));
    // Taken over the whole view, so the base has to remain the most common colour even with the
    // phase bands and both lines drawn.
    const QColor ground = groundOf(shot, shot.rect());
    QCOMPARE(ground, used.color(QPalette::Base));
    // The headline and the note.
    const int line = QFontMetrics(live.font()).height();
    // The top 400 pixels' width and two text lines plus 8 pixels: with a line height of 16, a
    // strip 40 high.
    QVERIFY(inkContrast(shot, QRect(0, 0, 400, 8 + 2 * line)) >= kTextContrast);
    // Each side's line stands out from the ground: some pixel of its colour family does.
    for (const unsigned side : {SeriesStyle::kLanRgb, SeriesStyle::kRemoteRgb}) {
        // The colour the view is expected to draw the side in on this ground. In the light palette
        // it must be the side's own colour, unchanged.
        const QColor drawn(QRgb(SeriesStyle::readableOn(side, rgbOf(ground))));
        if (palette == QLatin1String("light"))
            QCOMPARE(drawn, QColor(QRgb(side)));
        else
            QVERIFY2(contrast(drawn, ground) >= kMarkContrast, qPrintable(drawn.name()));
        bool found = false;
        // Looks for an exact match, so at least one pixel of the line must be drawn unblended. The
        // search stops at the first one.
        for (int y = 0; y < shot.height() && !found; ++y)
            for (int x = 0; x < shot.width() && !found; ++x)
                found = QColor(shot.pixel(x, y)) == drawn;
        QVERIFY2(found, qPrintable(drawn.name()));
    }
}

void TestWindowDark::historyTrendAndTimeOfDay_data()
{
    palettes();
}

void TestWindowDark::historyTrendAndTimeOfDay()
{
    QFETCH(QString, palette);
    usePalette(palette);
    const QPalette used = QApplication::palette();
    // Kept tests over a week, mornings and evenings, the evenings slower.
    const QDate today = QDate::currentDate();
    // Seven days with two tests each make the 14 points checked below. Ending at yesterday keeps
    // the 20:15 test from lying in the future when this runs in the morning.
    for (int day = 7; day >= 1; --day) {
        for (const int hour : {8, 20}) {
            HistoryRecord r;
            // Set in local time, then converted: the hours 8 and 20 are meant as the user's
            // morning and evening, whatever the time zone.
            r.started = QDateTime(today.addDays(-day), QTime(hour, 15)).toUTC();
            r.ended = r.started.addSecs(100);
            r.level = QStringLiteral("fast");
            r.lanLossPercent = 0.0;
            r.lanMedianMs = 0.9;
            r.remoteLossPercent = hour == 20 ? 3.0 : 0.0;
            r.remoteMedianMs = hour == 20 ? 48.0 : 21.0;
            r.verdictKind = QStringLiteral("clean");
            r.verdict = QStringLiteral("The connection looks healthy.");
            r.figures = QByteArray(
                "{\"lan\":{\"sent\":100,\"lost\":0},\"remote\":{\"sent\":100,\"lost\":3}}");
            // All records are stored before the window opens its history, which is then expected
            // to show them at once.
            QVERIFY(HistoryStore().record(r).ok);
        }
    }
    auto w = window();
    w->ShowHistory();
    HistoryWindow* history = w->historyWindow();
    QVERIFY(history);
    history->resize(900, 620);
    QVERIFY(QTest::qWaitForWindowExposed(history));
    QCOMPARE(history->trend()->pointCount(), 14);
    QImage shot = history->grab().toImage();
    WindowFixture::screenshot(*history, palette + QStringLiteral("-history"));
    // The trend stands on the base, as the list beside it does; its axes' labels are legible.
    TrendChart* trend = history->trend();
    const QRect trendArea = areaIn(history, trend);
    QCOMPARE(groundOf(shot, trendArea), used.color(QPalette::Base));
    // The axis colours are read from the chart, not measured in the shot, so thin tick labels do
    // not blur the result.
    for (QAbstractAxis* axis : trend->chart()->axes()) {
        QVERIFY(contrast(axis->labelsColor(), used.color(QPalette::Base)) >= kTextContrast);
        QVERIFY(contrast(axis->titleBrush().color(), used.color(QPalette::Base)) >= kTextContrast);
    }
    for (QAbstractSeries* series : trend->chart()->series()) {
        // The cast is unchecked: every series in the trend chart has to be an XY series, such as a
        // line or scatter series. The same holds for the comparison chart.
        const QColor colour = static_cast<QXYSeries*>(series)->color();
        // In the light palette any contrast is accepted; only the dark one holds the lines to 3:1.
        QVERIFY2(contrast(colour, used.color(QPalette::Base)) >= kMarkContrast ||
                     palette == QLatin1String("light"),
                 qPrintable(series->name() + u' ' + colour.name()));
    }
    checkLabels(history, shot, history);

    history->timeOfDayButton()->click();
    TimeOfDayView* view = history->timeOfDay();
    QVERIFY(view->isVisible());
    // Grabbed again after the switch; the earlier image still shows the trend.
    shot = history->grab().toImage();
    WindowFixture::screenshot(*history, palette + QStringLiteral("-history-time-of-day"));
    checkLabels(history, shot, view);
    // Each chart's title and scale.
    for (TimeOfDayChart* chart : view->findChildren<TimeOfDayChart*>()) {
        const QRect area = areaIn(history, chart);
        const int line = QFontMetrics(chart->font()).height() + 6;
        // The title is looked for in the left half of the first text line, the scale in a strip 30
        // pixels wide below it. With a font height of 16 the strip starts 22 pixels down. A change
        // to the chart's margins has to be matched here.
        QVERIFY(inkContrast(shot, QRect(area.topLeft(), QSize(area.width() / 2, line))) >=
                kTextContrast);
        QVERIFY(inkContrast(shot, QRect(area.left(), area.top() + line, 30,
                                        area.height() - line)) >= kTextContrast);
    }
}

void TestWindowDark::comparison_data()
{
    palettes();
}

void TestWindowDark::comparison()
{
    QFETCH(QString, palette);
    usePalette(palette);
    const QPalette used = QApplication::palette();
    auto w = window();
    // Two runs of clearly different remote times, the second with one loss in ten pings. As init
    // emptied the history, they are entries 0 and 1, which are selected below.
    runTest(*w, QStringLiteral("out PING\nreplies count 30.5\n"));
    runTest(*w, QStringLiteral("out PING\nreplies 5 100.5\nlosses 1\nreplies 4 110.5\n"));
    w->ShowHistory();
    HistoryWindow* history = w->historyWindow();
    QVERIFY(history);
    // Both must be selected before the click, as the comparison is made from the selection.
    history->select({history->idAt(0), history->idAt(1)});
    history->compareButton()->click();
    CompareWindow* compare = w->comparisonWindow();
    QVERIFY(compare);
    QVERIFY(QTest::qWaitForWindowExposed(compare));
    const QImage shot = compare->grab().toImage();
    WindowFixture::screenshot(*compare, palette + QStringLiteral("-compare"));
    checkLabels(compare, shot, compare);
    QChartView* view = compare->findChild<QChartView*>();
    QVERIFY(view);
    const QColor base = used.color(QPalette::Base);
    QCOMPARE(groundOf(shot, areaIn(compare, view)), base);
    for (QAbstractAxis* axis : view->chart()->axes()) {
        QVERIFY(contrast(axis->labelsColor(), base) >= kTextContrast);
        QVERIFY(contrast(axis->titleBrush().color(), base) >= kTextContrast);
    }
    QVERIFY(contrast(view->chart()->legend()->labelColor(), base) >= kTextContrast);
    if (palette == QLatin1String("dark")) {
        for (QAbstractSeries* series : view->chart()->series()) {
            // As drawn over the ground.
            const QColor pen = static_cast<QXYSeries*>(series)->pen().color();
            // Mixes one channel of a translucent pen with the ground, since the pen's bare colour
            // would overstate its contrast. At half opacity, 200 over 30 gives 115.
            const auto over = [&](int c, int g) {
                return int(c * pen.alphaF() + g * (1 - pen.alphaF()));
            };
            const QColor colour(over(pen.red(), base.red()), over(pen.green(), base.green()),
                                over(pen.blue(), base.blue()));
            QVERIFY2(contrast(colour, base) >= kMarkContrast,
                     qPrintable(series->name() + u' ' + colour.name()));
        }
    }
    compare->close();
}

void TestWindowDark::aboutWindow_data()
{
    palettes();
}

void TestWindowDark::aboutWindow()
{
    QFETCH(QString, palette);
    usePalette(palette);
    AboutWindow* about = AboutWindow::showShared();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    const QImage shot = about->grab().toImage();
    WindowFixture::screenshot(*about, palette + QStringLiteral("-about"));
    checkLabels(about, shot, about);
    // Black on a light window, as it was made.
    if (palette == QLatin1String("light"))
        QCOMPARE(about->Label1->palette().color(QPalette::WindowText), QColor(Qt::black));
    about->close();
    // Waits, with events running, until the shared window is gone. The next row would otherwise be
    // handed this one, built under the other palette.
    QTRY_VERIFY(!AboutWindow::current());
}

void TestWindowDark::paletteChangedWhileOpen()
{
    auto w = window();
    runTest(*w, QStringLiteral("out PING\nreplies count 21.5\n"));
    w->ShowHistory();
    HistoryWindow* history = w->historyWindow();
    QVERIFY(history);
    // Grabs both windows afresh on each call. QTRY_COMPARE evaluates it repeatedly, and a stored
    // image would never show the change.
    const auto grounds = [&] {
        const QImage main = w->grab().toImage();
        const QImage list = history->grab().toImage();
        return std::pair{groundOf(main, areaIn(w.get(), w->Figures)),
                         groundOf(list, areaIn(history, history->trend()))};
    };
    // The starting point: without it, the later checks could not tell a change from a ground that
    // had been dark all along.
    QCOMPARE(grounds(), std::pair(QColor(Qt::white), QColor(Qt::white)));
    usePalette(QStringLiteral("dark"));
    const QColor base = darkPalette().color(QPalette::Base);
    // Open widgets take up a new palette through events, so the grounds are polled until both have
    // turned, not compared once.
    QTRY_COMPARE(grounds(), std::pair(base, base));
    // Grabbed only now that both grounds have changed, so the labels are measured in their settled
    // state.
    const QImage dark = w->grab().toImage();
    checkLabels(w.get(), dark, w->Figures);
    // The big status text (under the chart now) turns to the palette's text; the line of
    // targets stays black on the chart's white.
    const auto text = [](const QWidget* widget) {
        return widget->palette().color(QPalette::WindowText);
    };
    QCOMPARE(text(w->LabelStatus), QColor(Qt::white));
    QCOMPARE(text(w->StatusLabel), QColor(Qt::black));
    QVERIFY(inkContrast(dark, areaIn(w.get(), w->StatusLabel)) >= kTextContrast);
    // The way back is checked as well, since a colour set explicitly for the dark palette could
    // otherwise stay behind on the light one.
    usePalette(QStringLiteral("light"));
    QTRY_COMPARE(grounds(), std::pair(QColor(Qt::white), QColor(Qt::white)));
    QCOMPARE(text(w->LabelStatus), QColor(Qt::black));
    QCOMPARE(text(w->StatusLabel), QColor(Qt::black));
}

// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestWindowDark)
#include "tst_window_dark.moc"

// Where windows open: the rules as pure functions, then the real windows at a scale factor of
// 2 on a screen 1000 pixels high (500 in the window's own units, less than its minimum
// height), where the title bar and the menu must stay on the screen; message boxes wide
// enough for their title.

#include "WindowFixture.h"

#include "core/UserState.h"
#include "ui/HistoryWindow.h"
#include "ui/WindowPlacement.h"

#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSet>

namespace {

// 1600 by 1000 device pixels; 800 by 500 at the scale factor.
constexpr char kScreens[] = R"({"screens": [{"name": "Scaled", "x": 0, "y": 0, "width": 1600,
 "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
// Must agree with kScreens and the scale factor set in main: 1600 / 2 by 1000 / 2. The window
// tests measure against it, so a change to one needs the others changed too.
const QRect kScaledArea(0, 0, 800, 500);

// What the screen shows: the windows at their places, clipped to it.
void screenshotOfScreen(const QList<QWidget*>& windows, const QString& name)
{
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    // The image is in the window's own units, not device pixels: 800 by 500 here. Each grab holds
    // twice as many pixels each way and is scaled down to its widget's size when drawn.
    QImage shot(area.size(), QImage::Format_RGB32);
    shot.fill(QColor(40, 60, 90));
    QPainter painter(&shot);
    // Painted in list order, so a later window covers an earlier one; pass the parent first.
    for (QWidget* w : windows)
        painter.drawPixmap(QRect(w->geometry().topLeft() - area.topLeft(), w->size()), w->grab());
    painter.end();
    QDir().mkpath(QStringLiteral(VANTREL_SCREENSHOTS));
    shot.save(QStringLiteral(VANTREL_SCREENSHOTS "/") + name + QStringLiteral(".png"));
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a _data slot before the
// slot it is named after, which then runs once for each row. The first three pairs work on plain
// rectangles and text; the last three slots open real windows, each with its own FakeDialogs.
class TestWindowPlacement : public QObject {
    Q_OBJECT
public:
    explicit TestWindowPlacement(WindowFixture& fixture)
        : m_fixture(fixture)
    {
    }

private Q_SLOTS:
    void fitted_data();
    void fitted();
    void beside_data();
    void beside();
    void keptText_data();
    void keptText();
    void mainWindowKeepsTitleAndMenuOnScreen();
    void childWindowsFitAndRememberTheirPlace();
    void messageBoxesShowTheirTitle();

private:
    // Not owned: main makes the fixture before the application and keeps it until the tests have
    // run.
    WindowFixture& m_fixture;
};

void TestWindowPlacement::fitted_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("expected");
    const QRect area(0, 30, 1000, 700); // a panel above
    QTest::newRow("inside stays") << QRect(10, 40, 300, 200) << QRect(10, 40, 300, 200);
    // The right edge would be at 900 + 300 = 1200, past 1000, so x moves back to 1000 - 300 = 700
    // and the size stays.
    QTest::newRow("past the right") << QRect(900, 40, 300, 200) << QRect(700, 40, 300, 200);
    QTest::newRow("under the panel") << QRect(10, 0, 300, 200) << QRect(10, 30, 300, 200);
    // The area ends at 30 + 700 = 730, not at 700, so the lowest place for a height of 200 is 530.
    QTest::newRow("past the bottom") << QRect(10, 600, 300, 200) << QRect(10, 530, 300, 200);
    QTest::newRow("too large") << QRect(-50, -50, 1200, 900) << QRect(0, 30, 1000, 700);
    // Each direction is fitted on its own: the height is cut to 700 and the top goes to 30, while
    // x and the width stay.
    QTest::newRow("too high only") << QRect(500, 100, 300, 900) << QRect(500, 30, 300, 700);
    Q_UNUSED(area);
}

void TestWindowPlacement::fitted()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, expected);
    QCOMPARE(WindowPlacement::fitted(wanted, QRect(0, 30, 1000, 700)), expected);
}

void TestWindowPlacement::beside_data()
{
    QTest::addColumn<QRect>("parent");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("expected");
    // The parent ends at 800 and 800 + 600 = 1400 is within 1920, so the window starts where the
    // parent ends, level with its top.
    QTest::newRow("room on the right")
        << QRect(0, 100, 800, 600) << QSize(600, 400) << QRect(800, 100, 600, 400);
    // On the right it would reach 1800 + 600 = 2400, past 1920; on the left 1000 - 600 = 400 is
    // still on the screen.
    QTest::newRow("room on the left")
        << QRect(1000, 100, 800, 600) << QSize(600, 400) << QRect(400, 100, 600, 400);
    // Over the parent, its left quarter in view.
    QTest::newRow("no room") << QRect(500, 100, 800, 600) << QSize(900, 620)
                             << QRect(700, 100, 900, 620);
    QTest::newRow("larger than the screen")
        << QRect(0, 0, 800, 600) << QSize(2500, 1500) << QRect(0, 0, 1920, 1080);
    // There is room on the right, but 900 + 400 = 1300 is past 1080, so only y moves, up to 1080 -
    // 400 = 680.
    QTest::newRow("parent low on the screen")
        << QRect(0, 900, 800, 600) << QSize(600, 400) << QRect(800, 680, 600, 400);
}

void TestWindowPlacement::beside()
{
    QFETCH(QRect, parent);
    QFETCH(QSize, size);
    QFETCH(QRect, expected);
    const QRect screen(0, 0, 1920, 1080);
    const QRect placed = WindowPlacement::beside(parent, size, screen);
    QCOMPARE(placed, expected);
    QVERIFY(screen.contains(placed));
}

void TestWindowPlacement::keptText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("rect");
    // A negative place is valid, as on a screen left of or above the first one; only the size has
    // to be positive.
    QTest::newRow("kept") << "10 -20 640 480" << QRect(10, -20, 640, 480);
    QTest::newRow("empty") << "" << QRect();
    QTest::newRow("three numbers") << "10 20 640" << QRect();
    QTest::newRow("no size") << "10 20 0 480" << QRect();
    QTest::newRow("words") << "left top wide high" << QRect();
}

void TestWindowPlacement::keptText()
{
    QFETCH(QString, text);
    QFETCH(QRect, rect);
    QCOMPARE(WindowPlacement::fromText(text), rect);
    // Only a valid rectangle is turned back into text; the rejected texts all give the same
    // QRect() and could not be told apart.
    if (rect.isValid())
        QCOMPARE(WindowPlacement::toText(rect), text);
}

void TestWindowPlacement::mainWindowKeepsTitleAndMenuOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Checks that the screen file and the scale factor took effect; without them the sizes below
    // would prove nothing.
    QCOMPARE(screen->availableGeometry(), kScaledArea);
    FakeDialogs dialogs;
    FinestraGrafica w(dialogs);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The minimum size stays, larger than the screen.
    QVERIFY(w.height() >= FinestraGrafica::kDesignHeight);
    QCOMPARE(w.width(), FinestraGrafica::kDesignWidth);
    // Too large for the screen, it starts at its corner: the title bar and File are on it.
    QCOMPARE(w.frameGeometry().topLeft(), kScaledArea.topLeft());
    // actionGeometry is in the menu bar's own coordinates, so it is mapped to the screen before it
    // is compared with the screen's area.
    const QRect file = w.menuBar()->actionGeometry(w.menuBar()->actions().constFirst());
    const QRect onScreen(w.menuBar()->mapToGlobal(file.topLeft()), file.size());
    QVERIFY2(kScaledArea.contains(onScreen), qPrintable(WindowPlacement::toText(onScreen)));
    screenshotOfScreen({&w}, QStringLiteral("scale2-main-window"));
}

void TestWindowPlacement::childWindowsFitAndRememberTheirPlace()
{
    FakeDialogs dialogs;
    FinestraGrafica w(dialogs);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ShowHistory();
    HistoryWindow* history = w.historyWindow();
    QVERIFY(history);
    QVERIFY(QTest::qWaitForWindowExposed(history));
    // Its 900 by 620 do not fit: it takes the screen, no more.
    QVERIFY2(kScaledArea.contains(history->frameGeometry()),
             qPrintable(WindowPlacement::toText(history->frameGeometry())));
    screenshotOfScreen({&w, history}, QStringLiteral("scale2-history"));
    // Its buttons have mnemonics of their own.
    QSet<QChar> keys;
    // Each button needs a letter after its ampersand that no other has. Letters are compared in
    // lower case, as Alt+S and Alt+s are the same key. Every button adds one new key, so the count
    // of 5 below is also the number of buttons.
    for (const QPushButton* button : history->findChildren<QPushButton*>()) {
        const QString text = button->text();
        const qsizetype at = text.indexOf(u'&');
        QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
        QVERIFY2(!keys.contains(text.at(at + 1).toLower()), qPrintable(text));
        keys.insert(text.at(at + 1).toLower());
    }
    QCOMPARE(keys.size(), 5);

    // Where it was left is where the next one opens.
    history->move(40, 30);
    history->resize(620, 440);
    // Read back before the close, because the size granted can differ from the one asked for; the
    // history pointer is not used after close.
    const QSize left = history->size(); // its layout's least height may win
    history->close();
    QCOMPARE(UserState::text(QLatin1String(UserState::kHistoryWindow)),
             QStringLiteral("40 30 %1 %2").arg(left.width()).arg(left.height()));
    // A plain window under the same key plays the next one to open: its own 300 by 200 must give
    // way to the kept size.
    QWidget child(&w, Qt::Window);
    child.resize(300, 200);
    WindowPlacement::besideParent(&child, &w, QLatin1String(UserState::kHistoryWindow));
    QCOMPARE(child.pos(), QPoint(40, 30));
    QCOMPARE(child.size(), left);
    // A place off every screen is not kept to: beside the parent, on the screen.
    UserState::setText(QLatin1String(UserState::kHistoryWindow),
                       QStringLiteral("5000 5000 600 400"));
    // With the kept place refused, the kept 600 by 400 is refused too: the window keeps its own
    // 300 by 200.
    QWidget lost(&w, Qt::Window);
    lost.resize(300, 200);
    WindowPlacement::besideParent(&lost, &w, QLatin1String(UserState::kHistoryWindow));
    QVERIFY(kScaledArea.contains(lost.frameGeometry()));
    QCOMPARE(lost.size(), QSize(300, 200));
    // Clears the kept place, so that no later use of this key starts from 5000 5000.
    UserState::remove(QLatin1String(UserState::kHistoryWindow));
}

void TestWindowPlacement::messageBoxesShowTheirTitle()
{
    FakeDialogs dialogs;
    FinestraGrafica w(dialogs);
    w.show();
    // Declared after w and so destroyed before it: a parent that went first would delete its child
    // box, and the pointer would delete it again.
    const std::unique_ptr<QMessageBox> box =
        QtDialogs::messageBox(&w, QStringLiteral("Saved."), {});
    // Shown with show(), not exec(), so the test goes on and can measure the box while it is open.
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QVERIFY2(box->width() >= 420, qPrintable(QString::number(box->width())));
    QVERIFY(box->width() <= kScaledArea.width());
    WindowFixture::screenshot(*box, QStringLiteral("message-box-short"));
    const std::unique_ptr<QMessageBox> question =
        QtDialogs::confirmBox(&w, QStringLiteral("Stop it?"), QStringLiteral("Stop"));
    question->show();
    QVERIFY(QTest::qWaitForWindowExposed(question.get()));
    QVERIFY(question->width() >= 420);
}

int main(int argc, char** argv)
{
    // Declared first so that it is removed last: the screen file stays in place as long as the
    // application lives.
    QTemporaryDir screens;
    const QString config = screens.filePath(QStringLiteral("screens.json"));
    WindowFixture::write(config, QString::fromLatin1(kScreens));
    // Both variables must be set before the QApplication is made, since it reads the platform and
    // the scale factor as it starts.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    qputenv("QT_SCALE_FACTOR", "2");
    WindowFixture fixture;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWindowPlacement test(fixture);
    // Called directly rather than through QTEST_MAIN, because the test object takes the fixture
    // and the environment has to be ready first. The result is the exit code, 0 when everything
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_placement.moc"

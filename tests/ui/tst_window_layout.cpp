#include "WindowFixture.h"

#include "ui/FitLabel.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

// The main window as it opens, and how its controls follow a resize.
class TestWindowLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startState();
    void description();
    void minimumSize();
    void resizing_data();
    void resizing();
    void keyboardMovesThroughTheControls();

private:
    WindowFixture m_fixture;
};

void TestWindowLayout::keyboardMovesThroughTheControls()
{
    FakeDialogs dialogs;
    FinestraGrafica w(dialogs);
    w.show();
    w.Event_Opening();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // Within the level group the arrow keys select, as in a native radio group; Tab
    // leaves it for Start.
    QRadioButton* accurate = w.SelezionePing->button(2);
    accurate->setFocus();
    QTRY_VERIFY(accurate->hasFocus());
    const struct {
        Qt::Key key;
        int selected;
    } steps[] = {{Qt::Key_Right, 3}, {Qt::Key_Left, 2}, {Qt::Key_Left, 1},
                 {Qt::Key_Up, 0},    {Qt::Key_Down, 1}};
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        QCOMPARE(w.SelezionePing->SelectedIndex(), step.selected);
        QCOMPARE(QApplication::focusWidget(), w.SelezionePing->button(step.selected));
    }
    // The order the controls were given: levels, Start, (the bar takes no focus), Save,
    // Open, Remote only.
    QStringList order;
    QWidget* at = QApplication::focusWidget();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        order.append(at ? at->objectName() : QString());
    }
    QCOMPARE(order, (QStringList{QStringLiteral("Button1"), QStringLiteral("Button2"),
                                 QStringLiteral("Button3"), QStringLiteral("CheckRemoteOnly")}));
}

void TestWindowLayout::startState()
{
    FakeDialogs dialogs;
    FinestraGrafica w(dialogs);
    w.show();
    w.Event_Opening();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QCOMPARE(w.windowTitle(), QStringLiteral("Internet Test Connection"));
    QCOMPARE(w.SelezionePing->SelectedIndex(), 2);
    QCOMPARE(w.SelezionePing->selectedText(), QStringLiteral("Accurate"));
    QCOMPARE(w.LabelStatus->text(), QStringLiteral("Press Start button"));
    QCOMPARE(w.LabelStatus->preferredPointSize(), 45.0);
    QVERIFY(!w.Grafico->isVisible());
    QVERIFY(w.Label1->isVisible());
    QVERIFY(w.Canvas1->isVisible());
    QVERIFY(w.GroupBox1->isEnabled());
    QCOMPARE(w.GroupBox1->title(), QStringLiteral("Test level"));
    QVERIFY(!w.CheckRemoteOnly->isChecked());
    QCOMPARE(w.BarraProgresso->value(), 0);
    QCOMPARE(w.BarraProgresso->maximum(), 100);
    QCOMPARE(w.Button1->text(), QStringLiteral("Start"));
    QCOMPARE(w.Button2->text(), QStringLiteral("Save data"));
    QCOMPARE(w.Button3->text(), QStringLiteral("Open data"));
    QCOMPARE(w.StatusLabel->text(),
             QStringLiteral("Lan gateway: 192.0.2.1 - Wan address: www.google.com"));
    QCOMPARE(w.AddressLocalRouter, QString::fromLatin1(kTestGateway));
    QVERIFY(!w.TimerControlloTabelle->isActive());
    QCOMPARE(w.TimerControlloTabelle->interval(), 1000);
    QVERIFY(w.Risultato.text().isEmpty());
    QVERIFY(w.ElencoDati1.isEmpty());
    QVERIFY(dialogs.messages.isEmpty());
    WindowFixture::screenshot(w, QStringLiteral("start"));
}

void TestWindowLayout::description()
{
    const QStringList lines = FinestraGrafica::descriptionText().split(QLatin1Char('\r'));
    QCOMPARE(lines.size(), 17);
    QCOMPARE(lines.first(), QStringLiteral("Easy to use (and totally free) internet connection checking app!"));
    QCOMPARE(lines.at(2), QStringLiteral("---HOW IT WORKS---"));
    QCOMPARE(lines.last(), QStringLiteral("You can save your data to compare with future tests."));
    QVERIFY(!FinestraGrafica::descriptionText().contains(QLatin1Char('\n')));
}

void TestWindowLayout::minimumSize()
{
    FakeDialogs dialogs;
    FinestraGrafica w(dialogs);
    w.show();
    w.resize(300, 200);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.centralWidget()->size(), QSize(800, 600));
    QVERIFY(w.width() >= 800);
}

void TestWindowLayout::resizing_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("grown"); // after growing the working area by 200 x 100

    QTest::newRow("Label1 stretches both ways") << "Label1" << QRect(218, 178, 762, 507);
    QTest::newRow("Grafico stretches both ways") << "Grafico" << QRect(0, 90, 1000, 610);
    QTest::newRow("LabelStatus stretches in width") << "LabelStatus" << QRect(20, 90, 960, 82);
    QTest::newRow("GroupBox1 stretches in width") << "GroupBox1" << QRect(20, 0, 960, 75);
    QTest::newRow("StatusLabel stretches, keeps to bottom") << "StatusLabel" << QRect(0, 685, 1000, 15);
    QTest::newRow("Canvas1 keeps to bottom") << "Canvas1" << QRect(0, 480, 220, 220);
    // In the group's own coordinates (the group starts at x 20).
    QTest::newRow("SelezionePing stretches") << "SelezionePing" << QRect(20, 19, 535, 32);
    QTest::newRow("BarraProgresso stretches") << "BarraProgresso" << QRect(20, 51, 920, 20);
    QTest::newRow("Button1 keeps to right") << "Button1" << QRect(860, 24, 80, 20);
    QTest::newRow("Button2 keeps to right") << "Button2" << QRect(768, 24, 80, 20);
    QTest::newRow("Button3 keeps to right") << "Button3" << QRect(676, 24, 80, 20);
    QTest::newRow("CheckRemoteOnly stays") << "CheckRemoteOnly" << QRect(367, 24, 100, 20);
}

void TestWindowLayout::resizing()
{
    QFETCH(QString, control);
    QFETCH(QRect, grown);
    FakeDialogs dialogs;
    FinestraGrafica w(dialogs);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const int menuHeight = w.height() - w.centralWidget()->height();
    w.resize(1000, 700 + menuHeight);
    QTRY_COMPARE(w.centralWidget()->size(), QSize(1000, 700));
    auto* widget = w.findChild<QWidget*>(control);
    QVERIFY(widget);
    // The chart is a page of the chart's place, which the working area places.
    QRect geometry = widget->geometry();
    if (auto* pages = qobject_cast<QStackedWidget*>(widget->parentWidget()))
        geometry.translate(pages->pos());
    QCOMPARE(geometry, grown);
}

QTEST_MAIN(TestWindowLayout)
#include "tst_window_layout.moc"

#include "ui/WindowControls.h"

#include "engine/TestLevel.h"
#include "ui/AnchorLayout.h"
#include "ui/PaletteColours.h"
#include "ui/RadioGroup.h"
#include "ui/StatusLine.h"

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace WindowControls {

namespace {

// The width of each button of the status line.
constexpr int kLinkWidth = 130;

QPushButton* makeButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TestLevelBox makeTestLevelBox(QWidget* parent)
{
    TestLevelBox b{};
    b.group = new QGroupBox(QStringLiteral("Test level"), parent);
    b.group->setObjectName(QStringLiteral("GroupBox1"));
    // Inside the group, positions are given in window coordinates: the group starts at x 20.
    auto* box = new AnchorLayout(b.group, QSize(760, 75));
    const auto inBox = [](int left, int top, int width, int height) {
        return QRect(left - 20, top, width, height);
    };
    const Qt::Edges stretch = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
    const Qt::Edges right = Qt::TopEdge | Qt::RightEdge;

    QStringList captions;
    for (const TestLevelInfo& level : TestLevels::kAll)
        captions.append(TestLevels::caption(level.level));
    b.levels = new RadioGroup(captions, b.group);
    b.levels->setObjectName(QStringLiteral("SelezionePing"));
    b.levels->setSelectedIndex(TestLevels::index(TestLevels::kDefault));
    box->place(b.levels, inBox(40, 19, 335, 32), stretch);

    b.start = makeButton(QStringLiteral("Button1"), QStringLiteral("Start"), b.group);
    box->place(b.start, inBox(680, 24, 80, 20), right);

    b.progress = new QProgressBar(b.group);
    b.progress->setObjectName(QStringLiteral("BarraProgresso"));
    b.progress->setRange(0, 100);
    b.progress->setValue(0);
    box->place(b.progress, inBox(40, 51, 720, 20), stretch);

    b.save = makeButton(QStringLiteral("Button2"), QStringLiteral("Save data"), b.group);
    box->place(b.save, inBox(588, 24, 80, 20), right);
    b.open = makeButton(QStringLiteral("Button3"), QStringLiteral("Open data"), b.group);
    box->place(b.open, inBox(496, 24, 80, 20), right);

    b.remoteOnly = new QCheckBox(QStringLiteral("Remote only"), b.group);
    b.remoteOnly->setObjectName(QStringLiteral("CheckRemoteOnly"));
    PaletteColours::legibleIndicator(b.remoteOnly);
    box->place(b.remoteOnly, inBox(387, 24, 100, 20), Qt::LeftEdge | Qt::TopEdge);

    QWidget::setTabOrder(b.levels, b.start);
    QWidget::setTabOrder(b.start, b.progress);
    QWidget::setTabOrder(b.progress, b.save);
    QWidget::setTabOrder(b.save, b.open);
    QWidget::setTabOrder(b.open, b.remoteOnly);
    return b;
}

namespace {

QPushButton* makeStatusLink(const QString& name, const QString& text, const QString& toolTip,
                            QWidget* parent)
{
    QPushButton* button = makeButton(name, text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(toolTip);
    setPointSize(button, 10);
    return button;
}

} // namespace

StatusLine makeStatusLine(QWidget* area, AnchorLayout& layout, const QSize& design)
{
    const int top = design.height() - ::StatusLine::kHeight;
    const int height = ::StatusLine::kHeight;
    StatusLine line{};
    line.targets = new QLabel(area);
    line.targets->setObjectName(QStringLiteral("StatusLabel"));
    // The gateway comes from a tool, the remote host from the configuration: never markup.
    line.targets->setTextFormat(Qt::PlainText);
    line.targets->setAlignment(Qt::AlignCenter);
    setPointSize(line.targets, 10);
    layout.place(line.targets, QRect(0, top, design.width(), height),
                 Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    line.underLoad = makeStatusLink(
        QStringLiteral("ButtonUnderLoad"), QStringLiteral("Test under load"),
        QStringLiteral(
            "Pings while the line is loaded with downloads, then uploads, to find where "
            "a queue builds up (Ctrl+L). Needs a server: it asks for one, or see the README."),
        area);
    layout.place(line.underLoad, QRect(design.width() - kLinkWidth, top, kLinkWidth, height),
                 Qt::RightEdge | Qt::BottomEdge);
    line.watch = makeStatusLink(
        QStringLiteral("ButtonWatch"), QStringLiteral("Watch connection"),
        QStringLiteral("Pings the gateway, the provider's hop and the remote host once a second "
                       "for as long as you like, and marks every stretch of trouble on a "
                       "timeline: for a line that goes bad in the evening. Kept in the History."),
        area);
    layout.place(line.watch, QRect(0, top, kLinkWidth, height), Qt::LeftEdge | Qt::BottomEdge);
    return line;
}

void setPointSize(QWidget* widget, qreal size)
{
    QFont f = widget->font();
    f.setPointSizeF(size);
    widget->setFont(f);
}

} // namespace WindowControls

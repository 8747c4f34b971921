#include "ui/AboutWindow.h"

#include <QKeyEvent>

#include "core/AppInfo.h"
#include "ui/Logo.h"
#include "ui/WindowColours.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace {

QPointer<AboutWindow> g_shared;

QLabel* makeLabel(QWidget* parent, const QRect& r, const QString& text, qreal pointSize, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(r);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont f = label->font();
    if (pointSize > 0)
        f.setPointSizeF(pointSize);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

} // namespace

AboutWindow::AboutWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowTitle(QString());
    setFixedSize(280, 200);

    Canvas1 = new QLabel(this);
    Canvas1->setGeometry(107, 10, 65, 65);
    Canvas1->setPixmap(Logo::picture(QSize(65, 65), devicePixelRatioF()));
    Canvas1->setFocusPolicy(Qt::NoFocus);
    Canvas1->setAttribute(Qt::WA_TranslucentBackground);

    Label1 = makeLabel(this, QRect(20, 87, 240, 20), QStringLiteral("Tervix Vantrel"), 0, true);
    LabelVersion = makeLabel(this, QRect(20, 119, 240, 20), versionText(), 10, false);
    LabelVersion1 = makeLabel(this, QRect(20, 151, 240, 29),
                              QStringLiteral("© 2026 Tervix.\nAll rights reserved."), 10, false);
    LabelVersion1->setWordWrap(true);
    // Black, and the palette's text on a dark window.
    new WindowColours(this, nullptr, {Label1, LabelVersion, LabelVersion1}, {}, {});
}

QString AboutWindow::versionText()
{
    return QStringLiteral("Version ") + QString::fromLatin1(AppInfo::kVersion) +
           QStringLiteral(" build ") + QString::number(AppInfo::kNonReleaseVersion);
}

void AboutWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            close();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

AboutWindow* AboutWindow::current()
{
    return g_shared.data();
}

AboutWindow* AboutWindow::showShared()
{
    if (!g_shared) {
        g_shared = new AboutWindow();
        // Centred over the window in front when it opens.
        const QWidget* front = QApplication::activeWindow();
        const QRect area =
            front ? front->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
        g_shared->move(area.center() - g_shared->rect().center());
    }
    g_shared->show();
    g_shared->raise();
    g_shared->activateWindow();
    return g_shared;
}

#include "ui/Dialogs.h"

#include "core/UserState.h"
#include "ui/LoadServerDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

namespace {

// Wide enough that a title bar shows "Vantrel" and a short message does not wrap early.
constexpr int kLeastBoxWidth = 420;
// What a title bar gives its buttons and icon beside the title.
constexpr int kTitleBarRoom = 160;

// Qt makes a box as narrow as its text: a short message gave a box whose title bar cut the
// title to "V...el". The box sets its own size from its layout, so the least width is a
// spacer across the bottom of its grid.
void giveRoom(QMessageBox& box)
{
    const QString title =
        box.windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : box.windowTitle();
    int width =
        std::max(kLeastBoxWidth, QFontMetrics(box.font()).horizontalAdvance(title) + kTitleBarRoom);
    if (const QScreen* screen = box.screen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    else
        box.setMinimumWidth(width);
}

} // namespace

std::unique_ptr<QMessageBox> QtDialogs::messageBox(QWidget* parent, const QString& text,
                                                   const QString& details)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setText(text);
    box->setTextFormat(Qt::PlainText);
    // A file name can hold anything: escaped inside a paragraph, it is never read as markup.
    if (!details.isEmpty())
        box->setInformativeText(QStringLiteral("<p>") + details.toHtmlEscaped() +
                                QStringLiteral("</p>"));
    giveRoom(*box);
    return box;
}

std::unique_ptr<QMessageBox> QtDialogs::confirmBox(QWidget* parent, const QString& question,
                                                   const QString& action)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Question);
    box->setTextFormat(Qt::PlainText);
    box->setText(question);
    QPushButton* accept = box->addButton(action, QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(accept);
    giveRoom(*box);
    return box;
}

void QtDialogs::message(QWidget* parent, const QString& text, const QString& details)
{
    messageBox(parent, text, details)->exec();
}

bool QtDialogs::confirm(QWidget* parent, const QString& question, const QString& action)
{
    const std::unique_ptr<QMessageBox> box = confirmBox(parent, question, action);
    box->exec();
    return box->clickedButton() == box->defaultButton();
}

QString QtDialogs::fileKind(const QString& filter)
{
    static const QRegularExpression extension(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    return extension.match(filter).captured(1).toLower();
}

QString QtDialogs::startFolder(const QString& filter)
{
    return UserState::folder(fileKind(filter));
}

void QtDialogs::rememberFolder(const QString& filter, const QString& chosen)
{
    if (!chosen.isEmpty())
        UserState::setFolder(fileKind(filter), QFileInfo(chosen).absolutePath());
}

QString QtDialogs::openFile(QWidget* parent, const QString& filter)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, QString(), startFolder(filter), filter);
    rememberFolder(filter, path);
    return path;
}

QString QtDialogs::saveFile(QWidget* parent, const QString& filter, const QString& defaultName)
{
    QFileDialog dialog(parent, QString(), startFolder(filter), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets the one of the offered name.
    dialog.setDefaultSuffix(QFileInfo(defaultName).suffix());
    dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    rememberFolder(filter, path);
    return path;
}

UpdateAnswer QtDialogs::updateAlert(QWidget* parent, const UpdateAlert& alert)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.explanation);
    QPushButton* action = box.addButton(alert.actionCaption, QMessageBox::AcceptRole);
    box.setDefaultButton(action);
    QPushButton* alternate = nullptr;
    if (alert.alternateVisible)
        alternate = box.addButton(alert.alternateCaption, QMessageBox::RejectRole);
    giveRoom(box);
    box.exec();
    if (box.clickedButton() == action)
        return UpdateAnswer::Action;
    if (alternate && box.clickedButton() == alternate)
        return UpdateAnswer::Alternate;
    return UpdateAnswer::Other;
}

QString QtDialogs::askLoadServer(QWidget* parent)
{
    // The dialog keeps the address on OK and removes it on Forget.
    LoadServerDialog dialog(parent);
    return dialog.exec() == QDialog::Accepted ? dialog.address() : QString();
}

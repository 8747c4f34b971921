#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

void QtDialogs::message(QWidget* parent, const QString& text)
{
    QMessageBox box(parent);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString QtDialogs::openFile(QWidget* parent, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

QString QtDialogs::saveFile(QWidget* parent, const QString& filter, const QString& defaultName)
{
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets the one of the offered name.
    dialog.setDefaultSuffix(QFileInfo(defaultName).suffix());
    dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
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
    box.exec();
    if (box.clickedButton() == action)
        return UpdateAnswer::Action;
    if (alternate && box.clickedButton() == alternate)
        return UpdateAnswer::Alternate;
    return UpdateAnswer::Other;
}

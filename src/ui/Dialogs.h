#pragma once

#include <QString>

#include "update/UpdateUi.h"

class QWidget;

// Every modal message box and file dialog of the program goes through this, so tests can
// answer them instead of blocking. The window holds one; the real one uses Qt's dialogs.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void message(QWidget* parent, const QString& text) = 0;
    // The chosen path, or empty when cancelled.
    virtual QString openFile(QWidget* parent, const QString& filter) = 0;
    virtual QString saveFile(QWidget* parent, const QString& filter,
                             const QString& defaultName) = 0;
    virtual UpdateAnswer updateAlert(QWidget* parent, const UpdateAlert& alert) = 0;
};

// The real dialogs: QMessageBox and QFileDialog.
class QtDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& text) override;
    QString openFile(QWidget* parent, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& filter, const QString& defaultName) override;
    UpdateAnswer updateAlert(QWidget* parent, const UpdateAlert& alert) override;
};

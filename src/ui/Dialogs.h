#pragma once

#include <QString>

#include <memory>

#include "update/UpdateUi.h"

class QWidget;

// Every modal message box and file dialog of the program goes through this, so tests can
// answer them instead of blocking. The window holds one; the real one uses Qt's dialogs.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // details: an informative text under the message (a failure's file and reason).
    virtual void message(QWidget* parent, const QString& text, const QString& details = {}) = 0;
    // A question with the action's button as the default and Cancel: whether the action
    // was chosen.
    virtual bool confirm(QWidget* parent, const QString& question, const QString& action) = 0;
    // The chosen path, or empty when cancelled.
    virtual QString openFile(QWidget* parent, const QString& filter) = 0;
    virtual QString saveFile(QWidget* parent, const QString& filter,
                             const QString& defaultName) = 0;
    virtual UpdateAnswer updateAlert(QWidget* parent, const UpdateAlert& alert) = 0;
    // The address of a server for the test under load, entered (and tried) by the user and
    // kept; empty when cancelled, or when the kept one was forgotten.
    virtual QString askLoadServer(QWidget* parent) = 0;
};

class QMessageBox;

// The real dialogs: QMessageBox and QFileDialog.
class QtDialogs : public Dialogs {
public:
    // The boxes as shown, for a look at them without a modal loop.
    static std::unique_ptr<QMessageBox> messageBox(QWidget* parent, const QString& text,
                                                   const QString& details);
    static std::unique_ptr<QMessageBox> confirmBox(QWidget* parent, const QString& question,
                                                   const QString& action);

    void message(QWidget* parent, const QString& text, const QString& details = {}) override;
    bool confirm(QWidget* parent, const QString& question, const QString& action) override;
    // Each kind of file (by the filter's extension) opens in the folder last chosen for it,
    // kept in the user's state file; the first time, where the program was started.
    QString openFile(QWidget* parent, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& filter, const QString& defaultName) override;
    // "vnq" for "TestData (*.vnq)"; empty when the filter names no extension.
    static QString fileKind(const QString& filter);
    static QString startFolder(const QString& filter);
    static void rememberFolder(const QString& filter, const QString& chosen);
    UpdateAnswer updateAlert(QWidget* parent, const UpdateAlert& alert) override;
    QString askLoadServer(QWidget* parent) override;
};

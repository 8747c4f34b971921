#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class ServerCheck;

// The server of the test under load: its configuration address, which Try fetches and reads
// with the settings the test would use, before the user commits to it. OK keeps the address
// in the user's state file, Forget removes the one kept there. OK is open to any http or
// https address, except one whose Try failed (until it changes or a Try succeeds); what the
// address gave when tried is said under it.
class LoadServerDialog : public QDialog {
    Q_OBJECT
public:
    // exec() gives this when Forget was chosen.
    static constexpr int kForgotten = 2;

    explicit LoadServerDialog(QWidget* parent = nullptr);

    QString address() const;
    QLineEdit* addressEdit() const { return m_address; }
    QPushButton* tryButton() const { return m_try; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* forgetButton() const { return m_forget; }
    QString resultText() const;
    // The line that says vantrel.conf names a server of its own; empty when it names none.
    QString overrideText() const;

    void accept() override;

private:
    void addressChanged();
    void updateButtons();
    void fitHeight();
    void forget();

    QLineEdit* m_address;
    QPushButton* m_try;
    QPushButton* m_ok;
    QPushButton* m_forget;
    QLabel* m_result;
    QLabel* m_override;
    ServerCheck* m_check;
    bool m_trying = false;
    bool m_failed = false; // the last Try of the address as it stands failed
};

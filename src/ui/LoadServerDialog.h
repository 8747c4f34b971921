#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class ServerCheck;

// Asks for the server of the test under load when none is set: its configuration address,
// which Try fetches and reads before the user commits to it. OK is open to any http or https
// address; what the address gave when tried is said under it.
class LoadServerDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoadServerDialog(QWidget* parent = nullptr);

    QString address() const;
    QLineEdit* addressEdit() const { return m_address; }
    QPushButton* tryButton() const { return m_try; }
    QPushButton* okButton() const { return m_ok; }
    QString resultText() const;

private:
    void addressChanged();

    QLineEdit* m_address;
    QPushButton* m_try;
    QPushButton* m_ok;
    QLabel* m_result;
    ServerCheck* m_check;
};

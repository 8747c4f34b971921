#pragma once

#include <QWidget>

class QLabel;

// The About window: icon, name, version with build number, copyright. One at a time.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    // The open About window, or a new one; shown and brought to the front.
    static AboutWindow* showShared();
    // The open About window, if any.
    static AboutWindow* current();

    QLabel* Canvas1;
    QLabel* Label1;
    QLabel* LabelVersion;
    QLabel* LabelVersion1;

    static QString versionText();

protected:
    // Esc, Enter and Return close it, as they close a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    AboutWindow();
};

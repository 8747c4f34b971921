#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QRadioButton;

// Radio buttons side by side with one selected index.
class RadioGroup : public QWidget {
    Q_OBJECT
public:
    RadioGroup(const QStringList& items, QWidget* parent = nullptr);

    int SelectedIndex() const;
    void setSelectedIndex(int index);
    QString selectedText() const;
    QRadioButton* button(int index) const;
    int count() const;

protected:
    // Up and Left select the previous level, Down and Right the next: the buttons stand in a
    // row, where Qt would look for a button above or below and find none, and only the
    // checked one is a tab stop, which Qt's own arrow handling would skip past.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTabStop();

    QButtonGroup* m_group;
};

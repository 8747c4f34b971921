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
    // Up and Down select the previous and next level, as Left and Right do: the buttons
    // stand in a row, where Qt would look for a button above or below and find none.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QButtonGroup* m_group;
};

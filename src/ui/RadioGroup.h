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

private:
    QButtonGroup* m_group;
};

#include "ui/RadioGroup.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>

RadioGroup::RadioGroup(const QStringList& items, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], this);
        m_group->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch();
}

int RadioGroup::SelectedIndex() const { return m_group->checkedId(); }

void RadioGroup::setSelectedIndex(int index)
{
    if (auto* b = m_group->button(index))
        b->setChecked(true);
}

QString RadioGroup::selectedText() const
{
    auto* b = m_group->checkedButton();
    return b ? b->text() : QString();
}

QRadioButton* RadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton*>(m_group->button(index));
}

int RadioGroup::count() const { return int(m_group->buttons().size()); }

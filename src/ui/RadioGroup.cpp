#include "ui/RadioGroup.h"

#include "ui/PaletteColours.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>

RadioGroup::RadioGroup(const QStringList& items, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], this);
        // Its circle stands out from a dark window too.
        PaletteColours::legibleIndicator(radio);
        m_group->addButton(radio, i);
        radio->installEventFilter(this);
        layout->addWidget(radio);
    }
    layout->addStretch();
    connect(m_group, &QButtonGroup::idToggled, this, &RadioGroup::updateTabStop);
    updateTabStop();
}

void RadioGroup::updateTabStop()
{
    // Only the checked level is a tab stop, so the keyboard starts there when the window
    // opens, and enters the group there; the arrows move between the levels.
    QAbstractButton* checked = m_group->checkedButton();
    const QList<QAbstractButton*> buttons = m_group->buttons();
    for (QAbstractButton* b : buttons) {
        const bool stop = checked ? b == checked : b == buttons.constFirst();
        b->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

int RadioGroup::SelectedIndex() const
{
    return m_group->checkedId();
}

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

int RadioGroup::count() const
{
    return int(m_group->buttons().size());
}

bool RadioGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    int step = 0;
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left)
        step = -1;
    else if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right)
        step = 1;
    if (step == 0 || key->modifiers() != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    const int index = m_group->id(qobject_cast<QAbstractButton*>(watched));
    if (QAbstractButton* next = m_group->button(index + step)) {
        next->setFocus(Qt::TabFocusReason);
        next->click();
    }
    return true;
}

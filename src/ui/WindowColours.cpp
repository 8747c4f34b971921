#include "ui/WindowColours.h"

#include "ui/PaletteColours.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace {

const QColor kText(Qt::black);
const QColor kLink(0x00, 0x00, 0xC0);
const QColor kDisabledLink(0x80, 0x80, 0x80);

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

WindowColours::WindowColours(QWidget* window, QWidget* chart, const QList<QLabel*>& texts,
                             const QList<QLabel*>& statusTexts, const QList<QPushButton*>& links)
    : QObject(window)
    , m_window(window)
    , m_chart(chart)
    , m_texts(texts)
    , m_statusTexts(statusTexts)
    , m_links(links)
{
    window->installEventFilter(this);
    if (chart)
        chart->installEventFilter(this);
    apply();
}

bool WindowColours::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((watched == m_window && type == QEvent::PaletteChange) ||
        (watched == m_chart && (type == QEvent::Show || type == QEvent::Hide)))
        apply();
    return QObject::eventFilter(watched, event);
}

void WindowColours::apply()
{
    const QPalette& palette = m_window->palette();
    const QColor window = palette.color(QPalette::Window);
    const QColor ink = palette.color(QPalette::WindowText);
    const auto textOn = [&](const QColor& ground) {
        return PaletteColours::isDark(ground) ? ink : kText;
    };
    for (QLabel* label : std::as_const(m_texts))
        setTextColour(label, textOn(window));
    // isVisibleTo: the window itself may not be shown yet.
    const QColor statusGround =
        m_chart && m_chart->isVisibleTo(m_window) ? QColor(Qt::white) : window;
    for (QLabel* label : std::as_const(m_statusTexts))
        setTextColour(label, textOn(statusGround));
    const QColor link = PaletteColours::readable(kLink, statusGround, 4.5);
    const QColor disabled = PaletteColours::onGround(kDisabledLink, statusGround, ink);
    const QString sheet = QStringLiteral("QPushButton { border: none; padding: 0 6px; color: %1; "
                                         "text-decoration: underline; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(link.name(), disabled.name());
    for (QPushButton* button : std::as_const(m_links)) {
        if (button->styleSheet() != sheet)
            button->setStyleSheet(sheet);
    }
}

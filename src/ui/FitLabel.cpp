#include "ui/FitLabel.h"

#include <QFontMetricsF>

FitLabel::FitLabel(const QString& text, qreal pointSize, QWidget* parent)
    : QLabel(parent)
    , m_pointSize(pointSize)
{
    setText(text);
}

void FitLabel::setText(const QString& text)
{
    QLabel::setText(text);
    fit();
}

void FitLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FitLabel::fit()
{
    QFont f = font();
    qreal size = m_pointSize;
    const qreal room = width() - 2 * margin() - 4;
    f.setPointSizeF(size);
    while (size > 8 && QFontMetricsF(f).horizontalAdvance(text()) > room) {
        size -= 1;
        f.setPointSizeF(size);
    }
    if (font().pointSizeF() != size)
        QLabel::setFont(f);
}

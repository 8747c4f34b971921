#include "ui/FitLabel.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

FitLabel::FitLabel(const QString& text, qreal pointSize, QWidget* parent)
    : QLabel(parent)
    , m_pointSize(pointSize)
{
    // Sized by its plain text, and what it shows may come from a server or a file.
    setTextFormat(Qt::PlainText);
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
    // Sizes are tried one point apart, from the preferred size down to the first at or
    // below the smallest. Each size measured makes a font of its own that Qt keeps for a
    // while, so the first guess scales the preferred size by the room, and only the sizes
    // next to it are measured.
    const qreal room = width() - 2 * margin() - 4;
    QFont f = font();
    const auto sizeAt = [this](int step) { return m_pointSize - step; };
    const auto fits = [&](int step) {
        f.setPointSizeF(sizeAt(step));
        return QFontMetricsF(f).horizontalAdvance(text()) <= room;
    };
    const int lastStep =
        m_pointSize > kSmallestPointSize ? int(std::ceil(m_pointSize - kSmallestPointSize)) : 0;

    int step = 0;
    f.setPointSizeF(m_pointSize);
    const qreal advance = QFontMetricsF(f).horizontalAdvance(text());
    if (advance > room && lastStep > 0) {
        // The width of a text grows about in step with its size.
        const qreal guess = room > 0 ? m_pointSize - m_pointSize * room / advance : m_pointSize;
        step = std::clamp(int(std::ceil(guess)), 1, lastStep);
        if (fits(step)) {
            while (step > 1 && fits(step - 1))
                --step;
        } else {
            while (step < lastStep && !fits(step + 1))
                ++step;
            if (step < lastStep)
                ++step;
        }
    }
    const qreal size = sizeAt(step);
    if (font().pointSizeF() != size) {
        f.setPointSizeF(size);
        QLabel::setFont(f);
    }
}

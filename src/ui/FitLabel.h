#pragma once

#include <QLabel>

// A one-line label with a preferred point size that shrinks its font when the text would
// not fit its width, so a long status is never cut off.
class FitLabel : public QLabel {
    Q_OBJECT
public:
    FitLabel(const QString& text, qreal pointSize, QWidget* parent = nullptr);

    void setText(const QString& text);
    qreal preferredPointSize() const { return m_pointSize; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Below this the text may be cut off rather than shrink further.
    static constexpr qreal kSmallestPointSize = 8.0;

    void fit();
    qreal m_pointSize;
};

#pragma once

#include <QList>
#include <QObject>

class QLabel;
class QPushButton;
class QWidget;

// The main window's texts that were made black, and the link-like commands of its status
// line, kept readable on the ground they stand on: black (and the links' blue) on a light
// window as they were made, the palette's own text on a dark one. The status line stands on
// the result chart's white while the chart shows. Follows a new palette and the chart
// showing and hiding. The About window's black labels are kept so too (without a chart).
class WindowColours : public QObject {
    Q_OBJECT
public:
    WindowColours(QWidget* window, QWidget* chart, const QList<QLabel*>& texts,
                  const QList<QLabel*>& statusTexts, const QList<QPushButton*>& links);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QWidget* m_window;
    QWidget* m_chart;
    QList<QLabel*> m_texts;
    QList<QLabel*> m_statusTexts;
    QList<QPushButton*> m_links;
};

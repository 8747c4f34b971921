#pragma once

#include <QObject>
#include <QString>

// The collected output of one ping run: everything written to standard output followed
// by everything written to error output. It stands in for a hidden text area of the main
// window. Collecting appends in place and counts line feeds as it goes, so following a
// long run stays linear in the size of its output.
class OutputText : public QObject {
    Q_OBJECT
public:
    explicit OutputText(QObject* parent = nullptr);

    // The whole text: output then errors. Built on demand and cached.
    const QString& text() const;
    // Fields when the text is split at line feeds (k line feeds give k + 1 fields).
    qsizetype fieldCount() const { return m_lineFeeds + 1; }
    bool isEmpty() const { return m_output.isEmpty() && m_errors.isEmpty(); }

    // Replaces the whole text (an opened file, or a cleared one).
    void setText(const QString& text);
    void clear() { setText(QString()); }

    // Appends one read of a run: the output chunk joins the output part, the error chunk
    // the error part. Emits textChanged once.
    void appendRead(QStringView outputChunk, QStringView errorChunk);

Q_SIGNALS:
    void textChanged();

private:
    QString m_output;
    QString m_errors;
    qsizetype m_lineFeeds = 0;
    mutable QString m_text;
    mutable bool m_textValid = true;
};

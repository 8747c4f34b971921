#include "ui/PlainToolTip.h"

#include <QTextDocument>

QString plainToolTip(const QString& text)
{
    // Escaped and wrapped as one paragraph: escaped text alone would be taken for plain
    // text and show its entities.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

#include "core/Globali.h"

namespace Globali {

QStringList& ElencoDicitureLoss()
{
    // Only a line feed separates; a carriage return stays part of a phrase.
    static QStringList phrases = QString::fromLatin1(kLossPhraseText).split(QLatin1Char('\n'));
    return phrases;
}

QString definisciCodificaCampo(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    return QString::fromUtf8(bytes);
}

} // namespace Globali

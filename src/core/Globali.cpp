#include "core/Globali.h"

namespace Globali {

QStringList ElencoDicitureLoss;

void initLossPhrases()
{
    // Only a line feed separates; a carriage return stays part of a phrase.
    ElencoDicitureLoss = QString::fromLatin1(kLossPhraseText).split(QLatin1Char('\n'));
}

QString definisciCodificaCampo(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    return QString::fromUtf8(bytes);
}

} // namespace Globali

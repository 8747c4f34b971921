#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Process-wide state shared by every layer.
namespace Globali {

// Phrases that mark a line of ping output as a lost packet: kLossPhraseText split at line
// feeds, made on first use, so no front end has to prepare them. Only tests change them.
QStringList& ElencoDicitureLoss();

// The phrases as one text, joined by line feeds, in their fixed order.
// "answer yet" comes from iputils' "no answer yet for icmp_seq=N" (ping -O).
inline constexpr char kLossPhraseText[] =
    "timeout\nscaduta\nnon raggiungibile\ntimed out\nunreachable\nAnforderung\nnicht\nanswer yet";

// Text read from the support database: the same bytes, taken as UTF-8.
QString definisciCodificaCampo(const QByteArray& bytes);

} // namespace Globali

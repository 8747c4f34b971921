#include "engine/PingLine.h"

#include "core/Globali.h"

#include <QChar>
#include <QVarLengthArray>

#include <utility>

namespace {

// Reply markers of the ping tools this program knows (Italian and German Windows among
// them), in the order they are tried.
constexpr QStringView kDurationMarkers[] = {u"durata=", u"durata<", u"time=",
                                            u"Zeit=",   u"time<",   u"Zeit<"};
constexpr QStringView kMillisecondUnit = u"ms";

// A phrase or marker at the very start of a line does not count.
constexpr qsizetype kFirstCountingPosition = 1;

// Searches ignore letter case the way Qt's case-insensitive search does: both sides
// compared after simple case folding, one UTF-16 unit for one. Folding a line once and
// then searching it case-sensitively gives the same positions at a fraction of the cost,
// which counts when a saved output of many thousand lines is opened.
class FoldedText {
public:
    explicit FoldedText(QStringView text)
    {
        m_units.resize(text.size());
        const char16_t* from = text.utf16();
        char16_t* to = m_units.data();
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = from[i];
            if (unit < 0x80) {
                to[i] = (unit >= u'A' && unit <= u'Z') ? char16_t(unit + (u'a' - u'A')) : unit;
            } else if (QChar::isHighSurrogate(unit) && i + 1 < size
                       && QChar::isLowSurrogate(from[i + 1])) {
                // Folding keeps a character outside the basic plane outside it.
                const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, from[i + 1]));
                to[i] = QChar::highSurrogate(folded);
                to[i + 1] = QChar::lowSurrogate(folded);
                ++i;
            } else {
                to[i] = char16_t(QChar::toCaseFolded(char32_t(unit)));
            }
        }
    }

    QStringView view() const { return QStringView(m_units.constData(), m_units.size()); }

private:
    QVarLengthArray<char16_t, 256> m_units;
};

QString folded(QStringView text)
{
    const FoldedText f(text);
    return f.view().toString();
}

struct FoldedMarkers {
    QString markers[std::size(kDurationMarkers)];
    QString millisecondUnit;
    FoldedMarkers()
    {
        for (std::size_t i = 0; i < std::size(kDurationMarkers); ++i)
            markers[i] = folded(kDurationMarkers[i]);
        millisecondUnit = folded(kMillisecondUnit);
    }
};

const FoldedMarkers& foldedMarkers()
{
    static const FoldedMarkers markers;
    return markers;
}

// The loss phrases folded, refolded only when the global list has changed. A copy that
// still shares the global list's data compares equal at once.
const QStringList& foldedLossPhrases()
{
    thread_local QStringList source;
    thread_local QStringList phrases;
    if (!(source == Globali::ElencoDicitureLoss)) {
        source = Globali::ElencoDicitureLoss;
        phrases.clear();
        for (const QString& phrase : std::as_const(source))
            phrases.append(folded(phrase));
    }
    return phrases;
}

// Where needle first occurs in text at or after from, both folded; -1 when nowhere. Qt's
// general search costs more than the whole rest of classification for needles this short.
qsizetype find(QStringView text, QStringView needle, qsizetype from = 0)
{
    if (needle.isEmpty())
        return from <= text.size() ? from : -1;
    const QChar first = needle.front();
    const QStringView rest = needle.sliced(1);
    const qsizetype last = text.size() - needle.size();
    for (qsizetype at = text.indexOf(first, from); at >= 0 && at <= last;
         at = text.indexOf(first, at + 1)) {
        if (text.sliced(at + 1, rest.size()) == rest)
            return at;
    }
    return -1;
}

bool isLossLine(QStringView foldedLine)
{
    for (const QString& phrase : foldedLossPhrases()) {
        // An empty phrase would mark every line; it marks none.
        if (!phrase.isEmpty() && find(foldedLine, phrase, kFirstCountingPosition) >= 0)
            return true;
    }
    return false;
}

// The length of text before the first occurrence of separator, or all of it.
qsizetype lengthBefore(QStringView foldedText, QStringView foldedSeparator)
{
    const qsizetype at = find(foldedText, foldedSeparator);
    return at < 0 ? foldedText.size() : at;
}

QString duration(QStringView line, QStringView foldedLine)
{
    const FoldedMarkers& markers = foldedMarkers();
    for (const QString& marker : markers.markers) {
        const qsizetype at = find(foldedLine, marker);
        if (at < kFirstCountingPosition)
            continue;
        // The first marker that counts decides, even when nothing usable follows it: the
        // text up to the marker's next occurrence, up to the first blank, before "ms".
        const qsizetype start = at + marker.size();
        QStringView value = foldedLine.sliced(start);
        value = value.first(lengthBefore(value, marker));
        value = value.first(lengthBefore(value, u" "));
        value = value.first(lengthBefore(value, markers.millisecondUnit));
        return line.sliced(start, value.size()).toString();
    }
    return {};
}

} // namespace

QString RicavaDurata(QStringView line)
{
    const FoldedText foldedLine(line);
    return duration(line, foldedLine.view());
}

LineOutcome ClassificaRiga(QStringView line)
{
    const FoldedText foldedLine(line);
    if (isLossLine(foldedLine.view()))
        return {LineOutcome::Kind::Loss, {}};
    QString text = duration(line, foldedLine.view());
    if (text.isEmpty())
        return {};
    return {LineOutcome::Kind::Duration, std::move(text)};
}

QStringList classifyOutput(QStringView text)
{
    // One shared text for every loss row.
    const QString lossRow = QString::fromLatin1(kLossRowText);
    QStringList rows;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView line = text.sliced(start, (end < 0 ? text.size() : end) - start);
        LineOutcome outcome = ClassificaRiga(line);
        if (outcome.kind == LineOutcome::Kind::Loss)
            rows.append(lossRow);
        else if (outcome.kind == LineOutcome::Kind::Duration)
            rows.append(std::move(outcome.duration));
        if (end < 0)
            break;
        start = end + 1;
    }
    return rows;
}

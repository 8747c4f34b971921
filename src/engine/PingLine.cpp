#include "engine/PingLine.h"

#include "core/Globali.h"

#include <QChar>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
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
    const QStringList& current = Globali::ElencoDicitureLoss();
    if (!(source == current)) {
        source = current;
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

namespace {

// One shared text for every loss row.
const QString& lossRowText()
{
    static const QString text = QString::fromLatin1(kLossRowText);
    return text;
}

// Sequence numbers beyond this are not a ping's: a crafted file could otherwise ask for
// billions of rows.
constexpr qint64 kMaxSequence = 1'000'000'000;
// Rows a whole output may give beyond its own line count, however many requests its
// statistics line claims (a real run prints a line for nearly every request).
constexpr qint64 kMaxUnprintedRows = 100'000;

// The decimal number at the start of text, if it has one of a sane size.
std::optional<qint64> leadingNumber(QStringView text)
{
    qint64 value = 0;
    qsizetype digits = 0;
    while (digits < text.size() && text[digits].isDigit() && text[digits].unicode() < 0x80) {
        value = value * 10 + (text[digits].unicode() - u'0');
        if (value > kMaxSequence)
            return std::nullopt;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

// The request a folded line speaks of: "icmp_seq=N" (iputils, BSD replies and errors),
// "icmp_seq N" (BSD "Request timeout for icmp_seq N"), "seq=N" (BusyBox).
std::optional<qint64> sequenceOf(QStringView foldedLine)
{
    for (const QStringView marker : {QStringView(u"icmp_seq="), QStringView(u"icmp_seq "),
                                     QStringView(u"seq=")}) {
        const qsizetype at = find(foldedLine, marker);
        if (at >= 0)
            return leadingNumber(foldedLine.sliced(at + marker.size()));
    }
    return std::nullopt;
}

// "N packets transmitted, ..." of iputils, BSD and BusyBox.
std::optional<qint64> transmittedOf(QStringView foldedLine)
{
    const qsizetype at = find(foldedLine, u" packets transmitted");
    if (at <= 0)
        return std::nullopt;
    qsizetype start = at;
    while (start > 0 && foldedLine[start - 1].isDigit())
        --start;
    if (start != 0)
        return std::nullopt;
    return leadingNumber(foldedLine.first(at));
}

OutputReader::FirstSequence firstSequenceOf(QStringView foldedLine)
{
    if (!foldedLine.startsWith(u"ping "))
        return OutputReader::FirstSequence::Unknown;
    if (find(foldedLine, u"bytes of data") >= 0)
        return OutputReader::FirstSequence::One;
    if (find(foldedLine, u"data bytes") >= 0)
        return OutputReader::FirstSequence::Zero;
    return OutputReader::FirstSequence::Unknown;
}

// One line read with the rules of ClassificaRiga, plus what it says about its request.
PingLineRead readFolded(QStringView line, QStringView folded)
{
    PingLineRead read;
    if (isLossLine(folded)) {
        read.outcome.kind = LineOutcome::Kind::Loss;
    } else if (QString value = duration(line, folded); !value.isEmpty()) {
        read.outcome = {LineOutcome::Kind::Duration, std::move(value)};
    }
    read.sequence = sequenceOf(folded);
    read.duplicate = read.sequence && read.outcome.kind == LineOutcome::Kind::Duration &&
                     find(folded, u"(dup!)") >= 0;
    return read;
}

} // namespace

std::optional<double> lineTime(QStringView line)
{
    // "[" seconds "." microseconds "]", as iputils -D prints it.
    if (!line.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = line.indexOf(u']');
    if (close < 3 || close > 32)
        return std::nullopt;
    const QStringView number = line.sliced(1, close - 1);
    const bool digitsAndPoint = std::all_of(number.begin(), number.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'.';
    });
    bool ok = false;
    const double seconds = digitsAndPoint ? number.toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

bool hasTime(double time)
{
    return !std::isnan(time);
}

PingLineRead readPingLine(QStringView line)
{
    const FoldedText foldedLine(line);
    PingLineRead read = readFolded(line, foldedLine.view());
    read.time = lineTime(line);
    return read;
}

qint64 unwrapSequence(qint64 sequence, qint64 highest)
{
    if (highest < 0 || sequence < 0 || sequence >= kSequenceCycle)
        return sequence;
    qint64 nearest = highest - highest % kSequenceCycle + sequence;
    if (nearest - highest > kSequenceCycle / 2)
        nearest -= kSequenceCycle;
    else if (highest - nearest > kSequenceCycle / 2)
        nearest += kSequenceCycle;
    // Before the first wrap a number far ahead is a jump, not an old request.
    return nearest < 0 ? sequence : nearest;
}

QString pingHeaderAddress(QStringView line)
{
    if (!line.startsWith(u"PING "))
        return {};
    const qsizetype open = line.indexOf(u'(');
    const qsizetype close = open < 0 ? -1 : line.indexOf(u')', open);
    if (close < 0)
        return {};
    return line.sliced(open + 1, close - open - 1).toString();
}

void OutputReader::addLine(QStringView line, Stream stream)
{
    ++m_lines;
    const std::optional<double> stamp = lineTime(line);
    const double time = stamp.value_or(std::numeric_limits<double>::quiet_NaN());
    m_timed = m_timed || stamp.has_value();
    const FoldedText foldedLine(line);
    const QStringView folded = foldedLine.view();
    PingLineRead read = readFolded(line, folded);
    LineOutcome& outcome = read.outcome;
    if (outcome.kind != LineOutcome::Kind::Nothing) {
        const bool lost = outcome.kind == LineOutcome::Kind::Loss;
        Unnumbered row{lost ? lossRowText() : outcome.duration,
                       lost ? kLossSample : readSampleRow(outcome.duration).value, time};
        (stream == Stream::Output ? m_outputRows : m_errorRows).append(std::move(row));
    }

    if (read.sequence) {
        const qint64 sequence = unwrapSequence(*read.sequence, m_highest);
        // A duplicate reply follows the first one; it says nothing new about its request.
        if (read.duplicate)
            outcome = {};
        const bool reply = outcome.kind == LineOutcome::Kind::Duration;
        const double value = reply ? readSampleRow(outcome.duration).value : kLossSample;
        m_numbered.append({sequence, reply ? std::move(outcome.duration) : QString(), value, time});
        m_lowest = m_lowest < 0 ? sequence : qMin(m_lowest, sequence);
        m_highest = qMax(m_highest, sequence);
    } else if (const std::optional<qint64> sent = transmittedOf(folded)) {
        m_transmitted = sent;
    } else if (m_first == FirstSequence::Unknown) {
        m_first = firstSequenceOf(folded);
    }
}

qint64 OutputReader::rowCount(qint64 base) const
{
    const qint64 count = qMax<qint64>(m_transmitted.value_or(0), m_highest - base + 1);
    return qMin(count, m_lines + kMaxUnprintedRows);
}

QList<qsizetype> OutputReader::replyLines(qint64* base, QList<qsizetype>* firstLines) const
{
    FirstSequence first = m_first;
    if (first == FirstSequence::Unknown)
        first = m_lowest == 0 ? FirstSequence::Zero : FirstSequence::One;
    *base = first == FirstSequence::Zero ? 0 : 1;
    QList<qsizetype> lines(rowCount(*base), -1);
    if (firstLines)
        *firstLines = QList<qsizetype>(lines.size(), -1);
    for (qsizetype i = 0; i < m_numbered.size(); ++i) {
        const Numbered& line = m_numbered[i];
        const qint64 at = line.sequence - *base;
        if (firstLines && at >= 0 && at < lines.size() && (*firstLines)[at] < 0)
            (*firstLines)[at] = i;
        // The first reply counts; a repeated number adds nothing.
        if (!line.duration.isEmpty() && at >= 0 && at < lines.size() && lines[at] < 0)
            lines[at] = i;
    }
    return lines;
}

OutputRows OutputReader::rows() const
{
    OutputRows result;
    result.transmitted = m_transmitted;
    if (!isNumbered()) {
        result.rows.reserve(m_outputRows.size() + m_errorRows.size());
        for (const QList<Unnumbered>* stream : {&m_outputRows, &m_errorRows}) {
            for (const Unnumbered& row : *stream) {
                result.rows.append(row.row);
                if (m_timed)
                    result.times.append(row.time);
            }
        }
        return result;
    }
    result.numbered = true;
    qint64 base = 0;
    QList<qsizetype> firstLines;
    const QList<qsizetype> replies = replyLines(&base, m_timed ? &firstLines : nullptr);
    const QString loss = lossRowText();
    result.rows.reserve(replies.size());
    for (const qsizetype line : replies)
        result.rows.append(line < 0 ? loss : m_numbered[line].duration);
    if (m_timed) {
        result.times.reserve(replies.size());
        for (qsizetype i = 0; i < replies.size(); ++i) {
            const qsizetype line = replies[i] >= 0 ? replies[i] : firstLines[i];
            result.times.append(line >= 0 ? m_numbered[line].time
                                          : std::numeric_limits<double>::quiet_NaN());
        }
    }
    return result;
}

QList<double> OutputReader::samples() const
{
    QList<double> result;
    if (!isNumbered()) {
        result.reserve(m_outputRows.size() + m_errorRows.size());
        for (const QList<Unnumbered>* stream : {&m_outputRows, &m_errorRows}) {
            for (const Unnumbered& row : *stream)
                result.append(row.value);
        }
        return result;
    }
    qint64 base = 0;
    const QList<qsizetype> replies = replyLines(&base);
    result.reserve(replies.size());
    for (const qsizetype line : replies)
        result.append(line < 0 ? kLossSample : m_numbered[line].value);
    return result;
}

OutputRows readOutput(QStringView text)
{
    OutputReader reader;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        reader.addLine(text.sliced(start, (end < 0 ? text.size() : end) - start));
        if (end < 0)
            break;
        start = end + 1;
    }
    return reader.rows();
}

QStringList classifyOutput(QStringView text)
{
    return readOutput(text).rows;
}

namespace {

// A line of the tool's own ("ping: ..."), which iputils starts with the path it was run
// under ("/usr/bin/ping: ..."): a reply or an ICMP error cannot name a cause.
bool isToolLine(QStringView line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return false;
    const QStringView program = line.first(colon);
    return program.endsWith(u"ping", Qt::CaseInsensitive) && !program.contains(u' ') &&
           (program.size() == 4 || program[program.size() - 5] == u'/');
}

} // namespace

ToolProblem toolProblem(QStringView text)
{
    // iputils and BusyBox in the C locale, which the runs are given.
    static constexpr struct {
        QStringView message;
        ToolProblem problem;
    } kMessages[] = {
        {u"temporary failure in name resolution", ToolProblem::NameNotResolved},
        {u"name or service not known", ToolProblem::NameNotResolved},
        {u"no address associated with hostname", ToolProblem::NameNotResolved},
        {u"bad address", ToolProblem::NameNotResolved},
        {u"network is unreachable", ToolProblem::NetworkUnreachable},
        {u"operation not permitted", ToolProblem::NotPermitted},
    };
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView line = text.sliced(start, (end < 0 ? text.size() : end) - start);
        if (isToolLine(line)) {
            const FoldedText folded(line);
            for (const auto& known : kMessages) {
                if (find(folded.view(), known.message) >= 0)
                    return known.problem;
            }
        }
        if (end < 0)
            break;
        start = end + 1;
    }
    return ToolProblem::None;
}

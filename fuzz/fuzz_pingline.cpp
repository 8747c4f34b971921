// Line classification and duration extraction over any text. Each line must get the
// answer that the plain rules, written with Qt's own case-insensitive search, give it;
// the whole-text classification must match line by line.

#include "FuzzCheck.h"

#include "core/Globali.h"
#include "engine/MyShellMBS.h"
#include "engine/PingLine.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr QStringView kMarkers[] = {u"durata=", u"durata<", u"time=", u"Zeit=", u"time<", u"Zeit<"};

QString plainDuration(QStringView line)
{
    for (const QStringView marker : kMarkers) {
        const qsizetype at = line.indexOf(marker, 0, Qt::CaseInsensitive);
        if (at < 1)
            continue;
        QStringView value = line.sliced(at + marker.size());
        if (const qsizetype next = value.indexOf(marker, 0, Qt::CaseInsensitive); next >= 0)
            value = value.first(next);
        if (const qsizetype blank = value.indexOf(u' '); blank >= 0)
            value = value.first(blank);
        if (const qsizetype unit = value.indexOf(u"ms", 0, Qt::CaseInsensitive); unit >= 0)
            value = value.first(unit);
        return value.toString();
    }
    return {};
}

bool plainIsLoss(QStringView line)
{
    for (const QString& phrase : std::as_const(Globali::ElencoDicitureLoss)) {
        if (!phrase.isEmpty() && line.indexOf(phrase, 1, Qt::CaseInsensitive) >= 0)
            return true;
    }
    return false;
}

void checkText(const QString& text)
{
    QStringList expectedRows;
    const QString lossRow = QString::fromLatin1(kPacketLossRow);
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const LineOutcome outcome = ClassificaRiga(line);
        const QString duration = RicavaDurata(line);
        fuzz::compare(duration, plainDuration(line), "RicavaDurata against the plain rules");
        fuzz::compare(MyShellMBS::RicavaDurata(line), duration, "the run object's RicavaDurata");
        fuzz::check(duration.isEmpty() || line.contains(duration), "a duration is part of its line");
        if (plainIsLoss(line)) {
            fuzz::check(outcome.kind == LineOutcome::Kind::Loss, "a line with a loss phrase is a loss");
            expectedRows.append(lossRow);
        } else if (!duration.isEmpty()) {
            fuzz::check(outcome.kind == LineOutcome::Kind::Duration, "a line with a duration has one");
            fuzz::compare(outcome.duration, duration, "ClassificaRiga's duration");
            expectedRows.append(duration);
        } else {
            fuzz::check(outcome.kind == LineOutcome::Kind::Nothing, "any other line gives no row");
        }
    }
    fuzz::compare(classifyOutput(text), expectedRows, "classifyOutput against line by line");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Globali::initLossPhrases();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkText(fuzz::asUtf8(data, size));
    checkText(fuzz::asUtf16(data, size));
    return 0;
}

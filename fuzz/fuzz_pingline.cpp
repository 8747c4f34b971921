// Line classification and duration extraction over any text. Each line must get the
// answer that the plain rules, written with Qt's own case-insensitive search, give it;
// the whole-text classification must match line by line for output that does not number
// its requests, and give one row per request, each a loss or a line's duration, for output
// that does.

#include "FuzzCheck.h"
#include "../tests/support/PlainLineRules.h"

#include "core/Globali.h"
#include "engine/MyShellMBS.h"
#include "engine/PingLine.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkText(const QString& text)
{
    QStringList expectedRows;
    const QString lossRow = QString::fromLatin1(kLossRowText);
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const LineOutcome outcome = ClassificaRiga(line);
        const QString duration = RicavaDurata(line);
        fuzz::compare(duration, plainrules::duration(line), "RicavaDurata against the plain rules");
        fuzz::compare(MyShellMBS::RicavaDurata(line), duration, "the run object's RicavaDurata");
        fuzz::check(duration.isEmpty() || line.contains(duration), "a duration is part of its line");
        if (plainrules::isLoss(line)) {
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
    const OutputRows whole = readOutput(text);
    fuzz::compare(classifyOutput(text), whole.rows, "classifyOutput is readOutput's rows");
    if (!whole.numbered) {
        fuzz::compare(whole.rows, expectedRows, "readOutput against line by line");
        return;
    }
    // Numbered: every row is a loss or the duration of some reply line, whatever the count.
    for (const QString& row : whole.rows) {
        fuzz::check(row == lossRow || expectedRows.contains(row),
                    "a numbered row is a loss or a line's duration");
    }
    fuzz::check(whole.rows.size() <= text.count(u'\n') + 1 + 100'000,
                "the rows are bounded by the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkText(fuzz::asUtf8(data, size));
    checkText(fuzz::asUtf16(data, size));
    return 0;
}

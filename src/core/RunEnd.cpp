/*
 * Puts the way a ping run ended into words, in two forms: short names that convert both ways
 * through one table, and a full sentence for the reader. The sentence is built from the side, the
 * counts and, for a failure, the exit code and the tool's own message.
 */
#include "core/RunEnd.h"

namespace {

QString ofAsked(const RunEnd& end)
{
    return QString::number(end.sent) + QStringLiteral(" of ") + QString::number(end.asked) +
           QStringLiteral(" pings");
}

struct KindName {
    RunEnd::Kind kind;
    const char16_t* name;
};
// Both conversions search this table, so a name given by one is read back by the other; a kind
// without an entry would turn into an empty name.
constexpr KindName kKindNames[] = {
    {RunEnd::Kind::Complete, u"complete"}, {RunEnd::Kind::Stopped, u"stopped"},
    {RunEnd::Kind::Killed, u"killed"},     {RunEnd::Kind::Failed, u"failed"},
    {RunEnd::Kind::Short, u"short"},       {RunEnd::Kind::NotStarted, u"not-started"},
};

} // namespace

QString runEndKindName(RunEnd::Kind kind)
{
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind)
            return QString::fromUtf16(entry.name);
    }
    return {};
}

std::optional<RunEnd::Kind> runEndKindFromName(QStringView name)
{
    for (const KindName& entry : kKindNames) {
        // Exact match, case included: "Killed" gives no kind.
        if (name == QStringView(entry.name))
            return entry.kind;
    }
    return std::nullopt;
}

QString runEndNote(const QString& side, const RunEnd& end)
{
    const QString run = side + QStringLiteral(" run ");
    switch (end.kind) {
    case RunEnd::Kind::Complete:
        return {};
    case RunEnd::Kind::Stopped:
        return run + QStringLiteral("stopped after ") + ofAsked(end) + u'.';
    case RunEnd::Kind::Killed:
        return run + QStringLiteral("ended early: the ping tool was killed after ") + ofAsked(end) +
               u'.';
    case RunEnd::Kind::Failed: {
        QString note = run + QStringLiteral("failed: the ping tool ended with error ") +
                       QString::number(end.exitCode) + QStringLiteral(" after ") + ofAsked(end);
        // With exit code 2, 3 of 10 pings sent and the message "unknown host", the note ends "with
        // error 2 after 3 of 10 pings (unknown host)."
        if (!end.toolMessage.isEmpty())
            note += QStringLiteral(" (") + end.toolMessage + u')';
        return note + u'.';
    }
    case RunEnd::Kind::Short:
        return run + QStringLiteral("ended early: the ping tool sent ") + ofAsked(end) + u'.';
    case RunEnd::Kind::NotStarted:
        return run + QStringLiteral("could not start: the ping tool was not found or not "
                                    "allowed to run.");
    }
    return {};
}

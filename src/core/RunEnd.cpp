#include "core/RunEnd.h"

namespace {

QString ofAsked(const RunEnd& end)
{
    return QString::number(end.sent) + QStringLiteral(" of ") + QString::number(end.asked) +
           QStringLiteral(" pings");
}

} // namespace

QString runEndNote(const QString& side, const RunEnd& end)
{
    const QString run = side + QStringLiteral(" run ");
    switch (end.kind) {
    case RunEnd::Kind::Complete:
        return {};
    case RunEnd::Kind::Stopped:
        return run + QStringLiteral("stopped after ") + ofAsked(end) + u'.';
    case RunEnd::Kind::Killed:
        return run + QStringLiteral("ended early: the ping tool was killed after ") +
               ofAsked(end) + u'.';
    case RunEnd::Kind::Failed: {
        QString note = run + QStringLiteral("failed: the ping tool ended with error ") +
                       QString::number(end.exitCode) + QStringLiteral(" after ") + ofAsked(end);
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

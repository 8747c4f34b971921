#include "cli/CliTestRun.h"

#include "cli/CliCommands.h"
#include "cli/CliShared.h"
#include "cli/Console.h"
#include "engine/ConnectionTest.h"
#include "storage/FileKind.h"
#include "storage/KeptFiles.h"
#include "storage/LinkTarget.h"

#include <QFileInfo>

#include <csignal>

namespace {

// Why a test could not be saved at path; empty when nothing stands in the way.
QString saveObstacle(const QString& path)
{
    const QFileInfo target(path);
    if (target.isDir())
        return QStringLiteral("it is a folder");
    // The save itself would refuse these, but only at the end of the test.
    if (const QString kind = describeFileKind(fileKind(path)); !kind.isEmpty())
        return QStringLiteral("it is %1, not a regular file").arg(kind);
    // Nor the kept tests and watches.
    if (const QString kept = keptFileName(path); !kept.isEmpty())
        return QStringLiteral("it is %1; choose another file").arg(kept);
    // A link is saved through: the file it leads to is replaced, in that file's folder.
    const LinkTarget end = resolveLinkTarget(target.absoluteFilePath());
    if (!end.ok())
        return end.errorString;
    const QFileInfo folder(QFileInfo(end.path).absolutePath());
    if (!folder.isDir())
        return QStringLiteral("its folder does not exist");
    if (!folder.isWritable())
        return QStringLiteral("its folder is not writable");
    return {};
}

} // namespace

int cliTestExitCode(const CliTestEnd& end)
{
    if (!end.saved)
        return CliExit::kFailed;
    if (end.signal != 0)
        return CliExit::kSignalBase + end.signal;
    if (!end.printed)
        return CliExit::kFailed;
    if (end.interrupted)
        return CliExit::kSignalBase + SIGINT;
    return end.failed ? CliExit::kFailed : CliExit::kDone;
}

// Ctrl+C, a closed terminal (an SSH session that drops) and kill all end the test.
CliTestRun::CliTestRun(const QString& uncaughtNote)
    : m_watcher({SIGINT, SIGTERM, SIGHUP})
    , m_terminal(Console::errIsTerminal())
    , m_progress(m_terminal)
{
    if (!m_watcher.isValid())
        Cli::fail(uncaughtNote);
}

std::optional<int> CliTestRun::checkSave(const QString& savePath) const
{
    if (savePath.isEmpty())
        return std::nullopt;
    if (const QString obstacle = saveObstacle(savePath); !obstacle.isEmpty()) {
        Cli::fail(QStringLiteral("cannot save to %1: %2").arg(Cli::shown(savePath), obstacle));
        return CliExit::kFailed;
    }
    return std::nullopt;
}

std::optional<int> CliTestRun::findGateway(ConnectionTest& pings, bool remoteOnly) const
{
    if (remoteOnly)
        return std::nullopt;
    const bool found = pings.findGateway();
    if (const int caught = caughtSignal()) {
        Cli::fail(QStringLiteral("interrupted before the test began"));
        return cliTestExitCode({.signal = caught});
    }
    if (!found) {
        Cli::fail(ConnectionTest::noGatewayMessage());
        return CliExit::kFailed;
    }
    return std::nullopt;
}

void CliTestRun::announce(const ConnectionTest& pings, bool remoteOnlyAsked,
                          const QString& extra) const
{
    if (!m_terminal)
        return;
    Console::err(pings.targetsText(remoteOnlyAsked) + extra + u'\n' +
                 ConnectionTest::waitText(pings.wouldBeRemoteOnly(remoteOnlyAsked)) + u'\n');
}

int CliTestRun::caughtSignal()
{
    return SignalWatcher::firstCaught();
}

int CliTestRun::end(const SavedTest& test, const QString& savePath, bool keepInHistory,
                    CliTestEnd ending, const std::function<bool()>& print) const
{
    if (!savePath.isEmpty())
        ending.saved = Cli::saveTo(savePath, test);
    // Kept before printing too; a history that fails costs nothing else.
    if (keepInHistory)
        Cli::recordInHistory(test);
    ending.printed = Cli::reportWritten(print());
    return cliTestExitCode(ending);
}

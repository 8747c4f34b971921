#include "cli/CliShared.h"

#include "cli/CliReport.h"
#include "cli/Console.h"
#include "storage/HistoryStore.h"
#include "storage/KeptFiles.h"
#include "storage/TestDataFile.h"
#include "storage/WatchStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

#include <sys/stat.h>

namespace Cli {

namespace {
const QString kPrefix = QStringLiteral("vantrel-cli: ");
} // namespace

void fail(const QString& message)
{
    Console::err(kPrefix + message + u'\n');
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Rows the summary had to guess at come only from damaged or hand-made output.
void noteUnreadable(const TestSummary& summary)
{
    const qint64 unreadable = summary.lan.unreadable + summary.remote.unreadable;
    if (unreadable > 0) {
        fail(QStringLiteral("note: %1 result row(s) are not plain numbers; each counts as its "
                            "leading number, or 0")
                 .arg(unreadable));
    }
}

bool reportWritten(bool written)
{
    if (!written)
        fail(QStringLiteral("cannot write standard output"));
    return written;
}

QList<std::pair<QString, QString>> contextPairs(const TestContext& context)
{
    return context.isEmpty() ? QList<std::pair<QString, QString>>() : context.toPairs();
}

bool printReport(const AnalysedTest& test, bool json, std::optional<bool> interrupted)
{
    const QString& summary = test.summary.text;
    if (!json) {
        // A test under load has one verdict, where the queue is, which its own report ends on.
        QString text =
            CliReport::reportText(summary, test.insight, test.context.describe(), !test.load);
        if (!test.path.hops.isEmpty())
            text += u'\n' + CliReport::pathTable(test.path);
        if (test.load)
            text += u'\n' + loadReportText(*test.load);
        return Console::out(text);
    }
    QJsonObject object = CliReport::reportJson(summary, test.insight, contextPairs(test.context));
    if (interrupted)
        object.insert(QStringLiteral("interrupted"), *interrupted);
    CliReport::addPathJson(object, test.path);
    if (test.load)
        object.insert(QStringLiteral("load"), CliReport::loadReportJson(*test.load));
    return Console::out(Console::jsonLine(QJsonDocument(object)));
}

std::optional<AnalysedTest> openTest(const QString& path)
{
    // The reasons are the window's too: a folder or a named pipe is refused before anything
    // opens it, and an empty file is a failure here, with nothing else to show.
    const OpenedTest opened = openSavedFile(path);
    if (!opened.ok()) {
        fail(shown(path) + QStringLiteral(": ") + opened.reason);
        return std::nullopt;
    }
    if (!opened.notice.isEmpty())
        fail(shown(path) + QStringLiteral(": note: ") + opened.notice);
    return analyseSaved(*opened.test);
}

std::optional<ComparedTest> comparedTest(const QString& argument, HistoryStore& store)
{
    const bool isFile = QFileInfo::exists(argument);
    if (!isFile && !isHistoryId(argument)) {
        fail(QStringLiteral("'%1' is neither a test data file nor a history id").arg(argument));
        return std::nullopt;
    }
    if (isFile) {
        std::optional<AnalysedTest> opened = openTest(argument);
        if (!opened)
            return std::nullopt;
        return ComparedTest{shown(argument), std::move(*opened)};
    }
    const qint64 id = argument.toLongLong();
    const OpenedTest opened = openSavedHistory(store, id);
    if (!opened.notice.isEmpty())
        fail(QStringLiteral("warning: ") + opened.notice);
    if (!opened.ok() && opened.missing) {
        // Watches take their ids from the same numbering: an id that is one is said so.
        WatchStore watches(WatchStore::besideHistory(store.path()), store.path(),
                           TestDataFile::fileKey(), HistoryStore::keepSetting());
        const bool watch = watches.entry(id).has_value();
        if (const QString notice = watches.takeNotice(); !notice.isEmpty())
            fail(QStringLiteral("warning: ") + notice);
        if (watch) {
            fail(QStringLiteral("%1: history %1 is a watch, not a test; compare takes two tests "
                                "(a watch goes in a report: vantrel-cli report %1 --pdf FILE)")
                     .arg(argument));
            return std::nullopt;
        }
    }
    if (!opened.ok()) {
        fail(
            opened.missing
                ? QStringLiteral("%1: there is no test %1 in the history, and no file of that name")
                      .arg(argument)
                : opened.reason);
        return std::nullopt;
    }
    return ComparedTest{QStringLiteral("history %1").arg(id), analyseSaved(*opened.test)};
}

bool saveTo(const QString& path, const SavedTest& test)
{
    const TestDataFile::SaveResult result = saveTest(path, test);
    if (!result.ok()) {
        fail(result.message());
        return false;
    }
    return true;
}

// A test that printed anything has a result worth keeping, a stopped one too.
void recordInHistory(const SavedTest& test)
{
    if (test.lan.isEmpty() && test.wan.isEmpty())
        return;
    HistoryStore store;
    const HistoryRecordResult recorded = recordTest(store, test);
    if (!recorded.notice.isEmpty())
        fail(QStringLiteral("warning: ") + recorded.notice);
    if (!recorded.ok)
        fail(QStringLiteral("warning: the test was not kept in the history: ") + recorded.message);
}

// Compared by device and inode: an output is written where its links lead, and a hard link
// is the same file too.
bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (a.isEmpty() || b.isEmpty() || ::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A report, an export or a save would replace the history or the watches.
QString keptFileClash(const QString& output)
{
    const QString kept = keptFileName(output);
    return kept.isEmpty() ? QString()
                          : shown(output) + QStringLiteral(": is %1; choose another output").arg(kept);
}

bool isHistoryId(const QString& text)
{
    return !text.isEmpty() && text.size() <= 18 &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace Cli

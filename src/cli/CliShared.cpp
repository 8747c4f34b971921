#include "cli/CliShared.h"

#include "cli/CliReport.h"
#include "cli/Console.h"
#include "history/HistoryRecording.h"
#include "load/LoadRecord.h"
#include "load/LoadTest.h"
#include "storage/HistoryStore.h"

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

ShownTest shownTest(const ConnectionTest& test)
{
    return {
        summarize(test.rows(ConnectionTest::Side::Lan), test.rows(ConnectionTest::Side::Remote)),
        test.context(),
        test.rowTimes(ConnectionTest::Side::Lan),
        test.rowTimes(ConnectionTest::Side::Remote),
        std::nullopt,
        test.testContext()};
}

QList<std::pair<QString, QString>> contextPairs(const TestContext& context)
{
    return context.isEmpty() ? QList<std::pair<QString, QString>>() : context.toPairs();
}

bool printReport(const ShownTest& test, bool json, std::optional<bool> interrupted)
{
    const TestSummary& summary = test.summary;
    const Insight insight = analyzeSummary(summary, test.context);
    if (!json) {
        QString text = CliReport::reportText(summary.text, insight, test.testContext.describe());
        if (test.load)
            text += u'\n' + loadReportText(*test.load);
        return Console::out(text);
    }
    QJsonObject object =
        CliReport::reportJson(summary.text, insight, contextPairs(test.testContext));
    if (interrupted)
        object.insert(QStringLiteral("interrupted"), *interrupted);
    if (test.load)
        object.insert(QStringLiteral("load"), CliReport::loadReportJson(*test.load));
    return Console::out(Console::jsonLine(QJsonDocument(object)));
}

// The file's two texts, classified line by line by the same test object.
std::optional<ShownTest> openTest(const QString& path)
{
    // The reasons are the window's too: a folder or a named pipe is refused before anything
    // opens it, and an empty file is a failure here, with nothing else to show.
    const TestDataFile::OpenResult opened = TestDataFile::open(path, TestDataFile::fileKey());
    if (opened.status != TestDataFile::OpenResult::Status::Ok) {
        fail(shown(path) + QStringLiteral(": ") + opened.reason);
        return std::nullopt;
    }
    if (opened.load) {
        if (const std::optional<LoadMeasurement> measurement =
                LoadRecord::fromSaved(*opened.load)) {
            LoadTest loadTest;
            loadTest.loadSaved(opened.lan, opened.wan, *measurement);
            restoreProvider(loadTest.pings(), opened.provider);
            ShownTest shown = shownTest(loadTest.pings());
            shown.load = loadTest.result();
            return shown;
        }
        fail(shown(path) + QStringLiteral(": note: the test under load's figures cannot be read; "
                                          "showing the pings as a normal test"));
    }
    ConnectionTest test;
    test.loadSaved(opened.lan, opened.wan, TestContext::fromPairs(opened.context));
    restoreProvider(test, opened.provider);
    return shownTest(test);
}

std::optional<ComparedTest> comparedTest(const QString& argument, HistoryStore& store)
{
    const bool isFile = QFileInfo::exists(argument);
    if (!isFile && !isHistoryId(argument)) {
        fail(QStringLiteral("'%1' is neither a test data file nor a history id").arg(argument));
        return std::nullopt;
    }
    if (isFile) {
        std::optional<ShownTest> opened = openTest(argument);
        if (!opened)
            return std::nullopt;
        return ComparedTest{shown(argument), std::move(*opened)};
    }
    const qint64 id = argument.toLongLong();
    const std::optional<HistoryEntry> entry = store.entry(id);
    if (const QString notice = store.takeNotice(); !notice.isEmpty())
        fail(QStringLiteral("warning: ") + notice);
    if (!entry) {
        fail(
            store.errorMessage().isEmpty()
                ? QStringLiteral("%1: there is no test %1 in the history, and no file of that name")
                      .arg(argument)
                : store.errorMessage());
        return std::nullopt;
    }
    ConnectionTest test;
    test.loadSaved(entry->lan, entry->wan, TestContext::fromPairs(entry->context));
    restoreProvider(test, entry->provider);
    return ComparedTest{QStringLiteral("history %1").arg(id), shownTest(test)};
}

bool saveTest(const QString& path, const ConnectionTest& test, const TestDataFile::SavedLoad* load)
{
    const auto context = test.testContext().toPairs();
    const auto provider = savedProvider(test);
    const TestDataFile::SaveResult result = TestDataFile::save(
        path, test.output(ConnectionTest::Side::Lan).text(),
        test.output(ConnectionTest::Side::Remote).text(), TestDataFile::fileKey(), load, &context,
        provider ? &*provider : nullptr);
    if (!result.ok()) {
        fail(result.message());
        return false;
    }
    return true;
}

// A test that printed anything has a result worth keeping, a stopped one too.
void recordInHistory(const ConnectionTest& test, bool stopped)
{
    if (test.output(ConnectionTest::Side::Lan).text().isEmpty() &&
        test.output(ConnectionTest::Side::Remote).text().isEmpty())
        return;
    HistoryStore store;
    const HistoryRecordResult recorded = store.record(historyRecord(test, stopped));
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

// A report or an export would replace the history.
QString historyClash(const QString& output)
{
    return isSameFile(output, HistoryStore::defaultPath())
               ? shown(output) + QStringLiteral(": is the history file; choose another output")
               : QString();
}

bool isHistoryId(const QString& text)
{
    return !text.isEmpty() && text.size() <= 18 &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace Cli

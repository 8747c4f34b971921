#include "cli/CliCommands.h"

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/Console.h"
#include "cli/SignalWatcher.h"
#include "core/AppInfo.h"
#include "engine/ConnectionTest.h"
#include "history/HistoryRecording.h"
#include "load/LoadRecord.h"
#include "load/LoadSettings.h"
#include "load/LoadTest.h"
#include "metrics/MetricsListener.h"
#include "metrics/MonitorMetrics.h"
#include "metrics/TextfileWriter.h"
#include "monitor/Monitor.h"
#include "report/ReportWriter.h"
#include "results/Comparison.h"
#include "results/Insight.h"
#include "results/TestSummary.h"
#include "storage/ExportFile.h"
#include "storage/FileKind.h"
#include "storage/HistoryStore.h"
#include "storage/LinkTarget.h"
#include "storage/TestDataFile.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLocale>
#include <QTimer>

#include <csignal>
#include <optional>

#include <sys/stat.h>

namespace {

const QString kPrefix = QStringLiteral("vantrel-cli: ");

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

// A test as every report needs it: its summary, and what its runs said beyond their rows.
struct ShownTest {
    TestSummary summary;
    RunContext context;
    QList<double> lanTimes; // when each row happened, for the CSV
    QList<double> remoteTimes;
    // A saved test under load: its result beside the normal figures.
    std::optional<LoadResult> load;
    // When and how it was connected; empty for a file saved without it.
    TestContext testContext;
};

ShownTest shownTest(const ConnectionTest& test)
{
    return {summarize(test.rows(ConnectionTest::Side::Lan), test.rows(ConnectionTest::Side::Remote)),
            test.context(), test.rowTimes(ConnectionTest::Side::Lan),
            test.rowTimes(ConnectionTest::Side::Remote), std::nullopt, test.testContext()};
}

QList<std::pair<QString, QString>> contextPairs(const TestContext& context)
{
    return context.isEmpty() ? QList<std::pair<QString, QString>>() : context.toPairs();
}

// The summary, the figures, the notes and the verdict, as text or as one JSON object.
bool printReport(const ShownTest& test, bool json, std::optional<bool> interrupted = {})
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

bool reportWritten(bool written)
{
    if (!written)
        fail(QStringLiteral("cannot write standard output"));
    return written;
}

// Why a test could not be saved at path, found before an hour of pinging instead of
// after it; empty when nothing stands in the way.
QString saveObstacle(const QString& path)
{
    const QFileInfo target(path);
    if (target.isDir())
        return QStringLiteral("it is a folder");
    // The save itself would refuse these, but only at the end of the test.
    if (const QString kind = describeFileKind(fileKind(path)); !kind.isEmpty())
        return QStringLiteral("it is %1, not a regular file").arg(kind);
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

// A saved test as the window shows it after "Open data": the file's two texts, classified
// line by line by the same test object.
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
        if (const std::optional<LoadMeasurement> measurement = LoadRecord::fromSaved(*opened.load)) {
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

int showCommand(const CliOptions& options)
{
    const std::optional<ShownTest> shown = openTest(options.file);
    if (!shown)
        return CliExit::kFailed;
    noteUnreadable(shown->summary);
    return reportWritten(printReport(*shown, options.json)) ? CliExit::kDone : CliExit::kFailed;
}

// One file under two names: through symbolic links (an output is written where its links
// lead) and hard links alike, so compared by device and inode.
bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (a.isEmpty() || b.isEmpty() || ::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Why output must not be written: it is the history, which a report or an export would
// replace; empty otherwise.
QString historyClash(const QString& output)
{
    return isSameFile(output, HistoryStore::defaultPath())
               ? shown(output) + QStringLiteral(": is the history file; choose another output")
               : QString();
}

int exportCommand(const CliOptions& options)
{
    const QString& output = options.csvOutput;
    const bool toStandardOutput = output.isEmpty() || output == u"-";
    if (!toStandardOutput && isSameFile(output, options.file)) {
        fail(shown(output) +
             QStringLiteral(": is the test data file itself; choose another output"));
        return CliExit::kUsage;
    }
    if (const QString clash = toStandardOutput ? QString() : historyClash(output);
        !clash.isEmpty()) {
        fail(clash);
        return CliExit::kUsage;
    }
    const std::optional<ShownTest> opened = openTest(options.file);
    if (!opened)
        return CliExit::kFailed;
    noteUnreadable(opened->summary);
    const QString csv = samplesCsv(opened->summary.PingLoc, opened->summary.PingRemote,
                                   opened->lanTimes, opened->remoteTimes);
    if (toStandardOutput)
        return reportWritten(Console::out(csv)) ? CliExit::kDone : CliExit::kFailed;

    // Written aside and renamed into place: a failure, a short write too, leaves no
    // half-written file, and a named pipe or a device is refused, not replaced.
    if (const QString reason = writeExportBytes(output, csv.toUtf8()); !reason.isEmpty()) {
        fail(shown(output) + QStringLiteral(": ") + reason);
        return CliExit::kFailed;
    }
    return CliExit::kDone;
}

// Every source is opened before anything is written: a source that fails leaves no report.
// A plain number that no file is named after: a history id.
bool isHistoryId(const QString& text)
{
    return !text.isEmpty() && text.size() <= 18
           && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

int reportCommand(const CliOptions& options)
{
    const QString& output = options.pdfOutput;
    // The painter needs fonts, and fonts a GUI application (main makes one, offscreen).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        fail(QStringLiteral("report: no font system"));
        return CliExit::kFailed;
    }
    if (const QString clash = historyClash(output); !clash.isEmpty()) {
        fail(clash);
        return CliExit::kUsage;
    }
    QList<ReportTest> tests;
    HistoryStore store;
    // A kept test as a report takes it; none (said) when the history cannot give it.
    const auto kept = [&store](qint64 id) -> std::optional<ReportTest> {
        const std::optional<HistoryEntry> entry = store.entry(id);
        if (const QString notice = store.takeNotice(); !notice.isEmpty())
            fail(QStringLiteral("warning: ") + notice);
        if (!entry) {
            fail(store.errorMessage().isEmpty() ? QStringLiteral("history %1: no such test").arg(id)
                                                : store.errorMessage());
            return std::nullopt;
        }
        return ReportTest{QStringLiteral("History %1").arg(id), entry->lan, entry->wan,
                          TestContext::fromPairs(entry->context), std::nullopt, entry->provider};
    };
    QList<qint64> ids;
    for (const QString& source : options.sources) {
        if (!QFileInfo::exists(source) && isHistoryId(source)) {
            const qint64 id = source.toLongLong();
            const std::optional<ReportTest> test = kept(id);
            if (!test)
                return CliExit::kFailed;
            tests.append(*test);
            ids.append(id);
            continue;
        }
        if (isSameFile(output, source)) {
            fail(shown(output) + QStringLiteral(": is one of the test data files; choose another output"));
            return CliExit::kUsage;
        }
        const TestDataFile::OpenResult opened = TestDataFile::open(source, TestDataFile::fileKey());
        if (opened.status != TestDataFile::OpenResult::Status::Ok) {
            fail(shown(source) + QStringLiteral(": ") + opened.reason);
            return CliExit::kFailed;
        }
        tests.append(reportTestFromFile(QFileInfo(source).fileName(), opened));
    }
    if (options.since) {
        const QList<HistoryEntry> entries = store.list(options.since);
        if (!store.errorMessage().isEmpty()) {
            fail(store.errorMessage());
            return CliExit::kFailed;
        }
        // Oldest first, as a period reads; a test named twice is reported once.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            if (ids.contains(it->id))
                continue;
            const std::optional<ReportTest> test = kept(it->id);
            if (!test)
                return CliExit::kFailed;
            tests.append(*test);
        }
        if (tests.isEmpty()) {
            fail(QStringLiteral("the history holds no test since %1")
                     .arg(options.since->toLocalTime().toString(Qt::ISODate)));
            return CliExit::kFailed;
        }
    }
    ReportOptions reportOptions;
    reportOptions.paper = options.paper.isEmpty()
                              ? paperForLocale(QLocale::system())
                              : paperFromWord(options.paper).value_or(QPageSize::A4);
    const ReportResult result = writeReport(output, tests, reportOptions);
    if (!result.ok()) {
        fail(shown(output) + QStringLiteral(": ") + result.error);
        return CliExit::kFailed;
    }
    return CliExit::kDone;
}

// The progress bar on a terminal: redrawn in place, wiped before anything else is written
// to standard error and at the end.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled)
        : m_enabled(enabled)
    {
    }

    void show(int value, int maximum) { showText(CliReport::progressBar(value, maximum)); }

    void showText(const QString& text)
    {
        if (!m_enabled)
            return;
        // A shorter line must not leave the end of the longer one behind.
        const QString padding(qMax<qsizetype>(0, m_text.size() - text.size()), u' ');
        m_text = text;
        Console::redraw(m_text + padding);
    }

    void clear()
    {
        if (!m_enabled || m_text.isEmpty())
            return;
        Console::redraw(QString(m_text.size(), u' '));
        Console::redraw(QString());
    }

    // A message between redraws keeps its own line.
    void message(const QString& text)
    {
        clear();
        fail(text);
        if (m_enabled && !m_text.isEmpty())
            Console::redraw(m_text);
    }

private:
    bool m_enabled;
    QString m_text;
};

// A test that printed anything has a result worth keeping, a stopped one too.
void recordInHistory(const ConnectionTest& test, bool stopped)
{
    if (test.output(ConnectionTest::Side::Lan).text().isEmpty()
        && test.output(ConnectionTest::Side::Remote).text().isEmpty())
        return;
    HistoryStore store;
    const HistoryRecordResult recorded = store.record(historyRecord(test, stopped));
    if (!recorded.notice.isEmpty())
        fail(QStringLiteral("warning: ") + recorded.notice);
    if (!recorded.ok)
        fail(QStringLiteral("warning: the test was not kept in the history: ") + recorded.message);
}

int runCommand(const CliOptions& options)
{
    // Ctrl+C, a closed terminal (an SSH session that drops) and kill all end the pings.
    SignalWatcher watcher({SIGINT, SIGTERM, SIGHUP});
    if (!watcher.isValid())
        fail(QStringLiteral(
            "note: Ctrl+C cannot be caught; it will end the pings without a result"));

    if (!options.savePath.isEmpty()) {
        if (const QString obstacle = saveObstacle(options.savePath); !obstacle.isEmpty()) {
            fail(QStringLiteral("cannot save to %1: %2").arg(shown(options.savePath), obstacle));
            return CliExit::kFailed;
        }
    }

    const bool terminal = Console::errIsTerminal();
    ConnectionTest test;
    if (!options.remoteOnly) {
        const bool found = test.findGateway();
        if (const int caught = SignalWatcher::firstCaught()) {
            fail(QStringLiteral("interrupted before the test began"));
            return CliExit::kSignalBase + caught;
        }
        if (!found) {
            fail(ConnectionTest::noGatewayMessage());
            return CliExit::kFailed;
        }
    }

    const bool remoteOnly = test.wouldBeRemoteOnly(options.remoteOnly);
    if (terminal) {
        Console::err(test.targetsText(options.remoteOnly) + u'\n' +
                     ConnectionTest::waitText(remoteOnly) + u'\n');
    }

    ProgressLine progress(terminal);
    QEventLoop loop;
    QObject::connect(&test, &ConnectionTest::progressChanged, &test,
                     [&progress](int value, int maximum) { progress.show(value, maximum); });
    QObject::connect(&test, &ConnectionTest::startFailed, &test,
                     [&progress](const QString& message) { progress.message(message); });
    QObject::connect(&test, &ConnectionTest::finished, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &SignalWatcher::caught, &test, [&test] { test.interrupt(); });

    test.start(options.level, options.remoteOnly);
    // A run that failed to start completes from the event loop, so the loop always ends.
    loop.exec();
    progress.clear();

    // Ctrl+C at a terminal reaches the pings too, and they may end, and so complete the test,
    // before the loop hears of it: the signal decides, not the order.
    const int caughtSignal = SignalWatcher::firstCaught();
    if (caughtSignal != 0)
        test.interrupt(); // the pings may have ended of the same signal before the loop heard it
    const bool interrupted = test.wasInterrupted() || caughtSignal != 0;
    const ShownTest shownResult = shownTest(test);
    if (interrupted)
        fail(QStringLiteral("interrupted: the results cover what was collected"));
    noteUnreadable(shownResult.summary);

    // Saved before anything is printed: the reader of standard output may be gone (`| tee`
    // ended by the same Ctrl+C), and that must not cost the test.
    bool saved = true;
    if (!options.savePath.isEmpty()) {
        const auto context = test.testContext().toPairs();
        const auto provider = savedProvider(test);
        const TestDataFile::SaveResult result =
            TestDataFile::save(options.savePath, test.output(ConnectionTest::Side::Lan).text(),
                               test.output(ConnectionTest::Side::Remote).text(),
                               TestDataFile::fileKey(), nullptr, &context,
                               provider ? &*provider : nullptr);
        if (!result.ok()) {
            fail(result.message());
            saved = false;
        }
    }
    // Kept before printing too, for the same reason; a history that fails costs nothing else.
    if (!options.noHistory)
        recordInHistory(test, interrupted);
    const bool printed = reportWritten(printReport(shownResult, options.json, interrupted));

    if (!saved)
        return CliExit::kFailed;
    // The signal that ended the test often closed the output too; it tells the caller more.
    if (caughtSignal != 0)
        return CliExit::kSignalBase + caughtSignal;
    if (!printed)
        return CliExit::kFailed;
    if (interrupted)
        return CliExit::kSignalBase + caughtSignal;
    return test.anyStartFailed() ? CliExit::kFailed : CliExit::kDone;
}

int loadCommand(const CliOptions& options)
{
    // Read first: without a server nothing else happens, not even the gateway lookup.
    const LoadSettings settings = LoadSettings::read();
    if (!settings.problem.isEmpty()) {
        fail(settings.problem);
        return CliExit::kFailed;
    }
    SignalWatcher watcher({SIGINT, SIGTERM, SIGHUP});
    if (!watcher.isValid())
        fail(QStringLiteral("note: Ctrl+C cannot be caught; it will end the test without a result"));
    if (!options.savePath.isEmpty()) {
        if (const QString obstacle = saveObstacle(options.savePath); !obstacle.isEmpty()) {
            fail(QStringLiteral("cannot save to %1: %2").arg(shown(options.savePath), obstacle));
            return CliExit::kFailed;
        }
    }

    const bool terminal = Console::errIsTerminal();
    LoadTest test;
    ConnectionTest& pings = test.pings();
    if (!options.remoteOnly) {
        const bool found = pings.findGateway();
        if (const int caught = SignalWatcher::firstCaught()) {
            fail(QStringLiteral("interrupted before the test began"));
            return CliExit::kSignalBase + caught;
        }
        if (!found) {
            fail(ConnectionTest::noGatewayMessage());
            return CliExit::kFailed;
        }
    }
    const bool remoteOnly = pings.wouldBeRemoteOnly(options.remoteOnly);
    if (terminal) {
        Console::err(pings.targetsText(options.remoteOnly) + QStringLiteral(" - Load server: ") +
                     settings.configUrl + u'\n' + ConnectionTest::waitText(remoteOnly) + u'\n');
    }

    ProgressLine progress(terminal);
    double rate = 0;
    const auto redraw = [&] {
        progress.showText(
            CliReport::loadProgressLine(test.phase(), test.elapsedMs(), test.totalMs(), rate));
    };
    QEventLoop loop;
    QObject::connect(&test, &LoadTest::progressChanged, &test, redraw);
    QObject::connect(&test, &LoadTest::phaseChanged, &test, [&rate, &redraw] {
        rate = 0;
        redraw();
    });
    QObject::connect(&test, &LoadTest::throughputChanged, &test,
                     [&rate](double bitsPerSecond) { rate = bitsPerSecond; });
    QObject::connect(&test, &LoadTest::startFailed, &test,
                     [&progress](const QString& message) { progress.message(message); });
    QObject::connect(&test, &LoadTest::finished, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &SignalWatcher::caught, &test, [&test] { test.stop(); });

    if (const QString problem = test.start(settings, options.remoteOnly); !problem.isEmpty()) {
        fail(problem);
        return CliExit::kFailed;
    }
    loop.exec();
    progress.clear();

    const int caughtSignal = SignalWatcher::firstCaught();
    if (caughtSignal != 0)
        test.stop();
    if (caughtSignal != 0 && test.failure().isEmpty() && test.measurement().phases.isEmpty()) {
        // Stopped while the server's configuration was read: no ping was sent.
        fail(QStringLiteral("interrupted before the test began"));
        return CliExit::kSignalBase + caughtSignal;
    }
    if (!test.failure().isEmpty() && test.pings().rows(ConnectionTest::Side::Remote).isEmpty()) {
        // Nothing was measured: the message has been given.
        return caughtSignal != 0 ? CliExit::kSignalBase + caughtSignal : CliExit::kFailed;
    }
    const LoadResult result = test.result();
    const bool interrupted = result.measurement.stopped || caughtSignal != 0;
    if (interrupted)
        fail(QStringLiteral("interrupted: the results cover what was measured"));

    bool saved = true;
    if (!options.savePath.isEmpty()) {
        const TestDataFile::SavedLoad record = LoadRecord::toSaved(result.measurement);
        const auto context = pings.testContext().toPairs();
        const auto provider = savedProvider(pings);
        const TestDataFile::SaveResult written = TestDataFile::save(
            options.savePath, pings.output(ConnectionTest::Side::Lan).text(),
            pings.output(ConnectionTest::Side::Remote).text(), TestDataFile::fileKey(), &record,
            &context, provider ? &*provider : nullptr);
        if (!written.ok()) {
            fail(written.message());
            saved = false;
        }
    }
    bool printed = false;
    if (options.json) {
        QJsonObject object = CliReport::loadReportJson(result);
        object.insert(QStringLiteral("interrupted"), interrupted);
        printed = Console::out(Console::jsonLine(QJsonDocument(object)));
    } else {
        printed = Console::out(loadReportText(result));
    }
    printed = reportWritten(printed);

    if (!saved)
        return CliExit::kFailed;
    if (caughtSignal != 0)
        return CliExit::kSignalBase + caughtSignal;
    if (!printed)
        return CliExit::kFailed;
    if (interrupted)
        return CliExit::kSignalBase + SIGINT;
    // A test whose load never filled the line has no grade: the notes say why.
    const bool loadFailed = !result.measurement.loadError.isEmpty() || !test.failure().isEmpty() ||
                            !anyPhaseLoaded(result.measurement);
    return loadFailed || pings.anyStartFailed() ? CliExit::kFailed : CliExit::kDone;
}

// A monitor's log line: when, then what. The journal adds its own time, but a terminal
// or a file does not.
void monitorLog(const QString& message)
{
    fail(QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u' ' + message);
}

int monitorCommand(const CliOptions& options)
{
    // A monitor runs until it is told to stop; stopping is its normal end.
    SignalWatcher watcher({SIGINT, SIGTERM, SIGHUP});
    if (!watcher.isValid())
        fail(QStringLiteral("note: SIGTERM cannot be caught; it will end the monitor at once"));

    MonitorMetrics metrics;
    MetricsListener listener;
    const QString address =
        options.listen.isEmpty() ? QLatin1String(MetricsListener::kDefaultAddress) : options.listen;
    if (const QString problem = listener.listen(address, metrics); !problem.isEmpty()) {
        fail(problem);
        return CliExit::kFailed;
    }
    // Port 0 asks the system for a free one: say which it gave.
    monitorLog(QStringLiteral("metrics at http://%1:%2/metrics")
                   .arg(address.first(address.lastIndexOf(u':')))
                   .arg(listener.port()));

    MonitorSettings settings;
    settings.intervalSeconds = options.intervalSeconds;
    settings.remoteHost = options.remoteHost;
    settings.gateway = options.gateway;
    Monitor monitor(settings, &metrics);
    QObject::connect(&monitor, &Monitor::logged, &monitor, [](const QString& message) {
        // Ctrl+C at a terminal (or a signal to the whole group) reaches the pings too, and
        // their end may be heard before the signal: that is the stop, not a death to report.
        if (SignalWatcher::firstCaught() == 0)
            monitorLog(message);
    });

    std::optional<TextfileWriter> textfile;
    if (!options.textfile.isEmpty())
        textfile.emplace(options.textfile);
    QObject::connect(&monitor, &Monitor::judged, &monitor, [&textfile, &metrics] {
        if (!textfile)
            return;
        const TextfileWriter::Outcome outcome =
            textfile->write(QByteArray::fromStdString(metrics.exposition()));
        if (!outcome.message.isEmpty())
            monitorLog(outcome.message);
    });

    QTimer minute;
    constexpr int kJsonPeriodMs = 60'000;
    minute.setInterval(kJsonPeriodMs);
    bool outputOpen = true;
    QObject::connect(&minute, &QTimer::timeout, &monitor, [&monitor, &outputOpen] {
        // A reader that went away does not stop the monitor: the metrics still count.
        if (outputOpen && !Console::out(Console::jsonLine(QJsonDocument(monitor.summaryJson())))) {
            outputOpen = false;
            monitorLog(QStringLiteral("standard output closed: no more JSON lines"));
        }
    });

    QEventLoop loop;
    QObject::connect(&watcher, &SignalWatcher::caught, &loop, &QEventLoop::quit);
    monitor.start();
    if (options.json)
        minute.start();
    // A signal that came while starting has been noted, but its byte may not wake the loop.
    if (SignalWatcher::firstCaught() == 0)
        loop.exec();
    monitor.stop();
    listener.leaveToProcessEnd();
    monitorLog(QStringLiteral("stopped by signal %1").arg(SignalWatcher::firstCaught()));
    return CliExit::kDone;
}

int historyCommand(const CliOptions& options)
{
    HistoryStore store;
    const QList<HistoryEntry> entries = store.list(options.since);
    if (const QString notice = store.takeNotice(); !notice.isEmpty())
        fail(QStringLiteral("warning: ") + notice);
    if (!store.errorMessage().isEmpty()) {
        fail(store.errorMessage());
        return CliExit::kFailed;
    }
    if (options.json) {
        return reportWritten(
                   Console::out(Console::jsonLine(QJsonDocument(CliReport::historyJson(entries)))))
                   ? CliExit::kDone
                   : CliExit::kFailed;
    }
    const QString text = entries.isEmpty() ? QStringLiteral("The history holds no test.\n")
                                           : CliReport::historyText(entries);
    return reportWritten(Console::out(text)) ? CliExit::kDone : CliExit::kFailed;
}

struct ComparedTest {
    QString label;
    ShownTest shown;
};

// A file when one is there by that name, else a history id; said clearly when neither.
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
        fail(store.errorMessage().isEmpty()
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

int compareCommand(const CliOptions& options)
{
    HistoryStore store;
    std::optional<ComparedTest> first = comparedTest(options.tests.at(0), store);
    if (!first)
        return CliExit::kFailed;
    std::optional<ComparedTest> second = comparedTest(options.tests.at(1), store);
    if (!second)
        return CliExit::kFailed;
    noteUnreadable(first->shown.summary);
    noteUnreadable(second->shown.summary);
    const Insight a = analyzeSummary(first->shown.summary, first->shown.context);
    const Insight b = analyzeSummary(second->shown.summary, second->shown.context);
    const Comparison comparison = compareTests(a, b);
    if (options.json) {
        const auto side = [](const ComparedTest& test, const Insight& insight) {
            QJsonObject object = CliReport::reportJson(test.shown.summary.text, insight,
                                                       contextPairs(test.shown.testContext));
            object.insert(QStringLiteral("source"), test.label);
            return object;
        };
        const QJsonObject object{{QStringLiteral("first"), side(*first, a)},
                                 {QStringLiteral("second"), side(*second, b)},
                                 {QStringLiteral("comparison"), comparisonJson(comparison)}};
        return reportWritten(Console::out(Console::jsonLine(QJsonDocument(object))))
                   ? CliExit::kDone
                   : CliExit::kFailed;
    }
    const auto report = [](const ComparedTest& test) {
        return CliReport::ComparedReport{test.label, test.shown.testContext.describe(),
                                         test.shown.summary.text};
    };
    return reportWritten(
               Console::out(CliReport::comparisonText(report(*first), report(*second), comparison)))
               ? CliExit::kDone
               : CliExit::kFailed;
}

} // namespace

int runCli(const QStringList& arguments)
{
    const CliParseResult parsed = parseCliArguments(arguments);
    if (!parsed.ok()) {
        fail(parsed.error + QStringLiteral("\nTry 'vantrel-cli --help'."));
        return CliExit::kUsage;
    }
    const CliOptions& options = parsed.options;
    switch (options.command) {
    case CliOptions::Command::Help:
        return reportWritten(Console::out(cliUsageText())) ? CliExit::kDone : CliExit::kFailed;
    case CliOptions::Command::Version:
        return reportWritten(Console::out(cliVersionText())) ? CliExit::kDone : CliExit::kFailed;
    case CliOptions::Command::Run:
    case CliOptions::Command::Load:
    case CliOptions::Command::Show:
    case CliOptions::Command::Export:
    case CliOptions::Command::Monitor:
    case CliOptions::Command::History:
    case CliOptions::Command::Compare:
    case CliOptions::Command::Report:
        break;
    }

    switch (options.command) {
    case CliOptions::Command::Run:
        return runCommand(options);
    case CliOptions::Command::Load:
        return loadCommand(options);
    case CliOptions::Command::Show:
        return showCommand(options);
    case CliOptions::Command::Export:
        return exportCommand(options);
    case CliOptions::Command::Monitor:
        return monitorCommand(options);
    case CliOptions::Command::History:
        return historyCommand(options);
    case CliOptions::Command::Compare:
        return compareCommand(options);
    case CliOptions::Command::Report:
        return reportCommand(options);
    default:
        return CliExit::kUsage;
    }
}

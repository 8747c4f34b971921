// A history of years. The histories are built through the store's own API: one synthetic
// test is kept with recordTest (a Very fast test's outputs, a provider's side), then copied
// further back in the file, one every 10 minutes, as a user's would grow. Each size is built
// once per process in a private data folder that the terminal's processes use too.

#include "savedtest/SavedTest.h"
#include "storage/HistoryStore.h"
#include "storage/SqlCipherDatabase.h"
#include "storage/SqlCipherStatement.h"
#include "storage/TestDataFile.h"
#include "storage/WatchStore.h"
#include "watch/WatchJson.h"
#include "watch/WatchRecord.h"

#include "../support/ProcessUsage.h"
#include "ui/Dialogs.h"
#include "ui/HistoryWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimeZone>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr qint64 kSpacingMs = 10 * 60 * 1000;
// Kept far above any size here: retention is measured, never reached by accident.
constexpr int kKeepAll = 1'000'000;

// A run of `count` requests (10: a Very fast test), timestamps as -D prints them.
QString runOutput(const char* address, qint64 startSeconds, double base, int lostEvery,
                  int count = 10)
{
    QString text = QStringLiteral("PING %1 (%1) 56(84) bytes of data.\n").arg(QLatin1String(address));
    for (int sequence = 1; sequence <= count; ++sequence) {
        const QString stamp = QStringLiteral("[%1.000000] ").arg(startSeconds + sequence);
        if (lostEvery > 0 && sequence % lostEvery == 0) {
            text += stamp + QStringLiteral("no answer yet for icmp_seq=%1\n").arg(sequence);
            continue;
        }
        text += stamp + QStringLiteral("64 bytes from %1: icmp_seq=%2 ttl=64 time=%3 ms\n")
                            .arg(QLatin1String(address))
                            .arg(sequence)
                            .arg(base + 0.1 * (sequence % 4), 0, 'f', 3);
    }
    text += QStringLiteral("\n--- %1 ping statistics ---\n").arg(QLatin1String(address));
    return text;
}

struct History {
    QString path;
    int tests = 0;
};

// The folder every history of this process lives in; the terminal's processes get it as
// their data and configuration folders, so they read the same files with the same key.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    // VANTREL_BENCH_KEEP=1 leaves the histories behind, to profile a command by hand.
    dir.setAutoRemove(qEnvironmentVariableIntValue("VANTREL_BENCH_KEEP") == 0);
    return dir;
}

QString dataHome(int tests)
{
    return folder().filePath(QStringLiteral("data-%1").arg(tests));
}

// A history of `tests` tests, the newest now, one every 10 minutes before it.
const History& history(int tests)
{
    static std::map<int, History> made;
    if (const auto found = made.find(tests); found != made.end())
        return found->second;
    const QString path = dataHome(tests) + QStringLiteral("/Vantrel/history.db");
    QDir().mkpath(dataHome(tests) + QStringLiteral("/Vantrel"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Most tests are Very fast ones that find nothing wrong; every 25th is a Fast test whose
    // remote side loses 5%, so a period has some trouble to tell.
    SavedTest saved;
    saved.lan = runOutput("192.0.2.1", now, 0.8, 0);
    saved.wan = runOutput("198.51.100.7", now, 18.0, 0);
    saved.provider = TestDataFile::SavedProvider{QStringLiteral("203.0.113.1"),
                                                 runOutput("203.0.113.1", now, 6.0, 0), 0,
                                                 QString()};
    HistoryStore store(path, TestDataFile::fileKey(), kKeepAll);
    const HistoryRecordResult kept = recordTest(store, saved);
    SavedTest troubled = saved;
    troubled.lan = runOutput("192.0.2.1", now, 0.8, 0, 100);
    troubled.wan = runOutput("198.51.100.7", now, 18.0, 20, 100);
    const HistoryRecordResult keptTrouble = recordTest(store, troubled);
    if (!kept.ok || !keptTrouble.ok)
        qFatal("cannot keep the benchmark's tests: %s", qPrintable(kept.message));
    if (tests > 2) {
        SqlCipherDatabase database;
        if (!database.open(path, SqlCipherDatabase::OpenMode::ReadWrite) ||
            !database.setKey(TestDataFile::fileKey()))
            qFatal("cannot open the benchmark's history");
        const QString copy = QStringLiteral(
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
            " INSERT INTO tests (started_ms, ended_ms, level, stopped, context, lan, wan,"
            " lan_loss, lan_median, wan_loss, wan_median, summary, verdict_kind, verdict, figures)"
            " SELECT t.started_ms - n.i * %2, t.ended_ms - n.i * %2, level, stopped, context,"
            " lan, wan, lan_loss, lan_median, wan_loss, wan_median, summary, verdict_kind,"
            " verdict, figures FROM n JOIN tests t"
            " ON t.id = CASE WHEN n.i % 25 = 0 THEN %4 ELSE %3 END WHERE n.i < %1;"
            "INSERT OR IGNORE INTO providers (test_id, hop, output, row_offset, problem)"
            " SELECT t.id, p.hop, p.output, p.row_offset, p.problem FROM tests t, providers p"
            " WHERE p.test_id = %3;"
            "COMMIT;")
                                 .arg(tests - 1)
                                 .arg(kSpacingMs)
                                 .arg(kept.id)
                                 .arg(keptTrouble.id);
        if (!database.execute(copy.toUtf8()))
            qFatal("cannot copy the benchmark's tests: %s", qPrintable(database.errorMessage()));
    }
    return made.emplace(tests, History{path, tests}).first->second;
}

// One run of vantrel-cli with this history; its wall time, and its peak memory in MiB.
struct ChildUse {
    double seconds = 0;
    double peakMib = 0;
    int status = -1;
};

ChildUse runCli(int tests, const QStringList& arguments, const QString& output)
{
    std::vector<QByteArray> args{QByteArray(VANTREL_CLI)};
    for (const QString& argument : arguments)
        args.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("XDG_DATA_HOME=") && !entry.startsWith("XDG_CONFIG_HOME="))
            env.push_back(entry);
    }
    env.push_back("XDG_DATA_HOME=" + QFile::encodeName(dataHome(tests)));
    env.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(folder().filePath("config")));
    std::vector<char*> envp;
    for (QByteArray& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = QFile::encodeName(output);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const QByteArray err = out + ".err";
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    ChildUse use;
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return use;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The child's own peak, read from /proc while it runs (its peak only grows): the
    // resource usage of a spawned child would count this process's pages from before the
    // exec.
    int status = 0;
    qint64 peakKib = 0;
    const QString statusPath = QStringLiteral("/proc/%1/status").arg(pid);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || done < 0)
            break;
        QFile proc(statusPath);
        if (proc.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : proc.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    peakKib = std::max(peakKib, line.mid(6).trimmed().split(' ').first().toLongLong());
            }
        }
        usleep(2000);
    }
    use.seconds = double(QDateTime::currentMSecsSinceEpoch() - started) / 1000.0;
    use.peakMib = double(peakKib) / 1024.0;
    use.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return use;
}

// Times one terminal command per iteration, with its peak memory as a counter.
void measureCli(benchmark::State& state, int tests, const QStringList& arguments)
{
    history(tests);
    const QString output = folder().filePath(QStringLiteral("out.txt"));
    double peak = 0;
    for (auto _ : state) {
        const ChildUse use = runCli(tests, arguments, output);
        if (use.status != 0) {
            state.SkipWithError("vantrel-cli failed");
            return;
        }
        state.SetIterationTime(use.seconds);
        peak = std::max(peak, use.peakMib);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["tests"] = tests;
}

// A history holding one watch of 30 days, a minute for each of its 43,200 minutes, both
// sides pinged once a second; under its own data folder (size 0 in the folder's name).
void monthWatch()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const QString folderPath = dataHome(0) + QStringLiteral("/Vantrel");
    QDir().mkpath(folderPath);
    const QString historyPath = folderPath + QStringLiteral("/history.db");
    WatchStore store(WatchStore::besideHistory(historyPath), historyPath, TestDataFile::fileKey(),
                     kKeepAll);
    constexpr qint64 kMinutes = 30LL * 24 * 60;
    const qint64 start = (QDateTime::currentMSecsSinceEpoch() / 60000 - kMinutes) * 60000;
    WatchEntry watch;
    watch.started = QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc());
    watch.source = QStringLiteral("monitor");
    watch.summary = QJsonDocument(WatchJson::summaryJson(WatchSummary{})).toJson(QJsonDocument::Compact);
    const std::optional<qint64> id = store.begin(watch);
    if (!id)
        qFatal("cannot begin the benchmark's watch: %s", qPrintable(store.errorMessage()));
    watch.id = *id;
    for (qint64 minute = 0; minute < kMinutes; ++minute) {
        WatchMinute kept;
        kept.startMs = start + minute * 60000;
        std::vector<double> lan(60, 0.8 + 0.01 * double(minute % 7));
        std::vector<double> remote(minute % 97 == 0 ? 54 : 60, 18.0 + 0.1 * double(minute % 13));
        kept.side(WatchSide::Lan) = minuteFigures(60, lan);
        kept.side(WatchSide::Remote) = minuteFigures(60, remote);
        watch.minutes.append({kept.startMs, WatchJson::minuteSidesBytes(kept)});
    }
    watch.ended = QDateTime::fromMSecsSinceEpoch(start + kMinutes * 60000, QTimeZone::utc());
    if (!store.update(watch))
        qFatal("cannot keep the benchmark's watch: %s", qPrintable(store.errorMessage()));
}

// history --json of a history holding a month's watch: its every minute is written.
void BM_CliHistoryJsonMonthWatch(benchmark::State& state)
{
    monthWatch();
    const QString output = folder().filePath(QStringLiteral("out.txt"));
    double peak = 0;
    for (auto _ : state) {
        const ChildUse use =
            runCli(0, {QStringLiteral("history"), QStringLiteral("--json")}, output);
        if (use.status != 0) {
            state.SkipWithError("vantrel-cli failed");
            return;
        }
        state.SetIterationTime(use.seconds);
        peak = std::max(peak, use.peakMib);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["output_MiB"] = double(QFileInfo(output).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CliHistoryJsonMonthWatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeping one more test: what the end of every test costs, in this process, once the key has
// been derived (once per process).
void BM_KeepOne(benchmark::State& state)
{
    const int tests = int(state.range(0));
    const History& kept = history(tests);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    SavedTest saved;
    saved.lan = runOutput("192.0.2.1", now, 0.8, 0);
    saved.wan = runOutput("198.51.100.7", now, 18.0, 5);
    // Keep as many as there are: each new test removes the oldest, as a full history does.
    HistoryStore store(kept.path, TestDataFile::fileKey(), tests);
    // The key's one derivation in this process happens here, outside the timing.
    if (!recordTest(store, saved).ok) {
        state.SkipWithError("the test was not kept");
        return;
    }
    for (auto _ : state) {
        if (!recordTest(store, saved).ok) {
            state.SkipWithError("the test was not kept");
            return;
        }
    }
    state.counters["tests"] = tests;
}
BENCHMARK(BM_KeepOne)->Arg(300)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CliHistory(benchmark::State& state)
{
    measureCli(state, int(state.range(0)), {QStringLiteral("history")});
}
BENCHMARK(BM_CliHistory)->Arg(300)->Arg(30000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CliHistoryJson(benchmark::State& state)
{
    measureCli(state, int(state.range(0)), {QStringLiteral("history"), QStringLiteral("--json")});
}
BENCHMARK(BM_CliHistoryJson)->Arg(300)->Arg(30000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A report of the last 30 days: 4,320 tests at one every 10 minutes when the history holds
// that many.
void BM_CliReport30Days(benchmark::State& state)
{
    const int tests = int(state.range(0));
    const QString since =
        QDateTime::currentDateTime().addDays(-30).toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
    const QString pdf = folder().filePath(QStringLiteral("report-%1.pdf").arg(tests));
    measureCli(state, tests,
               {QStringLiteral("report"), QStringLiteral("--since"), since, QStringLiteral("--pdf"), pdf});
    // The report says its pages on standard error: "Wrote ... (N pages)".
    QFile said(folder().filePath(QStringLiteral("out.txt.err")));
    if (said.open(QIODevice::ReadOnly)) {
        const QByteArray text = said.readAll();
        const qsizetype open = text.lastIndexOf('(');
        if (open >= 0)
            state.counters["pages"] = text.mid(open + 1).split(' ').first().toDouble();
    }
}
BENCHMARK(BM_CliReport30Days)->Arg(300)->Arg(30000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Answers nothing: a benchmark has no one to ask.
class SilentDialogs : public Dialogs {
public:
    void message(QWidget*, const QString&, const QString&) override {}
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    QString openFile(QWidget*, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&) override { return {}; }
    UpdateAnswer updateAlert(QWidget*, const UpdateAlert&) override { return {}; }
    QString askLoadServer(QWidget*) override { return {}; }
};

// The History window from its making until it has been drawn once, in this process (on the
// offscreen platform); its memory as this process's growth meanwhile.
void BM_HistoryWindow(benchmark::State& state)
{
    const int tests = int(state.range(0));
    const History& kept = history(tests);
    HistoryStore store(kept.path, TestDataFile::fileKey(), kKeepAll);
    WatchStore watches(WatchStore::besideHistory(kept.path), kept.path, TestDataFile::fileKey(),
                       kKeepAll);
    SilentDialogs dialogs;
    double growth = 0;
    for (auto _ : state) {
        const qint64 before = usage::statusKib("VmRSS");
        QElapsedTimer timer;
        timer.start();
        auto* window = new HistoryWindow(store, watches, dialogs);
        window->resize(900, 620);
        window->reload();
        window->show();
        const QPixmap drawn = window->grab();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        growth = std::max(growth, double(usage::statusKib("VmRSS") - before) / 1024.0);
        benchmark::DoNotOptimize(drawn.width());
        delete window;
    }
    state.counters["rss_growth_MiB"] = growth;
    state.counters["tests"] = tests;
}
BENCHMARK(BM_HistoryWindow)->Arg(300)->Arg(30000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // The key and settings come from a private configuration folder, the same one the
    // terminal's processes read: never the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder().filePath(QStringLiteral("config"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

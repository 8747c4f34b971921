#include "cli/CliOptions.h"

#include "cli/CliArguments.h"

#include "core/AppInfo.h"
#include "core/Settings.h"
#include "metrics/MetricsListener.h"

#include <QTimeZone>

#include <array>
#include <optional>
#include <tuple>
#include <utility>

namespace {

const QString kHelpCommand = QStringLiteral("help");
constexpr const char* kDefaultListenAddress = MetricsListener::kDefaultAddress;

const std::array<const CliCommand*, 8> kCommands = {
    &kRunCommand,     &kLoadCommand,    &kShowCommand,    &kExportCommand,
    &kMonitorCommand, &kHistoryCommand, &kCompareCommand, &kReportCommand,
};

// Every option with its name, in the order a stray one is reported.
constexpr std::array<std::pair<CliOption, const char*>, 15> kOptionNames = {{
    {CliOption::Interval, "--interval"},
    {CliOption::Remote, "--remote"},
    {CliOption::Gateway, "--gateway"},
    {CliOption::Listen, "--listen"},
    {CliOption::Textfile, "--textfile"},
    {CliOption::Pdf, "--pdf"},
    {CliOption::Paper, "--paper"},
    {CliOption::Level, "--level"},
    {CliOption::RemoteOnly, "--remote-only"},
    {CliOption::Save, "--save"},
    {CliOption::Json, "--json"},
    {CliOption::Since, "--since"},
    {CliOption::NoHistory, "--no-history"},
    {CliOption::Csv, "--csv"},
    {CliOption::Record, "--record"},
}};

// The value of an option written as "--name=value" or "--name value". A value that looks
// like an option is not taken: "--save --json" is a missing file name, not a file "--json".
std::optional<QString> optionValue(const QStringList& arguments, qsizetype& i, const QString& name,
                                   QString* error)
{
    const QString& argument = arguments.at(i);
    QString value;
    if (argument.size() > name.size()) {
        value = argument.mid(name.size() + 1);
    } else if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(u'-')) {
        value = arguments.at(++i);
    }
    if (value.isEmpty()) {
        *error = name + QStringLiteral(" needs a value");
        return std::nullopt;
    }
    return value;
}

CliArguments scan(const QStringList& arguments)
{
    CliArguments seen;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool isOption = !optionsEnded && argument.startsWith(u'-') && argument != u"-";
        if (!isOption) {
            seen.positionals.append(argument);
            continue;
        }
        const auto is = [&argument](const char* name) {
            return argument == QLatin1String(name) ||
                   argument.startsWith(QLatin1String(name) + u'=');
        };
        QString error;
        if (argument == u"--") {
            optionsEnded = true;
        } else if (argument == u"--help" || argument == u"-h") {
            seen.help = true;
        } else if (argument == u"--version") {
            seen.version = true;
        } else if (argument == u"--remote-only") {
            seen.remoteOnly = true;
        } else if (argument == u"--no-history") {
            seen.noHistory = true;
        } else if (argument == u"--json") {
            seen.json = true;
        } else if (argument == u"--csv") {
            seen.csv = true;
        } else if (argument == u"--record") {
            seen.record = true;
        } else if (is("--level")) {
            seen.level = optionValue(arguments, i, QStringLiteral("--level"), &error);
        } else if (is("--save")) {
            seen.save = optionValue(arguments, i, QStringLiteral("--save"), &error);
        } else if (is("--interval")) {
            seen.interval = optionValue(arguments, i, QStringLiteral("--interval"), &error);
        } else if (is("--remote")) {
            seen.remote = optionValue(arguments, i, QStringLiteral("--remote"), &error);
        } else if (is("--gateway")) {
            seen.gateway = optionValue(arguments, i, QStringLiteral("--gateway"), &error);
        } else if (is("--listen")) {
            seen.listen = optionValue(arguments, i, QStringLiteral("--listen"), &error);
        } else if (is("--textfile")) {
            seen.textfile = optionValue(arguments, i, QStringLiteral("--textfile"), &error);
        } else if (is("--since")) {
            seen.since = optionValue(arguments, i, QStringLiteral("--since"), &error);
        } else if (is("--pdf")) {
            seen.pdf = optionValue(arguments, i, QStringLiteral("--pdf"), &error);
        } else if (is("--paper")) {
            seen.paper = optionValue(arguments, i, QStringLiteral("--paper"), &error);
        } else {
            error = QStringLiteral("unknown option '%1'").arg(argument);
        }
        if (!error.isEmpty() && seen.error.isEmpty())
            seen.error = error;
    }
    return seen;
}

// The first option that the command does not take, as an error; empty when there is none.
QString strayOption(const CliArguments& seen, const CliCommand& command)
{
    for (const auto& [option, name] : kOptionNames) {
        if (seen.given(option) && (command.accepts & unsigned(option)) == 0) {
            return QStringLiteral("%1 does not apply to '%2'")
                .arg(QLatin1String(name), QLatin1String(command.word));
        }
    }
    return {};
}

const CliCommand* findCommand(const QString& word)
{
    for (const CliCommand* command : kCommands) {
        if (word == QLatin1String(command->word))
            return command;
    }
    return nullptr;
}

} // namespace

bool CliArguments::given(CliOption option) const
{
    switch (option) {
    case CliOption::Interval:
        return interval.has_value();
    case CliOption::Remote:
        return remote.has_value();
    case CliOption::Gateway:
        return gateway.has_value();
    case CliOption::Listen:
        return listen.has_value();
    case CliOption::Textfile:
        return textfile.has_value();
    case CliOption::Pdf:
        return pdf.has_value();
    case CliOption::Paper:
        return paper.has_value();
    case CliOption::Level:
        return level.has_value();
    case CliOption::RemoteOnly:
        return remoteOnly;
    case CliOption::Save:
        return save.has_value();
    case CliOption::Json:
        return json;
    case CliOption::Record:
        return record;
    case CliOption::Since:
        return since.has_value();
    case CliOption::NoHistory:
        return noHistory;
    case CliOption::Csv:
        return csv;
    }
    return false;
}

bool readSinceOption(const CliArguments& arguments, CliOptions* options, QString* error)
{
    if (!arguments.since)
        return true;
    options->since = parseSinceDate(*arguments.since);
    if (!options->since) {
        *error = QStringLiteral("--since '%1': give an ISO 8601 date (2026-12-13) or date and "
                                "time (2026-12-13T08:00)")
                     .arg(*arguments.since);
        return false;
    }
    return true;
}

bool readFileOperands(const QString& command, const QStringList& operands, qsizetype maxOperands,
                      const QString& what, CliOptions* options, QString* error)
{
    if (operands.isEmpty()) {
        *error = QStringLiteral("'%1' needs a test data file").arg(command);
        return false;
    }
    if (operands.size() > maxOperands) {
        *error = QStringLiteral("'%1' takes at most %2: too many arguments").arg(command, what);
        return false;
    }
    options->file = operands.first();
    return true;
}

CliParseResult parseCliArguments(const QStringList& arguments)
{
    CliParseResult result;
    const CliArguments seen = scan(arguments);
    CliOptions& options = result.options;

    // Asking for help always gets it, whatever else is wrong.
    if (seen.help || (seen.positionals.value(0) == kHelpCommand && seen.error.isEmpty())) {
        options.command = CliOptions::Command::Help;
        return result;
    }
    if (seen.version) {
        options.command = CliOptions::Command::Version;
        return result;
    }
    if (!seen.error.isEmpty()) {
        result.error = seen.error;
        return result;
    }
    if (seen.positionals.isEmpty()) {
        result.error = QStringLiteral("no command given");
        return result;
    }

    const QString word = seen.positionals.first();
    const CliCommand* command = findCommand(word);
    if (!command) {
        result.error = QStringLiteral("unknown command '%1'").arg(word);
        return result;
    }
    if (const QString stray = strayOption(seen, *command); !stray.isEmpty()) {
        result.error = stray;
        return result;
    }
    return command->parse(seen, seen.positionals.mid(1));
}

const CliCommand* cliCommand(CliOptions::Command command)
{
    for (const CliCommand* known : kCommands) {
        if (known->command == command)
            return known;
    }
    return nullptr;
}

namespace {

// A date and time where the user is. One that a change to summer time skips (02:30 on the
// night the clocks go from 02:00 to 03:00, or a midnight some zones skip) is no moment:
// the first moment after the skip stands for it, as a clock on the wall would show it.
std::optional<QDateTime> localMoment(const QDate& date, const QTime& time)
{
    // Qt 6.4 makes such a time invalid, later versions move it by the skip's length: a moment
    // that does not show the same wall time was in the skip either way.
    const QDateTime moment(date, time);
    if (moment.isValid() && moment.date() == date && moment.time() == time)
        return moment;
    // The wall time as seconds, to compare with each transition's wall times around it.
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    constexpr qint64 kSearchSecs = 2 * 24 * 3600; // no zone skips more than a day
    QTimeZone::OffsetData next =
        zone.nextTransition(QDateTime::fromSecsSinceEpoch(wall - kSearchSecs, QTimeZone::utc()));
    while (next.atUtc.isValid() && next.atUtc.toSecsSinceEpoch() <= wall + kSearchSecs) {
        const qint64 at = next.atUtc.toSecsSinceEpoch();
        const int before = zone.offsetFromUtc(next.atUtc.addSecs(-1));
        if (at + before <= wall && wall < at + next.offsetFromUtc)
            return next.atUtc.toLocalTime();
        next = zone.nextTransition(next.atUtc);
    }
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> parseSinceDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A date alone is its first moment, where the user is. (Qt reads the date of a date
    // and time too, so only a text without a time counts.)
    if (!trimmed.contains(u'T')) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (trimmed.size() != 10 || !date.isValid())
            return std::nullopt;
        return localMoment(date, QTime(0, 0));
    }
    const QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    const qsizetype t = trimmed.indexOf(u'T');
    const QString clock = trimmed.sliced(t + 1);
    // With Z or an offset the text names one moment. Without, it is a wall time where the
    // user is, which summer time may skip: Qt 6.4 reads such a time as invalid, later
    // versions move it by the skip, so both go through localMoment.
    if (clock.endsWith(u'Z') || clock.contains(u'+') || clock.contains(u'-'))
        return moment.isValid() ? std::optional<QDateTime>(moment) : std::nullopt;
    const QDate date = QDate::fromString(trimmed.first(t), Qt::ISODate);
    const QTime time = QTime::fromString(clock, Qt::ISODateWithMs);
    if (t != 10 || !date.isValid() || !time.isValid())
        return moment.isValid() ? std::optional<QDateTime>(moment) : std::nullopt;
    return localMoment(date, time);
}

QString cliUsageText()
{
    QString levels;
    for (const TestLevelInfo& level : TestLevels::kAll) {
        levels +=
            QStringLiteral("%1%2 (%3)")
                .arg(levels.isEmpty() ? QString() : QStringLiteral(", "), QLatin1String(level.word))
                .arg(level.pings);
    }
    return QStringLiteral(
               "Usage: vantrel-cli run [--level LEVEL] [--remote-only] [--save FILE.vnq] [--json]\n"
               "                       [--no-history]\n"
               "       vantrel-cli load [--remote-only] [--save FILE.vnq] [--json]\n"
               "       vantrel-cli show FILE.vnq [--json]\n"
               "       vantrel-cli export FILE.vnq --csv [OUT]\n"
               "       vantrel-cli history [--since DATE] [--json]\n"
               "       vantrel-cli compare A B [--json]\n"
               "       vantrel-cli report [SOURCE...] [--since DATE] --pdf OUT.pdf\n"
               "                          [--paper a4|letter]\n"
               "       vantrel-cli monitor [--interval SECONDS] [--remote HOST] [--gateway "
               "ADDRESS]\n"
               "                           [--listen ADDRESS:PORT] [--textfile PATH] [--json]\n"
               "                           [--record]\n"
               "       vantrel-cli --help | --version\n"
               "\n"
               "Pings the LAN gateway and %1 at the same time, one ping a second, as\n"
               "Vantrel does, and prints the summary line, the figures of each side and a "
               "verdict.\n"
               "\n"
               "Commands:\n"
               "  run            find the gateway and run a test; while it runs, a progress bar\n"
               "                 follows the Remote side on standard error when that is a "
               "terminal\n"
               "  load           a test under load: pings five times a second while idle, then\n"
               "                 while downloading from and uploading to the server named by\n"
               "                 %5 in vantrel.conf; says how much latency the load\n"
               "                 adds and where the queue is\n"
               "  show           print the results of a saved test\n"
               "  export         write the samples of a saved test as CSV to OUT, or to standard\n"
               "                 output when OUT is missing or -\n"
               "  history        list the tests kept in the history, newest first: id, date and\n"
               "                 time, level, wired or Wi-Fi, LAN and Remote loss and median,\n"
               "                 verdict (every test 'run' completes is kept there), and the\n"
               "                 watches of the connection ('monitor --record')\n"
               "  compare        compare test B with test A, side by side with the differences;\n"
               "                 A and B are test data files or history ids\n"
               "  report         write a PDF report of one saved test, or of several as a period,\n"
               "                 to hand to the internet provider; a SOURCE is a test data file\n"
               "                 or a history id, --since adds the history's tests from DATE\n"
               "  monitor        ping both sides without end, with metrics for Prometheus on\n"
               "                 --listen (default %4) until SIGTERM or Ctrl+C\n"
               "\n"
               "Options:\n"
               "  --level LEVEL  pings per side: %2; %3 is the default\n"
               "  --remote-only  ping the remote host only; the gateway is not looked up\n"
               "  --save FILE    also save the test to FILE, a test data file Vantrel opens\n"
               "  --json         print the figures as one JSON object instead of text\n"
               "  --no-history   run: do not keep the test in the history\n"
               "  --since DATE   history, report: only tests started from DATE, an ISO 8601 date\n"
               "                 (2026-12-13) or date and time (2026-12-13T08:00), local time\n"
               "  --csv          export as CSV\n"
               "  --interval S   monitor: seconds between pings (default 1, at least 0.2)\n"
               "  --remote HOST  monitor: ping HOST instead of %1\n"
               "  --gateway ADDRESS  monitor: ping ADDRESS instead of looking up the gateway\n"
               "                 (looked up again every 30 s otherwise)\n"
               "  --listen ADDRESS:PORT  monitor: serve metrics at http://ADDRESS:PORT/metrics\n"
               "  --textfile PATH  monitor: also write the metrics to PATH at every interval,\n"
               "                 for node_exporter's textfile collector\n"
               "  --json         monitor: print the window's figures as a JSON line a minute\n"
               "  --record       monitor: keep the run in the history as a watch, its figures\n"
               "                 a minute per side and its episodes of trouble\n"
               "  --pdf OUT      report: write the PDF to OUT\n"
               "  --paper SIZE   report: a4 or letter (default: from the locale)\n"
               "  -h, --help     show this help\n"
               "  --version      show the version\n"
               "\n"
               "Ctrl+C ends a running test, ends both pings (and the load) and prints what was\n"
               "collected. SIGTERM or Ctrl+C ends a monitor and both its pings.\n"
               "\n"
               "Every test that 'run' ends with a result, a stopped one too, is kept in the\n"
               "history, $XDG_DATA_HOME/Vantrel/history.db (~/.local/share when unset), at most\n"
               "%6 tests in vantrel.conf (default %7), the oldest removed first.\n"
               "\n"
               "Exit status: 0 done; 1 the test or a file failed; 2 usage error;\n"
               "128+N the test was ended by signal N (130 for Ctrl+C). A monitor ends with 0\n"
               "when stopped by a signal, and with 1 when it cannot listen.\n")
        .arg(QLatin1String(AppInfo::kRemoteHost), levels, TestLevels::word(TestLevels::kDefault),
             QLatin1String(kDefaultListenAddress), Settings::key(Settings::Id::LoadConfigUrl),
             Settings::key(Settings::Id::HistoryKeep),
             QLatin1String(Settings::setting(Settings::Id::HistoryKeep).defaultValue));
}

QString cliVersionText()
{
    return QStringLiteral("vantrel-cli %1 build %2\n")
        .arg(QLatin1String(AppInfo::kVersion))
        .arg(AppInfo::kNonReleaseVersion);
}

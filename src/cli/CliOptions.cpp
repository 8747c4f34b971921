#include "cli/CliOptions.h"

#include "cli/CliArguments.h"

#include "core/AppInfo.h"
#include "core/Settings.h"
#include "metrics/MetricsListener.h"

#include <QTimeZone>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

const CliOptionSpec kRemoteOnlyOption{"--remote-only", CliValue::None, "",
                                      "ping the remote host only; the gateway is not looked up"};
const CliOptionSpec kSaveOption{"--save", CliValue::Text, "FILE",
                                "also save the test to FILE, a test data file Vantrel opens"};
const CliOptionSpec kJsonOption{"--json", CliValue::None, "",
                                "print the figures as one JSON object instead of text"};
const CliOptionSpec kSinceOption{"--since", CliValue::Text, "DATE",
                                 "history, report: only tests started from DATE, an ISO 8601 date\n"
                                 "(2026-12-13) or date and time (2026-12-13T08:00), local time"};

namespace {

const QString kHelpCommand = QStringLiteral("help");
constexpr const char* kDefaultListenAddress = MetricsListener::kDefaultAddress;

const std::array<const CliCommand*, 8> kCommands = {
    &kRunCommand,     &kLoadCommand,    &kShowCommand,   &kExportCommand,
    &kHistoryCommand, &kCompareCommand, &kReportCommand, &kMonitorCommand,
};

// The help lists each option once, in this order of the commands that take it.
const std::array<const CliCommand*, 8> kOptionListOrder = {
    &kRunCommand,    &kLoadCommand,    &kShowCommand,    &kHistoryCommand,
    &kExportCommand, &kCompareCommand, &kMonitorCommand, &kReportCommand,
};

// The options of the front, which any command line may carry.
struct FrontOption {
    const char* shortName; // or ""
    const char* name;
    const char* help;
};
constexpr FrontOption kHelpOption{"-h", "--help", "show this help"};
constexpr FrontOption kVersionOption{"", "--version", "show the version"};

bool isFrontOption(const QString& argument, const FrontOption& option)
{
    return argument == QLatin1String(option.name) ||
           (*option.shortName && argument == QLatin1String(option.shortName));
}

// The option named by "--name" or "--name=value"; null when no command takes one.
const CliOptionSpec* findOption(const QString& argument)
{
    const QStringView name = QStringView(argument).left(argument.indexOf(u'='));
    for (const CliCommand* command : kCommands) {
        for (const CliUsageItem& item : command->usage) {
            if (item.option && name == QLatin1String(item.option->name))
                return item.option;
        }
    }
    return nullptr;
}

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
        QString error;
        const CliOptionSpec* option = findOption(argument);
        if (argument == u"--") {
            optionsEnded = true;
        } else if (isFrontOption(argument, kHelpOption)) {
            seen.help = true;
        } else if (isFrontOption(argument, kVersionOption)) {
            seen.version = true;
        } else if (option && option->value == CliValue::None &&
                   argument == QLatin1String(option->name)) {
            seen.options.append({argument, QString()});
        } else if (option && option->value == CliValue::Text) {
            const QString name = QLatin1String(option->name);
            if (const std::optional<QString> value = optionValue(arguments, i, name, &error))
                seen.options.append({name, *value});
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
    for (const auto& [name, value] : seen.options) {
        if (!command.takes(name)) {
            return QStringLiteral("%1 does not apply to '%2'")
                .arg(name, QLatin1String(command.word));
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

bool CliArguments::given(const CliOptionSpec& option) const
{
    return value(option).has_value();
}

std::optional<QString> CliArguments::value(const CliOptionSpec& option) const
{
    for (auto given = options.crbegin(); given != options.crend(); ++given) {
        if (given->first == QLatin1String(option.name))
            return given->second;
    }
    return std::nullopt;
}

bool CliCommand::takes(const QString& optionName) const
{
    for (const CliUsageItem& item : usage) {
        if (item.option && optionName == QLatin1String(item.option->name))
            return true;
    }
    return false;
}

std::span<const CliCommand* const> cliCommands()
{
    return kCommands;
}

QString readSinceOption(const CliArguments& arguments, CliOptions* options)
{
    const std::optional<QString> since = arguments.value(kSinceOption);
    if (!since)
        return {};
    options->since = parseSinceDate(*since);
    if (!options->since) {
        return QStringLiteral("--since '%1': give an ISO 8601 date (2026-12-13) or date and "
                              "time (2026-12-13T08:00)")
            .arg(*since);
    }
    return {};
}

QString readFileOperands(const QString& command, const QStringList& operands, qsizetype maxOperands,
                         const QString& what, CliOptions* options)
{
    if (operands.isEmpty())
        return QStringLiteral("'%1' needs a test data file").arg(command);
    if (operands.size() > maxOperands)
        return QStringLiteral("'%1' takes at most %2: too many arguments").arg(command, what);
    options->file = operands.first();
    return {};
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

namespace {

// Usage lines break before a word that would end past this column.
constexpr qsizetype kUsageWidth = 85;
// The names in the lists of commands and options take this many columns, their texts
// begin after two more and go on at the same column.
constexpr qsizetype kNameWidth = 13;

QString usageWord(const CliUsageItem& item)
{
    if (!item.option)
        return QLatin1String(item.text);
    QString word = QLatin1String(item.option->name);
    if (*item.text)
        word += u' ' + QLatin1String(item.text);
    return item.required ? word : u'[' + word + u']';
}

QString usageLines()
{
    QString lines;
    for (const CliCommand* command : kCommands) {
        const QString start =
            (lines.isEmpty() ? QStringLiteral("Usage: ") : QStringLiteral("       ")) +
            QStringLiteral("vantrel-cli ") + QLatin1String(command->word);
        QString line = start;
        for (const CliUsageItem& item : command->usage) {
            const QString word = usageWord(item);
            if (line.size() > start.size() && line.size() + 1 + word.size() > kUsageWidth) {
                lines += line + u'\n';
                line = QString(start.size(), u' ');
            }
            line += u' ' + word;
        }
        lines += line + u'\n';
    }
    return lines + QStringLiteral("       vantrel-cli %1 | %2\n")
                       .arg(QLatin1String(kHelpOption.name), QLatin1String(kVersionOption.name));
}

// One entry of the list of commands or of options.
QString listEntry(const QString& name, const char* text)
{
    const QString indent(2 + kNameWidth + 2, u' ');
    return QStringLiteral("  ") + name.leftJustified(kNameWidth) + QStringLiteral("  ") +
           QString::fromUtf8(text).replace(u'\n', u'\n' + indent) + u'\n';
}

QString optionName(const CliOptionSpec& option)
{
    QString name = QLatin1String(option.name);
    if (*option.valueName)
        name += u' ' + QLatin1String(option.valueName);
    return name;
}

QString frontOptionName(const FrontOption& option)
{
    return *option.shortName
               ? QLatin1String(option.shortName) + QStringLiteral(", ") + QLatin1String(option.name)
               : QLatin1String(option.name);
}

QString commandList()
{
    QString list;
    for (const CliCommand* command : kCommands)
        list += listEntry(QLatin1String(command->word), command->help);
    return list;
}

// Each option once, also when several commands take it.
QString optionList()
{
    QString list;
    std::vector<const CliOptionSpec*> listed;
    for (const CliCommand* command : kOptionListOrder) {
        for (const CliUsageItem& item : command->usage) {
            if (!item.option || std::ranges::find(listed, item.option) != listed.end())
                continue;
            listed.push_back(item.option);
            list += listEntry(optionName(*item.option), item.option->help);
        }
    }
    for (const FrontOption& option : {kHelpOption, kVersionOption})
        list += listEntry(frontOptionName(option), option.help);
    return list;
}

} // namespace

QString cliUsageText()
{
    QString levels;
    for (const TestLevelInfo& level : TestLevels::kAll) {
        levels +=
            QStringLiteral("%1%2 (%3)")
                .arg(levels.isEmpty() ? QString() : QStringLiteral(", "), QLatin1String(level.word))
                .arg(level.pings);
    }
    const QString text =
        usageLines() +
        QStringLiteral("\n"
                       "Pings the LAN gateway and %1 at the same time, one ping a second, as\n"
                       "Vantrel does, and prints the summary line, the figures of each side and a "
                       "verdict.\n"
                       "\n"
                       "Commands:\n") +
        commandList() + QStringLiteral("\nOptions:\n") + optionList() +
        QStringLiteral(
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
            "when stopped by a signal, and with 1 when it cannot listen.\n");
    return text.arg(QLatin1String(AppInfo::kRemoteHost), levels,
                    TestLevels::word(TestLevels::kDefault), QLatin1String(kDefaultListenAddress),
                    Settings::key(Settings::Id::LoadConfigUrl),
                    Settings::key(Settings::Id::HistoryKeep),
                    QLatin1String(Settings::setting(Settings::Id::HistoryKeep).defaultValue));
}

QString cliVersionText()
{
    return QStringLiteral("vantrel-cli %1 build %2\n")
        .arg(QLatin1String(AppInfo::kVersion))
        .arg(AppInfo::kNonReleaseVersion);
}

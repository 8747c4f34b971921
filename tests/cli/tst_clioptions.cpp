/*
 * Feeds argument lists to parseCliArguments and compares the CliParseResult it returns, either the
 * filled options or the exact error text, with what is expected. Most checks are table-driven: a
 * slot ending in _data lists rows, and the slot of the same name without that ending runs once per
 * row. The remaining slots check single cases, the help and version texts, and the option tables
 * that cliCommands returns. The parser gets plain string lists, so nothing here starts the program
 * or opens the files named in the rows. One test changes the process's time zone and has to put it
 * back, because the slots share one process.
 */
#include "cli/CliArguments.h"
#include "cli/CliOptions.h"

#include <QHash>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

#include <ctime>

// The command line of vantrel-cli: what each accepted form means, and a clear reason for
// each refused one.
class TestCliOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest finds slots by name and pairs this one with accepted() through the _data ending.
    // Renaming one without the other leaves the test without its rows, and its QFETCH calls then
    // have nothing to fetch.
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void reportAccepted_data();
    void reportAccepted();
    void monitorAccepted_data();
    void monitorAccepted();
    void monitorRefused_data();
    void monitorRefused();
    void historyAndCompareAccepted();
    void sinceInASummerTimeGap_data();
    void sinceInASummerTimeGap();
    void helpAndVersionWin_data();
    void helpAndVersionWin();
    void helpNamesEveryLevelAndExitCode();
    void everyDeclaredOptionIsTaken();
    void versionText();
};

using Command = CliOptions::Command;
// Lets the enum travel through QTest's data table, which stores its cells by metatype. The Command
// alias names the same type, so this one declaration serves addColumn<Command> and QFETCH(Command,
// ...) alike.
Q_DECLARE_METATYPE(CliOptions::Command)

void TestCliOptions::accepted_data()
{
    // The cells of each row must follow the order and types of these columns, since QTest matches
    // them by position when the row is filled.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Command>("command");
    // A position in TestLevels, not the number shown in the help: 0 is very-fast, 1 fast, 2
    // accurate and 3 heavy.
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("remoteOnly");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("json");

    // A null string for options that were not given. QString treats null and empty as equal, so
    // these rows don't tell one from the other.
    const QString none;
    // Without --level the position is 2. The load, show and export rows expect 2 as well, because
    // the field keeps its default for commands that refuse --level.
    QTest::newRow("run, Accurate as the window")
        << QStringList{"run"} << Command::Run << 2 << false << none << none << none << false;
    QTest::newRow("run very-fast") << QStringList{"run", "--level", "very-fast"} << Command::Run
                                   << 0 << false << none << none << none << false;
    QTest::newRow("run --level=fast") << QStringList{"run", "--level=fast"} << Command::Run << 1
                                      << false << none << none << none << false;
    QTest::newRow("run heavy") << QStringList{"run", "--level", "heavy"} << Command::Run << 3
                               << false << none << none << none << false;
    // The command word need not come first. Options seen before it must be kept and still be
    // judged against the command found later.
    QTest::newRow("options first") << QStringList{"--remote-only", "--json", "run"} << Command::Run
                                   << 2 << true << none << none << none << true;
    QTest::newRow("run all") << QStringList{"run",    "--level", "accurate", "--remote-only",
                                            "--save", "a.vnq",   "--json"}
                             << Command::Run << 2 << true << QStringLiteral("a.vnq") << none << none
                             << true;
    QTest::newRow("--save=") << QStringList{"run", "--save=x y.vnq"} << Command::Run << 2 << false
                             << QStringLiteral("x y.vnq") << none << none << false;
    // A repeated option is no error. Heavy sets 3, then fast replaces it, so 1 is expected.
    QTest::newRow("last level wins") << QStringList{"run", "--level", "heavy", "--level", "fast"}
                                     << Command::Run << 1 << false << none << none << none << false;
    QTest::newRow("load") << QStringList{"load"} << Command::Load << 2 << false << none << none
                          << none << false;
    QTest::newRow("load all") << QStringList{"load", "--remote-only", "--save", "l.vnq", "--json"}
                              << Command::Load << 2 << true << QStringLiteral("l.vnq") << none
                              << none << true;
    QTest::newRow("show") << QStringList{"show", "t.vnq"} << Command::Show << 2 << false << none
                          << QStringLiteral("t.vnq") << none << false;
    QTest::newRow("show --json") << QStringList{"show", "--json", "t.vnq"} << Command::Show << 2
                                 << false << none << QStringLiteral("t.vnq") << none << true;
    // After "--" a leading dash no longer marks an option. Without it, "-odd.vnq" would be read as
    // an option instead of the file to show.
    QTest::newRow("file after --") << QStringList{"show", "--", "-odd.vnq"} << Command::Show << 2
                                   << false << none << QStringLiteral("-odd.vnq") << none << false;
    // --csv is a switch here and takes no value. With a single operand the output stays unset.
    QTest::newRow("export to stdout")
        << QStringList{"export", "t.vnq", "--csv"} << Command::Export << 2 << false << none
        << QStringLiteral("t.vnq") << none << false;
    // "t.vnq" follows --csv directly and is still the input file, not the value of --csv. Operands
    // are told apart by their order alone: first the file, then the output.
    QTest::newRow("export to file")
        << QStringList{"export", "--csv", "t.vnq", "out.csv"} << Command::Export << 2 << false
        << none << QStringLiteral("t.vnq") << QStringLiteral("out.csv") << false;
    // A lone "-" counts as an operand, not an option, and reaches csvOutput unchanged. Whoever
    // uses the options has to handle both the unset output and "-".
    QTest::newRow("export to -") << QStringList{"export", "t.vnq", "--csv", "-"} << Command::Export
                                 << 2 << false << none << QStringLiteral("t.vnq")
                                 << QStringLiteral("-") << false;
}

void TestCliOptions::accepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(Command, command);
    QFETCH(int, level);
    QFETCH(bool, remoteOnly);
    QFETCH(QString, save);
    QFETCH(QString, file);
    QFETCH(QString, output);
    QFETCH(bool, json);

    const CliParseResult result = parseCliArguments(arguments);
    // Compared before the fields so that a wrongly refused row fails with the parser's own reason.
    // QCOMPARE leaves the function on a mismatch, so the lines below run only for an accepted row.
    QCOMPARE(result.error, QString());
    QCOMPARE(result.options.command, command);
    // The options hold the level itself, so it is turned back into its position to match the
    // table's integer.
    QCOMPARE(TestLevels::index(result.options.level), level);
    QCOMPARE(result.options.remoteOnly, remoteOnly);
    QCOMPARE(result.options.savePath, save);
    QCOMPARE(result.options.file, file);
    QCOMPARE(result.options.csvOutput, output);
    QCOMPARE(result.options.json, json);
    // This needs no column: all export rows pass --csv and no other row does. A new row that
    // breaks this pattern would need a column of its own.
    QCOMPARE(result.options.csv, command == Command::Export);
}

void TestCliOptions::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // The list starts with the user's first argument, not the program name, so an empty list means
    // nothing was typed.
    QTest::newRow("nothing") << QStringList{} << QStringLiteral("no command given");
    QTest::newRow("unknown command")
        << QStringList{"start"} << QStringLiteral("unknown command 'start'");
    QTest::newRow("unknown option")
        << QStringList{"run", "--fast"} << QStringLiteral("unknown option '--fast'");
    QTest::newRow("short option") << QStringList{"run", "-c", "10"}
                                  << QStringLiteral("unknown option '-c'");
    QTest::newRow("unknown level")
        << QStringList{"run", "--level", "slow"}
        << QStringLiteral("unknown level 'slow': choose very-fast, fast, accurate, heavy");
    // The help shows 500 beside accurate, but only the level's name is accepted as a value.
    QTest::newRow("level by number")
        << QStringList{"run", "--level", "500"}
        << QStringLiteral("unknown level '500': choose very-fast, fast, accurate, heavy");
    QTest::newRow("level without value")
        << QStringList{"run", "--level"} << QStringLiteral("--level needs a value");
    // "--level=" with nothing after the sign is refused in the same words as a missing value, so
    // an empty value never reaches the lookup of level names.
    QTest::newRow("empty level") << QStringList{"run", "--level="}
                                 << QStringLiteral("--level needs a value");
    QTest::newRow("save without file")
        << QStringList{"run", "--save"} << QStringLiteral("--save needs a value");
    // An argument that looks like an option is not taken as a value. Otherwise this line would
    // save to a file called "--json" and lose the switch.
    QTest::newRow("save takes no option")
        << QStringList{"run", "--save", "--json"} << QStringLiteral("--save needs a value");
    // The stray operand is repeated inside the hint, so the user can copy the corrected option
    // from the message.
    QTest::newRow("run with a file")
        << QStringList{"run", "t.vnq"}
        << QStringLiteral("'run' takes no file: did you mean --save t.vnq?");
    QTest::newRow("load with a file")
        << QStringList{"load", "t.vnq"}
        << QStringLiteral("'load' takes no file: did you mean --save t.vnq?");
    // "fast" is a valid level, so the refusal comes from the command and not from the value.
    QTest::newRow("load --level") << QStringList{"load", "--level", "fast"}
                                  << QStringLiteral("--level does not apply to 'load'");
    QTest::newRow("load --csv") << QStringList{"load", "--csv"}
                                << QStringLiteral("--csv does not apply to 'load'");
    QTest::newRow("show without file")
        << QStringList{"show"} << QStringLiteral("'show' needs a test data file");
    QTest::newRow("show two files")
        << QStringList{"show", "a.vnq", "b.vnq"}
        << QStringLiteral("'show' takes at most one file: too many arguments");
    // "b.vnq" belongs to --save even though show refuses that option. If it were counted as an
    // operand, the message would be the one about too many arguments.
    QTest::newRow("show --save") << QStringList{"show", "a.vnq", "--save", "b.vnq"}
                                 << QStringLiteral("--save does not apply to 'show'");
    QTest::newRow("show --level") << QStringList{"show", "a.vnq", "--level", "fast"}
                                  << QStringLiteral("--level does not apply to 'show'");
    QTest::newRow("show --csv") << QStringList{"show", "a.vnq", "--csv"}
                                << QStringLiteral("--csv does not apply to 'show'");
    QTest::newRow("export without format")
        << QStringList{"export", "a.vnq"} << QStringLiteral("'export' needs a format: --csv");
    QTest::newRow("export --json") << QStringList{"export", "a.vnq", "--csv", "--json"}
                                   << QStringLiteral("--json does not apply to 'export'");
    QTest::newRow("export --remote-only")
        << QStringList{"export", "a.vnq", "--csv", "--remote-only"}
        << QStringLiteral("--remote-only does not apply to 'export'");
    // Export allows two operands, the file and the output, so the third one is refused.
    QTest::newRow("export three")
        << QStringList{"export", "a.vnq", "b.csv", "c.csv", "--csv"}
        << QStringLiteral("'export' takes at most a file and an output: too many arguments");
    QTest::newRow("run --csv") << QStringList{"run", "--csv"}
                               << QStringLiteral("--csv does not apply to 'run'");
    QTest::newRow("show --no-history") << QStringList{"show", "a.vnq", "--no-history"}
                                       << QStringLiteral("--no-history does not apply to 'show'");
    QTest::newRow("run --since") << QStringList{"run", "--since", "2026-12-13"}
                                 << QStringLiteral("--since does not apply to 'run'");
    // "12" is a valid operand for compare, but history takes none and quotes the one it was given.
    QTest::newRow("history with an operand")
        << QStringList{"history", "12"} << QStringLiteral("'history' takes no operand: '12'");
    QTest::newRow("history --since without date")
        << QStringList{"history", "--since"} << QStringLiteral("--since needs a value");
    // The text has the shape of a date, but month 13 does not exist, so checking the shape is not
    // enough. The message shows both accepted forms.
    QTest::newRow("history --since a month 13")
        << QStringList{"history", "--since=2026-13-01"}
        << QStringLiteral("--since '2026-13-01': give an ISO 8601 date (2026-12-13) or date and "
                          "time (2026-12-13T08:00)");
    QTest::newRow("history --save") << QStringList{"history", "--save", "x.vnq"}
                                    << QStringLiteral("--save does not apply to 'history'");
    QTest::newRow("compare --csv") << QStringList{"compare", "1", "2", "--csv"}
                                   << QStringLiteral("--csv does not apply to 'compare'");
    QTest::newRow("report without output") << QStringList{"report", "a.vnq", "--pdf"}
                                           << QStringLiteral("--pdf needs a value");
    QTest::newRow("report --json") << QStringList{"report", "a.vnq", "--pdf", "r.pdf", "--json"}
                                   << QStringLiteral("--json does not apply to 'report'");
    QTest::newRow("export --pdf") << QStringList{"export", "a.vnq", "--csv", "--pdf", "r.pdf"}
                                  << QStringLiteral("--pdf does not apply to 'export'");
    // Both --level and --interval are wrong for show. The error names the one that comes first on
    // the command line, whatever order the parser's own tables have.
    QTest::newRow("two strays: the first as written")
        << QStringList{"show", "a.vnq", "--level", "fast", "--interval", "2"}
        << QStringLiteral("--level does not apply to 'show'");
}

void TestCliOptions::sinceInASummerTimeGap_data()
{
    // A byte array because qputenv takes one. The rows wrap the zone explicitly, since QTest
    // stores a bare literal as a QString, which would not match this column.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("since");
    QTest::addColumn<QDateTime>("moment"); // UTC
    // Rome skips 02:00-03:00 on 29 March 2026; Santiago skips the midnight of 6 September.
    QTest::newRow("time in the gap") << QByteArray("Europe/Rome") << "2026-03-29T02:30:00"
                                     << QDateTime(QDate(2026, 3, 29), QTime(1, 0), QTimeZone::utc());
    // 02:00 is the first skipped minute and already counts as inside the gap. The row also covers
    // a time written without seconds.
    QTest::newRow("time without seconds in the gap")
        << QByteArray("Europe/Rome") << "2026-03-29T02:00"
        << QDateTime(QDate(2026, 3, 29), QTime(1, 0), QTimeZone::utc());
    // Past the gap Rome is two hours ahead of UTC, so 03:30 is 01:30 UTC. The 02:30 row expects
    // 01:00 UTC instead, which is 03:00 local: a skipped time moves to the end of the gap and is
    // not pushed on by an hour.
    QTest::newRow("time after the gap") << QByteArray("Europe/Rome") << "2026-03-29T03:30:00"
                                        << QDateTime(QDate(2026, 3, 29), QTime(1, 30), QTimeZone::utc());
    // One minute before the gap Rome is still one hour ahead, so 01:59 is 00:59 UTC.
    QTest::newRow("time before the gap") << QByteArray("Europe/Rome") << "2026-03-29T01:59:00"
                                         << QDateTime(QDate(2026, 3, 29), QTime(0, 59), QTimeZone::utc());
    // The day begins at 01:00 local, three hours behind UTC, which gives 04:00 UTC.
    QTest::newRow("date whose midnight is skipped")
        << QByteArray("America/Santiago") << "2026-09-06"
        << QDateTime(QDate(2026, 9, 6), QTime(4, 0), QTimeZone::utc());
    // A day later midnight exists again at the same three-hour offset, so the date starts at 03:00
    // UTC. Together with the row above, this shows that only the skipped midnight is moved.
    QTest::newRow("date whose midnight is kept")
        << QByteArray("America/Santiago") << "2026-09-07"
        << QDateTime(QDate(2026, 9, 7), QTime(3, 0), QTimeZone::utc());
}

void TestCliOptions::sinceInASummerTimeGap()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, since);
    QFETCH(QDateTime, moment);
    const QByteArray saved = qgetenv("TZ");
    // qgetenv returns an empty array both for an unset variable and for an empty one. This flag
    // keeps them apart, so that a TZ that was not set is removed afterwards and not left behind as
    // empty.
    const bool had = qEnvironmentVariableIsSet("TZ");
    // A guard rather than lines at the end, because a failing QCOMPARE or QVERIFY returns early.
    // Without it, the later tests would run in Rome's or Santiago's time.
    const auto restore = qScopeGuard([&] {
        if (had)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        // Changing the variable does not by itself refresh the C library's zone data. tzset reads
        // it again, here and after the zone is set below.
        tzset();
    });
    // The zone must be in place before parsing, since the parser reads a time without an offset as
    // local time.
    qputenv("TZ", zone);
    tzset();
    const CliParseResult parsed =
        parseCliArguments({QStringLiteral("history"), QStringLiteral("--since"), since});
    QCOMPARE(parsed.error, QString());
    // since is optional, so its presence is checked before the next line dereferences it.
    QVERIFY(parsed.options.since && parsed.options.since->isValid());
    // Both sides are in UTC, which makes this a comparison of moments, independent of how the
    // local time was written.
    QCOMPARE(parsed.options.since->toUTC(), moment);
}

void TestCliOptions::historyAndCompareAccepted()
{
    const CliParseResult plain = parseCliArguments({QStringLiteral("history")});
    QCOMPARE(plain.error, QString());
    QCOMPARE(plain.options.command, Command::History);
    // Without --since the value is absent, not some early date, so callers can tell "no limit
    // given" from a real limit.
    QVERIFY(!plain.options.since);
    QVERIFY(!plain.options.json);

    // A date alone is its local midnight; a time with an offset is that moment.
    const CliParseResult date = parseCliArguments(
        {QStringLiteral("history"), QStringLiteral("--since"), QStringLiteral("2026-12-13"),
         QStringLiteral("--json")});
    QCOMPARE(date.error, QString());
    QVERIFY(date.options.json);
    // The expected value is also built in local time, so both sides follow the zone of the machine
    // that runs the test.
    QCOMPARE(*date.options.since, QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
    const CliParseResult moment = parseCliArguments(
        {QStringLiteral("history"), QStringLiteral("--since=2026-12-13T08:30:00+01:00")});
    QCOMPARE(moment.error, QString());
    // The offset in the text decides, not the local zone: 08:30 at +01:00 is 07:30 UTC.
    QCOMPARE(moment.options.since->toUTC(),
             QDateTime(QDate(2026, 12, 13), QTime(7, 30), QTimeZone::utc()));

    const CliParseResult compare = parseCliArguments(
        {QStringLiteral("compare"), QStringLiteral("a.vnq"), QStringLiteral("12"),
         QStringLiteral("--json")});
    QCOMPARE(compare.error, QString());
    QCOMPARE(compare.options.command, Command::Compare);
    // Operands stay text and keep their order, and "12" is not turned into a number here. The
    // extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(compare.options.tests, (QStringList{QStringLiteral("a.vnq"), QStringLiteral("12")}));
    QVERIFY(compare.options.json);

    const CliParseResult run =
        parseCliArguments({QStringLiteral("run"), QStringLiteral("--no-history")});
    QCOMPARE(run.error, QString());
    QVERIFY(run.options.noHistory);
    // The default is checked as well, because a field that was always true would pass the line
    // above.
    QVERIFY(!parseCliArguments({QStringLiteral("run")}).options.noHistory);
}

void TestCliOptions::reportAccepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    // All operands of report, in the order given. Unlike show, it takes more than one file.
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("paper");
    QTest::newRow("one test, paper from the locale")
        << QStringList{"report", "a.vnq", "--pdf", "r.pdf"} << QStringList{"a.vnq"} << "r.pdf" << "";
    // "Letter" comes back as "letter": the paper name is accepted in this case and stored in lower
    // case. The three files after the command word all become sources, although both options came
    // earlier.
    QTest::newRow("a period, options first")
        << QStringList{"--paper=Letter", "--pdf=r.pdf", "report", "a.vnq", "b.vnq", "c.vnq"}
        << QStringList{"a.vnq", "b.vnq", "c.vnq"} << "r.pdf" << "letter";
    QTest::newRow("a4") << QStringList{"report", "a.vnq", "--paper", "A4", "--pdf", "r.pdf"}
                        << QStringList{"a.vnq"} << "r.pdf" << "a4";
}

void TestCliOptions::reportAccepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, sources);
    QFETCH(QString, pdf);
    QFETCH(QString, paper);
    const CliParseResult result = parseCliArguments(arguments);
    // Passing the error as the message makes a failure show why the parser refused the row, which
    // a bare ok() would hide.
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.options.command, CliOptions::Command::Report);
    QCOMPARE(result.options.sources, sources);
    QCOMPARE(result.options.pdfOutput, pdf);
    QCOMPARE(result.options.paper, paper);
}

void TestCliOptions::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CliParseResult result = parseCliArguments(arguments);
    QVERIFY(!result.ok());
    // The whole text is compared, so rewording a message in the parser means changing its row here
    // too.
    QCOMPARE(result.error, error);
}

void TestCliOptions::monitorAccepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<double>("interval");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("textfile");
    QTest::addColumn<bool>("json");

    const QString none;
    // The interval is one second unless given, and the host, address and path options stay unset.
    QTest::newRow("defaults") << QStringList{"monitor"} << 1.0 << none << none << none << none
                              << false;
    QTest::newRow("everything")
        << QStringList{"monitor",   "--interval", "0.5",         "--remote",   "example.net",
                       "--gateway", "192.0.2.1",  "--listen",    "0.0.0.0:10917", "--textfile",
                       "/var/lib/prometheus/node-exporter/vantrel.prom", "--json"}
        << 0.5 << QStringLiteral("example.net") << QStringLiteral("192.0.2.1")
        << QStringLiteral("0.0.0.0:10917") << QStringLiteral("/var/lib/prometheus/node-exporter/vantrel.prom")
        << true;
    // A link-local IPv6 address needs its interface after the "%", so the check on addresses has
    // to let that part through, and it is kept as written.
    QTest::newRow("link-local gateway") << QStringList{"monitor", "--gateway=fe80::1%eth0"} << 1.0
                                        << none << QStringLiteral("fe80::1%eth0") << none << none
                                        << false;
    // The lower bound is included: 0.2 is accepted, while 0.1 is refused in monitorRefused_data.
    QTest::newRow("shortest interval") << QStringList{"monitor", "--interval=0.2"} << 0.2 << none
                                       << none << none << none << false;
}

void TestCliOptions::monitorAccepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(double, interval);
    QFETCH(QString, remote);
    QFETCH(QString, gateway);
    QFETCH(QString, listen);
    QFETCH(QString, textfile);
    QFETCH(bool, json);

    const CliParseResult result = parseCliArguments(arguments);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.options.command, Command::Monitor);
    // For doubles QCOMPARE allows a tiny relative difference, so the parsed value need not match
    // the literal bit for bit.
    QCOMPARE(result.options.intervalSeconds, interval);
    QCOMPARE(result.options.remoteHost, remote);
    QCOMPARE(result.options.gateway, gateway);
    QCOMPARE(result.options.listen, listen);
    QCOMPARE(result.options.textfile, textfile);
    QCOMPARE(result.options.json, json);
}

void TestCliOptions::monitorRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("too short an interval")
        << QStringList{"monitor", "--interval", "0.1"}
        << QStringLiteral("--interval '0.1': give seconds from 0.2 to 3600");
    // Text that is not a number gets the same answer as a number out of range, so one message
    // covers both.
    QTest::newRow("interval in words") << QStringList{"monitor", "--interval=often"}
                                       << QStringLiteral("--interval 'often': give seconds from 0.2 to 3600");
    // ping would take these as its own options or worse: never handed on.
    QTest::newRow("remote as an option") << QStringList{"monitor", "--remote=-f"}
                                         << QStringLiteral("--remote '-f': a host cannot start with '-'");
    // The blank sits inside a single argument, as when the shell passes a quoted string. The value
    // starts properly, so a check of the first character alone would miss the "-f" behind it.
    QTest::newRow("gateway with a blank") << QStringList{"monitor", "--gateway", "192.0.2.1 -f"}
                                          << QStringLiteral("--gateway '192.0.2.1 -f': not a host name or address");
    QTest::newRow("remote with a slash") << QStringList{"monitor", "--remote", "../etc"}
                                         << QStringLiteral("--remote '../etc': not a host name or address");
    // Monitor takes its host through --remote, so a bare host name is refused instead of being
    // guessed at.
    QTest::newRow("operand") << QStringList{"monitor", "example.net"}
                             << QStringLiteral("'monitor' takes no operand: 'example.net'");
    QTest::newRow("level") << QStringList{"monitor", "--level", "fast"}
                           << QStringLiteral("--level does not apply to 'monitor'");
    // The address and port are well formed. What is wrong is the command, so the error is about
    // run and not about the value.
    QTest::newRow("listen for run") << QStringList{"run", "--listen", "127.0.0.1:1"}
                                    << QStringLiteral("--listen does not apply to 'run'");
    // A name is not looked up, not even localhost. The listening address has to be numeric.
    QTest::newRow("listen on a name") << QStringList{"monitor", "--listen", "localhost:10917"}
                                      << QStringLiteral("--listen: 'localhost' is not an IP address");
    // "[::]" is recognised as IPv6 and gets its own message, with an IPv4 form to use instead,
    // rather than being called no IP address.
    QTest::newRow("listen on IPv6") << QStringList{"monitor", "--listen", "[::]:10917"}
                                    << QStringLiteral("--listen: the metrics server listens on IPv4 "
                                                      "only; use an IPv4 address, such as "
                                                      "0.0.0.0:10917 for every interface");
    QTest::newRow("textfile without path") << QStringList{"monitor", "--textfile"}
                                           << QStringLiteral("--textfile needs a value");
}

void TestCliOptions::monitorRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // An accepted line leaves the error empty and so fails here too, which makes a separate check
    // of ok() unnecessary.
    QCOMPARE(parseCliArguments(arguments).error, error);
}

void TestCliOptions::helpAndVersionWin_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Command>("command");
    QTest::newRow("--help") << QStringList{"--help"} << Command::Help;
    QTest::newRow("-h") << QStringList{"-h"} << Command::Help;
    QTest::newRow("help") << QStringList{"help"} << Command::Help;
    QTest::newRow("run --help") << QStringList{"run", "--help"} << Command::Help;
    // On its own "--bogus" would be refused as an unknown option. A request for help anywhere on
    // the line overrides that, and helpAndVersionWin also expects the error to be empty.
    QTest::newRow("help beside a mistake")
        << QStringList{"run", "--bogus", "--help"} << Command::Help;
    QTest::newRow("--version") << QStringList{"--version"} << Command::Version;
    // Show without a file is normally an error, so the version request must win before the
    // operands are checked.
    QTest::newRow("show --version") << QStringList{"show", "--version"} << Command::Version;
    // Help wins over version whatever their order. Here --version comes first and the result is
    // still Help.
    QTest::newRow("help before version") << QStringList{"--version", "--help"} << Command::Help;
}

void TestCliOptions::helpAndVersionWin()
{
    QFETCH(QStringList, arguments);
    QFETCH(Command, command);
    const CliParseResult result = parseCliArguments(arguments);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.options.command, command);
}

void TestCliOptions::helpNamesEveryLevelAndExitCode()
{
    const QString help = cliUsageText();
    QVERIFY(help.startsWith(QStringLiteral("Usage: vantrel-cli run")));
    // Each fragment is looked for separately and serves as the failure message, so a failing run
    // names the missing one. A change to a level's name or number, or to an exit code, has to be
    // repeated here.
    for (const char* part :
         {"very-fast (10)", "fast (100)", "accurate (500)", "heavy (1000)", "--remote-only",
          "--save FILE", "--json", "--csv", "www.google.com",
          "0 done; 1 the test or a file failed; 2 usage error", "130 for Ctrl+C"})
        QVERIFY2(help.contains(QLatin1String(part)), part);
    // The text ends its own last line, so it can be printed as it is.
    QVERIFY(help.endsWith(u'\n'));
}

// Each command's table is the one place its options are named: what it lists, the command
// takes, and one name means one kind of option whichever command lists it.
void TestCliOptions::everyDeclaredOptionIsTaken()
{
    // Remembers the kind of value each option name had when it was first met, across all commands.
    QHash<QString, CliValue> kinds;
    for (const CliCommand* command : cliCommands()) {
        for (const CliUsageItem& item : command->usage) {
            // Some usage entries describe no option and carry a null pointer here, so there is
            // nothing to try for them.
            if (!item.option)
                continue;
            const QString name = QLatin1String(item.option->name);
            const auto known = kinds.constFind(name);
            // A name met for the first time passes. When another command lists it again, it must
            // have the same kind, since a name that is a switch in one place and takes text in
            // another could not be read before the command is known.
            QVERIFY2(known == kinds.cend() || *known == item.option->value, qPrintable(name));
            kinds.insert(name, item.option->value);
            // "x" is only there to fill the place and is often not a valid value. That doesn't
            // matter: "--level=x" fails with "unknown level", which is none of the refusals
            // searched for below.
            const QString given =
                item.option->value == CliValue::Text ? name + QStringLiteral("=x") : name;
            // Operands are left out on purpose, so an error may well come back, such as show
            // asking for its file. Only its kind is judged.
            const QString error = parseCliArguments({QLatin1String(command->word), given}).error;
            // These fragments must match the parser's wording, which the rows of refused_data pin
            // down. If the messages were reworded only there, this loop would find nothing to
            // object to.
            for (const char* refusal : {"does not apply", "unknown option", "needs a value"})
                QVERIFY2(!error.contains(QLatin1String(refusal)), qPrintable(error));
        }
    }
    // Counts distinct names, not table entries. It keeps the test from passing when the tables are
    // empty and the loops check nothing.
    QVERIFY(kinds.size() >= 15);
}

void TestCliOptions::versionText()
{
    // The exact text with its line end, so each change of version or build number has to be made
    // here as well.
    QCOMPARE(cliVersionText(), QStringLiteral("vantrel-cli 2026.4.1 build 50\n"));
}

// Provides main() with a QCoreApplication and no GUI, so the test runs without a display. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_clioptions.moc"

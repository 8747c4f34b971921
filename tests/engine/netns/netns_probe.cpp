// Runs inside the test's network namespace: finds the gateway the way the program does and
// pings it and a remote name at the same time, the way a test does. Prints what it found,
// one fact per line, for the test outside to check.

#include "engine/Gateway.h"
#include "engine/MyShellMBS.h"
#include "engine/OutputText.h"
#include "engine/PingCommand.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

namespace {

// Well past the time the pings take at one a second.
constexpr int kLimitMs = 120000;

struct Side {
    OutputText field;
    QStringList table;
    MyShellMBS run;
};

void report(QTextStream& out, const char* name, const Side& side)
{
    out << name << "-start " << side.run.ErrorCode() << '\n';
    for (const QString& row : side.table)
        out << name << "-row " << row << '\n';
    const QStringList lines = side.field.text().split(u'\n');
    for (const QString& line : lines)
        out << name << "-text " << line << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc != 3) {
        out << "usage: vantrel_netns_probe REMOTE-HOST COUNT\n";
        return 64;
    }
    const QString remoteHost = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLocal8Bit(argv[2]).toInt();

    const std::optional<QString> gateway = Gateway::lookup();
    out << "gateway " << gateway.value_or(QStringLiteral("none")) << Qt::endl;
    if (!gateway)
        return 2;

    Side lan;
    Side remote;
    int running = 2;
    for (Side* side : {&lan, &remote}) {
        side->run.myField = &side->field;
        side->run.myTable = &side->table;
        QObject::connect(&side->run, &MyShellMBS::Completed, &app, [&running, &app] {
            if (--running == 0)
                app.quit();
        });
    }
    bool timedOut = false;
    QTimer::singleShot(kLimitMs, &app, [&timedOut, &app] {
        timedOut = true;
        app.quit();
    });

    lan.run.SetArguments(PingCommand::arguments(count, *gateway));
    lan.run.Execute(PingCommand::program());
    remote.run.SetArguments(PingCommand::arguments(count, remoteHost));
    remote.run.Execute(PingCommand::program());
    app.exec();

    report(out, "lan", lan);
    report(out, "remote", remote);
    out << (timedOut ? "timed-out" : "done") << Qt::endl;
    return timedOut ? 3 : 0;
}

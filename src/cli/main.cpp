#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/Console.h"
#include "core/Utf8Locale.h"

#include <QCoreApplication>
#include <QGuiApplication>

int main(int argc, char** argv)
{
    // First of all: output piped into a reader that quits must not end the program.
    Console::surviveClosedOutput();
    Utf8Locale::ensure();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A report draws text, which needs Qt's font system, but never a display: the offscreen
    // platform, whatever the session has. Every other command is a core application.
    if (parseCliArguments(arguments).options.command == CliOptions::Command::Report) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Setting the platform up warns about the session (no XDG_RUNTIME_DIR over SSH or in
        // a service), which the report never uses: only its errors get through.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (type == QtCriticalMsg || type == QtFatalMsg)
                    previous(type, context, message);
            });
        QGuiApplication app(argc, argv);
        qInstallMessageHandler(previous);
        return runCli(QCoreApplication::arguments().mid(1));
    }
    QCoreApplication app(argc, argv);
    return runCli(QCoreApplication::arguments().mid(1));
}

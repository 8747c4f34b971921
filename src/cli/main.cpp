#include "cli/CliCommands.h"
#include "cli/Console.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // First of all: output piped into a reader that quits must not end the program.
    Console::surviveClosedOutput();
    // No display is needed: a core application, and no library that knows widgets.
    QCoreApplication app(argc, argv);
    return runCli(QCoreApplication::arguments().mid(1));
}

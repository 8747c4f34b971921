#include "cli/CliCommands.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // No display is needed: a core application, and no library that knows widgets.
    QCoreApplication app(argc, argv);
    return runCli(QCoreApplication::arguments().mid(1));
}

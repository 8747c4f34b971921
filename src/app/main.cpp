#include "app/App.h"
#include "ui/Dialogs.h"

int main(int argc, char** argv)
{
    App app(argc, argv);
    QtDialogs dialogs;
    app.start(dialogs);
    return app.exec();
}

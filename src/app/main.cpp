#include "app/App.h"
#include "core/Utf8Locale.h"
#include "ui/Dialogs.h"

int main(int argc, char** argv)
{
    Utf8Locale::ensure();
    App app(argc, argv);
    QtDialogs dialogs;
    app.start(dialogs);
    return app.exec();
}

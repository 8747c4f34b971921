/*
 * Runs the real App through its own event loop with scripted dialogs, then checks the exit code
 * and the messages recorded. Each test builds its own fixture, App and FakeDialogs, and start must
 * come before exec. A single-shot timer ends the loop if nothing else does.
 */
#include "WindowFixture.h"

#include "app/App.h"

#include <QTimer>
#include <stdexcept>

// Start-up of the real application object: a machine without a gateway ends the program
// after one message with exit code 0, and an error escaping an event handler is shown.
class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noGatewayQuitsAfterOneMessage_data();
    void noGatewayQuitsAfterOneMessage();
    void escapingErrorIsShown();
};

namespace {

class Throwing : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("the handler broke");
        return QObject::event(e);
    }
};

// Qt keeps references to argc and argv, so both must outlive every App built here.
int g_argc = 1;
char g_name[] = "tst_startup";
char* g_argv[] = {g_name, nullptr};

} // namespace

void TestStartup::noGatewayQuitsAfterOneMessage_data()
{
    QTest::addColumn<bool>("hang");
    QTest::newRow("no default route") << false;
    QTest::newRow("routing tool hangs") << true;
}

void TestStartup::noGatewayQuitsAfterOneMessage()
{
    QFETCH(bool, hang);
    WindowFixture fixture;
    fixture.setRoute(QString());
    if (hang)
        WindowFixture::write(fixture.path(QStringLiteral("hang")), QString());
    App app(g_argc, g_argv);
    FakeDialogs dialogs;
    app.start(dialogs);
    // If start-up does not quit by itself, code 99 fails the comparison below instead of hanging
    // the run.
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(99); });
    QCOMPARE(app.exec(), 0);
    QCOMPARE(dialogs.messages,
             QStringList{QStringLiteral("Sorry but we can't determine your gateway's ip and we can't go on")});
}

void TestStartup::escapingErrorIsShown()
{
    WindowFixture fixture;
    App app(g_argc, g_argv);
    FakeDialogs dialogs;
    app.start(dialogs);
    Throwing target;
    // Posted, not sent, so the throw happens inside exec; the queue owns the event.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QTimer::singleShot(200, &app, [] { QCoreApplication::exit(0); });
    QCOMPARE(app.exec(), 0);
    QCOMPARE(dialogs.messages, QStringList{QStringLiteral("Unexpected error: the handler broke")});
    QVERIFY(app.mainWindow()->isVisible()); // the program goes on
}

// No application object is made here, because each test builds its own App.
QTEST_APPLESS_MAIN(TestStartup)
#include "tst_startup.moc"

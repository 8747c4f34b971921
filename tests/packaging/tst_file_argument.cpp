#include "WindowFixture.h"

#include "../storage/SpecialFiles.h"

#include "app/App.h"
#include "storage/TestDataFile.h"
#include "ui/ResultChart.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <vector>

// The launcher starts the program with the path of a test data file: it opens once the
// window is up, with the same result as "Open data"; other arguments are ignored aloud.
class TestFileArgument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void parse_data();
    void parse();
    void start_data();
    void start();
    void noGatewayOpensNothing();
    void namedPipeIsRefusedAtOnce();
    void desktopFileName();

private:
    std::unique_ptr<WindowFixture> m_fixture;
    QString m_saved;
    QString m_notOurs;
};

namespace {

// argc and argv as main() gets them; QApplication keeps both and takes its own options out,
// so they live as long as the application object.
class CommandLine {
public:
    explicit CommandLine(const QStringList& arguments)
    {
        m_storage.push_back(QByteArrayLiteral("Vantrel"));
        for (const QString& a : arguments)
            m_storage.push_back(a.toLocal8Bit());
        for (QByteArray& a : m_storage)
            m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
        m_argc = int(m_storage.size());
    }
    int& argc() { return m_argc; }
    char** argv() { return m_argv.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_argv;
    int m_argc = 0;
};

QString lines(const QString& head, int replies, double ms, int losses)
{
    QStringList out{head};
    for (int i = 1; i <= replies; ++i)
        out.append(QStringLiteral("64 bytes from 192.0.2.1: icmp_seq=%1 ttl=64 time=%2 ms")
                       .arg(i)
                       .arg(ms));
    for (int i = 0; i < losses; ++i)
        out.append(QStringLiteral("no answer yet for icmp_seq=%1").arg(replies + 1 + i));
    return out.join(QLatin1Char('\n'));
}

// Runs the posted events up to now: the queued opening of App::start among them.
void runPostedEvents()
{
    bool reached = false;
    QMetaObject::invokeMethod(
        qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(reached);
}

// What "Open data" shows for path: the summary and both sample lists.
struct Shown {
    QString title;
    QList<double> lan;
    QList<double> remote;
};

Shown openThroughButton(const QString& path)
{
    FakeDialogs dialogs;
    FinestraGrafica window(dialogs);
    window.show();
    window.Event_Opening();
    dialogs.openAnswers = {path};
    window.Button3->click();
    if (!WindowFixture::waitForCompletion(window))
        qWarning("Open data did not complete");
    return {window.Grafico->titleText(), window.PingLoc, window.PingRemote};
}

const QString kIgnored = QStringLiteral("Vantrel: ignored argument \"%1\": the only argument is a "
                                        "test data file to open");

} // namespace

void TestFileArgument::initTestCase()
{
    m_fixture = std::make_unique<WindowFixture>();
    QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
    m_saved = m_fixture->path(QStringLiteral("saved test.vnq"));
    const auto saved = TestDataFile::save(
        m_saved, lines(QStringLiteral("PING 192.0.2.1"), 8, 0.7, 2),
        lines(QStringLiteral("PING www.google.com"), 11, 30.5, 1), TestDataFile::fileKey());
    QVERIFY2(saved.ok(), qPrintable(saved.message()));
    m_notOurs = m_fixture->path(QStringLiteral("notes.vnq"));
    WindowFixture::write(m_notOurs, QStringLiteral("just some text, not a test\n"));
}

void TestFileArgument::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("ignored");

    const QString abs = QStringLiteral("/data/week 1.vnq");
    const QString rel = QStringLiteral("week1.vnq");
    QTest::newRow("none") << QStringList{} << QString() << QStringList{};
    QTest::newRow("one path") << QStringList{abs} << abs << QStringList{};
    QTest::newRow("relative path")
        << QStringList{rel} << QDir::current().absoluteFilePath(rel) << QStringList{};
    QTest::newRow("option") << QStringList{QStringLiteral("-x")} << QString()
                            << QStringList{QStringLiteral("-x")};
    QTest::newRow("long option") << QStringList{QStringLiteral("--help")} << QString()
                                 << QStringList{QStringLiteral("--help")};
    QTest::newRow("dash") << QStringList{QStringLiteral("-")} << QString()
                          << QStringList{QStringLiteral("-")};
    QTest::newRow("empty") << QStringList{QString()} << QString() << QStringList{QString()};
    QTest::newRow("option then path")
        << QStringList{QStringLiteral("-x"), abs} << abs << QStringList{QStringLiteral("-x")};
    QTest::newRow("two paths") << QStringList{abs, QStringLiteral("/data/b.vnq")} << abs
                               << QStringList{QStringLiteral("/data/b.vnq")};
}

void TestFileArgument::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QStringList, ignored);
    const auto result = App::parseArguments(arguments);
    QCOMPARE(result.file, file);
    QCOMPARE(result.ignored, ignored);
}

void TestFileArgument::start_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("details");

    const QString missing = m_fixture->path(QStringLiteral("missing.vnq"));
    const QStringList none;
    QTest::newRow("test data file") << QStringList{m_saved} << true << none << none << none;
    QTest::newRow("after Qt's own options")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), m_saved} << true
        << none << none << none;
    QTest::newRow("with an option") << QStringList{QStringLiteral("-x"), m_saved} << true
                                    << QStringList{QStringLiteral("-x")} << none << none;
    QTest::newRow("with a second file")
        << QStringList{m_saved, m_notOurs} << true << QStringList{m_notOurs} << none << none;
    QTest::newRow("no argument") << QStringList{} << false << none << none << none;
    QTest::newRow("option only") << QStringList{QStringLiteral("--open")} << false
                                 << QStringList{QStringLiteral("--open")} << none << none;
    // The message keeps its one word; the file and the reason come under it.
    QTest::newRow("missing file")
        << QStringList{missing} << false << none << QStringList{QStringLiteral("Error")}
        << QStringList{QStringLiteral("missing.vnq: the file does not exist.")};
    QTest::newRow("not a test data file")
        << QStringList{m_notOurs} << false << none << QStringList{QStringLiteral("Error")}
        << QStringList{QStringLiteral("notes.vnq: it is a text file, not a Vantrel test data file.")};
}

void TestFileArgument::start()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, opens);
    QFETCH(QStringList, ignored);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, details);

    CommandLine commandLine(arguments);
    App app(commandLine.argc(), commandLine.argv());
    const Shown expected = openThroughButton(m_saved);
    QVERIFY(!expected.title.isEmpty());
    QCOMPARE(expected.remote.size(), 12);

    for (const QString& argument : ignored)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(kIgnored.arg(argument)));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("ignored argument")));
    FakeDialogs dialogs;
    app.start(dialogs);
    FinestraGrafica* window = app.mainWindow();
    QVERIFY(window->isVisible());
    // Nothing is opened before the event loop runs.
    QVERIFY(window->ElencoDati1.isEmpty());
    QVERIFY(dialogs.messages.isEmpty());

    if (opens) {
        QVERIFY(WindowFixture::waitForCompletion(*window));
        QCOMPARE(window->Grafico->titleText(), expected.title);
        QCOMPARE(window->PingLoc, expected.lan);
        QCOMPARE(window->PingRemote, expected.remote);
    } else {
        runPostedEvents();
        QVERIFY(window->ElencoDati1.isEmpty());
        QVERIFY(!window->TimerControlloTabelle->isActive());
    }
    QCOMPARE(dialogs.messages, messages);
    QCOMPARE(dialogs.details, details);
    QVERIFY(window->isVisible()); // the program goes on either way
}

void TestFileArgument::noGatewayOpensNothing()
{
    m_fixture->setRoute(QString());
    // A file that would add its own "Error" if it were opened after the gateway message.
    CommandLine commandLine({m_fixture->path(QStringLiteral("missing.vnq"))});
    App app(commandLine.argc(), commandLine.argv());
    FakeDialogs dialogs;
    app.start(dialogs);
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(99); });
    QCOMPARE(app.exec(), 0);
    QCOMPARE(dialogs.messages,
             QStringList{QStringLiteral(
                 "Sorry but we can't determine your gateway's ip and we can't go on")});
    m_fixture->setRoute(
        QStringLiteral("default via %1 dev eth0 \n").arg(QLatin1String(kTestGateway)));
}

void TestFileArgument::namedPipeIsRefusedAtOnce()
{
    const QString pipe = m_fixture->path(QStringLiteral("pipe.vnq"));
    QVERIFY(SpecialFiles::makeNamedPipe(pipe));
    CommandLine commandLine({pipe});
    App app(commandLine.argc(), commandLine.argv());
    FakeDialogs dialogs;

    qint64 elapsed = -1;
    {
        // Were the pipe opened, the program would wait for a writer; this one comes late
        // enough to fail the time bound, so the test cannot hang.
        SpecialFiles::PipeUnblocker unblocker(pipe);
        QElapsedTimer timer;
        timer.start();
        app.start(dialogs);
        runPostedEvents();
        elapsed = timer.elapsed();
    }
    QVERIFY2(elapsed < SpecialFiles::kPromptMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(dialogs.messages,
             QStringList{QStringLiteral("Error: ") + QDir::toNativeSeparators(pipe) +
                         QStringLiteral(" is a named pipe, not a regular file")});
    QVERIFY(SpecialFiles::isNamedPipe(pipe));

    FinestraGrafica* window = app.mainWindow();
    QVERIFY(window->isVisible());
    QVERIFY(window->ElencoDati1.isEmpty());
    QVERIFY(!window->TimerControlloTabelle->isActive());
    bool ticked = false;
    QTimer::singleShot(0, window, [&ticked] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 1000);
    QVERIFY(window->Button1->isEnabled());
    QVERIFY(QFile::remove(pipe));
}

void TestFileArgument::desktopFileName()
{
    CommandLine commandLine({});
    App app(commandLine.argc(), commandLine.argv());
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(VANTREL_APP_ID));
}

QTEST_APPLESS_MAIN(TestFileArgument)
#include "tst_file_argument.moc"

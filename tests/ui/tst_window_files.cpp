/*
 * Drives the main window as a user would, clicking Button2 to save and Button3 to open, and checks
 * the messages and what stays on show. One WindowFixture, made in initTestCase, serves the whole
 * run, so its folder and ping scenarios carry over from one function to the next, while m_dialogs
 * starts afresh each time. The usual path is finishedTest for a window with a complete test, then
 * a path queued in saveAnswers or openAnswers, then the click. A click without a queued answer
 * counts as a cancelled dialog. The failure tests compare title, rows, timer and progress bar with
 * their state before the click.
 */
#include "WindowFixture.h"

#include "../storage/SpecialFiles.h"

#include "core/UserState.h"
#include "storage/SqlCipherDatabase.h"
#include "storage/HistoryStore.h"
#include "storage/TestDataFile.h"
#include "storage/WatchStore.h"
#include "ui/Dialogs.h"
#include "ui/InsightPanel.h"
#include "ui/MainMenuBar.h"
#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

// Saving a finished test and opening it again, through the window's buttons.
class TestWindowFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the slots in this order, with init before each function and again before each
    // data row. Since the fixture is shared, a slot that changes a scenario has to put it back for
    // those below it.
    void initTestCase();
    void init();
    void roundTrip_data();
    void roundTrip();
    void cancelTouchesNothing();
    void unreadableFileChangesNothing();
    void shortFileCompletesAtOnce();
    void namedPipeIsRefusedAtOnce();
    void everyFailureIsExplained_data();
    void everyFailureIsExplained();
    void openedFileIsNamed();
    void screenshotOfTheQuestion();
    void rememberedBetweenStarts();
    void keptFilesAreNeverWrittenOver_data();
    void keptFilesAreNeverWrittenOver();

private:
    // Gives back a shown window whose very-fast test has run. The window keeps using m_dialogs, so
    // answers queued after this call still reach it.
    std::unique_ptr<FinestraGrafica> finishedTest(bool remoteOnly);
    // Files written to its folder stay there for later functions, which is why each function picks
    // its own file names. The two rows of roundTrip share one name, so the second row saves over
    // the first.
    std::unique_ptr<WindowFixture> m_fixture;
    // Windows refer to this object, and it outlives them because they are locals of the test
    // functions.
    FakeDialogs m_dialogs;
};

namespace {
const QString kGateway = QString::fromLatin1(kTestGateway);
const QString kRemote = QString::fromLatin1(kTestRemote);
} // namespace

void TestWindowFiles::initTestCase()
{
    m_fixture = std::make_unique<WindowFixture>();
    // With a real ping the counts and times would vary, and the exact comparisons below would fail
    // for reasons that have nothing to do with files.
    QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
    // The counts add up to the ten pings of a very-fast test: 3 replies, 2 losses and 5 replies
    // here, 6 + 1 + 3 for the remote side.
    m_fixture->setScenario(kGateway,
                           QStringLiteral("out PING\nreplies 3 0.7\nlosses 2\nreplies 5 1.25\n"));
    m_fixture->setScenario(kRemote,
                           QStringLiteral("out PING\nreplies 6 30.5\nlosses 1\nreplies 3 19\n"));
}

void TestWindowFiles::init()
{
    // Drops messages, queued answers and callbacks of the previous function or row; the exact list
    // comparisons depend on starting empty.
    m_dialogs = FakeDialogs();
}

std::unique_ptr<FinestraGrafica> TestWindowFiles::finishedTest(bool remoteOnly)
{
    auto w = std::make_unique<FinestraGrafica>(m_dialogs);
    w->show();
    w->Event_Opening();
    // Index 0 is the very-fast level, the one openedFileIsNamed reads back from the saved context.
    w->SelezionePing->setSelectedIndex(0);
    w->CheckRemoteOnly->setChecked(remoteOnly);
    w->Button1->click();
    // QVERIFY returns without a value, which does not compile in a function that returns a
    // pointer. A timeout is therefore only logged, and the caller still gets the window.
    if (!WindowFixture::waitForCompletion(*w))
        qWarning("the test did not finish");
    return w;
}

void TestWindowFiles::roundTrip_data()
{
    QTest::addColumn<bool>("remoteOnly");
    QTest::newRow("both sides") << false;
    QTest::newRow("remote only") << true;
}

void TestWindowFiles::roundTrip()
{
    QFETCH(bool, remoteOnly);
    // One window saves and a second one opens, so whatever matches below must have come through
    // the file and not from state left in the first window.
    auto saved = finishedTest(remoteOnly);
    const QString file = m_fixture->path(QStringLiteral("round-trip.vnq"));
    m_dialogs.saveAnswers = {file};
    saved->Button2->click();
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("All done")});
    QCOMPARE(m_dialogs.details,
             QStringList{QStringLiteral("Written to ") + QDir::toNativeSeparators(file)});
    QCOMPARE(m_dialogs.defaultNames, QStringList{QStringLiteral("TestData.vnq")});
    QCOMPARE(m_dialogs.filters, QStringList{QStringLiteral("TestData (*.vnq)")});

    FinestraGrafica opened(m_dialogs);
    opened.show();
    opened.Event_Opening();
    m_dialogs.openAnswers = {file};
    opened.Button3->click();
    QVERIFY(WindowFixture::waitForCompletion(opened));
    QCOMPARE(opened.Grafico->titleText(), saved->Grafico->titleText());
    QCOMPARE(opened.PingLoc, saved->PingLoc);
    QCOMPARE(opened.PingRemote, saved->PingRemote);
    QCOMPARE(opened.ElencoDati1, saved->ElencoDati1);
    // The opened text comes back without the white space at its ends, so only the saved side is
    // trimmed.
    QCOMPARE(opened.Risultato1.text(), saved->Risultato1.text().trimmed());
    // Checked in both directions: the local side must be empty for a remote-only test and must
    // hold data otherwise.
    QCOMPARE(opened.PingLoc.isEmpty(), remoteOnly);
    QVERIFY(opened.Grafico->isVisible());
    // The opened test is whole: the bar is full, at the maximum the window already had.
    QCOMPARE(opened.BarraProgresso->maximum(), 100);
    QCOMPARE(opened.BarraProgresso->value(), 100);
    // Still the one message from saving: a successful open says nothing.
    QCOMPARE(m_dialogs.messages.size(), 1);
    if (!remoteOnly)
        WindowFixture::screenshot(opened, QStringLiteral("opened-file"));
}

void TestWindowFiles::cancelTouchesNothing()
{
    auto w = finishedTest(false);
    const QString title = w->Grafico->titleText();
    // An empty name gives the fixture's folder itself. Only file names are compared, so this
    // notices a file added or removed, not one whose content changed.
    const auto before = QDir(m_fixture->path(QString())).entryList(QDir::Files);
    w->Button2->click(); // no answer: cancelled
    w->Button3->click();
    QVERIFY(m_dialogs.messages.isEmpty());
    QCOMPARE(QDir(m_fixture->path(QString())).entryList(QDir::Files), before);
    QCOMPARE(w->Grafico->titleText(), title);
    QVERIFY(!w->TimerControlloTabelle->isActive());
}

void TestWindowFiles::unreadableFileChangesNothing()
{
    auto w = finishedTest(false);
    const QString title = w->Grafico->titleText();
    const QStringList rows = w->ElencoDati1;
    const QString notOurs = m_fixture->path(QStringLiteral("notes.vnq"));
    WindowFixture::write(notOurs, QStringLiteral("just some text, not a test\n"));
    m_dialogs.openAnswers = {notOurs};
    // Stays at -1 if no message is shown, which then fails the comparison with 10.
    int maximumDuringMessage = -1;
    // The bar has to be read while the message is up, because after the click returns its state
    // may already be restored.
    m_dialogs.onMessage = [&](const QString&) {
        maximumDuringMessage = w->BarraProgresso->maximum();
    };
    w->Button3->click();
    // The callback refers to locals of this function, while m_dialogs lives on. It is cleared
    // before the first QCOMPARE, since a failing one returns at once.
    m_dialogs.onMessage = nullptr;
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("Error")});
    QCOMPARE(
        m_dialogs.details,
        QStringList{QStringLiteral("notes.vnq: it is a text file, not a Vantrel test data file.")});
    // A QProgressBar shows itself busy when its minimum and maximum are both 0, so the maximum
    // tells the state. 10 is what the ten-ping test left.
    QCOMPARE(maximumDuringMessage, 10); // the bar is not busy behind the message
    QCOMPARE(w->Grafico->titleText(), title);
    QCOMPARE(w->ElencoDati1, rows);
    QVERIFY(!w->TimerControlloTabelle->isActive());
    QCOMPARE(w->BarraProgresso->maximum(), 10); // out of its busy state again
}

void TestWindowFiles::shortFileCompletesAtOnce()
{
    // Four replies where a very-fast test expects ten, and no header line: the saved remote side
    // is shorter than the level suggests.
    m_fixture->setScenario(kRemote, QStringLiteral("replies 4 12\n"));
    auto saved = finishedTest(false);
    const QString file = m_fixture->path(QStringLiteral("short.vnq"));
    m_dialogs.saveAnswers = {file};
    saved->Button2->click();
    // Put back before the first check that could leave the function, so that a failure here does
    // not pass the short scenario on to later tests.
    m_fixture->setScenario(kRemote,
                           QStringLiteral("out PING\nreplies 6 30.5\nlosses 1\nreplies 3 19\n"));

    FinestraGrafica opened(m_dialogs);
    opened.show();
    opened.Event_Opening();
    m_dialogs.openAnswers = {file};
    opened.Button3->click();
    // The tight limit is the point: a window that waited for the six pings that never came would
    // run past it.
    QVERIFY(WindowFixture::waitForCompletion(opened, 3000));
    QCOMPARE(opened.ElencoDati1.size(), 4);
    // Four replies of 12 ms and no loss give PL:0, and MAX, MIN and MED are all 12.
    QVERIFY(opened.Grafico->titleText().endsWith(
        QStringLiteral("Remote: 4 (PL:0-MAX:12-MIN:12-MED:12)")));
}

void TestWindowFiles::namedPipeIsRefusedAtOnce()
{
    // A window that has run no test, so the empty row list checked below really means that nothing
    // was loaded.
    FinestraGrafica w(m_dialogs);
    w.show();
    w.Event_Opening();
    const QString pipe = m_fixture->path(QStringLiteral("pipe.vnq"));
    QVERIFY(SpecialFiles::makeNamedPipe(pipe));
    m_dialogs.openAnswers = {pipe};
    const int maximum = w.BarraProgresso->maximum();

    qint64 elapsed = -1;
    {
        // Were the pipe opened, the window would wait for a writer; this one comes late
        // enough to fail the time bound, so the test cannot hang.
        SpecialFiles::PipeUnblocker unblocker(pipe);
        QElapsedTimer timer;
        timer.start();
        w.Button3->click();
        // Read inside the block, so that the time the unblocker takes to finish is not counted.
        elapsed = timer.elapsed();
    }
    QVERIFY2(elapsed < SpecialFiles::kPromptMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(m_dialogs.messages,
             QStringList{QStringLiteral("Error: ") + QDir::toNativeSeparators(pipe) +
                         QStringLiteral(" is a named pipe, not a regular file")});
    // Refusing must leave the pipe in place, neither removed nor replaced by a regular file.
    QVERIFY(SpecialFiles::isNamedPipe(pipe));

    // Still the window it was: nothing opened, the event loop running, Start at hand.
    QVERIFY(!w.TimerControlloTabelle->isActive());
    QVERIFY(w.ElencoDati1.isEmpty());
    QCOMPARE(w.BarraProgresso->maximum(), maximum); // out of its busy state again
    // A zero timer fires only once the event loop runs, so this fails if the click left the window
    // blocked.
    bool ticked = false;
    QTimer::singleShot(0, &w, [&ticked] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 1000);
    QVERIFY(w.Button1->isEnabled());
    QVERIFY(QFile::remove(pipe));
}

using FileMaker = std::function<void(const QString& path)>;
// Lets a std::function travel through QVariant, which addColumn and QFETCH use. It must stand at
// namespace scope, before the first use of the type as a column.
Q_DECLARE_METATYPE(FileMaker)

void TestWindowFiles::everyFailureIsExplained_data()
{
    QTest::addColumn<QString>("name");
    // Creates the file at the given path. It runs later, in the test function, once that row's
    // temporary folder exists.
    QTest::addColumn<FileMaker>("make");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details");

    // The content is captured by value because the maker is called after this function has
    // returned. The file closes when the maker ends, so its bytes are written before the window
    // opens it.
    const auto bytes = [](const QByteArray& content) {
        return FileMaker([content](const QString& path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        });
    };
    const QString error = QStringLiteral("Error");
    const QString notOurs = QStringLiteral(", not a Vantrel test data file.");
    QTest::newRow("CSV export") << QStringLiteral("heavy.csv")
                                << bytes("ping,lan,remote\r\n1,0.7,30.5\r\n") << error
                                << QStringLiteral("heavy.csv: it is a text file") + notOurs;
    QTest::newRow("chart image") << QStringLiteral("chart.png")
                                 << bytes(QByteArray::fromHex(
                                        "89504e470d0a1a0a0000000d4948445200000320"))
                                 << error
                                 << QStringLiteral("chart.png: it is a PNG image") + notOurs;
    // A sound test data file under a different key. A wrong key and damaged content look the same
    // when decryption fails, so the expected text names both.
    QTest::newRow("another key")
        << QStringLiteral("other.vnq") << FileMaker([](const QString& path) {
               QVERIFY(TestDataFile::save(path, QStringLiteral("l"), QStringLiteral("w"),
                                          QStringLiteral("a key of someone else"))
                           .ok());
           })
        << error
        << QStringLiteral("other.vnq: the file could not be decrypted with the configured key: "
                          "it was saved with another key, or it is damaged.");
    // The maker does nothing, so the path names no file.
    QTest::newRow("missing") << QStringLiteral("gone.vnq") << FileMaker([](const QString&) {})
                             << error << QStringLiteral("gone.vnq: the file does not exist.");
    // SQLite takes a file of zero bytes for an empty database, so the failure comes from the
    // absent table and the details give the plainer reason.
    QTest::newRow("empty .vnq") << QStringLiteral("empty.vnq") << bytes({})
                                << QStringLiteral("DB Error: no such table: dati")
                                << QStringLiteral("empty.vnq: the file is empty.");
    // Kept silent once; now the user hears why nothing changed.
    QTest::newRow("no test in it")
        << QStringLiteral("no-test.vnq") << FileMaker([](const QString& path) {
               SqlCipherDatabase database;
               QVERIFY(database.open(path, SqlCipherDatabase::OpenMode::ReadWriteCreate));
               // SQLCipher needs the key before the first statement that touches the database.
               QVERIFY(database.setKey(TestDataFile::fileKey()));
               // The table exists but has no row, which gets past the missing-table error of the
               // empty file and reaches the case of a file without a test.
               QVERIFY(database.execute("CREATE TABLE dati (lan TEXT, wan TEXT);"));
               QVERIFY(database.close());
           })
        << error << QStringLiteral("no-test.vnq: the file holds no test.");
    QTest::newRow("a folder") << QStringLiteral("folder.vnq")
                              << FileMaker([](const QString& path) { QDir().mkpath(path); })
                              << QStringLiteral("Error: %1 is a folder, not a regular file")
                              << QStringLiteral("folder.vnq: it is a folder") + notOurs;
}

void TestWindowFiles::everyFailureIsExplained()
{
    QFETCH(QString, name);
    QFETCH(FileMaker, make);
    QFETCH(QString, message);
    QFETCH(QString, details);

    // A new folder for each row, removed with its content at the end, keeps these files out of the
    // fixture's shared folder.
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(name);
    make(path);
    // A QVERIFY that fails inside a maker leaves only the maker, so the failure has to be looked
    // up here before going on.
    if (QTest::currentTestFailed())
        return;
    auto w = finishedTest(false);
    const QString title = w->Grafico->titleText();
    // Assigned in place: the window goes on using the same object, now without anything the
    // finished test may have left in it.
    m_dialogs = FakeDialogs();
    m_dialogs.openAnswers = {path};
    w->Button3->click();
    // Only the folder row has a %1 to fill with the path; arg leaves the other messages as they
    // are.
    QCOMPARE(m_dialogs.messages, QStringList{message.arg(QDir::toNativeSeparators(path))});
    QCOMPARE(m_dialogs.details, QStringList{details});
    // What was on show stays.
    QCOMPARE(w->Grafico->titleText(), title);
    QVERIFY(!w->TimerControlloTabelle->isActive());
    if (name == QLatin1String("heavy.csv")) {
        // FakeDialogs only records messages, so the real box is built from the recorded texts for
        // the picture.
        const auto box =
            QtDialogs::messageBox(w.get(), m_dialogs.messages.first(), m_dialogs.details.first());
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        WindowFixture::screenshot(*box, QStringLiteral("dialog-explained-error"));
    }
}

void TestWindowFiles::openedFileIsNamed()
{
    auto saved = finishedTest(false);
    const QString file = m_fixture->path(QStringLiteral("monday evening.vnq"));
    m_dialogs.saveAnswers = {file};
    saved->Button2->click();
    // A test run here says when it ran and through which gateway, but needs no name.
    const QString here = saved->Figures->sourceText();
    QVERIFY2(here.startsWith(QStringLiteral("Tested ")) &&
                 here.endsWith(QStringLiteral("gateway 192.0.2.1")),
             qPrintable(here));

    // Opened, the same words follow the file's name: they were saved with the test.
    m_dialogs.openAnswers = {file};
    saved->Button3->click();
    QVERIFY(WindowFixture::waitForCompletion(*saved));
    QCOMPARE(saved->Figures->sourceText(),
             QStringLiteral("File: monday evening.vnq \u2013 ") + here);
    WindowFixture::screenshot(*saved, QStringLiteral("opened-file-named"));

    // Older builds read dati alone: the extra table changes nothing there.
    const TestDataFile::OpenResult plain = TestDataFile::open(file, TestDataFile::fileKey());
    QCOMPARE(plain.lan, saved->Risultato.text());
    const TestContext context = TestContext::fromPairs(plain.context);
    QCOMPARE(context.gateway, QStringLiteral("192.0.2.1"));
    QCOMPARE(context.remoteHost, QStringLiteral("www.google.com"));
    QCOMPARE(context.level, QStringLiteral("very-fast"));
    // Equal times are allowed, since the fake pings can finish very quickly.
    QVERIFY(context.started.isValid() && context.ended >= context.started);

    // The next test run here drops the name again.
    saved->Button1->click();
    // Compared before the event loop runs again, so the click itself must clear the old name, not
    // the end of the new test.
    QCOMPARE(saved->Figures->sourceText(), QString());
    QVERIFY(WindowFixture::waitForCompletion(*saved));
    QVERIFY(saved->Figures->sourceText().startsWith(QStringLiteral("Tested ")));
}

void TestWindowFiles::screenshotOfTheQuestion()
{
    FinestraGrafica w(m_dialogs);
    w.show();
    // No test is running: the question is built from made-up progress, 137 of 1000, just to show
    // the box.
    const auto box = QtDialogs::confirmBox(
        &w, FinestraGrafica::runningQuestion(137, 1000, QStringLiteral("quit")),
        QStringLiteral("Quit"));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // The action is the default button: Enter stops the test and quits.
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("Quit"));
    WindowFixture::screenshot(*box, QStringLiteral("dialog-confirm-quit"));
}

// Each kind of file dialog starts in the folder last chosen for it, and the hop series item
// stays as the user left it, from one start to the next (the fixture's own state folder).
void TestWindowFiles::rememberedBetweenStarts()
{
    // The kind is the pattern's extension in lower case, and is empty when the filter has no
    // pattern.
    QCOMPARE(QtDialogs::fileKind(QStringLiteral("TestData (*.vnq)")), QStringLiteral("vnq"));
    QCOMPARE(QtDialogs::fileKind(QStringLiteral("PNG image (*.PNG)")), QStringLiteral("png"));
    QCOMPARE(QtDialogs::fileKind(QStringLiteral("All files")), QString());
    const QString reports = m_fixture->path(QStringLiteral("reports"));
    QVERIFY(QDir().mkpath(reports));
    QCOMPARE(QtDialogs::startFolder(QStringLiteral("PDF (*.pdf)")), QString());
    // Takes the chosen file's path and remembers its folder; week.pdf itself is never created.
    QtDialogs::rememberFolder(QStringLiteral("PDF (*.pdf)"), reports + QStringLiteral("/week.pdf"));
    QCOMPARE(QtDialogs::startFolder(QStringLiteral("PDF (*.pdf)")), reports);
    // Another kind keeps its own folder; a cancelled dialog changes nothing.
    QCOMPARE(QtDialogs::startFolder(QStringLiteral("CSV (*.csv)")), QString());
    QtDialogs::rememberFolder(QStringLiteral("PDF (*.pdf)"), QString());
    QCOMPARE(QtDialogs::startFolder(QStringLiteral("PDF (*.pdf)")), reports);

    {
        // The block destroys this window before the next is made, as between two starts of the
        // program.
        FinestraGrafica first(m_dialogs);
        QAction* hop = first.menu()->item(MenuCommand::ShowProviderHop);
        QVERIFY(!hop->isChecked());
        hop->trigger();
        QVERIFY(hop->isChecked());
    }
    FinestraGrafica second(m_dialogs);
    QVERIFY(second.menu()->item(MenuCommand::ShowProviderHop)->isChecked());
    // Switches the item off again, which also leaves the fixture's stored state as it was found.
    second.menu()->item(MenuCommand::ShowProviderHop)->trigger();
    // The second window is still alive here, so the setting must be stored when the item is
    // triggered, not when a window closes.
    FinestraGrafica third(m_dialogs);
    QVERIFY(!third.menu()->item(MenuCommand::ShowProviderHop)->isChecked());
}

void TestWindowFiles::keptFilesAreNeverWrittenOver_data()
{
    QTest::addColumn<bool>("exportCsv"); // Export CSV, or Save data
    QTest::addColumn<bool>("watches");
    for (const bool exportCsv : {false, true}) {
        for (const bool watches : {false, true}) {
            QTest::addRow("%s onto the %s", exportCsv ? "Export CSV" : "Save data",
                          watches ? "watches" : "history")
                << exportCsv << watches;
        }
    }
}

// The file dialog asked about overwriting; the kept tests and watches are refused anyway,
// named for what they are, and keep what they hold.
void TestWindowFiles::keptFilesAreNeverWrittenOver()
{
    QFETCH(bool, exportCsv);
    QFETCH(bool, watches);
    // Running a test is also what creates the history file that two of the four rows aim at.
    auto w = finishedTest(false); // kept in the history
    if (watches) {
        WatchEntry watch;
        watch.started = QDateTime::currentDateTimeUtc();
        watch.source = QStringLiteral("monitor");
        watch.summary = "{\"episodes\":[]}";
        // Creates the watches file, so there is something to read and protect in these rows.
        QVERIFY(WatchStore().begin(watch));
    }
    const QString kept = watches ? WatchStore::defaultPath() : HistoryStore::defaultPath();
    QFile before(kept);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    // The dialog answers with the kept file itself, as if the user had picked it and agreed to
    // replace it.
    m_dialogs.saveAnswers = {kept};
    if (exportCsv)
        w->menu()->item(QStringLiteral("FileExportcsv"))->trigger();
    else
        w->Button2->click();

    QCOMPARE(m_dialogs.messages.size(), 1);
    const QString refusal = QStringLiteral("%1 is the %2 file; choose another file")
                                .arg(QDir::toNativeSeparators(kept),
                                     QLatin1String(watches ? "watches" : "history"));
    // Only the part common to both commands is looked for, so one check serves Save data and
    // Export CSV alike.
    QVERIFY2(m_dialogs.messages.first().contains(refusal), qPrintable(m_dialogs.messages.first()));
    QVERIFY(!m_dialogs.details.first().startsWith(QStringLiteral("Written to")));
    QFile after(kept);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Compared byte for byte, so even rewriting the same entries in another layout would fail.
    QCOMPARE(after.readAll(), bytes);
}

QTEST_MAIN(TestWindowFiles)
#include "tst_window_files.moc"

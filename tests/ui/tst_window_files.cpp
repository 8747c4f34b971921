#include "WindowFixture.h"

#include "../storage/SpecialFiles.h"

#include "ui/RadioGroup.h"
#include "ui/ResultChart.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>

// Saving a finished test and opening it again, through the window's buttons.
class TestWindowFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void roundTrip_data();
    void roundTrip();
    void cancelTouchesNothing();
    void unreadableFileChangesNothing();
    void shortFileCompletesAtOnce();
    void namedPipeIsRefusedAtOnce();

private:
    std::unique_ptr<FinestraGrafica> finishedTest(bool remoteOnly);
    std::unique_ptr<WindowFixture> m_fixture;
    FakeDialogs m_dialogs;
};

namespace {
const QString kGateway = QString::fromLatin1(kTestGateway);
const QString kRemote = QString::fromLatin1(kTestRemote);
}

void TestWindowFiles::initTestCase()
{
    m_fixture = std::make_unique<WindowFixture>();
    QVERIFY2(WindowFixture::pingIsFake(), "the fake ping must come first on PATH");
    m_fixture->setScenario(kGateway, QStringLiteral("out PING\nreplies 3 0.7\nlosses 2\nreplies 5 1.25\n"));
    m_fixture->setScenario(kRemote, QStringLiteral("out PING\nreplies 6 30.5\nlosses 1\nreplies 3 19\n"));
}

void TestWindowFiles::init()
{
    m_dialogs = FakeDialogs();
}

std::unique_ptr<FinestraGrafica> TestWindowFiles::finishedTest(bool remoteOnly)
{
    auto w = std::make_unique<FinestraGrafica>(m_dialogs);
    w->show();
    w->Event_Opening();
    w->SelezionePing->setSelectedIndex(0);
    w->CheckRemoteOnly->setChecked(remoteOnly);
    w->Button1->click();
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
    auto saved = finishedTest(remoteOnly);
    const QString file = m_fixture->path(QStringLiteral("round-trip.vnq"));
    m_dialogs.saveAnswers = {file};
    saved->Button2->click();
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("All done")});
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
    QCOMPARE(opened.Risultato1.text(), saved->Risultato1.text().trimmed());
    QCOMPARE(opened.PingLoc.isEmpty(), remoteOnly);
    QVERIFY(opened.Grafico->isVisible());
    QCOMPARE(opened.BarraProgresso->maximum(), 100);
    QCOMPARE(m_dialogs.messages.size(), 1);
    if (!remoteOnly)
        WindowFixture::screenshot(opened, QStringLiteral("opened-file"));
}

void TestWindowFiles::cancelTouchesNothing()
{
    auto w = finishedTest(false);
    const QString title = w->Grafico->titleText();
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
    int maximumDuringMessage = -1;
    m_dialogs.onMessage = [&](const QString&) { maximumDuringMessage = w->BarraProgresso->maximum(); };
    w->Button3->click();
    m_dialogs.onMessage = nullptr;
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("Error")});
    QCOMPARE(maximumDuringMessage, 10); // the bar is not busy behind the message
    QCOMPARE(w->Grafico->titleText(), title);
    QCOMPARE(w->ElencoDati1, rows);
    QVERIFY(!w->TimerControlloTabelle->isActive());
    QCOMPARE(w->BarraProgresso->maximum(), 10); // out of its busy state again
}

void TestWindowFiles::shortFileCompletesAtOnce()
{
    m_fixture->setScenario(kRemote, QStringLiteral("replies 4 12\n"));
    auto saved = finishedTest(false);
    const QString file = m_fixture->path(QStringLiteral("short.vnq"));
    m_dialogs.saveAnswers = {file};
    saved->Button2->click();
    m_fixture->setScenario(kRemote, QStringLiteral("out PING\nreplies 6 30.5\nlosses 1\nreplies 3 19\n"));

    FinestraGrafica opened(m_dialogs);
    opened.show();
    opened.Event_Opening();
    m_dialogs.openAnswers = {file};
    opened.Button3->click();
    QVERIFY(WindowFixture::waitForCompletion(opened, 3000));
    QCOMPARE(opened.ElencoDati1.size(), 4);
    QVERIFY(opened.Grafico->titleText().endsWith(QStringLiteral("Remote: 4 (PL:0-MAX:12-MIN:12-MED:12)")));
}

void TestWindowFiles::namedPipeIsRefusedAtOnce()
{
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
        elapsed = timer.elapsed();
    }
    QVERIFY2(elapsed < SpecialFiles::kPromptMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(m_dialogs.messages,
             QStringList{QStringLiteral("Error: ") + QDir::toNativeSeparators(pipe) +
                         QStringLiteral(" is a named pipe, not a regular file")});
    QVERIFY(SpecialFiles::isNamedPipe(pipe));

    // Still the window it was: nothing opened, the event loop running, Start at hand.
    QVERIFY(!w.TimerControlloTabelle->isActive());
    QVERIFY(w.ElencoDati1.isEmpty());
    QCOMPARE(w.BarraProgresso->maximum(), maximum); // out of its busy state again
    bool ticked = false;
    QTimer::singleShot(0, &w, [&ticked] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 1000);
    QVERIFY(w.Button1->isEnabled());
    QVERIFY(QFile::remove(pipe));
}

QTEST_MAIN(TestWindowFiles)
#include "tst_window_files.moc"

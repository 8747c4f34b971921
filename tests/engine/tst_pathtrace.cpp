// The whole path from tracepath's output: captures made with iputils tracepath in a chain of
// namespaces (home router, provider access, provider core, transit, the remote host's
// network, the remote host), one with a core router that sends few time-exceeded messages,
// so that a second pass is needed; gaps kept, the home's side told apart, and the finder
// bounded by its time.

#include "engine/PathTrace.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString capture(const QString& name)
{
    QFile file(QStringLiteral(VANTREL_TEST_DATA "/tracepath/") + name + QStringLiteral(".txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const QString kGateway = QStringLiteral("192.168.77.1");
const QStringList kOwn{QStringLiteral("192.168.77.2")};

PathHop hop(int distance, const char* address, bool home = false, bool reached = false)
{
    return PathHop{distance, QString::fromLatin1(address), reached, home};
}

// A tracepath of its own, first on PATH while the guard lives: it prints the lines of each
// pass in turn (pass files 1, 2, ...) and then waits as long as asked.
class FakeTrace {
public:
    explicit FakeTrace(const QStringList& passes, int waitSeconds = 0)
        : m_path(qgetenv("PATH"))
    {
        for (int i = 0; i < passes.size(); ++i) {
            QFile pass(m_bin.filePath(QStringLiteral("pass%1").arg(i + 1)));
            if (pass.open(QIODevice::WriteOnly))
                pass.write(passes.at(i).toUtf8());
        }
        QFile tool(m_bin.filePath(QStringLiteral("tracepath")));
        if (tool.open(QIODevice::WriteOnly)) {
            tool.write(QStringLiteral("#!/bin/sh\nd=$(dirname \"$0\")\nn=$(cat \"$d/count\" 2>/dev/null || echo 0)\n"
                                      "n=$((n + 1)); echo $n >\"$d/count\"\necho \"$*\" >>\"$d/args\"\n"
                                      "[ -f \"$d/pass$n\" ] && cat \"$d/pass$n\"\nsleep %1\n")
                           .arg(waitSeconds)
                           .toUtf8());
            tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
    }
    ~FakeTrace() { qputenv("PATH", m_path); }
    QString args() const
    {
        QFile file(m_bin.filePath(QStringLiteral("args")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_bin;
    QByteArray m_path;
};

PathLookup trace(const QString& remote, int timeoutMs, QList<PathHop>* told = nullptr)
{
    PathFinder finder;
    QSignalSpy found(&finder, &PathFinder::hopFound);
    QSignalSpy done(&finder, &PathFinder::done);
    finder.start(remote, kGateway, PathFinder::kMaxHops, timeoutMs);
    if (!done.wait(timeoutMs + 5000))
        return {};
    if (told) {
        for (const QList<QVariant>& signal : found)
            told->append(signal.at(0).value<PathHop>());
    }
    return done.at(0).at(0).value<PathLookup>();
}

} // namespace

Q_DECLARE_METATYPE(PathHop)
Q_DECLARE_METATYPE(PathLookup)

class TestPathTrace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captures_data();
    void captures();
    void gapsFilledByALaterPass();
    void finderTellsEachHopOnceAndTracesGapsAgain();
    void finderIsBoundedInTime();
    void missingToolIsSaid();
    void hostNames_data();
    void hostNames();
};

void TestPathTrace::captures_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QList<PathHop>>("path");
    const QList<PathHop> chain{hop(1, "192.168.77.1", true), hop(2, "100.64.1.1"),
                               hop(3, "198.18.1.2"),         hop(4, "198.18.2.2"),
                               hop(5, "198.18.3.2"),         hop(6, "203.0.113.10", false, true)};
    QTest::newRow("clean chain") << capture(QStringLiteral("path-clean")) << chain;
    QList<PathHop> silent = chain;
    silent[2].address.clear();
    QTest::newRow("core silent: a gap") << capture(QStringLiteral("path-core-silent")) << silent;
    // Nothing is known beyond the last answer: the silent distances after it are left out.
    QTest::newRow("destination silent")
        << QStringLiteral(" 1:  192.168.77.1  0.1ms\n 2:  100.64.1.1  1.0ms\n 3:  no reply\n"
                          " 4:  no reply\n     Too many hops: pmtu 1500\n")
        << QList<PathHop>{chain[0], chain[1]};
    // An address no router can answer from is a gap, as silence is; the machine's own too.
    QTest::newRow("impossible addresses")
        << QStringLiteral(" 1:  192.168.77.1  0.1ms\n 2:  127.0.0.1  1.0ms\n 3:  192.168.77.2  1ms\n"
                          " 4:  198.18.2.2  2.0ms reached\n")
        << QList<PathHop>{chain[0], hop(2, ""), hop(3, ""), hop(4, "198.18.2.2", false, true)};
    QTest::newRow("starts late") << QStringLiteral(" 3:  198.18.1.2  0.1ms\n")
                                 << QList<PathHop>{hop(1, ""), hop(2, ""), chain[2]};
    QTest::newRow("nothing") << QString() << QList<PathHop>{};
}

void TestPathTrace::captures()
{
    QFETCH(QString, output);
    QFETCH(QList<PathHop>, path);
    QCOMPARE(pathFromTrace(parseTracepath(output), kGateway, kOwn), path);
}

void TestPathTrace::gapsFilledByALaterPass()
{
    QList<PathHop> path = pathFromTrace(parseTracepath(capture(QStringLiteral("path-core-silent"))),
                                        kGateway, kOwn);
    const QList<PathHop> second =
        pathFromTrace(parseTracepath(capture(QStringLiteral("path-clean"))), kGateway, kOwn);
    QCOMPARE(fillGaps(path, second), (QList<PathHop>{hop(3, "198.18.1.2")}));
    QCOMPARE(path, second);
    // A known hop keeps its address.
    QList<PathHop> changed = second;
    changed[1].address = QStringLiteral("100.64.9.9");
    QCOMPARE(fillGaps(path, changed), QList<PathHop>());
    QCOMPARE(path, second);
}

void TestPathTrace::finderTellsEachHopOnceAndTracesGapsAgain()
{
    FakeTrace fake({capture(QStringLiteral("path-core-silent")), capture(QStringLiteral("path-clean"))});
    QList<PathHop> told;
    const PathLookup lookup = trace(QStringLiteral("203.0.113.10"), 10000, &told);
    QCOMPARE(lookup.problem, QString());
    QCOMPARE(lookup.hops,
             pathFromTrace(parseTracepath(capture(QStringLiteral("path-clean"))), kGateway, kOwn));
    // Five hops from the first pass, the core from the second; each once.
    QCOMPARE(told.size(), 6);
    QCOMPARE(told.last(), hop(3, "198.18.1.2"));
    // Bounded in hops, and the host never read as an option.
    QCOMPARE(fake.args(), QStringLiteral("-n -m 20 -- 203.0.113.10\n-n -m 20 -- 203.0.113.10\n"));
}

void TestPathTrace::finderIsBoundedInTime()
{
    // Two hops, then a tool that waits for ever: the hops it gave count, the gap stays.
    FakeTrace fake({QStringLiteral(" 1:  192.168.77.1  0.1ms\n 2:  no reply\n 3:  198.18.1.2  1ms\n 4:  no reply\n")},
                   60);
    QElapsedTimer clock;
    clock.start();
    const PathLookup lookup = trace(QStringLiteral("203.0.113.10"), 1500);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(lookup.hops, (QList<PathHop>{hop(1, "192.168.77.1", true), hop(2, ""), hop(3, "198.18.1.2")}));
    QCOMPARE(lookup.problem, QString());
}

void TestPathTrace::missingToolIsSaid()
{
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    const PathLookup lookup = trace(QStringLiteral("203.0.113.10"), 2000);
    qputenv("PATH", path);
    QVERIFY(lookup.hops.isEmpty());
    QCOMPARE(lookup.problem, QStringLiteral("tracepath is not installed (Debian package iputils-tracepath)"));
}

void TestPathTrace::hostNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "core-1.provider.example" << "core-1.provider.example";
    QTest::newRow("controls") << "evil\x1b[2Jname" << "";
    QTest::newRow("spaces") << "a b" << "";
    QTest::newRow("bidirectional") << QStringLiteral("abc\u202Egpj") << "";
    QTest::newRow("too long") << QString(254, u'a') << "";
    QTest::newRow("empty") << "" << "";
}

void TestPathTrace::hostNames()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(plainHostName(text), name);
}

QTEST_GUILESS_MAIN(TestPathTrace)
#include "tst_pathtrace.moc"

// vantrel-cli load where it must not start: no server configured, a server that does not
// answer. One message on standard error, exit status 1, and no ping started.

#include "../cli/CliProcess.h"
#include "../support/FakeTools.h"
#include "../support/LoadServer.h"

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestLoadCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(FakeTools::fakeToolsFirst()); }

    void refusesToStart_data()
    {
        QTest::addColumn<QString>("settings"); // vantrel.conf; empty for none
        QTest::addColumn<QString>("message");  // a part of it

        QTest::newRow("no configuration") << "" << "needs a server";
        QTest::newRow("no server set") << "[load]\nmax_megabytes=50\n" << "  config_url=https://";
        QTest::newRow("file address") << "[load]\nconfig_url=file:///etc/passwd\n"
                                      << "not an http or https address";
        QTest::newRow("phase typo") << "[load]\nconfig_url=http://127.0.0.1:1/nq\nidle_seconds=ten\n"
                                    << "load/idle_seconds";
        // A loopback port where nothing listens: the configuration cannot be read.
        QTest::newRow("server not answering") << "[load]\nconfig_url=http://127.0.0.1:%1/nq\n"
                                              << "configuration could not be read";
    }

    void refusesToStart()
    {
        QFETCH(QString, settings);
        QFETCH(QString, message);
        if (settings.contains(u'%')) {
            // A port just given up by a listener: nothing listens there now.
            QTcpServer listener;
            QVERIFY(listener.listen(QHostAddress::LocalHost));
            settings = settings.arg(listener.serverPort());
        }
        const QString folder = m_tools.path(QStringLiteral("config/Vantrel"));
        QDir(folder).removeRecursively();
        if (!settings.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + QStringLiteral("/vantrel.conf"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings.toUtf8());
        }
        m_tools.clearCalls();

        const CliResult run = runCliProcess({"load"});
        QVERIFY2(run.finished, describe(run));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(message), describe(run));
        // One message: the prefix appears once.
        QCOMPARE(run.err.count(QStringLiteral("vantrel-cli: ")), 1);
        QCOMPARE(m_tools.calls(QLatin1String(kFakeRemote)), QStringList());
        QCOMPARE(m_tools.calls(QLatin1String(kFakeGateway)), QStringList());
    }

    // Ctrl+C while the server's configuration is read: nothing was measured, so nothing is
    // reported, and the exit status is the signal's.
    void stopsWhileTheConfigurationIsRead()
    {
        loadserver::SilentServer silent;
        QVERIFY(silent.port() > 0);
        writeSettings(
            QStringLiteral("[load]\nconfig_url=%1\n").arg(silent.url(QStringLiteral("/nq"))));
        QProcess cli;
        cli.start(QStringLiteral(VANTREL_CLI), {"load"});
        QVERIFY(cli.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasCaller(), kCliTimeoutMs);
        ::kill(pid_t(cli.processId()), SIGINT);
        QVERIFY(cli.waitForFinished(kCliTimeoutMs));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(cli.exitCode(), 128 + SIGINT);
        QCOMPARE(out, QString());
        QVERIFY2(err.contains(QStringLiteral("interrupted before the test began")),
                 qPrintable(err));
        QCOMPARE(m_tools.calls(QLatin1String(kFakeRemote)), QStringList());
    }

    // A download address that never answers and an upload address that refuses every POST:
    // neither phase loaded the line, so there is no grade, the report says why, exit 1.
    void noPhaseLoadedTheLine()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const int port = loadserver::freePort();
        QProcess server;
        const QString problem = loadserver::startOnLoopback(server, root.path(), port);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        loadserver::SilentServer silent;
        QVERIFY(silent.port() > 0);
        const QString document =
            QStringLiteral("{\"version\": 1, \"urls\": {\"large_https_download_url\": \"%1\", "
                           "\"https_upload_url\": \"http://127.0.0.1:%2/refuse\", "
                           "\"small_https_download_url\": \"http://127.0.0.1:%2/small\"}}\n")
                .arg(silent.url(QStringLiteral("/large")))
                .arg(port);
        QVERIFY(
            loadserver::writeText(root.filePath(QStringLiteral("www/.well-known/nq")), document));
        writeSettings(QStringLiteral("[load]\nconfig_url=http://127.0.0.1:%1/.well-known/nq\n"
                                     "idle_seconds=1\ndownload_seconds=1.5\nupload_seconds=3\n")
                          .arg(port));
        QString paced;
        for (int i = 0; i < 60; ++i)
            paced += QStringLiteral("replies 1 5.0\nsleep 0.2\n");
        m_tools.setScenario(QLatin1String(kFakeGateway), paced);
        m_tools.setScenario(QLatin1String(kFakeRemote), paced);

        const CliResult run = runCliProcess({"load"});
        server.kill();
        server.waitForFinished();
        QVERIFY2(run.finished, describe(run));
        QCOMPARE(run.exitCode, 1);
        for (const char* line :
             {"Download: 0 kbit/s, 0 kB, ", " connections, not loaded\n", "Upload: failed\n",
              "Grade: none (no phase loaded the line)\n", "The download did not load the line",
              "The upload failed: the server failed every transfer"}) {
            QVERIFY2(run.out.contains(QLatin1String(line)), describe(run));
        }
        QVERIFY2(!run.out.contains(QStringLiteral("not saturated")), describe(run));
    }

private:
    void writeSettings(const QString& settings)
    {
        const QString folder = m_tools.path(QStringLiteral("config/Vantrel"));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/vantrel.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings.toUtf8());
    }

    FakeTools m_tools;
};

QTEST_GUILESS_MAIN(TestLoadCli)
#include "tst_load_cli.moc"

// vantrel-cli load where it must not start: no server configured, a server that does not
// answer. One message on standard error, exit status 1, and no ping started.

#include "../cli/CliProcess.h"
#include "../support/FakeTools.h"

#include <QDir>
#include <QTcpServer>
#include <QTest>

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

private:
    FakeTools m_tools;
};

QTEST_GUILESS_MAIN(TestLoadCli)
#include "tst_load_cli.moc"

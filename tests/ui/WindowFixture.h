#pragma once

// Shared by the window tests: answered dialogs, a fake routing tool and a fake ping first
// on PATH, and a private configuration folder. Nothing here reaches the network.

#include "ui/Dialogs.h"
#include "ui/FinestraGrafica.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

class FakeDialogs : public Dialogs {
public:
    QStringList messages;
    QStringList details; // each message's informative text, empty when it has none
    QStringList questions;
    QStringList actions;
    QList<bool> confirmAnswers; // none left: the action is chosen
    QStringList openAnswers;
    QStringList saveAnswers;
    QList<UpdateAnswer> alertAnswers;
    QList<UpdateAlert> alerts;
    QStringList filters;
    QStringList defaultNames;
    // Runs while a message box would be showing.
    std::function<void(const QString&)> onMessage;

    void message(QWidget*, const QString& text, const QString& detail = {}) override
    {
        messages.append(text);
        details.append(detail);
        if (onMessage)
            onMessage(text);
    }
    bool confirm(QWidget*, const QString& question, const QString& action) override
    {
        questions.append(question);
        actions.append(action);
        return confirmAnswers.isEmpty() || confirmAnswers.takeFirst();
    }
    QString openFile(QWidget*, const QString& filter) override
    {
        filters.append(filter);
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    QString saveFile(QWidget*, const QString& filter, const QString& defaultName) override
    {
        filters.append(filter);
        defaultNames.append(defaultName);
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    UpdateAnswer updateAlert(QWidget*, const UpdateAlert& alert) override
    {
        alerts.append(alert);
        return alertAnswers.isEmpty() ? UpdateAnswer::Other : alertAnswers.takeFirst();
    }
    QStringList serverAnswers; // none left: cancelled
    int serverQuestions = 0;
    QString askLoadServer(QWidget*) override
    {
        ++serverQuestions;
        return serverAnswers.isEmpty() ? QString() : serverAnswers.takeFirst();
    }
};

// The gateway the fake routing tool reports, from a captured "ip route" line.
inline constexpr char kTestGateway[] = "192.0.2.1";
inline constexpr char kTestRemote[] = "www.google.com";

class WindowFixture {
public:
    WindowFixture()
    {
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        m_ping = m_dir.filePath(QStringLiteral("ping"));
        m_config = m_dir.filePath(QStringLiteral("config"));
        QDir().mkpath(m_ping);
        QDir().mkpath(m_config);
        qputenv("PATH", QByteArray(VANTREL_TEST_SUPPORT ":") + qgetenv("PATH"));
        qputenv("FAKEPING_DIR", m_ping.toLocal8Bit());
        qputenv("FAKEIP_DIR", m_dir.path().toLocal8Bit());
        // No configuration: the version check makes no connection at all.
        qputenv("XDG_CONFIG_HOME", m_config.toLocal8Bit());
        // Never /etc/xdg: the fixture's own system folder.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("system"))));
        // Tests that run tests keep them in a history of their own, never the user's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        // And what the window remembers: its own too.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("state"))));
        setRoute(QStringLiteral("default via %1 dev eth0 \n").arg(QLatin1String(kTestGateway)));
        setProviderHop(false);
    }

    // Whether tests look for the provider's first hop (the fake tracepath prints
    // ping/tracepath.txt). Off unless a test asks: the tests of two sides stay as they were.
    // Set in the system's configuration folder, so a test's own vantrel.conf keeps it.
    void setProviderHop(bool on)
    {
        m_providerHop = on;
        writeSystemConfig();
    }
    // Whether tests trace the whole path and ping every hop: off unless a test asks, so the
    // tests of two or three sides stay as they were.
    void setPath(bool on)
    {
        m_path = on;
        writeSystemConfig();
    }
    void writeSystemConfig()
    {
        const QString file = m_dir.filePath(QStringLiteral("system/Vantrel/vantrel.conf"));
        QDir().mkpath(QFileInfo(file).path());
        write(file, QStringLiteral("[provider]\nhop=%1\n[path]\nhops=%2\n")
                        .arg(m_providerHop ? "true" : "false", m_path ? "true" : "false"));
    }
    void setTrace(const QString& text)
    {
        write(QDir(m_ping).filePath(QStringLiteral("tracepath.txt")), text);
    }

    // Refuses to go on unless the ping on PATH is the fake one.
    static bool pingIsFake()
    {
        return QStandardPaths::findExecutable(QStringLiteral("ping")) ==
               QDir(QStringLiteral(VANTREL_TEST_SUPPORT)).filePath(QStringLiteral("ping"));
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    void setRoute(const QString& text) { write(m_dir.filePath(QStringLiteral("route.txt")), text); }

    void setScenario(const QString& target, const QString& scenario)
    {
        write(QDir(m_ping).filePath(target + QStringLiteral(".scenario")), scenario);
    }

    // The argument lists the fake ping was called with for target, one per call.
    QStringList calls(const QString& target) const
    {
        QFile f(QDir(m_ping).filePath(target + QStringLiteral(".args")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QList<qint64> pids(const QString& target) const
    {
        QFile f(QDir(m_ping).filePath(target + QStringLiteral(".pid")));
        QList<qint64> result;
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    result.append(line.toLongLong());
        }
        return result;
    }

    void clearCalls()
    {
        for (const QString& f :
             QDir(m_ping).entryList({QStringLiteral("*.args"), QStringLiteral("*.pid")}))
            QFile::remove(QDir(m_ping).filePath(f));
    }

    static bool processAlive(qint64 pid)
    {
        return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
    }

    static void write(const QString& file, const QString& text)
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(file));
        f.write(text.toUtf8());
    }

    // Waits for a test (or an opened file) to be shown.
    static bool waitForCompletion(FinestraGrafica& w, int timeoutMs = 15000)
    {
        QSignalSpy spy(&w, &FinestraGrafica::testCompleted);
        return spy.wait(timeoutMs);
    }

    static void screenshot(QWidget& w, const QString& name)
    {
        QDir().mkpath(QStringLiteral(VANTREL_SCREENSHOTS));
        w.grab().save(QStringLiteral(VANTREL_SCREENSHOTS "/") + name + QStringLiteral(".png"));
    }

private:
    QTemporaryDir m_dir;
    QString m_ping;
    bool m_providerHop = false;
    bool m_path = false;
    QString m_config;
};

#pragma once

// The fake ping, ip and tracepath of tests/support first on PATH, their scenario folder, and a
// private configuration folder. Nothing here reaches the network; a test refuses to run
// anything until fakeToolsFirst() holds.

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

inline constexpr char kFakeGateway[] = "192.0.2.1";
inline constexpr char kFakeRemote[] = "www.google.com";

class FakeTools {
public:
    FakeTools()
    {
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        m_ping = m_dir.filePath(QStringLiteral("ping"));
        m_config = m_dir.filePath(QStringLiteral("config"));
        QDir().mkpath(m_ping);
        QDir().mkpath(m_config);
        qputenv("PATH", QByteArray(VANTREL_TEST_SUPPORT ":") + qgetenv("PATH"));
        qputenv("FAKEPING_DIR", QFile::encodeName(m_ping));
        qputenv("FAKEIP_DIR", QFile::encodeName(m_dir.path()));
        // No configuration: the default key of test data files, no support server.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("system"))));
        // A private history: a test that runs a test records it, never in the user's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        // And what the window remembers: its own too.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("state"))));
        setRoute(QStringLiteral("default via %1 dev eth0 \n").arg(QLatin1String(kFakeGateway)));
        setProviderHop(false);
    }

    // Whether tests look for the provider's first hop. Off unless a test asks: the tests of
    // two sides stay as they were. Set in the system's configuration folder, so a test's
    // own vantrel.conf keeps the choice.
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

    // Every tool a test may start resolves to the fakes.
    static bool fakeToolsFirst()
    {
        const QDir support(QStringLiteral(VANTREL_TEST_SUPPORT));
        for (const char* tool : {"ping", "ip", "tracepath"}) {
            const QString name = QString::fromLatin1(tool);
            if (QStandardPaths::findExecutable(name) != support.filePath(name))
                return false;
        }
        return true;
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Where tests run here keep their history.
    QString historyPath() const
    {
        return m_dir.filePath(QStringLiteral("data/Vantrel/history.db"));
    }

    void setRoute(const QString& text) { write(m_dir.filePath(QStringLiteral("route.txt")), text); }
    void removeRoute() { QFile::remove(m_dir.filePath(QStringLiteral("route.txt"))); }

    // What the fake tracepath prints (lines, "sleep S", "hang"); the default is a route on
    // which no hop beyond the router answers.
    void setTrace(const QString& text)
    {
        write(QDir(m_ping).filePath(QStringLiteral("tracepath.txt")), text);
    }

    void setScenario(const QString& target, const QString& scenario)
    {
        write(QDir(m_ping).filePath(target + QStringLiteral(".scenario")), scenario);
    }

    QStringList calls(const QString& target) const
    {
        QFile f(QDir(m_ping).filePath(target + QStringLiteral(".args")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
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
        const QDir ping(m_ping);
        for (const QString& f : ping.entryList({QStringLiteral("*.args"), QStringLiteral("*.pid")}))
            QFile::remove(ping.filePath(f));
    }

    static bool processAlive(qint64 pid)
    {
        // A zombie still has its /proc entry; only a running child counts.
        QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        const QByteArray stat = status.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        return close < 0 || stat.mid(close + 2, 1) != "Z";
    }

    static void write(const QString& file, const QString& text)
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(file));
        f.write(text.toUtf8());
    }

private:
    QTemporaryDir m_dir;
    QString m_ping;
    bool m_providerHop = false;
    bool m_path = false;
    QString m_config;
};

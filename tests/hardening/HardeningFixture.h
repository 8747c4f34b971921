#pragma once

// The window fixture with the fault tests' wrappers of the fake tools first on PATH: they
// can play any bytes and hang in ways the shared fakes cannot, and hand over to those
// fakes for everything else. Nothing here reaches the network.

#include "WindowFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

class HardeningFixture : public WindowFixture {
public:
    HardeningFixture()
    {
        qputenv("VANTREL_SHARED_SUPPORT", VANTREL_TEST_SUPPORT);
        qputenv("PATH", QByteArray(VANTREL_HARDENING_SUPPORT ":") + qgetenv("PATH"));
    }

    // Refuses to go on unless the ping and ip on PATH are the wrappers of the fakes.
    static bool toolsAreFake()
    {
        const QDir support(QStringLiteral(VANTREL_HARDENING_SUPPORT));
        return QStandardPaths::findExecutable(QStringLiteral("ping")) == support.filePath(QStringLiteral("ping"))
               && QStandardPaths::findExecutable(QStringLiteral("ip")) == support.filePath(QStringLiteral("ip"));
    }

    // Bytes the fake ping for target prints as they are, before its scenario.
    void setOutputBytes(const QString& target, const QByteArray& bytes) const
    {
        writeBytes(path(QStringLiteral("ping/") + target + QStringLiteral(".bytes")), bytes);
    }
    void setErrorBytes(const QString& target, const QByteArray& bytes) const
    {
        writeBytes(path(QStringLiteral("ping/") + target + QStringLiteral(".errbytes")), bytes);
    }
    void clearBytes(const QString& target) const
    {
        QFile::remove(path(QStringLiteral("ping/") + target + QStringLiteral(".bytes")));
        QFile::remove(path(QStringLiteral("ping/") + target + QStringLiteral(".errbytes")));
    }

    static void writeBytes(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file));
    }
};

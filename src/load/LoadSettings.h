#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// The settings of the test under load, from vantrel.conf (section [load]).
struct LoadSettings {
    static constexpr qint64 kDefaultMaxMegabytes = 500;
    static constexpr double kDefaultIdleSeconds = 10;
    static constexpr double kDefaultDownloadSeconds = 15;
    static constexpr double kDefaultUploadSeconds = 15;

    QString configUrl; // the server's configuration document; no default on purpose
    qint64 maxMegabytes = kDefaultMaxMegabytes;
    int idleMs = int(kDefaultIdleSeconds * 1000);
    int downloadMs = int(kDefaultDownloadSeconds * 1000);
    int uploadMs = int(kDefaultUploadSeconds * 1000);
    // Why the settings cannot be used, in one message for the user; empty when they can.
    QString problem;

    qint64 budgetBytes() const { return maxMegabytes * 1000 * 1000; }
    int totalMs() const { return idleMs + downloadMs + uploadMs; }

    // Reads the settings through value (by default the configuration file).
    static LoadSettings read(const std::function<QVariant(const QString&)>& value = {});
    // The message shown when no server is configured.
    static QString noServerMessage();
};

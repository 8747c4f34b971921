#pragma once

#include "core/Settings.h"

#include <QString>

// The settings of the test under load, from vantrel.conf (section [load]).
struct LoadSettings {
    QString configUrl; // the server's configuration document; no default on purpose
    qint64 maxMegabytes = qint64(Settings::defaultNumber(Settings::Id::LoadMaxMegabytes));
    int idleMs = int(Settings::defaultNumber(Settings::Id::LoadIdleSeconds) * 1000);
    int downloadMs = int(Settings::defaultNumber(Settings::Id::LoadDownloadSeconds) * 1000);
    int uploadMs = int(Settings::defaultNumber(Settings::Id::LoadUploadSeconds) * 1000);
    // Why the settings cannot be used, in one message for the user; empty when they can.
    QString problem;

    qint64 budgetBytes() const { return maxMegabytes * 1000 * 1000; }
    int totalMs() const { return idleMs + downloadMs + uploadMs; }

    // Reads the settings through value (by default the configuration file).
    static LoadSettings read(const Settings::Source& value = {});
    // The message shown when no server is configured.
    static QString noServerMessage();
};

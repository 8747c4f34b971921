#pragma once

#include "core/Settings.h"
#include "load/CurlFetch.h"

#include <QObject>
#include <QString>

// The settings of the test under load, from vantrel.conf (section [load]); the server's
// address may also come from the user's state file, where the window keeps what was entered.
struct LoadSettings {
    QString configUrl; // the server's configuration document; no default on purpose
    qint64 maxMegabytes = qint64(Settings::defaultNumber(Settings::Id::LoadMaxMegabytes));
    int idleMs = int(Settings::defaultNumber(Settings::Id::LoadIdleSeconds) * 1000);
    int downloadMs = int(Settings::defaultNumber(Settings::Id::LoadDownloadSeconds) * 1000);
    int uploadMs = int(Settings::defaultNumber(Settings::Id::LoadUploadSeconds) * 1000);
    QString caFile; // certificates to trust instead of the system's; empty: the system's
    // Why the settings cannot be used, in one message for the user; empty when they can.
    QString problem;
    bool noServer = false; // the problem is that no server is set at all

    qint64 budgetBytes() const { return maxMegabytes * 1000 * 1000; }
    int totalMs() const { return idleMs + downloadMs + uploadMs; }

    // Reads the settings through value (by default the configuration file).
    static LoadSettings read(const Settings::Source& value = {});
    // The settings the test would run with if address were its server: vantrel.conf's
    // limits and certificates, the address in place of config_url and of the one kept.
    static LoadSettings readFor(const QString& address, const Settings::Source& value = {});
    // When a fetch's error says a certificate was the trouble, a sentence naming ca_file
    // (and the file it names); empty otherwise.
    QString certificateAdvice(const QString& error) const;
    // The message shown when no server is configured, naming the user's vantrel.conf.
    static QString noServerMessage();
};

// Whether settings name a server the test under load can use: its configuration document is
// fetched and read exactly as the test fetches it (the same certificates), and checked() says
// what came of it in a sentence for the user.
class ServerCheck : public QObject {
    Q_OBJECT
public:
    explicit ServerCheck(QObject* parent = nullptr);
    // A problem of the settings is what checked() says, without a fetch.
    void check(const LoadSettings& settings);
    // Why the text is no address to try; empty when it is one.
    static QString addressProblem(const QString& address);

Q_SIGNALS:
    void checked(bool usable, const QString& text);

private:
    CurlFetch m_fetch;
    LoadSettings m_settings;
};

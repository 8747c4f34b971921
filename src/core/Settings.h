#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <span>

// Every setting of vantrel.conf in one table: its key, how it is read, its default and what it
// means. Every layer reads its settings through here, so a key and its default are written
// once; Config::value stays the plain INI reader underneath.
namespace Settings {

enum class Id {
    SupportHost,
    SupportPort,
    SupportDatabase,
    SupportUser,
    SupportPassword,
    SupportSslMode,
    FilesKey,
    LoadConfigUrl,
    LoadMaxMegabytes,
    LoadIdleSeconds,
    LoadDownloadSeconds,
    LoadUploadSeconds,
    HistoryKeep,
    ProviderHop,
    LoadCaFile,
    PathHops,
    PathNamesOnline,
};

// How a value is read, and what an absent or bad one gives.
enum class Kind {
    Text,         // as written; absent gives the default
    NonEmptyText, // as written; absent or empty gives the default
    Base64,       // decoded; absent or not valid base64 gives empty
    Flag,         // absent gives the default; empty, "0" and "false" (any case) are false
    WholeNumber,  // a whole number from minimum; anything else gives the default
    Number,       // minimum to maximum; absent or blank gives the default, anything else is bad
};

struct Setting {
    Id id;
    const char* key;
    Kind kind;
    const char* defaultValue; // what an absent key reads as
    const char* defaultNote;  // the default as the README states it; null: the value itself
    double minimum;           // numbers only
    double maximum;
    const char* meaning;
};

std::span<const Setting> all();
const Setting& setting(Id id);
QString key(Id id);
// The default as the README's configuration table states it.
QString documentedDefault(const Setting& setting);

// Where values come from; empty: vantrel.conf through Config::value.
using Source = std::function<QVariant(const QString& key)>;

QString text(Id id, const Source& source = {});
QByteArray decoded(Id id, const Source& source = {});
bool flag(Id id, const Source& source = {});
int wholeNumber(Id id, const Source& source = {});
// None when the value is there but bad: the caller says so rather than guess.
std::optional<double> number(Id id, const Source& source = {});
double defaultNumber(Id id);

} // namespace Settings

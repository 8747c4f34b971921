#include "core/Settings.h"

#include "core/Config.h"

#include <QtGlobal>

#include <climits>
#include <cmath>

namespace Settings {

namespace {

// A phase of more than ten minutes is a typing error, not a test.
constexpr double kMaxPhaseSeconds = 600;

constexpr Setting kSettings[] = {
    {Id::SupportHost, "support/host", Kind::Base64, "", "empty: no connection is ever attempted", 0,
     0, "support database (PostgreSQL) server for the version check, base64-encoded"},
    {Id::SupportPort, "support/port", Kind::Base64, "", "empty: libpq's default", 0, 0,
     "support database port, base64-encoded"},
    {Id::SupportDatabase, "support/database", Kind::Base64, "", "empty: libpq's default", 0, 0,
     "support database name, base64-encoded"},
    {Id::SupportUser, "support/user", Kind::Base64, "", "empty: libpq's default", 0, 0,
     "support database user, base64-encoded"},
    {Id::SupportPassword, "support/password", Kind::Base64, "", "empty: libpq's default", 0, 0,
     "support database password, base64-encoded"},
    {Id::SupportSslMode, "support/sslmode", Kind::Text, "prefer", nullptr, 0, 0,
     "libpq sslmode of the support database connection"},
    // Every build must read every saved file, so this default stays as it always was. An
    // empty key would leave files unencrypted, so an empty setting counts as none.
    {Id::FilesKey, "files/key", Kind::NonEmptyText, "lumacorvi261",
     "the key every earlier build used, so old files stay readable", 0, 0,
     "key of test data files and of the history"},
    // No default server on purpose: loading a server needs its operator's consent.
    {Id::LoadConfigUrl, "load/config_url", Kind::Text, "",
     "none: the test under load does not start", 0, 0,
     "the test under load's server: the address of its configuration document, http or https "
     "(see Test under load)"},
    {Id::LoadMaxMegabytes, "load/max_megabytes", Kind::Number, "500", nullptr, 1, 1e6,
     "data budget of one test under load, in megabytes (10^6 bytes), 1 to 1000000"},
    {Id::LoadIdleSeconds, "load/idle_seconds", Kind::Number, "10", nullptr, 1, kMaxPhaseSeconds,
     "length of the test under load's idle phase (1 to 600 seconds)"},
    {Id::LoadDownloadSeconds, "load/download_seconds", Kind::Number, "15", nullptr, 1,
     kMaxPhaseSeconds, "length of the test under load's download phase (1 to 600 seconds)"},
    {Id::LoadUploadSeconds, "load/upload_seconds", Kind::Number, "15", nullptr, 1, kMaxPhaseSeconds,
     "length of the test under load's upload phase (1 to 600 seconds)"},
    {Id::HistoryKeep, "history/keep", Kind::WholeNumber, "1000", nullptr, 1, INT_MAX,
     "how many tests the history keeps, the oldest removed first (a whole number from 1)"},
    {Id::ProviderHop, "provider/hop", Kind::Flag, "true", nullptr, 0, 0,
     "whether a test looks for the provider's first hop and pings it (false turns it off)"},
    {Id::LoadCaFile, "load/ca_file", Kind::Text, "", "empty: the system's certificates", 0, 0,
     "a file of PEM certificates that the test under load trusts for an https server instead "
     "of the system's (a private server's own authority)"},
    {Id::PathHops, "path/hops", Kind::Flag, "true", nullptr, 0, 0,
     "whether a test finds every router on the path to the remote host with tracepath and "
     "pings each (false turns it off)"},
    {Id::PathNamesOnline, "path/names_online", Kind::Flag, "false", nullptr, 0, 0,
     "whether the names of the path's routers may be asked of every source the system's "
     "resolver uses, the Internet's name servers among them (false: only local sources such as "
     "/etc/hosts)"},
};

// setting() finds an entry by its place in the table.
constexpr bool inIdOrder()
{
    int place = 0;
    for (const Setting& s : kSettings) {
        if (int(s.id) != place++)
            return false;
    }
    return place == int(Id::PathNamesOnline) + 1;
}
static_assert(inIdOrder(), "one entry per Id, in the order of Id");

QVariant read(Id id, const Source& source)
{
    const QString name = key(id);
    const QVariant value = source ? source(name) : Config::value(name);
    // The ini format reads an unquoted comma as a list ("1,000" is "1" and "000"), which
    // reads as no text at all and so as the default; the text as written is what counts.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value;
}

const Setting& expect(Id id, Kind kind)
{
    const Setting& s = setting(id);
    Q_ASSERT(s.kind == kind || (kind == Kind::Text && s.kind == Kind::NonEmptyText));
    Q_UNUSED(kind);
    return s;
}

} // namespace

std::span<const Setting> all()
{
    return kSettings;
}

const Setting& setting(Id id)
{
    return kSettings[int(id)];
}

QString key(Id id)
{
    return QLatin1String(setting(id).key);
}

QString documentedDefault(const Setting& setting)
{
    if (setting.defaultNote)
        return QString::fromLatin1(setting.defaultNote);
    return QLatin1Char('`') + QLatin1String(setting.defaultValue) + QLatin1Char('`');
}

QString text(Id id, const Source& source)
{
    const Setting& s = expect(id, Kind::Text);
    const QVariant value = read(id, source);
    if (!value.isValid())
        return QString::fromLatin1(s.defaultValue);
    const QString written = value.toString();
    if (s.kind == Kind::NonEmptyText && written.isEmpty())
        return QString::fromLatin1(s.defaultValue);
    return written;
}

QByteArray decoded(Id id, const Source& source)
{
    expect(id, Kind::Base64);
    const QByteArray stored = read(id, source).toString().toLatin1();
    auto bytes = QByteArray::fromBase64Encoding(stored, QByteArray::AbortOnBase64DecodingErrors);
    return bytes ? *bytes : QByteArray();
}

bool flag(Id id, const Source& source)
{
    const Setting& s = expect(id, Kind::Flag);
    const QVariant value = read(id, source);
    return value.isValid() ? value.toBool() : qstrcmp(s.defaultValue, "true") == 0;
}

int wholeNumber(Id id, const Source& source)
{
    const Setting& s = expect(id, Kind::WholeNumber);
    bool ok = false;
    const int number = read(id, source).toString().trimmed().toInt(&ok);
    return ok && number >= s.minimum ? number : int(defaultNumber(id));
}

std::optional<double> number(Id id, const Source& source)
{
    const Setting& s = expect(id, Kind::Number);
    const QVariant value = read(id, source);
    if (!value.isValid() || value.toString().trimmed().isEmpty())
        return defaultNumber(id);
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < s.minimum || number > s.maximum)
        return std::nullopt;
    return number;
}

double defaultNumber(Id id)
{
    return QByteArray(setting(id).defaultValue).toDouble();
}

} // namespace Settings

#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using Settings::Id;
Q_DECLARE_METATYPE(Settings::Id)

namespace {

struct ReadmeRow {
    QString meaning;
    QString defaultText;
};

// The rows of the table under "## Configuration" in the README, by key.
QMap<QString, ReadmeRow> readmeTable(QString* error)
{
    QFile file(QStringLiteral(VANTREL_README));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const qsizetype heading = lines.indexOf(QStringLiteral("## Configuration"));
    if (heading < 0) {
        *error = QStringLiteral("no Configuration section");
        return {};
    }
    QMap<QString, ReadmeRow> rows;
    bool inTable = false;
    static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    for (qsizetype i = heading + 1; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (!line.startsWith(QLatin1Char('|'))) {
            if (inTable)
                break;
            continue;
        }
        inTable = true;
        const QStringList cells = line.mid(1, line.size() - 2).split(QLatin1Char('|'));
        if (cells.size() != 3) {
            *error = QStringLiteral("not three cells: ") + line;
            return {};
        }
        const QString keyCell = cells.at(0).trimmed();
        if (keyCell == QLatin1String("Key") || keyCell.startsWith(QLatin1Char('-')))
            continue;
        const QRegularExpressionMatch key = code.match(keyCell);
        if (!key.hasMatch() || key.capturedLength(0) != keyCell.size()) {
            *error = QStringLiteral("not one key in backquotes: ") + keyCell;
            return {};
        }
        if (rows.contains(key.captured(1))) {
            *error = QStringLiteral("twice: ") + keyCell;
            return {};
        }
        rows.insert(key.captured(1), {cells.at(1).trimmed(), cells.at(2).trimmed()});
    }
    return rows;
}

// The value a setting reads as, as its accessor gives it; invalid for a refused number.
QVariant readValue(Id id)
{
    switch (Settings::setting(id).kind) {
    case Settings::Kind::Text:
    case Settings::Kind::NonEmptyText:
        return Settings::text(id);
    case Settings::Kind::Base64:
        return Settings::decoded(id);
    case Settings::Kind::Flag:
        return Settings::flag(id);
    case Settings::Kind::WholeNumber:
        return Settings::wholeNumber(id);
    case Settings::Kind::Number: {
        const std::optional<double> number = Settings::number(id);
        return number ? QVariant(*number) : QVariant();
    }
    }
    return {};
}

} // namespace

// Every vantrel.conf setting: the table is whole, the README's table agrees with it, and each
// setting reads a default, a good value and bad ones the way the program always has.
class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void tableIsWhole();
    void readmeAgrees();
    void reads_data();
    void reads();
    void sourceReplacesTheFile();

private:
    bool writeConf(const QString& path, const QByteArray& conf);

    QTemporaryDir m_config;
    int m_written = 0;
};

void TestSettings::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("user"))));
    // No system-wide file of this machine may answer for a key the test leaves unset.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_config.filePath(QStringLiteral("system"))));
    QVERIFY(QDir().mkpath(m_config.filePath(QStringLiteral("user/Vantrel"))));
}

// Qt keeps a file it has read while its size and time stay, and one row may write a file of
// the same size as the last within the same millisecond: each gets a time of its own.
bool TestSettings::writeConf(const QString& path, const QByteArray& conf)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(conf) != conf.size())
        return false;
    return file.flush() && file.setFileTime(QDateTime::currentDateTime().addSecs(++m_written),
                                            QFileDevice::FileModificationTime);
}

void TestSettings::tableIsWhole()
{
    QSet<QString> keys;
    int place = 0;
    for (const Settings::Setting& s : Settings::all()) {
        QCOMPARE(int(s.id), place++);
        QCOMPARE(&Settings::setting(s.id), &s);
        const QString key = QLatin1String(s.key);
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z]+/[a-z_]+$")).match(key).hasMatch(),
                 s.key);
        QVERIFY2(!keys.contains(key), s.key);
        keys.insert(key);
        QVERIFY2(qstrlen(s.meaning) > 0, s.key);
        QVERIFY2(s.defaultNote || qstrlen(s.defaultValue) > 0, s.key);
        if (s.kind == Settings::Kind::Number || s.kind == Settings::Kind::WholeNumber) {
            bool ok = false;
            const double value = QByteArray(s.defaultValue).toDouble(&ok);
            QVERIFY2(ok && value >= s.minimum && value <= s.maximum, s.key);
        }
        if (s.kind == Settings::Kind::Flag)
            QVERIFY2(qstrcmp(s.defaultValue, "true") == 0 || qstrcmp(s.defaultValue, "false") == 0,
                     s.key);
    }
}

void TestSettings::readmeAgrees()
{
    QString error;
    const QMap<QString, ReadmeRow> readme = readmeTable(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!readme.isEmpty());
    QSet<QString> inTable;
    for (const Settings::Setting& s : Settings::all()) {
        const QString key = QLatin1String(s.key);
        inTable.insert(key);
        QVERIFY2(readme.contains(key), qPrintable(key + QStringLiteral(" is not in the README")));
        QCOMPARE(readme.value(key).meaning, QString::fromLatin1(s.meaning));
        QCOMPARE(readme.value(key).defaultText, Settings::documentedDefault(s));
    }
    for (const QString& key : readme.keys())
        QVERIFY2(inTable.contains(key), qPrintable(key + QStringLiteral(" is only in the README")));
}

void TestSettings::reads_data()
{
    QTest::addColumn<Id>("id");
    QTest::addColumn<QByteArray>("conf"); // empty: no file
    QTest::addColumn<QVariant>("value");  // invalid: the value is refused

    const auto row = [](const char* name, Id id, const char* conf, const QVariant& value) {
        QTest::newRow(name) << id << QByteArray(conf) << value;
    };
    row("support host unset", Id::SupportHost, "", QByteArray());
    row("support host", Id::SupportHost, "[support]\nhost=MTI3LjAuMC4x\n", QByteArray("127.0.0.1"));
    row("support host not base64", Id::SupportHost, "[support]\nhost=127.0.0.1!\n", QByteArray());
    row("support password", Id::SupportPassword, "[support]\npassword=c2VjcmV0\n",
        QByteArray("secret"));
    row("sslmode unset", Id::SupportSslMode, "", QStringLiteral("prefer"));
    row("sslmode", Id::SupportSslMode, "[support]\nsslmode=require\n", QStringLiteral("require"));
    row("sslmode empty stays empty", Id::SupportSslMode, "[support]\nsslmode=\n", QString());
    row("files key unset", Id::FilesKey, "", QStringLiteral("lumacorvi261"));
    row("files key empty", Id::FilesKey, "[files]\nkey=\n", QStringLiteral("lumacorvi261"));
    row("files key", Id::FilesKey, "[files]\nkey=another\n", QStringLiteral("another"));
    row("files key elsewhere", Id::FilesKey, "[history]\nkey=another\n",
        QStringLiteral("lumacorvi261"));
    row("config url unset", Id::LoadConfigUrl, "", QString());
    row("config url", Id::LoadConfigUrl, "[load]\nconfig_url=http://127.0.0.1:8/nq\n",
        QStringLiteral("http://127.0.0.1:8/nq"));
    row("budget unset", Id::LoadMaxMegabytes, "", 500.0);
    row("budget blank", Id::LoadMaxMegabytes, "[load]\nmax_megabytes=\" \"\n", 500.0);
    row("budget", Id::LoadMaxMegabytes, "[load]\nmax_megabytes=50\n", 50.0);
    row("budget highest", Id::LoadMaxMegabytes, "[load]\nmax_megabytes=1000000\n", 1e6);
    row("budget too high", Id::LoadMaxMegabytes, "[load]\nmax_megabytes=1000001\n", QVariant());
    row("budget zero", Id::LoadMaxMegabytes, "[load]\nmax_megabytes=0\n", QVariant());
    row("budget words", Id::LoadMaxMegabytes, "[load]\nmax_megabytes=lots\n", QVariant());
    row("budget infinite", Id::LoadMaxMegabytes, "[load]\nmax_megabytes=inf\n", QVariant());
    // A comma makes the value a list: it is still the text written, never the default.
    row("budget with a thousands comma", Id::LoadMaxMegabytes,
        "[load]\nmax_megabytes=1,000\n", QVariant());
    row("idle with a decimal comma", Id::LoadIdleSeconds, "[load]\nidle_seconds=2,5\n",
        QVariant());
    row("config url with a comma", Id::LoadConfigUrl,
        "[load]\nconfig_url=http://127.0.0.1:8/nq?a=1,2\n",
        QStringLiteral("http://127.0.0.1:8/nq?a=1,2"));
    row("idle unset", Id::LoadIdleSeconds, "", 10.0);
    row("download unset", Id::LoadDownloadSeconds, "", 15.0);
    row("upload unset", Id::LoadUploadSeconds, "", 15.0);
    row("idle fraction", Id::LoadIdleSeconds, "[load]\nidle_seconds=2.5\n", 2.5);
    row("download longest", Id::LoadDownloadSeconds, "[load]\ndownload_seconds=600\n", 600.0);
    row("upload too long", Id::LoadUploadSeconds, "[load]\nupload_seconds=601\n", QVariant());
    row("idle too short", Id::LoadIdleSeconds, "[load]\nidle_seconds=0.5\n", QVariant());
    row("keep unset", Id::HistoryKeep, "", 1000);
    row("keep", Id::HistoryKeep, "[history]\nkeep=25\n", 25);
    row("keep one", Id::HistoryKeep, "[history]\nkeep=1\n", 1);
    row("keep zero", Id::HistoryKeep, "[history]\nkeep=0\n", 1000);
    row("keep negative", Id::HistoryKeep, "[history]\nkeep=-4\n", 1000);
    row("keep words", Id::HistoryKeep, "[history]\nkeep=many\n", 1000);
    row("keep fraction", Id::HistoryKeep, "[history]\nkeep=2.5\n", 1000);
    row("hop unset", Id::ProviderHop, "", true);
    row("hop false", Id::ProviderHop, "[provider]\nhop=false\n", false);
    row("hop FALSE", Id::ProviderHop, "[provider]\nhop=FALSE\n", false);
    row("hop zero", Id::ProviderHop, "[provider]\nhop=0\n", false);
    row("hop empty", Id::ProviderHop, "[provider]\nhop=\n", false);
    row("hop true", Id::ProviderHop, "[provider]\nhop=true\n", true);
    row("hop other words", Id::ProviderHop, "[provider]\nhop=no\n", true);
}

void TestSettings::reads()
{
    QFETCH(Id, id);
    QFETCH(QByteArray, conf);
    QFETCH(QVariant, value);

    const QString path = m_config.filePath(QStringLiteral("user/Vantrel/vantrel.conf"));
    QFile::remove(path);
    if (!conf.isEmpty())
        QVERIFY(writeConf(path, conf));
    const QVariant got = readValue(id);
    QCOMPARE(got.isValid(), value.isValid());
    if (value.isValid())
        QCOMPARE(got, value);
}

void TestSettings::sourceReplacesTheFile()
{
    QVERIFY(writeConf(m_config.filePath(QStringLiteral("user/Vantrel/vantrel.conf")),
                      "[history]\nkeep=3\n"));
    QStringList asked;
    const Settings::Source source = [&asked](const QString& key) {
        asked.append(key);
        return QVariant(QStringLiteral("7"));
    };
    QCOMPARE(Settings::wholeNumber(Id::HistoryKeep, source), 7);
    QCOMPARE(asked, QStringList{QStringLiteral("history/keep")});
    QCOMPARE(Settings::wholeNumber(Id::HistoryKeep), 3);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

#include "storage/TestDataFile.h"

#include "core/Settings.h"
#include "storage/FileKind.h"
#include "storage/PageOneCheck.h"
#include "storage/SqlCipherDatabase.h"
#include "storage/SqlCipherSettings.h"
#include "storage/SqlCipherStatement.h"
#include "storage/SqlCipherTransaction.h"
#include "storage/StagingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sqlite3.h>

#include <optional>

namespace {

// The file format.
constexpr char kCreateTableSql[] = "CREATE TABLE IF NOT EXISTS dati (lan TEXT, wan TEXT);";
constexpr char kEmptyTableSql[] = "DELETE FROM dati;";
constexpr char16_t kInsertRowSql[] = u"INSERT INTO dati (lan, wan) VALUES (?1, ?2);";
constexpr char16_t kSelectRowsSql[] = u"SELECT * FROM dati";
constexpr char kCreateLoadTablesSql[] =
    "CREATE TABLE IF NOT EXISTS load_phases (phase TEXT, start_ms INTEGER, end_ms INTEGER);"
    "CREATE TABLE IF NOT EXISTS load_figures (name TEXT, value TEXT);"
    "DELETE FROM load_phases; DELETE FROM load_figures;";
constexpr char16_t kInsertPhaseSql[] =
    u"INSERT INTO load_phases (phase, start_ms, end_ms) VALUES (?1, ?2, ?3);";
constexpr char16_t kInsertFigureSql[] = u"INSERT INTO load_figures (name, value) VALUES (?1, ?2);";
constexpr char16_t kSelectPhasesSql[] = u"SELECT phase, start_ms, end_ms FROM load_phases";
constexpr char16_t kSelectFiguresSql[] = u"SELECT name, value FROM load_figures";
constexpr char kCreateProbesTableSql[] =
    "CREATE TABLE IF NOT EXISTS load_probes (kind TEXT, start_ms INTEGER, tcp_ms REAL, "
    "tls_ms REAL, http_ms REAL, shared INTEGER); DELETE FROM load_probes;";
constexpr char16_t kInsertProbeSql[] = u"INSERT INTO load_probes (kind, start_ms, tcp_ms, tls_ms, "
                                       u"http_ms, shared) VALUES (?1, ?2, ?3, ?4, ?5, ?6);";
constexpr char16_t kSelectProbesSql[] =
    u"SELECT kind, start_ms, tcp_ms, tls_ms, http_ms, shared FROM load_probes ORDER BY rowid";
// When and how the test was connected, as names and values; readers of dati never look.
constexpr char kCreateContextTableSql[] =
    "CREATE TABLE IF NOT EXISTS context (name TEXT, value TEXT); DELETE FROM context;";
constexpr char16_t kInsertContextSql[] = u"INSERT INTO context (name, value) VALUES (?1, ?2);";
constexpr char16_t kSelectContextSql[] = u"SELECT name, value FROM context";
// The provider's first hop as a third side; readers of dati never look either.
constexpr char kCreateProviderTableSql[] =
    "CREATE TABLE IF NOT EXISTS provider (hop TEXT, output TEXT, row_offset TEXT, problem TEXT); "
    "DELETE FROM provider;";
constexpr char16_t kInsertProviderSql[] =
    u"INSERT INTO provider (hop, output, row_offset, problem) VALUES (?1, ?2, ?3, ?4);";
constexpr char16_t kSelectProviderSql[] = u"SELECT hop, output, row_offset, problem FROM provider";
// The whole path; readers of dati and of the provider's table never look either.
constexpr char kCreatePathTablesSql[] =
    "CREATE TABLE IF NOT EXISTS path_hops (hop TEXT, address TEXT, name TEXT, home TEXT, "
    "reached TEXT, row_offset TEXT, output TEXT); DELETE FROM path_hops; "
    "CREATE TABLE IF NOT EXISTS path_lookup (problem TEXT); DELETE FROM path_lookup;";
constexpr char16_t kInsertPathHopSql[] =
    u"INSERT INTO path_hops (hop, address, name, home, reached, row_offset, output) "
    u"VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7);";
constexpr char16_t kInsertPathLookupSql[] = u"INSERT INTO path_lookup (problem) VALUES (?1);";
constexpr char16_t kSelectPathHopsSql[] =
    u"SELECT hop, address, name, home, reached, row_offset, output FROM path_hops ORDER BY rowid";
constexpr char16_t kSelectPathLookupSql[] = u"SELECT problem FROM path_lookup";
// How the runs ended that did not run to their end; readers of dati never look either.
constexpr char kCreateRunsTableSql[] =
    "CREATE TABLE IF NOT EXISTS runs (side TEXT, kind TEXT, asked TEXT, sent TEXT, exit_code TEXT,"
    " message TEXT); DELETE FROM runs;";
constexpr char16_t kInsertRunSql[] = u"INSERT INTO runs (side, kind, asked, sent, exit_code, "
                                     u"message) VALUES (?1, ?2, ?3, ?4, ?5, ?6);";
constexpr char16_t kSelectRunsSql[] =
    u"SELECT side, kind, asked, sent, exit_code, message FROM runs";
constexpr char16_t kLanColumn[] = u"lan";
constexpr char16_t kWanColumn[] = u"wan";

// The file is thrown away on failure and renamed into place on success, so a rollback
// journal beside it would only be one more file to leave behind.
constexpr char kStagingJournalSql[] = "PRAGMA journal_mode=MEMORY;";

// A file can name a view dati, which runs its maker's query on every read, an endless
// one too. The row of an honest file takes a few dozen steps of the engine; a read is
// interrupted after kReadStepLimit calls of the progress handler, one per kProgressPeriod
// steps (well under a second of work).
constexpr int kProgressPeriod = 1000;
constexpr int kReadStepLimit = 10000;

// What the user is shown.
constexpr char kAllDone[] = "All done";
constexpr char kCreateDbError[] = "DB Exception during CreateDatabase: ";
constexpr char kCreateIoError[] = "IO Exception during CreateDatabase: ";
constexpr char kConnectError[] = "Connect fallita: ";
constexpr char kSetupError[] = "DB Error (setup): ";
constexpr char kInsertError[] = "DB Error (insert): ";
constexpr char kOpenError[] = "Error";
constexpr char kNotRegularError[] = "Error: %1 is %2, not a regular file";
constexpr char kQueryError[] = "DB Error: ";
constexpr char kNoSuchColumn[] = "no such column: ";

TestDataFile::SaveResult saveResult(TestDataFile::SaveResult::Status status, const QString& reason,
                                    const QString& destination)
{
    TestDataFile::SaveResult result;
    result.status = status;
    result.reason = reason;
    result.destination = destination;
    return result;
}

// The stored text as the window needs it: lenient UTF-8 (a damaged byte becomes U+FFFD) and
// every line ending, CR LF, CR or LF, a line feed.
QString storedText(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    // In one pass: QString::replace moves the rest of the text again for every thousand
    // CR LF pairs, minutes for a text of a million lines.
    char16_t* const units = reinterpret_cast<char16_t*>(text.data());
    const qsizetype size = text.size();
    qsizetype kept = 0;
    for (qsizetype at = 0; at < size; ++at) {
        if (units[at] != u'\r') {
            units[kept++] = units[at];
            continue;
        }
        units[kept++] = u'\n';
        if (at + 1 < size && units[at + 1] == u'\n')
            ++at;
    }
    text.truncate(kept);
    return text;
}

// The empty table: the engine's message on failure.
std::optional<QString> setUpTable(SqlCipherDatabase& database)
{
    if (!database.execute(kStagingJournalSql))
        return database.errorMessage();
    SqlCipherTransaction transaction(database);
    if (!transaction.begin() || !database.execute(kCreateTableSql) ||
        !database.execute(kEmptyTableSql) || !transaction.commit())
        return database.errorMessage();
    return std::nullopt;
}

// The one row, its texts bound as parameters: the engine's message on failure.
std::optional<QString> insertRow(SqlCipherDatabase& database, const QString& lan,
                                 const QString& wan)
{
    SqlCipherTransaction transaction(database);
    if (!transaction.begin())
        return database.errorMessage();
    {
        SqlCipherStatement row;
        if (!row.prepare(database, kInsertRowSql) || !row.bindText(1, lan) ||
            !row.bindText(2, wan) || row.step() != SqlCipherStatement::Step::Done)
            return row.errorMessage();
    }
    if (!transaction.commit())
        return database.errorMessage();
    return std::nullopt;
}

// The test under load's tables and rows: the engine's message on failure.
std::optional<QString> insertLoad(SqlCipherDatabase& database, const TestDataFile::SavedLoad& load)
{
    SqlCipherTransaction transaction(database);
    if (!transaction.begin() || !database.execute(kCreateLoadTablesSql))
        return database.errorMessage();
    for (const TestDataFile::SavedLoad::Phase& phase : load.phases) {
        SqlCipherStatement row;
        if (!row.prepare(database, kInsertPhaseSql) || !row.bindText(1, phase.name) ||
            !row.bindText(2, QString::number(phase.startMs)) ||
            !row.bindText(3, QString::number(phase.endMs)) ||
            row.step() != SqlCipherStatement::Step::Done)
            return row.errorMessage();
    }
    for (const auto& [name, value] : load.figures) {
        SqlCipherStatement row;
        if (!row.prepare(database, kInsertFigureSql) || !row.bindText(1, name) ||
            !row.bindText(2, value) || row.step() != SqlCipherStatement::Step::Done)
            return row.errorMessage();
    }
    // A test without probes (an older server, or none answered) writes no such table.
    if (!load.probes.isEmpty() && !database.execute(kCreateProbesTableSql))
        return database.errorMessage();
    for (const QStringList& probe : load.probes) {
        SqlCipherStatement row;
        bool bound = row.prepare(database, kInsertProbeSql) && probe.size() == TestDataFile::kProbeColumns;
        for (int column = 0; bound && column < TestDataFile::kProbeColumns; ++column)
            bound = row.bindText(column + 1, probe.at(column));
        if (!bound || row.step() != SqlCipherStatement::Step::Done)
            return row.errorMessage().isEmpty() ? QStringLiteral("a probe row is incomplete")
                                                : row.errorMessage();
    }
    if (!transaction.commit())
        return database.errorMessage();
    return std::nullopt;
}

std::optional<QString> insertContext(SqlCipherDatabase& database,
                                     const QList<std::pair<QString, QString>>& context)
{
    SqlCipherTransaction transaction(database);
    if (!transaction.begin() || !database.execute(kCreateContextTableSql))
        return database.errorMessage();
    for (const auto& [name, value] : context) {
        SqlCipherStatement row;
        if (!row.prepare(database, kInsertContextSql) || !row.bindText(1, name) ||
            !row.bindText(2, value) || row.step() != SqlCipherStatement::Step::Done)
            return row.errorMessage();
    }
    if (!transaction.commit())
        return database.errorMessage();
    return std::nullopt;
}

std::optional<QString> insertProvider(SqlCipherDatabase& database,
                                      const TestDataFile::SavedProvider& provider)
{
    SqlCipherTransaction transaction(database);
    if (!transaction.begin() || !database.execute(kCreateProviderTableSql))
        return database.errorMessage();
    SqlCipherStatement row;
    if (!row.prepare(database, kInsertProviderSql) || !row.bindText(1, provider.hop) ||
        !row.bindText(2, provider.output.trimmed()) ||
        !row.bindText(3, QString::number(provider.rowOffset)) ||
        !row.bindText(4, provider.problem) || row.step() != SqlCipherStatement::Step::Done)
        return row.errorMessage();
    if (!transaction.commit())
        return database.errorMessage();
    return std::nullopt;
}

std::optional<QString> insertPath(SqlCipherDatabase& database, const TestDataFile::SavedPath& path)
{
    SqlCipherTransaction transaction(database);
    if (!transaction.begin() || !database.execute(kCreatePathTablesSql))
        return database.errorMessage();
    for (const TestDataFile::SavedPathHop& hop : path.hops) {
        SqlCipherStatement row;
        if (!row.prepare(database, kInsertPathHopSql) || !row.bindText(1, QString::number(hop.hop)) ||
            !row.bindText(2, hop.address) || !row.bindText(3, hop.name) ||
            !row.bindText(4, hop.home ? QStringLiteral("1") : QStringLiteral("0")) ||
            !row.bindText(5, hop.reached ? QStringLiteral("1") : QStringLiteral("0")) ||
            !row.bindText(6, QString::number(hop.rowOffset)) ||
            !row.bindText(7, hop.output.trimmed()) || row.step() != SqlCipherStatement::Step::Done)
            return row.errorMessage();
    }
    SqlCipherStatement lookup;
    if (!lookup.prepare(database, kInsertPathLookupSql) || !lookup.bindText(1, path.problem) ||
        lookup.step() != SqlCipherStatement::Step::Done)
        return lookup.errorMessage();
    if (!transaction.commit())
        return database.errorMessage();
    return std::nullopt;
}

std::optional<QString> insertRuns(SqlCipherDatabase& database,
                                  const QList<TestDataFile::SavedRun>& runs)
{
    SqlCipherTransaction transaction(database);
    if (!transaction.begin() || !database.execute(kCreateRunsTableSql))
        return database.errorMessage();
    for (const TestDataFile::SavedRun& run : runs) {
        SqlCipherStatement row;
        if (!row.prepare(database, kInsertRunSql) || !row.bindText(1, run.side) ||
            !row.bindText(2, run.kind) || !row.bindText(3, QString::number(run.asked)) ||
            !row.bindText(4, QString::number(run.sent)) ||
            !row.bindText(5, QString::number(run.exitCode)) || !row.bindText(6, run.message) ||
            row.step() != SqlCipherStatement::Step::Done)
            return row.errorMessage();
    }
    if (!transaction.commit())
        return database.errorMessage();
    return std::nullopt;
}

// Up to limit rows of a query, each as its columns' texts; nothing when the query fails
// (no such table: a normal test) or returns more than limit rows.
std::optional<QList<QStringList>> readRows(const SqlCipherDatabase& database, QStringView sql,
                                           int columns, qsizetype limit)
{
    SqlCipherStatement query;
    if (!query.prepare(database, sql) || query.columnCount() != columns)
        return std::nullopt;
    QList<QStringList> rows;
    for (;;) {
        switch (query.step()) {
        case SqlCipherStatement::Step::Error:
            return std::nullopt;
        case SqlCipherStatement::Step::Done:
            return rows;
        case SqlCipherStatement::Step::Row:
            break;
        }
        if (rows.size() >= limit)
            return std::nullopt;
        QStringList row;
        for (int column = 0; column < columns; ++column)
            row.append(QString::fromUtf8(query.columnBytes(column)));
        rows.append(row);
    }
}

// The path's tables, all rows read as they must or none taken: a damaged table never costs
// the test.
std::optional<TestDataFile::SavedPath> readPath(const SqlCipherDatabase& database)
{
    const auto lookup = readRows(database, kSelectPathLookupSql, 1, 1);
    const auto rows = readRows(database, kSelectPathHopsSql, 7, TestDataFile::kMaxSavedPathHops);
    if (!lookup || !rows || lookup->size() != 1)
        return std::nullopt;
    TestDataFile::SavedPath path;
    path.problem = lookup->first().at(0);
    const auto flag = [](const QString& text, bool& value) {
        value = text == u"1";
        return value || text == u"0";
    };
    for (const QStringList& row : *rows) {
        TestDataFile::SavedPathHop hop;
        bool number = false;
        bool offset = false;
        hop.hop = row.at(0).toInt(&number);
        hop.address = row.at(1);
        hop.name = row.at(2);
        hop.rowOffset = row.at(5).toInt(&offset);
        hop.output = row.at(6);
        const bool flags = flag(row.at(3), hop.home) && flag(row.at(4), hop.reached);
        const int last = path.hops.isEmpty() ? 0 : path.hops.last().hop;
        if (!number || !offset || !flags || hop.hop <= last || hop.hop > 255 || hop.rowOffset < 0)
            return std::nullopt;
        path.hops.append(hop);
    }
    return path;
}

std::optional<TestDataFile::SavedLoad> readLoad(const SqlCipherDatabase& database)
{
    const auto phases = readRows(database, kSelectPhasesSql, 3, TestDataFile::kMaxSavedPhases);
    if (!phases)
        return std::nullopt;
    const auto figures = readRows(database, kSelectFiguresSql, 2, TestDataFile::kMaxSavedFigures);
    if (!figures)
        return std::nullopt;
    TestDataFile::SavedLoad load;
    for (const QStringList& row : *phases) {
        bool startOk = false;
        bool endOk = false;
        TestDataFile::SavedLoad::Phase phase{row.at(0), row.at(1).toLongLong(&startOk),
                                             row.at(2).toLongLong(&endOk)};
        if (!startOk || !endOk)
            return std::nullopt;
        load.phases.append(phase);
    }
    for (const QStringList& row : *figures)
        load.figures.append({row.at(0), row.at(1)});
    // Absent in older files; a damaged table costs the probes, never the test.
    if (const auto probes = readRows(database, kSelectProbesSql, TestDataFile::kProbeColumns,
                                     TestDataFile::kMaxSavedProbes))
        load.probes = *probes;
    return load;
}

int stopEndlessRead(void* calls)
{
    return ++*static_cast<int*>(calls) > kReadStepLimit ? 1 : 0;
}

TestDataFile::OpenResult openFailure(const QString& message, const QString& reason)
{
    TestDataFile::OpenResult result;
    result.status = TestDataFile::OpenResult::Status::Failed;
    result.message = message;
    result.reason = reason;
    return result;
}

constexpr char kNotOurs[] = ", not a Vantrel test data file";

// Why the engine could not open the file or check its key. A test data file is encrypted
// from its first byte, so it cannot tell a wrong key from damage; whatever can be seen
// from outside (absent, unreadable, plain text, an image) is said instead.
QString unopenedReason(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the file does not exist");
    if (info.isDir())
        return QStringLiteral("it is a folder") + QLatin1String(kNotOurs);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be read (%1)").arg(file.errorString());
    const QByteArray head = file.read(4096);
    if (head.isEmpty())
        return QStringLiteral("the file is empty");
    if (const QString kind = describeContents(head); !kind.isEmpty())
        return QStringLiteral("it is ") + kind + QLatin1String(kNotOurs);
    return QStringLiteral("the file could not be decrypted with the configured key: it was "
                          "saved with another key, or it is damaged");
}

// Why a query on the opened file failed.
QString queryReason(const QString& path, const QString& engineMessage)
{
    if (QFileInfo(path).size() == 0)
        return QStringLiteral("the file is empty");
    if (engineMessage.startsWith(QLatin1String("no such table")))
        return QStringLiteral("the file holds no test (it has no table of results)");
    return QStringLiteral("the file is damaged (%1)").arg(engineMessage);
}

} // namespace

namespace TestDataFile {

using SaveStatus = SaveResult::Status;

QString fileKey()
{
    return Settings::text(Settings::Id::FilesKey);
}

SaveResult save(const QString& destination, const QString& lan, const QString& wan,
                const QString& key)
{
    return save(destination, Contents{lan, wan, std::nullopt, {}, std::nullopt, {}, std::nullopt}, key);
}

SaveResult save(const QString& destination, const Contents& contents, const QString& key)
{
    if (destination.isEmpty())
        return saveResult(SaveStatus::FileFailed, QStringLiteral("No file name"), destination);
    const QString target = QFileInfo(destination).absoluteFilePath();

    StagingFile staging;
    if (!staging.create(target))
        return saveResult(SaveStatus::FileFailed, staging.errorString(), target);

    {
        SqlCipherDatabase database;
        if (!database.open(staging.path(), SqlCipherDatabase::OpenMode::ReadWrite))
            return saveResult(SaveStatus::DatabaseFailed, database.errorMessage(), target);
        if (!database.setKey(key))
            return saveResult(SaveStatus::KeyFailed, database.errorMessage(), target);

        // On a failure the transaction rolls back as it goes out of scope; then close.
        if (const auto reason = setUpTable(database)) {
            database.close();
            return saveResult(SaveStatus::SetupFailed, *reason, target);
        }
        if (const auto reason =
                insertRow(database, contents.lan.trimmed(), contents.wan.trimmed())) {
            database.close();
            return saveResult(SaveStatus::InsertFailed, *reason, target);
        }
        if (contents.load) {
            if (const auto reason = insertLoad(database, *contents.load)) {
                database.close();
                return saveResult(SaveStatus::InsertFailed, *reason, target);
            }
        }
        if (!contents.context.isEmpty()) {
            if (const auto reason = insertContext(database, contents.context)) {
                database.close();
                return saveResult(SaveStatus::InsertFailed, *reason, target);
            }
        }
        if (contents.provider) {
            if (const auto reason = insertProvider(database, *contents.provider)) {
                database.close();
                return saveResult(SaveStatus::InsertFailed, *reason, target);
            }
        }
        if (!contents.runs.isEmpty()) {
            if (const auto reason = insertRuns(database, contents.runs)) {
                database.close();
                return saveResult(SaveStatus::InsertFailed, *reason, target);
            }
        }
        if (contents.path) {
            if (const auto reason = insertPath(database, *contents.path)) {
                database.close();
                return saveResult(SaveStatus::InsertFailed, *reason, target);
            }
        }
        if (!database.close())
            return saveResult(SaveStatus::InsertFailed, database.errorMessage(), target);
    }

    if (!staging.commit())
        return saveResult(SaveStatus::FileFailed, staging.errorString(), target);
    return saveResult(SaveStatus::Ok, {}, target);
}

QString SaveResult::message() const
{
    // The texts as the window has always shown them; the last two never named the file.
    const auto withDestination = [this](const char* prefix) {
        return QLatin1String(prefix) + reason + QLatin1Char('\n') +
               QDir::toNativeSeparators(destination);
    };
    switch (status) {
    case Status::Ok:
        return QLatin1String(kAllDone);
    case Status::FileFailed:
        return withDestination(kCreateIoError);
    case Status::DatabaseFailed:
        return withDestination(kCreateDbError);
    case Status::KeyFailed:
        return withDestination(kConnectError);
    case Status::SetupFailed:
        return QLatin1String(kSetupError) + reason;
    case Status::InsertFailed:
        return QLatin1String(kInsertError) + reason;
    }
    return QLatin1String(kCreateIoError) + reason;
}

QString explainOpenFailure(const QString& path, const QString& reason)
{
    const QString name = QFileInfo(path).fileName();
    return (name.isEmpty() ? reason : name + QStringLiteral(": ") + reason) + u'.';
}

OpenResult open(const QString& path, const QString& key)
{
    if (path.isEmpty())
        return openFailure(QLatin1String(kOpenError), QStringLiteral("no file was named"));
    // Before the engine touches it: its open blocks on a named pipe until a writer comes.
    // Unknown (missing, unreachable) goes on to the engine and fails there as it always has.
    const FileKind kind = fileKind(path);
    if (kind != FileKind::Regular && kind != FileKind::Unknown)
        return openFailure(QString::fromLatin1(kNotRegularError)
                               .arg(QDir::toNativeSeparators(path), describeFileKind(kind)),
                           QStringLiteral("it is %1").arg(describeFileKind(kind)) +
                               QLatin1String(kNotOurs));

    // A test data file is encrypted from its first byte. SQLCipher overruns a buffer on some
    // crafted plain headers and on a page 1 that decrypts into a header of another page size
    // or reserve (found by fuzzing), and SQLCipher 4 logs a page it cannot read to standard
    // error: such a file never reaches it.
    if (const auto refused = PageOneCheck::refusal(path, key)) {
        using Kind = PageOneCheck::Refusal::Kind;
        switch (refused->kind) {
        case Kind::Foreign:
        case Kind::NotDecryptable:
            return openFailure(QLatin1String(kOpenError), unopenedReason(path));
        case Kind::CutShort:
        case Kind::BadHeader:
            return openFailure(QLatin1String(kOpenError),
                               QStringLiteral("the file is damaged: ") + refused->reason);
        }
    }

    // Counted by the database's progress handler, so it outlives the database.
    int progressCalls = 0;
    // Read-only: opening never changes the file and never creates a missing one.
    SqlCipherDatabase database;
    if (!database.open(QFileInfo(path).absoluteFilePath(), SqlCipherDatabase::OpenMode::ReadOnly) ||
        !database.setKey(key))
        return openFailure(QLatin1String(kOpenError), unopenedReason(path));

    sqlite3_progress_handler(database.handle(), kProgressPeriod, stopEndlessRead, &progressCalls);

    SqlCipherStatement query;
    if (!query.prepare(database, kSelectRowsSql))
        return openFailure(QLatin1String(kQueryError) + query.errorMessage(),
                           queryReason(path, query.errorMessage()));
    // Named columns, so a table of another shape is an error and not a silent mix-up.
    for (const QStringView name : {QStringView(kLanColumn), QStringView(kWanColumn)}) {
        if (query.columnIndex(name) < 0)
            return openFailure(
                QLatin1String(kQueryError) + QLatin1String(kNoSuchColumn) + name.toString(),
                QStringLiteral("its table of results has no column %1").arg(name.toString()) +
                    QLatin1String(kNotOurs));
    }

    OpenResult result;
    switch (query.step()) {
    case SqlCipherStatement::Step::Error:
        return openFailure(QLatin1String(kQueryError) + query.errorMessage(),
                           queryReason(path, query.errorMessage()));
    case SqlCipherStatement::Step::Done:
        result.status = OpenResult::Status::NoRow;
        result.reason = QStringLiteral("the file holds no test");
        return result;
    case SqlCipherStatement::Step::Row:
        break;
    }
    result.status = OpenResult::Status::Ok;
    result.lan = storedText(query.columnBytes(query.columnIndex(kLanColumn)));
    result.wan = storedText(query.columnBytes(query.columnIndex(kWanColumn)));
    query = SqlCipherStatement(); // one statement at a time
    result.load = readLoad(database);
    // A damaged or oversized context leaves a test without one, never an unreadable file.
    if (const auto rows = readRows(database, kSelectContextSql, 2, kMaxContextEntries)) {
        for (const QStringList& row : *rows)
            result.context.append({row.at(0), row.at(1)});
    }
    // One row, or the file has no provider's side: a damaged table never costs the test.
    if (const auto rows = readRows(database, kSelectProviderSql, 4, 1); rows && rows->size() == 1) {
        const QStringList& row = rows->first();
        bool offsetRead = false;
        const int offset = row.at(2).toInt(&offsetRead);
        if (offsetRead && offset >= 0)
            result.provider = SavedProvider{row.at(0), row.at(1), offset, row.at(3)};
    }
    // All rows read as numbers where they must, or none is taken.
    if (const auto rows = readRows(database, kSelectRunsSql, 6, kMaxSavedRuns)) {
        QList<SavedRun> runs;
        for (const QStringList& row : *rows) {
            bool asked = false;
            bool sent = false;
            bool code = false;
            SavedRun run{row.at(0),
                         row.at(1),
                         row.at(2).toInt(&asked),
                         row.at(3).toLongLong(&sent),
                         row.at(4).toInt(&code),
                         row.at(5)};
            if (!asked || !sent || !code || run.asked < 0 || run.sent < 0) {
                runs.clear();
                break;
            }
            runs.append(run);
        }
        result.runs = runs;
    }
    result.path = readPath(database);
    return result;
}

} // namespace TestDataFile

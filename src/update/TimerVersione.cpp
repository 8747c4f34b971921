#include "update/TimerVersione.h"

#include "core/AppInfo.h"
#include "core/Globali.h"
#include "update/AppoggioDbSupporto.h"
#include "update/DownloadAddress.h"
#include "update/UpdateUi.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace {

// The product name is bound as $1, never written into the statement.
constexpr char kVersionQuery[] =
    "select versione,download,downloadwin from prodotti where nomesw=$1";
constexpr char kDebugMark[] = "Debug";

const QString kNotFoundText =
    QStringLiteral("Applicazione non trovata sui nostri server. Spiacente.");
const QString kNewVersionText = QStringLiteral("È disponibile una nuova versione di ");
const QString kOptionalText = QStringLiteral("Vuoi scaricarla?");
const QString kMandatoryText = QStringLiteral("AGGIORNAMENTO OBBLIGATORIO");
const QString kDownloadCaption = QStringLiteral("Scarica");
const QString kLaterCaption = QStringLiteral("Più tardi");
const QString kLaterText =
    QStringLiteral("Il controllo della nuova versione avverrà al prossimo avvio di ");

enum Column { VersionColumn = 0, DownloadColumn = 1 };

// The database part of a check, on a worker thread: connect, ask, read the first row, close.
VersionQueryOutcome queryLatestVersion(const QString& productName, std::stop_token stop)
{
    // SupportDb serves one check at a time, even one abandoned by a destroyed timer.
    static std::mutex supportDbMutex;
    const std::lock_guard lock(supportDbMutex);

    using AppoggioDbSupporto::SupportDb;
    AppoggioDbSupporto::ConnessioneDbSupporto();
    SupportDb->setStopToken(std::move(stop));
    VersionQueryOutcome outcome;
    if (!SupportDb->Connect())
        return outcome; // left as it is, without Close

    const auto rows =
        SupportDb->SelectSQL(QString::fromLatin1(kVersionQuery), {productName.toUtf8()});
    if (!rows) {
        outcome.kind = VersionQueryOutcome::Kind::QueryFailed;
        outcome.errorMessage = SupportDb->ErrorMessage();
    } else if (rows->AfterLastRow()) {
        outcome.kind = VersionQueryOutcome::Kind::NotFound;
    } else {
        outcome.kind = VersionQueryOutcome::Kind::Found;
        outcome.version =
            Globali::definisciCodificaCampo(rows->ColumnAt(VersionColumn).StringValue());
        outcome.download =
            Globali::definisciCodificaCampo(rows->ColumnAt(DownloadColumn).StringValue());
    }
    SupportDb->Close();
    return outcome;
}

} // namespace

TimerVersione::TimerVersione(UpdateUi* ui, QObject* parent)
    : QTimer(parent)
    , m_ui(ui)
{
    connect(this, &QTimer::timeout, this, &TimerVersione::Action);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &TimerVersione::finishCheck);
    setSingleShot(true);
    start(kFirstPeriodMs);
}

TimerVersione::~TimerVersione()
{
    // The worker gives up its wait within a fraction of a second; nobody takes its answer.
    m_stop.request_stop();
    m_watcher.disconnect(this);
}

void TimerVersione::setExecutablePath(const QString& path)
{
    m_executablePath = path;
}

void TimerVersione::Action()
{
    if (m_checking)
        return;
    m_checking = true;
    m_checkedName = applicationName();
    QString queryName = m_checkedName;
    const qsizetype debug = queryName.indexOf(QLatin1String(kDebugMark));
    if (debug >= 0)
        queryName.remove(debug, qsizetype(sizeof kDebugMark - 1));
    m_watcher.setFuture(QtConcurrent::run(
        [queryName, stop = m_stop.get_token()] { return queryLatestVersion(queryName, stop); }));
}

void TimerVersione::finishCheck()
{
    // A modal dialog runs its own event loop, in which the window, and this timer with it,
    // may be destroyed.
    const QPointer<TimerVersione> alive(this);
    present(m_watcher.result());
    if (!alive)
        return;
    // Whatever the outcome, the next check comes in 24 hours, and then every 24 hours.
    setSingleShot(false);
    start(kRepeatPeriodMs);
    m_checking = false;
    Q_EMIT checkFinished();
}

void TimerVersione::present(const VersionQueryOutcome& outcome)
{
    switch (outcome.kind) {
    case VersionQueryOutcome::Kind::NotConnected:
        return;
    case VersionQueryOutcome::Kind::QueryFailed:
        m_ui->showUpdateMessage(outcome.errorMessage);
        return;
    case VersionQueryOutcome::Kind::NotFound:
        m_ui->showUpdateMessage(kNotFoundText);
        return;
    case VersionQueryOutcome::Kind::Found:
        break;
    }
    // Any difference counts, an older or differently written version too.
    if (outcome.version == QLatin1String(AppInfo::kVersion))
        return;

    UpdateAlert alert;
    alert.message = kNewVersionText + m_checkedName + QLatin1Char(' ') + outcome.version;
    alert.explanation = ObbligoQuit ? kMandatoryText : kOptionalText;
    alert.actionCaption = kDownloadCaption;
    alert.alternateVisible = !ObbligoQuit;
    alert.alternateCaption = kLaterCaption;
    const QPointer<TimerVersione> alive(this);
    const UpdateAnswer answer = m_ui->showUpdateAlert(alert);
    if (!alive)
        return;
    switch (answer) {
    case UpdateAnswer::Action:
        if (const auto url = DownloadAddress::webAddress(outcome.download))
            m_ui->openDownload(*url);
        m_ui->quitApplication();
        break;
    case UpdateAnswer::Alternate:
        m_ui->showUpdateMessage(kLaterText + m_checkedName);
        break;
    case UpdateAnswer::Other:
        break;
    }
}

QString TimerVersione::applicationName() const
{
    const QString path =
        m_executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : m_executablePath;
    // Only the last suffix is an extension: "Vantrel.exe" and "Vantrel" both give "Vantrel".
    return QFileInfo(path).completeBaseName();
}

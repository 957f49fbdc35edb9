/*
 * Decides the server state to show in two stages: a plain HTTP request to the status service,
 * then, when that fails, times out or confirms nothing, a download of the status file through
 * FileDownloader. The ServerStatus functions hold the parsing and decision rules without any
 * network, so the prober only routes results to them. The prober holds at most one probe reply
 * (m_pProbe) and one downloader (m_pDownloader). The reply and download handlers first check that
 * their sender is still the current one, and the pointer is cleared before acting, so a dropped
 * reply does not reach Finish(). Start() sets m_bRunning, and Finish() or Stop() clear it.
 */
#include "ServerStatus.h"

#include "log/QsLog.h"
#include "net/FileDownloader.h"
#include "util/Utils.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

namespace ServerStatus {

Display DisplayFor(State state)
{
    // Checking leaves the switch and takes the return below it, with the plain circle icon.
    switch (state) {
    case State::Online:
        return {QStringLiteral("@LAUNCHER_MAINDIALOG_SERVER_IS_ONLINE"), QString(),
                QStringLiteral(":icon_circle_green.png")};
    case State::Starting:
        return {QStringLiteral("@LAUNCHER_MAINDIALOG_SERVER_IS_STARTING"), QString(),
                QStringLiteral(":icon_circle_yellow.png")};
    case State::DailyMaintenance:
        // DailyMaintenance shares Offline's status key and red icon; only the message differs.
        return {QStringLiteral("@LAUNCHER_MAINDIALOG_SERVER_IS_OFFLINE"), QStringLiteral("Daily Maintenance"),
                QStringLiteral(":icon_circle_red.png")};
    case State::Offline:
        return {QStringLiteral("@LAUNCHER_MAINDIALOG_SERVER_IS_OFFLINE"), QString(),
                QStringLiteral(":icon_circle_red.png")};
    case State::Checking:
        break;
    }
    return {QStringLiteral("@LAUNCHER_MAINDIALOG_CHECKING_SERVER_STATUS"), QString(),
            QStringLiteral(":icon_circle.png")};
}

QString ParseProbeStatus(const QByteArray& body)
{
    // The body is cut at the first zero byte so bytes after it cannot make the JSON invalid; a
    // body with no zero byte is parsed whole.
    const int end = body.indexOf('\0');
    const QByteArray text = end < 0 ? body : body.left(end);
    // Invalid JSON, a non-object, a missing key or a non-string value each give an empty string,
    // which DecideFromProbe maps to Checking.
    return QJsonDocument::fromJson(text).object().value(QStringLiteral("status")).toString();
}

State DecideFromProbe(const QString& status)
{
    if (status == QLatin1String("online"))
        return State::Online;
    if (status == QLatin1String("starting"))
        return State::Starting;
    return State::Checking;
}

bool ParseStatusFile(const QByteArray& content, StatusFile& file, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    // A valid document that is an array leaves parseError at NoError, so the error gets a message
    // of its own.
    if (!document.isObject()) {
        error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                             : QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject object = document.object();
    // Missing or non-string fields become empty strings and the file is still accepted;
    // DecideFromStatusFile then reads it as Offline.
    file.status = object.value(QStringLiteral("status")).toString();
    file.message = object.value(QStringLiteral("message")).toString();
    return true;
}

State DecideFromStatusFile(const StatusFile& file, const QString& serverKey)
{
    // The status comparison is case-sensitive. Example: "online" gives Online for the key
    // "nightly" and Offline for any other key.
    if (file.status == QLatin1String("online"))
        return serverKey == QLatin1String("nightly") ? State::Online : State::Offline;
    // This is reached only when the status is not "online", and the search ignores case: a message
    // of "Scheduled MAINTENANCE" gives DailyMaintenance.
    if (file.message.contains(QLatin1String("maintenance"), Qt::CaseInsensitive))
        return State::DailyMaintenance;
    return State::Offline;
}

int NextPollInterval()
{
    // bounded(1000) yields 0 to 999, so the interval lies between 11499 and 12498 ms.
    return 11499 + static_cast<int>(QRandomGenerator::global()->bounded(1000));
}

} // namespace ServerStatus

using ServerStatus::State;

ServerStatusProber::ServerStatusProber(NetworkManager* pNetworkManager, QNetworkAccessManager* pPlainManager,
                                       QObject* parent)
    : QObject(parent)
    , m_pNetworkManager(pNetworkManager)
    , m_pPlainManager(pPlainManager)
    , m_pProbeTimer(new QTimer(this))
{
    // Registered so that State can be carried by queued connections to finished().
    qRegisterMetaType<ServerStatus::State>();
    // Single-shot: at most one timeout per cycle, and each Start() arms it again.
    m_pProbeTimer->setSingleShot(true);
    connect(m_pProbeTimer, &QTimer::timeout, this, &ServerStatusProber::OnProbeTimeout);
}

ServerStatusProber::~ServerStatusProber()
{
    // Stop() aborts and schedules the deletion of any pending reply or downloader, so neither
    // calls back into a destroyed prober.
    Stop();
}

void ServerStatusProber::SetUrls(const QUrl& statusServiceUrl, const QUrl& statusFileUrl)
{
    m_statusServiceUrl = statusServiceUrl;
    m_statusFileUrl = statusFileUrl;
}

void ServerStatusProber::SetCertificatePins(const QString& organization, const QStringList& digests)
{
    m_sOrganization = organization;
    m_digests = digests;
}

bool ServerStatusProber::Start()
{
    // A second Start() during a cycle is refused instead of overlapping it, which keeps one
    // finished() per cycle.
    if (m_bRunning)
        return false;
    // An empty path and "." both resolve to the working directory, so the status-file folder would
    // not be below the launcher's temporary folder.
    if (m_sTempFolder.isEmpty() || m_sTempFolder == QLatin1String(".")) {
        QLOG_WARN() << QStringLiteral("Server status not checked: no temp folder");
        return false;
    }
    m_bRunning = true;
    // checking() is emitted before any request, so the window can show Checking while both stages
    // run.
    emit checking();

    QNetworkReply* reply = m_pPlainManager->get(QNetworkRequest(m_statusServiceUrl));
    // Limits the reply's read buffer to 10485760 bytes; the body is read with a single readAll()
    // once the reply has finished.
    reply->setReadBufferSize(10485760);
    m_pProbe = reply;
    // A failed probe also ends in finished(), with its error set: listening
    // to finished() alone gives one fallback per failed probe.
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { OnProbeFinished(reply); });
    // The timer counts from the request, not from the first byte; when it expires, OnProbeTimeout
    // drops the reply and falls back to the status file.
    m_pProbeTimer->start(m_iProbeTimeout);
    return true;
}

void ServerStatusProber::Stop()
{
    // The timer is stopped first so that no timeout fires for a reply that is already dropped.
    m_pProbeTimer->stop();
    DropProbe();
    DropDownloader();
    m_bRunning = false;
}

void ServerStatusProber::DropProbe()
{
    if (!m_pProbe)
        return;
    QNetworkReply* reply = m_pProbe;
    m_pProbe = nullptr;
    // Disconnected before abort(), because abort() makes the reply emit finished(), which would
    // otherwise call back into the prober.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    // deleteLater leaves the deletion to the event loop, so no pending event of the reply reaches
    // freed memory.
    reply->deleteLater();
}

void ServerStatusProber::OnProbeFinished(QNetworkReply* reply)
{
    // A reply that is no longer the current probe, because a timeout or Stop dropped it, is
    // ignored.
    if (reply != m_pProbe)
        return;
    m_pProbeTimer->stop();
    m_pProbe = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    // The reply is only scheduled for deletion and stays valid until control returns to the event
    // loop, so error() and readAll() below still work.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        QLOG_DEBUG() << QStringLiteral("Server status service failed: %1").arg(reply->errorString());
        StartStatusFile();
        return;
    }

    const QByteArray body = reply->readAll();
    const QString status = ServerStatus::ParseProbeStatus(body);
    // The raw answer is logged only when the parsed status changes, so a steady server does not
    // add a log line on every poll.
    if (status != m_sLastProbeStatus) {
        const int end = body.indexOf('\0');
        QLOG_INFO() << QStringLiteral("Response: ") + QString::fromUtf8(end < 0 ? body : body.left(end));
        m_sLastProbeStatus = status;
    }
    const State state = ServerStatus::DecideFromProbe(status);
    // Any answer other than online or starting is not final, and the status file decides.
    if (state == State::Checking)
        StartStatusFile();
    else
        Finish(state);
}

void ServerStatusProber::OnProbeTimeout()
{
    QLOG_DEBUG() << QStringLiteral("Server status service did not answer in time");
    // The probe is dropped before the fallback so that its late finished() cannot start a second
    // status-file download.
    DropProbe();
    StartStatusFile();
}

void ServerStatusProber::StartStatusFile()
{
    QDir folder;
    // A failure to prepare the folder is only logged, and the download is still attempted into
    // that folder.
    if (!Utils::MakeCleanTempFolder(QDir(m_sTempFolder), QStringLiteral("serverstatus"), folder, true)) {
        QLOG_WARN() << QStringLiteral("Could not prepare %1").arg(folder.absolutePath());
    }
    m_pDownloader = new FileDownloader(m_pNetworkManager, m_sessionTicket, m_statusFileUrl,
                                       folder.absoluteFilePath(QStringLiteral("serverstatus.json")), this);
    if (!m_sOrganization.isEmpty() || !m_digests.isEmpty())
        m_pDownloader->SetSSLPeerCertificateValidation(m_sOrganization, m_digests);
    connect(m_pDownloader, &FileDownloader::downloaded, this, &ServerStatusProber::OnStatusFileDownloaded);
    connect(m_pDownloader, &FileDownloader::error, this, &ServerStatusProber::OnStatusFileFailed);
    // An SSL error ends the cycle in the same way as any other download error: Offline.
    connect(m_pDownloader, &FileDownloader::sslError, this, &ServerStatusProber::OnStatusFileFailed);
    m_pDownloader->Start();
}

void ServerStatusProber::OnStatusFileDownloaded()
{
    if (!m_pDownloader)
        return;
    // The path is read before DropDownloader, which schedules the downloader for deletion.
    const QString path = m_pDownloader->GetLocalFileUrl();
    DropDownloader();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_WARN() << QStringLiteral("Could not open the server status file %1").arg(path);
        // A file that cannot be opened ends the cycle as Checking, unlike a file that opens but
        // does not parse, which ends it as Offline below.
        Finish(State::Checking);
        return;
    }
    ServerStatus::StatusFile status;
    QString error;
    if (!ServerStatus::ParseStatusFile(file.readAll(), status, error)) {
        QLOG_WARN() << QStringLiteral("Server status file not readable: %1").arg(error);
        Finish(State::Offline);
        return;
    }
    Finish(ServerStatus::DecideFromStatusFile(status, m_sServerKey));
}

void ServerStatusProber::OnStatusFileFailed()
{
    if (!m_pDownloader)
        return;
    DropDownloader();
    Finish(State::Offline);
}

void ServerStatusProber::DropDownloader()
{
    if (!m_pDownloader)
        return;
    FileDownloader* downloader = m_pDownloader;
    m_pDownloader = nullptr;
    disconnect(downloader, nullptr, this, nullptr);
    downloader->AbortDownload();
    downloader->deleteLater();
}

void ServerStatusProber::Finish(State state)
{
    // m_bRunning is cleared before the signal, so a slot connected to finished() may call Start()
    // for the next cycle.
    m_bRunning = false;
    emit finished(state);
}

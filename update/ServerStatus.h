#pragma once

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class FileDownloader;
class NetworkManager;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Whether the selected game server can be played on: what the login server's
// status service and the status file say, and the state shown for it.
namespace ServerStatus {

enum class State
{
    Checking,
    Online,
    Starting,
    DailyMaintenance,
    Offline
};

// What the window shows for a state: the untranslated status and message
// keys (the message key may be empty) and the icon resource.
struct Display
{
    QString statusKey;
    QString messageKey;
    QString icon;
};
Display DisplayFor(State state);

// The "status" string of the status service's answer: the body up to its
// first zero byte, read as a JSON object. Empty when there is none.
QString ParseProbeStatus(const QByteArray& body);
// Online or Starting for the two values the service confirms (compared
// case-sensitively); Checking for anything else: the status file decides.
State DecideFromProbe(const QString& status);

struct StatusFile
{
    QString status;
    QString message;
};
// False, with `error` set, when `content` is not a JSON object.
bool ParseStatusFile(const QByteArray& content, StatusFile& file, QString& error);
// The status file alone says "online" only for the nightly server; for the
// others the login server itself must confirm it.
State DecideFromStatusFile(const StatusFile& file, const QString& serverKey);

// The pause before the next cycle: 11499 ms plus a random share of 1000 ms.
int NextPollInterval();

} // namespace ServerStatus

// Runs one status cycle at a time: asks the status service over plain HTTP
// on the access manager it is given, and, when that does not answer "online"
// or "starting" in time, downloads the status file into the folder
// "serverstatus" of the temporary folder. It listens only to its own replies,
// never to the shared manager's finished signal. Each cycle ends in exactly
// one finished(); the caller schedules the next one.
class ServerStatusProber : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultProbeTimeout = 5000;

    ServerStatusProber(NetworkManager* pNetworkManager, QNetworkAccessManager* pPlainManager,
                       QObject* parent = nullptr);
    ~ServerStatusProber() override;

    void SetServerKey(const QString& key) { m_sServerKey = key; }
    void SetUrls(const QUrl& statusServiceUrl, const QUrl& statusFileUrl);
    // The launcher's temporary folder; the status file goes below it.
    void SetTempFolder(const QString& path) { m_sTempFolder = path; }
    // Pinning for an https status file, as for the update site.
    void SetCertificatePins(const QString& organization, const QStringList& digests);
    // The credentials the launcher keeps for the update site.
    void SetSessionTicket(const QByteArray& ticket) { m_sessionTicket = ticket; }
    // Milliseconds the status service may take; tests shorten it.
    void SetProbeTimeout(int milliseconds) { m_iProbeTimeout = milliseconds; }

    // Starts a cycle. False (and nothing started) while one is running or no
    // temporary folder is set.
    bool Start();
    bool IsRunning() const { return m_bRunning; }
    // Ends a running cycle without a finished().
    void Stop();

signals:
    void checking();
    // Checking means the status file could not be read: the shown state stays.
    void finished(ServerStatus::State state);

private:
    void OnProbeFinished(QNetworkReply* reply);
    void OnProbeTimeout();
    void DropProbe();
    void StartStatusFile();
    void OnStatusFileDownloaded();
    void OnStatusFileFailed();
    void DropDownloader();
    void Finish(ServerStatus::State state);

    NetworkManager* m_pNetworkManager;
    QNetworkAccessManager* m_pPlainManager;
    QString m_sServerKey;
    QUrl m_statusServiceUrl;
    QUrl m_statusFileUrl;
    QString m_sTempFolder;
    QString m_sOrganization;
    QStringList m_digests;
    QByteArray m_sessionTicket;
    int m_iProbeTimeout = DefaultProbeTimeout;
    bool m_bRunning = false;
    QString m_sLastProbeStatus;
    QPointer<QNetworkReply> m_pProbe;
    QTimer* m_pProbeTimer;
    FileDownloader* m_pDownloader = nullptr;
};

Q_DECLARE_METATYPE(ServerStatus::State)

#include "NetworkManager.h"

#include "FileDownloader.h"
#include "log/QsLog.h"

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

QAtomicInt NetworkManager::m_iNumTimeouts(0);

namespace {

const char* const kDefaultCdnInfoUrl = "https://cdninfo.tessary-online.com/info/json";
const char* const kDefaultCdnDiagnosticsHostName = "whoami.cdninfo.tessary-online.com";
const qint64 kCDNInfoReadBufferSize = 10485760;
// After this long without a time-out the encrypted pool widens by one
// manager per hand-out; the plain pool halves the count instead.
const qint64 kSslTimeoutDecayMs = 20000;
const qint64 kNonSslTimeoutDecayMs = 10000;

QString& cdnInfoUrlOverride()
{
    static QString url;
    return url;
}

QString& cdnDiagnosticsHostNameOverride()
{
    static QString name;
    return name;
}

// The enumerator as Qt's debug stream prints it: "QNetworkReply::ContentNotFoundError".
QString ErrorName(QNetworkReply::NetworkError error)
{
    const QMetaEnum meta = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    const char* key = meta.valueToKey(error);
    if (!key)
        return QStringLiteral("QNetworkReply::NetworkError(%1)").arg(int(error));
    return QStringLiteral("QNetworkReply::") + QLatin1String(key);
}

// "scheme://host:port" with the scheme's default port filled in; an address
// without scheme or host stands for itself.
QString OriginOf(const QUrl& url, const QString& address = QString())
{
    if (url.scheme().isEmpty() || url.host().isEmpty())
        return address;
    const QString scheme = url.scheme().toLower();
    int defaultPort = -1;
    if (scheme == QLatin1String("https"))
        defaultPort = 443;
    else if (scheme == QLatin1String("http"))
        defaultPort = 80;
    return QStringLiteral("%1://%2:%3").arg(scheme, url.host().toLower()).arg(url.port(defaultPort));
}

// Set on a reply once its authentication challenge has been answered.
const char* const kCredentialsSentProperty = "tessaryCredentialsSent";

qint64 steadyClock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

NetworkManager::NetworkManager()
    : m_pCDNInfoTimer(new QTimer(this))
{
    m_pCDNInfoTimer->setSingleShot(true);
    connect(m_pCDNInfoTimer, &QTimer::timeout, this, &NetworkManager::OnCDNInfoTimeout);
    qRegisterMetaType<QList<QSslError>>("QList<QSslError>");
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    steadyClock();
}

NetworkManager::~NetworkManager()
{
    AbortCDNInfoRequest();
    qDeleteAll(m_sslManagers);
    qDeleteAll(m_nonSslManagers);
}

void NetworkManager::Setup(unsigned int numSslManagers, unsigned int numNonSslManagers)
{
    if (QsLogging::Logger::instance().loggingLevel() <= QsLogging::DebugLevel)
        QNetworkProxyFactory::setUseSystemConfiguration(true);

    m_iNumTimeouts.storeRelaxed(0);
    for (unsigned int i = 0; i < numSslManagers; ++i)
        m_sslManagers.append(NewAccessManager());
    m_iNumSslManagersInUse = static_cast<unsigned int>(m_sslManagers.size());
    for (unsigned int i = 0; i < numNonSslManagers; ++i)
        m_nonSslManagers.append(NewAccessManager());
}

QNetworkAccessManager* NetworkManager::NewAccessManager()
{
    auto* manager = new QNetworkAccessManager();
    connect(manager, &QNetworkAccessManager::authenticationRequired, this,
            &NetworkManager::onAuthenticationRequired);
    return manager;
}

qint64 NetworkManager::Now() const
{
    return m_clock ? m_clock() : steadyClock();
}

qint64 NetworkManager::MsecsSinceLastTimeout() const
{
    if (m_iLastTimeoutTime < 0)
        return 0;
    return Now() - m_iLastTimeoutTime;
}

void NetworkManager::SetClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

QNetworkAccessManager* NetworkManager::GetSslNetworkManager()
{
    if (m_sslManagers.isEmpty())
        return nullptr;

    if (MsecsSinceLastTimeout() > kSslTimeoutDecayMs && m_iNumTimeouts.loadRelaxed() > 0)
        m_iNumTimeouts.storeRelaxed(m_iNumTimeouts.loadRelaxed() - 1);

    const int inUse = qMax(1, m_sslManagers.size() - m_iNumTimeouts.loadRelaxed());
    m_iNumSslManagersInUse = static_cast<unsigned int>(inUse);

    // The index may point past a pool that has just narrowed.
    if (m_iSslIndex >= m_sslManagers.size())
        m_iSslIndex = 0;
    QNetworkAccessManager* manager = m_sslManagers.at(m_iSslIndex);
    ++m_iSslIndex;
    if (m_iSslIndex >= inUse)
        m_iSslIndex = 0;
    return manager;
}

QNetworkAccessManager* NetworkManager::GetNonSslNetworkManager() const
{
    if (m_nonSslManagers.isEmpty())
        return nullptr;

    if (m_iNonSslIndex >= m_nonSslManagers.size())
        m_iNonSslIndex = 0;
    QNetworkAccessManager* manager = m_nonSslManagers.at(m_iNonSslIndex);
    ++m_iNonSslIndex;

    if (MsecsSinceLastTimeout() > kNonSslTimeoutDecayMs)
        m_iNumTimeouts.storeRelaxed(qMax(0, m_iNumTimeouts.loadRelaxed() / 2));

    const int inUse = qMax(1, m_nonSslManagers.size() - m_iNumTimeouts.loadRelaxed());
    if (m_iNonSslIndex >= inUse)
        m_iNonSslIndex = 0;
    return manager;
}

void NetworkManager::NotifyOfTimeout()
{
    m_iNumTimeouts.fetchAndAddOrdered(1);
    m_iLastTimeoutTime = Now();
    m_bTimeoutOccurred = true;
    // Connections that stalled may still sit in the managers' caches; the
    // next update check opens fresh ones.
    ForgetOpenedConnections();
}

int NetworkManager::GetNumTimeouts()
{
    return m_iNumTimeouts.loadRelaxed();
}

void NetworkManager::ResetTimeoutFlag()
{
    m_bTimeoutOccurred = false;
}

void NetworkManager::OpenConnections(QString const& address)
{
    m_iNumTimeouts.storeRelaxed(0);

    // The caller hands over the update site's base URL; only its host and
    // port name the connection to open.
    const QUrl url(address);
    const bool encrypted = address.startsWith(QLatin1String("https://"));
    const QString origin = OriginOf(url, address);
    QString& opened = encrypted ? m_sOpenedSslOrigin : m_sOpenedNonSslOrigin;
    if (opened == origin)
        return;
    opened = origin;

    const QString host = url.host().isEmpty() ? address : url.host();
    if (encrypted) {
        const quint16 port = static_cast<quint16>(url.port(443));
        for (QNetworkAccessManager* manager : qAsConst(m_sslManagers)) {
            manager->clearAccessCache();
            manager->connectToHostEncrypted(host, port, QSslConfiguration::defaultConfiguration());
        }
    } else {
        const quint16 port = static_cast<quint16>(url.port(80));
        for (QNetworkAccessManager* manager : qAsConst(m_nonSslManagers)) {
            manager->clearAccessCache();
            manager->connectToHost(host, port);
        }
    }
}

bool NetworkManager::ConnectionsOpenedTo(QString const& address) const
{
    const bool encrypted = address.startsWith(QLatin1String("https://"));
    const QString& opened = encrypted ? m_sOpenedSslOrigin : m_sOpenedNonSslOrigin;
    return !opened.isEmpty() && opened == OriginOf(QUrl(address), address);
}

void NetworkManager::ForgetOpenedConnections()
{
    m_sOpenedSslOrigin.clear();
    m_sOpenedNonSslOrigin.clear();
}

void NetworkManager::Reset(bool onlySsl)
{
    AbortCDNInfoRequest();
    for (QNetworkAccessManager* manager : qAsConst(m_sslManagers))
        manager->clearAccessCache();
    m_sOpenedSslOrigin.clear();
    if (!onlySsl) {
        for (QNetworkAccessManager* manager : qAsConst(m_nonSslManagers))
            manager->clearAccessCache();
        m_sOpenedNonSslOrigin.clear();
    }
    m_bTimeoutOccurred = false;
}

void NetworkManager::ClearAllAccessCaches()
{
    // clearAccessCache drops the credentials Qt cached per manager along with
    // the connections, whose channels would otherwise keep sending them.
    for (QNetworkAccessManager* manager : qAsConst(m_sslManagers))
        manager->clearAccessCache();
    for (QNetworkAccessManager* manager : qAsConst(m_nonSslManagers))
        manager->clearAccessCache();
    ForgetOpenedConnections();
}

void NetworkManager::SetCredentials(QUrl const& base, QString const& user, QString const& password)
{
    const QString origin = OriginOf(base);
    if (origin.isEmpty()) {
        QLOG_ERROR() << QStringLiteral("Credentials need an address with scheme and host, not %1")
                            .arg(base.toString(QUrl::RemoveUserInfo));
        return;
    }
    for (int i = 0; i < m_credentials.size(); ++i) {
        if (m_credentials.at(i).sOrigin != origin)
            continue;
        if (m_credentials.at(i).sUser == user && m_credentials.at(i).sPassword == password)
            return;
        m_credentials.removeAt(i);
        break;
    }
    m_credentials.append(Credentials{origin, user, password});
    QLOG_INFO() << QStringLiteral("Credentials of user %1 set for %2").arg(user, origin);
    ClearAllAccessCaches();
}

void NetworkManager::ClearCredentials()
{
    if (m_credentials.isEmpty())
        return;
    m_credentials.clear();
    QLOG_INFO() << QStringLiteral("Credentials cleared");
    ClearAllAccessCaches();
}

bool NetworkManager::HasCredentials(QUrl const& url) const
{
    return FindCredentials(url) != nullptr;
}

const NetworkManager::Credentials* NetworkManager::FindCredentials(QUrl const& url) const
{
    const QString origin = OriginOf(url);
    if (origin.isEmpty())
        return nullptr;
    for (const Credentials& credentials : m_credentials) {
        if (credentials.sOrigin == origin)
            return &credentials;
    }
    return nullptr;
}

void NetworkManager::onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
    if (!reply || !authenticator)
        return;
    const QString shown = reply->url().toString(QUrl::RemoveUserInfo);
    const Credentials* credentials = FindCredentials(reply->url());
    if (!credentials) {
        QLOG_WARN() << QStringLiteral("%1 requires authentication, no credentials for it").arg(shown);
        return;
    }
    // A second challenge for the same request means the server refused
    // what was sent; answering again would only repeat the request.
    if (reply->property(kCredentialsSentProperty).toBool()) {
        QLOG_WARN() << QStringLiteral("%1 refused the credentials of user %2").arg(shown, credentials->sUser);
        return;
    }
    reply->setProperty(kCredentialsSentProperty, true);
    QLOG_INFO()
        << QStringLiteral("%1 requires authentication, answering as user %2").arg(shown, credentials->sUser);
    authenticator->setUser(credentials->sUser);
    authenticator->setPassword(credentials->sPassword);
}

void NetworkManager::AddDownloadReply(QNetworkReply* reply)
{
    if (!reply)
        return;
    m_downloadReplies.append(reply);
    // A reply leaves the budget when it ends or goes, whichever comes first.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { RemoveDownloadReply(reply); });
    connect(reply, &QObject::destroyed, this, &NetworkManager::RemoveDownloadReply);
    RebalanceReadBuffers();
}

void NetworkManager::RemoveDownloadReply(QObject* reply)
{
    bool removed = false;
    for (int i = m_downloadReplies.size() - 1; i >= 0; --i) {
        QObject* entry = m_downloadReplies.at(i).data();
        if (!entry || entry == reply) {
            m_downloadReplies.removeAt(i);
            removed = true;
        }
    }
    if (removed)
        RebalanceReadBuffers();
}

qint64 NetworkManager::GetReadBufferShare() const
{
    const int count = qMax(1, m_downloadReplies.size());
    return qBound(MinReadBufferSize, ReadBufferBudget / count, MaxReadBufferSize);
}

void NetworkManager::RebalanceReadBuffers()
{
    const qint64 share = GetReadBufferShare();
    for (const QPointer<QNetworkReply>& reply : qAsConst(m_downloadReplies)) {
        // Qt passes a new size on to the reply's network thread; a smaller one
        // takes effect as soon as what is buffered has been read.
        if (reply && !reply->isFinished() && reply->readBufferSize() != share)
            reply->setReadBufferSize(share);
    }
}

void NetworkManager::RequestCDNInfo()
{
    // One request at a time: a new one replaces one still running.
    AbortCDNInfoRequest();

    QNetworkAccessManager* manager = GetSslNetworkManager();
    if (!manager) {
        QLOG_ERROR() << QStringLiteral("Error on CDN Info request: no network manager");
        emit onCDNInfoFinished();
        return;
    }
    QNetworkRequest request{QUrl(CdnInfoUrl())};
    m_pCDNInfoReply = manager->get(request);
    m_pCDNInfoRunning = m_pCDNInfoReply;
    m_pCDNInfoReply->setReadBufferSize(kCDNInfoReadBufferSize);
    connect(m_pCDNInfoReply, &QNetworkReply::finished, this, &NetworkManager::onFinishedCDNInfo);
    connect(m_pCDNInfoReply, &QNetworkReply::sslErrors, this, &NetworkManager::onSslErrors);
    connect(m_pCDNInfoReply, &QNetworkReply::errorOccurred, this, &NetworkManager::onError);
    connect(m_pCDNInfoReply, &QNetworkReply::metaDataChanged, this, &NetworkManager::OnCDNInfoActivity);
    connect(m_pCDNInfoReply, &QNetworkReply::readyRead, this, &NetworkManager::OnCDNInfoActivity);
    // Armed from the request on: a server that never answers ends it too.
    m_pCDNInfoTimer->start(FileDownloader::InactivityTimeout());
}

void NetworkManager::AbortCDNInfoRequest()
{
    m_pCDNInfoTimer->stop();
    QNetworkReply* reply = m_pCDNInfoRunning;
    m_pCDNInfoRunning = nullptr;
    m_pCDNInfoReply = nullptr;
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void NetworkManager::OnCDNInfoActivity()
{
    QNetworkReply* reply = m_pCDNInfoRunning;
    if (!reply || sender() != reply)
        return;
    m_pCDNInfoTimer->start(FileDownloader::InactivityTimeout());
    // The document is a few KiB; whatever is far larger is not it, and an
    // endless body must not hold the request open.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (reply->bytesAvailable() > CDNInfoMaxBodySize ||
        (length.isValid() && length.toLongLong() > CDNInfoMaxBodySize))
        EndCDNInfoRequest(QStringLiteral("answer larger than %1 bytes").arg(CDNInfoMaxBodySize));
}

void NetworkManager::OnCDNInfoTimeout()
{
    EndCDNInfoRequest(QStringLiteral("no data for %1 ms").arg(FileDownloader::InactivityTimeout()));
}

void NetworkManager::EndCDNInfoRequest(QString const& reason)
{
    QNetworkReply* reply = m_pCDNInfoRunning;
    if (!reply)
        return;
    QLOG_ERROR() << QStringLiteral("Error on CDN Info request: ") + reason;
    // Aborting emits the reply's error and finished() at once (unless it has
    // already failed, when finished() is already on its way), which end the
    // request through the usual slots.
    if (!reply->isFinished())
        reply->abort();
}

void NetworkManager::onFinishedCDNInfo()
{
    // A reply forgotten after its error still finishes and ends the request,
    // but its body is not logged. A reply of an aborted request is no longer
    // connected, so it cannot end the next one.
    const QObject* origin = sender();
    if (origin && origin != m_pCDNInfoRunning)
        return;
    m_pCDNInfoTimer->stop();
    m_pCDNInfoRunning = nullptr;
    if (m_pCDNInfoReply && (!origin || origin == m_pCDNInfoReply)) {
        const QByteArray body = m_pCDNInfoReply->readAll();
        // Latin-1 up to the first NUL byte.
        const QString text =
            QString::fromLatin1(body.constData(), static_cast<int>(qstrnlen(body.constData(), body.size())));
        QLOG_WARN() << QStringLiteral("CDN Info: ") + text;
        m_pCDNInfoReply->deleteLater();
        m_pCDNInfoReply = nullptr;
    }
    emit onCDNInfoFinished();
}

void NetworkManager::onSslErrors(QList<QSslError> const& errors)
{
    Q_UNUSED(errors)
    QLOG_ERROR() << QStringLiteral("SSL Error on CDN Info request ");
    ForgetCDNInfoReplyAfterFailure();
}

void NetworkManager::onError(QNetworkReply::NetworkError error)
{
    QLOG_ERROR() << QStringLiteral("Error on CDN Info request ") + ErrorName(error);
    ForgetCDNInfoReplyAfterFailure();
}

void NetworkManager::ForgetCDNInfoReplyAfterFailure()
{
    // The failed reply still emits finished(), which reaches
    // onFinishedCDNInfo and reports the end of the request; the reply is
    // deleted only then, since after TLS errors that signal comes later.
    if (m_pCDNInfoReply) {
        connect(m_pCDNInfoReply, &QNetworkReply::finished, m_pCDNInfoReply, &QObject::deleteLater);
        m_pCDNInfoReply = nullptr;
    }
}

QString NetworkManager::CdnInfoUrl()
{
    if (!cdnInfoUrlOverride().isEmpty())
        return cdnInfoUrlOverride();
    const QString fromEnvironment = qEnvironmentVariable("TESSARY_CDN_INFO_URL");
    return fromEnvironment.isEmpty() ? QString::fromLatin1(kDefaultCdnInfoUrl) : fromEnvironment;
}

void NetworkManager::SetCdnInfoUrl(QString const& url)
{
    cdnInfoUrlOverride() = url;
}

QString NetworkManager::CdnDiagnosticsHostName()
{
    if (!cdnDiagnosticsHostNameOverride().isEmpty())
        return cdnDiagnosticsHostNameOverride();
    const QString fromEnvironment = qEnvironmentVariable("TESSARY_CDN_DNS_NAME");
    return fromEnvironment.isEmpty() ? QString::fromLatin1(kDefaultCdnDiagnosticsHostName) : fromEnvironment;
}

void NetworkManager::SetCdnDiagnosticsHostName(QString const& name)
{
    cdnDiagnosticsHostNameOverride() = name;
}

#pragma once

#include <QAtomicInt>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>

#include <functional>

class QAuthenticator;
class QNetworkAccessManager;
class QTimer;
class QUrl;

// Owner of the launcher's HTTP machinery: one pool of access managers for
// https and one for plain http, handed out round-robin. Every reported
// time-out narrows the encrypted pool by one manager; once time-outs stop for
// a while it widens again, one manager per hand-out.
class NetworkManager : public QObject
{
    Q_OBJECT
public:
    NetworkManager();
    ~NetworkManager() override;

    void Setup(unsigned int numSslManagers, unsigned int numNonSslManagers);

    QNetworkAccessManager* GetSslNetworkManager();
    QNetworkAccessManager* GetNonSslNetworkManager() const;

    void NotifyOfTimeout();
    static int GetNumTimeouts();
    void ResetTimeoutFlag();

    // Pre-opens one connection per manager of the pool the address's scheme
    // selects. The origin (scheme, host, port) of the last round is
    // remembered per pool and a call for the same origin does nothing, since
    // the update check calls this every few seconds and clearing the managers'
    // caches can block this thread while a handshake is in flight. Reset, a
    // reported time-out and a change of credentials forget it.
    void OpenConnections(QString const& address);
    // True while the connections last pre-opened for the address's pool go
    // to its origin.
    bool ConnectionsOpenedTo(QString const& address) const;
    void Reset(bool onlySsl);

    // Credentials for an update site that answers with an authentication
    // challenge. They answer a challenge of a request whose scheme, host and
    // port equal those of `base`, once per request: a server that refuses
    // them ends the request with AuthenticationRequiredError. They are sent
    // in the request's header only, never put into a URL, and the password
    // is never logged. Setting other credentials or clearing them drops what
    // the access managers cached, connections included.
    void SetCredentials(QUrl const& base, QString const& user, QString const& password);
    void ClearCredentials();
    bool HasCredentials(QUrl const& url) const;

    // Every running download's reply is registered here: the read buffers of
    // all of them share one budget, so that a stalled main thread cannot make
    // Qt's network threads hold more than about that much undelivered data.
    // Each reply gets an equal share, at most MaxReadBufferSize and at least
    // MinReadBufferSize; the shares are rebalanced as replies come and go.
    void AddDownloadReply(QNetworkReply* reply);
    qint64 GetReadBufferShare() const;
    static constexpr qint64 ReadBufferBudget = 32 * 1024 * 1024;
    static constexpr qint64 MaxReadBufferSize = 10 * 1024 * 1024;
    static constexpr qint64 MinReadBufferSize = 256 * 1024;

    // The request always ends in onCDNInfoFinished(), also when the server
    // stalls (after the downloads' inactivity time-out) or sends a body
    // larger than CDNInfoMaxBodySize (it is aborted and counts as failed).
    void RequestCDNInfo();
    void AbortCDNInfoRequest();
    static constexpr qint64 CDNInfoMaxBodySize = 262144;

    unsigned int GetNumSslManagersInUse() const { return m_iNumSslManagersInUse; }
    int GetNumSslManagers() const { return m_sslManagers.size(); }
    int GetNumNonSslManagers() const { return m_nonSslManagers.size(); }
    QNetworkAccessManager* GetSslManagerAt(int index) const { return m_sslManagers.value(index); }
    QNetworkAccessManager* GetNonSslManagerAt(int index) const { return m_nonSslManagers.value(index); }

    // Where the CDN provider answers with its information document, and the
    // host name whose TXT record the diagnostics report looks up. Both are
    // configuration of ours: the environment variables TESSARY_CDN_INFO_URL
    // and TESSARY_CDN_DNS_NAME override the built-in values, and the setters
    // override both (an empty text restores the default).
    static QString CdnInfoUrl();
    static void SetCdnInfoUrl(QString const& url);
    static QString CdnDiagnosticsHostName();
    static void SetCdnDiagnosticsHostName(QString const& name);

    // Milliseconds on a monotonic clock; the time-out decay reads it. Tests
    // replace it to step over the 10 s and 20 s waits. An empty function
    // restores the steady clock.
    void SetClock(std::function<qint64()> clock);

    // Set by every reported time-out; the update driver reads it after an
    // update to decide whether a fresh check follows.
    bool m_bTimeoutOccurred = false;

signals:
    void onCDNInfoFinished();

public slots:
    void onFinishedCDNInfo();
    void onSslErrors(QList<QSslError> const& errors);
    void onError(QNetworkReply::NetworkError error);
    void onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);

private:
    struct Credentials
    {
        QString sOrigin;
        QString sUser;
        QString sPassword;
    };

    QNetworkAccessManager* NewAccessManager();
    // Drops cached connections and credentials of every manager of both pools.
    void ClearAllAccessCaches();
    void ForgetOpenedConnections();
    const Credentials* FindCredentials(QUrl const& url) const;
    void RemoveDownloadReply(QObject* reply);
    void RebalanceReadBuffers();

    qint64 Now() const;
    void ForgetCDNInfoReplyAfterFailure();
    // Data or headers arrived: restarts the inactivity timer and ends a
    // request whose body is, or is announced to be, too large.
    void OnCDNInfoActivity();
    void OnCDNInfoTimeout();
    // Aborts the running request; its error and finished() report the end.
    void EndCDNInfoRequest(QString const& reason);
    // Milliseconds since the last reported time-out; 0 before the first one.
    qint64 MsecsSinceLastTimeout() const;

    QList<QNetworkAccessManager*> m_sslManagers;
    int m_iSslIndex = 0;
    QList<QNetworkAccessManager*> m_nonSslManagers;
    mutable int m_iNonSslIndex = 0;
    qint64 m_iLastTimeoutTime = -1; // clock value of the last time-out; -1 before the first
    QNetworkReply* m_pCDNInfoReply = nullptr;
    // The request's reply until its end has been reported: the pending reply,
    // or one forgotten after its error whose finished() is still to come.
    QPointer<QNetworkReply> m_pCDNInfoRunning;
    QTimer* m_pCDNInfoTimer = nullptr;
    unsigned int m_iNumSslManagersInUse = 50;
    std::function<qint64()> m_clock;
    // Origins of the last round of pre-opened connections; empty when none.
    QString m_sOpenedSslOrigin;
    QString m_sOpenedNonSslOrigin;
    QList<Credentials> m_credentials;
    QList<QPointer<QNetworkReply>> m_downloadReplies;

    static QAtomicInt m_iNumTimeouts;
};

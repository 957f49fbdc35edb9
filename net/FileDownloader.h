#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>

class NetworkManager;
class QFile;
class QNetworkAccessManager;
class QTimer;

// Downloads one URL into one local file.
//
// A partly present file is resumed with a Range request, and the answer is
// checked before anything is appended. Failures restart the download (the
// file kept, the next attempt resuming) up to a fixed number of times; what a
// discarded attempt reported through progress/bytesWritten is taken back with
// negative values. HTTPS downloads pin the server certificate by SHA-256
// digest and organisation; TLS errors are never ignored.
//
// A partial file is only continued with the validator (strong ETag, else
// Last-Modified) of the answer it came from, sent as If-Range: a file that
// changed on the server then comes whole instead of being spliced onto old
// bytes. The validator is kept in a side file beside the partial file (see
// ResumeValidatorPath), so a downloader made later for the same local file
// still resumes safely; without one the partial file is discarded.
//
// With an expected size set, an answer that announces or delivers more bytes
// than that fails the download at once, and the local file is removed.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    FileDownloader(NetworkManager* pNetworkManager, QByteArray& sessionTicket, QUrl url, QString localFileUrl,
                   QObject* parent = nullptr);
    ~FileDownloader() override;

    void SetSSLPeerCertificateValidation(QString organization, QStringList digests);
    // The expected final size of the file (0 = unknown). More bytes than this
    // end the download with sslError; fewer are only logged at the end.
    void SetSizeToDownload(qint64 size) { m_iSizeToDownload = size; }

    void Start();
    bool IsStarted() const { return m_bStarted; }
    void Download(QNetworkRequest& request);
    void PauseDownload();
    void ContinueDownload();
    void AbortDownload();
    void Cleanup();
    bool RetryDownload();

    bool IsDownloadPaused() const;
    bool IsSslPeerCertificateOk() const;
    QUrl GetUrl() const { return m_url; }
    QString GetLocalFileUrl() const { return m_sLocalFileUrl; }
    QDateTime GetRemoteFileLastModificationTime() const;
    QString GetDownloadSpeed() const;
    QByteArray GetSessionTicket() const { return m_sessionTicket; }
    int GetRetriesDone() const { return m_iRetries; }

    // Answers that an immediate retry would only get again (authentication
    // required, access denied, not found, gone): they end the download at once.
    static bool IsLastingRefusal(QNetworkReply::NetworkError eError);

    static QString GetDownloadSpeedString(qint64 bytesPerSecond);
    static QString GetDownloadSizeString(qint64 bytes);

    // The side file beside a partial `localFile` that names the URL and the
    // validator of the answer its bytes came from: the URL on the first line,
    // the If-Range value on the second. It exists only while a partial file
    // does.
    static QString ResumeValidatorPath(QString const& localFile);

    // Milliseconds without data after which an attempt counts as stalled.
    // Applies to every downloader; tests shorten it.
    static int InactivityTimeout();
    static void SetInactivityTimeout(int milliseconds);
    static constexpr int DefaultInactivityTimeout = 15000;

    // Always the first access manager of the pool instead of the next one in
    // turn: one download after another (the update check's manifest and
    // table, every few seconds) then reuses one kept-alive connection
    // instead of opening one per manager, each with a TLS handshake.
    void SetFirstAccessManager(bool first) { m_bFirstManager = first; }

    // True when the only complaints are that nobody signed the server's
    // certificate and that certificate's SHA-256 digest is one of
    // `acceptedDigests`.
    static bool IsPinnedSelfSigned(QList<QSslError> const& errors, QStringList const& acceptedDigests);

signals:
    void downloaded(FileDownloader* pFileDownloader);
    void error(QNetworkReply* pReply);
    void sslError(QString sError);
    void progress(qint64 bytesReceived, qint64 bytesTotal, qint64 bytesPerSecond);
    void bytesWritten(qint64, qint64 bytesPerSecond);

private slots:
    void onSslErrors(QList<QSslError> const& errors);
    void onReadyRead();
    void onFinished();
    void onTimeout();
    void onError(QNetworkReply::NetworkError eError);
    void onProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    void CheckReplyStatus(QNetworkReply* pReply);
    void CheckAppendFile();
    void RestartTimeoutTimer();
    void CancelTimeoutTimer();
    void LogHeaderList();
    void LogCertificateChain(QSslConfiguration configuration);
    void LogCertificateInfos(QSslCertificate certificate);

    bool OpenLocalFile();
    void CloseLocalFile();
    void TakeBackReportedProgress();
    // Stops listening to the current reply, aborts and forgets it.
    void DropReply();
    // The attempt failed for good: nothing more is read or reported for it.
    void EndAttempt();
    // True when the reply's body is the file (or the resumed part of it) and
    // may go into the local file.
    bool IsReplyBodyAccepted() const;
    void WriteToFile(QByteArray const& data);
    // Moves what the reply holds into the file and reports it.
    void ConsumeReply();
    void HandleCertificateFailure();
    // Ends the attempt for good: logs `message` and reports it through sslError.
    void FailWithSslError(const QString& message);
    // Once per reply, before its first byte goes into the file: verifies a
    // resume, refuses an answer announcing more than the expected size, and
    // keeps the validator of an answer that starts the file. False when the
    // attempt was replaced or ended meanwhile.
    bool BeginAnswer();
    // The answer's headers announce a file larger than the expected size.
    bool AnnouncesTooMuch() const;
    // `more` further body bytes would take the file past the expected size.
    bool ExceedsExpectedSize(qint64 more) const;
    // Ends the download for good: more bytes than expected came or were
    // announced. Nothing of the file is kept.
    void FailTooLarge();
    // The If-Range value kept for the local file; empty when there is none or
    // it belongs to another URL.
    QByteArray ReadResumeValidator() const;
    void KeepResumeValidator(QByteArray const& validator);
    void DiscardLocalFile();
    // The reply finished without error but delivered less than its
    // Content-Length announced.
    bool IsBodyCutShort() const;
    void HandleBodyCutShort();
    // The server's answer cannot continue the local file: delete it and start
    // again from the first byte.
    void RestartFromScratch();

    NetworkManager* m_pNetworkManager;
    QNetworkAccessManager* m_pNetworkAccessManager = nullptr;
    QTimer* m_pTimeoutTimer = nullptr;
    QByteArray m_sessionTicket;
    qint64 m_iProgressSum = 0;
    qint64 m_iWrittenSum = 0;
    qint64 m_iLastReceived = 0;
    QElapsedTimer m_downloadTime;
    QUrl m_url;
    QString m_sLocalFileUrl;
    QNetworkRequest m_request;
    QNetworkReply* m_pReply = nullptr;
    QFile* m_pFile = nullptr;
    qint64 m_iResumeOffset = 0;
    qint64 m_iSpeed = 0;
    bool m_bIsEncrypted = false;
    bool m_bSslPeerCertificateOk = true;
    QString m_sExpectedOrganization;
    QStringList m_acceptedDigests;
    bool m_bFirstManager = false;
    int m_iMaxRetries = 20;
    int m_iRetries = 0;
    bool m_bRetryInProgress = false;
    bool m_bStarted = false;
    qint64 m_iSizeToDownload = 0;
    // The If-Range value sent with the current resume; empty when none.
    QByteArray m_resumeValidator;
    bool m_bRangeRequested = false;
    bool m_bRangeRejected = false;
    // The peer certificate of the current reply has been checked; it cannot
    // change within one reply, so later chunks reuse the verdict.
    bool m_bCertificateChecked = false;
    // The status of the current plain reply has been looked at.
    bool m_bStatusChecked = false;
    // The plain download's status line has been logged since the last start
    // from outside; retries and resumes do not log it again.
    bool m_bStatusLogged = false;
    // BeginAnswer has run for the current reply.
    bool m_bAnswerBegun = false;
    // Body bytes of the current reply moved into the file.
    qint64 m_iReplyBodyBytes = 0;
    // Where in the file the current reply's body begins.
    qint64 m_iReplyBodyStart = 0;
};

#include "FileDownloader.h"

#include "NetworkManager.h"
#include "app/log/QsLog.h"
#include "util/MessageBoxes.h"
#include "util/Utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QTimer>

namespace {

const qint64 kReadBufferSize = 10485760;
const qint64 kTicketLifetimeWithoutHint = 43200; // 12 hours, in seconds

int g_iInactivityTimeout = FileDownloader::DefaultInactivityTimeout;

int HttpStatus(const QNetworkReply* reply)
{
    return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QString FormatAmount(qint64 value, const char* bytesUnit, const char* kiloUnit, const char* megaUnit)
{
    double number = static_cast<double>(value);
    const char* unit = bytesUnit;
    if (value >= 1048576) {
        number = static_cast<double>(value) / 1048576.0;
        unit = megaUnit;
    } else if (value >= 1024) {
        number = static_cast<double>(value) / 1024.0;
        unit = kiloUnit;
    }
    return QStringLiteral("%1 %2").arg(number, 3, 'f', 1, QLatin1Char(' ')).arg(QLatin1String(unit));
}

} // namespace

FileDownloader::FileDownloader(NetworkManager* pNetworkManager, QByteArray& sessionTicket, QUrl url,
                               QString localFileUrl, QObject* parent)
    : QObject(parent)
    , m_pNetworkManager(pNetworkManager)
    , m_sessionTicket(sessionTicket)
    , m_url(std::move(url))
    , m_sLocalFileUrl(std::move(localFileUrl))
{
    qRegisterMetaType<QList<QSslError>>("QList<QSslError>");
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

FileDownloader::~FileDownloader()
{
    DropReply();
    CloseLocalFile();
}

int FileDownloader::InactivityTimeout()
{
    return g_iInactivityTimeout;
}

void FileDownloader::SetInactivityTimeout(int milliseconds)
{
    g_iInactivityTimeout = milliseconds > 0 ? milliseconds : DefaultInactivityTimeout;
}

void FileDownloader::SetSSLPeerCertificateValidation(QString organization, QStringList digests)
{
    m_sExpectedOrganization = std::move(organization);
    m_acceptedDigests = std::move(digests);
}

void FileDownloader::Start()
{
    // A caller starting again while an attempt runs replaces that attempt.
    DropReply();
    CloseLocalFile();

    m_request = QNetworkRequest(m_url);
    m_iResumeOffset = 0;
    m_bRangeRejected = false;
    m_bRangeRequested = false;
    m_bCertificateChecked = false;
    m_iProgressSum = 0;
    m_iWrittenSum = 0;

    m_bIsEncrypted = m_url.toString().startsWith(QLatin1String("https://"));
    if (m_bIsEncrypted) {
        m_pNetworkAccessManager = m_pNetworkManager ? m_pNetworkManager->GetSslNetworkManager() : nullptr;
        QSslConfiguration configuration = m_request.sslConfiguration();
        configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
        if (!m_sessionTicket.isEmpty()) {
            const int hint = configuration.sessionTicketLifeTimeHint();
            if (hint < 1) {
                qDebug() << "no life time hint given, falling back to life time hint of 1 day.";
                configuration.setSessionTicket(m_sessionTicket);
            } else if (hint < kTicketLifetimeWithoutHint) {
                QLOG_WARN().noquote().nospace() << QStringLiteral("Lifetimehint is lower than 12 hours: ") +
                                                       QString::number(hint) + QStringLiteral(" seconds");
            } else {
                configuration.setSessionTicket(m_sessionTicket);
            }
        }
        m_request.setSslConfiguration(configuration);
    } else {
        m_pNetworkAccessManager = m_pNetworkManager ? m_pNetworkManager->GetNonSslNetworkManager() : nullptr;
    }

    m_bSslPeerCertificateOk = true;

    const QString folder = Utils::GetDirectoryName(m_sLocalFileUrl);
    if (!folder.isEmpty() && !QDir(folder).exists())
        QDir().mkpath(folder);

    if (!OpenLocalFile()) {
        QLOG_ERROR().noquote().nospace() << QStringLiteral("FileDownloader::Could not open local file: ") +
                                                m_url.toString() + QStringLiteral(" >> ") + m_sLocalFileUrl;
        emit error(m_pReply);
        return;
    }

    if (m_pFile->openMode() & QIODevice::Append) {
        m_iResumeOffset = m_pFile->size();
        m_request.setRawHeader("Range", "bytes=" + QByteArray::number(m_iResumeOffset) + '-');
        m_bRangeRequested = true;
    }

    Download(m_request);
    m_bStarted = true;
}

bool FileDownloader::OpenLocalFile()
{
    m_pFile = new QFile(m_sLocalFileUrl);
    bool opened = false;
    if (!m_pFile->exists()) {
        opened = m_pFile->open(QIODevice::ReadWrite);
    } else {
        opened = m_pFile->open(QIODevice::Append);
        if (!opened) {
            m_pFile->remove();
            opened = m_pFile->open(QIODevice::ReadWrite);
        }
    }
    if (!opened) {
        delete m_pFile;
        m_pFile = nullptr;
    }
    return opened;
}

void FileDownloader::CloseLocalFile()
{
    if (!m_pFile)
        return;
    m_pFile->close();
    delete m_pFile;
    m_pFile = nullptr;
}

void FileDownloader::Download(QNetworkRequest& request)
{
    m_downloadTime.start();
    QLOG_DEBUG().noquote().nospace() << QStringLiteral("FileDownloader::Download: ") + m_url.toString();
    if (!m_pNetworkAccessManager) {
        QLOG_ERROR().noquote().nospace()
            << QStringLiteral("FileDownloader::Download: no network manager for ") + m_url.toString();
        emit error(nullptr);
        return;
    }
    m_bCertificateChecked = false;
    m_iReplyBodyBytes = 0;
    m_pReply = m_pNetworkAccessManager->get(request);
    m_pReply->setReadBufferSize(kReadBufferSize);
    connect(m_pReply, &QNetworkReply::readyRead, this, &FileDownloader::onReadyRead);
    connect(m_pReply, &QNetworkReply::finished, this, &FileDownloader::onFinished);
    connect(m_pReply, &QNetworkReply::sslErrors, this, &FileDownloader::onSslErrors);
    connect(m_pReply, &QNetworkReply::errorOccurred, this, &FileDownloader::onError);
    connect(m_pReply, &QNetworkReply::downloadProgress, this, &FileDownloader::onProgress);
    // Armed from the request on, so a server that never answers is noticed
    // too, not only one that stops in the middle of a body.
    RestartTimeoutTimer();
}

void FileDownloader::DropReply()
{
    CancelTimeoutTimer();
    if (!m_pReply)
        return;
    QNetworkReply* reply = m_pReply;
    m_pReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    // Also a reply that has just failed: left alone, Qt may send its request
    // again by itself behind our back. One that is reporting its error right
    // now finishes by itself, and Qt warns when it is aborted meanwhile.
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
        reply->abort();
    reply->deleteLater();
}

void FileDownloader::PauseDownload()
{
    if (!m_pReply)
        return;
    CancelTimeoutTimer();
    // Keep what arrived, but only what is known to belong at the file's end:
    // an unverified resume answer, an error page or a body behind a refused
    // certificate would corrupt the next attempt's resume.
    if (m_pFile && IsReplyBodyAccepted() && !m_bRangeRequested)
        WriteToFile(m_pReply->readAll());
    DropReply();
}

void FileDownloader::ContinueDownload()
{
    if (!m_pFile)
        return;
    m_iResumeOffset = m_pFile->size();
    m_request.setRawHeader("Range", "bytes=" + QByteArray::number(m_iResumeOffset) + '-');
    Download(m_request);
}

void FileDownloader::TakeBackReportedProgress()
{
    if (m_iProgressSum > 0) {
        const qint64 sum = m_iProgressSum;
        m_iProgressSum = 0;
        emit progress(-sum, -sum, 0);
    }
    if (m_iWrittenSum > 0) {
        const qint64 written = m_iWrittenSum;
        m_iWrittenSum = 0;
        emit bytesWritten(-written, m_iSpeed);
    }
}

void FileDownloader::AbortDownload()
{
    TakeBackReportedProgress();
    PauseDownload();
    CloseLocalFile();
}

void FileDownloader::Cleanup()
{
    AbortDownload();
    m_bStarted = false;
}

void FileDownloader::EndAttempt()
{
    DropReply();
    CloseLocalFile();
}

bool FileDownloader::RetryDownload()
{
    if (m_iRetries >= m_iMaxRetries)
        return false;
    if (m_bRetryInProgress)
        return true;

    QLOG_DEBUG().noquote().nospace() << QStringLiteral("%1 retrying download!").arg(m_sLocalFileUrl);
    m_bRetryInProgress = true;
    TakeBackReportedProgress();
    PauseDownload();
    CloseLocalFile();
    Start();
    m_bRetryInProgress = false;
    ++m_iRetries;
    return true;
}

bool FileDownloader::IsDownloadPaused() const
{
    return m_request.url().isValid() && !m_pReply;
}

bool FileDownloader::IsSslPeerCertificateOk() const
{
    return m_bIsEncrypted ? m_bSslPeerCertificateOk : true;
}

QDateTime FileDownloader::GetRemoteFileLastModificationTime() const
{
    if (!m_pReply)
        return QDateTime();
    return m_pReply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
}

QString FileDownloader::GetDownloadSpeed() const
{
    const qint64 elapsed = m_downloadTime.isValid() ? m_downloadTime.elapsed() : 0;
    const qint64 speed = elapsed > 0 ? m_iLastReceived * 1000 / elapsed : 0;
    return GetDownloadSpeedString(speed);
}

QString FileDownloader::GetDownloadSpeedString(qint64 bytesPerSecond)
{
    return FormatAmount(qMax<qint64>(0, bytesPerSecond), "bytes/sec", "kBytes/s", "MBytes/s");
}

QString FileDownloader::GetDownloadSizeString(qint64 bytes)
{
    return FormatAmount(bytes, "bytes", "kBytes", "MBytes");
}

bool FileDownloader::IsReplyBodyAccepted() const
{
    if (!m_pReply)
        return false;
    const int status = HttpStatus(m_pReply);
    if (status != 200 && status != 206)
        return false;
    if (m_bRangeRejected)
        return false;
    if (m_bIsEncrypted && (!m_bCertificateChecked || !m_bSslPeerCertificateOk))
        return false;
    return true;
}

void FileDownloader::WriteToFile(QByteArray const& data)
{
    if (!m_pFile || data.isEmpty())
        return;
    // A chunk can be as large as the reply's read buffer (10 MiB). Handed to
    // the kernel in one piece it costs several times the CPU of the same bytes
    // in moderate slices (measured here: 1 GiB in 10 MiB writes 2.7 s, in
    // 64 KiB writes 0.4 s), and over HTTPS this thread is the bottleneck.
    const int kSlice = 65536;
    for (int offset = 0; offset < data.size(); offset += kSlice)
        m_pFile->write(data.constData() + offset, qMin(kSlice, data.size() - offset));
}

void FileDownloader::onReadyRead()
{
    RestartTimeoutTimer();
    if (!m_bCertificateChecked || !m_bIsEncrypted)
        CheckReplyStatus(m_pReply);

    if (m_bIsEncrypted && !m_bSslPeerCertificateOk) {
        HandleCertificateFailure();
        return;
    }
    if (m_bRangeRejected) {
        RestartFromScratch();
        return;
    }
    if (m_pFile && m_pReply)
        ConsumeReply();
}

void FileDownloader::ConsumeReply()
{
    if (!IsReplyBodyAccepted())
        return;
    CheckAppendFile();
    if (!m_pFile || !m_pReply)
        return; // the answer could not continue the file; the attempt was replaced or ended

    const qint64 available = m_pReply->bytesAvailable();
    if (available < 1)
        return;
    // readAll() hands over the reply's buffered chunk without copying it
    // when it holds just one, which is the common case.
    const QByteArray data = m_pReply->readAll();
    WriteToFile(data);
    const qint64 written = data.size();
    m_iReplyBodyBytes += written;
    const qint64 elapsed = m_downloadTime.elapsed();
    if (elapsed > 0)
        m_iSpeed = written * 1000 / elapsed;
    m_iWrittenSum += written;
    emit bytesWritten(written, m_iSpeed);
}

void FileDownloader::HandleCertificateFailure()
{
    if (RetryDownload())
        return;
    FailWithSslError(QStringLiteral("%1 download failed due to ssl error").arg(m_sLocalFileUrl));
}

void FileDownloader::FailWithSslError(const QString& message)
{
    QLOG_ERROR().noquote().nospace() << message;
    EndAttempt();
    emit sslError(message);
}

void FileDownloader::RestartFromScratch()
{
    TakeBackReportedProgress();
    PauseDownload();
    CloseLocalFile();
    QFile::remove(m_sLocalFileUrl);
    if (RetryDownload())
        return;
    FailWithSslError(QStringLiteral("%1 download failed due to internal error").arg(m_sLocalFileUrl));
}

void FileDownloader::CheckReplyStatus(QNetworkReply* pReply)
{
    if (!pReply)
        return;
    const int status = HttpStatus(pReply);
    if (status == 416) {
        m_bRangeRejected = true;
        return;
    }
    if ((status != 200 && status != 206) || pReply->error() != QNetworkReply::NoError)
        return;

    if (!m_bIsEncrypted) {
        QLOG_ERROR().noquote().nospace() << QStringLiteral("onReply: ") + m_url.toString() +
                                                QStringLiteral(" StatusCode: ") + QString::number(status);
        return;
    }

    m_bCertificateChecked = true;
    const QSslConfiguration configuration = pReply->sslConfiguration();
    const QSslCertificate certificate = configuration.peerCertificate();
    if (certificate.isNull()) {
        m_bSslPeerCertificateOk = false;
        return;
    }

    const QString digest = Hex(certificate.digest(QCryptographicHash::Sha256));
    if (!m_acceptedDigests.isEmpty() && !m_acceptedDigests.contains(digest, Qt::CaseInsensitive)) {
        m_bSslPeerCertificateOk = false;
        QLOG_ERROR().noquote().nospace()
            << QStringLiteral("FileDownloader::onReply: SSL digest mismatch, is ") + digest +
                   QStringLiteral(" but should be (") + m_acceptedDigests.join(QStringLiteral(", ")) +
                   QStringLiteral(") for ") + m_url.toString();
    }

    if (!m_sExpectedOrganization.isEmpty()) {
        const QStringList organizations = certificate.subjectInfo(QSslCertificate::Organization);
        if (organizations.size() != 1 || organizations.first() != m_sExpectedOrganization) {
            m_bSslPeerCertificateOk = false;
            QLOG_ERROR().noquote().nospace()
                << QStringLiteral("FileDownloader::onReply: SSL Organization mismatch, ") + m_url.toString() +
                       QStringLiteral(", ") + m_sLocalFileUrl;
            LogCertificateChain(configuration);
        }
    }

    if (m_bSslPeerCertificateOk)
        m_sessionTicket = configuration.sessionTicket();
}

void FileDownloader::CheckAppendFile()
{
    if (!m_bRangeRequested || !m_pReply)
        return;

    // Where the answer's body begins in the file. A 200 answer carries the
    // whole file whatever its headers say.
    qint64 start = 0;
    if (m_iResumeOffset > 0 && HttpStatus(m_pReply) == 206) {
        QString text = QString::fromLatin1(m_pReply->rawHeader("Content-Range"));
        text = text.left(text.indexOf(QLatin1Char('-')));
        text.remove(QStringLiteral("bytes "));
        bool ok = false;
        start = text.trimmed().toLongLong(&ok);
        if (!ok)
            start = 0;
    }
    m_bRangeRequested = false;

    if (start == m_iResumeOffset) {
        QLOG_INFO().noquote().nospace()
            << QStringLiteral("Partial download supported for ") + m_url.toString();
        m_iProgressSum = m_iResumeOffset;
        m_iWrittenSum = m_iResumeOffset;
        emit progress(m_iResumeOffset, m_iResumeOffset, m_iSpeed);
        emit bytesWritten(m_iResumeOffset, m_iSpeed);
        return;
    }

    if (start != 0) {
        // The body neither continues the file nor begins it: nothing of it
        // can be placed, so start over from the first byte.
        QLOG_WARN().noquote().nospace()
            << QStringLiteral("Content-Range starts at %1 instead of %2, downloading full file, ")
                       .arg(start)
                       .arg(m_iResumeOffset) +
                   m_url.toString();
        RestartFromScratch();
        return;
    }

    QLOG_WARN().noquote().nospace()
        << QStringLiteral("No Partial download supported, deleting old file and downloading full file, ") +
               m_url.toString();
    CloseLocalFile();
    QFile::remove(m_sLocalFileUrl);
    m_pFile = new QFile(m_sLocalFileUrl);
    if (!m_pFile->open(QIODevice::ReadWrite)) {
        delete m_pFile;
        m_pFile = nullptr;
        QLOG_ERROR().noquote().nospace() << QStringLiteral("FileDownloader::Could not open local file: ") +
                                                m_url.toString() + QStringLiteral(" >> ") + m_sLocalFileUrl;
        QNetworkReply* reply = m_pReply;
        disconnect(reply, nullptr, this, nullptr);
        CancelTimeoutTimer();
        emit error(reply);
        if (m_pReply == reply)
            DropReply();
    }
}

void FileDownloader::onFinished()
{
    CancelTimeoutTimer();
    if (!m_pFile) {
        emit error(m_pReply);
        return;
    }
    if (!m_pReply)
        return;

    // A body that never raised readyRead (an empty one) still has to pass the
    // certificate and resume checks before success is reported.
    if (m_bIsEncrypted && !m_bCertificateChecked) {
        CheckReplyStatus(m_pReply);
        if (m_bCertificateChecked && !m_bSslPeerCertificateOk) {
            HandleCertificateFailure();
            return;
        }
    }
    if (m_bIsEncrypted && !m_bSslPeerCertificateOk)
        return;

    // An answer that is neither an error nor a body (a redirect, which is not
    // followed) must not pass for a finished download of an empty file.
    const int status = HttpStatus(m_pReply);
    if (status != 0 && status != 200 && status != 206 && !m_bRangeRejected &&
        m_pReply->error() == QNetworkReply::NoError) {
        QLOG_ERROR().noquote().nospace() << QStringLiteral("FileDownloader::onFinished: unexpected status ") +
                                                QString::number(status) + QStringLiteral(" for ") +
                                                m_url.toString();
        onError(QNetworkReply::ProtocolUnknownError);
        return;
    }

    QLOG_DEBUG().noquote().nospace() << QStringLiteral("%1 finished download").arg(m_sLocalFileUrl);
    if (IsReplyBodyAccepted()) {
        CheckAppendFile();
        if (!m_pFile || !m_pReply)
            return;
        const QByteArray rest = m_pReply->readAll();
        WriteToFile(rest);
        m_iReplyBodyBytes += rest.size();
        if (!rest.isEmpty()) {
            m_iWrittenSum += rest.size();
            emit bytesWritten(rest.size(), m_iSpeed);
        }
        if (IsBodyCutShort()) {
            HandleBodyCutShort();
            return;
        }
    }
    m_pFile->flush();

    const qint64 actual = m_pFile->size();
    if (m_iSizeToDownload > 0 && m_iSizeToDownload != actual) {
        QLOG_ERROR().noquote().nospace() << QStringLiteral("Wrong downloaded size of file ") +
                                                m_sLocalFileUrl + QStringLiteral(", should be ") +
                                                QString::number(m_iSizeToDownload) +
                                                QStringLiteral(", but is ") + QString::number(actual);
    }

    CloseLocalFile();
    QNetworkReply* reply = m_pReply;
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    emit downloaded(this);
    if (m_pReply == reply)
        m_pReply = nullptr;
}

bool FileDownloader::IsBodyCutShort() const
{
    // A decoded body has no fixed relation to the length on the wire.
    const QByteArray encoding = m_pReply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    const QVariant length = m_pReply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && m_iReplyBodyBytes < length.toLongLong();
}

void FileDownloader::HandleBodyCutShort()
{
    // Qt can report a connection closed in the middle of a body as a normal
    // end; what arrived is kept and the next attempt resumes after it.
    QLOG_WARN().noquote().nospace()
        << QStringLiteral("%1 answer ended after %2 of %3 bytes")
               .arg(m_url.toString())
               .arg(m_iReplyBodyBytes)
               .arg(m_pReply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    m_pFile->flush();
    if (RetryDownload())
        return;
    const QString message =
        QStringLiteral("%1 download failed due to incomplete answer").arg(m_url.toString());
    QLOG_ERROR().noquote().nospace() << message;
    QNetworkReply* reply = m_pReply;
    disconnect(reply, nullptr, this, nullptr);
    emit error(reply);
    if (m_pReply == reply)
        EndAttempt();
}

void FileDownloader::onProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    RestartTimeoutTimer();
    m_iProgressSum += bytesReceived;
    m_iLastReceived = bytesReceived;
    const qint64 elapsed = m_downloadTime.elapsed();
    if (elapsed > 0)
        m_iSpeed = bytesReceived * 1000 / elapsed;
    emit progress(bytesReceived, bytesTotal, m_iSpeed);
}

void FileDownloader::RestartTimeoutTimer()
{
    if (!m_pTimeoutTimer) {
        m_pTimeoutTimer = new QTimer(this);
        m_pTimeoutTimer->setSingleShot(true);
        connect(m_pTimeoutTimer, &QTimer::timeout, this, &FileDownloader::onTimeout);
    }
    m_pTimeoutTimer->start(g_iInactivityTimeout);
}

void FileDownloader::CancelTimeoutTimer()
{
    if (!m_pTimeoutTimer)
        return;
    m_pTimeoutTimer->stop();
    m_pTimeoutTimer->deleteLater();
    m_pTimeoutTimer = nullptr;
}

void FileDownloader::onTimeout()
{
    QLOG_WARN().noquote().nospace() << QStringLiteral("%1 run into timeout").arg(m_url.toString());
    if (m_pNetworkManager)
        m_pNetworkManager->NotifyOfTimeout();
    LogHeaderList();
    if (RetryDownload())
        return;

    QLOG_ERROR().noquote().nospace()
        << QStringLiteral("%1 download failed due to timeout").arg(m_url.toString());
    QNetworkReply* reply = m_pReply;
    if (reply)
        disconnect(reply, nullptr, this, nullptr);
    CancelTimeoutTimer();
    emit error(reply);
    if (m_pReply == reply)
        EndAttempt();
}

void FileDownloader::onError(QNetworkReply::NetworkError eError)
{
    // A 416 without a body raises no readyRead; it still means the local
    // file cannot be continued.
    if (HttpStatus(m_pReply) == 416 && m_pReply->request().hasRawHeader("Range")) {
        m_bRangeRejected = true;
        RestartFromScratch();
        return;
    }
    QLOG_DEBUG().noquote().nospace()
        << QStringLiteral("FileDownloader::onError ") +
               QLatin1String(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(eError)) +
               QStringLiteral(" on file ") + m_url.toString();
    if (RetryDownload())
        return;

    QNetworkReply* reply = m_pReply;
    const QString errorString = reply ? reply->errorString() : QString();
    QLOG_ERROR().noquote().nospace()
        << QStringLiteral("FileDownloader::onError NetworkError ") + errorString + QStringLiteral("(") +
               QLatin1String(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(eError)) +
               QStringLiteral(") on file ") + m_url.toString();
    LogHeaderList();
    // The reply's finished() must not report success after this failure.
    disconnect(this, &FileDownloader::downloaded, nullptr, nullptr);
    if (reply)
        disconnect(reply, nullptr, this, nullptr);
    CancelTimeoutTimer();
    emit error(reply);
    if (m_pReply == reply)
        EndAttempt();
}

void FileDownloader::onSslErrors(QList<QSslError> const& errors)
{
    if (RetryDownload())
        return;

    QString text;
    for (const QSslError& sslError : errors)
        text += sslError.errorString() + QLatin1Char(' ');
    QLOG_ERROR().noquote().nospace() << QStringLiteral("FileDownloader::onSslErrors: SSL errors: ") + text;
    EndAttempt();
    MessageBoxes::Message message;
    message.title = QStringLiteral("Error");
    message.text = QStringLiteral("SSL errors: ") + text;
    message.acceptText = QStringLiteral("OK");
    message.icon = MessageBoxes::Critical;
    MessageBoxes::Show(message);
    emit sslError(text);
}

void FileDownloader::LogHeaderList()
{
    if (!m_pReply)
        return;
    QString headers;
    const QList<QNetworkReply::RawHeaderPair>& pairs = m_pReply->rawHeaderPairs();
    for (const QNetworkReply::RawHeaderPair& pair : pairs)
        headers += QString::fromLatin1(pair.first) + QStringLiteral(": ") + QString::fromLatin1(pair.second) +
                   QLatin1Char('\n');
    QLOG_ERROR().noquote().nospace() << QStringLiteral("FileDownloader::LogHeaderList: ") + headers;
}

void FileDownloader::LogCertificateChain(QSslConfiguration configuration)
{
    const QList<QSslCertificate> chain = configuration.peerCertificateChain();
    for (const QSslCertificate& certificate : chain)
        LogCertificateInfos(certificate);
}

void FileDownloader::LogCertificateInfos(QSslCertificate certificate)
{
    QLOG_ERROR().noquote().nospace()
        << QStringLiteral("LogCertificateInfos: CommonName: ") +
               certificate.subjectInfo(QSslCertificate::CommonName).join(QStringLiteral(", ")) +
               QStringLiteral(" Organization ") +
               certificate.subjectInfo(QSslCertificate::Organization).join(QStringLiteral(", ")) +
               QStringLiteral(" Fingerprint: ") + Hex(certificate.digest(QCryptographicHash::Sha256));
}

#include "FileDownloader.h"

#include "NetworkManager.h"
#include "log/QsLog.h"
#include "util/MessageBoxes.h"
#include "util/Utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QMutex>
#include <QSet>
#include <QTimer>

namespace {

const qint64 kTicketLifetimeWithoutHint = 43200; // 12 hours, in seconds

int g_iInactivityTimeout = FileDownloader::DefaultInactivityTimeout;

int HttpStatus(const QNetworkReply* reply)
{
    return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

// What If-Range may carry for a later resume of this answer's bytes: its
// ETag when that is strong (a weak one must not be used for ranges), else
// its Last-Modified; empty when it has neither.
QByteArray ValidatorOf(const QNetworkReply* reply)
{
    const QByteArray etag = reply->rawHeader("ETag").trimmed();
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return etag;
    return reply->rawHeader("Last-Modified").trimmed();
}

// A body whose bytes are decoded on the way in has no fixed relation to the
// lengths its headers announce.
bool IsBodyEncoded(const QNetworkReply* reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return !encoding.isEmpty() && encoding != "identity";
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
    // Only a start from outside begins a new download; a retry continues it.
    if (!m_bRetryInProgress)
        m_bStatusLogged = false;

    m_request = QNetworkRequest(m_url);
    m_iResumeOffset = 0;
    m_bRangeRejected = false;
    m_bRangeRequested = false;
    m_bCertificateChecked = false;
    m_iProgressSum = 0;
    m_iWrittenSum = 0;

    m_bIsEncrypted = m_url.toString().startsWith(QLatin1String("https://"));
    if (m_bIsEncrypted) {
        m_pNetworkAccessManager = !m_pNetworkManager ? nullptr
                                  : m_bFirstManager  ? m_pNetworkManager->GetSslManagerAt(0)
                                                     : m_pNetworkManager->GetSslNetworkManager();
        QSslConfiguration configuration = m_request.sslConfiguration();
        configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
        if (!m_sessionTicket.isEmpty()) {
            const int hint = configuration.sessionTicketLifeTimeHint();
            if (hint < 1) {
                qDebug() << QStringLiteral(
                    "no life time hint given, falling back to life time hint of 1 day.");
                configuration.setSessionTicket(m_sessionTicket);
            } else if (hint < kTicketLifetimeWithoutHint) {
                QLOG_WARN() << QStringLiteral("Lifetimehint is lower than 12 hours: ") +
                                   QString::number(hint) + QStringLiteral(" seconds");
            } else {
                configuration.setSessionTicket(m_sessionTicket);
            }
        }
        m_request.setSslConfiguration(configuration);
    } else {
        m_pNetworkAccessManager = !m_pNetworkManager ? nullptr
                                  : m_bFirstManager  ? m_pNetworkManager->GetNonSslManagerAt(0)
                                                     : m_pNetworkManager->GetNonSslNetworkManager();
    }

    m_bSslPeerCertificateOk = true;

    const QString folder = Utils::GetDirectoryName(m_sLocalFileUrl);
    if (!folder.isEmpty() && !QDir(folder).exists())
        QDir().mkpath(folder);

    if (!OpenLocalFile()) {
        QLOG_ERROR() << QStringLiteral("FileDownloader::Could not open local file: ") + m_url.toString() +
                            QStringLiteral(" >> ") + m_sLocalFileUrl;
        emit error(m_pReply);
        return;
    }

    if (m_pFile->openMode() & QIODevice::Append) {
        m_iResumeOffset = m_pFile->size();
        m_request.setRawHeader("Range", "bytes=" + QByteArray::number(m_iResumeOffset) + '-');
        m_request.setRawHeader("If-Range", m_resumeValidator);
        m_bRangeRequested = true;
    }

    Download(m_request);
    m_bStarted = true;
}

QString FileDownloader::ResumeValidatorPath(QString const& localFile)
{
    return localFile + QStringLiteral(".resume-validator");
}

QByteArray FileDownloader::ReadResumeValidator() const
{
    QFile file(ResumeValidatorPath(m_sLocalFileUrl));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QList<QByteArray> lines = file.read(8192).split('\n');
    // Bytes of another URL that landed at the same local path are not ours
    // to continue, even if their validator happens to match.
    if (lines.size() < 2 || lines.at(0) != m_url.toEncoded())
        return QByteArray();
    return lines.at(1).trimmed();
}

void FileDownloader::KeepResumeValidator(QByteArray const& validator)
{
    m_resumeValidator = validator;
    const QString path = ResumeValidatorPath(m_sLocalFileUrl);
    if (validator.isEmpty()) {
        QFile::remove(path);
        return;
    }
    const QString beside = Utils::NewFileBeside(path);
    QFile::remove(beside);
    QFile file(beside);
    const QByteArray content = m_url.toEncoded() + '\n' + validator + '\n';
    bool ok = file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    file.close();
    QString error;
    ok = ok && Utils::RenameOver(beside, path, error);
    if (!ok) {
        // Without it a later attempt starts from the first byte, which is safe.
        QFile::remove(beside);
        QFile::remove(path);
        QLOG_WARN() << QStringLiteral("Could not keep the resume validator of %1: %2")
                           .arg(m_sLocalFileUrl, error.isEmpty() ? file.errorString() : error);
    }
}

void FileDownloader::DiscardLocalFile()
{
    CloseLocalFile();
    QFile::remove(m_sLocalFileUrl);
    QFile::remove(ResumeValidatorPath(m_sLocalFileUrl));
    m_resumeValidator.clear();
}

bool FileDownloader::OpenLocalFile()
{
    // A present file is continued only with the validator of the answer its
    // bytes came from; the server then sends the rest only if the file is
    // still the same there. Bytes of unknown origin are not worth the risk.
    m_resumeValidator.clear();
    const QFileInfo present(m_sLocalFileUrl);
    if (present.exists()) {
        const QByteArray validator = ReadResumeValidator();
        if (validator.isEmpty()) {
            QLOG_INFO() << QStringLiteral("No resume validator for %1, downloading full file, %2")
                               .arg(m_sLocalFileUrl, m_url.toString());
            DiscardLocalFile();
        } else if (m_iSizeToDownload > 0 && present.size() > m_iSizeToDownload) {
            QLOG_WARN() << QStringLiteral(
                               "%1 is larger than the expected %2 bytes, downloading full file, %3")
                               .arg(m_sLocalFileUrl)
                               .arg(m_iSizeToDownload)
                               .arg(m_url.toString());
            DiscardLocalFile();
        } else {
            m_resumeValidator = validator;
        }
    } else {
        QFile::remove(ResumeValidatorPath(m_sLocalFileUrl));
    }

    m_pFile = new QFile(m_sLocalFileUrl);
    bool opened = false;
    if (!m_pFile->exists()) {
        opened = m_pFile->open(QIODevice::ReadWrite);
    } else if (!m_resumeValidator.isEmpty()) {
        opened = m_pFile->open(QIODevice::Append);
        if (!opened) {
            DiscardLocalFile();
            m_pFile = new QFile(m_sLocalFileUrl);
            opened = m_pFile->open(QIODevice::ReadWrite);
        }
    } else {
        // It could not be removed; it is at least not continued.
        opened = m_pFile->open(QIODevice::ReadWrite | QIODevice::Truncate);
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
    QLOG_DEBUG() << QStringLiteral("FileDownloader::Download: ") + m_url.toString();
    if (!m_pNetworkAccessManager) {
        QLOG_ERROR() << QStringLiteral("FileDownloader::Download: no network manager for ") +
                            m_url.toString();
        emit error(nullptr);
        return;
    }
    m_bCertificateChecked = false;
    m_bStatusChecked = false;
    m_bAnswerBegun = false;
    m_iReplyBodyBytes = 0;
    m_iReplyBodyStart = 0;
    m_pReply = m_pNetworkAccessManager->get(request);
    // The read buffer is the reply's share of a budget over all running
    // downloads: with fifty at once, a main thread busy for a few seconds
    // would otherwise let Qt buffer half a gigabyte.
    if (m_pNetworkManager)
        m_pNetworkManager->AddDownloadReply(m_pReply);
    else
        m_pReply->setReadBufferSize(NetworkManager::MaxReadBufferSize);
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
    // an unverified answer, an error page, a body behind a refused
    // certificate or bytes past the expected size would corrupt the next
    // attempt's resume.
    if (m_pFile && m_bAnswerBegun && IsReplyBodyAccepted()) {
        const QByteArray rest = m_pReply->readAll();
        if (!ExceedsExpectedSize(rest.size())) {
            WriteToFile(rest);
            m_iReplyBodyBytes += rest.size();
        }
    }
    DropReply();
}

void FileDownloader::ContinueDownload()
{
    if (!m_pFile)
        return;
    // The answer is verified like a fresh resume, which reports the part in
    // the file anew; what was reported before the pause is taken back.
    TakeBackReportedProgress();
    m_pFile->flush();
    m_resumeValidator = ReadResumeValidator();
    if (m_resumeValidator.isEmpty()) {
        m_pFile->resize(0);
        m_iResumeOffset = 0;
        m_request.setRawHeader("Range", QByteArray());
        m_request.setRawHeader("If-Range", QByteArray());
        m_bRangeRequested = false;
    } else {
        m_iResumeOffset = m_pFile->size();
        m_request.setRawHeader("Range", "bytes=" + QByteArray::number(m_iResumeOffset) + '-');
        m_request.setRawHeader("If-Range", m_resumeValidator);
        m_bRangeRequested = true;
    }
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

    QLOG_DEBUG() << QStringLiteral("%1 retrying download!").arg(m_sLocalFileUrl);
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
    if (!(m_bIsEncrypted ? m_bCertificateChecked : m_bStatusChecked))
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
    if (!BeginAnswer())
        return; // the attempt was replaced or ended

    const qint64 available = m_pReply->bytesAvailable();
    if (available < 1)
        return;
    // readAll() hands over the reply's buffered chunk without copying it
    // when it holds just one, which is the common case.
    const QByteArray data = m_pReply->readAll();
    if (ExceedsExpectedSize(data.size())) {
        FailTooLarge();
        return;
    }
    WriteToFile(data);
    const qint64 written = data.size();
    m_iReplyBodyBytes += written;
    const qint64 elapsed = m_downloadTime.elapsed();
    if (elapsed > 0)
        m_iSpeed = written * 1000 / elapsed;
    m_iWrittenSum += written;
    emit bytesWritten(written, m_iSpeed);
}

bool FileDownloader::BeginAnswer()
{
    if (m_bAnswerBegun)
        return true;
    m_bAnswerBegun = true;
    if (AnnouncesTooMuch()) {
        FailTooLarge();
        return false;
    }
    QNetworkReply* reply = m_pReply;
    CheckAppendFile();
    if (!m_pFile || m_pReply != reply)
        return false;
    // Continued or started afresh, the file now ends where this body begins.
    m_iReplyBodyStart = m_pFile->size();
    // An answer that starts the file names what a later resume must match.
    if (m_iReplyBodyStart == 0)
        KeepResumeValidator(ValidatorOf(m_pReply));
    return true;
}

bool FileDownloader::AnnouncesTooMuch() const
{
    if (m_iSizeToDownload <= 0 || !m_pReply || IsBodyEncoded(m_pReply))
        return false;
    bool hasLength = false;
    const qint64 length = m_pReply->rawHeader("Content-Length").trimmed().toLongLong(&hasLength);
    if (HttpStatus(m_pReply) != 206)
        return hasLength && length > m_iSizeToDownload;

    // "bytes first-last/complete", where complete may be "*".
    QByteArray range = m_pReply->rawHeader("Content-Range").trimmed();
    if (range.startsWith("bytes "))
        range = range.mid(6).trimmed();
    const int slash = range.indexOf('/');
    const QByteArray span = slash < 0 ? range : range.left(slash);
    bool ok = false;
    const qint64 complete = slash < 0 ? -1 : range.mid(slash + 1).trimmed().toLongLong(&ok);
    if (ok && complete > m_iSizeToDownload)
        return true;
    const int dash = span.indexOf('-');
    const qint64 first = span.left(dash).trimmed().toLongLong(&ok);
    if (!ok || dash < 0)
        return false;
    const qint64 last = span.mid(dash + 1).trimmed().toLongLong(&ok);
    if (ok && last >= m_iSizeToDownload)
        return true;
    return hasLength && first + length > m_iSizeToDownload;
}

bool FileDownloader::ExceedsExpectedSize(qint64 more) const
{
    return m_iSizeToDownload > 0 && m_iReplyBodyStart + m_iReplyBodyBytes + more > m_iSizeToDownload;
}

void FileDownloader::FailTooLarge()
{
    // Not retried: the server would only send the same file again. Nothing
    // of the file is kept, so a later start does not continue wrong bytes.
    const QString message = QStringLiteral("%1 download failed due to more data than the expected %2 bytes")
                                .arg(m_sLocalFileUrl)
                                .arg(m_iSizeToDownload);
    QLOG_ERROR() << message + QStringLiteral(" from ") + m_url.toString();
    TakeBackReportedProgress();
    DropReply();
    DiscardLocalFile();
    emit sslError(message);
}

void FileDownloader::HandleCertificateFailure()
{
    if (RetryDownload())
        return;
    FailWithSslError(QStringLiteral("%1 download failed due to ssl error").arg(m_sLocalFileUrl));
}

void FileDownloader::FailWithSslError(const QString& message)
{
    QLOG_ERROR() << message;
    EndAttempt();
    emit sslError(message);
}

void FileDownloader::RestartFromScratch()
{
    TakeBackReportedProgress();
    PauseDownload();
    DiscardLocalFile();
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
        // Looked at once per answer, logged once per download: per chunk it
        // grew the log by thousands of lines, and a download cut many times
        // still needs only one line to show it was not encrypted.
        if (m_bStatusChecked)
            return;
        m_bStatusChecked = true;
        if (m_bStatusLogged)
            return;
        m_bStatusLogged = true;
        QLOG_ERROR() << QStringLiteral("onReply: ") + m_url.toString() + QStringLiteral(" StatusCode: ") +
                            QString::number(status);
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
        QLOG_ERROR() << QStringLiteral("FileDownloader::onReply: SSL digest mismatch, is ") + digest +
                            QStringLiteral(" but should be (") +
                            m_acceptedDigests.join(QStringLiteral(", ")) + QStringLiteral(") for ") +
                            m_url.toString();
    }

    if (!m_sExpectedOrganization.isEmpty()) {
        const QStringList organizations = certificate.subjectInfo(QSslCertificate::Organization);
        if (organizations.size() != 1 || organizations.first() != m_sExpectedOrganization) {
            m_bSslPeerCertificateOk = false;
            QLOG_ERROR() << QStringLiteral("FileDownloader::onReply: SSL Organization mismatch, ") +
                                m_url.toString() + QStringLiteral(", ") + m_sLocalFileUrl;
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
        QLOG_INFO() << QStringLiteral("Partial download supported for ") + m_url.toString();
        m_iProgressSum = m_iResumeOffset;
        m_iWrittenSum = m_iResumeOffset;
        emit progress(m_iResumeOffset, m_iResumeOffset, m_iSpeed);
        emit bytesWritten(m_iResumeOffset, m_iSpeed);
        return;
    }

    if (start != 0) {
        // The body neither continues the file nor begins it: nothing of it
        // can be placed, so start over from the first byte.
        QLOG_WARN() << QStringLiteral("Content-Range starts at %1 instead of %2, downloading full file, ")
                               .arg(start)
                               .arg(m_iResumeOffset) +
                           m_url.toString();
        RestartFromScratch();
        return;
    }

    QLOG_WARN() << QStringLiteral(
                       "No Partial download supported, deleting old file and downloading full file, ") +
                       m_url.toString();
    CloseLocalFile();
    QFile::remove(m_sLocalFileUrl);
    m_pFile = new QFile(m_sLocalFileUrl);
    if (!m_pFile->open(QIODevice::ReadWrite)) {
        delete m_pFile;
        m_pFile = nullptr;
        QLOG_ERROR() << QStringLiteral("FileDownloader::Could not open local file: ") + m_url.toString() +
                            QStringLiteral(" >> ") + m_sLocalFileUrl;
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
        QLOG_ERROR() << QStringLiteral("FileDownloader::onFinished: unexpected status ") +
                            QString::number(status) + QStringLiteral(" for ") + m_url.toString();
        onError(QNetworkReply::ProtocolUnknownError);
        return;
    }

    QLOG_DEBUG() << QStringLiteral("%1 finished download").arg(m_sLocalFileUrl);
    if (IsReplyBodyAccepted()) {
        if (!BeginAnswer())
            return;
        const QByteArray rest = m_pReply->readAll();
        if (ExceedsExpectedSize(rest.size())) {
            FailTooLarge();
            return;
        }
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
        QLOG_ERROR() << QStringLiteral("Wrong downloaded size of file ") + m_sLocalFileUrl +
                            QStringLiteral(", should be ") + QString::number(m_iSizeToDownload) +
                            QStringLiteral(", but is ") + QString::number(actual);
    }

    CloseLocalFile();
    // Complete: nothing is left to resume.
    QFile::remove(ResumeValidatorPath(m_sLocalFileUrl));
    m_resumeValidator.clear();
    QNetworkReply* reply = m_pReply;
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    emit downloaded(this);
    if (m_pReply == reply)
        m_pReply = nullptr;
}

bool FileDownloader::IsBodyCutShort() const
{
    if (IsBodyEncoded(m_pReply))
        return false;
    const QVariant length = m_pReply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && m_iReplyBodyBytes < length.toLongLong();
}

void FileDownloader::HandleBodyCutShort()
{
    // Qt can report a connection closed in the middle of a body as a normal
    // end; what arrived is kept and the next attempt resumes after it.
    QLOG_WARN() << QStringLiteral("%1 answer ended after %2 of %3 bytes")
                       .arg(m_url.toString())
                       .arg(m_iReplyBodyBytes)
                       .arg(m_pReply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    m_pFile->flush();
    if (RetryDownload())
        return;
    const QString message =
        QStringLiteral("%1 download failed due to incomplete answer").arg(m_url.toString());
    QLOG_ERROR() << message;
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
    QLOG_WARN() << QStringLiteral("%1 run into timeout").arg(m_url.toString());
    if (m_pNetworkManager)
        m_pNetworkManager->NotifyOfTimeout();
    LogHeaderList();
    if (RetryDownload())
        return;

    QLOG_ERROR() << QStringLiteral("%1 download failed due to timeout").arg(m_url.toString());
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
    QLOG_DEBUG() << QStringLiteral("FileDownloader::onError ") +
                        QLatin1String(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(eError)) +
                        QStringLiteral(" on file ") + m_url.toString();
    // The same request at once gets the same refusal: only time-outs, broken
    // connections, cut bodies and server errors are worth another attempt.
    if (!IsLastingRefusal(eError) && RetryDownload())
        return;

    QNetworkReply* reply = m_pReply;
    const QString errorString = reply ? reply->errorString() : QString();
    QLOG_ERROR() << QStringLiteral("FileDownloader::onError NetworkError ") + errorString +
                        QStringLiteral("(") +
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

bool FileDownloader::IsLastingRefusal(QNetworkReply::NetworkError eError)
{
    switch (eError) {
    case QNetworkReply::AuthenticationRequiredError: // 401 without credentials, or refused ones
    case QNetworkReply::ContentAccessDenied:         // 403
    case QNetworkReply::ContentNotFoundError:        // 404
    case QNetworkReply::ContentGoneError:            // 410
        return true;
    default:
        return false;
    }
}

bool FileDownloader::IsPinnedSelfSigned(QList<QSslError> const& errors, QStringList const& acceptedDigests)
{
    if (errors.isEmpty() || acceptedDigests.isEmpty())
        return false;
    const QSslCertificate leaf = errors.first().certificate();
    for (const QSslError& sslError : errors) {
        switch (sslError.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            break;
        default:
            // An expired certificate or another host's name is refused even
            // when pinned.
            return false;
        }
        if (sslError.certificate() != leaf)
            return false;
    }
    return !leaf.isNull() &&
           acceptedDigests.contains(Hex(leaf.digest(QCryptographicHash::Sha256)), Qt::CaseInsensitive);
}

void FileDownloader::onSslErrors(QList<QSslError> const& errors)
{
    // A certificate no authority vouches for (a studio's own, a local test
    // site) is taken when it is exactly one the server's row pins: the pin
    // names that very certificate, which says more than any authority.
    if (m_pReply && IsPinnedSelfSigned(errors, m_acceptedDigests)) {
        // Said once per certificate, not for every connection.
        static QMutex s_mutex;
        static QSet<QString> s_logged;
        const QString digest = Hex(errors.first().certificate().digest(QCryptographicHash::Sha256));
        QMutexLocker locker(&s_mutex);
        if (!s_logged.contains(digest)) {
            s_logged.insert(digest);
            QLOG_INFO() << QStringLiteral("Accepting the pinned certificate of %1 that no authority signed")
                               .arg(m_url.host());
        }
        m_pReply->ignoreSslErrors(errors);
        return;
    }
    if (RetryDownload())
        return;

    QString text;
    for (const QSslError& sslError : errors)
        text += sslError.errorString() + QLatin1Char(' ');
    QLOG_ERROR() << QStringLiteral("FileDownloader::onSslErrors: SSL errors: ") + text;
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
    QLOG_ERROR() << QStringLiteral("FileDownloader::LogHeaderList: ") + headers;
}

void FileDownloader::LogCertificateChain(QSslConfiguration configuration)
{
    const QList<QSslCertificate> chain = configuration.peerCertificateChain();
    for (const QSslCertificate& certificate : chain)
        LogCertificateInfos(certificate);
}

void FileDownloader::LogCertificateInfos(QSslCertificate certificate)
{
    QLOG_ERROR() << QStringLiteral("LogCertificateInfos: CommonName: ") +
                        certificate.subjectInfo(QSslCertificate::CommonName).join(QStringLiteral(", ")) +
                        QStringLiteral(" Organization ") +
                        certificate.subjectInfo(QSslCertificate::Organization).join(QStringLiteral(", ")) +
                        QStringLiteral(" Fingerprint: ") +
                        Hex(certificate.digest(QCryptographicHash::Sha256));
}

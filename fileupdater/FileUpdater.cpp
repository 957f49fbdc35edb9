#include "FileUpdater.h"

#include "app/log/QsLog.h"
#include "archive/Zip.h"
#include "net/FileDownloader.h"
#include "net/NetworkManager.h"
#include "util/Md5Hash.h"
#include "util/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QRegExp>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

namespace {

const QString ZipSuffix = QStringLiteral(".zip");
const QString VersionFileArchive = QStringLiteral("version.txt.zip");
const QString PatchedSuffix = QStringLiteral(".newpatched");
const QString CertificateOrganization = QStringLiteral("Quillmark GmbH");

constexpr int Md5BlockSize = 32768;
constexpr qint64 Md5ReportSize = 1048576;
constexpr int MaxDownloadPathLength = 250;
constexpr int PollMilliseconds = 5;

// The bundle's version file is unpacked beside its final place; the update
// driver moves it over the old one once every other file is in place.
bool IsBundleVersionFile(QString const& localFileUrl)
{
    return localFileUrl.endsWith(QStringLiteral("Tessary-Online.app/Contents/Resources/") +
                                 VersionFileArchive) ||
           localFileUrl.endsWith(QStringLiteral("Tessary-Online.app/Contents/") + VersionFileArchive);
}

bool IsInsideFolder(QString const& folder, QString const& path)
{
    const QString root = QDir::cleanPath(folder);
    return QDir::cleanPath(path).startsWith(root + QLatin1Char('/'));
}

} // namespace

// ---------------------------------------------------------------- records

QString FileUpdater::FileInfo::ToString() const
{
    // One pass over the markers, so that a "%" in a path or URL stays as it is.
    return QStringLiteral("m_sLocalFileUrl: %1, m_sRelPath: %2, m_sRemoteFileUrl: %3, m_iLatestFileSize: %4, "
                          "m_iLatestCompressedFileSize: %5, m_sLatestMd5Hash: %6, m_sRemotePatchFileUrl: %7, "
                          "m_sOldMd5Hash: %8, eFileUpdateState: %9 ")
        .arg(m_sLocalFileUrl, m_sRelPath, m_sRemoteFileUrl, QString::number(m_iLatestFileSize),
             QString::number(m_iLatestCompressedFileSize), m_sLatestMd5Hash, m_sRemotePatchFileUrl,
             m_sOldMd5Hash, QString::number(static_cast<qint32>(eFileUpdateState)));
}

QString FileUpdater::GetString(FileUpdateReason reason)
{
    switch (reason) {
    case Same:
        return QStringLiteral("Same");
    case NewFile:
        return QStringLiteral("NewFile");
    case SizeChanged:
        return QStringLiteral("SizeChanged");
    case ChecksumChanged:
        return QStringLiteral("ChecksumChanged");
    }
    return QString();
}

// ---------------------------------------------------------------- decisions

QString FileUpdater::InstalledPath(QString const& archivePath)
{
    return archivePath.endsWith(ZipSuffix) ? archivePath.left(archivePath.size() - ZipSuffix.size())
                                           : archivePath;
}

int FileUpdater::ParallelFileUpdateLimit(int numTimeouts, int maximum)
{
    if (numTimeouts <= 0)
        return maximum;
    return qMin(maximum, qMax(maximum - numTimeouts, static_cast<int>(MinParallelFileUpdates)));
}

int FileUpdater::CheckChunkSize(int numFiles, int idealThreadCount)
{
    return qMax(1, numFiles / qMax(1, idealThreadCount));
}

QString FileUpdater::DownloadPath(QString const& downloadFolder, QString const& relPath, QString const& url)
{
    const QString prefix = downloadFolder + QLatin1Char('/') + relPath + QLatin1Char('/');
    QString name = QUrl(url).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        QString(prefix + name).size() >= MaxDownloadPathLength)
        name = QUuid::createUuid().toString(QUuid::Id128) + ZipSuffix;
    return prefix + name;
}

qint64 FileUpdater::SourceWindow(qint64 availableMemory)
{
    return availableMemory > 1073741824 ? LargeSourceWindow : SmallSourceWindow;
}

QStringList FileUpdater::PatchToolArguments(qint64 sourceWindow, QString const& target, QString const& delta,
                                            QString const& output)
{
    // -D: never hand a compressed (gzip, bzip2, xz) source or delta to an
    // outside decompressor found on PATH; the bytes are patched as they are.
    return {QStringLiteral("-v"),
            QStringLiteral("-d"),
            QStringLiteral("-D"),
            QStringLiteral("-f"),
            QStringLiteral("-B"),
            QString::number(sourceWindow),
            QStringLiteral("-s"),
            target,
            delta,
            output};
}

QList<qint64> FileUpdater::PatchProgressParser::Feed(QString const& text)
{
    // xdelta3 -v prints lines such as "total in 1.50 MiB: out 2.00 MiB"; the
    // unit names are binary but the tool means decimal factors.
    static const QRegExp pattern(
        QStringLiteral("(total\\s*in\\s*\\d*\\.*\\d*\\s.*out\\s)(\\d*\\.*\\d*)(\\s*)(B|KiB|MiB|GiB)"),
        Qt::CaseSensitive, QRegExp::RegExp);
    QRegExp rx(pattern); // QRegExp keeps match state; one copy per call
    QList<qint64> steps;
    int position = 0;
    while ((position = rx.indexIn(text, position)) != -1) {
        const double number = rx.cap(2).toDouble();
        const QString unit = rx.cap(4);
        double factor = 1;
        if (unit == QLatin1String("KiB"))
            factor = 1000;
        else if (unit == QLatin1String("MiB"))
            factor = 1000000;
        else if (unit == QLatin1String("GiB"))
            factor = 1000000000;
        const qint64 bytes = static_cast<qint64>(number * factor);
        steps.append(bytes - m_iPrevious);
        m_iTotal += bytes - m_iPrevious;
        m_iPrevious = bytes;
        position += qMax(1, rx.matchedLength());
    }
    return steps;
}

// ---------------------------------------------------------------- set-up

FileUpdater::FileUpdater() = default;

FileUpdater::~FileUpdater()
{
    // Jobs on the pool use this object; they must end before it goes.
    Discard();
}

void FileUpdater::Setup(NetworkManager* pNetworkManager, QByteArray& sessionTicket,
                        QString const& downloadFolder, QStringList const& acceptedDigests,
                        QString const& updateBaseUrl)
{
    m_pNetworkManager = pNetworkManager;
    m_SessionTicket = sessionTicket;
    m_sDownloadFolder = downloadFolder;
    m_AcceptedDigests = acceptedDigests;
    m_sUpdateBaseUrl = updateBaseUrl;
    if (m_pNetworkManager)
        m_pNetworkManager->OpenConnections(updateBaseUrl);
}

void FileUpdater::AddFile(FileInfo const& fileInfo)
{
    m_AllFiles.append(fileInfo);
}

bool FileUpdater::IsCheckOrUpdateRunning() const
{
    return m_bCheckRunning || m_bUpdateRunning;
}

bool FileUpdater::IsUpdateRunning() const
{
    return m_bUpdateRunning;
}

QList<FileUpdater::FileInfo> FileUpdater::GetUpdateList() const
{
    QMutexLocker lock(&m_Mutex);
    return m_UpdateList;
}

QString FileUpdater::PatchToolPath() const
{
    if (!m_sPatchToolPath.isEmpty())
        return m_sPatchToolPath;
    return Utils::AppendPath(QCoreApplication::applicationDirPath(), QStringLiteral("xdelta3"));
}

void FileUpdater::Discard()
{
    // Raised before the mutex is taken: a check job holds the mutex while it
    // hashes a file and only lets go once it sees the flag.
    m_bAbort = true;
    {
        QMutexLocker lock(&m_Mutex);
        DropRunningDownloads();
    }

    QList<QFuture<UpdateInfoSizes>> checkJobs;
    {
        QMutexLocker lock(&m_Mutex);
        checkJobs = m_CheckJobs;
    }
    for (QFuture<UpdateInfoSizes>& job : checkJobs)
        job.waitForFinished();
    m_CollectorJob.waitForFinished();
    for (QFuture<QString>& job : m_FileUpdateJobs)
        job.waitForFinished();

    {
        QMutexLocker lock(&m_Mutex);
        m_AllFiles.clear();
        m_UpdateList.clear();
        m_pFilesUpdating.clear();
        m_CheckJobs.clear();
        m_iStartedUpdates = 0;
    }
    m_FileUpdateJobs.clear();
    m_CollectorJob = QFuture<void>();
    m_bCheckRunning = false;
    m_bUpdateRunning = false;
    // Results the workers posted before they noticed the abort belong to the
    // discarded run; they must not reach a run started after this.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void FileUpdater::DropRunningDownloads()
{
    for (auto& entry : m_pFilesUpdating) {
        FileDownloader* pDownloader = entry.second;
        if (!pDownloader)
            continue;
        pDownloader->disconnect();
        pDownloader->AbortDownload();
        pDownloader->deleteLater();
        entry.second = nullptr;
    }
    m_pFilesUpdating.clear();
}

// ---------------------------------------------------------------- check

void FileUpdater::StartCheck(bool fullCheck)
{
    m_bCheckRunning = true;
    m_bAbort = false;
    m_bFullCheck = fullCheck;

    const int chunkSize = CheckChunkSize(m_AllFiles.size(), QThread::idealThreadCount());
    {
        QMutexLocker lock(&m_Mutex);
        for (int first = 0; first < m_AllFiles.size(); first += chunkSize)
            m_CheckJobs.append(QtConcurrent::run(this, &FileUpdater::CheckFilesNeedsUpdate,
                                                 m_AllFiles.mid(first, chunkSize)));
    }

    connect(this, &FileUpdater::internalCheckComplete, this, &FileUpdater::OnCheckComplete,
            Qt::UniqueConnection);
    m_CollectorJob = QtConcurrent::run(this, &FileUpdater::UpdateCheckFileJobs);
}

FileUpdater::UpdateInfoSizes FileUpdater::CheckFilesNeedsUpdate(QList<FileInfo> files)
{
    UpdateInfoSizes sizes;
    QList<FileInfo> needed;
    for (FileInfo& file : files) {
        const QString localPath = InstalledPath(file.m_sLocalFileUrl);
        file.eFileUpdateState = FileNeedsUpdate(localPath, file.m_sLatestMd5Hash, file.m_sOldMd5Hash,
                                                !file.m_sRemotePatchFileUrl.isEmpty(), file.m_iLatestFileSize,
                                                file.eFileUpdateReason);
        if (file.eFileUpdateState == FileUpdateStateFull) {
            sizes.iBytesToDownload += file.m_iLatestCompressedFileSize;
            sizes.iBytesToUpdate += file.m_iLatestCompressedFileSize + file.m_iLatestFileSize;
            needed.append(file);
        } else if (file.eFileUpdateState == FileUpdateStatePatch) {
            sizes.iBytesToDownload += file.m_iPatchFileSize;
            sizes.iBytesToUpdate +=
                file.m_iPatchFileSize + file.m_iPatchFileSize / 2 + file.m_iLatestFileSize;
            needed.append(file);
        }
        if (IsAborted())
            break;
    }
    if (!IsAborted()) {
        QMutexLocker lock(&m_Mutex);
        m_UpdateList.append(needed);
    }
    return sizes;
}

FileUpdateState FileUpdater::FileNeedsUpdate(QString const& localPath, QString const& latestMd5,
                                             QString const& oldMd5, bool hasPatch, qint64 latestSize,
                                             FileUpdateReason& reason)
{
    // One file at a time: the disk is read sequentially however many jobs run.
    QMutexLocker lock(&m_Mutex);
    const QString name = Utils::GetFileName(localPath);
    const QFileInfo info(localPath);

    if (!info.exists()) {
        emit checkProgress(name + QStringLiteral(" needs update"), latestSize);
        reason = NewFile;
        return FileUpdateStateFull;
    }
    if (info.size() != latestSize && (!m_bFullCheck || !hasPatch)) {
        emit checkProgress(name + QStringLiteral(" needs update"), latestSize);
        reason = SizeChanged;
        return FileUpdateStateFull;
    }
    if (info.size() == latestSize && !m_bFullCheck) {
        if (hasPatch)
            return FileUpdateStatePatch;
        emit checkProgress(name + QStringLiteral(" up to date"), latestSize);
        return FileUpdateStateNone;
    }

    QString digest;
    QFile file(localPath);
    if (file.open(QIODevice::ReadOnly)) {
        const QString generating = name + QStringLiteral(": Generating md5 ...");
        Md5Hash hash;
        QByteArray block(Md5BlockSize, Qt::Uninitialized);
        // Blocks are reported in batches: one queued signal per 32 KiB block
        // costs the check about a fifth of its speed, while the display only
        // redraws twice a second.
        qint64 unreported = 0;
        for (;;) {
            if (IsAborted())
                return FileUpdateStateNone;
            const qint64 read = file.read(block.data(), block.size());
            if (read <= 0)
                break;
            hash.AddData(block.constData(), read);
            unreported += read;
            if (unreported >= Md5ReportSize) {
                emit checkProgress(generating, unreported);
                unreported = 0;
            }
        }
        if (unreported > 0)
            emit checkProgress(generating, unreported);
        digest = hash.HexResult();
    }

    if (digest == latestMd5) {
        emit checkProgress(name + QStringLiteral(" up to date"), -1);
        return FileUpdateStateNone;
    }
    emit checkProgress(name + QStringLiteral(" needs update"), -1);
    reason = ChecksumChanged;
    return hasPatch && digest == oldMd5 ? FileUpdateStatePatch : FileUpdateStateFull;
}

void FileUpdater::UpdateCheckFileJobs()
{
    if (IsAborted())
        return;
    QList<QFuture<UpdateInfoSizes>> jobs;
    {
        QMutexLocker lock(&m_Mutex);
        jobs = m_CheckJobs;
    }
    UpdateInfoSizes total;
    for (QFuture<UpdateInfoSizes>& job : jobs) {
        job.waitForFinished();
        if (IsAborted())
            return;
        const UpdateInfoSizes sizes = job.result();
        QMutexLocker lock(&m_Mutex);
        total.iBytesToUpdate += sizes.iBytesToUpdate;
        total.iBytesToDownload += sizes.iBytesToDownload;
        m_CheckJobs.removeOne(job);
    }
    emit internalCheckComplete(total.iBytesToUpdate, total.iBytesToDownload);
}

void FileUpdater::OnCheckComplete(qint64 bytesToUpdate, qint64 bytesToDownload)
{
    // A result that arrives after AbortUpdate belongs to a check nobody waits for.
    if (!m_bCheckRunning)
        return;
    m_bCheckRunning = false;
    emit checkComplete(bytesToUpdate, bytesToDownload);
}

// ---------------------------------------------------------------- update

void FileUpdater::StartUpdate()
{
    m_bAbort = false;
    connect(this, &FileUpdater::internalPatchFileFailed, this, &FileUpdater::OnPatchFileFailed,
            Qt::UniqueConnection);
    connect(this, &FileUpdater::internalUnzipFileFailed, this, &FileUpdater::OnUnzipFileFailed,
            Qt::UniqueConnection);
    connect(this, &FileUpdater::internalPatchFileComplete, this, &FileUpdater::OnPatchFileComplete,
            Qt::UniqueConnection);

    QLOG_INFO() << "Start Update of these files:";
    {
        QMutexLocker lock(&m_Mutex);
        // A new phase starts every entry again, also after an aborted one.
        m_iStartedUpdates = 0;
        for (FileInfo& file : m_UpdateList) {
            QLOG_INFO().noquote() << file.m_sRemoteFileUrl + QStringLiteral(", Reason: ") +
                                         GetString(file.eFileUpdateReason);
            if (file.m_sRemoteFileUrl.endsWith(VersionFileArchive))
                file.eFileUpdateState = FileUpdateStateFull;
        }
    }
    m_bUpdateRunning = true;
    CheckRemainingFileUpdates();
}

void FileUpdater::CheckRemainingFileUpdates()
{
    m_Mutex.lock();
    if (m_iStartedUpdates < m_UpdateList.size()) {
        const int limit =
            ParallelFileUpdateLimit(NetworkManager::GetNumTimeouts(), m_iMaxParallelFileUpdates);
        const bool room = m_pFilesUpdating.size() < limit;
        m_Mutex.unlock();
        if (room)
            StartNextFileUpdates(static_cast<unsigned int>(limit));
        return;
    }
    const bool done = m_pFilesUpdating.isEmpty();
    m_Mutex.unlock();
    if (done && m_bUpdateRunning) {
        m_bUpdateRunning = false;
        QLOG_DEBUG() << "FileUpdater::CheckRemainingFileUpdates: emit complete";
        emit complete();
    }
}

void FileUpdater::StartNextFileUpdates(unsigned int limit)
{
    QList<FileDownloader*> downloaders;
    QString failure;
    {
        QMutexLocker lock(&m_Mutex);
        while (m_iStartedUpdates < m_UpdateList.size() &&
               static_cast<unsigned int>(m_pFilesUpdating.size()) < limit) {
            const FileInfo& file = m_UpdateList.at(m_iStartedUpdates);
            const QString url = file.eFileUpdateState == FileUpdateStatePatch ? file.m_sRemotePatchFileUrl
                                                                              : file.m_sRemoteFileUrl;
            const QString path = DownloadPath(m_sDownloadFolder, file.m_sRelPath, url);
            // Folder and file names come from the table of contents.
            if (!IsInsideFolder(m_sDownloadFolder, path)) {
                failure = QStringLiteral("Download path outside the download folder: ") + path;
                break;
            }
            if (m_pFilesUpdating.contains(path)) {
                failure = QStringLiteral("Two files share the download path ") + path;
                break;
            }

            auto* pDownloader = new FileDownloader(m_pNetworkManager, m_SessionTicket, QUrl(url), path);
            if (file.eFileUpdateState == FileUpdateStateFull)
                pDownloader->SetSizeToDownload(file.m_iLatestCompressedFileSize);
            if (!m_AcceptedDigests.isEmpty())
                pDownloader->SetSSLPeerCertificateValidation(CertificateOrganization, m_AcceptedDigests);
            connect(pDownloader, &FileDownloader::downloaded, this,
                    &FileUpdater::OnDownloadPatchFileComplete);
            connect(pDownloader, &FileDownloader::error, this, &FileUpdater::OnDownloadLatestFileError);
            connect(pDownloader, &FileDownloader::sslError, this, &FileUpdater::OnDownloadLatestFileSslError);
            connect(pDownloader, &FileDownloader::bytesWritten, this, &FileUpdater::OnDownloadProgress);
            m_pFilesUpdating.insert(path, qMakePair(file, pDownloader));
            ++m_iStartedUpdates;
            downloaders.append(pDownloader);
        }
    }

    if (!failure.isEmpty()) {
        // Ends the phase; the downloaders just made are dropped unstarted.
        QLOG_ERROR().noquote() << failure;
        FailUpdate(failure);
        return;
    }
    // Started without the mutex: a downloader may finish or fail inside
    // Start(), and its slots take the mutex. A failure ends the phase, and
    // what was not started yet is dropped with it.
    for (FileDownloader* pDownloader : downloaders) {
        if (!m_bUpdateRunning)
            break;
        pDownloader->Start();
    }
}

void FileUpdater::FailUpdate(QString const& text)
{
    AbortUpdate();
    emit error(text);
}

void FileUpdater::AbortUpdate()
{
    disconnect(this, &FileUpdater::internalPatchFileFailed, this, &FileUpdater::OnPatchFileFailed);
    disconnect(this, &FileUpdater::internalUnzipFileFailed, this, &FileUpdater::OnUnzipFileFailed);
    disconnect(this, &FileUpdater::internalPatchFileComplete, this, &FileUpdater::OnPatchFileComplete);

    QMutexLocker lock(&m_Mutex);
    DropRunningDownloads();
    m_bCheckRunning = false;
    m_bUpdateRunning = false;
    for (QFuture<UpdateInfoSizes>& job : m_CheckJobs)
        job.cancel();
}

void FileUpdater::OnDownloadPatchFileComplete(FileDownloader* pFileDownloader)
{
    if (!m_bUpdateRunning || !pFileDownloader)
        return;
    const QString path = pFileDownloader->GetLocalFileUrl();

    m_Mutex.lock();
    const auto entry = m_pFilesUpdating.constFind(path);
    if (entry == m_pFilesUpdating.constEnd() || entry->second != pFileDownloader) {
        m_Mutex.unlock();
        const QString text = QStringLiteral("Map m_pFilesUpdating doesn't contain ") + path;
        QLOG_ERROR().noquote() << text;
        FailUpdate(text);
        return;
    }
    QLOG_DEBUG().noquote() << QStringLiteral("OnDownloadPatchFileComplete: %1").arg(path);

    const FileInfo file = entry->first;
    const bool isPatch = file.eFileUpdateState == FileUpdateStatePatch;
    // A table without the archive's size (it is optional there) leaves the
    // check to the unzip, which verifies the content itself.
    if (!isPatch && file.m_iLatestCompressedFileSize > 0 &&
        QFileInfo(path).size() != file.m_iLatestCompressedFileSize &&
        !file.m_sLocalFileUrl.endsWith(VersionFileArchive)) {
        m_Mutex.unlock();
        const QString text = QStringLiteral("Wrong size of downloaded file ") + path;
        QLOG_ERROR().noquote() << text;
        AbortUpdate();
        // A retry must not resume the wrong bytes.
        QFile::remove(path);
        emit error(text);
        return;
    }

    m_FileUpdateJobs.append(QtConcurrent::run(this, &FileUpdater::UpdateFile, file.m_sLatestMd5Hash, path,
                                              file.m_sLocalFileUrl, isPatch, file.m_iLatestFileSize));
    m_Mutex.unlock();
}

QString FileUpdater::UpdateFile(QString const& latestMd5, QString const& downloadPath,
                                QString const& localFileUrl, bool isPatch, qint64 latestSize)
{
    if (IsAborted())
        return QStringLiteral("User aborted");

    QString target = InstalledPath(localFileUrl);
    QString error;
    bool ok = false;

    if (!isPatch) {
        if (IsBundleVersionFile(localFileUrl))
            target += QStringLiteral(".temp");
        ok = UnzipFile(downloadPath, target, error, latestMd5, latestSize);
        if (!ok) {
            if (!IsAborted())
                emit internalUnzipFileFailed(downloadPath, error);
        } else {
            QFile::remove(downloadPath);
            QLOG_DEBUG().noquote()
                << QStringLiteral("%1 : unzipped successfully to %2").arg(downloadPath, localFileUrl);
        }
    } else {
        const QString deltaPath = InstalledPath(downloadPath);
        ok = UnzipFile(downloadPath, deltaPath, error);
        if (!ok) {
            QLOG_ERROR().noquote() << QStringLiteral("%1 : Unzip FAILED").arg(downloadPath);
            if (!IsAborted())
                emit internalPatchFileFailed(downloadPath, error);
        } else {
            QLOG_DEBUG().noquote()
                << QStringLiteral("%1 : unzipped successfully to %2").arg(downloadPath, deltaPath);
            ok = PatchFile(latestMd5, deltaPath, target, error);
            if (!ok && !IsAborted()) {
                const QString output = target + PatchedSuffix;
                if (QFile::exists(output) && !QFile::remove(output)) {
                    QLOG_ERROR().noquote() << QStringLiteral("Could not erase file ") + output;
                }
                QLOG_ERROR().noquote()
                    << QStringLiteral("%1 : patching failed, %2, %3").arg(downloadPath, deltaPath, target);
                emit internalPatchFileFailed(downloadPath, error);
            }
        }
        // Neither the archive nor the delta is of use any more, also after a
        // failure: the file comes whole next.
        QFile::remove(downloadPath);
        QFile::remove(deltaPath);
    }

    if (!ok) {
        QLOG_ERROR().noquote() << QStringLiteral("%1 : UpdateFile FAILED").arg(downloadPath);
    }
    if (IsAborted())
        return QStringLiteral("User aborted");
    if (ok) {
        QLOG_DEBUG().noquote() << QStringLiteral("%1 : complete").arg(downloadPath);
        emit internalPatchFileComplete(downloadPath);
    }
    return error;
}

bool FileUpdater::UnzipFile(QString const& source, QString const& target, QString& error,
                            QString const& expectedMd5, qint64 expectedSize)
{
    if (!source.contains(ZipSuffix)) {
        if (source == target) {
            error = QStringLiteral("FileUpdater::UnzipFile: ") + source + QStringLiteral(" - ") + target;
            return false;
        }
        if (QFile::exists(target) && !QFile::remove(target)) {
            error = QStringLiteral("FileUpdater::UnzipFile: could not erase file ") + target;
            return false;
        }
        return Utils::CopyFileExt(source, target, error);
    }

    Zip zip(source);
    if (QFileInfo::exists(target) && !QFile::remove(target))
        QDir().rmdir(target);
    connect(&zip, &Zip::deltaprogress, this, &FileUpdater::OnExtractProgress);
    if (!expectedMd5.isEmpty())
        zip.SetExpectedContent(expectedSize, expectedMd5);
    zip.SetCancelFlag(&m_bAbort);
    const QFileInfo targetInfo(target);
    return zip.ExtractAll(targetInfo.absoluteDir(), error, targetInfo.fileName());
}

bool FileUpdater::PatchFile(QString const& latestMd5, QString const& deltaPath, QString const& target,
                            QString& error)
{
    const QString output = target + PatchedSuffix;
    const qint64 window = SourceWindow(Utils::GetAvailableMemory());
    const QStringList arguments = PatchToolArguments(window, target, deltaPath, output);
    const QString tool = PatchToolPath();

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QLOG_DEBUG().noquote() << tool + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    process.start(tool, arguments, QIODevice::ReadWrite);

    PatchProgressParser parser;
    QString lastOutput;
    auto readOutput = [&]() {
        const QByteArray bytes = process.readAll();
        if (bytes.isEmpty())
            return;
        const int end = bytes.indexOf('\0');
        lastOutput = QString::fromLocal8Bit(end < 0 ? bytes : bytes.left(end));
        for (qint64 step : parser.Feed(lastOutput)) {
            emit progress(step, 0, 0);
            emit patchProgress(step);
        }
    };

    QElapsedTimer clock;
    clock.start();
    while (!IsAborted()) {
        if (process.waitForFinished(PollMilliseconds) || process.state() == QProcess::NotRunning) {
            readOutput();
            QLOG_DEBUG().noquote() << deltaPath + QStringLiteral(" : ") + QString::number(parser.Total());
            if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit ||
                process.exitCode() != 0) {
                const QString reason =
                    process.error() == QProcess::FailedToStart ? process.errorString() : lastOutput;
                error = QStringLiteral("error during decoding of patch file ") + deltaPath +
                        QStringLiteral(", xdelta:") + reason;
                return false;
            }
            if (!QFile::exists(output)) {
                error = QStringLiteral("target file ") + output + QStringLiteral(" was not created.");
                return false;
            }
            if (Utils::CalculateMd5(output) != latestMd5) {
                error = QStringLiteral("patchfile: checksum mismatch for new file ") + output;
                return false;
            }
            if (QFile::exists(target) && !QFile::remove(target)) {
                error = QStringLiteral("could not erase file ") + target;
                return false;
            }
            if (!QFile::rename(output, target)) {
                error = QStringLiteral("could not rename ") + output + QStringLiteral(" to ") + target;
                return false;
            }
            QLOG_DEBUG().noquote() << QStringLiteral("FileUpdater::PatchFile: Succesful patched file ") +
                                          target + QStringLiteral(" -> ") + output;
            return true;
        }
        if (process.waitForReadyRead(PollMilliseconds))
            readOutput();
        if (clock.elapsed() >= m_iPatchToolTimeBudget) {
            process.terminate();
            error = QStringLiteral("error waiting for xdelta tool ") + process.errorString();
            if (!process.waitForFinished(1000))
                process.kill();
            process.waitForFinished(-1);
            return false;
        }
    }
    process.terminate();
    if (!process.waitForFinished(1000))
        process.kill();
    process.waitForFinished(-1);
    error = QStringLiteral("User abort");
    return false;
}

void FileUpdater::OnPatchFileComplete(QString downloadPath)
{
    if (!m_bUpdateRunning)
        return;
    FileDownloader* pDownloader = nullptr;
    {
        QMutexLocker lock(&m_Mutex);
        pDownloader = m_pFilesUpdating.take(downloadPath).second;
    }
    if (pDownloader) {
        pDownloader->disconnect();
        pDownloader->deleteLater();
    }
    CheckRemainingFileUpdates();
}

void FileUpdater::OnPatchFileFailed(QString downloadPath, QString sError)
{
    if (!m_bUpdateRunning)
        return;
    QLOG_ERROR().noquote()
        << QStringLiteral("%1 : %2 ----------------------------").arg(downloadPath, sError);

    m_Mutex.lock();
    if (!m_pFilesUpdating.contains(downloadPath)) {
        m_Mutex.unlock();
        QLOG_ERROR().noquote() << QStringLiteral("%1 : not in updating list!!").arg(downloadPath);
        FailUpdate(sError);
        return;
    }
    QLOG_ERROR().noquote()
        << QStringLiteral("%1 : patching failed -> starting full download").arg(downloadPath);
    QPair<FileInfo, FileDownloader*> entry = m_pFilesUpdating.take(downloadPath);
    if (entry.second) {
        entry.second->disconnect();
        entry.second->AbortDownload();
        entry.second->deleteLater();
    }
    FileInfo file = entry.first;
    file.eFileUpdateState = FileUpdateStateFull;
    m_UpdateList.append(file);
    m_Mutex.unlock();

    emit patchFileFailed(file.m_iLatestFileSize + file.m_iLatestCompressedFileSize);
    CheckRemainingFileUpdates();
}

void FileUpdater::OnUnzipFileFailed(QString downloadPath, QString sError)
{
    if (!m_bUpdateRunning)
        return;
    QLOG_ERROR().noquote() << sError;
    AbortUpdate();
    if (QFile::exists(downloadPath))
        QFile::remove(downloadPath);
    QLOG_ERROR() << "FileUpdater::OnUnzipFileFailed: emit error";
    emit error(sError);
}

void FileUpdater::OnDownloadLatestFileError(QNetworkReply* pReply)
{
    Q_UNUSED(pReply)
    if (!m_bUpdateRunning)
        return;
    AbortUpdate();
    QLOG_ERROR() << "FileUpdater::OnDownloadLatestFileError: Error on download";
    emit error(QStringLiteral("Error on download"));
}

void FileUpdater::OnDownloadLatestFileSslError(QString sError)
{
    if (!m_bUpdateRunning)
        return;
    AbortUpdate();
    QLOG_ERROR().noquote() << QStringLiteral("FileUpdater::OnDownloadLatestFileSslError: ") + sError;
    emit error(sError);
}

void FileUpdater::OnDownloadProgress(qint64 bytes, qint64 bytesPerSecond)
{
    emit progress(bytes, 0, bytesPerSecond);
    emit downloadProgress(bytes);
}

void FileUpdater::OnExtractProgress(qint64 bytes, qint64 bytesPerSecond)
{
    emit progress(bytes, 0, bytesPerSecond);
    emit extractProgress(bytes);
}

#include "FileUpdater.h"

#include "archive/Zip.h"
#include "log/QsLog.h"
#include "net/FileDownloader.h"
#include "net/NetworkManager.h"
#include "platform/ChildProcess.h"
#include "util/Md5Hash.h"
#include "util/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutexLocker>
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
// Room for the delta format's own data beside the bytes it produces.
constexpr qint64 DeltaOverhead = 1048576;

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

// Removes a file or link at `path`, never what a link points to; false when
// something stays there.
bool RemoveEntry(QString const& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

// Copies `source` to a new file beside `target`, hashing it on the way, and
// renames it over `target` only when it has `size` bytes (unless negative)
// and hashes to `md5`.
bool CopyVerified(QString const& source, QString const& target, QString const& md5, qint64 size,
                  QString& error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("could not open ") + source;
        return false;
    }
    const QString beside = Utils::NewFileBeside(target);
    RemoveEntry(beside);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile out(beside);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = QStringLiteral("could not create ") + beside;
        return false;
    }
    Md5Hash hash;
    QByteArray block(Md5BlockSize, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 read = in.read(block.data(), block.size());
        if (read < 0 || (read > 0 && out.write(block.constData(), read) != read)) {
            error = QStringLiteral("could not copy ") + source + QStringLiteral(" to ") + target;
            out.close();
            QFile::remove(beside);
            return false;
        }
        if (read == 0)
            break;
        hash.AddData(block.constData(), read);
        total += read;
    }
    out.close();
    if ((size >= 0 && total != size) || hash.HexResult() != md5) {
        error = QStringLiteral("checksum mismatch for copied file ") + target;
        QFile::remove(beside);
        return false;
    }
    if (!Utils::RenameOver(beside, target, error)) {
        QFile::remove(beside);
        return false;
    }
    return true;
}

// Whatever a killed run left beside an installed file: a half-decoded delta
// output or a half-written new version (a file or a link; one unlink each,
// as this runs for every file of every check). A name the table lists as a
// file of its own stays.
void RemoveLeftovers(QString const& target, QSet<QString> const& listed)
{
    for (const QString& leftover :
         QStringList{QString(target + PatchedSuffix), Utils::NewFileBeside(target)}) {
        if (!listed.contains(leftover))
            QFile::remove(leftover);
    }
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

QString FileUpdater::GameFolderBusyText()
{
    return QStringLiteral("The game is being updated by another launcher.");
}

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
    // The unzip step tells an archive by its name; a URL whose query or
    // fragment took the ".zip" off gets a name that keeps it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        !name.endsWith(ZipSuffix) || QString(prefix + name).size() >= MaxDownloadPathLength)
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

qint64 FileUpdater::DeltaSizeLimit(qint64 latestFileSize)
{
    // A delta carries at worst every byte of the new file plus its own
    // instructions and headers, a small fraction on top; a quarter more and a
    // megabyte leave room for that without letting an archive fill the disk.
    const qint64 size = qMax<qint64>(0, latestFileSize);
    return size + size / 4 + DeltaOverhead;
}

QString FileUpdater::LockFilePath(QString const& gameFolder)
{
    const QFileInfo folder(QDir::cleanPath(gameFolder));
    const QString name = folder.fileName();
    if (name.isEmpty())
        return QString();
    return Utils::AppendPath(folder.absolutePath(),
                             QStringLiteral(".") + name + QStringLiteral(".tessary-update.lock"));
}

bool FileUpdater::IsMd5Text(QString const& text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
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
    StopWorkers();
    {
        QMutexLocker lock(&m_Mutex);
        m_AllFiles.clear();
        m_UpdateList.clear();
        m_iStartedUpdates = 0;
    }
    m_bCheckIncomplete = false;
    ReleaseLock();
}

void FileUpdater::StopWorkers()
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
        m_pFilesUpdating.clear();
        m_CheckJobs.clear();
    }
    m_FileUpdateJobs.clear();
    m_CollectorJob = QFuture<void>();
    m_bCheckRunning = false;
    m_bUpdateRunning = false;
    // Results the workers posted before they noticed the abort belong to the
    // stopped run; they must not reach a run started after this.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

QString FileUpdater::GameFolder() const
{
    if (!m_sGameFolder.isEmpty())
        return QDir::cleanPath(m_sGameFolder);
    // The deepest folder that holds every file.
    QStringList common;
    bool first = true;
    for (const FileInfo& file : m_AllFiles) {
        const QStringList parts =
            QDir::cleanPath(QFileInfo(InstalledPath(file.m_sLocalFileUrl)).absolutePath())
                .split(QLatin1Char('/'));
        if (first) {
            common = parts;
            first = false;
            continue;
        }
        int same = 0;
        while (same < common.size() && same < parts.size() && common.at(same) == parts.at(same))
            ++same;
        common = common.mid(0, same);
    }
    return common.join(QLatin1Char('/'));
}

bool FileUpdater::AcquireLock(QString& error)
{
    if (m_pLock)
        return true;
    const QString folder = GameFolder();
    const QString path = folder.isEmpty() ? QString() : LockFilePath(folder);
    if (path.isEmpty())
        return true; // no files, nothing to guard
    QDir().mkpath(Utils::GetDirectoryName(path));
    auto lock = std::make_unique<QLockFile>(path);
    // Held for as long as an update takes: only a lock whose owner is gone
    // is stale, never one that is merely old.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_pLock = std::move(lock);
        return true;
    }
    error = lock->error() == QLockFile::LockFailedError
                ? GameFolderBusyText()
                : QStringLiteral("Could not create the lock file ") + path;
    return false;
}

void FileUpdater::ReleaseLock()
{
    m_pLock.reset();
}

void FileUpdater::FailToStart(QString const& text)
{
    QLOG_ERROR() << text;
    // Queued: the caller's StartCheck or StartUpdate returns first.
    QMetaObject::invokeMethod(
        this, [this, text] { emit error(text); }, Qt::QueuedConnection);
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
    // What runs from before ends first: its workers must be gone before the
    // abort flag is cleared for the new ones.
    StopWorkers();
    {
        QMutexLocker lock(&m_Mutex);
        m_UpdateList.clear();
        m_iStartedUpdates = 0;
    }
    // Until the check completes, its update list is not one to install.
    m_bCheckIncomplete = true;
    QString lockError;
    if (!AcquireLock(lockError)) {
        FailToStart(lockError);
        return;
    }
    m_bCheckRunning = true;
    m_bAbort = false;
    m_bFullCheck = fullCheck;
    // Read by the check jobs; not changed while they run.
    m_ListedPaths.clear();
    for (const FileInfo& file : qAsConst(m_AllFiles))
        m_ListedPaths.insert(InstalledPath(file.m_sLocalFileUrl));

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
        RemoveLeftovers(localPath, m_ListedPaths);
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
    {
        // The flag is read under the mutex: AbortUpdate raises it before it
        // takes the mutex to drop a partial list.
        QMutexLocker lock(&m_Mutex);
        if (!IsAborted())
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
        // A cancelled job may have no result at all; only an abort cancels.
        if (IsAborted() || job.isCanceled() || job.resultCount() == 0)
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
    m_bCheckIncomplete = false;
    bool nothingToDo = false;
    {
        QMutexLocker lock(&m_Mutex);
        nothingToDo = m_UpdateList.isEmpty();
    }
    // Nothing will be written; StartUpdate takes the lock again if called.
    if (nothingToDo)
        ReleaseLock();
    emit checkComplete(bytesToUpdate, bytesToDownload);
}

// ---------------------------------------------------------------- update

void FileUpdater::StartUpdate()
{
    // Ends a phase still running and waits for its jobs, so that none of
    // them sees the abort flag cleared.
    StopWorkers();
    if (m_bCheckIncomplete) {
        FailToStart(QStringLiteral("The file check did not complete."));
        return;
    }
    QString lockError;
    if (!AcquireLock(lockError)) {
        FailToStart(lockError);
        return;
    }
    m_bAbort = false;
    connect(this, &FileUpdater::internalPatchFileFailed, this, &FileUpdater::OnPatchFileFailed,
            Qt::UniqueConnection);
    connect(this, &FileUpdater::internalUnzipFileFailed, this, &FileUpdater::OnUnzipFileFailed,
            Qt::UniqueConnection);
    connect(this, &FileUpdater::internalPatchFileComplete, this, &FileUpdater::OnPatchFileComplete,
            Qt::UniqueConnection);

    QLOG_INFO() << QStringLiteral("Start Update of these files:");
    {
        QMutexLocker lock(&m_Mutex);
        // A new phase starts every entry again, also after an aborted one.
        m_iStartedUpdates = 0;
        for (FileInfo& file : m_UpdateList) {
            QLOG_INFO() << file.m_sRemoteFileUrl + QStringLiteral(", Reason: ") +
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
        ReleaseLock();
        QLOG_DEBUG() << QStringLiteral("FileUpdater::CheckRemainingFileUpdates: emit complete");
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
        QLOG_ERROR() << failure;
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
    // Workers still running end at their next file, chunk or poll; raised
    // before the mutex is taken, as a check job may hold it.
    m_bAbort = true;
    disconnect(this, &FileUpdater::internalPatchFileFailed, this, &FileUpdater::OnPatchFileFailed);
    disconnect(this, &FileUpdater::internalUnzipFileFailed, this, &FileUpdater::OnUnzipFileFailed);
    disconnect(this, &FileUpdater::internalPatchFileComplete, this, &FileUpdater::OnPatchFileComplete);

    {
        QMutexLocker lock(&m_Mutex);
        DropRunningDownloads();
        // A check cut short leaves a partial list that must not be installed.
        if (m_bCheckRunning)
            m_UpdateList.clear();
        m_bCheckRunning = false;
        m_bUpdateRunning = false;
        for (QFuture<UpdateInfoSizes>& job : m_CheckJobs)
            job.cancel();
    }
    ReleaseLock();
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
        QLOG_ERROR() << text;
        FailUpdate(text);
        return;
    }
    QLOG_DEBUG() << QStringLiteral("OnDownloadPatchFileComplete: %1").arg(path);

    const FileInfo file = entry->first;
    const bool isPatch = file.eFileUpdateState == FileUpdateStatePatch;
    // A table without the archive's size (it is optional there) leaves the
    // check to the unzip, which verifies the content itself.
    if (!isPatch && file.m_iLatestCompressedFileSize > 0 &&
        QFileInfo(path).size() != file.m_iLatestCompressedFileSize &&
        !file.m_sLocalFileUrl.endsWith(VersionFileArchive)) {
        m_Mutex.unlock();
        const QString text = QStringLiteral("Wrong size of downloaded file ") + path;
        QLOG_ERROR() << text;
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
        // Without a digest there is nothing to verify the file against.
        if (!IsMd5Text(latestMd5)) {
            error = QStringLiteral("FileUpdater::UnzipFile: no valid MD5 for ") + target;
            ok = false;
        } else {
            ok = UnzipFile(downloadPath, target, error, latestMd5.toLower(), latestSize);
        }
        if (!ok) {
            if (!IsAborted())
                emit internalUnzipFileFailed(downloadPath, error);
        } else {
            QFile::remove(downloadPath);
            QLOG_DEBUG()
                << QStringLiteral("%1 : unzipped successfully to %2").arg(downloadPath, localFileUrl);
        }
    } else {
        const QString deltaPath = InstalledPath(downloadPath);
        ok = UnzipFile(downloadPath, deltaPath, error, QString(), -1,
                       latestSize < 0 ? -1 : DeltaSizeLimit(latestSize));
        if (!ok) {
            QLOG_ERROR() << QStringLiteral("%1 : Unzip FAILED").arg(downloadPath);
            if (!IsAborted())
                emit internalPatchFileFailed(downloadPath, error);
        } else {
            QLOG_DEBUG() << QStringLiteral("%1 : unzipped successfully to %2").arg(downloadPath, deltaPath);
            ok = PatchFile(latestMd5, deltaPath, target, error, latestSize);
            if (!ok) {
                // Also after an abort: a half-decoded file is of no use.
                const QString output = target + PatchedSuffix;
                if (!RemoveEntry(output)) {
                    QLOG_ERROR() << QStringLiteral("Could not erase file ") + output;
                }
                if (!IsAborted()) {
                    QLOG_ERROR() << QStringLiteral("%1 : patching failed, %2, %3")
                                        .arg(downloadPath, deltaPath, target);
                    emit internalPatchFileFailed(downloadPath, error);
                }
            }
        }
        // Neither the archive nor the delta is of use any more, also after a
        // failure: the file comes whole next.
        QFile::remove(downloadPath);
        QFile::remove(deltaPath);
    }

    if (!ok) {
        QLOG_ERROR() << QStringLiteral("%1 : UpdateFile FAILED").arg(downloadPath);
    }
    if (IsAborted())
        return QStringLiteral("User aborted");
    if (ok) {
        QLOG_DEBUG() << QStringLiteral("%1 : complete").arg(downloadPath);
        emit internalPatchFileComplete(downloadPath);
    }
    return error;
}

bool FileUpdater::UnzipFile(QString const& source, QString const& target, QString& error,
                            QString const& expectedMd5, qint64 expectedSize, qint64 sizeLimit)
{
    if (!source.endsWith(ZipSuffix)) {
        if (source == target) {
            error = QStringLiteral("FileUpdater::UnzipFile: ") + source + QStringLiteral(" - ") + target;
            return false;
        }
        // Not an archive: the file itself, verified like an unzipped one.
        if (!expectedMd5.isEmpty())
            return CopyVerified(source, target, expectedMd5, expectedSize, error);
        if (sizeLimit >= 0 && QFileInfo(source).size() > sizeLimit) {
            error = QStringLiteral("FileUpdater::UnzipFile: ") + source + QStringLiteral(" is too large");
            return false;
        }
        return Utils::CopyFileExt(source, target, error);
    }

    Zip zip(source);
    // A file at the name is replaced by the extraction; a link there goes
    // first so that nothing is written through it, and an empty folder
    // would stand in the way.
    const QFileInfo existing(target);
    if (existing.isSymLink())
        QFile::remove(target);
    else if (existing.isDir())
        QDir().rmdir(target);
    connect(&zip, &Zip::deltaprogress, this, &FileUpdater::OnExtractProgress);
    if (!expectedMd5.isEmpty())
        zip.SetExpectedContent(expectedSize, expectedMd5);
    zip.SetSizeLimit(sizeLimit);
    zip.SetCancelFlag(&m_bAbort);
    const QFileInfo targetInfo(target);
    if (!zip.ExtractAll(targetInfo.absoluteDir(), error, targetInfo.fileName()))
        return false;
    if (!expectedMd5.isEmpty() && expectedSize >= 0 && QFileInfo(target).size() != expectedSize) {
        // The content hashed right but is shorter than the table says: the
        // table contradicts itself, and the next check would not accept it.
        QFile::remove(target);
        error = QStringLiteral("size mismatch for unzipped file ") + target;
        return false;
    }
    return true;
}

bool FileUpdater::PatchFile(QString const& latestMd5, QString const& deltaPath, QString const& target,
                            QString& error, qint64 latestSize)
{
    const QString output = target + PatchedSuffix;
    const qint64 window = SourceWindow(Utils::GetAvailableMemory());
    const QStringList arguments = PatchToolArguments(window, target, deltaPath, output);
    const QString tool = PatchToolPath();

    // The tool opens the output by name: a stale file or a link standing
    // there would be written through.
    if (!RemoveEntry(output)) {
        error = QStringLiteral("could not erase file ") + output;
        return false;
    }

    // Dies with the launcher, so that it never writes into the game folder
    // while a new launcher repairs it.
    ChildProcess process;
    QLOG_DEBUG() << tool + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    if (!process.Start(tool, arguments)) {
        error = QStringLiteral("error during decoding of patch file ") + deltaPath +
                QStringLiteral(", xdelta:") + process.ErrorString();
        return false;
    }

    PatchProgressParser parser;
    QString lastOutput;
    auto readOutput = [&]() {
        const QByteArray bytes = process.ReadAll();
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
        if (process.WaitForFinished(PollMilliseconds)) {
            readOutput();
            QLOG_DEBUG() << deltaPath + QStringLiteral(" : ") + QString::number(parser.Total());
            if (!process.ExitedNormally() || process.ExitCode() != 0) {
                error = QStringLiteral("error during decoding of patch file ") + deltaPath +
                        QStringLiteral(", xdelta:") + lastOutput;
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
            if (latestSize >= 0 && QFileInfo(output).size() != latestSize) {
                error = QStringLiteral("patchfile: size mismatch for new file ") + output;
                return false;
            }
            // One step: the old file stays whole until the new one takes its
            // name, and a link at the name is replaced, not followed.
            QString renameError;
            if (!Utils::RenameOver(output, target, renameError)) {
                error = QStringLiteral("could not rename ") + output + QStringLiteral(" to ") + target;
                return false;
            }
            QLOG_DEBUG() << QStringLiteral("FileUpdater::PatchFile: Succesful patched file ") + target +
                                QStringLiteral(" -> ") + output;
            return true;
        }
        if (process.WaitForReadyRead(PollMilliseconds))
            readOutput();
        if (clock.elapsed() >= m_iPatchToolTimeBudget) {
            process.Terminate();
            error = QStringLiteral("error waiting for xdelta tool ") + process.ErrorString();
            if (!process.WaitForFinished(1000))
                process.Kill();
            process.WaitForFinished(-1);
            return false;
        }
    }
    process.Terminate();
    if (!process.WaitForFinished(1000))
        process.Kill();
    process.WaitForFinished(-1);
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
    QLOG_ERROR() << QStringLiteral("%1 : %2 ----------------------------").arg(downloadPath, sError);

    m_Mutex.lock();
    if (!m_pFilesUpdating.contains(downloadPath)) {
        m_Mutex.unlock();
        QLOG_ERROR() << QStringLiteral("%1 : not in updating list!!").arg(downloadPath);
        FailUpdate(sError);
        return;
    }
    QLOG_ERROR() << QStringLiteral("%1 : patching failed -> starting full download").arg(downloadPath);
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
    QLOG_ERROR() << sError;
    AbortUpdate();
    if (QFile::exists(downloadPath))
        QFile::remove(downloadPath);
    QLOG_ERROR() << QStringLiteral("FileUpdater::OnUnzipFileFailed: emit error");
    emit error(sError);
}

void FileUpdater::OnDownloadLatestFileError(QNetworkReply* pReply)
{
    Q_UNUSED(pReply)
    if (!m_bUpdateRunning)
        return;
    AbortUpdate();
    QLOG_ERROR() << QStringLiteral("FileUpdater::OnDownloadLatestFileError: Error on download");
    emit error(QStringLiteral("Error on download"));
}

void FileUpdater::OnDownloadLatestFileSslError(QString sError)
{
    if (!m_bUpdateRunning)
        return;
    AbortUpdate();
    QLOG_ERROR() << QStringLiteral("FileUpdater::OnDownloadLatestFileSslError: ") + sError;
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

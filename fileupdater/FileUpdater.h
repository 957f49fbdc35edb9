#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class FileDownloader;
class QLockFile;
class NetworkManager;
class QNetworkReply;

// What the check decided for one file.
enum FileUpdateState : qint32
{
    FileUpdateStateNone = 0,  // up to date
    FileUpdateStatePatch = 1, // apply the zipped delta to the installed file
    FileUpdateStateFull = 2,  // download the zipped file whole
};

// Brings the files of one game version into place, file by file.
//
// Check phase: every added file is compared with the installed copy on the
// global thread pool (by size, and by MD5 in a full check); `checkComplete`
// reports the bytes the update would need on disk and over the network.
// Update phase: every file found different is downloaded (its zipped delta or
// its zipped whole file, up to 50 at once), unzipped and, for a delta, decoded
// with xdelta3 against the installed file, verified by MD5 and moved into
// place. A delta that cannot be applied falls back to a full download of that
// file; every other failure aborts the phase with `error`.
//
// All progress signals carry deltas; a discarded attempt is taken back with
// negative values. Workers only talk to the main thread through signals.
//
// Every file that reaches the game folder is verified against the table's
// size and MD5 first, and replaces the installed one by a rename, never by
// writing through whatever stands at its name. A lock beside the game folder
// keeps a second updater out for the whole check and update.
class FileUpdater : public QObject
{
    Q_OBJECT

public:
    enum FileUpdateReason : qint32
    {
        Same = 0,
        NewFile = 1,
        SizeChanged = 2,
        ChecksumChanged = 3,
    };

    // One file of the table of contents, copied in and out of the lists.
    struct FileInfo
    {
        // Installed file's path with the archive's ".zip" still appended.
        QString m_sLocalFileUrl;
        // Folder part of the file's relative path; names its download sub-folder.
        QString m_sRelPath;
        QString m_sRemoteFileUrl;
        qint64 m_iLatestFileSize = 0;
        qint64 m_iLatestCompressedFileSize = 0;
        QString m_sLatestMd5Hash;
        QString m_sRemotePatchFileUrl; // empty when there is no delta
        qint64 m_iPatchFileSize = 0;
        QString m_sOldMd5Hash; // MD5 of the version the delta applies to
        FileUpdateState eFileUpdateState = FileUpdateStateNone;
        FileUpdateReason eFileUpdateReason = Same;

        QString ToString() const;
    };

    // Result of one check job: bytes needed on disk and bytes to download.
    struct UpdateInfoSizes
    {
        qint64 iBytesToUpdate = 0;
        qint64 iBytesToDownload = 0;
    };

    static constexpr int DefaultMaxParallelFileUpdates = 50;
    static constexpr int MinParallelFileUpdates = 5;
    static constexpr int DefaultPatchToolTimeBudget = 300000;
    static constexpr qint64 LargeSourceWindow = 536870912;
    static constexpr qint64 SmallSourceWindow = 268435456;

    // The error text when another updater holds the game folder's lock.
    static QString GameFolderBusyText();

    FileUpdater();
    ~FileUpdater() override;

    void Setup(NetworkManager* pNetworkManager, QByteArray& sessionTicket, QString const& downloadFolder,
               QStringList const& acceptedDigests, QString const& updateBaseUrl);
    void AddFile(FileInfo const& fileInfo);
    void StartCheck(bool fullCheck);
    void StartUpdate();
    void Discard();

    bool IsCheckOrUpdateRunning() const;
    bool IsUpdateRunning() const;

    static QString GetString(FileUpdateReason reason);

    // The files the check found different, in the order they will be updated.
    QList<FileInfo> GetUpdateList() const;

    // --- Decisions, kept free of state so that they can be tested alone ---

    // The installed file of an archive path ("a/b.bin.zip" -> "a/b.bin"). Only
    // the archive's own ".zip" goes; one elsewhere in the path is part of a
    // name. The game-folder clean-up must name files the same way.
    static QString InstalledPath(QString const& archivePath);

    // How many files may be in flight with `numTimeouts` recent time-outs.
    static int ParallelFileUpdateLimit(int numTimeouts, int maximum = DefaultMaxParallelFileUpdates);
    // Files per check job so that there is about one job per thread.
    static int CheckChunkSize(int numFiles, int idealThreadCount);
    // Where the download of `url` for a file in `relPath` goes; paths of 250
    // characters or more get a random name instead of the URL's file name.
    static QString DownloadPath(QString const& downloadFolder, QString const& relPath, QString const& url);
    // The xdelta3 source window for the memory available.
    static qint64 SourceWindow(qint64 availableMemory);
    static QStringList PatchToolArguments(qint64 sourceWindow, QString const& target, QString const& delta,
                                          QString const& output);
    // The most bytes the delta archive for a file of `latestFileSize` bytes
    // may unpack to.
    static qint64 DeltaSizeLimit(qint64 latestFileSize);
    // The lock of the updates of `gameFolder`: a hidden file beside it, out of
    // reach of the clean-up that deletes what the table does not list.
    static QString LockFilePath(QString const& gameFolder);
    // Whether `text` is an MD5 digest as the table gives it: 32 hex digits.
    static bool IsMd5Text(QString const& text);

    // Turns xdelta3's verbose output into progress steps: each "out" figure
    // it reports is converted to bytes and the growth since the previous one
    // is a step.
    class PatchProgressParser
    {
    public:
        // The steps found in `text`, one per progress figure, in order.
        QList<qint64> Feed(QString const& text);
        qint64 Total() const { return m_iTotal; }

    private:
        qint64 m_iPrevious = 0;
        qint64 m_iTotal = 0;
    };

    // --- Seams ---

    // The delta tool; by default the xdelta3 beside the application.
    void SetPatchToolPath(QString const& path) { m_sPatchToolPath = path; }
    QString PatchToolPath() const;
    // How long one run of the delta tool may take in all.
    void SetPatchToolTimeBudget(int milliseconds) { m_iPatchToolTimeBudget = milliseconds; }
    void SetMaxParallelFileUpdates(int maximum) { m_iMaxParallelFileUpdates = maximum; }
    // The folder the files are installed in, whose lock the check and update
    // hold. Without it the deepest folder holding every added file is used.
    void SetGameFolder(QString const& folder) { m_sGameFolder = folder; }

    // --- Steps of the update, public so that tests can run them alone ---

    // Classifies one installed file; runs under the mutex.
    FileUpdateState FileNeedsUpdate(QString const& localPath, QString const& latestMd5, QString const& oldMd5,
                                    bool hasPatch, qint64 latestSize, FileUpdateReason& reason);
    // Unzips and, for a delta, applies one download; the result is the error
    // text, empty on success. The file put in place must have `latestSize`
    // bytes (unless negative) and hash to `latestMd5`.
    QString UpdateFile(QString const& latestMd5, QString const& downloadPath, QString const& localFileUrl,
                       bool isPatch, qint64 latestSize = -1);
    // A non-empty `expectedMd5` makes the unzip verify the file's content: it
    // must hash to `expectedMd5` and, unless `expectedSize` is negative, have
    // exactly `expectedSize` bytes; a file that fails is not left in place.
    // `sizeLimit` (negative: none) bounds what the archive may unpack to.
    bool UnzipFile(QString const& source, QString const& target, QString& error,
                   QString const& expectedMd5 = QString(), qint64 expectedSize = -1, qint64 sizeLimit = -1);
    // Decodes `deltaPath` against `target` into a new file beside it and, when
    // that hashes to `latestMd5` and has `latestSize` bytes (unless
    // negative), renames it over `target`.
    bool PatchFile(QString const& latestMd5, QString const& deltaPath, QString const& target, QString& error,
                   qint64 latestSize = -1);

signals:
    void internalCheckComplete(qint64 bytesToUpdate, qint64 bytesToDownload);
    void checkComplete(qint64 bytesToUpdate, qint64 bytesToDownload);
    void checkProgress(QString, qint64 bytesChecked);
    void progress(qint64 bytesReceived, qint64 bytesTotal, qint64 bytesPerSecond);
    void complete();
    void error(QString sError);
    void internalPatchFileFailed(QString patchFileName, QString);
    void internalUnzipFileFailed(QString, QString);
    void internalPatchFileComplete(QString);
    void patchFileFailed(qint64 fullDownloadByteSize);
    void downloadProgress(qint64);
    void patchProgress(qint64);
    void extractProgress(qint64);

public slots:
    void OnCheckComplete(qint64 bytesToUpdate, qint64 bytesToDownload);
    void OnDownloadPatchFileComplete(FileDownloader* pFileDownloader);
    void AbortUpdate();
    void OnDownloadLatestFileError(QNetworkReply* pReply);
    void OnDownloadLatestFileSslError(QString sError);
    void OnDownloadProgress(qint64 bytes, qint64 bytesPerSecond);
    void OnExtractProgress(qint64 bytes, qint64 bytesPerSecond);
    void OnPatchFileFailed(QString downloadPath, QString sError);
    void OnUnzipFileFailed(QString downloadPath, QString sError);
    void OnPatchFileComplete(QString downloadPath);

private:
    UpdateInfoSizes CheckFilesNeedsUpdate(QList<FileInfo> files);
    void UpdateCheckFileJobs();
    void CheckRemainingFileUpdates();
    void StartNextFileUpdates(unsigned int limit);
    // Stops the downloads in flight and empties the map; expects the mutex held.
    void DropRunningDownloads();
    // Ends the phase with `text` after aborting it.
    void FailUpdate(QString const& text);
    // Stops whatever runs (downloads, check, collector, file-update jobs) and
    // waits for the workers, so that the abort flag may be cleared after it.
    void StopWorkers();
    QString GameFolder() const;
    bool AcquireLock(QString& error);
    void ReleaseLock();
    // Reports a failure to start a check or an update, after the caller returned.
    void FailToStart(QString const& text);
    bool IsAborted() const { return m_bAbort.load(); }

    NetworkManager* m_pNetworkManager = nullptr;
    QList<FileInfo> m_AllFiles;
    QList<FileInfo> m_UpdateList;
    QMap<QString, QPair<FileInfo, FileDownloader*>> m_pFilesUpdating;
    QStringList m_AcceptedDigests;
    QList<QFuture<UpdateInfoSizes>> m_CheckJobs;
    QFuture<void> m_CollectorJob;
    mutable QMutex m_Mutex;
    bool m_bCheckRunning = false;
    bool m_bUpdateRunning = false;
    // Read by workers without the mutex; only Discard sets it while they run.
    std::atomic<bool> m_bAbort{false};
    int m_iStartedUpdates = 0;
    int m_iMaxParallelFileUpdates = DefaultMaxParallelFileUpdates;
    bool m_bFullCheck = true;
    QString m_sDownloadFolder;
    QList<QFuture<QString>> m_FileUpdateJobs;
    QString m_sUpdateBaseUrl;
    QByteArray m_SessionTicket;

    QString m_sPatchToolPath;
    int m_iPatchToolTimeBudget = DefaultPatchToolTimeBudget;

    QString m_sGameFolder;
    // The installed paths of all files, for the check jobs.
    QSet<QString> m_ListedPaths;
    std::unique_ptr<QLockFile> m_pLock;
    // A check was started and neither completed nor was discarded: its update
    // list is partial and must not be installed.
    bool m_bCheckIncomplete = false;
};

Q_DECLARE_METATYPE(FileUpdater::FileInfo)

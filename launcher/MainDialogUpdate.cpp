// The update check: the manifest, the decision on launcher and game, the
// table of contents, the clean-up of the game folder and the file updater's
// check and update.

#include "MainDialog.h"

#include "fileupdater/FileUpdater.h"
#include "log/QsLog.h"
#include "net/Diagnostics.h"
#include "net/FileDownloader.h"
#include "net/NetworkManager.h"
#include "update/LatestFiles.h"
#include "update/TempFolder.h"
#include "update/UpdateDecision.h"
#include "update/UpdateManifest.h"
#include "util/MessageBoxes.h"
#include "util/Utils.h"
#include "widgets/StyledMessageBox.h"
#include "widgets/TessaryButton.h"
#include "widgets/TessaryComboBox.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace {

// Runs the update pipeline for the selected server as a chain of asynchronous steps.
// CheckForUpdates prepares a downloads folder and fetches the update manifest;
// onManifestDownloadComplete judges its freshness, may stop at a launcher update, and plans the
// game check; an optional patch manifest and then the table of contents follow; StartCheckGameData
// hands every listed file to a FileUpdater, deletes unlisted files and starts the check, whose
// result may start an update. One FileDownloader at a time is current in m_pCurrentDownloader, and
// each completion handler reads it before DropCurrentDownload discards it. Failures go through
// FailCheck, which tears the downloads down and leaves the Retry button.
const QString kPatchManifestFile = QStringLiteral("manifest_patch.xml");
const QString kTocFile = QStringLiteral("toc_latest.xml");
const QString kVersionFile = QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt");
const QString kOldVersionFile = QStringLiteral("Tessary-Online.app/Contents/version.txt");
const QString kNewVersionSuffix = QStringLiteral(".temp");

QString justInstalledKey(const QString& serverKey)
{
    // Per-server settings key; a stored 1 sets bJustInstalledSetting for the game check, and
    // EndFullCheckMarkers writes 0 once the check has ended.
    return QStringLiteral("JustInstalled_") + serverKey;
}

// Set while a repair or reinstall the player asked for is unfinished, so that
// a launcher killed in the middle of it repairs again at its next start.
QString repairPendingKey(const QString& serverKey)
{
    return QStringLiteral("RepairPending_") + serverKey;
}

// A zero removes the key rather than storing 0, so a later contains() no longer finds it.
void storeSetting(const QString& key, int value)
{
    QSettings settings;
    if (value == 0)
        settings.remove(key);
    else
        settings.setValue(key, value);
    settings.sync();
}

// Delays set through SetCheckDelays; zero means the built-in delays, a random 3137 to 5137 ms
// recheck and a 2000 ms stale-manifest retry.
int g_iRecheckDelayMs = 0;
int g_iStaleManifestRetryMs = 0;

MainDialog::PasswordPrompt& passwordPrompt()
{
    // A function-local static, so the prompt exists on first use; while it is empty,
    // AskForPassword falls back to askWithDialog.
    static MainDialog::PasswordPrompt prompt;
    return prompt;
}

const QString kPasswordTitle = QStringLiteral("Password");
const QString kPasswordLabel = QStringLiteral("Update site requires a password:");
// The user name that goes with the update site's password.
const QString kUpdateSiteUser = QStringLiteral("tessary");

bool askWithDialog(QWidget* parent, QString& password)
{
    // With an interceptor installed, the question is only handed to it and the answer always
    // counts as declined, so the check fails and waits for Retry.
    if (MessageBoxes::Interceptor()) {
        MessageBoxes::Message message;
        message.title = kPasswordTitle;
        message.text = kPasswordLabel;
        message.acceptText = QStringLiteral("OK");
        message.rejectText = QStringLiteral("Cancel");
        message.icon = MessageBoxes::Question;
        message.parent = parent;
        MessageBoxes::Show(message);
        return false;
    }
    return StyledMessageBox::AskPassword(parent, kPasswordTitle, kPasswordLabel, password);
}

} // namespace

void MainDialog::SetCheckDelays(int recheckMs, int staleManifestRetryMs)
{
    // Negative delays are clamped to zero, which selects the built-in delays.
    g_iRecheckDelayMs = qMax(0, recheckMs);
    g_iStaleManifestRetryMs = qMax(0, staleManifestRetryMs);
}

void MainDialog::SetPasswordPrompt(PasswordPrompt prompt)
{
    passwordPrompt() = std::move(prompt);
}

bool MainDialog::HasEnoughDiskSpace()
{
    {
        // Where the system keeps temporary files; when that volume is short
        // the downloads go to the folder beside the launcher instead.
        QTemporaryDir probe;
        // The probe directory is removed again when the block ends. A short temporary volume only
        // sets m_bTempSpaceShort, which SetupTemporaryFolder reads; nothing in this function
        // clears it.
        if (!probe.isValid())
            QLOG_WARN() << QStringLiteral("Temporary folder not valid");
        else if (!TempFolder::CheckDiskSpaceOnStorage(probe.path(), TempFolder::RequiredMegabytes))
            m_bTempSpaceShort = true;
    }
    const QString folder = m_applications.value(LauncherKey).m_folder.absolutePath();
    // The result depends only on the volume that holds the launcher folder.
    if (TempFolder::CheckDiskSpaceOnStorage(folder, TempFolder::RequiredMegabytes))
        return true;
    const QStorageInfo storage(folder);
    // The dialog names the volume only when Qt can describe it; otherwise the shortage is just
    // logged.
    if (storage.isValid() && storage.isReady()) {
        OnCritical(this, QStringLiteral("Not enough diskspace"),
                   Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_THERE_IS_NOT_ENOUGH_DISK_SPACE"))
                       .arg(TempFolder::RequiredMegabytes)
                       .arg(storage.displayName(), storage.rootPath()));
    } else {
        QLOG_WARN() << QStringLiteral("storage not valid or ready, %1").arg(folder);
    }
    return false;
}

bool MainDialog::SetupTemporaryFolder()
{
    if (!m_pTempFolder)
        m_pTempFolder = std::make_unique<TempFolder>();
    QString error;
    // A local temporary folder is used when the player asked for one or the system temporary
    // volume is short.
    if (m_pTempFolder->Setup(m_bLocalTemp || m_bTempSpaceShort, error)) {
        QLOG_INFO() << QStringLiteral("Temporary folder: %1").arg(m_pTempFolder->Path());
        return true;
    }
    QLOG_ERROR() << error;
    OnCritical(this, Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR")),
               Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_FAILED_TO_CREATE_TEMP_FOLDER_")).arg(error));
    return false;
}

QString MainDialog::TemporaryFolderPath() const
{
    // Empty until Setup has succeeded.
    return m_pTempFolder && m_pTempFolder->IsSet() ? m_pTempFolder->Path() : QString();
}

void MainDialog::ContinueAutoCheckForUpdates()
{
    if (!m_pUpdateCheckTimer || m_bQuitCalled)
        return;
    // No recheck is planned while the file updater is checking or updating.
    if (m_pFileUpdater && m_pFileUpdater->IsCheckOrUpdateRunning())
        return;
    // bounded(2001) yields 0 to 2000, so the default delay lies between 3137 and 5137 ms.
    m_pUpdateCheckTimer->start(g_iRecheckDelayMs > 0 ? g_iRecheckDelayMs
                                                     : 3137 + int(QRandomGenerator::global()->bounded(2001)));
}

QString MainDialog::VersionFilePath(bool temporary) const
{
    // The newer layout keeps the file under Resources, the older one directly
    // under Contents.
    const QDir folder = m_applications.value(GameKey).m_folder;
    // The temporary file under Resources is preferred when it exists; otherwise the older location
    // is used.
    const QString current = folder.absoluteFilePath(kVersionFile + kNewVersionSuffix);
    const QString fresh =
        QFileInfo::exists(current) ? current : folder.absoluteFilePath(kOldVersionFile + kNewVersionSuffix);
    // Chopping the five-character ".temp" suffix gives the final name, for example
    // ".../Resources/version.txt.temp" becomes ".../Resources/version.txt". The location follows
    // the temporary file, not the current one.
    return temporary ? fresh : fresh.chopped(kNewVersionSuffix.size());
}

FileDownloader* MainDialog::StartPipelineDownload(const QString& relativeUrl, const QString& localPath)
{
    // Dropping the previous downloader first keeps a single current download, and the old one's
    // signals are disconnected.
    DropCurrentDownload();
    auto* downloader = new FileDownloader(m_pNetworkManager, m_sessionTicket,
                                          QUrl(m_sUpdateUrl + relativeUrl), localPath, this);
    // Certificate pinning applies only when the server row lists digests.
    if (!m_lsDigests.isEmpty())
        downloader->SetSSLPeerCertificateValidation(m_sOrganisation, m_lsDigests);
    downloader->SetFirstAccessManager(true);
    m_pCurrentDownloader = downloader;
    return downloader;
}

void MainDialog::DropCurrentDownload()
{
    FileDownloader* downloader = m_pCurrentDownloader;
    if (!downloader)
        return;
    // The member is cleared before Cleanup, so handlers that run meanwhile find no current
    // download. Disconnecting before deleteLater keeps queued signals away from the dialog.
    m_pCurrentDownloader = nullptr;
    downloader->disconnect(this);
    downloader->Cleanup();
    downloader->deleteLater();
}

bool MainDialog::CleanupCurrentDownload()
{
    // Whether anything was running is computed before the teardown; the cancel flag makes the
    // progress handlers ignore late reports.
    const bool running = m_pCurrentDownloader || m_pFileUpdater;
    m_bCancelRequested = true;
    DropCurrentDownload();
    DropFileUpdater();
    m_bUpdateRunning = false;
    return running;
}

void MainDialog::DropFileUpdater()
{
    FileUpdater* updater = m_pFileUpdater;
    if (!updater)
        return;
    m_pFileUpdater = nullptr;
    updater->disconnect(this);
    updater->Discard();
    updater->deleteLater();
}

void MainDialog::FailCheck(const QString& text, bool diagnose, bool recheck)
{
    DropCurrentDownload();
    DropFileUpdater();
    m_bUpdateRunning = false;
    m_bQuickCheckRunning = false;
    if (m_pProgressTimer)
        m_pProgressTimer->stop();
    SetMainText(text);
    // Without a diagnosis the Retry button appears at once, and a new automatic check is planned
    // only when recheck asks for it.
    if (!diagnose || !m_pNetworkManager) {
        SetButtonToRetry();
        if (recheck)
            ContinueAutoCheckForUpdates();
        return;
    }
    // The report of the network's state goes into the log first; the button
    // waits for it so that a Retry is not pressed into the middle of it.
    if (!m_pDiagnostics) {
        // The report object and its handler are made once; later failures reuse them and only
        // change the host list.
        m_pDiagnostics = new Diagnostics(m_pNetworkManager, this);
        connect(m_pDiagnostics, &Diagnostics::finished, this, [this](const QStringList& lines) {
            for (const QString& line : lines) {
                QLOG_INFO() << line;
            }
            SetButtonToRetry();
            ContinueAutoCheckForUpdates();
        });
    }
    m_pDiagnostics->SetHosts({QUrl(m_sUpdateUrl).host()});
    // The dialog counts as busy while the report runs.
    m_bIdle = false;
    // A report that is already running brings the Retry button when it finishes; one that cannot
    // start brings it at once.
    if (!m_pDiagnostics->IsRunning() && !m_pDiagnostics->Start()) {
        SetButtonToRetry();
        ContinueAutoCheckForUpdates();
    }
}

void MainDialog::CheckForUpdates()
{
    // Cleared first so any way out of this function leaves no retry pending.
    m_bRetryPending = false;
    if (m_bQuitCalled)
        return;
    // With updates switched off, the game is declared up to date without any download.
    if (m_bNoUpdate) {
        SetGameUptodate();
        return;
    }
    QLOG_INFO() << QStringLiteral("Checking for updates of server %1").arg(m_sServerKey);
    StopAutoCheckForUpdates();
    DropCurrentDownload();
    DropFileUpdater();
    m_bUpdateRunning = false;
    m_bCancelRequested = false;
    m_bManifestReceived = false;
    m_bQuickCheckRunning = false;
    m_bQuickCheckFoundWork = false;
    // Each check decides again whether the launcher must be replaced.
    m_lsPendingDownloads.clear();
    m_sPendingDownloadsOwner.clear();
    if (!m_pLatestFiles)
        m_pLatestFiles = std::make_unique<LatestFiles>();
    m_pLatestFiles->Clear();

    // Without a temporary folder of our own the downloads would land in the
    // working directory. The start action sets one up (or quits) and then
    // checks, so a check asked for before it has nothing to do; after it, a
    // Retry of a failed set-up (a full disk) tries again.
    if (!m_pTempFolder || !m_pTempFolder->IsSet()) {
        if (m_bFirstPageLoad) {
            QLOG_WARN() << QStringLiteral("No temporary folder yet: no update check");
            return;
        }
        if (!PrepareTemporaryFolder())
            return;
    }
    QDir downloads;
    // The folder is emptied only when m_bCleanTempAtNextCheck is set (server change, repair,
    // reinstall, post-update recheck). The flag is cleared after success, so routine rechecks keep
    // what was downloaded.
    if (!Utils::MakeCleanTempFolder(m_pTempFolder->Folder(), QStringLiteral("downloads"), downloads,
                                    m_bCleanTempAtNextCheck)) {
        OnCritical(this, Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR")),
                   Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_COULD_NOT_CREATE_TEMP_FOLDER_"))
                       .arg(QStringLiteral("downloads"), m_pTempFolder->Path()));
        SetButtonToRetry();
        return;
    }
    m_bCleanTempAtNextCheck = false;
    m_downloadFolder = downloads;

    // A version file left by an interrupted update would claim a version the
    // folder does not hold once moved into place.
    for (const QString& path :
         {m_applications.value(GameKey).m_folder.absoluteFilePath(kVersionFile + kNewVersionSuffix),
          m_applications.value(GameKey).m_folder.absoluteFilePath(kOldVersionFile + kNewVersionSuffix)}) {
        if (QFileInfo(path).isFile())
            QFile::remove(path);
    }

    const QString local = Utils::AppendPath(downloads.absolutePath(), UpdateManifest::FileName);
    // Any manifest left from an earlier check is removed before the new download.
    QFile::remove(local);
    FileDownloader* downloader = StartPipelineDownload(UpdateManifest::FileName, local);
    connect(downloader, &FileDownloader::downloaded, this, &MainDialog::onManifestDownloadComplete);
    // The manifest failure runs the network diagnosis; the table-of-contents failure does not.
    ConnectPipelineFailure(downloader, QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD__ER"),
                           true);
    downloader->Start();
}

void MainDialog::ConnectPipelineFailure(FileDownloader* downloader, const QString& textKey, bool diagnose)
{
    // The URL is captured now so each failure message names the file that failed.
    const QString url = downloader->GetUrl().toDisplayString();
    const auto fail = [this, url, textKey, diagnose](const QString& detail) {
        FailCheck(Tr(textKey).arg(url, detail), diagnose);
    };
    connect(downloader, &FileDownloader::error, this, [this, fail, url, textKey](QNetworkReply* reply) {
        // A missing reply is reported as code -1.
        const int code = reply ? int(reply->error()) : -1;
        // A site that asks for a password gets one before anything fails.
        if (reply && reply->error() == QNetworkReply::AuthenticationRequiredError)
            AskForPassword(Tr(textKey).arg(url, QString::number(code)));
        else
            fail(QString::number(code));
    });
    connect(downloader, &FileDownloader::sslError, this, fail);
}

bool MainDialog::PrepareTemporaryFolder()
{
    if (!HasEnoughDiskSpace()) {
        SetMainText(QStringLiteral("Not enough space!"));
        SetButtonToRetry();
        return false;
    }
    if (!SetupTemporaryFolder()) {
        SetButtonToRetry();
        return false;
    }
    return true;
}

void MainDialog::AskForPassword(const QString& failText)
{
    DropCurrentDownload();
    QLOG_INFO()
        << QStringLiteral("The update site %1 asks for a password").arg(QUrl(m_sUpdateUrl).toDisplayString());
    QString password;
    // Without a configured prompt the styled dialog is used.
    const PasswordPrompt& prompt = passwordPrompt() ? passwordPrompt() : PasswordPrompt(askWithDialog);
    if (m_bQuitCalled)
        return;
    if (!prompt(this, password) || password.isEmpty()) {
        // Asking again every few seconds would not let the player go: the
        // next try is a press on Retry.
        QLOG_WARN() << QStringLiteral("No password given for the update site");
        FailCheck(failText, false, false);
        return;
    }
    // The prompt may take a while; a quit requested meanwhile ends here without a new check.
    if (m_bQuitCalled)
        return;
    // The credentials go to the network manager under a fixed user name, and the whole check
    // restarts from the manifest.
    m_pNetworkManager->SetCredentials(QUrl(m_sUpdateUrl), kUpdateSiteUser, password);
    CheckForUpdates();
}

void MainDialog::onManifestDownloadComplete()
{
    // The handler reads the current downloader, not the sender; after a drop it is null and the
    // signal is ignored.
    FileDownloader* downloader = m_pCurrentDownloader;
    if (!downloader)
        return;
    // The certificate result counts only when pins are configured; a mismatch fails without
    // diagnosis.
    if (!m_lsDigests.isEmpty() && !downloader->IsSslPeerCertificateOk()) {
        FailCheck(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR_COULD_NOT_VERIFY_IDENTI")), false);
        return;
    }
    // Everything needed is read before DropCurrentDownload schedules the downloader for deletion.
    const QString path = downloader->GetLocalFileUrl();
    const QDateTime remote = downloader->GetRemoteFileLastModificationTime();
    const QByteArray ticket = downloader->GetSessionTicket();
    DropCurrentDownload();

    TApplication& game = m_applications[GameKey];
    const QString timeFile = game.m_folder.absoluteFilePath(UpdateManifest::TimeFileName);
    const QDateTime stored = UpdateManifest::ReadStoredTime(timeFile);
    QLOG_DEBUG() << QStringLiteral("Last Local Modification Time: %1").arg(stored.toString());
    QLOG_DEBUG() << QStringLiteral("Current Remote ModificationTime: %1").arg(remote.toString());

    const UpdateDecision::FreshnessResult freshness =
        UpdateDecision::JudgeManifestTime(remote, stored, m_iOutdatedManifestRetries);
    m_iOutdatedManifestRetries = freshness.iRetries;
    if (freshness.verdict == UpdateDecision::ManifestFreshness::Retry) {
        QLOG_ERROR() << QStringLiteral(
                            "Outdated Manifest file received! Retry to download manifest file in 2 "
                            "seconds! NumRetries: %1 of %2")
                            .arg(m_iOutdatedManifestRetries)
                            .arg(UpdateDecision::MaxStaleManifestRetries);
        UpdateTitleBar();
        // The update check timer is re-armed instead of failing, by default after 2000 ms.
        m_pUpdateCheckTimer->start(g_iStaleManifestRetryMs > 0 ? g_iStaleManifestRetryMs : 2000);
        return;
    }
    if (freshness.verdict == UpdateDecision::ManifestFreshness::GiveUp) {
        UpdateTitleBar();
        FailCheck(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_CDN_DELIVERED_OUTDATED_MANIFES")), false);
        return;
    }
    QString error;
    // The game folder may not exist on a first install; the time file is written into it, and a
    // failed write is only logged.
    QDir().mkpath(game.m_folder.absolutePath());
    if (!UpdateManifest::WriteStoredTime(timeFile, remote, error)) {
        QLOG_WARN() << error;
    }
    SetManifestReceived(remote);

    // With Steam the launcher section of the manifest is skipped and only the game is checked.
    if (!m_bSteam) {
        ManifestApplication launcherPart;
        if (!UpdateManifest::ReadApplication(path, LauncherKey, m_sPlatform, launcherPart, error)) {
            QLOG_ERROR() << error;
            FailCheck(UpdateManifest::ReadFailedStatus, false);
            return;
        }
        // The session ticket from the manifest download is adopted only in this branch.
        m_sessionTicket = ticket;
        TApplication& launcher = m_applications[LauncherKey];
        launcher.m_latestVersion = launcherPart.m_Latest;
        launcher.m_sFullDownloadFile = launcherPart.m_sFullDownloadFile;
        launcher.m_iFullDownloadSize = launcherPart.m_iFullDownloadSize;
        const UpdateDecision::LauncherPlan plan =
            UpdateDecision::PlanLauncherUpdate(launcher.m_currentVersion, launcherPart, false);
        UpdateTitleBar();
        if (!plan.patches.isEmpty()) {
            // The launcher is replaced before the game is looked at.
            HasEnoughDiskSpace();
            const QString version = launcher.m_latestVersion.toShortString(false);
            QLOG_DEBUG() << QStringLiteral("Needed Launcher update: %1").arg(version);
            // The patch files are recorded as pending downloads owned by the launcher, and the
            // check ends at the Update button with the server box usable.
            m_lsPendingDownloads.clear();
            for (const TPatch& patch : plan.patches)
                m_lsPendingDownloads.append(patch.m_sFile);
            m_sPendingDownloadsOwner = LauncherKey;
            m_launcherPatches = plan.patches;
            SetMainText(QStringLiteral("@LAUNCHER_MAINDIALOG_THE_REQUIRED_VERSION_OF_THE_AL"), version);
            SetButtonToUpdate();
            if (m_pComboBoxServer)
                m_pComboBoxServer->setEnabled(true);
            return;
        }
    }

    ManifestApplication gamePart;
    if (!UpdateManifest::ReadGame(path, m_sPlatform, gamePart, error)) {
        QLOG_ERROR() << error;
        UpdateTitleBar();
        FailCheck(UpdateManifest::ReadFailedStatus, false);
        return;
    }
    game.m_latestVersion = gamePart.m_Latest;
    game.m_sFullDownloadFile = gamePart.m_sFullDownloadFile;
    game.m_iFullDownloadSize = gamePart.m_iFullDownloadSize;

    UpdateDecision::CheckInputs inputs;
    inputs.installed = game.m_currentVersion;
    inputs.latest = game.m_latestVersion;
    // HasPatch asks the manifest for a patch from the installed version to the latest one.
    inputs.bPatchExists = gamePart.HasPatch(game.m_currentVersion, game.m_latestVersion);
    inputs.bJustInstalled = m_bJustInstalled;
    inputs.bJustInstalledSetting = QSettings().value(justInstalledKey(m_sServerKey)).toInt() == 1;
    // A repair asked for in this session or left pending in the settings by an earlier run both
    // count.
    inputs.bRepairRequested =
        m_bRepairRequested || QSettings().value(repairPendingKey(m_sServerKey)).toInt() == 1;
    inputs.bReinstall = m_bReinstall;
    const UpdateDecision::CheckPlan plan = UpdateDecision::PlanGameCheck(inputs);
    // The repair request is consumed here; the plan decides whether this run repairs, shows its
    // check, and checks in full.
    m_bRepairRequested = false;
    m_bRepairing = plan.bRepairing;
    m_bVisibleCheck = plan.bVisibleCheck;
    m_bFullCheck = plan.bFullCheck;
    m_bJustInstalled = plan.bJustInstalled;
    SetMainText(QString());

    if (plan.bNeedsUpdate) {
        QLOG_INFO() << QStringLiteral("Game needs update, from %1 to %2")
                           .arg(game.m_currentVersion.toShortString(true),
                                game.m_latestVersion.toShortString(true));
    }
    // Without a patch manifest the table of contents comes next.
    if (!plan.bFetchPatchManifest) {
        if (plan.bNeedsUpdate) {
            QLOG_INFO() << QStringLiteral("No patch exists, downloading full version");
        }
        DownloadLatestToc();
        return;
    }
    QLOG_INFO() << QStringLiteral("Patch exists, downloading patch manifest: %1").arg(plan.sPatchManifestUrl);
    const QString local = Utils::AppendPath(m_downloadFolder.absolutePath(), kPatchManifestFile);
    QFile::remove(local);
    // The versions are copied for the handler so it parses against the versions this check
    // planned.
    const Version from = game.m_currentVersion;
    const Version to = game.m_latestVersion;
    FileDownloader* patchDownloader = StartPipelineDownload(plan.sPatchManifestUrl, local);
    // Without the patch manifest the update still works, only without deltas.
    const auto withoutDeltas = [this](const QString& reason) {
        QLOG_WARN() << QStringLiteral("No deltas for this update: %1").arg(reason);
        // Partial patch data is cleared so the update runs without deltas.
        m_pLatestFiles->Clear();
        DownloadLatestToc();
    };
    connect(patchDownloader, &FileDownloader::downloaded, this, [this, local, from, to, withoutDeltas] {
        DropCurrentDownload();
        QString error;
        if (!m_pLatestFiles->ParsePatchManifest(local, from, to, error))
            withoutDeltas(error);
        else
            DownloadLatestToc();
    });
    // A failed patch manifest never fails the check; the old downloader is dropped by the
    // StartPipelineDownload in DownloadLatestToc.
    connect(patchDownloader, &FileDownloader::error, this, [withoutDeltas](QNetworkReply* reply) {
        withoutDeltas(QString::number(reply ? int(reply->error()) : -1));
    });
    connect(patchDownloader, &FileDownloader::sslError, this, withoutDeltas);
    patchDownloader->Start();
}

void MainDialog::DownloadLatestToc()
{
    const QString local = Utils::AppendPath(m_downloadFolder.absolutePath(), kTocFile);
    QFile::remove(local);
    FileDownloader* downloader =
        StartPipelineDownload(m_applications.value(GameKey).m_latestVersion.GetTocUrl(), local);
    connect(downloader, &FileDownloader::downloaded, this, &MainDialog::onTocDownloadComplete);
    ConnectPipelineFailure(downloader, QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD_LATEST_"),
                           false);
    downloader->Start();
}

void MainDialog::onTocDownloadComplete()
{
    FileDownloader* downloader = m_pCurrentDownloader;
    if (!downloader)
        return;
    const QString path = downloader->GetLocalFileUrl();
    DropCurrentDownload();

    QString error;
    const bool read = m_pLatestFiles->ParseToc(path, error);
    // Only entries with an MD5 hash count, so a table whose entries all lack hashes counts as
    // empty.
    int listed = 0;
    for (const TTocFile& entry : m_pLatestFiles->Files()) {
        if (!entry.m_sLatestMd5Hash.isEmpty())
            ++listed;
    }
    // The clean-up deletes whatever the table misses: a cut or empty table
    // must not reach it.
    if (!read || !m_pLatestFiles->IsReadable() || listed == 0) {
        QLOG_ERROR() << QStringLiteral("The table of contents cannot be used: %1")
                            .arg(read ? QStringLiteral("it lists no file") : error);
        FailCheck(UpdateManifest::ReadFailedStatus, false);
        return;
    }
    StartCheckGameData();
}

void MainDialog::StartCheckGameData()
{
    // A copy of the game record, so its folder and version stay fixed for this set-up.
    const TApplication game = m_applications.value(GameKey);
    const QString gameFolder = game.m_folder.absolutePath();
    if (!QDir().mkpath(gameFolder)) {
        QLOG_ERROR() << QStringLiteral("Cannot create the game folder %1").arg(gameFolder);
        FailCheck(UpdateManifest::ReadFailedStatus, false);
        return;
    }

    // Parented to the dialog; DropFileUpdater discards and deletes it.
    m_pFileUpdater = new FileUpdater();
    m_pFileUpdater->setParent(this);
    m_pFileUpdater->SetGameFolder(gameFolder);
    m_pFileUpdater->Setup(m_pNetworkManager, m_sessionTicket, m_downloadFolder.absolutePath(), m_lsDigests,
                          m_sUpdateUrl);
    connect(m_pFileUpdater, &FileUpdater::checkComplete, this, &MainDialog::onFileCheckComplete);
    connect(m_pFileUpdater, &FileUpdater::complete, this, &MainDialog::onFileUpdateComplete);
    connect(m_pFileUpdater, &FileUpdater::error, this, &MainDialog::onFileUpdateError);
    connect(m_pFileUpdater, &FileUpdater::progress, this,
            [this](qint64 bytes, qint64, qint64) { onFileUpdateProgress(bytes); });
    // A failed patch adds its bytes to the total; for example, a 10240 KiB total plus a 2 MiB
    // patch gives a maximum of 12288 KiB.
    connect(m_pFileUpdater, &FileUpdater::patchFileFailed, this, [this](qint64 bytes) {
        m_iPhaseTotal += bytes;
        m_iProgressMaximum = m_iPhaseTotal / 1024;
    });
    // The speed is recomputed at most about once a second from the bytes in the window. For
    // example, 3000000 bytes over 1500 ms gives 2000000 bytes per second; the window then
    // restarts.
    connect(m_pFileUpdater, &FileUpdater::downloadProgress, this, [this](qint64 bytes) {
        if (m_bCancelRequested)
            return;
        m_iDownloaded += bytes;
        m_iDownloadWindow += bytes;
        const qint64 elapsed = m_downloadClock.elapsed();
        if (elapsed < 1001)
            return;
        const qint64 speed = m_iDownloadWindow * 1000 / qMax<qint64>(elapsed, 10);
        const QString remaining = FileDownloader::GetDownloadSizeString(m_iBytesToDownload - m_iDownloaded);
        m_sDownloadDetail = remaining.isEmpty()
                                ? QString()
                                : Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_DOWNLOADING_REMAINING___"))
                                      .arg(remaining, FileDownloader::GetDownloadSpeedString(speed));
        m_iDownloadWindow = 0;
        m_downloadClock.restart();
    });
    connect(m_pFileUpdater, &FileUpdater::checkProgress, this, [this](const QString&, qint64 bytes) {
        // Negative sizes and reports after a cancel are skipped; the bar moves only during a
        // visible check.
        if (m_bCancelRequested || bytes < 0)
            return;
        m_iPhaseDone += bytes;
        if (m_bVisibleCheck) {
            m_iProgressMaximum = m_iPhaseTotal / 1024;
            m_iProgressValue = m_iPhaseDone / 1024;
            UpdateProgressUI(false, true);
        }
    });

    qint64 checkTotal = 0;
    for (auto it = m_pLatestFiles->Files().cbegin(); it != m_pLatestFiles->Files().cend(); ++it) {
        const FileUpdater::FileInfo info = LatestFiles::MakeFileInfo(it.key(), it.value(), game.m_folder,
                                                                     m_sUpdateUrl, game.m_latestVersion);
        m_pFileUpdater->AddFile(info);
        const QFileInfo installed(FileUpdater::InstalledPath(info.m_sLocalFileUrl));
        // The check's scale is the installed size of each file when it exists, or its listed size
        // otherwise.
        checkTotal += installed.isFile() ? installed.size() : it.value().m_iFileSize;
    }

    QSet<QString> listing;
    Utils::GetFilesAndFoldersList(game.m_folder, listing);
    // Each deletion is logged where it happens.
    UpdateDecision::DeleteOutdated(gameFolder, UpdateDecision::CleanupSet(listing, *m_pLatestFiles));

    // The counters are reset after the files are added, just before the check starts.
    m_iPhaseTotal = checkTotal;
    m_iPhaseDone = 0;
    m_iDownloaded = 0;
    m_iDownloadWindow = 0;
    m_iUpdateDuration = 0;
    m_downloadClock.start();
    // A visible check of a fresh install locks the play button and server box; other visible
    // checks offer Cancel. A quick check only raises its flag.
    if (m_bVisibleCheck) {
        if (m_bJustInstalled) {
            m_bIdle = false;
            m_pPlayButton->setEnabled(false);
            m_pComboBoxServer->setEnabled(false);
            UpdatePlayButtonFontSize();
        } else {
            SetButtonToCancel();
        }
        ClearAllProgressLabels();
    } else {
        m_bQuickCheckRunning = true;
    }
    SetProgressFields(QStringLiteral("@LAUNCHER_MAINDIALOG_CHECKING_GAME_DATA_INTEGRITY"), QString(),
                      QString(), checkTotal / 1024, 0);
    if (m_bVisibleCheck)
        UpdateProgressUI(true, true);
    m_pProgressTimer->start(500);
    // m_bFullCheck from the plan chooses between a full check and a quick one.
    m_pFileUpdater->StartCheck(m_bFullCheck);
}

void MainDialog::onFileCheckComplete(qint64 bytesToUpdate, qint64 bytesToDownload)
{
    m_iPhaseTotal = bytesToUpdate;
    m_iPhaseDone = 0;
    m_iBytesToDownload = bytesToDownload;
    m_bVisibleCheck = false;
    // Nothing to update: the full-check markers are cleared and the run finishes. As
    // m_bUpdateRunning is still false, onFileUpdateComplete skips the permissions and the version
    // file rename.
    if (bytesToUpdate < 1) {
        EndFullCheckMarkers();
        onFileUpdateComplete();
        return;
    }
    m_bQuickCheckRunning = false;
    m_bQuickCheckFoundWork = true;

    const TApplication game = m_applications.value(GameKey);
    // Both the game volume and the download volume must hold what the update needs.
    const UpdateDecision::SpaceShortage shortage = UpdateDecision::CheckUpdateSpace(
        bytesToUpdate, bytesToDownload, UpdateDecision::VolumeOf(game.m_folder.absolutePath()),
        UpdateDecision::VolumeOf(m_downloadFolder.absolutePath()));
    if (shortage != UpdateDecision::SpaceShortage::None) {
        QLOG_WARN() << QStringLiteral("Not enough free space on disc to download patch.");
        FailCheck(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_NOT_ENOUGH_FREE_SPACE_ON_DISC_")), false);
        return;
    }
    // A running game stops the update before any file is touched.
    if (IsGameRunning()) {
        FailCheck(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_2_TESSARY_ONLINE_IS_CURRENTLY_RU")), false);
        return;
    }

    SetButtonToCancel();
    ClearAllProgressLabels();
    // A reinstall title wins over a repair title; the repairing flag is consumed here.
    const QString title = m_bReinstall   ? QStringLiteral("@LAUNCHER_MAINDIALOG_REINSTALL_VERSION")
                          : m_bRepairing ? QStringLiteral("@LAUNCHER_MAINDIALOG_REPAIRING_VERSION")
                                         : QString();
    m_bRepairing = false;
    SetProgressFields(title, QString(), QString(), bytesToUpdate / 1024, 0);
    UpdateProgressUI(true, true);
    QLOG_INFO() << QStringLiteral("Update of files needed, bytesToDownload: %1, bytestoupdate: %2")
                       .arg(bytesToDownload)
                       .arg(bytesToUpdate);
    // This flag tells onFileUpdateComplete to finish an update instead of a check.
    m_bUpdateRunning = true;
    m_updateClock.start();
    m_downloadClock.restart();
    m_pProgressTimer->start(500);
    m_pFileUpdater->StartUpdate();
}

void MainDialog::onFileUpdateProgress(qint64 bytes)
{
    if (m_bCancelRequested)
        return;
    // Progress is capped at the total: with 5000 bytes in total and 4800 done, a report of 400
    // gives 5000, shown as 4 KiB.
    m_iPhaseDone = qMin(m_iPhaseDone + bytes, m_iPhaseTotal);
    m_iProgressMaximum = m_iPhaseTotal / 1024;
    m_iProgressValue = m_iPhaseDone / 1024;
    UpdateProgressUI(false, true);
}

void MainDialog::onFileUpdateComplete()
{
    // The flag is read before it is cleared so the finishing steps run only after a real update.
    const bool updated = m_bUpdateRunning;
    m_bUpdateRunning = false;
    if (m_pProgressTimer)
        m_pProgressTimer->stop();
    DropFileUpdater();
    if (updated) {
        EndFullCheckMarkers();
        m_iUpdateDuration = m_updateClock.elapsed();
        // Everyone may read and run the game's files (its executables come
        // out of the archives without their modes).
        Utils::AddPermissionsRecursively(m_applications.value(GameKey).m_folder, 0555);
        // The new version file was unpacked beside the old one; only a
        // complete update may claim the new version.
        const QString fresh = VersionFilePath(true);
        if (QFileInfo(fresh).isFile()) {
            QString error;
            // A failed rename fails the check with its error, leaving the old version file in
            // place.
            if (!Utils::RenameOver(fresh, VersionFilePath(false), error)) {
                QLOG_ERROR() << error;
                FailCheck(error, false);
                return;
            }
        }
    }
    // After a failure or a time-out since the last full check, one more
    // check: in full, and shown, when the player had to press Retry.
    const bool timedOut = m_pNetworkManager && m_pNetworkManager->m_bTimeoutOccurred;
    // A retry after a failure turns into a repair request for the extra check; the timeout flag is
    // reset so it causes only one.
    if (m_bRetryAfterFailure || timedOut) {
        if (m_pNetworkManager)
            m_pNetworkManager->ResetTimeoutFlag();
        m_bRepairRequested = m_bRetryAfterFailure;
        m_bRetryAfterFailure = false;
        m_bReinstall = false;
        m_bCleanTempAtNextCheck = true;
        CheckForUpdates();
        return;
    }
    SetGameUptodate();
}

void MainDialog::onFileUpdateError(const QString& message)
{
    QLOG_ERROR() << QStringLiteral("Update failed: %1").arg(message);
    FailCheck(message, true);
}

void MainDialog::SetGameUptodate()
{
    TApplication& game = m_applications[GameKey];
    // With updates switched off the installed version is kept, because no latest version was read.
    if (!m_bNoUpdate)
        game.m_currentVersion = game.m_latestVersion;
    UpdateTitleBar();
    if (m_pProgressTimer)
        m_pProgressTimer->stop();
    SetMainText(QString());
    // The duration is logged, shown to the player only after a reinstall, and then reset.
    if (m_iUpdateDuration > 0) {
        const QString took = QStringLiteral("Update took: %1").arg(Utils::GetTimeString(m_iUpdateDuration));
        QLOG_DEBUG() << took;
        if (m_bReinstall)
            SetMainText(took);
    }
    m_iUpdateDuration = 0;
    m_bReinstall = false;
    m_bQuickCheckRunning = false;
    m_bQuickCheckFoundWork = false;
    SetButtonToPlay();
    ContinueAutoCheckForUpdates();
}

void MainDialog::EndFullCheckMarkers()
{
    // Cleared only once the check found nothing to do or its update ended:
    // a launcher killed before that checks in full again at its next start.
    if (m_bJustInstalled) {
        QSettings settings;
        settings.setValue(justInstalledKey(m_sServerKey), 0);
        settings.sync();
        m_bJustInstalled = false;
    }
    // A stored zero would still count as present, so the key is removed.
    if (QSettings().contains(repairPendingKey(m_sServerKey)))
        storeSetting(repairPendingKey(m_sServerKey), 0);
}

void MainDialog::Reinstall()
{
    // Only an idle dialog reinstalls.
    if (!m_bIdle || m_bQuitCalled)
        return;
    const QString folder = m_applications.value(GameKey).m_folder.absolutePath();
    QLOG_DEBUG() << QStringLiteral("Game InstallFolder: \t%1").arg(folder);
    // The routine check must not read the folder while it goes.
    AbandonWork();
    StopAutoCheckForUpdates();
    // The repair marker is stored before the deletion. If the folder cannot be deleted, the marker
    // stays and automatic checks resume.
    storeSetting(repairPendingKey(m_sServerKey), 1);
    if (!Utils::rmDir(folder)) {
        QLOG_ERROR() << QStringLiteral("The game folder %1 could not be deleted").arg(folder);
        ContinueAutoCheckForUpdates();
        return;
    }
    m_bCleanTempAtNextCheck = true;
    m_bReinstall = true;
    // The dialog stays busy, with play and server box disabled, until the check that rebuilds the
    // folder ends.
    m_bIdle = false;
    if (m_pPlayButton)
        m_pPlayButton->setEnabled(false);
    if (m_pComboBoxServer)
        m_pComboBoxServer->setEnabled(false);
    UpdatePlayButtonFontSize();
    CheckForUpdates();
}

void MainDialog::onMenuItemRepair()
{
    if (!m_bIdle || m_bQuitCalled)
        return;
    // A running game blocks a repair before any state changes.
    if (IsGameRunning()) {
        OnCritical(this, Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR")),
                   Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_TESSARY_ONLINE_IS_CURRENTLY_RU")));
        return;
    }
    m_bCleanTempAtNextCheck = true;
    m_bRepairRequested = true;
    // The marker makes a killed launcher repair again at its next start; EndFullCheckMarkers
    // removes it.
    storeSetting(repairPendingKey(m_sServerKey), 1);
    AbandonWork();
    SetButtonToCancel();
    CheckForUpdates();
}

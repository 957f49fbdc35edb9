// The launcher's own update: the installer (or the chain of launcher patches)
// is downloaded into the temporary folder, checked against the manifest's
// sizes and handed to the system to open; then the launcher quits so the
// installer can replace it.

#include "MainDialog.h"

#include "log/QsLog.h"
#include "net/FileDownloader.h"
#include "update/ServerStatus.h"
#include "update/TempFolder.h"
#include "util/SafePath.h"
#include "util/Utils.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_MACOS
#include <QProcess>
#endif

namespace {

// This is the subfolder of the temporary folder that holds the downloaded launcher files.
const QString kInstallerFolder = QStringLiteral("installer");

// A single opener is kept for the whole process. It is empty until SetInstallerOpener fills it,
// and RunInstaller uses openWithSystem while it is empty.
MainDialog::InstallerOpener& installerOpener()
{
    static MainDialog::InstallerOpener opener;
    return opener;
}

// On macOS, success means open exited normally with code 0 within 30 s. After a timeout the
// process is killed, given 1 s to finish, and the call counts as failed. Elsewhere the result is
// QDesktopServices::openUrl on the file's local URL.
bool openWithSystem(const QString& path)
{
#ifdef Q_OS_MACOS
    // "open" hands the file to its default application and returns at once.
    QProcess open;
    open.start(QStringLiteral("/usr/bin/open"), {path});
    if (!open.waitForFinished(30000)) {
        open.kill();
        open.waitForFinished(1000);
        return false;
    }
    return open.exitStatus() == QProcess::NormalExit && open.exitCode() == 0;
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

} // namespace

// An empty function puts RunInstaller back on openWithSystem.
void MainDialog::SetInstallerOpener(InstallerOpener opener)
{
    installerOpener() = std::move(opener);
}

bool MainDialog::DownloadNewLauncher()
{
    const TApplication launcher = m_applications.value(LauncherKey);
    QStringList planned;
    for (const TPatch& patch : m_launcherPatches)
        planned.append(patch.m_sFile);
    // If the plan is the single file that equals the full download file, the run counts as the
    // full installer. A chain such as "a.patch", "b.patch" counts as patches.
    const bool full = planned.size() == 1 && planned.first() == launcher.m_sFullDownloadFile;
    // An empty plan also takes the full-installer branch, which covers the whole step from the
    // current to the latest version.
    if (!planned.isEmpty() && planned == m_lsPendingDownloads) {
        StartLauncherDownloads(m_launcherPatches, full);
    } else {
        // What the button offered is not what the check planned: only the
        // full installer can be trusted to reach the latest version.
        QLOG_WARN() << QStringLiteral("The launcher's download list does not match its plan");
        TPatch whole;
        whole.from = launcher.m_currentVersion;
        whole.to = launcher.m_latestVersion;
        whole.m_sFile = launcher.m_sFullDownloadFile;
        whole.m_iFileSize = launcher.m_iFullDownloadSize;
        StartLauncherDownloads({whole}, true);
    }
    // The result is true only while a downloader is running; a failed start has already gone
    // through FailLauncherDownload.
    return m_pCurrentDownloader != nullptr;
}

bool MainDialog::StartLauncherDownloads(const QList<TPatch>& steps, bool fullInstaller)
{
    DropCurrentDownload();
    m_installerSteps = steps;
    m_iInstallerStep = 0;
    m_bInstallerIsFull = fullInstaller;
    m_lsInstallerFiles.clear();
    m_iInstallerTotal = 0;
    m_iInstallerDone = 0;
    // The total is the manifest sizes added up, for example 3145728 + 2097152 = 5242880 bytes.
    for (const TPatch& step : steps)
        m_iInstallerTotal += step.m_iFileSize;

    // An empty list or an unnamed first file fails at once, without the fallback to the full
    // installer.
    if (steps.isEmpty() || steps.first().m_sFile.isEmpty()) {
        FailLauncherDownload(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR_WRONG_PATCH_LISTPLEAS")), false,
                             false);
        return false;
    }

    // Emptied on every start: a Retry must not hand over what an earlier,
    // failed attempt left behind.
    const QString temporary = TemporaryFolderPath();
    QDir folder;
    if (temporary.isEmpty() ||
        !Utils::MakeCleanTempFolder(m_pTempFolder->Folder(), kInstallerFolder, folder, true)) {
        const QString text = Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_COULD_NOT_CREATE_TEMP_FOLDER_"))
                                 .arg(kInstallerFolder, temporary);
        OnCritical(this, Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR")), text);
        FailLauncherDownload(text, false, false);
        return false;
    }
    m_installerFolder = folder;

    bool ready = false;
    const qint64 free = Utils::GetFreeDiscSpace(folder.absolutePath(), ready);
    // The space check applies only when the free space could be read; otherwise the download goes
    // ahead.
    if (ready && free < m_iInstallerTotal) {
        QLOG_WARN() << QStringLiteral("Not enough free space on disc to download patch.");
        const QString text = Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_NOT_ENOUGH_FREE_SPACE_ON_DISC_"));
        OnCritical(this, Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR")), text);
        FailLauncherDownload(text, false, false);
        return false;
    }

    const QString version = m_applications.value(LauncherKey).m_latestVersion.toShortString(false);
    QLOG_INFO() << QStringLiteral("Downloading launcher %1: %2 file(s), %3 bytes")
                       .arg(version)
                       .arg(steps.size())
                       .arg(m_iInstallerTotal);
    ClearAllProgressLabels();
    // The bar counts KiB: 5242880 bytes gives a maximum of 5120.
    SetProgressFields(QStringLiteral("Downloading new launcher %1").arg(version), QString(), QString(),
                      m_iInstallerTotal / 1024, 0);
    UpdateProgressUI(true, true);
    // The 500 ms timer is stopped by AbandonWork or after the last step arrives.
    if (m_pProgressTimer)
        m_pProgressTimer->start(500);
    StartNextInstallerDownload();
    return m_pCurrentDownloader != nullptr;
}

void MainDialog::StartNextInstallerDownload()
{
    // m_iInstallerStep indexes m_installerSteps. StartLauncherDownloads has already checked that
    // the list is not empty.
    const TPatch step = m_installerSteps.at(m_iInstallerStep);
    const QString local = SafePath::Join(m_installerFolder.absolutePath(), step.m_sFile);
    // An empty path from SafePath::Join, or a folder that cannot be made, ends the run before
    // anything is downloaded.
    if (local.isEmpty() || !QDir().mkpath(QFileInfo(local).absolutePath())) {
        QLOG_ERROR() << QStringLiteral("The launcher download %1 has no place in %2")
                            .arg(step.m_sFile, m_installerFolder.absolutePath());
        FailLauncherDownload(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR_WRONG_PATCH_LISTPLEAS")), false);
        return;
    }
    // Paths are recorded in step order, which is the order RunInstaller opens them.
    m_lsInstallerFiles.append(local);
    FileDownloader* downloader = StartPipelineDownload(step.m_sFile, local);
    // The size is passed on only when the manifest gives a positive one.
    if (step.m_iFileSize > 0)
        downloader->SetSizeToDownload(step.m_iFileSize);
    connect(downloader, &FileDownloader::downloaded, this, &MainDialog::onInstallerDownloadComplete);
    connect(downloader, &FileDownloader::error, this, &MainDialog::onInstallerDownloadError);
    connect(downloader, &FileDownloader::sslError, this, &MainDialog::onInstallerDownloadSslError);
    connect(downloader, &FileDownloader::progress, this, &MainDialog::onInstallerDownloadProgress);
    downloader->Start();
}

void MainDialog::onInstallerDownloadProgress(qint64 bytesReceived, qint64, qint64)
{
    if (!m_pCurrentDownloader)
        return;
    // bytesReceived counts only the current file, so the bytes of finished steps are added first
    // and the sum is kept within 0 and the total. For example, a 5 MiB total with 3 MiB done and 1
    // MiB received shows 1.0 MB left.
    const qint64 done = qBound<qint64>(0, m_iInstallerDone + bytesReceived, m_iInstallerTotal);
    const float remaining = float(m_iInstallerTotal) / 1048576.0f - float(done) / 1048576.0f;
    m_sDownloadDetail = Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_DOWNLOADING__MB__"))
                            .arg(double(remaining), 3, 'f', 1)
                            .arg(m_pCurrentDownloader->GetDownloadSpeed());
    m_iProgressMaximum = m_iInstallerTotal / 1024;
    m_iProgressValue = done / 1024;
    UpdateProgressUI(true, true);
}

void MainDialog::onInstallerDownloadComplete(FileDownloader* downloader)
{
    // Signals from a downloader that is no longer current are ignored.
    if (!downloader || downloader != m_pCurrentDownloader)
        return;
    // When digests are listed, the server's certificate must also have checked out.
    if (!m_lsDigests.isEmpty() && !downloader->IsSslPeerCertificateOk()) {
        FailLauncherDownload(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR_COULD_NOT_VERIFY_IDENTI")), false);
        return;
    }
    const TPatch step = m_installerSteps.at(m_iInstallerStep);
    const QString local = downloader->GetLocalFileUrl();
    const qint64 size = QFileInfo(local).size();
    // The file must hold exactly the manifest's byte count, so a manifest size of 0 passes only an
    // empty file.
    if (size != step.m_iFileSize) {
        QLOG_ERROR() << QStringLiteral("The launcher download %1 holds %2 bytes, the manifest says %3")
                            .arg(step.m_sFile)
                            .arg(size)
                            .arg(step.m_iFileSize);
        FailLauncherDownload(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR_DOWNLOADING_NEW_TESSARY_")),
                             false);
        return;
    }
    DropCurrentDownload();
    // The finished step's manifest size is added to the done count, and the next step begins, or
    // the run ends after the last one.
    m_iInstallerDone += step.m_iFileSize;
    ++m_iInstallerStep;
    if (m_iInstallerStep < m_installerSteps.size()) {
        StartNextInstallerDownload();
        return;
    }
    // Every step arrived with its size: only now may anything be opened.
    if (m_pProgressTimer)
        m_pProgressTimer->stop();
    // The bar is filled to its maximum before anything is opened.
    m_iProgressValue = m_iProgressMaximum;
    UpdateProgressUI(true, true);
    RunInstaller(m_lsInstallerFiles);
}

void MainDialog::onInstallerDownloadError(QNetworkReply* reply)
{
    QLOG_ERROR() << QStringLiteral("The launcher download failed: %1")
                        .arg(reply ? reply->errorString() : QStringLiteral("no reply"));
    // Only network errors ask FailCheck to diagnose.
    FailLauncherDownload(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR_DOWNLOADING_NEW_TESSARY_")), true);
}

void MainDialog::onInstallerDownloadSslError(const QString& message)
{
    QLOG_ERROR() << QStringLiteral("The launcher download failed: %1").arg(message);
    FailLauncherDownload(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_SSL_ERROR_")).arg(message), false);
}

void MainDialog::FailLauncherDownload(const QString& text, bool diagnose, bool allowFallback)
{
    const TApplication launcher = m_applications.value(LauncherKey);
    // Only a patch chain falls back, and only when a full file is known. The fallback run is
    // marked full, so a second failure cannot fall back again.
    if (allowFallback && !m_bInstallerIsFull && !launcher.m_sFullDownloadFile.isEmpty()) {
        QLOG_WARN() << QStringLiteral("The launcher's patches could not be fetched; downloading the full "
                                      "installer %1 instead")
                           .arg(launcher.m_sFullDownloadFile);
        TPatch whole;
        whole.from = launcher.m_currentVersion;
        whole.to = launcher.m_latestVersion;
        whole.m_sFile = launcher.m_sFullDownloadFile;
        whole.m_iFileSize = launcher.m_iFullDownloadSize;
        StartLauncherDownloads({whole}, true);
        return;
    }
    // Retry then runs a whole check, which offers the update anew; so does
    // the automatic check in the meantime.
    m_lsPendingDownloads.clear();
    m_sPendingDownloadsOwner.clear();
    m_installerSteps.clear();
    // The press stopped the status poll for the download; the launcher stays,
    // so the status line goes on.
    if (m_pServerStatusTimer && !m_pServerStatusTimer->isActive() && !m_bQuitCalled)
        m_pServerStatusTimer->start(ServerStatus::NextPollInterval());
    FailCheck(text, diagnose);
}

// Settings are saved before anything is opened, because success ends in Quit.
void MainDialog::RunInstaller(const QStringList& paths)
{
    SaveMainDialogSettings();
    // Whatever came out of the download may be read and run by everyone.
    Utils::AddPermissionsRecursively(m_installerFolder, 0555);
    const InstallerOpener& opener = installerOpener() ? installerOpener() : InstallerOpener(openWithSystem);
    // The files are opened in download order. The first one that fails stops the loop, shows an
    // error and fails the run without a fallback.
    for (const QString& path : paths) {
        QLOG_INFO() << QStringLiteral("Opening the launcher installer %1").arg(path);
        if (!opener(path)) {
            QLOG_ERROR() << QStringLiteral("Nothing opened the launcher installer %1").arg(path);
            const QString text =
                Tr(QStringLiteral("The new launcher was downloaded to %1, but it could not be opened."))
                    .arg(path);
            OnCritical(this, Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR")), text);
            FailLauncherDownload(text, false, false);
            return;
        }
    }
    // The installer stays where it is: no clean-up of the temporary folder.
    Quit(0, false);
}

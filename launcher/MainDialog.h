#pragma once

#include "launcher/LauncherLogic.h"
#include "launcher/ServerCatalogue.h"
#include "launcher/widgets/LauncherFonts.h"
#include "update/UpdateManifest.h"
#include "update/Version.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace ServerStatus {
enum class State;
}

class Diagnostics;
class FileDownloader;
class FileUpdater;
class LatestFiles;
class NetworkManager;
class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class ServerStatusProber;
class TempFolder;
class QFrame;
class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTranslator;
class QWebEnginePage;
class Settings;
class TessaryButton;
class TessaryComboBox;
class TessaryWebView;
class UnityPlayerPrefs;

// The launcher's one window and the controller of everything it does.
//
// The window is a humble one: which button state follows which event, which
// language, which size fits the screen and which links may leave the launcher
// are decided in LauncherLogic and ServerCatalogue; this class wires widgets,
// timers and the news page to those answers. Its members are spread over
// files by concern: MainDialog.cpp (construction, start-up, quitting),
// MainDialogForm.cpp (the widgets), MainDialogFlow.cpp (action button,
// cancel, progress), MainDialogServers.cpp (catalogue and settings),
// MainDialogChrome.cpp (fonts, links, clock, title, dragging, fitting, keys),
// MainDialogGame.cpp (Play: the game's command line and start),
// MainDialogNews.cpp (the news view) and MainDialogLanguage.cpp.
class MainDialog : public QDialog
{
    Q_OBJECT
public:
    // What the launcher knows of one application it manages: the game
    // ("tessaryonline") or the launcher itself ("installer").
    struct TApplication
    {
        Version m_currentVersion;
        Version m_latestVersion;
        QString m_sFullDownloadFile;
        qint64 m_iFullDownloadSize = 0;
        QDir m_folder;
        QString m_sExecutable; // relative to m_folder
        QString m_sExtra;
        bool m_bIsGame = false;
    };

    MainDialog(bool steam, const QString& gameServer, bool localTemp, bool noUpdate,
               QWidget* parent = nullptr);
    ~MainDialog() override;

    static MainDialog* Instance;
    static bool bDeveloperMode;

    static const QString GameKey;     // "tessaryonline"
    static const QString LauncherKey; // "installer"

    // ---- Seams for tests -------------------------------------------------
    // How Quit() ends the process; the C library's exit() unless replaced. A
    // replacement that returns leaves the window alive, marked as quit.
    using ExitFunction = std::function<void(int exitCode)>;
    static void SetExitFunction(ExitFunction function);
    // Whether another launcher runs; by default another process of this
    // executable (ProcessList::IsOtherInstanceOf).
    static void SetOtherLauncherCheck(std::function<bool()> check);
    // The primary screen's available height, which the window fits itself to.
    static void SetAvailableHeightSource(std::function<int()> source);
    // Delays of the automatic update check: after a completed check (a random
    // 3137-5137 ms) and after a stale manifest (2000 ms). Tests shorten them;
    // 0 restores the default.
    static void SetCheckDelays(int recheckMs, int staleManifestRetryMs);
    // Asks the player for the update site's password: true, with `password`
    // set, when the player confirmed. By default a dialog whose field hides
    // what is typed; while message boxes are intercepted it only reports the
    // box and declines.
    using PasswordPrompt = std::function<bool(QWidget* parent, QString& password)>;
    static void SetPasswordPrompt(PasswordPrompt prompt);
    // Hands a downloaded launcher installer to the system to open: true when
    // the system took it. By default the desktop's handler for the file (on
    // macOS the "open" tool); an empty function restores that.
    using InstallerOpener = std::function<bool(const QString& path)>;
    static void SetInstallerOpener(InstallerOpener opener);

    // ---- Start-up and quitting (MainDialog.cpp) ----------------------------
    void DoStartAction();
    // False when another launcher runs; Quit(0) has then been called.
    bool CheckRunningLauncher();
    static bool IsProcessRunning(const QString& executablePath);
    bool IsGameRunning();
    // Saves the settings and ends the process with `exitCode`; does not
    // return (unless a test replaced the exit function).
    void Quit(int exitCode, bool cleanTemp);
    bool HasQuit() const { return m_bQuitCalled; }
    int QuitExitCode() const { return m_iQuitExitCode; }

    bool IsSteam() const { return m_bSteam; }
    QString GameServer() const { return m_sGameServer; }
    bool IsLocalTemp() const { return m_bLocalTemp; }
    bool IsNoUpdate() const { return m_bNoUpdate; }

    // ---- Action button and progress (MainDialogFlow.cpp) --------------------
    void SetButtonToCancel();
    void SetButtonToPlay();
    void SetButtonToUpdate();
    void SetButtonToRetry();
    LauncherLogic::ButtonState CurrentButtonState() const { return m_buttonState; }
    bool IsIdle() const { return m_bIdle; }
    bool IsRetryPending() const { return m_bRetryPending; }
    bool IsRetryAfterFailure() const { return m_bRetryAfterFailure; }
    int PressCount() const { return m_iPressCount; }

    // `text` may be a translation key, with %1 standing for `argument`; the
    // line is translated again on every language switch.
    void SetMainText(const QString& text, const QString& argument = QString());
    void SetProgressText(const QString& text);
    void ClearAllProgressLabels();
    // The update pipeline's progress: a title (may be a translation key),
    // the download and patch details, and the bar's maximum and value in KB.
    void SetProgressFields(const QString& title, const QString& downloadDetail, const QString& patchDetail,
                           qint64 maximum, qint64 value);
    bool CleanupCurrentDownload();
    void StopAutoCheckForUpdates();

    // The update check (MainDialogUpdate.cpp) and the status poll
    // (MainDialogStatus.cpp); both re-arm their own timers.
    void CheckForUpdates();
    void CheckServerStatus();
    bool HasEnoughDiskSpace();
    bool SetupTemporaryFolder();
    // The temporary folder all downloads go to; empty before it is set up.
    QString TemporaryFolderPath() const;
    // Re-arms the automatic update check a few seconds from now, unless an
    // update runs.
    void ContinueAutoCheckForUpdates();
    // The game is current: Play, and the next automatic check armed.
    void SetGameUptodate();
    // Deletes the game folder and installs the game again; only while idle.
    void Reinstall();

    // ---- Game start (MainDialogGame.cpp) ------------------------------------
    // Starts the game with its command line and quits; when it cannot be
    // started the player is told and Play is offered again.
    void StartGame();
    // The game's arguments from its preference store, the launcher settings
    // and the screen; mends a stored light count of 0 on the way.
    QStringList GetGameCommandLine();

    // ---- Servers and settings (MainDialogServers.cpp) ----------------------
    void LoadSettings();
    void SetServer(const QString& key);
    void FillServerOptions();
    void SaveMainDialogSettings();
    void SaveSettings(int languageIndex, bool cleanTempOnClose, int graphicsApi, bool alternativeRouting);
    void UpdateUiDependendOnClientVersion();
    QString CurrentServerKey() const { return m_sServerKey; }
    // The update check calls this when the server's manifest arrived; from
    // then on a server switch has to wait until the launcher is idle.
    void SetManifestReceived(const QDateTime& manifestTime);
    TApplication Application(const QString& key) const { return m_applications.value(key); }

    // ---- Chrome (MainDialogChrome.cpp) ------------------------------------
    void CreateMenus();
    void UpdateTitleBar();
    bool OpenUrlinExternalBrowser(const QUrl& url);
    bool IsInExternalBrowserOpenCooldown();
    void UpdatePlayButtonFontSize();
    static void MatchFontToButtonSize(QPushButton* button, const QFont& font, const QFont& smallerFont);
    const LauncherFonts& Fonts() const { return m_fonts; }
    bool IsOnSteamDeck() const { return false; }
    bool IsInBigPictureMode() const { return false; }
    void OnSettingsWindowClosed() {}
    // The settings dialog, created with the menus.
    Settings* SettingsDialog() const { return m_pSettings; }

    // The styled boxes; each goes through MessageBoxes, so tests answer them.
    void OnInformation(QWidget* parent, const QString& title, const QString& text);
    // True when the player answered "Yes".
    bool OnQuestion(QWidget* parent, const QString& title, const QString& text);
    void OnCritical(QWidget* parent, const QString& title, const QString& text);

    // ---- News view (MainDialogNews.cpp) ------------------------------------
    void UpdateWebView();
    QUrl NewsPageUrl() const;

    // ---- Language (MainDialogLanguage.cpp) ---------------------------------
    void SwitchLanguage(const QString& shortCode);
    QString Language() const { return m_sLanguage; }
    static QStringList GetNativeLanguageNames();
    // `key` translated in the window's context; a key without translation
    // stays as it is.
    static QString Tr(const QString& key);

public slots:
    void onStartupTimeout();
    void on_playButton_clicked();
    void onCancelUpdate();
    void onCancelDownload();
    void UpdateProgressUI(bool updateText = true, bool updateBar = false);
    void onServerSelected(int index);
    void onExitButton();
    void onMinimizeButton();
    void onClockTimeout();
    void onWebpageLoaded(bool success);
    void onReloadWebsite();
    void onLinkHovered(const QString& link);
    void onLinkClicked();
    void onAuthenticationRequired(const QUrl& requestUrl, QAuthenticator* authenticator);
    void onMenuItemWebsite();
    void onMenuItemShop();
    void onMenuItemForum();
    void onAccountButton();
    void onSupportButton();
    void onSettingsButton();
    void onMenuItemOpenGameFolder();
    void onMenuItemGameLogsFolder();
    void onMenuItemLauncherLogsFolder();
    // Checks every file in full and mends what differs; only while idle.
    void onMenuItemRepair();
    void onButtonPressed();
    void onButtonReleased();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    // Escape and the window manager's close both end the launcher properly.
    void reject() override;

private:
    void BuildForm();
    void LayoutBars();
    void CreateNewsPage();
    void CentreOnScreen();
    void ApplyButtonState(LauncherLogic::ButtonState state);
    void AbandonWork();
    void ShowPage(int page);
    void ShowMainText();
    bool LoadTranslator(const QString& shortCode);
    void RetranslateUi();
    void OpenLink(LauncherLogic::Link link);
    static int AvailableScreenHeight();

    // The update pipeline (MainDialogUpdate.cpp).
    FileDownloader* StartPipelineDownload(const QString& relativeUrl, const QString& localPath);
    void DropCurrentDownload();
    void onManifestDownloadComplete();
    void DownloadLatestToc();
    void onTocDownloadComplete();
    // Ends the check with `text` as status, Retry and the next automatic
    // check armed; `diagnose` first gathers a network report for the log.
    // `recheck` false leaves the automatic check off (the player declined
    // something it would ask again).
    void FailCheck(const QString& text, bool diagnose, bool recheck = true);
    // The update site answered "authentication required" while fetching
    // `what`: ask for the password and check again with it.
    void AskForPassword(const QString& failText);
    // The end of a failed manifest or table download: the status `textKey`
    // (with the URL and error code), the password question for a site that
    // asks for one, or the network report first when `diagnose`.
    void ConnectPipelineFailure(FileDownloader* downloader, const QString& textKey, bool diagnose);
    // Disk check and temporary folder when there is none yet (a Retry after
    // "Not enough space!"); false leaves Retry showing.
    bool PrepareTemporaryFolder();
    void StartCheckGameData();
    void onFileCheckComplete(qint64 bytesToUpdate, qint64 bytesToDownload);
    void onFileUpdateProgress(qint64 bytes);
    void onFileUpdateComplete();
    void onFileUpdateError(const QString& message);
    // The fresh install's and the player's repair request are done.
    void EndFullCheckMarkers();
    void DropFileUpdater();
    QString VersionFilePath(bool temporary) const;
    // The launcher's own update (MainDialogSelfUpdate.cpp). True while the
    // installer's download runs; false when it ended at once (Retry shows).
    bool DownloadNewLauncher();
    bool StartLauncherDownloads(const QList<TPatch>& steps, bool fullInstaller);
    void StartNextInstallerDownload();
    void onInstallerDownloadComplete(FileDownloader* downloader);
    void onInstallerDownloadError(QNetworkReply* reply);
    void onInstallerDownloadSslError(const QString& message);
    void onInstallerDownloadProgress(qint64 bytesReceived, qint64 bytesTotal, qint64 bytesPerSecond);
    // A patch chain falls back to the full installer; the full installer's
    // failure ends at Retry with the automatic check armed again.
    void FailLauncherDownload(const QString& text, bool diagnose, bool allowFallback = true);
    // Opens every downloaded file in order and quits; stays at Retry when the
    // system opens nothing.
    void RunInstaller(const QStringList& paths);
    // The server status line (MainDialogStatus.cpp).
    void onServerStatusFinished(ServerStatus::State state);
    void ShowServerStatus();

    // Command line.
    bool m_bSteam = false;
    QString m_sGameServer;
    bool m_bLocalTemp = false;
    bool m_bNoUpdate = false;

    // Flow.
    LauncherLogic::ButtonState m_buttonState = LauncherLogic::ButtonState::Cancel;
    bool m_bButtonStateLogged = false;
    bool m_bIdle = false;
    bool m_bRetryPending = false;
    bool m_bRetryAfterFailure = false;
    int m_iPressCount = 0;
    QString m_sButtonTextKey = QStringLiteral("PLAY");
    bool m_bFirstPageLoad = true;
    bool m_bCleanTempAtNextCheck = true;
    bool m_bManifestReceived = false;
    bool m_bQuickCheckRunning = false;
    bool m_bQuickCheckFoundWork = false;
    QStringList m_lsPendingDownloads;
    QString m_sPendingDownloadsOwner;
    // The launcher's steps as the last check planned them, with their sizes.
    QList<TPatch> m_launcherPatches;
    // The installer download under way: its steps, the next one to fetch, the
    // files that arrived and the bytes of the steps already finished.
    QList<TPatch> m_installerSteps;
    int m_iInstallerStep = 0;
    bool m_bInstallerIsFull = false;
    QStringList m_lsInstallerFiles;
    QDir m_installerFolder;
    qint64 m_iInstallerTotal = 0;
    qint64 m_iInstallerDone = 0;
    QString m_sMainText; // kept untranslated, so it follows language switches
    QString m_sMainTextArgument;
    QString m_sProgressTitle;
    QString m_sDownloadDetail;
    QString m_sPatchDetail;
    qint64 m_iProgressMaximum = 0;
    qint64 m_iProgressValue = 0;
    bool m_bQuitCalled = false;
    int m_iQuitExitCode = -1;

    // Servers and settings.
    QString m_sLanguage = QStringLiteral("EN");
    QString m_sServerKey;
    QString m_sUpdateUrl;
    QString m_sUpdateAddress;
    QString m_sLauncherUrl;
    QString m_sNewsboxUrl;
    QString m_sLoginServer;
    QStringList m_lsDigests;
    QString m_sStatusFileUrl;
    QString m_sServerStatusUrl;
    QString m_sOrganisation;
    QString m_sPlatform;
    QHash<QString, TApplication> m_applications;
    QDateTime m_manifestTime;
    bool m_bFillingServers = false;
    std::unique_ptr<UnityPlayerPrefs> m_pPlayerPrefs;

    // Update pipeline.
    std::unique_ptr<TempFolder> m_pTempFolder;
    bool m_bTempSpaceShort = false;
    QDir m_downloadFolder;
    QByteArray m_sessionTicket;
    FileDownloader* m_pCurrentDownloader = nullptr;
    FileUpdater* m_pFileUpdater = nullptr;
    std::unique_ptr<LatestFiles> m_pLatestFiles;
    Diagnostics* m_pDiagnostics = nullptr;
    int m_iOutdatedManifestRetries = 0;
    bool m_bReinstall = false;
    bool m_bRepairRequested = false;
    bool m_bRepairing = false;
    bool m_bCancelRequested = false;
    bool m_bVisibleCheck = false;
    bool m_bFullCheck = false;
    bool m_bJustInstalled = false;
    bool m_bUpdateRunning = false;
    qint64 m_iUpdateDuration = 0;
    qint64 m_iPhaseTotal = 0; // bytes the running check or update must process
    qint64 m_iPhaseDone = 0;
    qint64 m_iBytesToDownload = 0;
    qint64 m_iDownloaded = 0;
    qint64 m_iDownloadWindow = 0;
    QElapsedTimer m_updateClock;
    QElapsedTimer m_downloadClock;

    // Server status line (filled by the status monitor).
    ServerStatusProber* m_pStatusProber = nullptr;
    QNetworkAccessManager* m_pPlainManager = nullptr;
    QString m_sServerStatusKey = QStringLiteral("Checking Server Status");
    QString m_sServerStatusMessage;

    // Chrome.
    LauncherFonts m_fonts;
    LauncherLogic::DeveloperSequence m_typedKeys;
    QString m_sHoveredLink;
    QPointer<QTimer> m_pBrowserCooldown;
    QPoint m_dragOffset;
    bool m_bDragging = false;
    QTranslator* m_pTranslator = nullptr;
    QString m_sWebErrorUrl;

    // Network and timers.
    NetworkManager* m_pNetworkManager = nullptr;
    QTimer* m_pStartupTimer = nullptr;
    QTimer* m_pReloadTimer = nullptr;
    QTimer* m_pUpdateCheckTimer = nullptr;
    QTimer* m_pProgressTimer = nullptr;
    QTimer* m_pServerStatusTimer = nullptr;
    QTimer* m_pClockTimer = nullptr;

    // The form.
    TessaryWebView* m_pWebView = nullptr;
    QWebEnginePage* m_pPage = nullptr;
    QLabel* m_pWebError = nullptr;
    QFrame* m_pLeftBar = nullptr;
    QFrame* m_pTopBar = nullptr;
    QFrame* m_pBottomBar = nullptr;
    TessaryButton* m_pAccountButton = nullptr;
    TessaryButton* m_pSupportButton = nullptr;
    TessaryButton* m_pSettingsButton = nullptr;
    QLabel* m_pTimeLabel = nullptr;
    TessaryButton* m_pForumButton = nullptr;
    TessaryButton* m_pNewsButton = nullptr;
    TessaryButton* m_pShopButton = nullptr;
    TessaryButton* m_pMinimizeButton = nullptr;
    TessaryButton* m_pCloseButton = nullptr;
    QLabel* m_pLogo = nullptr;
    QLabel* m_pServerStatusIcon = nullptr;
    QLabel* m_pServerStatusText = nullptr;
    QLabel* m_pVersionTitle = nullptr;
    QStackedWidget* m_pStackedWidget = nullptr;
    QLabel* m_pMainLabel = nullptr;
    QProgressBar* m_pProgressBar = nullptr;
    QLabel* m_pProgressText = nullptr;
    QLabel* m_pDarkGlow = nullptr;
    TessaryButton* m_pPlayButton = nullptr;
    TessaryComboBox* m_pComboBoxServer = nullptr;
    Settings* m_pSettings = nullptr;
};

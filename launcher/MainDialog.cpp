/*
 * Implements the launcher's main window. The constructor reads the desktop language and the
 * settings, loads the translation, and stops early when another launcher runs; otherwise it builds
 * the form, the network manager, the news page and the timers, and shows the window on a
 * three-second timer. DoStartAction applies the command-line server and developer switches, checks
 * disk space and the temporary folder, then starts the update and server-status checks. The exit
 * button, closing through the window manager, reject and the single-instance check all end in
 * Quit. Quit cleans up, saves settings, stops every timer and ends the process or calls the
 * injected exit function.
 */
#include "MainDialog.h"

#include "game/UnityPlayerPrefs.h"
#include "log/QsLog.h"
#include "net/NetworkManager.h"
#include "platform/ProcessList.h"
#include "update/LatestFiles.h"
#include "update/ServerStatus.h"
#include "update/TempFolder.h"
#include "util/EventLoopWatch.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdlib>

MainDialog* MainDialog::Instance = nullptr;
bool MainDialog::bDeveloperMode = false;

const QString MainDialog::GameKey = QStringLiteral("tessaryonline");
const QString MainDialog::LauncherKey = QStringLiteral("installer");

namespace {

// Function-local statics hold the hooks for every dialog, so the process exit and the
// other-launcher check can be replaced through the setters.
MainDialog::ExitFunction& exitFunction()
{
    static MainDialog::ExitFunction function;
    return function;
}

std::function<bool()>& otherLauncherCheck()
{
    static std::function<bool()> check;
    return check;
}

} // namespace

void MainDialog::SetExitFunction(ExitFunction function)
{
    exitFunction() = std::move(function);
}

void MainDialog::SetOtherLauncherCheck(std::function<bool()> check)
{
    otherLauncherCheck() = std::move(check);
}

MainDialog::MainDialog(bool steam, const QString& gameServer, bool localTemp, bool noUpdate, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_bSteam(steam)
    , m_sGameServer(gameServer)
    , m_bLocalTemp(localTemp)
    , m_bNoUpdate(noUpdate)
    , m_pPlayerPrefs(std::make_unique<UnityPlayerPrefs>(QStringLiteral("Quillmark GmbH"),
                                                        QStringLiteral("Tessary Online Client")))
{
    // Both application entries exist from the start, so value(GameKey) returns an entry before any
    // settings fill it.
    m_applications.insert(GameKey, TApplication());
    m_applications.insert(LauncherKey, TApplication());

    QLOG_INFO() << QStringLiteral("Begin of MainDialog Constructor");
    Instance = this;

    QLOG_INFO() << QStringLiteral("Checking system language");
    // The desktop's own locale, not QLocale's default (which tests set).
    const auto desktopLocale = &QLocale::system;
    // The same derivation as ChooseLanguage uses: the part before the underscore, upper-cased. An
    // unknown language leaves m_sLanguage as initialised.
    const QString systemLanguage = desktopLocale().name().split(QLatin1Char('_')).value(0).toUpper();
    if (LauncherLogic::IndexOfShortLanguage(systemLanguage) >= 0)
        m_sLanguage = systemLanguage;

    QLOG_INFO() << QStringLiteral("Adding Fonts");
    LauncherFonts::RegisterApplicationFonts();
    m_fonts = LauncherFonts::Registered();

    LoadSettings();

    // The translation is loaded before the single-instance check so that its
    // box speaks the player's language; nothing else is built before it, so
    // a second launcher starts no page load, timer or update.
    LoadTranslator(m_sLanguage);
    // For a second instance Quit has already run. Returning here leaves the dialog without a form,
    // network manager or timers.
    if (!CheckRunningLauncher())
        return;

    BuildForm();

    m_pNetworkManager = new NetworkManager();
    m_pNetworkManager->setParent(this);
    m_pNetworkManager->Setup(40, 1);

    CreateNewsPage();

    m_pStartupTimer = new QTimer(this);
    m_pStartupTimer->setObjectName(QStringLiteral("startupTimer"));
    connect(m_pStartupTimer, &QTimer::timeout, this, &MainDialog::onStartupTimeout);
    m_pStartupTimer->start(3000);

    // The update and status timers are single-shot, so each check runs once per start() and must
    // be re-armed for the next one.
    m_pUpdateCheckTimer = new QTimer(this);
    m_pUpdateCheckTimer->setObjectName(QStringLiteral("updateCheckTimer"));
    m_pUpdateCheckTimer->setSingleShot(true);
    connect(m_pUpdateCheckTimer, &QTimer::timeout, this, &MainDialog::CheckForUpdates);

    m_pProgressTimer = new QTimer(this);
    m_pProgressTimer->setObjectName(QStringLiteral("progressTimer"));
    connect(m_pProgressTimer, &QTimer::timeout, this, [this] { UpdateProgressUI(); });

    m_pServerStatusTimer = new QTimer(this);
    m_pServerStatusTimer->setObjectName(QStringLiteral("serverStatusTimer"));
    m_pServerStatusTimer->setSingleShot(true);
    connect(m_pServerStatusTimer, &QTimer::timeout, this, &MainDialog::CheckServerStatus);

    // A window that stops answering is written to the log. With
    // TESSARY_STALL_REPORT=N the longest stall of every N seconds is logged
    // too (N = 60 when it is not a number).
    int stallReport = 0;
    // Example: TESSARY_STALL_REPORT=abc or 0 gives 60, =30 gives 30, and unset gives 0, which
    // means no periodic report. Any report also changes the watch's first argument from 250 to 20.
    if (qEnvironmentVariableIsSet("TESSARY_STALL_REPORT")) {
        bool number = false;
        stallReport = qEnvironmentVariableIntValue("TESSARY_STALL_REPORT", &number);
        if (!number || stallReport < 1)
            stallReport = 60;
    }
    // The dialog is the watch's parent and deletes it; no pointer to it is kept.
    new EventLoopWatch(stallReport > 0 ? 20 : 250, 1000, stallReport, this);

    CreateMenus();
    SwitchLanguage(m_sLanguage);
    SetButtonToCancel();
}

MainDialog::~MainDialog()
{
    // The pipeline's downloads and the status probe use the network managers,
    // which are children made before them and so deleted first.
    delete m_pStatusProber;
    m_pStatusProber = nullptr;
    CleanupCurrentDownload();
    // Instance is cleared only when it still points here, so a pointer to a newer dialog is left
    // in place.
    if (Instance == this)
        Instance = nullptr;
}

void MainDialog::onStartupTimeout()
{
    CentreOnScreen();
    show();
}

void MainDialog::CentreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window stays where it is.
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Centres on the screen's full geometry, not its available area, so a taskbar or menu bar can
    // overlap the window.
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
}

void MainDialog::DoStartAction()
{
    QLOG_INFO() << QStringLiteral("OSNAME: %1").arg(QSysInfo::productType());

    const QStringList arguments = QCoreApplication::arguments();
    // Rows are tried in catalogue order, so when several "SERVER_<key>" arguments are given, the
    // last matching row wins.
    for (const ServerEntry& row : ServerCatalogue::Rows()) {
        if (arguments.contains(QStringLiteral("SERVER_") + row.m_sKey))
            SetServer(row.m_sKey);
    }
    if (arguments.contains(QStringLiteral("DEVMODE"))) {
        bDeveloperMode = true;
        // The server options are rebuilt once developer mode is on.
        FillServerOptions();
    }

    if (!HasEnoughDiskSpace()) {
        // Retry runs the disk check and the temporary folder's set-up again.
        SetMainText(QStringLiteral("Not enough space!"));
        SetButtonToRetry();
        return;
    }
    // A temporary folder that cannot be set up ends the launcher with code 1 and asks for its
    // temporary files to be cleaned.
    if (!SetupTemporaryFolder()) {
        Quit(1, true);
        return;
    }
    CheckForUpdates();
    CheckServerStatus();
    setFocus();
}

bool MainDialog::CheckRunningLauncher()
{
    if (m_bSteam)
        return true;
    // An injected check replaces the process-list lookup; a Steam start skips both.
    const bool running = otherLauncherCheck() ? otherLauncherCheck()()
                                              : IsProcessRunning(QCoreApplication::applicationFilePath());
    if (!running)
        return true;
    OnInformation(this, Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ALREADY_RUNNING")),
                  Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_THERE_IS_ALREADY_AN_TESSARY_ON")));
    QLOG_WARN() << QStringLiteral("There is already an Tessary Online Launcher running.");
    // Exits with code 0 without asking to clean the temporary folder; false is returned only when
    // an exit function lets Quit come back.
    Quit(0, false);
    return false;
}

bool MainDialog::IsProcessRunning(const QString& executablePath)
{
    QLOG_INFO() << QStringLiteral("Own Pid %1").arg(QCoreApplication::applicationPid());
    return ProcessList::IsOtherInstanceOf(executablePath);
}

bool MainDialog::IsGameRunning()
{
    return ProcessList::IsAnyProcessInside(m_applications.value(GameKey).m_folder.absolutePath());
}

void MainDialog::Quit(int exitCode, bool cleanTemp)
{
    // m_pPage is null when Quit runs from the single-instance check, before the news page exists.
    if (m_pPage) {
        m_pPage->profile()->clearHttpCache();
        m_pPage->profile()->clearAllVisitedLinks();
    }
    AbandonWork();
    if (m_pStatusProber)
        m_pStatusProber->Stop();
    if (m_pTempFolder)
        m_pTempFolder->Cleanup(cleanTemp, QSettings().value(QStringLiteral("cleantemponclose")).toBool());
    QLOG_DEBUG() << QStringLiteral("Launcher Closed!");
    SaveMainDialogSettings();

    // m_bQuitCalled keeps closeEvent and reject from quitting a second time when an exit function
    // returns instead of ending the process.
    m_bQuitCalled = true;
    m_iQuitExitCode = exitCode;
    // Nothing may run on once the process is meant to end.
    for (QTimer* timer : findChildren<QTimer*>())
        timer->stop();
    if (exitFunction()) {
        exitFunction()(exitCode);
        return;
    }
    // std::exit does not return to the event loop and does not destroy automatic objects, such as
    // a dialog on main's stack.
    std::exit(exitCode);
}

void MainDialog::onExitButton()
{
    Quit(0, true);
}

void MainDialog::onMinimizeButton()
{
    showMinimized();
}

void MainDialog::closeEvent(QCloseEvent* event)
{
    // Closing through the window manager must not destroy the window while
    // downloads or workers run: it ends the launcher as the close button does.
    event->ignore();
    if (!m_bQuitCalled)
        Quit(0, true);
}

void MainDialog::reject()
{
    // reject runs on Escape. It is overridden so that the dialog quits the launcher instead of
    // only hiding.
    if (!m_bQuitCalled)
        Quit(0, true);
}

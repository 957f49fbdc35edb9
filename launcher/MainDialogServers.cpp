// The server catalogue in the window: selecting a server, the server combo
// box, and the launcher settings.

#include "MainDialog.h"

#include "game/UnityPlayerPrefs.h"
#include "log/QsLog.h"
#include "net/NetworkManager.h"
#include "update/ServerStatus.h"
#include "widgets/TessaryComboBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Loads and saves the launcher's settings and turns a chosen catalogue row into the dialog's
// server state. LoadSettings reads the Unity player preferences and QSettings and lets
// LauncherLogic::ChooseLanguage settle the language. SetServer copies a row's URLs, digests and
// organisation into members, builds new game and launcher TApplication records from the version
// files in their folders, and resets the network manager. FillServerOptions and onServerSelected
// keep the combo box in step with m_sServerKey; m_bFillingServers marks index changes made by the
// code so that the selection handler ignores them. The save methods write the player's choices
// back through QSettings.
const QString kVersionFile = QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt");
const QString kOldVersionFile = QStringLiteral("Tessary-Online.app/Contents/version.txt");
const QString kExecutable = QStringLiteral("Tessary-Online.app/Contents/MacOS/Tessary-Online");
const QString kOldExecutable = QStringLiteral("Tessary-Online.app/Contents/MacOS/Tessary Online Client");

// Reads the version from Resources/version.txt when that file exists in the folder; otherwise
// Version::FromFile gets the older Contents/version.txt path, even when that file is missing too.
Version versionIn(const QDir& folder)
{
    const QString current = folder.filePath(kVersionFile);
    return Version::FromFile(QFileInfo::exists(current) ? current : folder.filePath(kOldVersionFile));
}

} // namespace

void MainDialog::LoadSettings()
{
    QLOG_INFO() << QStringLiteral("Load Unity PlayerPref Settings");
    // The player preferences are loaded first because their modification time and language key
    // feed the language choice below.
    m_pPlayerPrefs->Load();

    QSettings settings;
    bDeveloperMode = settings.value(QStringLiteral("devmode"), false).toBool();
    // A true m_bSteam is never turned off here, and a stored true can only turn it on. The key is
    // removed right after it is read, and none of the save methods writes it again.
    m_bSteam = m_bSteam || settings.value(QStringLiteral("steam"), m_bSteam).toBool();
    settings.remove(QStringLiteral("steam"));

    LauncherLogic::LanguageInputs inputs;
    inputs.m_sSystemLocale = m_sLanguage;
    inputs.m_sStoredLanguage = settings.value(QStringLiteral("language")).toString();
    inputs.m_storedWriteTime =
        LauncherLogic::WriteTimeFromText(settings.value(QStringLiteral("writetime")).toString());
    inputs.m_preferencesModified = m_pPlayerPrefs->LastModified();
    inputs.m_bPreferencesHaveLanguage = m_pPlayerPrefs->KeyExists(QStringLiteral("TessaryLanguage"));
    inputs.m_sPreferencesLanguage = m_pPlayerPrefs->GetString(QStringLiteral("TessaryLanguage"));
    // ChooseLanguage weighs the stored language and its write time against the player preferences'
    // modification time and language key. Only a non-empty long code is written back, so an empty
    // one leaves the stored language as it was.
    const LauncherLogic::LanguageChoice choice = LauncherLogic::ChooseLanguage(inputs);
    m_sLanguage = choice.m_sShortCode;
    if (!choice.m_sLongToStore.isEmpty())
        settings.setValue(QStringLiteral("language"), choice.m_sLongToStore);
    settings.sync();

    // The stored setting can only switch the local temporary folder on; a value that is already
    // true is kept.
    if (!m_bLocalTemp)
        m_bLocalTemp = settings.value(QStringLiteral("localtempfolder"), false).toBool();
}

void MainDialog::SetServer(const QString& key)
{
    if (m_pServerStatusTimer)
        m_pServerStatusTimer->stop();
    // A cycle still asking the previous server would report its state as the
    // new server's; the line stays empty until the new server answers.
    if (m_pStatusProber && m_pStatusProber->IsRunning())
        m_pStatusProber->Stop();
    // The status line is hidden only when the server really changes; choosing the same key again
    // leaves the old line showing.
    if (m_pServerStatusText && m_pServerStatusIcon && key != m_sServerKey) {
        m_pServerStatusText->hide();
        m_pServerStatusIcon->hide();
    }
    // Only a reload timer that is already running is restarted with its 180000 ms period, so a
    // server change postpones the next reload but never schedules one.
    if (m_pReloadTimer && m_pReloadTimer->isActive())
        m_pReloadTimer->start(180000);

    // These flags are reset before the lookup, so even an unknown key forces a clean temp folder
    // and clears the retry state.
    m_bCleanTempAtNextCheck = true;
    m_bRetryAfterFailure = false;
    m_iPressCount = 0;

    const int index = ServerCatalogue::IndexOfKey(key);
    // An unknown key stops here with every server field unchanged.
    if (index < 0)
        return;
    const ServerEntry& row = ServerCatalogue::Rows().at(index);

    m_sServerKey = row.m_sKey;
    m_sUpdateUrl = row.m_sUpdateUrl;
    m_sLauncherUrl = row.m_sLauncherUrl;
    m_sNewsboxUrl = row.m_sNewsboxUrl;
    m_sLoginServer = row.m_sLoginServer;
    // In developer mode a game server given beforehand replaces the row's login server.
    if (!m_sGameServer.isEmpty() && bDeveloperMode)
        m_sLoginServer = m_sGameServer;
    m_lsDigests = row.m_lsDigests;
    m_sStatusFileUrl = row.m_sStatusFileUrl;
    m_sServerStatusUrl = row.m_sServerStatusUrl;
    m_sUpdateAddress = ServerCatalogue::UpdateAddress(row.m_sUpdateUrl);
    // The manifest state is cleared so the title bar stops showing the previous server's manifest
    // until a new check delivers one.
    m_manifestTime = QDateTime();
    m_bManifestReceived = false;

    TApplication game;
    game.m_bIsGame = true;
    TApplication launcher;

    if (m_pComboBoxServer) {
        // The flag makes onServerSelected ignore the index change that this line causes.
        m_bFillingServers = true;
        m_pComboBoxServer->setCurrentIndex(m_pComboBoxServer->findData(row.m_sKey));
        m_bFillingServers = false;
    }

    m_sOrganisation = row.m_sOrganisation;
    m_sPlatform = QStringLiteral("macosx");

    const QDir launcherFolder(LauncherLogic::BundleParent());
    // The game folder is the row's game folder under the per-user app-data location; cleanPath
    // folds away doubled separators.
    game.m_folder = QDir(QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                         QLatin1Char('/') + row.m_sGameFolder));
    game.m_currentVersion = versionIn(game.m_folder);
    // The game keeps whichever executable name exists in its folder and falls back to the older
    // name. The launcher always uses the newer name.
    game.m_sExecutable =
        QFileInfo::exists(game.m_folder.filePath(kExecutable)) ? kExecutable : kOldExecutable;
    launcher.m_folder = launcherFolder;
    launcher.m_currentVersion = versionIn(launcherFolder);
    launcher.m_sExecutable = kExecutable;
    // insert replaces the records of the previous server, so its versions and download data are
    // dropped.
    m_applications.insert(GameKey, game);
    m_applications.insert(LauncherKey, launcher);

    QLOG_INFO() << QStringLiteral("Platform: %1").arg(m_sPlatform);
    QLOG_INFO()
        << QStringLiteral("Launcher CurrentVersion: %1").arg(launcher.m_currentVersion.toString(false));
    QLOG_INFO() << QStringLiteral("Game CurrentVersion: %1").arg(game.m_currentVersion.toString(true));
    QLOG_INFO() << QStringLiteral("Server selected: %1").arg(m_sServerKey);

    UpdateTitleBar();
    UpdateWebView();
    if (m_pNetworkManager)
        m_pNetworkManager->Reset(false);
}

// Stores the manifest time for the title bar; SetServer and CheckForUpdates clear it again.
void MainDialog::SetManifestReceived(const QDateTime& manifestTime)
{
    m_bManifestReceived = true;
    m_manifestTime = manifestTime;
    UpdateTitleBar();
}

// Rebuilds the list from the catalogue's choices, which depend on developer mode, and selects the
// entry whose key matches m_sServerKey. The flag keeps all of these changes away from
// onServerSelected.
void MainDialog::FillServerOptions()
{
    m_bFillingServers = true;
    m_pComboBoxServer->clear();
    for (const ServerChoice& choice : ServerCatalogue::Choices(ServerCatalogue::Rows(), bDeveloperMode)) {
        m_pComboBoxServer->addItem(QIcon(), choice.m_sName, choice.m_sKey);
        if (choice.m_sKey == m_sServerKey)
            m_pComboBoxServer->setCurrentIndex(m_pComboBoxServer->count() - 1);
    }
    m_bFillingServers = false;
}

void MainDialog::onServerSelected(int index)
{
    // Changes made while the list is being filled, and an index of -1 from an emptied box, are
    // ignored.
    if (m_bFillingServers || index < 0)
        return;
    // The item's data names the row: a studio's list may order rows
    // differently from the combo box.
    const QString key = m_pComboBoxServer->itemData(index).toString();

    // A check that has not reached its manifest is abandoned and the controls go back to their
    // idle look before the switch.
    if (!m_bManifestReceived) {
        AbandonWork();
        SetButtonToPlay();
        SetProgressText(QString());
        ClearAllProgressLabels();
        UpdateProgressUI(true, true);
    }

    // When idle the switch happens at once: any download is cancelled, the button shows Cancel,
    // and an update check and a status probe start for the new server.
    if (m_bIdle) {
        onCancelDownload();
        SetButtonToCancel();
        SetServer(key);
        CheckForUpdates();
        CheckServerStatus();
        return;
    }
    // Busy: the box goes back to the server in use, found by its key, as
    // developer mode may have refilled the list since it was chosen.
    if (key != m_sServerKey) {
        m_bFillingServers = true;
        m_pComboBoxServer->setCurrentIndex(m_pComboBoxServer->findData(m_sServerKey));
        m_bFillingServers = false;
        OnCritical(this, Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR")),
                   Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_CANNOT_SWITCH_SERVERS_RIGHT_NO")));
    }
}

void MainDialog::SaveMainDialogSettings()
{
    QSettings settings;
    // Developer mode is written back so LoadSettings restores it at the next start.
    settings.setValue(QStringLiteral("devmode"), bDeveloperMode);
    // A launcher that quits before it selected a server (another one was
    // already running) keeps the stored choice.
    if (!m_sServerKey.isEmpty())
        settings.setValue(QStringLiteral("server"), m_sServerKey);
    settings.setValue(QStringLiteral("localtempfolder"), m_bLocalTemp);
    settings.sync();
}

// An index outside 0..LanguageCount-1, such as -1, leaves both the stored language and m_sLanguage
// unchanged.
void MainDialog::SaveSettings(int languageIndex, bool cleanTempOnClose, int graphicsApi,
                              bool alternativeRouting)
{
    QSettings settings;
    if (languageIndex >= 0 && languageIndex < LauncherLogic::LanguageCount) {
        settings.setValue(QStringLiteral("language"), LauncherLogic::LongLanguageCode(languageIndex));
        m_sLanguage = LauncherLogic::ShortLanguageCode(languageIndex);
    }
    settings.setValue(QStringLiteral("graphicsapi"), graphicsApi);
    settings.setValue(QStringLiteral("cleantemponclose"), cleanTempOnClose);
    settings.setValue(QStringLiteral("alternativerouting"), alternativeRouting);
    // The UTC write time is what LoadSettings later compares with the player preferences'
    // modification time when it picks the language.
    settings.setValue(QStringLiteral("writetime"),
                      LauncherLogic::WriteTimeText(QDateTime::currentDateTimeUtc()));
    settings.sync();
    // The player preferences are saved after QSettings, on every call.
    m_pPlayerPrefs->Save();
}

// Refreshes the title bar and makes sure a game record marked as the game exists; a record that
// already exists is left untouched.
void MainDialog::UpdateUiDependendOnClientVersion()
{
    UpdateTitleBar();
    if (!m_applications.contains(GameKey)) {
        TApplication game;
        game.m_bIsGame = true;
        m_applications.insert(GameKey, game);
    }
}

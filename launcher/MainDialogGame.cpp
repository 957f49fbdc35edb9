// Play: the game's command line from the player's and the launcher's
// settings, and the game started beside the launcher, which then ends.

#include "MainDialog.h"

#include "game/GameCommandLine.h"
#include "game/UnityPlayerPrefs.h"
#include "log/QsLog.h"
#include "platform/DisplayModes.h"
#include "util/Utils.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>

QStringList MainDialog::GetGameCommandLine()
{
    GameCommandLine::Inputs inputs;
    GameCommandLine::ReadPreferences(*m_pPlayerPrefs, inputs);

    const QSettings settings;
    inputs.graphicsApi = settings.value(QStringLiteral("graphicsapi"), 0).toInt();
    inputs.language = settings.value(QStringLiteral("language"), QStringLiteral("EN-US")).toString();
    inputs.steam = m_bSteam;
    inputs.loginServer = m_sLoginServer;

    // RandR describes the screen the launcher draws on only when Qt itself
    // talks to X; under another platform plugin the screen's own size is all
    // that is known.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        inputs.displayModes = Platform::X11MainDisplayModes();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        inputs.primaryScreenSize = screen->size();

    if (!GameCommandLine::RepairPixelLightCount(*m_pPlayerPrefs)) {
        QLOG_WARN() << QStringLiteral("Could not save the mended PixelLightCount to %1")
                           .arg(m_pPlayerPrefs->FilePath());
    }

    return GameCommandLine::GetGameCommandLine(inputs);
}

void MainDialog::StartGame()
{
    QLOG_INFO() << QStringLiteral("Starting the game of server %1").arg(m_sServerKey);

    TApplication& game = m_applications[GameKey];
    const QString folder = game.m_folder.absolutePath();
    game.m_sExecutable = GameCommandLine::ExecutablePath(folder);
    const QString program = Utils::AppendPath(folder, game.m_sExecutable);
    const QStringList arguments = GetGameCommandLine();
    QLOG_INFO() << QString(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));

    QString failure;
    if (!QFile::exists(program))
        failure = QStringLiteral("The game could not be started: there is no game program in %1.")
                      .arg(QFileInfo(program).absolutePath());
    else if (!QProcess::startDetached(program, arguments, folder))
        failure = QStringLiteral("The game could not be started from %1.").arg(program);

    if (failure.isEmpty()) {
        Quit(0, true);
        return;
    }

    // The player may fix the installation (or repair it) and press again: the
    // launcher goes on as before the press.
    QLOG_ERROR() << failure;
    OnCritical(this, Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR")), failure);
    SetButtonToPlay();
    ContinueAutoCheckForUpdates();
    CheckServerStatus();
}

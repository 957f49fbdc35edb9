#include "CommandLine.h"
#include "MessageHandler.h"
#include "launcher/LauncherLogic.h"
#include "launcher/MainDialog.h"
#include "launcher/widgets/StandaloneMessageBox.h"
#include "log/QsLog.h"
#include "log/QsLogDest.h"
#include "platform/Environment.h"
#include "util/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// For scripted runs of the real launcher (tests, demos): with
// TESSARY_AUTO_ANSWER_BOXES=1 every message box is answered at once with its
// accepting button instead of waiting for a player, and written to standard
// error as "box: <title>: <text>" so the caller can see what was shown.
void InstallAutoAnswerIfAsked()
{
    if (qEnvironmentVariable("TESSARY_AUTO_ANSWER_BOXES") != QLatin1String("1"))
        return;
    MessageBoxes::SetInterceptor([](const MessageBoxes::Message& message) {
        std::fprintf(stderr, "box: %s: %s\n", message.title.toLocal8Bit().constData(),
                     message.text.toLocal8Bit().constData());
        std::fflush(stderr);
        return true;
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Tessary Online Launcher"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark GmbH"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("com.quillmark"));

    const QString dataPath = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    QDir().mkpath(dataPath);
    const QString logPath = QDir(dataPath).filePath(QStringLiteral("launcher.log"));

    QsLogging::Logger& logger = QsLogging::Logger::instance();
    logger.addDestination(QsLogging::DestinationFactory::MakeFileDestination(
        logPath, QsLogging::DisableLogRotation, QsLogging::MaxSizeBytes(2097152),
        QsLogging::MaxOldLogCount(1)));
    qInstallMessageHandler(customMessageOutput);

    QCoreApplication::setSetuidAllowed(true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL, true);

    // The web engine's sandbox cannot start for root; the news view then runs
    // without it for this run only.
    const bool runAsRoot = geteuid() == 0;
    if (runAsRoot)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    Platform::PrepareProcessEnvironment();
    Platform::LimitAllocatorArenas();
    QApplication app(argc, argv);

    CommandLine commandLine;
    commandLine.Parse(QCoreApplication::arguments());
    logger.setLoggingLevel(CommandLine::LogLevelFromText(commandLine.LogLevelText()));

    QLoggingCategory::setFilterRules(QStringLiteral("qt.network.ssl.warning=false"));

    // The web engine is initialised by its widgets module while the
    // application object is built (Qt 5.15 warns when QtWebEngine::initialize()
    // is called after that); only the pending events are processed here.
    QCoreApplication::processEvents();

    QLOG_INFO() << "SSL Support: " << (QSslSocket::supportsSsl() ? "true" : "false");
    QLOG_INFO() << "SSL lib Compile Time: " << QSslSocket::sslLibraryBuildVersionString();
    QLOG_INFO() << "SSL lib Run Time: " << QSslSocket::sslLibraryVersionString();

    QLOG_TRACE() << "Command line:" << QCoreApplication::arguments();
    if (runAsRoot) {
        QLOG_WARN() << QStringLiteral("Running as root: the news view's sandbox is switched off");
    }

    InstallStandaloneMessageBoxPresenter();
    InstallAutoAnswerIfAsked();

    // A studio's server list replaces compiled-in rows before the window
    // reads the catalogue. The catalogue logs whatever it could not apply,
    // and rows it could not replace stay as compiled.
    QString serverListError;
    LauncherLogic::LoadServerList(commandLine.ServersFile(), serverListError);

    MainDialog dialog(commandLine.Steam(), commandLine.GameServer(), commandLine.LocalTemp(),
                      commandLine.NoUpdate());
    dialog.show();
    dialog.hide();

    // For automated start-up checks: leave the event loop as soon as it runs.
    if (qEnvironmentVariableIsSet("TESSARY_QUIT_AFTER_START"))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);

    return app.exec();
}

#include "CommandLine.h"
#include "MessageHandler.h"
#include "launcher/MainDialog.h"
#include "launcher/widgets/StandaloneMessageBox.h"
#include "log/QsLog.h"
#include "log/QsLogDest.h"
#include "platform/Environment.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTimer>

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

    InstallStandaloneMessageBoxPresenter();

    MainDialog dialog(commandLine.Steam(), commandLine.GameServer(), commandLine.LocalTemp(),
                      commandLine.NoUpdate());
    dialog.show();
    dialog.hide();

    // For automated start-up checks: leave the event loop as soon as it runs.
    if (qEnvironmentVariableIsSet("TESSARY_QUIT_AFTER_START"))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);

    return app.exec();
}

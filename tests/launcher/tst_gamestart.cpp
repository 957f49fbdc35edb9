// Play with the real window: the game program in the selected server's game
// folder is started with the command line built from the player's stored
// preferences and the launcher settings, and the launcher quits; a game that
// cannot be started leaves the launcher usable. Which arguments follow from
// which values is table-tested in tst_gamecommandline; here a stand-in game
// records what it really received.

#include "LogCollector.h"
#include "MessageBoxRecorder.h"
#include "TestUtils.h"

#include "game/UnityPlayerPrefs.h"
#include "launcher/MainDialog.h"
#include "launcher/ServerCatalogue.h"
#include "util/Utils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using LauncherLogic::ButtonState;

namespace {

const QString kLoginServer = QStringLiteral("127.0.0.1:7777");
const QString kExecutable = QStringLiteral("Tessary-Online.app/Contents/MacOS/Tessary-Online");
const QString kOldExecutable = QStringLiteral("Tessary-Online.app/Contents/MacOS/Tessary Online Client");
const QString kLightCount = QStringLiteral("PixelLightCount");

// The store the game keeps its own settings in, as the window opens it.
UnityPlayerPrefs GamePrefs()
{
    return UnityPlayerPrefs(QStringLiteral("Quillmark GmbH"), QStringLiteral("Tessary Online Client"));
}

// The stored PixelLightCount; -1 when the key is missing.
int StoredLightCount()
{
    UnityPlayerPrefs prefs = GamePrefs();
    if (!prefs.Load() || !prefs.KeyExists(kLightCount))
        return -1;
    return prefs.GetInt(kLightCount);
}

// The expected arguments: `words` (none of which holds a blank) and the
// selected server's login server, which always ends the list.
QStringList Args(const QString& words)
{
    return words.split(QLatin1Char(' ')) + QStringList{QStringLiteral("+server"), kLoginServer};
}

} // namespace

class TestGameStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playStartsTheGame_data();
    void playStartsTheGame();
    void gameThatCannotStartOffersPlayAgain_data();
    void gameThatCannotStartOffersPlayAgain();

private:
    // The window with the game current and Play showing, before any event
    // is processed (the start-up check on loopback fails later, unseen).
    std::unique_ptr<MainDialog> MakePlayableWindow(bool steam);
    QString GameFolder(const MainDialog& window) const;

    QTemporaryDir m_files;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    QList<int> m_exitCodes;
};

void TestGameStart::initTestCase()
{
    QVERIFY(m_files.isValid());
    LogCollector::Install(QsLogging::TraceLevel);
    // Update site, news and status service on a closed loopback port.
    const QByteArray list = "{\"servers\": [{\"key\": \"live\", \"gamefolder\": \"game-live\""
                            ", \"loginserver\": \"" +
                            kLoginServer.toLatin1() +
                            "\", \"update\": \"https://127.0.0.1:1/live/autoupdate/\""
                            ", \"launcher\": \"http://127.0.0.1:1/launcher/\""
                            ", \"newsbox\": \"http://127.0.0.1:1/launcher_newsbox/\""
                            ", \"statusfile\": \"http://127.0.0.1:1/status.txt\""
                            ", \"serverstatus\": \"http://127.0.0.1:1/\"}]}";
    const QString path = m_files.filePath(QStringLiteral("servers.json"));
    QVERIFY(TestUtils::WriteFile(path, list));
    QString error;
    QVERIFY2(ServerCatalogue::LoadOverrides(path, error), qPrintable(error));
    MainDialog::SetExitFunction([this](int code) { m_exitCodes.append(code); });
    MainDialog::SetOtherLauncherCheck([] { return false; });
}

void TestGameStart::init()
{
    QSettings().clear();
    QSettings().setValue(QStringLiteral("server"), QStringLiteral("live"));
    MainDialog::bDeveloperMode = false;
    QVERIFY(QDir(QDir::homePath() + QStringLiteral("/Library")).removeRecursively());
    QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively());
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_exitCodes.clear();
    LogCollector::Clear();
}

void TestGameStart::cleanup()
{
    m_boxes.reset();
}

std::unique_ptr<MainDialog> TestGameStart::MakePlayableWindow(bool steam)
{
    auto window = std::make_unique<MainDialog>(steam, QString(), false, false);
    window->SetGameUptodate();
    return window;
}

QString TestGameStart::GameFolder(const MainDialog& window) const
{
    return window.Application(MainDialog::GameKey).m_folder.absolutePath();
}

void TestGameStart::playStartsTheGame_data()
{
    QTest::addColumn<QVariantMap>("prefs"); // int values in the game's store
    QTest::addColumn<int>("graphicsApi");   // -1: not set
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("steam");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("lightCountAfter"); // -1: key missing

    QTest::newRow("windowed 1280x720")
        << QVariantMap{{QStringLiteral("DisplayMode"), 1},
                       {QStringLiteral("Screenmanager Resolution Width"), 1280},
                       {QStringLiteral("Screenmanager Resolution Height"), 720},
                       {kLightCount, 3}}
        << 1 << "DE-DE" << false << kExecutable
        << Args(QStringLiteral("\"-screen-fullscreen 0\" -screen-width 1280 -screen-height 720 "
                               "-force-gfx-metal +lang DE-DE"))
        << 3;
    // Also: the older executable name, and a light count of 0 mended on disk.
    QTest::newRow("fullscreen 1600x900, steam, older executable")
        << QVariantMap{{QStringLiteral("DisplayMode"), 0},
                       {QStringLiteral("Screenmanager Resolution Width"), 1600},
                       {QStringLiteral("Screenmanager Resolution Height"), 900},
                       {kLightCount, 0}}
        << 2 << "FR-FR" << true << kOldExecutable
        << Args(QStringLiteral("\"-screen-fullscreen 1\" +fullscreen -screen-width 1600 -screen-height 900 "
                               "+steam -force-glcore +lang FR-FR"))
        << 12;
    // Nothing stored: fullscreen at the screen's size (the virtual screen
    // offers only its own mode), no graphics argument.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QTest::newRow("nothing stored")
        << QVariantMap{} << -1 << "EN-US" << false << kExecutable
        << Args(QStringLiteral("\"-screen-fullscreen 1\" +fullscreen -screen-width %1 -screen-height %2 "
                               "+lang EN-US")
                    .arg(screen.width())
                    .arg(screen.height()))
        << -1;
}

void TestGameStart::playStartsTheGame()
{
    QFETCH(QVariantMap, prefs);
    QFETCH(int, graphicsApi);
    QFETCH(QString, language);
    QFETCH(bool, steam);
    QFETCH(QString, executable);
    QFETCH(QStringList, expected);
    QFETCH(int, lightCountAfter);

    if (!prefs.isEmpty()) {
        UnityPlayerPrefs store = GamePrefs();
        for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
            store.SetInt(it.key(), it.value().toInt());
        QVERIFY(store.Save());
    }
    auto window = MakePlayableWindow(steam);
    QSettings settings;
    if (graphicsApi >= 0)
        settings.setValue(QStringLiteral("graphicsapi"), graphicsApi);
    else
        settings.remove(QStringLiteral("graphicsapi"));
    settings.setValue(QStringLiteral("language"), language);
    settings.sync();

    const QString folder = GameFolder(*window);
    const QString program = Utils::AppendPath(folder, executable);
    QVERIFY(QDir().mkpath(QFileInfo(program).absolutePath()));
    QVERIFY(QFile::copy(QStringLiteral(STANDIN_GAME), program));
    const QString record = m_files.filePath(QStringLiteral("arguments-%1.txt").arg(QTest::currentDataTag()));
    qputenv("TESSARY_STANDIN_RECORD", QFile::encodeName(record));

    QCOMPARE(window->CurrentButtonState(), ButtonState::Play);
    window->on_playButton_clicked();

    QCOMPARE(m_exitCodes, QList<int>{0});
    QVERIFY(window->HasQuit());
    QVERIFY(m_boxes->Shown().isEmpty());
    // One line names the program and its arguments (the log quotes the
    // message, escaping the quotes inside it).
    QString logged = program + QLatin1Char(' ') + expected.join(QLatin1Char(' '));
    logged.replace(QLatin1Char('"'), QLatin1String("\\\""));
    QCOMPARE(LogCollector::Count(logged), 1);
    // The game runs on its own; its record arrives when it has run.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 10000);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.takeFirst(), folder); // working folder
    QCOMPARE(lines, expected);
    QCOMPARE(StoredLightCount(), lightCountAfter);
}

void TestGameStart::gameThatCannotStartOffersPlayAgain_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::newRow("missing executable") << QByteArray();
    QTest::newRow("executable not runnable") << QByteArray("not a program\n");
}

void TestGameStart::gameThatCannotStartOffersPlayAgain()
{
    QFETCH(QByteArray, content);

    auto window = MakePlayableWindow(false);
    const QString program = Utils::AppendPath(GameFolder(*window), kExecutable);
    if (!content.isEmpty()) {
        QVERIFY(TestUtils::WriteFile(program, content));
        QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    auto* checkTimer = window->findChild<QTimer*>(QStringLiteral("updateCheckTimer"));
    QVERIFY(checkTimer);

    window->on_playButton_clicked();

    QVERIFY(m_exitCodes.isEmpty());
    QVERIFY(!window->HasQuit());
    QCOMPARE(m_boxes->Shown().size(), 1);
    QCOMPARE(m_boxes->Shown().first().title, MainDialog::Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR")));
    const QString text = m_boxes->Shown().first().text;
    QVERIFY2(text.contains(QFileInfo(program).absolutePath()), qPrintable(text));
    QCOMPARE(window->CurrentButtonState(), ButtonState::Play);
    QVERIFY(window->IsIdle());
    QVERIFY(checkTimer->isActive());
}

int main(int argc, char** argv)
{
    // A private home for settings, the preference store and the game folder,
    // before the application object reads it.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qunsetenv(name);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setApplicationName(QStringLiteral("Tessary Online Launcher"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark GmbH"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("com.quillmark"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    QApplication app(argc, argv);
    TestGameStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gamestart.moc"

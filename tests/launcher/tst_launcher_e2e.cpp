// The launcher window against a real update site: a sample game published
// with the site publisher and served by nginx on loop-back. The window finds
// the game missing or outdated, installs or updates it and offers Play; a
// broken table of contents leaves the installed game alone.

#include "LogCollector.h"
#include "MessageBoxRecorder.h"
#include "NginxServer.h"
#include "SiteFixture.h"
#include "SitePublisher.h"
#include "TestCertificate.h"
#include "TestUtils.h"

#include "launcher/LauncherLogic.h"
#include "launcher/MainDialog.h"
#include "launcher/ServerCatalogue.h"
#include "net/NetworkManager.h"
#include "util/Utils.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using LauncherLogic::ButtonState;

namespace {

QString buildFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("TESSARY_BUILD_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(TESSARY_TEST_BUILD_DIR) : fromEnvironment;
}

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = Utils::AppendPath(to, QDir(from).relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// What the launcher writes beside the game's files for itself.
QMap<QString, QString> withoutOwnFiles(QMap<QString, QString> entries)
{
    entries.remove(QStringLiteral("manifest_time"));
    return entries;
}

} // namespace

class TestLauncherE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void installsThenUpdatesWithDeltas();
    void unusableTableLeavesTheGameAlone_data();
    void unusableTableLeavesTheGameAlone();
    void newerLauncherComesFirst();

private:
    void PointLocalRowAt(const QString& siteFolder);
    std::unique_ptr<MainDialog> StartWindow();
    QString GameFolder() const;
    bool Publish(const QString& site, const QString& version);

    // nginx's configuration takes paths without quotes: no blanks in them,
    // which the application's name would bring.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/launcher-e2e-XXXXXX")};
    QString m_sRoot; // what nginx serves: one folder per site
    QString m_sGames;
    std::unique_ptr<NginxServer> m_server;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<MainDialog> m_window;
};

bool TestLauncherE2E::Publish(const QString& site, const QString& version)
{
    SitePublisher publisher;
    publisher.SetDeltaTool(QStringLiteral(XDELTA3));
    QString error;
    if (!publisher.PublishGame(site, version, Utils::AppendPath(m_sGames, version), -1, error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

void TestLauncherE2E::initTestCase()
{
    QVERIFY(m_dir.isValid());
    LogCollector::Install(QsLogging::TraceLevel);
    MainDialog::SetExitFunction([](int) {});
    MainDialog::SetOtherLauncherCheck([] { return false; });
    // A failed download gathers a network report; it stays on loop-back.
    NetworkManager::SetCdnInfoUrl(QStringLiteral("http://127.0.0.1:9/info/json"));
    NetworkManager::SetCdnDiagnosticsHostName(QStringLiteral("localhost"));

    m_sRoot = m_dir.filePath(QStringLiteral("www"));
    m_sGames = m_dir.filePath(QStringLiteral("games"));
    QVERIFY(SiteFixture::WriteSampleGames(m_sGames, {QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.2")}));
    const QString site = Utils::AppendPath(m_sRoot, QStringLiteral("site"));
    QVERIFY(Publish(site, QStringLiteral("1.0.0.1")));

    // Two copies of the first release whose table of contents is missing or
    // lists nothing.
    const QString missing = Utils::AppendPath(m_sRoot, QStringLiteral("tocmissing"));
    const QString empty = Utils::AppendPath(m_sRoot, QStringLiteral("tocempty"));
    QVERIFY(copyTree(site, missing));
    QVERIFY(copyTree(site, empty));
    const QString toc = Version::FromShortString(QStringLiteral("1.0.0.1"), QStringLiteral("tessaryonline"),
                                                 QStringLiteral("macosx"))
                            .GetTocUrl();
    QVERIFY2(QFile::exists(Utils::AppendPath(site, toc)), qPrintable(toc));
    QVERIFY(QFile::remove(Utils::AppendPath(missing, toc)));
    QVERIFY(TestUtils::WriteFile(Utils::AppendPath(empty, toc), "<?xml version=\"1.0\"?>\n<toc/>\n"));
    // A copy that also offers a newer launcher.
    const QString withLauncher = Utils::AppendPath(m_sRoot, QStringLiteral("newlauncher"));
    QVERIFY(copyTree(site, withLauncher));
    const QString installer = m_dir.filePath(QStringLiteral("installer.dmg"));
    QVERIFY(TestUtils::WriteFile(installer, "installer"));
    {
        SitePublisher publisher;
        QString error;
        QVERIFY2(publisher.PublishLauncher(withLauncher, QStringLiteral("2.0.0.0"), installer, error),
                 qPrintable(error));
    }

    // The login server's status service, as a file.
    QVERIFY(TestUtils::WriteFile(Utils::AppendPath(m_sRoot, QStringLiteral("probe.json")),
                                 "{\"status\": \"online\"}"));

    TestCertificate certificate;
    QString error;
    QVERIFY2(TestCertificate::Make(m_dir.path(), QStringLiteral("site"), QStringLiteral("/CN=127.0.0.1"),
                                   certificate, error),
             qPrintable(error));
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("launcher-e2e"));
    m_server = std::make_unique<NginxServer>();
    const bool started = m_server->Start(m_sRoot, certificate, error);
    QCoreApplication::setApplicationName(name);
    QVERIFY2(started, qPrintable(error));
}

void TestLauncherE2E::cleanupTestCase()
{
    m_server->Stop();
}

void TestLauncherE2E::init()
{
    QSettings().clear();
    LogCollector::Clear();
    m_boxes = std::make_unique<MessageBoxRecorder>();
}

void TestLauncherE2E::cleanup()
{
    if (m_window)
        m_window->Quit(0, true);
    m_window.reset();
    QDir(GameFolder()).removeRecursively();
    m_boxes.reset();
}

void TestLauncherE2E::PointLocalRowAt(const QString& siteFolder)
{
    const QString base = m_server->HttpUrl(QStringLiteral("/")).toString();
    const QByteArray json =
        QStringLiteral("{\"servers\": [{\"key\": \"local\", \"update\": \"%1%2/\", "
                       "\"launcher\": \"%1news/\", \"newsbox\": \"%1news/\", "
                       "\"statusfile\": \"%1status.txt\", \"serverstatus\": \"%1probe.json\"}]}")
            .arg(base, siteFolder)
            .toUtf8();
    const QString path = m_dir.filePath(QStringLiteral("servers.json"));
    QVERIFY(TestUtils::WriteFile(path, json));
    QString error;
    QVERIFY2(ServerCatalogue::LoadOverrides(path, error), qPrintable(error));
}

std::unique_ptr<MainDialog> TestLauncherE2E::StartWindow()
{
    auto window = std::make_unique<MainDialog>(false, QString(), false, false);
    // The page load starts the check; the bare word on the command line
    // selected the local row.
    return window;
}

QString TestLauncherE2E::GameFolder() const
{
    const int row = ServerCatalogue::IndexOfKey(QStringLiteral("local"));
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                           QLatin1Char('/') + ServerCatalogue::Rows().at(row).m_sGameFolder);
}

void TestLauncherE2E::installsThenUpdatesWithDeltas()
{
    PointLocalRowAt(QStringLiteral("site"));
    QVERIFY(!QFileInfo::exists(GameFolder()));
    m_window = StartWindow();

    // A fresh install: every file comes whole, then Play.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Play, 30000);
    QCOMPARE(m_window->CurrentServerKey(), QStringLiteral("local"));
    QCOMPARE(withoutOwnFiles(SiteFixture::Digests(GameFolder())),
             SiteFixture::Digests(Utils::AppendPath(m_sGames, QStringLiteral("1.0.0.1"))));
    QVERIFY(QFileInfo::exists(Utils::AppendPath(GameFolder(), QStringLiteral("manifest_time"))));
    const QFile::Permissions modes =
        QFileInfo(Utils::AppendPath(GameFolder(),
                                    QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt")))
            .permissions();
    QVERIFY(modes.testFlag(QFile::ReadOther) && modes.testFlag(QFile::ExeOther));
    QCOMPARE(LogCollector::Count(QStringLiteral("Patch exists")), 0);
    auto* checkTimer = m_window->findChild<QTimer*>(QStringLiteral("updateCheckTimer"));
    QVERIFY(checkTimer->isActive());
    QVERIFY(checkTimer->interval() >= 3137 && checkTimer->interval() <= 5137);

    // A new release: the automatic re-check brings it with its deltas.
    QVERIFY(Publish(Utils::AppendPath(m_sRoot, QStringLiteral("site")), QStringLiteral("1.0.0.2")));
    QTRY_VERIFY_WITH_TIMEOUT(LogCollector::Count(QStringLiteral("Patch exists")) > 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_window->CurrentButtonState() == ButtonState::Play &&
            m_window->Application(MainDialog::GameKey).m_currentVersion.toShortString(false) ==
                QStringLiteral("1.0.0.2"),
        30000);
    QCOMPARE(withoutOwnFiles(SiteFixture::Digests(GameFolder())),
             SiteFixture::Digests(Utils::AppendPath(m_sGames, QStringLiteral("1.0.0.2"))));
    QCOMPARE(LogCollector::Count(QStringLiteral("No deltas for this update")), 0);
    QVERIFY(LogCollector::Count(QStringLiteral("patched file")) > 0);
    QVERIFY(m_boxes->Shown().isEmpty());

    // The status line follows the status service, polled one cycle at a time.
    auto* status = m_window->findChild<QLabel*>(QStringLiteral("server_status_text"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(),
                              MainDialog::Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_SERVER_IS_ONLINE")), 10000);
    QVERIFY(status->isVisible());
    auto* poll = m_window->findChild<QTimer*>(QStringLiteral("serverStatusTimer"));
    QVERIFY(poll->isActive());
    QVERIFY(poll->interval() >= 11499 && poll->interval() <= 12498);

    // Closing removes the temporary folder when the player asked for that.
    const QString temp = m_window->TemporaryFolderPath();
    QVERIFY(QFileInfo(temp).isDir());
    QSettings().setValue(QStringLiteral("cleantemponclose"), true);
    m_window->Quit(0, true);
    QVERIFY(!QFileInfo::exists(temp));
}

void TestLauncherE2E::unusableTableLeavesTheGameAlone_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("status"); // part of the status line's text
    QTest::newRow("table of contents missing")
        << QStringLiteral("tocmissing") << QStringLiteral("/tocmissing/");
    QTest::newRow("table of contents empty")
        << QStringLiteral("tocempty") << QStringLiteral("Error processing updates.");
}

void TestLauncherE2E::unusableTableLeavesTheGameAlone()
{
    QFETCH(QString, site);
    QFETCH(QString, status);
    PointLocalRowAt(site);
    // The first release installed, with a file of the player's that the
    // table does not list: a clean-up would take it.
    QVERIFY(copyTree(Utils::AppendPath(m_sGames, QStringLiteral("1.0.0.1")), GameFolder()));
    QVERIFY(TestUtils::WriteFile(
        Utils::AppendPath(GameFolder(), QStringLiteral("Tessary-Online.app/notes.txt")), "mine"));
    const QMap<QString, QString> before = withoutOwnFiles(SiteFixture::Digests(GameFolder()));
    // A new version file left by an interrupted update must never be moved
    // into place by a later check.
    const QString staleVersion = Utils::AppendPath(
        GameFolder(), QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt.temp"));
    QVERIFY(TestUtils::WriteFile(staleVersion, "9.9.9.9"));

    m_window = StartWindow();
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("labelMainLabel"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->CurrentServerKey() == QStringLiteral("local") &&
                                 m_window->CurrentButtonState() == ButtonState::Retry,
                             30000);
    QVERIFY2(label->text().contains(status), qPrintable(label->text()));
    QCOMPARE(withoutOwnFiles(SiteFixture::Digests(GameFolder())), before);
    QVERIFY(
        QFileInfo::exists(Utils::AppendPath(GameFolder(), QStringLiteral("Tessary-Online.app/notes.txt"))));
    // The automatic check comes back by itself.
    QVERIFY(m_window->findChild<QTimer*>(QStringLiteral("updateCheckTimer"))->isActive());
}

void TestLauncherE2E::newerLauncherComesFirst()
{
    PointLocalRowAt(QStringLiteral("newlauncher"));
    m_window = StartWindow();
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("labelMainLabel"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->CurrentServerKey() == QStringLiteral("local") &&
                                 m_window->CurrentButtonState() == ButtonState::Update,
                             30000);
    QVERIFY2(label->text().contains(QStringLiteral("2.0.0.0")), qPrintable(label->text()));
    // The game waits until the launcher has been replaced.
    QVERIFY(!QFileInfo::exists(Utils::AppendPath(GameFolder(), QStringLiteral("Tessary-Online.app"))));
    QCOMPARE(LogCollector::Count(QStringLiteral("Update of files needed")), 0);
    QVERIFY(!m_window->findChild<QTimer*>(QStringLiteral("updateCheckTimer"))->isActive());
}

int main(int argc, char** argv)
{
    // A private home (settings, game folder, temporary files) and the build
    // folder as the bundle's place, before the application reads them.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qunsetenv(name);
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    qputenv("TMPDIR", (home.path() + QStringLiteral("/tmp")).toLocal8Bit());
    qputenv("TESSARY_BUNDLE_PARENT", buildFolder().toLocal8Bit());
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setApplicationName(QStringLiteral("Tessary Online Launcher"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark GmbH"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("com.quillmark"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);

    // The launcher reads its server and developer mode from the command
    // line; the test runner gets the arguments it was given.
    QByteArray server("SERVER_local");
    QByteArray developer("DEVMODE");
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(server.data());
    arguments.push_back(developer.data());
    int appArgc = int(arguments.size());
    QApplication app(appArgc, arguments.data());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    TestLauncherE2E test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_launcher_e2e.moc"

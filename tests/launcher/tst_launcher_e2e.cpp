// The launcher window against a real update site: a sample game published
// with the site publisher and served by nginx on loop-back. The window finds
// the game missing or outdated, installs or updates it and offers Play; a
// broken table of contents leaves the installed game alone.

#include "FaultServer.h"
#include "LogCollector.h"
#include "MessageBoxRecorder.h"
#include "NginxServer.h"
#include "SiteFixture.h"
#include "SitePublisher.h"
#include "TestCertificate.h"
#include "TestUtils.h"

#include "fileupdater/FileUpdater.h"
#include "launcher/LauncherLogic.h"
#include "launcher/MainDialog.h"
#include "launcher/ServerCatalogue.h"
#include "launcher/widgets/TessaryComboBox.h"
#include "net/NetworkManager.h"
#include "update/ServerStatus.h"
#include "update/UpdateManifest.h"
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

// The paths whose content differs, or that only one side has.
QString differences(const QMap<QString, QString>& actual, const QMap<QString, QString>& expected)
{
    QStringList paths;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (actual.value(it.key()) != it.value())
            paths.append(it.key());
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            paths.append(QStringLiteral("extra ") + it.key());
    }
    return paths.join(QStringLiteral(", "));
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
    void cancelDuringInstallLeavesRetry();
    void repairMendsAndReinstallStartsOver();
    void staleManifestIsFetchedAgain();
    void fullDiskAtStartThenRetry();
    void failedManifestWritesNetworkReport();
    void statusLine_data();
    void statusLine();
    void serverSwitchLeavesThePreviousServerAlone();
    void passwordIsAskedAndSentWithTheRequests();

private:
    // The "local" row on `siteFolder`, with its status service and status
    // file answered by the named files; a "nightly" row on `nightlySite`.
    void PointLocalRowAt(const QString& siteFolder, const QString& probe = QStringLiteral("probe.json"),
                         const QString& statusFile = QStringLiteral("status.txt"),
                         const QString& nightlySite = QStringLiteral("tocmissing"));
    FileUpdater* WaitForUpdater();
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

    // The first release as it stays: the first test publishes the second
    // release into "site".
    QVERIFY(copyTree(site, Utils::AppendPath(m_sRoot, QStringLiteral("v1"))));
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

    // The login server's status service and the status file, as files.
    QVERIFY(TestUtils::WriteFile(Utils::AppendPath(m_sRoot, QStringLiteral("probe.json")),
                                 "{\"status\": \"online\"}"));
    QVERIFY(TestUtils::WriteFile(Utils::AppendPath(m_sRoot, QStringLiteral("probe-offline.json")),
                                 "{\"status\": \"offline\"}"));
    QVERIFY(TestUtils::WriteFile(Utils::AppendPath(m_sRoot, QStringLiteral("status-offline.txt")),
                                 "{\"status\": \"offline\", \"message\": \"\"}"));
    QVERIFY(
        TestUtils::WriteFile(Utils::AppendPath(m_sRoot, QStringLiteral("status-maintenance.txt")),
                             "{\"status\": \"offline\", \"message\": \"Daily maintenance until 10:00\"}"));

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
    // The launcher's log of a failed test, for the reader of the failure.
    if (QTest::currentTestFailed()) {
        const QString path = QDir(buildFolder())
                                 .filePath(QStringLiteral("test-logs/%1.log")
                                               .arg(QString::fromLatin1(QTest::currentTestFunction())));
        QDir().mkpath(QFileInfo(path).path());
        TestUtils::WriteFile(path, LogCollector::Lines().join(QLatin1Char('\n')).toUtf8());
        qWarning("launcher log: %s", qPrintable(path));
    }
    MainDialog::SetCheckDelays(0, 0);
    MainDialog::SetPasswordPrompt({});
    Utils::SetFreeSpaceSource({});
    if (m_window)
        m_window->Quit(0, true);
    m_window.reset();
    QDir(GameFolder()).removeRecursively();
    m_boxes.reset();
}

void TestLauncherE2E::PointLocalRowAt(const QString& siteFolder, const QString& probe,
                                      const QString& statusFile, const QString& nightlySite)
{
    const QString base = m_server->HttpUrl(QStringLiteral("/")).toString();
    const QString row = QStringLiteral("{\"key\": \"%1\", \"update\": \"%2%3/\", "
                                       "\"launcher\": \"%2news/\", \"newsbox\": \"%2news/\", "
                                       "\"statusfile\": \"%2%4\", \"serverstatus\": \"%2%5\"}");
    const QByteArray json =
        QStringLiteral("{\"servers\": [%1, %2]}")
            .arg(row.arg(QStringLiteral("local"), base, siteFolder, statusFile, probe),
                 row.arg(QStringLiteral("nightly"), base, nightlySite, QStringLiteral("status-offline.txt"),
                         QStringLiteral("probe-offline.json")))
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

FileUpdater* TestLauncherE2E::WaitForUpdater()
{
    FileUpdater* updater = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            updater = m_window->findChild<FileUpdater*>();
            return updater != nullptr;
        },
        30000);
    return updater;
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

    MainDialog::SetCheckDelays(300, 0);
    m_window = StartWindow();
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("labelMainLabel"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->CurrentServerKey() == QStringLiteral("local") &&
                                 m_window->CurrentButtonState() == ButtonState::Retry,
                             30000);
    QVERIFY2(label->text().contains(status), qPrintable(label->text()));
    QCOMPARE(withoutOwnFiles(SiteFixture::Digests(GameFolder())), before);
    QVERIFY(
        QFileInfo::exists(Utils::AppendPath(GameFolder(), QStringLiteral("Tessary-Online.app/notes.txt"))));
    // The automatic check comes back by itself and, once the table is
    // there again, brings the game up to date.
    QVERIFY(m_window->findChild<QTimer*>(QStringLiteral("updateCheckTimer"))->isActive());
    const QString toc = Version::FromShortString(QStringLiteral("1.0.0.1"), QStringLiteral("tessaryonline"),
                                                 QStringLiteral("macosx"))
                            .GetTocUrl();
    const QString broken = Utils::AppendPath(Utils::AppendPath(m_sRoot, site), toc);
    const QString kept = broken + QStringLiteral(".broken");
    QFile::remove(kept);
    QVERIFY(!QFileInfo::exists(broken) || QFile::rename(broken, kept));
    QVERIFY(QFile::copy(Utils::AppendPath(Utils::AppendPath(m_sRoot, QStringLiteral("v1")), toc), broken));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Play, 30000);
    QCOMPARE(withoutOwnFiles(SiteFixture::Digests(GameFolder())),
             SiteFixture::Digests(Utils::AppendPath(m_sGames, QStringLiteral("1.0.0.1"))));
    // The site as it was, for the tests after this one.
    QVERIFY(QFile::remove(broken));
    QVERIFY(!QFileInfo::exists(kept) || QFile::rename(kept, broken));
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

void TestLauncherE2E::cancelDuringInstallLeavesRetry()
{
    PointLocalRowAt(QStringLiteral("v1"));
    m_window = StartWindow();
    FileUpdater* updater = WaitForUpdater();
    QVERIFY(updater);
    // Cancel the moment the first bytes of the install arrive: half a game
    // must never be offered as playable.
    bool pressed = false;
    connect(updater, &FileUpdater::downloadProgress, m_window.get(), [&] {
        if (pressed)
            return;
        pressed = true;
        QCOMPARE(m_window->CurrentButtonState(), ButtonState::Cancel);
        m_window->on_playButton_clicked();
    });
    QTRY_VERIFY_WITH_TIMEOUT(pressed, 30000);
    QCOMPARE(m_window->CurrentButtonState(), ButtonState::Retry);
    QVERIFY(!m_window->findChild<FileUpdater*>() || m_window->findChild<FileUpdater*>() != updater ||
            !updater->IsCheckOrUpdateRunning());
    QVERIFY(!m_window->findChild<QTimer*>(QStringLiteral("updateCheckTimer"))->isActive());
    QVERIFY(!QFileInfo::exists(Utils::AppendPath(
        GameFolder(), QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt"))));

    // Retry finishes the install.
    m_window->on_playButton_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Play, 30000);
    QCOMPARE(withoutOwnFiles(SiteFixture::Digests(GameFolder())),
             SiteFixture::Digests(Utils::AppendPath(m_sGames, QStringLiteral("1.0.0.1"))));
}

void TestLauncherE2E::repairMendsAndReinstallStartsOver()
{
    PointLocalRowAt(QStringLiteral("v1"));
    const QMap<QString, QString> published =
        SiteFixture::Digests(Utils::AppendPath(m_sGames, QStringLiteral("1.0.0.1")));
    m_window = StartWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Play, 30000);

    // One file changed in place (same size), one cut short, one gone. The
    // routine check looks at sizes only; a repair reads every byte.
    QStringList files = published.keys();
    files.removeAll(QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt"));
    QVERIFY(files.size() >= 3);
    const QString changed = Utils::AppendPath(GameFolder(), files.at(0));
    const QString cut = Utils::AppendPath(GameFolder(), files.at(1));
    const QString gone = Utils::AppendPath(GameFolder(), files.at(2));
    for (const QString& path : {changed, cut})
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        QFile file(changed);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray first = file.read(1);
        QVERIFY(!first.isEmpty());
        first[0] = char(first.at(0) ^ 0x5a);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(first), qint64(1));
    }
    QVERIFY(QFile::resize(cut, QFileInfo(cut).size() / 2));
    QVERIFY(QFile::remove(gone));

    QVERIFY(m_window->IsIdle());
    LogCollector::Clear();
    m_window->onMenuItemRepair();
    QTRY_VERIFY_WITH_TIMEOUT(LogCollector::Count(QStringLiteral("Update of files needed")) > 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Play, 30000);
    QVERIFY2(withoutOwnFiles(SiteFixture::Digests(GameFolder())) == published,
             qPrintable(differences(withoutOwnFiles(SiteFixture::Digests(GameFolder())), published)));

    // Reinstall: the folder goes, with a file of the player's in it, and the
    // game comes back whole.
    const QString stray = Utils::AppendPath(GameFolder(), QStringLiteral("stray.txt"));
    QVERIFY(TestUtils::WriteFile(stray, "stray"));
    LogCollector::Clear();
    m_window->Reinstall();
    QVERIFY(!QFileInfo::exists(stray));
    QTRY_VERIFY_WITH_TIMEOUT(LogCollector::Count(QStringLiteral("Update of files needed")) > 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Play, 30000);
    QVERIFY2(withoutOwnFiles(SiteFixture::Digests(GameFolder())) == published,
             qPrintable(differences(withoutOwnFiles(SiteFixture::Digests(GameFolder())), published)));
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("labelMainLabel"));
    QVERIFY2(label->text().startsWith(QStringLiteral("Update took: ")), qPrintable(label->text()));
    QVERIFY(m_boxes->Shown().isEmpty());
}

void TestLauncherE2E::staleManifestIsFetchedAgain()
{
    PointLocalRowAt(QStringLiteral("v1"));
    MainDialog::SetCheckDelays(60000, 20);
    // The last accepted manifest is from tomorrow: every copy the site
    // hands out is older.
    QVERIFY(QDir().mkpath(GameFolder()));
    const QString timeFile = Utils::AppendPath(GameFolder(), UpdateManifest::TimeFileName);
    QString error;
    QVERIFY2(UpdateManifest::WriteStoredTime(timeFile, QDateTime::currentDateTimeUtc().addDays(1), error),
             qPrintable(error));
    m_window = StartWindow();
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("labelMainLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Retry, 30000);
    QCOMPARE(LogCollector::Count(QStringLiteral("Outdated Manifest file received")), 5);
    QCOMPARE(label->text(),
             MainDialog::Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_CDN_DELIVERED_OUTDATED_MANIFES")));
    QVERIFY(!QFileInfo::exists(Utils::AppendPath(GameFolder(), QStringLiteral("Tessary-Online.app"))));

    // Once the site's copy is current again, Retry installs, and a later
    // stale episode starts counting afresh.
    QVERIFY(UpdateManifest::WriteStoredTime(timeFile, QDateTime::currentDateTimeUtc().addDays(-1), error));
    m_window->on_playButton_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Play, 30000);
    LogCollector::Clear();
    QVERIFY(UpdateManifest::WriteStoredTime(timeFile, QDateTime::currentDateTimeUtc().addDays(1), error));
    m_window->CheckForUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Retry, 30000);
    QCOMPARE(LogCollector::Count(QStringLiteral("NumRetries: 1 of 5")), 1);
    QCOMPARE(LogCollector::Count(QStringLiteral("NumRetries: 5 of 5")), 1);
}

void TestLauncherE2E::fullDiskAtStartThenRetry()
{
    PointLocalRowAt(QStringLiteral("v1"));
    Utils::SetFreeSpaceSource([](const QString&) { return qint64(1000000); });
    m_window = StartWindow();
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("labelMainLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Retry, 30000);
    QCOMPARE(label->text(), QStringLiteral("Not enough space!"));
    QCOMPARE(m_boxes->Shown().size(), 1);
    QCOMPARE(m_boxes->Shown().first().title, QStringLiteral("Not enough diskspace"));
    QVERIFY(m_window->TemporaryFolderPath().isEmpty());
    QVERIFY(!QFileInfo::exists(GameFolder()));

    // Still full: the box again and Retry, no check.
    m_window->on_playButton_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Retry, 30000);
    QCOMPARE(m_boxes->Shown().size(), 2);
    QVERIFY(m_window->TemporaryFolderPath().isEmpty());

    // Space freed: Retry sets the temporary folder up and installs.
    Utils::SetFreeSpaceSource({});
    m_window->on_playButton_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Play, 30000);
    QVERIFY(!m_window->TemporaryFolderPath().isEmpty());
    QVERIFY(m_window->TemporaryFolderPath() != QDir::currentPath());
    QCOMPARE(withoutOwnFiles(SiteFixture::Digests(GameFolder())),
             SiteFixture::Digests(Utils::AppendPath(m_sGames, QStringLiteral("1.0.0.1"))));
}

void TestLauncherE2E::failedManifestWritesNetworkReport()
{
    PointLocalRowAt(QStringLiteral("nosite"));
    m_window = StartWindow();
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("labelMainLabel"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->CurrentServerKey() == QStringLiteral("local") &&
                                 m_window->CurrentButtonState() == ButtonState::Retry,
                             30000);
    QVERIFY2(label->text().contains(QStringLiteral("/nosite/manifest.xml")), qPrintable(label->text()));
    // The report reaches the log before Retry shows: a name lookup of the
    // update host and of the CDN's name, and the CDN's answer.
    QVERIFY(LogCollector::Count(QStringLiteral("NSLOOKUP 127.0.0.1")) > 0);
    QVERIFY(LogCollector::Count(QStringLiteral("NSLOOKUP:")) > 0);
    // A 404 is an answer, not a glitch: asked once, not twenty times.
    QCOMPARE(LogCollector::Count(QStringLiteral("retrying download")), 0);
    QVERIFY(m_window->findChild<QTimer*>(QStringLiteral("updateCheckTimer"))->isActive());
}

void TestLauncherE2E::statusLine_data()
{
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("statusFile");
    QTest::addColumn<int>("state");
    QTest::newRow("online") << QStringLiteral("probe.json") << QStringLiteral("status-offline.txt")
                            << int(ServerStatus::State::Online);
    QTest::newRow("offline") << QStringLiteral("probe-offline.json") << QStringLiteral("status-offline.txt")
                             << int(ServerStatus::State::Offline);
    QTest::newRow("daily maintenance")
        << QStringLiteral("probe-offline.json") << QStringLiteral("status-maintenance.txt")
        << int(ServerStatus::State::DailyMaintenance);
}

void TestLauncherE2E::statusLine()
{
    QFETCH(QString, probe);
    QFETCH(QString, statusFile);
    QFETCH(int, state);
    PointLocalRowAt(QStringLiteral("v1"), probe, statusFile);
    m_window = StartWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Play, 30000);
    // The window has loaded its translations by now.
    const ServerStatus::Display display = ServerStatus::DisplayFor(ServerStatus::State(state));
    const QString expected =
        MainDialog::Tr(display.statusKey) +
        (display.messageKey.isEmpty() ? QString()
                                      : QStringLiteral(" - ") + MainDialog::Tr(display.messageKey));
    auto* status = m_window->findChild<QLabel*>(QStringLiteral("server_status_text"));
    QTRY_VERIFY2_WITH_TIMEOUT(status->isVisible() && status->text() == expected,
                              qPrintable(status->text() + QStringLiteral(" instead of ") + expected), 30000);
    QCOMPARE(expected.contains(QStringLiteral("aintenance")),
             ServerStatus::State(state) == ServerStatus::State::DailyMaintenance);
}

void TestLauncherE2E::serverSwitchLeavesThePreviousServerAlone()
{
    PointLocalRowAt(QStringLiteral("v1"));
    m_window = StartWindow();
    // While the install runs the choice is refused.
    FileUpdater* updater = WaitForUpdater();
    QVERIFY(updater);
    // Developer mode has listed the nightly row by now.
    auto* combo = m_window->findChild<TessaryComboBox*>(QStringLiteral("comboBoxServer"));
    QVERIFY(combo);
    const int nightly = combo->findData(QStringLiteral("nightly"));
    QVERIFY(nightly >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(updater->IsUpdateRunning(), 30000);
    m_window->onServerSelected(nightly);
    QCOMPARE(m_window->CurrentServerKey(), QStringLiteral("local"));
    QCOMPARE(m_boxes->Shown().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Play, 30000);
    auto* status = m_window->findChild<QLabel*>(QStringLiteral("server_status_text"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(),
                              MainDialog::Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_SERVER_IS_ONLINE")), 30000);

    // Idle: the switch drops the routine check and the status cycle of the
    // previous server; the line then shows the new server's own state.
    const QMap<QString, QString> before = SiteFixture::Digests(GameFolder());
    m_window->CheckServerStatus();
    m_window->onServerSelected(nightly);
    QCOMPARE(m_window->CurrentServerKey(), QStringLiteral("nightly"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Retry, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(status->isVisible(), 30000);
    QCOMPARE(status->text(), MainDialog::Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_SERVER_IS_OFFLINE")));
    QCOMPARE(SiteFixture::Digests(GameFolder()), before);
}

void TestLauncherE2E::passwordIsAskedAndSentWithTheRequests()
{
    // The first release behind a password: every request without the
    // credentials gets 401 with a challenge.
    FaultServer site;
    QVERIFY(site.Start());
    const QString v1 = Utils::AppendPath(m_sRoot, QStringLiteral("v1"));
    QDirIterator it(v1, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        site.SetFile("/v1/" + QDir(v1).relativeFilePath(path).toUtf8(), file.readAll(),
                     QFileInfo(path).lastModified().toUTC());
    }
    const QByteArray password = "c0rrect h0rse";
    site.RequireCredentials("tessary", password);

    const QString base = m_server->HttpUrl(QStringLiteral("/")).toString();
    const QByteArray json =
        QStringLiteral("{\"servers\": [{\"key\": \"local\", \"update\": \"%1\", "
                       "\"launcher\": \"%2news/\", \"newsbox\": \"%2news/\", "
                       "\"statusfile\": \"%2status.txt\", \"serverstatus\": \"%2probe.json\"}]}")
            .arg(site.Url("/v1/").toString(), base)
            .toUtf8();
    const QString servers = m_dir.filePath(QStringLiteral("servers-password.json"));
    QVERIFY(TestUtils::WriteFile(servers, json));
    QString error;
    QVERIFY2(ServerCatalogue::LoadOverrides(servers, error), qPrintable(error));

    // The player first declines, then mistypes, then gets it right.
    QStringList answers{QString(), QStringLiteral("wrong"), QString::fromUtf8(password)};
    int asked = 0;
    MainDialog::SetPasswordPrompt([&](QWidget*, QString& entered) {
        ++asked;
        entered = answers.takeFirst();
        return !entered.isEmpty();
    });
    m_window = StartWindow();
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("labelMainLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Retry, 30000);
    QCOMPARE(asked, 1);
    QVERIFY2(label->text().contains(QStringLiteral("manifest.xml")), qPrintable(label->text()));
    // Declined: no automatic check asks again every few seconds.
    QVERIFY(!m_window->findChild<QTimer*>(QStringLiteral("updateCheckTimer"))->isActive());

    m_window->on_playButton_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Play, 30000);
    QCOMPARE(asked, 3);
    QVERIFY2(withoutOwnFiles(SiteFixture::Digests(GameFolder())) ==
                 SiteFixture::Digests(Utils::AppendPath(m_sGames, QStringLiteral("1.0.0.1"))),
             "the game behind the password is installed");
    // Every file came with the credentials in a header, never in the URL;
    // the password is in no log line and not on screen.
    const QByteArray authorization = FaultServer::BasicAuthorization("tessary", password);
    int withCredentials = 0;
    for (const FaultServer::Request& request : site.Requests()) {
        QVERIFY(!request.path.contains("h0rse"));
        if (request.Header("Authorization") == authorization)
            ++withCredentials;
    }
    QVERIFY(withCredentials > 10);
    for (const QString& line : LogCollector::Lines())
        QVERIFY2(!line.contains(QStringLiteral("h0rse")) && !line.contains(QStringLiteral("wrong")),
                 qPrintable(line));
    QVERIFY(!label->text().contains(QStringLiteral("h0rse")));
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

// The launcher replacing itself: a newer launcher published on a loop-back
// update site is offered, downloaded into the temporary folder, checked
// against the manifest and handed to the desktop (a recording stand-in here),
// after which the launcher quits. Every failure ends at Retry with the
// automatic check armed again.

#include "LogCollector.h"
#include "MessageBoxRecorder.h"
#include "NginxServer.h"
#include "SitePublisher.h"
#include "TestCertificate.h"
#include "TestUtils.h"

#include "launcher/LauncherLogic.h"
#include "launcher/MainDialog.h"
#include "launcher/ServerCatalogue.h"
#include "net/NetworkManager.h"
#include "update/UpdateManifest.h"
#include "util/Utils.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using LauncherLogic::ButtonState;

namespace {

// The environment variable wins when set and non-empty; otherwise the folder compiled into the
// test is used, so an empty value counts as unset.
QString buildFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("TESSARY_BUILD_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(TESSARY_TEST_BUILD_DIR) : fromEnvironment;
}

// Walks only files, recursively, and recreates each one's path relative to `from` below `to`, so
// empty folders are not copied. It stops at the first folder it cannot make or file it cannot copy
// and returns false. Because QFile::copy refuses to overwrite, copying onto a tree that already
// holds a file of the same name also fails.
bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = Utils::AppendPath(to, QDir(from).relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// The bytes depend only on the seed, so each run publishes the same content. The seeds 1, 2 and 3
// used below give the installer and the two patch steps different bytes. Each byte is drawn from 0
// to 255.
QByteArray noise(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// What the stand-in for the system saw when it was asked to open a file.
struct HandOver
{
    QString path;
    QByteArray bytes;
    // Stays true, and the two bar fields stay -1, when no window exists at the moment of
    // hand-over.
    bool bButtonEnabled = true;
    int iBarValue = -1;
    int iBarMaximum = -1;
    QString sProgressText;
};

} // namespace

// One fixture serves all rows. The static launcher hooks are installed once in initTestCase and
// write into m_handedOver and m_exitCodes. init empties both before each test, and cleanup closes
// the window after it.
class TestSelfUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void installerIsDownloadedAndHandedOver();
    void failureEndsAtRetry_data();
    void failureEndsAtRetry();
    void patchChain_data();
    void patchChain();

private:
    // Rewrites the server catalogue so that its single row, keyed "local", takes its update site
    // from `siteFolder` below the loop-back server's root.
    void PointLocalRowAt(const QString& siteFolder);
    // Starts the window on `site` and waits for the Update button.
    void OfferedUpdate(const QString& site);
    // Joins the served root, a site folder and a path inside it, for example
    // root/launcher/<manifest file name>.
    QString SiteFile(const QString& site, const QString& relative) const
    {
        return Utils::AppendPath(Utils::AppendPath(m_sRoot, site), relative);
    }

    // nginx takes its paths without quotes; the site lives below the private
    // home, while the launcher's temporary folder has a blank and a quote.
    QTemporaryDir m_dir{QDir::homePath() + QStringLiteral("/selfupdate-XXXXXX")};
    // The folder nginx serves; each site ("launcher", "short", "missing", "chain", "chainshort")
    // is a subfolder of it.
    QString m_sRoot;
    QString m_sInstallerName; // the full installer's name on the site
    // The exact bytes published as the full installer, against which every hand-over is compared.
    QByteArray m_installer;
    // Started once in initTestCase and stopped in cleanupTestCase, so every test shares one
    // server.
    std::unique_ptr<NginxServer> m_server;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<MainDialog> m_window;
    // One entry for each call of the installer-opener hook, in call order.
    QList<HandOver> m_handedOver;
    // The opener hook's return value; false makes the launcher believe nothing could open the
    // installer.
    bool m_bOpens = true;
    // Codes the launcher passed to its exit hook, which records them instead of ending the
    // process.
    QList<int> m_exitCodes;
};

void TestSelfUpdate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    LogCollector::Install(QsLogging::TraceLevel);
    // The hooks are static, and the lambdas capture `this`, so they rely on the test object living
    // for the whole run, which main guarantees.
    MainDialog::SetOtherLauncherCheck([] { return false; });
    MainDialog::SetExitFunction([this](int code) { m_exitCodes.append(code); });
    // Takes a snapshot at the moment of hand-over: the file's bytes as they are then, plus the
    // play button, progress bar and progress text. That lets the test check what was on screen
    // while the download finished, after the launcher has moved on.
    MainDialog::SetInstallerOpener([this](const QString& path) {
        HandOver seen;
        seen.path = path;
        seen.bytes = TestUtils::ReadFile(path);
        if (m_window) {
            seen.bButtonEnabled =
                m_window->findChild<QPushButton*>(QStringLiteral("playButton"))->isEnabled();
            auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("progressBar"));
            seen.iBarValue = bar->value();
            seen.iBarMaximum = bar->maximum();
            seen.sProgressText = m_window->findChild<QLabel*>(QStringLiteral("progressText"))->text();
        }
        m_handedOver.append(seen);
        return m_bOpens;
    });
    // The CDN info address is on loop-back, so no outside host is contacted during the test.
    NetworkManager::SetCdnInfoUrl(QStringLiteral("http://127.0.0.1:9/info/json"));
    NetworkManager::SetCdnDiagnosticsHostName(QStringLiteral("localhost"));

    // A full installer of a few hundred kilobytes, so that the bar moves.
    m_sRoot = m_dir.filePath(QStringLiteral("www"));
    // 300 * 1024 + 17 = 307217 bytes. The 17 extra bytes keep the size off a multiple of 1024, and
    // the bar's maximum is then 307217 / 1024 = 300 by integer division.
    m_installer = noise(300 * 1024 + 17, 1);
    const QString installer = m_dir.filePath(QStringLiteral("Launcher Setup.dmg"));
    QVERIFY(TestUtils::WriteFile(installer, m_installer));
    const QString site = Utils::AppendPath(m_sRoot, QStringLiteral("launcher"));
    QString error;
    {
        // The publisher lives only in this block, so it is gone before the manifest is read back.
        SitePublisher publisher;
        QVERIFY2(publisher.PublishLauncher(site, QStringLiteral("2.0.0.0"), installer, error),
                 qPrintable(error));
    }
    // The manifest is read back to learn the name the publisher gave the installer on the site and
    // to confirm that it announces the full size.
    ManifestApplication published;
    QVERIFY2(UpdateManifest::ReadApplication(SiteFile(QStringLiteral("launcher"), UpdateManifest::FileName),
                                             UpdateManifest::LauncherKey, QStringLiteral("macosx"), published,
                                             error),
             qPrintable(error));
    m_sInstallerName = published.m_sFullDownloadFile;
    QCOMPARE(published.m_iFullDownloadSize, qint64(m_installer.size()));

    // The same site serving fewer bytes than its manifest announces.
    QVERIFY(copyTree(site, Utils::AppendPath(m_sRoot, QStringLiteral("short"))));
    // The manifest still announces 307217 bytes, but only the first 1000 are served.
    QVERIFY(
        TestUtils::WriteFile(SiteFile(QStringLiteral("short"), m_sInstallerName), m_installer.left(1000)));

    // And one that lost it.
    QVERIFY(copyTree(site, Utils::AppendPath(m_sRoot, QStringLiteral("missing"))));
    // The manifest still names the installer, but the file itself is deleted.
    QVERIFY(QFile::remove(SiteFile(QStringLiteral("missing"), m_sInstallerName)));

    // Two patch chains from 1.0.0.0 over 1.5.0.0 to 2.0.0.0: one whole, one
    // whose second step is served short.
    const QByteArray manifest =
        TestUtils::ReadFile(SiteFile(QStringLiteral("launcher"), UpdateManifest::FileName));
    const QByteArray first = noise(4000, 2);
    const QByteArray second = noise(5000, 3);
    // Both file names contain a blank. Their announced sizes are 4000 and 5000 bytes, taken from
    // the generated data.
    const QByteArray steps = QStringLiteral("<update file=\"patches/step one.pkg\" fromversion=\"1.0.0.0\" "
                                            "toversion=\"1.5.0.0\" filesize=\"%1\"/>\n"
                                            "<update file=\"patches/step two.pkg\" fromversion=\"1.5.0.0\" "
                                            "toversion=\"2.0.0.0\" filesize=\"%2\"/>\n")
                                 .arg(first.size())
                                 .arg(second.size())
                                 .toUtf8();
    // The splice below silently does nothing without this closing tag, so its presence is checked
    // first.
    QVERIFY(manifest.contains("</installer>"));
    for (const QString& chain : {QStringLiteral("chain"), QStringLiteral("chainshort")}) {
        QVERIFY(copyTree(site, Utils::AppendPath(m_sRoot, chain)));
        QByteArray text = manifest;
        text.replace("</installer>", steps + "</installer>");
        QVERIFY(TestUtils::WriteFile(SiteFile(chain, UpdateManifest::FileName), text));
        QVERIFY(TestUtils::WriteFile(SiteFile(chain, QStringLiteral("patches/step one.pkg")), first));
        // In "chainshort" the second step serves 10 of its 5000 announced bytes.
        QVERIFY(TestUtils::WriteFile(SiteFile(chain, QStringLiteral("patches/step two.pkg")),
                                     chain == QStringLiteral("chain") ? second : second.left(10)));
    }

    TestCertificate certificate;
    QVERIFY2(TestCertificate::Make(m_dir.path(), QStringLiteral("site"), QStringLiteral("/CN=127.0.0.1"),
                                   certificate, error),
             qPrintable(error));
    const QString name = QCoreApplication::applicationName();
    // The application name is switched only around Start and restored before the result is
    // checked, so a failed start does not leave it changed.
    QCoreApplication::setApplicationName(QStringLiteral("selfupdate"));
    m_server = std::make_unique<NginxServer>();
    const bool started = m_server->Start(m_sRoot, certificate, error);
    QCoreApplication::setApplicationName(name);
    QVERIFY2(started, qPrintable(error));

    // From here on the launcher's temporary folder gets a blank and a quote.
    const QString temporary = QDir::homePath() + QStringLiteral("/it's tmp");
    QVERIFY(QDir().mkpath(temporary));
    qputenv("TMPDIR", temporary.toLocal8Bit());
}

void TestSelfUpdate::cleanupTestCase()
{
    m_server->Stop();
}

void TestSelfUpdate::init()
{
    // Clears stored launcher settings so that no state carries over from the previous test.
    QSettings().clear();
    LogCollector::Clear();
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_handedOver.clear();
    m_exitCodes.clear();
    m_bOpens = true;
}

void TestSelfUpdate::cleanup()
{
    // On failure the collected launcher log goes to test-logs/<test function>.log below the build
    // folder, and its path is printed.
    if (QTest::currentTestFailed()) {
        const QString path = QDir(buildFolder())
                                 .filePath(QStringLiteral("test-logs/%1.log")
                                               .arg(QString::fromLatin1(QTest::currentTestFunction())));
        QDir().mkpath(QFileInfo(path).path());
        TestUtils::WriteFile(path, LogCollector::Lines().join(QLatin1Char('\n')).toUtf8());
        qWarning("launcher log: %s", qPrintable(path));
    }
    MainDialog::SetCheckDelays(0, 0);
    // The window is quit before it is destroyed.
    if (m_window)
        m_window->Quit(0, true);
    m_window.reset();
    m_boxes.reset();
    // patchChain points the bundle at a private folder; this puts it back on the build folder for
    // the next test.
    qputenv("TESSARY_BUNDLE_PARENT", buildFolder().toLocal8Bit());
}

void TestSelfUpdate::PointLocalRowAt(const QString& siteFolder)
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

void TestSelfUpdate::OfferedUpdate(const QString& site)
{
    PointLocalRowAt(site);
    m_window = std::make_unique<MainDialog>(false, QString(), false, false);
    // Both conditions must hold together: the window has settled on the local row and its check
    // has found the newer launcher. The wait is capped at 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->CurrentServerKey() == QStringLiteral("local") &&
                                 m_window->CurrentButtonState() == ButtonState::Update,
                             30000);
}

void TestSelfUpdate::installerIsDownloadedAndHandedOver()
{
    OfferedUpdate(QStringLiteral("launcher"));
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("labelMainLabel"));
    // The offer names the published version.
    QVERIFY2(label->text().contains(QStringLiteral("2.0.0.0")), qPrintable(label->text()));

    m_window->on_playButton_clicked();
    // The exit hook's first call marks the end of the self-update.
    QTRY_VERIFY_WITH_TIMEOUT(!m_exitCodes.isEmpty(), 30000);

    QCOMPARE(m_handedOver.size(), 1);
    const HandOver seen = m_handedOver.first();
    // The very bytes that were published, in the launcher's own temporary
    // folder, whose path has a blank and a quote in it.
    QCOMPARE(seen.bytes, m_installer);
    QVERIFY2(seen.path.startsWith(m_window->TemporaryFolderPath() + QStringLiteral("/installer/")),
             qPrintable(seen.path));
    QVERIFY2(seen.path.contains(QLatin1Char(' ')) && seen.path.contains(QLatin1Char('\'')),
             qPrintable(seen.path));
    // The download was shown while it ran, with the button out of reach.
    QVERIFY(!seen.bButtonEnabled);
    // 307217 / 1024 = 300, so the bar counts whole kilobytes and stands full at hand-over.
    QCOMPARE(seen.iBarMaximum, m_installer.size() / 1024);
    QCOMPARE(seen.iBarValue, seen.iBarMaximum);
    QVERIFY2(seen.sProgressText.contains(QStringLiteral("Downloading new launcher 2.0.0.0 - ")),
             qPrintable(seen.sProgressText));

    // Quit with 0 and without emptying the temporary folder: the installer
    // must outlive the launcher.
    QCOMPARE(m_exitCodes, QList<int>{0});
    QVERIFY(m_window->HasQuit());
    // The file is still there and unchanged after the launcher has quit.
    QCOMPARE(TestUtils::ReadFile(seen.path), m_installer);
    QVERIFY(m_boxes->Shown().isEmpty());
}

void TestSelfUpdate::failureEndsAtRetry_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("handedOver");
    QTest::addColumn<int>("boxes");
    // When the opener reports failure, the download was handed over once and one message box
    // explains it. A short or missing download never reaches hand-over and shows no box.
    QTest::newRow("nothing opens the installer") << QStringLiteral("launcher") << false << 1 << 1;
    QTest::newRow("installer shorter than announced") << QStringLiteral("short") << true << 0 << 0;
    QTest::newRow("installer missing on the site") << QStringLiteral("missing") << true << 0 << 0;
}

void TestSelfUpdate::failureEndsAtRetry()
{
    QFETCH(QString, site);
    QFETCH(bool, opens);
    QFETCH(int, handedOver);
    QFETCH(int, boxes);
    m_bOpens = opens;
    OfferedUpdate(site);

    m_window->on_playButton_clicked();
    // Every failure, whatever its cause, must end at Retry within 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Retry, 30000);
    QCOMPARE(m_handedOver.size(), handedOver);
    QCOMPARE(m_boxes->Shown().size(), boxes);
    QVERIFY(m_exitCodes.isEmpty());
    QVERIFY(!m_window->HasQuit());
    QVERIFY(m_window->findChild<QPushButton*>(QStringLiteral("playButton"))->isEnabled());
    // Both timers running means the automatic checks are armed again.
    QVERIFY(m_window->findChild<QTimer*>(QStringLiteral("updateCheckTimer"))->isActive());
    QVERIFY(m_window->findChild<QTimer*>(QStringLiteral("serverStatusTimer"))->isActive());
    QVERIFY(!m_window->findChild<QLabel*>(QStringLiteral("labelMainLabel"))->text().isEmpty());

    // Retry checks again, and the check offers the launcher anew.
    m_window->on_playButton_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->CurrentButtonState(), ButtonState::Update, 30000);
    QVERIFY(m_exitCodes.isEmpty());
}

void TestSelfUpdate::patchChain_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QStringList>("expected"); // the files handed over, in order
    QTest::newRow("every step arrives")
        << QStringLiteral("chain")
        << QStringList{QStringLiteral("step one.pkg"), QStringLiteral("step two.pkg")};
    // An empty string stands for the full installer in the expected list.
    QTest::newRow("a short step falls back to the full installer")
        << QStringLiteral("chainshort") << QStringList{QString()};
}

void TestSelfUpdate::patchChain()
{
    QFETCH(QString, site);
    QFETCH(QStringList, expected);
    // An installed launcher 1.0.0.0, from which the chain leads to 2.0.0.0.
    const QString bundle = m_dir.filePath(QStringLiteral("bundle"));
    // The installed version is written to the bundle's version.txt, the file the launcher's
    // version is read from in this test.
    const Version installed = Version::FromShortString(QStringLiteral("1.0.0.0"), UpdateManifest::LauncherKey,
                                                       QStringLiteral("macosx"));
    QVERIFY(TestUtils::WriteFile(
        Utils::AppendPath(bundle, QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt")),
        installed.toString(false).toUtf8()));
    // The window's texts come from the bundle too.
    const QString translation = QStringLiteral("Tessary-Online.app/Contents/Resources/tessarylauncher_en.qm");
    // Removed first because QFile::copy will not overwrite, and the other row of this test has
    // already placed it.
    QFile::remove(Utils::AppendPath(bundle, translation));
    QVERIFY(
        QFile::copy(Utils::AppendPath(buildFolder(), translation), Utils::AppendPath(bundle, translation)));
    // cleanup resets this variable to the build folder after the test.
    qputenv("TESSARY_BUNDLE_PARENT", bundle.toLocal8Bit());

    OfferedUpdate(site);
    QCOMPARE(m_window->Application(MainDialog::LauncherKey).m_currentVersion, installed);
    m_window->on_playButton_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(!m_exitCodes.isEmpty(), 30000);

    QStringList handed;
    for (const HandOver& seen : qAsConst(m_handedOver)) {
        const QString name = QFileInfo(seen.path).fileName();
        // Hand-overs of the full installer are recorded as an empty string and patch steps by file
        // name. For "chainshort" the short second step must lead to a single full-installer
        // hand-over.
        handed.append(name == QFileInfo(m_sInstallerName).fileName() ? QString() : name);
        // Each handed-over file must match byte for byte the file it came from on the site.
        const QString published = name.endsWith(QStringLiteral(".pkg"))
                                      ? SiteFile(site, QStringLiteral("patches/") + name)
                                      : SiteFile(site, m_sInstallerName);
        QCOMPARE(seen.bytes, TestUtils::ReadFile(published));
    }
    QCOMPARE(handed, expected);
    QVERIFY(m_boxes->Shown().isEmpty());
}

int main(int argc, char** argv)
{
    // A private home holds the settings, and the temporary folder sits below it until initTestCase
    // redirects TMPDIR.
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

    // The extra arguments reach only QApplication. QTest::qExec gets the original argc and argv,
    // so the test runner never sees them. The byte arrays live until main returns, which keeps the
    // pointers valid.
    QByteArray server("SERVER_local");
    QByteArray developer("DEVMODE");
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(server.data());
    arguments.push_back(developer.data());
    // QApplication keeps a reference to its argument count, so the count must be a variable that
    // outlives it.
    int appArgc = int(arguments.size());
    QApplication app(appArgc, arguments.data());
    // A fixed English locale keeps the formatted texts that the tests compare stable.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    TestSelfUpdate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_selfupdate.moc"

// The update manifest read for each application, and the decisions of an
// update check: the launcher's download list, stale manifests, the game's
// check mode, the game-folder clean-up and the disk-space check.

#include "SitePublisher.h"
#include "TestUtils.h"
#include "update/LatestFiles.h"
#include "update/UpdateDecision.h"
#include "update/UpdateManifest.h"
#include "util/Utils.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace UpdateDecision;

// Registering both enums as metatypes lets the data tables below hold them in QTest::addColumn
// columns and read them back with QFETCH; without it neither manifestTime_data nor
// updateSpace_data compiles.
Q_DECLARE_METATYPE(UpdateDecision::ManifestFreshness)
Q_DECLARE_METATYPE(UpdateDecision::SpaceShortage)

namespace {

// One platform name serves three roles: tagging every Version built here, choosing the platform
// element the manifest reader looks in, and matching the "<macosx>" elements in the fixtures. Rows
// that put entries under "<win>" rely on it differing.
const QString Platform = QStringLiteral("macosx");

Version Launcher(QString const& numbers)
{
    return Version::FromShortString(numbers, UpdateManifest::LauncherKey, Platform);
}

// Same as Launcher but tagged with the game's key; gameCheck compares the plan's URLs against
// versions made this way.
Version Game(QString const& numbers)
{
    return Version::FromShortString(numbers, UpdateManifest::GameKey, Platform);
}

// "from>to:file:size" steps separated by ";".
QList<TPatch> Steps(QString const& text)
{
    QList<TPatch> patches;
    for (QString const& step : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = step.split(QLatin1Char(':'));
        const QStringList versions = parts.at(0).split(QLatin1Char('>'));
        TPatch patch;
        patch.from = Launcher(versions.at(0));
        patch.to = Launcher(versions.at(1));
        patch.m_sFile = parts.at(1);
        patch.m_iFileSize = parts.at(2).toLongLong();
        patches.append(patch);
    }
    return patches;
}

// Reduces a patch list to its file names joined by commas, so a whole plan compares as one string:
// "p1,p2" for a chain, "full" for a full download, and "" for an empty list.
QString Files(QList<TPatch> const& patches)
{
    QStringList files;
    for (TPatch const& patch : patches)
        files.append(patch.m_sFile);
    return files.join(QLatin1Char(','));
}

// Thirty-two copies of one character, the length of an MD5 digest written in hex; with a hex
// letter the value passes the digest check that the table of contents applies.
QByteArray Digest(char c)
{
    return QByteArray(32, c);
}

// A tiny game folder: its version file and one data file.
QString TinyGame(QString const& parent, QString const& version, QByteArray const& data)
{
    const QString folder = Utils::AppendPath(parent, QStringLiteral("game-") + version);
    TestUtils::WriteFile(
        Utils::AppendPath(folder, QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt")),
        Game(version).toString(true).toUtf8());
    // The data file is what changes between published versions: readsPublishedSite flips one byte
    // before publishing the second, so the two game versions differ in this file alone.
    TestUtils::WriteFile(Utils::AppendPath(folder, QStringLiteral("Tessary-Online.app/Contents/data.bin")),
                         data);
    return folder;
}

} // namespace

// Each private slot is one test; the data-driven ones get their rows from the matching "_data"
// slot. m_dir lives as long as the object, so files written in one slot stay on disk until all
// slots have run.
class TestManifest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared across all slots and only ever incremented, so each document written gets a new name
    // (1.xml, 2.xml, ...) and never replaces a file that an earlier test still names.
    int m_iCounter = 0;

    // Returns the path even when TestUtils::WriteFile reports failure; a test whose file was not
    // written then fails in the parse call that reads it.
    QString Write(QByteArray const& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("%1.xml").arg(++m_iCounter));
        TestUtils::WriteFile(path, content);
        return path;
    }

private slots:
    // What the publisher writes is what the launcher reads: versions, full
    // downloads and patches of both applications, and every path they name
    // exists on the site with the size the manifest gives.
    void readsPublishedSite()
    {
        // The site folder and the installer are both made inside m_dir and are removed with it
        // once the tests end.
        const QString site = m_dir.filePath(QStringLiteral("site"));
        const QString installer = m_dir.filePath(QStringLiteral("Tessary Online Installer.dmg"));
        // A known nonzero size for the installer, so the later size comparison cannot pass by two
        // zeros matching.
        QVERIFY(TestUtils::WriteFile(installer, QByteArray(12345, 'i')));
        QByteArray data(20000, 'x');
        SitePublisher publisher;
        QString error;
        QVERIFY2(publisher.PublishGame(site, QStringLiteral("1.0.0.1"),
                                       TinyGame(m_dir.path(), QStringLiteral("1.0.0.1"), data), -1, error),
                 qPrintable(error));
        QVERIFY2(publisher.PublishLauncher(site, QStringLiteral("1.0.0.2"), installer, error),
                 qPrintable(error));
        data[100] = 'y';
        QVERIFY2(publisher.PublishGame(site, QStringLiteral("1.0.0.2"),
                                       TinyGame(m_dir.path(), QStringLiteral("1.0.0.2"), data), -1, error),
                 qPrintable(error));
        // The update manifest sits at the site's root under UpdateManifest::FileName; every path
        // it names is relative to that root.
        const QString manifest = Utils::AppendPath(site, UpdateManifest::FileName);

        ManifestApplication launcher;
        QVERIFY2(
            UpdateManifest::ReadApplication(manifest, UpdateManifest::LauncherKey, Platform, launcher, error),
            qPrintable(error));
        QCOMPARE(launcher.m_Latest, Launcher(QStringLiteral("1.0.0.2")));
        QCOMPARE(launcher.m_Latest.m_sApplication, UpdateManifest::LauncherKey);
        // The full download's path, joined to the site root, must name a file whose real size is
        // the size the manifest states.
        QCOMPARE(QFileInfo(Utils::AppendPath(site, launcher.m_sFullDownloadFile)).size(),
                 launcher.m_iFullDownloadSize);
        const LauncherPlan plan = PlanLauncherUpdate(Launcher(QStringLiteral("1.0.0.1")), launcher, false);
        QVERIFY(plan.bFullDownload);
        QCOMPARE(Files(plan.patches), launcher.m_sFullDownloadFile);

        ManifestApplication game;
        QVERIFY2(UpdateManifest::ReadGame(manifest, Platform, game, error), qPrintable(error));
        QCOMPARE(game.m_Latest, Game(QStringLiteral("1.0.0.2")));
        QCOMPARE(QFileInfo(Utils::AppendPath(site, game.m_sFullDownloadFile)).size(),
                 game.m_iFullDownloadSize);
        // Two published game versions must yield at least one patch, and each patch file must
        // exist on the site with its stated size.
        QVERIFY(!game.m_Patches.isEmpty());
        for (TPatch const& patch : game.m_Patches)
            QCOMPARE(QFileInfo(Utils::AppendPath(site, patch.m_sFile)).size(), patch.m_iFileSize);

        CheckInputs in;
        in.installed = Game(QStringLiteral("1.0.0.1"));
        in.latest = game.m_Latest;
        in.bPatchExists = game.HasPatch(in.installed, in.latest);
        QVERIFY(in.bPatchExists);
        const CheckPlan check = PlanGameCheck(in);
        QVERIFY(check.bFetchPatchManifest);
        // The plan's URLs are relative to the site root, so joining them to the site folder must
        // find real files; the URL is printed if it does not.
        QVERIFY2(QFileInfo::exists(Utils::AppendPath(site, check.sPatchManifestUrl)),
                 qPrintable(check.sPatchManifestUrl));
        QVERIFY2(QFileInfo::exists(Utils::AppendPath(site, check.sTocUrl)), qPrintable(check.sTocUrl));
    }

    // Each row gives a manifest, the application key to read, whether reading succeeds, and, for
    // rows that succeed, the values expected back. readApplication ignores the remaining columns
    // when "ok" is false.
    void readApplication_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("fullFile");
        QTest::addColumn<qint64>("fullSize");
        QTest::addColumn<int>("force"); // -1 absent, 0 false, 1 true
        QTest::addColumn<QString>("patches");

        const QByteArray full = "<fullinstall file=\"full/l.dmg\" version=\"1.0.0.2\" filesize=\"300\"/>";
        const QByteArray update =
            "<update fromversion=\"1.0.0.1\" toversion=\"1.0.0.2\" file=\"p/a.zip\" filesize=\"7\"/>";
        // Wraps the entries in an XML declaration and a root element, so a row only spells out
        // what sits under the root.
        auto wrap = [](QByteArray const& inner) -> QByteArray {
            return "<?xml version=\"1.0\"?><manifest>" + inner + "</manifest>";
        };

        // The platform element encloses the application element here; the next row reverses that,
        // so both orders must be accepted.
        QTest::newRow("platform outside")
            << wrap("<macosx><installer>" + full + update + "</installer></macosx>")
            << UpdateManifest::LauncherKey << true << "1.0.0.2"
            << "full/l.dmg" << qint64(300) << -1 << "p/a.zip";
        // An unrelated element between application and platform does not stop the entries from
        // being found.
        QTest::newRow("application outside")
            << wrap("<installer><x><macosx>" + full + update + "</macosx></x></installer>")
            << UpdateManifest::LauncherKey << true << "1.0.0.2"
            << "full/l.dmg" << qint64(300) << -1 << "p/a.zip";
        // Only entries under the "<macosx>" element count. The empty installer element there still
        // counts as present, so reading succeeds and the latest version stays 0.0.0.0.
        QTest::newRow("entries of the other platform ignored")
            << wrap("<win><installer>" + full + "</installer></win><macosx><installer/></macosx>")
            << UpdateManifest::LauncherKey << true << ""
            << "" << qint64(0) << -1 << "";
        // A game full install with a higher version beside the launcher's entries changes nothing
        // that is read for the launcher.
        QTest::newRow("entries of the other application ignored")
            << wrap("<macosx><installer>" + full +
                    "</installer><tessaryonline>"
                    "<fullinstall file=\"g.zip\" version=\"2.0.0.0\"/></tessaryonline></macosx>")
            << UpdateManifest::LauncherKey << true << "1.0.0.2"
            << "full/l.dmg" << qint64(300) << -1 << "";
        // The requested application must have its own element; a full install under another
        // application's element does not stand in for it.
        QTest::newRow("no installer element")
            << wrap("<macosx><tessaryonline>" + full + "</tessaryonline></macosx>")
            << UpdateManifest::LauncherKey << false << ""
            << "" << qint64(0) << -1 << "";
        // Five billion bytes cannot fit in 32 bits, so the size must be parsed and kept as a
        // 64-bit value.
        QTest::newRow("full download past 2 GB")
            << wrap("<macosx><installer><fullinstall file=\"f\" version=\"1.0.0.2\" filesize=\"5000000000\"/>"
                    "</installer></macosx>")
            << UpdateManifest::LauncherKey << true << "1.0.0.2"
            << "f" << qint64(5000000000) << -1 << "";
        // A missing filesize reads as 0 rather than as an error.
        QTest::newRow("no filesize")
            << wrap("<macosx><installer><fullinstall file=\"f\" version=\"1.0.0.2\"/></installer></macosx>")
            << UpdateManifest::LauncherKey << true << "1.0.0.2"
            << "f" << qint64(0) << -1 << "";
        // "True" with a capital T sets the flag; force 1 means the attribute is present and true.
        QTest::newRow("force True") << wrap("<macosx><installer><fullinstall file=\"f\" version=\"1.0.0.2\" "
                                            "forceexplicitversion=\"True\"/>"
                                            "</installer></macosx>")
                                    << UpdateManifest::LauncherKey << true << "1.0.0.2"
                                    << "f" << qint64(0) << 1 << "";
        // Lower-case "true" still marks the attribute as present but leaves its value false (force
        // 0), so only the exact spelling "True" counts.
        QTest::newRow("force true (lower case) clears")
            << wrap("<macosx><installer><fullinstall file=\"f\" version=\"1.0.0.2\" "
                    "forceexplicitversion=\"true\"/>"
                    "</installer></macosx>")
            << UpdateManifest::LauncherKey << true << "1.0.0.2"
            << "f" << qint64(0) << 0 << "";
        // A full install without a version is refused, since there would be no latest version to
        // compare against.
        QTest::newRow("fullinstall without version")
            << wrap("<macosx><installer><fullinstall file=\"f\"/></installer></macosx>")
            << UpdateManifest::LauncherKey << false << ""
            << "" << qint64(0) << -1 << "";
        // Versions must have exactly four numbers; "1.0.2" is refused.
        QTest::newRow("version not four numbers")
            << wrap("<macosx><installer><fullinstall file=\"f\" version=\"1.0.2\"/></installer></macosx>")
            << UpdateManifest::LauncherKey << false << ""
            << "" << qint64(0) << -1 << "";
        QTest::newRow("update from a version not four numbers")
            << wrap("<macosx><installer><update fromversion=\"1.0\" toversion=\"1.0.0.2\" file=\"p\"/>"
                    "</installer></macosx>")
            << UpdateManifest::LauncherKey << false << ""
            << "" << qint64(0) << -1 << "";
        QTest::newRow("update without toversion")
            << wrap("<macosx><installer><update fromversion=\"1.0.0.1\" file=\"p\"/></installer></macosx>")
            << UpdateManifest::LauncherKey << false << ""
            << "" << qint64(0) << -1 << "";
        // The installer element is never closed before "</macosx>", so the document does not
        // parse.
        QTest::newRow("broken xml") << QByteArray("<manifest><macosx><installer>" + full + "</macosx>")
                                    << UpdateManifest::LauncherKey << false << ""
                                    << "" << qint64(0) << -1 << "";
        // A broken game entry does not spoil the launcher's part, and the
        // other way round.
        QTest::newRow("game part broken, launcher read")
            << wrap("<macosx><installer>" + full +
                    "</installer><tessaryonline><fullinstall file=\"g\"/>"
                    "</tessaryonline></macosx>")
            << UpdateManifest::LauncherKey << true << "1.0.0.2"
            << "full/l.dmg" << qint64(300) << -1 << "";
        // The launcher's entries are good, but a game full install without a version makes reading
        // the game fail.
        QTest::newRow("game part broken, game refused")
            << wrap("<macosx><installer>" + full +
                    "</installer><tessaryonline><fullinstall file=\"g\"/>"
                    "</tessaryonline></macosx>")
            << UpdateManifest::GameKey << false << ""
            << "" << qint64(0) << -1 << "";

        // Paths that leave the update site.
        const QList<QByteArray> hostile = {"/etc/passwd", "../outside.dmg",   "perfileupdate/../../x.zip",
                                           "C:/x.zip",    "a\\..\\..\\x.zip", "p.zip?x=1"};
        // Each path gives two rows, one as the launcher's full download and one as a game patch
        // file. Each must be refused, because all of them either leave the site root or carry a
        // query.
        for (QByteArray const& path : hostile) {
            QTest::newRow(QByteArray("full file " + path).constData())
                << wrap("<macosx><installer><fullinstall file=\"" + path +
                        "\" version=\"1.0.0.2\"/></installer></macosx>")
                << UpdateManifest::LauncherKey << false << ""
                << "" << qint64(0) << -1 << "";
            QTest::newRow(QByteArray("patch file " + path).constData())
                << wrap("<macosx><tessaryonline><update fromversion=\"1.0.0.1\" toversion=\"1.0.0.2\" "
                        "file=\"" +
                        path + "\"/></tessaryonline></macosx>")
                << UpdateManifest::GameKey << false << ""
                << "" << qint64(0) << -1 << "";
        }
    }

    // Succeeding must go with an empty error text and failing with a non-empty one. After a
    // failure the output's contents are not checked.
    void readApplication()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, key);
        QFETCH(bool, ok);

        ManifestApplication application;
        QString error;
        QCOMPARE(UpdateManifest::ReadApplication(Write(xml), key, Platform, application, error), ok);
        QCOMPARE(error.isEmpty(), ok);
        if (!ok)
            return;
        QFETCH(QString, latest);
        QFETCH(QString, fullFile);
        QFETCH(qint64, fullSize);
        QFETCH(int, force);
        QFETCH(QString, patches);
        // An empty "latest" column stands for no full install having been read, which leaves the
        // version at 0.0.0.0.
        QCOMPARE(application.m_Latest.toShortString(false),
                 latest.isEmpty() ? QStringLiteral("0.0.0.0") : latest);
        QCOMPARE(application.m_sFullDownloadFile, fullFile);
        QCOMPARE(application.m_iFullDownloadSize, fullSize);
        // The force column encodes both flags: -1 means the attribute was absent, 0 means present
        // and false, 1 means present and true.
        QCOMPARE(application.m_bHasForceExplicitVersion, force >= 0);
        QCOMPARE(application.m_bForceExplicitVersion, force == 1);
        QCOMPARE(Files(application.m_Patches), patches);
    }

    // A game entry holding only an update reads fine as a plain application. ReadGame refuses it,
    // with an error text, because there is no latest version. A manifest file that does not exist
    // is refused as well.
    void gameNeedsLatestVersion()
    {
        ManifestApplication game;
        QString error;
        const QString path =
            Write("<m><macosx><tessaryonline><update fromversion=\"1.0.0.1\" toversion=\"1.0.0.2\" "
                  "file=\"p.zip\"/></tessaryonline></macosx></m>");
        QVERIFY(UpdateManifest::ReadApplication(path, UpdateManifest::GameKey, Platform, game, error));
        QVERIFY(!UpdateManifest::ReadGame(path, Platform, game, error));
        QVERIFY(!error.isEmpty());
        QVERIFY(
            !UpdateManifest::ReadGame(m_dir.filePath(QStringLiteral("missing.xml")), Platform, game, error));
    }

    // The launcher's patches say nothing of the game's, even where their
    // version numbers coincide.
    void gamePatchesFromGameEntriesOnly()
    {
        const QString path = Write(
            "<m><macosx><installer><update fromversion=\"1.0.0.1\" toversion=\"1.0.0.2\" file=\"l.zip\"/>"
            "</installer><tessaryonline><fullinstall file=\"g.zip\" "
            "version=\"1.0.0.2\"/></tessaryonline></macosx></m>");
        ManifestApplication game;
        QString error;
        QVERIFY2(UpdateManifest::ReadGame(path, Platform, game, error), qPrintable(error));
        QVERIFY(!game.HasPatch(Game(QStringLiteral("1.0.0.1")), Game(QStringLiteral("1.0.0.2"))));
    }

    // Each row gives the installed and latest launcher versions, the patch steps, the full
    // download size and the force flag, then the files the plan must fetch and their total size.
    void launcherPlan_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<qint64>("fullSize");
        QTest::addColumn<int>("force"); // -1: manifest silent, launcher default false
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qint64>("total");

        // Following the chain costs 10 + 20 = 30 bytes, against 25 or 35 for the full download in
        // the rows below.
        const QString chain = QStringLiteral("1.0.0.0>1.0.0.1:p1:10;1.0.0.1>1.0.0.2:p2:20");
        // The manifest is silent and the launcher's own setting (false) counts, so the chain is
        // taken even though it costs 30 bytes against 25.
        QTest::newRow("chain") << "1.0.0.0"
                               << "1.0.0.2" << chain << qint64(25) << -1 << "p1,p2" << qint64(30);
        // With forcing on, the cheaper way wins: 25 bytes of full download beat 30 bytes of
        // patches.
        QTest::newRow("forced, full smaller")
            << "1.0.0.0"
            << "1.0.0.2" << chain << qint64(25) << 1 << "full" << qint64(25);
        // Forced again, but now the chain's 30 bytes beat the full download's 35, so the patches
        // are taken.
        QTest::newRow("forced, full larger")
            << "1.0.0.0"
            << "1.0.0.2" << chain << qint64(35) << 1 << "p1,p2" << qint64(30);
        QTest::newRow("greatest target wins") << "1.0.0.0"
                                              << "1.0.0.3"
                                              << "1.0.0.0>1.0.0.1:a:1;1.0.0.0>1.0.0.3:b:1;1.0.0.0>1.0.0.2:c:1"
                                              << qint64(9) << -1 << "b" << qint64(1);
        // Two steps reach the same version, and the one listed first is used.
        QTest::newRow("equal targets: first wins")
            << "1.0.0.0"
            << "1.0.0.1"
            << "1.0.0.0>1.0.0.1:a:1;1.0.0.0>1.0.0.1:b:1" << qint64(9) << -1 << "a" << qint64(1);
        QTest::newRow("cycle") << "1.0.0.0"
                               << "1.0.0.3"
                               << "1.0.0.0>1.0.0.1:a:1;1.0.0.1>1.0.0.0:b:1" << qint64(9) << -1 << "full"
                               << qint64(9);
        QTest::newRow("longer cycle, forced") << "1.0.0.0"
                                              << "1.0.0.9"
                                              << "1.0.0.0>1.0.0.1:a:1;1.0.0.1>1.0.0.2:b:1;1.0.0.2>1.0.0.0:c:1"
                                              << qint64(9) << 1 << "full" << qint64(9);
        QTest::newRow("chain ends short") << "1.0.0.0"
                                          << "1.0.0.3"
                                          << "1.0.0.0>1.0.0.1:a:1" << qint64(9) << -1 << "full" << qint64(9);
        QTest::newRow("chain overshoots") << "1.0.0.0"
                                          << "1.0.0.2"
                                          << "1.0.0.0>1.0.0.5:a:1" << qint64(9) << -1 << "full" << qint64(9);
        // Installed equals latest, so nothing is fetched, even with forcing on and a chain listed.
        QTest::newRow("current") << "1.0.0.2"
                                 << "1.0.0.2" << chain << qint64(9) << 1 << "" << qint64(0);
        // An installed launcher newer than the latest is left alone unless forcing is on.
        QTest::newRow("newer than latest") << "1.0.0.3"
                                           << "1.0.0.2" << QString() << qint64(9) << -1 << "" << qint64(0);
        // With forcing on, a newer launcher is brought back to the latest one through the full
        // download.
        QTest::newRow("newer than latest, forced")
            << "1.0.0.3"
            << "1.0.0.2" << QString() << qint64(9) << 1 << "full" << qint64(9);
        // No latest version named means no plan at all, even when forced and with a step listed.
        QTest::newRow("no latest launcher named")
            << "1.0.0.0" << QString() << "1.0.0.0>1.0.0.1:a:1" << qint64(9) << 1 << "" << qint64(0);
        // A step with no file cannot be downloaded, so the full download is used.
        QTest::newRow("step without file") << "1.0.0.0"
                                           << "1.0.0.1"
                                           << "1.0.0.0>1.0.0.1::1" << qint64(9) << -1 << "full" << qint64(9);
    }

    // The third argument to PlanLauncherUpdate is the launcher's own force setting, held false
    // here; the rows set the manifest's flag through the "force" column.
    void launcherPlan()
    {
        QFETCH(QString, installed);
        QFETCH(QString, latest);
        QFETCH(QString, steps);
        QFETCH(qint64, fullSize);
        QFETCH(int, force);
        QFETCH(QString, expected);
        QFETCH(qint64, total);

        ManifestApplication launcher;
        launcher.m_Latest = Launcher(latest);
        launcher.m_sFullDownloadFile = QStringLiteral("full");
        launcher.m_iFullDownloadSize = fullSize;
        launcher.m_bHasForceExplicitVersion = force >= 0;
        launcher.m_bForceExplicitVersion = force == 1;
        launcher.m_Patches = Steps(steps);

        const LauncherPlan plan = PlanLauncherUpdate(Launcher(installed), launcher, false);
        QCOMPARE(Files(plan.patches), expected);
        QCOMPARE(plan.iTotalBytes, total);
        // A plan is a full download exactly when its single file is "full", the name the test
        // gives the manifest's full download.
        QCOMPARE(plan.bFullDownload, expected == QLatin1String("full"));
        // The full download appears as one patch entry going straight from the installed version
        // to the latest one.
        if (plan.bFullDownload) {
            QCOMPARE(plan.patches.at(0).from, Launcher(installed));
            QCOMPARE(plan.patches.at(0).to, Launcher(latest));
        }
    }

    // The full download costs 1 byte and the only patch costs 5, so which one is taken shows
    // whether forcing applies.
    void launcherPlanFlagDefaultAndNoFullFile()
    {
        ManifestApplication launcher;
        launcher.m_Latest = Launcher(QStringLiteral("1.0.0.2"));
        launcher.m_sFullDownloadFile = QStringLiteral("full");
        launcher.m_iFullDownloadSize = 1;
        launcher.m_Patches = Steps(QStringLiteral("1.0.0.0>1.0.0.2:p:5"));
        // The launcher's own setting counts while the manifest is silent.
        QCOMPARE(Files(PlanLauncherUpdate(Launcher(QStringLiteral("1.0.0.0")), launcher, true).patches),
                 QStringLiteral("full"));
        // The manifest now states its flag, left false, and it overrides the launcher's true, so
        // the patch is taken.
        launcher.m_bHasForceExplicitVersion = true;
        QCOMPARE(Files(PlanLauncherUpdate(Launcher(QStringLiteral("1.0.0.0")), launcher, true).patches),
                 QStringLiteral("p"));
        // A needed full download the manifest does not name leaves nothing to fetch.
        launcher.m_sFullDownloadFile.clear();
        launcher.m_Patches.clear();
        const LauncherPlan plan = PlanLauncherUpdate(Launcher(QStringLiteral("1.0.0.0")), launcher, false);
        QVERIFY(plan.bFullDownload);
        QVERIFY(plan.patches.isEmpty());
    }

    // remoteOffset is the fetched copy's Last-Modified in seconds against the stored time; INT_MIN
    // stands for no header at all. "retries" is the count going in and "retriesAfter" the count
    // the judgement returns.
    void manifestTime_data()
    {
        QTest::addColumn<int>("remoteOffset"); // seconds against the stored time
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("retries");
        QTest::addColumn<ManifestFreshness>("verdict");
        QTest::addColumn<int>("retriesAfter");

        // Accepting a copy always returns a retry count of 0, even when retries had built up
        // before.
        QTest::newRow("equal") << 0 << true << 0 << ManifestFreshness::Accept << 0;
        QTest::newRow("a fresh copy resets the count") << 60 << true << 3 << ManifestFreshness::Accept << 0;
        // A copy one second older than the stored time is stale and is retried, which adds one to
        // the count.
        QTest::newRow("one second older") << -1 << true << 0 << ManifestFreshness::Retry << 1;
        QTest::newRow("fifth retry") << -1 << true << 4 << ManifestFreshness::Retry << 5;
        // After five retries a sixth stale copy gives up and resets the count to 0.
        QTest::newRow("sixth stale copy") << -1 << true << 5 << ManifestFreshness::GiveUp << 0;
        // The site must send Last-Modified: a copy without one counts as stale.
        QTest::newRow("no Last-Modified") << INT_MIN << true << 0 << ManifestFreshness::Retry << 1;
        // With nothing stored there is nothing to compare against, so even a copy an hour older is
        // accepted.
        QTest::newRow("nothing stored") << -3600 << false << 2 << ManifestFreshness::Accept << 0;
    }

    void manifestTime()
    {
        QFETCH(int, remoteOffset);
        QFETCH(bool, stored);
        QFETCH(int, retries);
        QFETCH(ManifestFreshness, verdict);
        QFETCH(int, retriesAfter);

        // The fixed stored instant is given in UTC, so the offsets in the rows cannot depend on
        // the machine's time zone.
        const QDateTime storedTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);
        // INT_MIN picks an invalid QDateTime, the value a response without Last-Modified produces.
        const QDateTime remote = remoteOffset == INT_MIN ? QDateTime() : storedTime.addSecs(remoteOffset);
        const FreshnessResult result = JudgeManifestTime(remote, stored ? storedTime : QDateTime(), retries);
        QCOMPARE(result.verdict, verdict);
        QCOMPARE(result.iRetries, retriesAfter);
    }

    // The stored time comes back as the same instant, so the next copy of
    // the same manifest is not taken for a stale one.
    void storedTimeRoundTrip()
    {
        // No time file exists yet at this path, so reading it must give an invalid time rather
        // than a default instant.
        const QString path = m_dir.filePath(UpdateManifest::TimeFileName);
        QVERIFY(!UpdateManifest::ReadStoredTime(path).isValid());
        const QDateTime lastModified(QDate(2026, 3, 1), QTime(12, 0, 7), Qt::UTC);
        QString error;
        QVERIFY2(UpdateManifest::WriteStoredTime(path, lastModified, error), qPrintable(error));
        const QDateTime read = UpdateManifest::ReadStoredTime(path);
        // The comparison is made in UTC, so the instant must survive the write and read even if it
        // comes back in another time spec.
        QCOMPARE(read.toUTC(), lastModified);
        // The restored time judged against the same Last-Modified must be accepted, and one second
        // earlier must be retried.
        QCOMPARE(JudgeManifestTime(lastModified, read, 0).verdict, ManifestFreshness::Accept);
        QCOMPARE(JudgeManifestTime(lastModified.addSecs(-1), read, 0).verdict, ManifestFreshness::Retry);
    }

    // Each row gives the installed game version and the user's requests, then whether a patch
    // manifest is fetched, whether the check is visible, and whether it counts as a repair.
    void gameCheck_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("patchExists");
        QTest::addColumn<bool>("repair");
        QTest::addColumn<bool>("reinstall");
        QTest::addColumn<bool>("justInstalledSetting");
        QTest::addColumn<bool>("fetchPatch");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("repairing");

        // Latest is always 1.0.0.2.
        QTest::newRow("current: background")
            << "1.0.0.2" << false << false << false << false << false << false << false;
        // A patch listed for a game already at the latest version is not fetched.
        QTest::newRow("current, patch listed: still no patch")
            << "1.0.0.2" << true << false << false << false << false << false << false;
        // An older install with a patch available fetches the patch manifest and shows the check.
        QTest::newRow("update with patch")
            << "1.0.0.1" << true << false << false << false << true << true << false;
        QTest::newRow("update without patch")
            << "1.0.0.1" << false << false << false << false << false << true << false;
        // An empty installed version stands for no game installed; the check is visible and there
        // is no patch to fetch.
        QTest::newRow("not installed")
            << QString() << false << false << false << false << false << true << false;
        // Asking for a repair on a current game makes the check visible and marks it as a repair.
        QTest::newRow("repair when current")
            << "1.0.0.2" << false << true << false << false << false << true << true;
        QTest::newRow("repair with update")
            << "1.0.0.1" << true << true << false << false << true << true << true;
        QTest::newRow("reinstall") << "1.0.0.2" << false << false << true << false << false << true << false;
        // A reinstall together with a repair is visible but not marked as a repair.
        QTest::newRow("reinstall and repair")
            << "1.0.0.2" << false << true << true << false << false << true << false;
        // The just-installed setting alone makes the check visible and is passed through as
        // bJustInstalled.
        QTest::newRow("just installed")
            << "1.0.0.2" << false << false << false << true << false << true << false;
    }

    void gameCheck()
    {
        QFETCH(QString, installed);
        QFETCH(bool, patchExists);
        QFETCH(bool, repair);
        QFETCH(bool, reinstall);
        QFETCH(bool, justInstalledSetting);
        QFETCH(bool, fetchPatch);
        QFETCH(bool, visible);
        QFETCH(bool, repairing);

        CheckInputs in;
        // An empty string becomes a default Version, the same value used for "no game installed".
        in.installed = installed.isEmpty() ? Version() : Game(installed);
        in.latest = Game(QStringLiteral("1.0.0.2"));
        in.bPatchExists = patchExists;
        in.bRepairRequested = repair;
        in.bReinstall = reinstall;
        in.bJustInstalledSetting = justInstalledSetting;
        const CheckPlan plan = PlanGameCheck(in);
        QCOMPARE(plan.bFetchPatchManifest, fetchPatch);
        // The patch manifest URL names the installed and latest versions and is set only when a
        // patch is fetched; otherwise it stays empty.
        QCOMPARE(plan.sPatchManifestUrl,
                 fetchPatch
                     ? QStringLiteral("perfileupdate/tessaryonline-macosx-patch-1.0.000.1-to-1.0.000.2/"
                                      "manifest.xml")
                     : QString());
        // The table of contents URL names only the latest version and is always set, whatever the
        // inputs.
        QCOMPARE(plan.sTocUrl, QStringLiteral("perfileupdate/macosx_1.0.000.2/toc_macosx.xml"));
        QCOMPARE(plan.bVisibleCheck, visible);
        // In every row the full check goes together with the visible check.
        QCOMPARE(plan.bFullCheck, visible);
        QCOMPARE(plan.bRepairing, repairing);
        QCOMPARE(plan.bJustInstalled, justInstalledSetting);
    }

    void cleanupSet_data()
    {
        QTest::addColumn<QByteArray>("toc");
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<QStringList>("expected");

        const QByteArray md5 = Digest('a');
        // One table-of-contents entry for a path, with a valid digest and size 1.
        auto file = [&](QByteArray const& path) -> QByteArray {
            return "<file path=\"" + path + "\" md5=\"" + md5 + "\" filesize=\"1\"/>";
        };
        // Installed files are the keys without their final ".zip": App.app/Contents/data.bin and
        // maps.zip.d/m.zip.
        const QByteArray toc =
            "<toc>" + file("App.app/Contents/data.bin.zip") + file("maps.zip.d/m.zip.zip") + "</toc>";
        // A folder that the clean-up keeps on its own although the table does not list it.
        const QString banks = QStringLiteral(
            "Tessary-Online.app/Contents/Resources/Data/StreamingAssets/Audio/Mac/DecodedBanks");

        // data.bin is listed, so it and its parent folders stay. old.bin and Old are not listed
        // and go, and Old/x is named too because the listing holds it.
        QTest::newRow("unlisted file and folder go, listed ones and their folders stay")
            << toc << QStringList{"App.app",
                                  "App.app/Contents",
                                  "App.app/Contents/data.bin",
                                  "App.app/Contents/old.bin",
                                  "Old",
                                  "Old/x"}
            << QStringList{"App.app/Contents/old.bin", "Old", "Old/x"};
        // m.zip.zip installs as m.zip, so "maps.zip.d/m.zip" and its folder stay, while
        // "maps.zip.d/m" and "maps.d" match nothing.
        QTest::newRow("only the archive's own .zip is dropped")
            << toc << QStringList{"maps.zip.d", "maps.zip.d/m.zip", "maps.zip.d/m", "maps.d"}
            << QStringList{"maps.d", "maps.zip.d/m"};
        // manifest_time, the .eac file, the banks folder and its English(US) folder all stay, but
        // the files inside those folders are still removed.
        QTest::newRow("kept entries, not what is below them")
            << toc << QStringList{"manifest_time",        "Tessary-Online.exe.eac",      banks,
                                  banks + "/English(US)", banks + "/English(US)/a.bank", banks + "/x.bank"}
            << QStringList{banks + "/English(US)/a.bank", banks + "/x.bank"};
        // Parent steps, absolute paths, an empty entry and "." are never returned.
        // "App.app/./Contents/old" is returned spelled as it was listed.
        QTest::newRow("entries outside the folder never answered")
            << toc
            << QStringList{"../outside", "/etc/passwd", "App.app/../../x", "", ".", "App.app/./Contents/old"}
            << QStringList{"App.app/Contents/old"};
        // A table with no files gives nothing to delete, so an empty download cannot clear the
        // game folder.
        QTest::newRow("empty table deletes nothing")
            << QByteArray("<toc/>") << QStringList{"App.app", "Old"} << QStringList();
        // The second entry lacks md5 and filesize, so the table is unreadable and nothing is
        // deleted, although data.bin was read before the fault.
        QTest::newRow("cut table deletes nothing")
            << "<toc>" + file("App.app/Contents/data.bin.zip") + "<file path=\"b.zip\"/></toc>"
            << QStringList{"App.app/Contents/data.bin", "Other"} << QStringList();
        // The document is never closed, so parsing fails and nothing is deleted.
        QTest::newRow("broken table deletes nothing")
            << "<toc>" + file("App.app/Contents/data.bin.zip")
            << QStringList{"App.app/Contents/data.bin", "Other"} << QStringList();
    }

    // Each row gives a table of contents, the listing of the game folder, and the entries that
    // must be returned for deletion.
    void cleanupSet()
    {
        QFETCH(QByteArray, toc);
        QFETCH(QStringList, listing);
        QFETCH(QStringList, expected);

        LatestFiles table;
        QString error;
        // The parse result is not checked, because some rows give a table that fails to parse;
        // CleanupSet must then return nothing.
        table.ParseToc(Write(toc), error);
        // CleanupSet takes a set while the rows give a list; the expected list fixes the order
        // CleanupSet must return.
        const QSet<QString> entries(listing.begin(), listing.end());
        QCOMPARE(CleanupSet(entries, table), expected);
    }

    // The whole clean-up on a real folder: what the table lists and the kept
    // entries stay, the rest goes, and nothing is deleted through a link that
    // stands where the table expects a folder.
    void deleteOutdated()
    {
        // A directory of its own, so the link and the folder outside the game do not mix with the
        // files of other tests in m_dir.
        QTemporaryDir dir;
        const QString game = dir.filePath(QStringLiteral("game"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        // The listed data file and the stored manifest time must both survive the clean-up.
        const QStringList keep = {QStringLiteral("App.app/Contents/data.bin"), UpdateManifest::TimeFileName};
        for (QString const& file :
             keep + QStringList{QStringLiteral("App.app/Contents/old.bin"), QStringLiteral("Old/deep/x")})
            QVERIFY(TestUtils::WriteFile(Utils::AppendPath(game, file), "x"));
        QVERIFY(TestUtils::WriteFile(Utils::AppendPath(outside, QStringLiteral("secret")), "s"));
        // The table lists Data/level.bin.zip, so it expects Data to be a folder; here Data is a
        // link to a folder outside the game.
        QVERIFY(QFile::link(outside, Utils::AppendPath(game, QStringLiteral("Data"))));

        LatestFiles table;
        QString error;
        QVERIFY(
            table.ParseToc(Write("<toc><file path=\"App.app/Contents/data.bin.zip\" md5=\"" + Digest('a') +
                                 "\" filesize=\"1\"/><file path=\"Data/level.bin.zip\" md5=\"" + Digest('b') +
                                 "\" filesize=\"1\"/></toc>"),
                           error));
        QSet<QString> listing;
        // The listing comes from the real folder, so it holds what the folder holds, including the
        // link named Data.
        Utils::GetFilesAndFoldersList(QDir(game), listing);
        // A listing that reaches through the link must not reach outside.
        listing.insert(QStringLiteral("Data/secret"));
        // CleanupSet sees only names, so it proposes Data/secret. It is DeleteOutdated that must
        // keep the deletion from reaching through the link.
        const QStringList stale = CleanupSet(listing, table);
        QVERIFY(stale.contains(QStringLiteral("Data/secret")));
        // DeleteOutdated returns only what it removed: old.bin, and Old as a whole. Old/deep/x
        // goes along with Old and is not reported separately.
        const QStringList deleted = DeleteOutdated(game, stale);

        QCOMPARE(deleted, (QStringList{QStringLiteral("App.app/Contents/old.bin"), QStringLiteral("Old")}));
        // The file behind the link must still exist after the clean-up.
        QVERIFY(QFileInfo::exists(Utils::AppendPath(outside, QStringLiteral("secret"))));
        QVERIFY(!QFileInfo::exists(Utils::AppendPath(game, QStringLiteral("Old"))));
        for (QString const& file : keep)
            QVERIFY2(QFileInfo::exists(Utils::AppendPath(game, file)), qPrintable(file));
    }

    // Each row gives the free bytes reported for a volume and whether that meets the startup
    // requirement.
    void freeMegabytes_data()
    {
        QTest::addColumn<qint64>("available");
        QTest::addColumn<bool>("enough");
        // The rows put the requirement at 1300000000 bytes: exactly that many passes and one byte
        // less fails.
        QTest::newRow("exactly 1300 MB") << qint64(1300000000) << true;
        QTest::newRow("one byte short") << qint64(1299999999) << false;
        QTest::newRow("far above 2 GB") << qint64(7000000000000) << true;
        // -1 stands for a volume whose free space is unknown, which never counts as enough.
        QTest::newRow("unknown volume") << qint64(-1) << false;
    }

    void freeMegabytes()
    {
        QFETCH(qint64, available);
        QFETCH(bool, enough);
        QCOMPARE(HasFreeMegabytes(available, StartupRequiredMegabytes), enough);
    }

    // Each row gives the install and download sizes, each volume's root and free bytes, and the
    // shortage expected; an empty root marks a volume that could not be determined.
    void updateSpace_data()
    {
        QTest::addColumn<qint64>("install");
        QTest::addColumn<qint64>("download");
        QTest::addColumn<QString>("gameRoot"); // empty: volume not known
        QTest::addColumn<qint64>("gameFree");
        QTest::addColumn<QString>("tempRoot");
        QTest::addColumn<qint64>("tempFree");
        QTest::addColumn<SpaceShortage>("shortage");

        const qint64 gb = 1000000000;
        // The game volume must hold the install (3 GB) and the temporary volume the download (1
        // GB); each has exactly that much.
        QTest::newRow("both fit") << 3 * gb << gb << "/game" << 3 * gb << "/tmp" << gb << SpaceShortage::None;
        // The temporary volume alone would pass this one.
        QTest::newRow("game volume short")
            << 3 * gb << gb << "/game" << 3 * gb - 1 << "/tmp" << 9 * gb << SpaceShortage::GameVolume;
        // The game volume has room to spare, but the temporary volume is one byte short of the
        // download.
        QTest::newRow("temp volume short")
            << 3 * gb << gb << "/game" << 9 * gb << "/tmp" << gb - 1 << SpaceShortage::TempVolume;
        // Both roots are "/", so one volume must hold install and download together: 3 + 1 = 4 GB,
        // which exactly fits.
        QTest::newRow("one volume holds both")
            << 3 * gb << gb << "/" << 4 * gb << "/" << 4 * gb << SpaceShortage::None;
        // One byte short of the 4 GB sum on a shared volume is reported as a game volume shortage.
        QTest::newRow("one volume, not both")
            << 3 * gb << gb << "/" << 4 * gb - 1 << "/" << 4 * gb - 1 << SpaceShortage::GameVolume;
        // An unknown game volume is not counted as short even with 0 bytes free.
        QTest::newRow("unknown volume not held against")
            << 3 * gb << gb << "" << qint64(0) << "/tmp" << gb << SpaceShortage::None;
    }

    void updateSpace()
    {
        QFETCH(qint64, install);
        QFETCH(qint64, download);
        QFETCH(QString, gameRoot);
        QFETCH(qint64, gameFree);
        QFETCH(QString, tempRoot);
        QFETCH(qint64, tempFree);
        QFETCH(SpaceShortage, shortage);

        // A volume is valid exactly when the row gives it a root.
        Volume game;
        game.bValid = !gameRoot.isEmpty();
        game.sRoot = gameRoot;
        game.iAvailable = gameFree;
        Volume temp;
        temp.bValid = !tempRoot.isEmpty();
        temp.sRoot = tempRoot;
        temp.iAvailable = tempFree;
        QCOMPARE(CheckUpdateSpace(install, download, game, temp), shortage);
    }

    // A game folder not made yet is asked on the volume that will hold it.
    void volumeOfFolderNotYetMade()
    {
        // A folder not made yet is resolved on the same volume as m_dir, which does exist; the
        // result must be valid and have the same root.
        const Volume existing = VolumeOf(m_dir.path());
        const Volume planned = VolumeOf(m_dir.filePath(QStringLiteral("not/yet/made")));
        QVERIFY(existing.bValid);
        QVERIFY(planned.bValid);
        QCOMPARE(planned.sRoot, existing.sRoot);
    }
};

// Runs the slots without creating a GUI application object. The moc include is needed because
// TestManifest, which uses Q_OBJECT, is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestManifest)
#include "tst_manifest.moc"

// FileUpdater end to end: sample-game versions published with the site
// publisher, served by nginx over HTTP and HTTPS (pinned), and installed,
// updated, repaired and interrupted the way the update driver does it.

#include "LogCollector.h"
#include "MessageBoxRecorder.h"
#include "NginxServer.h"
#include "ProcessStatus.h"
#include "SitePublisher.h"
#include "TestCertificate.h"
#include "TestUtils.h"
#include "ZipWriter.h"
#include "fileupdater/FileUpdater.h"
#include "net/FileDownloader.h"
#include "net/NetworkManager.h"
#include "tests/tools/SiteFixture.h"
#include "update/LatestFiles.h"
#include "util/Utils.h"

#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString GoodSite = QStringLiteral("site");
const QString VersionFile = QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt");

Version GameVersion(int build)
{
    return Version(QStringLiteral("tessaryonline"), QStringLiteral("macosx"), 1, 0, 0, build);
}

QString VersionText(int build)
{
    return QStringLiteral("1.0.0.%1").arg(build);
}

bool CopyFolder(const QString& source, const QString& target)
{
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(source);
    while (it.hasNext()) {
        it.next();
        const QString to = Utils::AppendPath(target, base.relativeFilePath(it.filePath()));
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::copy(it.filePath(), to))
            return false;
    }
    return true;
}

QStringList FilesBelow(const QString& root, const QString& nameFilter = QStringLiteral("*"))
{
    QStringList files;
    QDirIterator it(root, {nameFilter}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

QByteArray Inverted(QByteArray bytes, int from, int count)
{
    for (int i = from; i < from + count && i < bytes.size(); ++i)
        bytes[i] = char(~bytes.at(i));
    return bytes;
}

// Lets the peak resident size (VmHWM) start again from the current one.
bool ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// What one update run saw.
struct Outcome
{
    LatestFiles table;
    qint64 bytesToUpdate = -1;
    qint64 bytesToDownload = -1;
    QList<FileUpdater::FileInfo> checked; // the update list as the check left it
    int completes = 0;
    QStringList errors;
    qint64 downloaded = 0;
    // Per failed delta: its full-download size and the ".newpatched" files
    // present when the failure was reported.
    QList<QPair<qint64, QStringList>> fallbacks;

    bool Finished() const { return completes > 0 || !errors.isEmpty() || bytesToUpdate == 0; }
    int CountChecked(FileUpdateState state) const
    {
        return int(std::count_if(checked.cbegin(), checked.cend(), [state](const FileUpdater::FileInfo& f) {
            return f.eFileUpdateState == state;
        }));
    }
    qint64 FullZipBytes() const
    {
        qint64 sum = 0;
        for (const FileUpdater::FileInfo& file : checked)
            sum += file.m_iLatestCompressedFileSize;
        return sum;
    }
};

// One run of the update as the driver starts it.
struct Run
{
    QString site = GoodSite;
    bool https = false;
    int latest = 1;
    int installed = 0; // the installed version; 0 for none
    QString game;
    QString downloads;
    QStringList digests; // empty: the test certificate's
    bool discardAfterFirstDownload = false;
    bool cleanUp = true; // the driver's deletion of unlisted files
};

} // namespace

class TestFileUpdaterE2E : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_sGames; // the published sample versions, one folder each
    QString m_sWww;   // nginx's root: one folder per site
    QString m_sXdelta3;
    TestCertificate m_certificate;
    NginxServer m_nginx;
    NetworkManager m_network;
    QByteArray m_ticket;
    MessageBoxRecorder m_boxes;
    int m_iCounter = 0;
    // TLS connections pre-opened by Setup, and those that have finished.
    int m_iPreconnectsStarted = 0;
    int m_iPreconnectsDone = 0;

    QString Game(int build) const { return Utils::AppendPath(m_sGames, VersionText(build)); }
    QString SitePath(const QString& site) const { return Utils::AppendPath(m_sWww, site); }

    // A fresh game folder (empty, or a copy of an installed version) and a
    // fresh download folder for one case.
    Run NewRun(int installed)
    {
        Run run;
        const QString folder = m_dir.filePath(QStringLiteral("case%1").arg(++m_iCounter));
        run.game = Utils::AppendPath(folder, QStringLiteral("game"));
        run.downloads = Utils::AppendPath(folder, QStringLiteral("temp/downloads"));
        QDir().mkpath(run.game);
        QDir().mkpath(run.downloads);
        if (installed > 0 && !CopyFolder(Game(installed), run.game))
            run.game.clear();
        run.installed = installed;
        return run;
    }

    void ReadTable(const QString& site, int latest, int installed, LatestFiles& table)
    {
        QString error;
        if (installed > 0) {
            const QString manifest =
                Utils::AppendPath(SitePath(site), GameVersion(installed).GetPatchUrl(GameVersion(latest)));
            if (QFile::exists(manifest))
                QVERIFY2(
                    table.ParsePatchManifest(manifest, GameVersion(installed), GameVersion(latest), error),
                    qPrintable(error));
        }
        QVERIFY2(table.ParseToc(Utils::AppendPath(SitePath(site), GameVersion(latest).GetTocUrl()), error),
                 qPrintable(error));
        QVERIFY(!table.Files().isEmpty());
    }

    // The driver's clean-up: whatever the table does not list goes, except
    // the folders above listed files.
    static void DeleteUnlisted(const QString& game, const LatestFiles& table)
    {
        QSet<QString> local;
        Utils::GetFilesAndFoldersList(QDir(game), local);
        for (auto it = table.Files().cbegin(); it != table.Files().cend(); ++it) {
            QString path = FileUpdater::InstalledPath(it.key());
            local.remove(path);
            for (int slash = path.lastIndexOf(QLatin1Char('/')); slash > 0;
                 slash = path.lastIndexOf(QLatin1Char('/'))) {
                path.truncate(slash);
                local.remove(path);
            }
        }
        for (const QString& path : qAsConst(local)) {
            if (!QDir(game).remove(path))
                QDir(Utils::AppendPath(game, path)).removeRecursively();
        }
    }

    // Check and update like the driver: Setup, clean-up, AddFile per entry in
    // key order, a full check, StartUpdate when bytes differ, and after
    // `complete` the version file moved into place and the updater discarded.
    void RunUpdate(FileUpdater& updater, const Run& run, Outcome& outcome)
    {
        QVERIFY(!run.game.isEmpty());
        ReadTable(run.site, run.latest, run.installed, outcome.table);
        if (QTest::currentTestFailed())
            return;

        const QString baseUrl = (run.https ? m_nginx.HttpsUrl(run.site + QLatin1Char('/'))
                                           : m_nginx.HttpUrl(run.site + QLatin1Char('/')))
                                    .toString();
        const QStringList digests = run.digests.isEmpty() ? QStringList{m_certificate.Sha256()} : run.digests;
        // Setup pre-opens connections when the site's origin is new to the
        // network manager.
        const bool preconnects = run.https && !m_network.ConnectionsOpenedTo(baseUrl);
        if (preconnects) {
            // Setup then clears every encrypted access manager's cache, which
            // joins the manager's thread for up to 5 s; a thread still setting
            // up a pre-opened connection waits for this (main) thread, so the
            // join would run into its time-out. Let the earlier ones finish first.
            QTRY_COMPARE_WITH_TIMEOUT(m_iPreconnectsDone, m_iPreconnectsStarted, 30000);
        }
        updater.Setup(&m_network, m_ticket, QDir(run.downloads).absolutePath(), digests, baseUrl);
        if (preconnects)
            m_iPreconnectsStarted += m_network.GetNumSslManagers();
        updater.SetPatchToolPath(m_sXdelta3);
        updater.SetGameFolder(run.game);

        if (run.cleanUp)
            DeleteUnlisted(run.game, outcome.table);
        const QMap<QString, TTocFile>& files = outcome.table.Files();
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            updater.AddFile(LatestFiles::MakeFileInfo(it.key(), it.value(), QDir(run.game), baseUrl,
                                                      GameVersion(run.latest)));

        // Connections of this run only; they go with `context`.
        QObject context;
        connect(&updater, &FileUpdater::checkComplete, &context,
                [&updater, &outcome](qint64 bytesToUpdate, qint64 bytesToDownload) {
                    outcome.bytesToUpdate = bytesToUpdate;
                    outcome.bytesToDownload = bytesToDownload;
                    outcome.checked = updater.GetUpdateList();
                    if (bytesToUpdate > 0)
                        updater.StartUpdate();
                });
        connect(&updater, &FileUpdater::complete, &context, [&outcome] { ++outcome.completes; });
        connect(&updater, &FileUpdater::error, &context,
                [&outcome](const QString& text) { outcome.errors.append(text); });
        connect(&updater, &FileUpdater::downloadProgress, &context,
                [&outcome](qint64 bytes) { outcome.downloaded += bytes; });
        connect(&updater, &FileUpdater::patchFileFailed, &context, [&outcome, &run](qint64 bytes) {
            outcome.fallbacks.append({bytes, FilesBelow(run.game, QStringLiteral("*.newpatched"))});
        });

        updater.StartCheck(true);
        if (run.discardAfterFirstDownload) {
            QTRY_VERIFY_WITH_TIMEOUT(outcome.downloaded > 0 || outcome.Finished(), 30000);
            QVERIFY2(!outcome.Finished(), "the update ended before it could be interrupted");
            updater.Discard();
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(outcome.Finished(), 60000);
        if (outcome.completes > 0) {
            Utils::AddPermissionsRecursively(QDir(run.game), 0555);
            const QString versionFile = Utils::AppendPath(run.game, VersionFile);
            if (QFile::exists(versionFile + QStringLiteral(".temp"))) {
                QFile::remove(versionFile);
                QVERIFY(QFile::rename(versionFile + QStringLiteral(".temp"), versionFile));
            }
        }
        updater.Discard();
    }

    // Ends the run: complete once, no error, and the game folder holds the
    // published version, byte for byte, as the table lists it; the download
    // folder holds no files any more.
    void VerifyInstalled(const Run& run, const Outcome& outcome)
    {
        QCOMPARE(outcome.errors, QStringList());
        QCOMPARE(outcome.completes, outcome.bytesToUpdate > 0 ? 1 : 0);

        const QMap<QString, QString> installed = SiteFixture::Digests(run.game);
        const QMap<QString, QString> published = SiteFixture::Digests(Game(run.latest));
        QCOMPARE(installed.keys(), published.keys());
        for (auto it = published.cbegin(); it != published.cend(); ++it)
            QVERIFY2(installed.value(it.key()) == it.value(), qPrintable(it.key()));
        const QMap<QString, TTocFile>& files = outcome.table.Files();
        QCOMPARE(files.size(), installed.size());
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QCOMPARE(installed.value(FileUpdater::InstalledPath(it.key())), it.value().m_sLatestMd5Hash);

        QCOMPARE(FilesBelow(run.downloads), QStringList());
    }

    // The first entry of `table` with a delta, not the version file, after
    // `after` in key order.
    static QString KeyWithDelta(const LatestFiles& table, const QString& after = QString())
    {
        const QMap<QString, TTocFile>& files = table.Files();
        for (auto it = files.upperBound(after); it != files.cend(); ++it)
            if (!it.value().m_sPatchPath.isEmpty() && !it.key().endsWith(QLatin1String("version.txt.zip")))
                return it.key();
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        LogCollector::Install(QsLogging::DebugLevel);
        // No case may wait out the production stall time-out.
        FileDownloader::SetInactivityTimeout(5000);
        m_network.Setup(40, 1);
        for (int i = 0; i < m_network.GetNumSslManagers(); ++i)
            connect(m_network.GetSslManagerAt(i), &QNetworkAccessManager::finished, this,
                    [this](QNetworkReply* reply) {
                        if (reply->url().scheme() == QLatin1String("preconnect-https"))
                            ++m_iPreconnectsDone;
                    });
        m_sXdelta3 = QStandardPaths::findExecutable(QStringLiteral("xdelta3"));
        QVERIFY(!m_sXdelta3.isEmpty());

        QString error;
        QVERIFY2(TestCertificate::Make(m_dir.path(), QStringLiteral("site"),
                                       QStringLiteral("/O=Quillmark GmbH/CN=127.0.0.1"), m_certificate,
                                       error),
                 qPrintable(error));
        TestCertificate::TrustInThisProcess({m_certificate.certificate});

        // Version 2 gets deltas from version 1; version 3 none, so 2 -> 3
        // goes by whole files.
        m_sGames = m_dir.filePath(QStringLiteral("games"));
        m_sWww = m_dir.filePath(QStringLiteral("www"));
        QVERIFY(SiteFixture::WriteSampleGames(m_sGames, {VersionText(1), VersionText(2), VersionText(3)}));
        for (int build = 1; build <= 3; ++build) {
            SitePublisher publisher;
            QVERIFY2(publisher.PublishGame(SitePath(GoodSite), VersionText(build), Game(build),
                                           build == 3 ? 0 : -1, error),
                     qPrintable(error));
        }
        QVERIFY(
            QFile::exists(Utils::AppendPath(SitePath(GoodSite), GameVersion(1).GetPatchUrl(GameVersion(2)))));
        QVERIFY(!QFile::exists(
            Utils::AppendPath(SitePath(GoodSite), GameVersion(2).GetPatchUrl(GameVersion(3)))));

        QVERIFY2(m_nginx.Start(m_sWww, m_certificate, error), qPrintable(error));
    }

    void init() { LogCollector::Clear(); }

    void cleanupTestCase() { QCOMPARE(m_boxes.Shown().size(), 0); }

    // Install version 1 into an empty folder, update to 2 by deltas and to 3
    // by whole files, then find nothing left to do.
    void updatesThroughVersions_data()
    {
        QTest::addColumn<bool>("https");
        QTest::newRow("http") << false;
        QTest::newRow("https, pinned") << true;
    }
    void updatesThroughVersions()
    {
        QFETCH(bool, https);
        Run run = NewRun(0);
        run.https = https;
        FileUpdater updater;

        {
            Outcome install;
            RunUpdate(updater, run, install);
            VerifyInstalled(run, install);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(install.checked.size(), install.table.Files().size());
            QCOMPARE(install.CountChecked(FileUpdateStateFull), install.checked.size());
            for (const FileUpdater::FileInfo& file : install.checked)
                QCOMPARE(file.eFileUpdateReason, FileUpdater::NewFile);
            QCOMPARE(install.bytesToDownload, install.FullZipBytes());
            QCOMPARE(install.downloaded, install.bytesToDownload);
        }
        {
            run.installed = 1;
            run.latest = 2;
            Outcome byDelta;
            RunUpdate(updater, run, byDelta);
            VerifyInstalled(run, byDelta);
            if (QTest::currentTestFailed())
                return;
            int deltas = 0;
            for (const TTocFile& entry : byDelta.table.Files())
                deltas += entry.m_sPatchPath.isEmpty() ? 0 : 1;
            QVERIFY(deltas >= 2);
            QCOMPARE(byDelta.CountChecked(FileUpdateStatePatch), deltas);
            QVERIFY(byDelta.fallbacks.isEmpty());
            QCOMPARE(byDelta.downloaded, byDelta.bytesToDownload);
            QVERIFY2(
                byDelta.downloaded * 10 < byDelta.FullZipBytes(),
                qPrintable(QStringLiteral("%1 of %2").arg(byDelta.downloaded).arg(byDelta.FullZipBytes())));
            QCOMPARE(LogCollector::Count(QStringLiteral("patching failed")), 0);
        }
        {
            run.installed = 2;
            run.latest = 3;
            Outcome whole;
            RunUpdate(updater, run, whole);
            VerifyInstalled(run, whole);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!whole.checked.isEmpty());
            QCOMPARE(whole.CountChecked(FileUpdateStateFull), whole.checked.size());
            QCOMPARE(whole.downloaded, whole.bytesToDownload);
        }
        {
            run.installed = 3;
            Outcome current;
            RunUpdate(updater, run, current);
            VerifyInstalled(run, current);
            QCOMPARE(current.bytesToUpdate, Q_INT64_C(0));
            QCOMPARE(current.bytesToDownload, Q_INT64_C(0));
            QCOMPARE(current.downloaded, Q_INT64_C(0));
        }
    }

    // Damaged files of an installed version come back on the next run.
    void repairsDamagedFiles()
    {
        Run run = NewRun(3);
        run.https = true;
        run.latest = 3;
        run.installed = 3;
        const QString corrupt =
            QStringLiteral("Tessary-Online.app/Contents/Resources/Data/sharedassets0.assets");
        const QString truncated =
            QStringLiteral("Tessary-Online.app/Contents/Resources/Data/resources.assets");
        const QString deleted = QStringLiteral("Tessary-Online.app/Contents/Frameworks/UnityPlayer.dylib");
        const QString path = Utils::AppendPath(run.game, corrupt);
        QVERIFY(TestUtils::WriteFile(path, Inverted(TestUtils::ReadFile(path), 100000, 1)));
        QVERIFY(QFile::resize(Utils::AppendPath(run.game, truncated), 1000));
        QVERIFY(QFile::remove(Utils::AppendPath(run.game, deleted)));
        QVERIFY(QFile::remove(Utils::AppendPath(run.game, VersionFile)));

        FileUpdater updater;
        Outcome outcome;
        RunUpdate(updater, run, outcome);
        VerifyInstalled(run, outcome);

        QMap<QString, FileUpdater::FileUpdateReason> reasons;
        for (const FileUpdater::FileInfo& file : outcome.checked)
            reasons.insert(FileUpdater::InstalledPath(file.m_sLocalFileUrl).mid(run.game.size() + 1),
                           file.eFileUpdateReason);
        QCOMPARE(reasons.keys(), (QStringList{deleted, truncated, corrupt, VersionFile}));
        QCOMPARE(reasons.value(corrupt), FileUpdater::ChecksumChanged);
        QCOMPARE(reasons.value(truncated), FileUpdater::SizeChanged);
        QCOMPARE(reasons.value(deleted), FileUpdater::NewFile);
        QCOMPARE(reasons.value(VersionFile), FileUpdater::NewFile);
    }

    // Two deltas of the 1 -> 2 patch folder are bad: one decodes cleanly into
    // the wrong content, one is no delta at all. Both files are downloaded
    // whole instead, and no half-made file stays behind.
    void failedDeltaFallsBackToWholeFile()
    {
        const QString site = QStringLiteral("baddelta");
        const QString patchFolder = GameVersion(1).GetPatchUrlPath(GameVersion(2));
        QVERIFY(CopyFolder(Utils::AppendPath(SitePath(GoodSite), GameVersion(2).GetTocUrlPath()),
                           Utils::AppendPath(SitePath(site), GameVersion(2).GetTocUrlPath())));
        QVERIFY(CopyFolder(Utils::AppendPath(SitePath(GoodSite), patchFolder),
                           Utils::AppendPath(SitePath(site), patchFolder)));

        LatestFiles table;
        ReadTable(site, 2, 1, table);
        if (QTest::currentTestFailed())
            return;
        const QString wrongResult = KeyWithDelta(table);
        const QString notADelta = KeyWithDelta(table, wrongResult);
        QVERIFY(!wrongResult.isEmpty() && !notADelta.isEmpty());

        const QString work = m_dir.filePath(QStringLiteral("baddelta-work"));
        QVERIFY(QDir().mkpath(work));
        // A valid delta from the old file to a slightly different new one.
        const QString tampered = Utils::AppendPath(work, QStringLiteral("tampered"));
        const QString delta = Utils::AppendPath(work, QStringLiteral("wrong.xdelta3"));
        const QByteArray latest =
            TestUtils::ReadFile(Utils::AppendPath(Game(2), FileUpdater::InstalledPath(wrongResult)));
        QVERIFY(TestUtils::WriteFile(tampered, Inverted(latest, latest.size() / 2, 4)));
        QProcess encoder;
        encoder.setProcessChannelMode(QProcess::MergedChannels);
        encoder.start(m_sXdelta3,
                      {QStringLiteral("-e"), QStringLiteral("-f"), QStringLiteral("-s"),
                       Utils::AppendPath(Game(1), FileUpdater::InstalledPath(wrongResult)), tampered, delta});
        QVERIFY(encoder.waitForFinished(60000));
        QVERIFY2(encoder.exitCode() == 0, encoder.readAll().constData());
        QString error;
        const QString wrongZip =
            Utils::AppendPath(SitePath(site), table.Files().value(wrongResult).m_sPatchPath);
        QVERIFY2(
            ZipWriter::WriteSingle(wrongZip, delta, QFileInfo(wrongZip).completeBaseName(), false, error),
            qPrintable(error));
        const QString garbage = Utils::AppendPath(work, QStringLiteral("garbage"));
        QVERIFY(TestUtils::WriteFile(garbage, QByteArray(5000, 'g')));
        const QString garbageZip =
            Utils::AppendPath(SitePath(site), table.Files().value(notADelta).m_sPatchPath);
        QVERIFY2(ZipWriter::WriteSingle(garbageZip, garbage, QFileInfo(garbageZip).completeBaseName(), false,
                                        error),
                 qPrintable(error));

        Run run = NewRun(1);
        run.site = site;
        run.latest = 2;
        FileUpdater updater;
        Outcome outcome;
        RunUpdate(updater, run, outcome);
        VerifyInstalled(run, outcome);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(outcome.CountChecked(FileUpdateStatePatch) >= 2);
        QList<qint64> expected;
        for (const QString& key : {wrongResult, notADelta})
            expected.append(table.Files().value(key).m_iFileSize +
                            table.Files().value(key).m_iCompressedFileSize);
        std::sort(expected.begin(), expected.end());
        QList<qint64> reported;
        for (const auto& fallback : qAsConst(outcome.fallbacks))
            reported.append(fallback.first);
        std::sort(reported.begin(), reported.end());
        QCOMPARE(reported, expected);
        // Other deltas may be decoding at that moment; the failed file's own
        // output must be gone.
        for (const auto& fallback : qAsConst(outcome.fallbacks)) {
            for (const QString& key : {wrongResult, notADelta}) {
                const TTocFile& entry = table.Files().value(key);
                if (entry.m_iFileSize + entry.m_iCompressedFileSize == fallback.first)
                    QVERIFY2(!fallback.second.contains(
                                 Utils::AppendPath(run.game, FileUpdater::InstalledPath(key)) +
                                 QStringLiteral(".newpatched")),
                             qPrintable(key));
            }
        }
        QVERIFY(LogCollector::Count(QStringLiteral("checksum mismatch")) > 0);
    }

    // A zip on the site that does not hold what the table of contents says:
    // the run ends with an error, and the wrong content is not installed. The
    // next run from a sound site repairs the game.
    void wrongZipContentFails_data()
    {
        QTest::addColumn<bool>("sameSize");
        QTest::newRow("same size, other content") << true;
        QTest::newRow("zip of another file") << false;
    }
    void wrongZipContentFails()
    {
        QFETCH(bool, sameSize);
        const QString site = sameSize ? QStringLiteral("samesize") : QStringLiteral("otherzip");
        const QString tocFolder = GameVersion(3).GetTocUrlPath();
        QVERIFY(CopyFolder(Utils::AppendPath(SitePath(GoodSite), tocFolder),
                           Utils::AppendPath(SitePath(site), tocFolder)));
        LatestFiles previous;
        LatestFiles table;
        ReadTable(GoodSite, 2, 0, previous);
        ReadTable(site, 3, 0, table);
        if (QTest::currentTestFailed())
            return;

        // A file that changes from 2 to 3 and whose content does not
        // compress, so that other content of its size zips to its size.
        QString victim;
        QString other;
        const QMap<QString, TTocFile>& files = table.Files();
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const bool changed =
                previous.Files().contains(it.key()) &&
                previous.Files().value(it.key()).m_sLatestMd5Hash != it.value().m_sLatestMd5Hash;
            if (victim.isEmpty() && changed && it.value().m_iFileSize >= 65536 &&
                it.value().m_iCompressedFileSize > it.value().m_iFileSize &&
                !it.key().endsWith(QLatin1String("version.txt.zip")))
                victim = it.key();
        }
        QVERIFY(!victim.isEmpty());
        // A smaller zip: a download resumed from it would run on to the right
        // size with the wrong bytes.
        for (auto it = files.cbegin(); it != files.cend() && other.isEmpty(); ++it)
            if (it.value().m_iCompressedFileSize < files.value(victim).m_iCompressedFileSize &&
                it.value().m_iFileSize > 0 && !it.key().endsWith(QLatin1String("version.txt.zip")))
                other = it.key();

        const QString victimZip = Utils::AppendPath(SitePath(site), tocFolder + victim);
        QString wrongMd5;
        if (sameSize) {
            const QString wrong = m_dir.filePath(QStringLiteral("wrong/") +
                                                 QFileInfo(FileUpdater::InstalledPath(victim)).fileName());
            const QByteArray bytes =
                TestUtils::ReadFile(Utils::AppendPath(Game(3), FileUpdater::InstalledPath(victim)));
            QVERIFY(TestUtils::WriteFile(wrong, Inverted(bytes, bytes.size() / 2, 16)));
            wrongMd5 = Utils::CalculateMd5(wrong);
            QString error;
            QVERIFY2(ZipWriter::WriteSingle(victimZip, wrong, QFileInfo(wrong).fileName(), false, error),
                     qPrintable(error));
            QCOMPARE(QFileInfo(victimZip).size(), files.value(victim).m_iCompressedFileSize);
        } else {
            QVERIFY(!other.isEmpty());
            QVERIFY(QFile::remove(victimZip));
            QVERIFY(QFile::copy(Utils::AppendPath(SitePath(GoodSite), tocFolder + other), victimZip));
            wrongMd5 = files.value(other).m_sLatestMd5Hash;
        }

        Run run = NewRun(2);
        run.site = site;
        run.latest = 3;
        run.installed = 2;
        auto updater = std::make_unique<FileUpdater>();
        Outcome outcome;
        RunUpdate(*updater, run, outcome);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(outcome.completes, 0);
        QCOMPARE(outcome.errors.size(), 1);
        if (!sameSize)
            QVERIFY2(outcome.errors.first().startsWith(QLatin1String("Wrong size of downloaded file ")),
                     qPrintable(outcome.errors.first()));

        // Every file left is its version 2 or its version 3 self.
        const QMap<QString, QString> v2 = SiteFixture::Digests(Game(2));
        const QMap<QString, QString> v3 = SiteFixture::Digests(Game(3));
        const QMap<QString, QString> left = SiteFixture::Digests(run.game);
        // The new version file waits beside the old one until an update completes.
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            const QString path = it.key() == VersionFile + QStringLiteral(".temp") ? VersionFile : it.key();
            QVERIFY2(it.value() == v2.value(path) || it.value() == v3.value(path), qPrintable(it.key()));
        }
        QCOMPARE(left.value(VersionFile), v2.value(VersionFile));
        QVERIFY(left.value(FileUpdater::InstalledPath(victim)) != wrongMd5);

        // The same game folder and download folder, the sound site.
        run.site = GoodSite;
        updater = std::make_unique<FileUpdater>();
        Outcome repaired;
        RunUpdate(*updater, run, repaired);
        VerifyInstalled(run, repaired);
    }

    // The player cancels in the middle of an update; the next start, with a
    // new updater or the discarded one, finishes it.
    void discardMidUpdateThenRestart_data()
    {
        QTest::addColumn<bool>("sameUpdater");
        QTest::addColumn<bool>("https");
        QTest::newRow("new updater, http") << false << false;
        QTest::newRow("same updater, https") << true << true;
    }
    void discardMidUpdateThenRestart()
    {
        QFETCH(bool, sameUpdater);
        QFETCH(bool, https);
        Run run = NewRun(0);
        run.https = https;
        run.discardAfterFirstDownload = true;

        auto updater = std::make_unique<FileUpdater>();
        // Few at once, so that most files still wait when the update stops.
        updater->SetMaxParallelFileUpdates(2);
        QSignalSpy completes(updater.get(), &FileUpdater::complete);
        QSignalSpy errors(updater.get(), &FileUpdater::error);
        Outcome interrupted;
        RunUpdate(*updater, run, interrupted);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!updater->IsCheckOrUpdateRunning());
        // Whatever the stopped run had queued arrives now, and must not
        // count as an end of it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(completes.count(), 0);
        QCOMPARE(errors.count(), 0);
        QVERIFY(SiteFixture::Digests(run.game).size() < interrupted.table.Files().size());

        if (!sameUpdater) {
            updater = std::make_unique<FileUpdater>();
        } else {
            updater->SetMaxParallelFileUpdates(FileUpdater::DefaultMaxParallelFileUpdates);
        }
        run.discardAfterFirstDownload = false;
        Outcome restarted;
        RunUpdate(*updater, run, restarted);
        VerifyInstalled(run, restarted);
        if (sameUpdater) {
            QCOMPARE(completes.count(), 1);
            QCOMPARE(errors.count(), 0);
        }
    }

    // A launcher killed while the delta tool decoded, or while a new file was
    // written beside an installed one, leaves those files behind (some may be
    // links by now). The next run's check removes them without the driver's
    // clean-up, and the game matches the table.
    void leftoversOfAKilledRunAreRemoved()
    {
        Run run = NewRun(1);
        run.latest = 2;
        run.installed = 1;
        run.cleanUp = false;
        LatestFiles table;
        ReadTable(GoodSite, 2, 1, table);
        if (QTest::currentTestFailed())
            return;
        const QString patched = KeyWithDelta(table);
        QString unchanged;
        const QMap<QString, QString> v1 = SiteFixture::Digests(Game(1));
        for (auto it = table.Files().cbegin(); it != table.Files().cend() && unchanged.isEmpty(); ++it)
            if (v1.value(FileUpdater::InstalledPath(it.key())) == it.value().m_sLatestMd5Hash)
                unchanged = it.key();
        QVERIFY(!patched.isEmpty() && !unchanged.isEmpty());

        // The driver's clean-up ran before the kill; the leftovers came after.
        DeleteUnlisted(run.game, table);
        const QString outside = m_dir.filePath(QStringLiteral("leftover-target"));
        QVERIFY(TestUtils::WriteFile(outside, "outside the game"));
        for (const QString& key : {patched, unchanged}) {
            const QString installed = Utils::AppendPath(run.game, FileUpdater::InstalledPath(key));
            QVERIFY(TestUtils::WriteFile(installed + QStringLiteral(".newpatched"), "half decoded"));
            QVERIFY(QFile::link(outside, Utils::NewFileBeside(installed)));
        }

        FileUpdater updater;
        Outcome outcome;
        RunUpdate(updater, run, outcome);
        VerifyInstalled(run, outcome);
        QCOMPARE(FilesBelow(run.game, QStringLiteral("*.newpatched")), QStringList());
        QCOMPARE(FilesBelow(run.game, QStringLiteral("*") + Utils::NewFileBeside(QString())), QStringList());
        for (const QString& key : {patched, unchanged})
            QVERIFY(
                !QFileInfo(Utils::NewFileBeside(Utils::AppendPath(run.game, FileUpdater::InstalledPath(key))))
                     .isSymLink());
        QCOMPARE(TestUtils::ReadFile(outside), QByteArray("outside the game"));
    }

    // Twelve big files in flight while the main thread is busy for seconds,
    // as during a page load or under a modal box: what Qt's network threads
    // buffer for the stalled downloads stays bounded, and every file still
    // installs verified.
    void stalledMainThreadBoundsBuffering()
    {
        const int build = 4;
        const int fileCount = 12;
        const int fileSize = 24 * 1024 * 1024;
        const QString site = QStringLiteral("big");
        const QString data =
            Utils::AppendPath(Game(build), QStringLiteral("Tessary-Online.app/Contents/Resources/Data"));
        QVERIFY(TestUtils::WriteFile(Utils::AppendPath(Game(build), VersionFile),
                                     "tessaryonline-macosx-full-1.0.000.4"));
        {
            // Random bytes: the zips are as big as the files.
            QByteArray bytes(fileSize, Qt::Uninitialized);
            QRandomGenerator generator(build);
            for (int i = 0; i < fileCount; ++i) {
                generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), fileSize / 4);
                QVERIFY(TestUtils::WriteFile(data + QStringLiteral("/big%1.assets").arg(i), bytes));
            }
        }
        QString error;
        SitePublisher publisher;
        QVERIFY2(publisher.PublishGame(SitePath(site), VersionText(build), Game(build), 0, error),
                 qPrintable(error));

        Run run = NewRun(0);
        run.site = site;
        run.https = true; // one access manager, and so one network thread, per download
        run.latest = build;
        FileUpdater updater;
        bool stalled = false;
        QObject context;
        connect(&updater, &FileUpdater::downloadProgress, &context, [&stalled](qint64) {
            if (stalled)
                return;
            stalled = true;
            QThread::msleep(4000);
        });
        // The stall is not one of the network's.
        FileDownloader::SetInactivityTimeout(60000);
        QVERIFY2(ResetPeakMemory(), "the peak resident size cannot be reset");
        const qint64 beforeKb = ProcessStatus::Kb("VmRSS:");
        Outcome outcome;
        RunUpdate(updater, run, outcome);
        const qint64 peakKb = ProcessStatus::Kb("VmHWM:");
        FileDownloader::SetInactivityTimeout(5000);
        VerifyInstalled(run, outcome);
        QVERIFY(stalled);
        QCOMPARE(outcome.checked.size(), fileCount + 1);

        const qint64 grownMb = (peakKb - beforeKb) * 1024 / 1000000;
        qInfo("peak resident size grew by %lld MB during the update", grownMb);
        QVERIFY2(grownMb < 120, qPrintable(QStringLiteral("grew by %1 MB").arg(grownMb)));
    }

    // The updater's downloads pin the site's certificate.
    void refusesCertificateNotPinned()
    {
        Run run = NewRun(0);
        run.https = true;
        run.digests = QStringList{QString(64, QLatin1Char('0'))};
        FileUpdater updater;
        Outcome outcome;
        RunUpdate(updater, run, outcome);
        QCOMPARE(outcome.completes, 0);
        QCOMPARE(outcome.errors.size(), 1);
        QCOMPARE(FilesBelow(run.game), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFileUpdaterE2E)
#include "tst_fileupdater_e2e.moc"

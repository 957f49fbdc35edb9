// The publisher's output read back with the launcher's own code: Version
// names and paths, Zip, deltas installed by the FileUpdater, and the Patcher
// applying the archives.

#include "SampleGame.h"
#include "SeededRandom.h"
#include "SiteFixture.h"
#include "SitePublisher.h"
#include "TestUtils.h"
#include "archive/Patcher.h"
#include "archive/Zip.h"
#include "fileupdater/FileUpdater.h"
#include "update/Version.h"
#include "util/Utils.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Published in this order in initTestCase; the archive names in archivesRebuildTheNewVersion_data
// write these same versions as, for example, 1.0.000.3.
const QStringList Versions = {QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.2"),
                              QStringLiteral("1.0.0.3")};
// Relative to a game folder's root; TinyGame writes it, and the refusal rows remove or rewrite it.
const QString VersionFile = QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt");

// Every version in these tests is parsed for the same game and platform, so comparisons and the
// URLs built from it match the manifest's names.
Version GameVersion(const QString& text)
{
    return Version::FromShortString(text, QStringLiteral("tessaryonline"), QStringLiteral("macosx"));
}

// The result is either an MD5 or a text beginning with "unzip failed:", which never equals a
// digest, so a QCOMPARE against an MD5 fails and shows the reason.
QString Md5OfEntry(const QString& archive, const QString& work)
{
    Zip zip(archive);
    QString error;
    // Clearing first stops a file left by an earlier call from being hashed.
    QDir(work).removeRecursively();
    if (!zip.ExtractAll(QDir(work), error, QStringLiteral("entry")))
        return QStringLiteral("unzip failed: ") + error;
    return Utils::CalculateMd5(Utils::AppendPath(work, QStringLiteral("entry")));
}

// Each version gets a fresh SitePublisher, so no state carries from one publish to the next;
// deltasFrom is passed through unchanged, and the first failure stops the loop.
bool Publish(const QString& site, const QString& games, int deltasFrom = -1)
{
    for (const QString& version : Versions) {
        SitePublisher publisher;
        QString error;
        if (!publisher.PublishGame(site, version, Utils::AppendPath(games, version), deltasFrom, error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
    }
    return true;
}

// Installs a zipped delta over a copy of `oldFile` the way the launcher does
// (its unzip, its xdelta3 arguments and window, its MD5 check); the error
// text, empty when the copy now hashes to `newMd5`.
QString InstallDelta(const QString& oldFile, const QString& deltaZip, const QString& newMd5,
                     const QString& work)
{
    // Starting from an empty folder matters because QFile::copy does not overwrite an existing
    // file.
    QDir(work).removeRecursively();
    const QString installed =
        Utils::AppendPath(work, QStringLiteral("game/") + QFileInfo(oldFile).fileName());
    // The zip is placed in downloads, apart from the installed file, and the updater gets the
    // installed path with .zip appended as a further path.
    const QString download =
        Utils::AppendPath(work, QStringLiteral("downloads/") + QFileInfo(deltaZip).fileName());
    QDir().mkpath(QFileInfo(installed).absolutePath());
    QDir().mkpath(QFileInfo(download).absolutePath());
    if (!QFile::copy(oldFile, installed) || !QFile::copy(deltaZip, download))
        return QStringLiteral("could not copy the inputs into ") + work;
    FileUpdater updater;
    updater.SetPatchToolPath(QStringLiteral(XDELTA3));
    // UpdateFile returns an error text, empty on success, which this function passes on unchanged.
    const QString error = updater.UpdateFile(newMd5, download, installed + QStringLiteral(".zip"), true);
    if (!error.isEmpty())
        return error;
    const QString md5 = Utils::CalculateMd5(installed);
    // A silent success is still checked against newMd5, so wrong output is reported with the hash
    // it actually has.
    return md5 == newMd5 ? QString() : QStringLiteral("installed file hashes to ") + md5;
}

// A game folder holding only its version file and one data file.
QString TinyGame(const QString& parent, const QString& version)
{
    // Named tiny-<version>, so calls for different versions under one parent don't collide; it
    // holds exactly two files, which the command-line test counts as "2 files".
    const QString folder = Utils::AppendPath(parent, QStringLiteral("tiny-") + version);
    const Version v = GameVersion(version);
    TestUtils::WriteFile(Utils::AppendPath(folder, VersionFile), v.toString(true).toUtf8());
    // 5000 repeated bytes followed by the version text make data.bin differ between versions while
    // staying small once zipped.
    TestUtils::WriteFile(Utils::AppendPath(folder, QStringLiteral("Tessary-Online.app/Contents/data.bin")),
                         QByteArray(5000, 'x') + version.toUtf8());
    return folder;
}

} // namespace

// Every test reads one site published from three sample games in initTestCase; tests that need
// another publish use their own QTemporaryDir, so m_sSite keeps exactly those three versions.
class TestPublish : public QObject
{
    Q_OBJECT

    QTemporaryDir m_Dir;
    // One folder per entry of Versions, named by the version string.
    QString m_sGames;
    // Refused publishes run against this site and must leave it unchanged for the tests that
    // follow.
    QString m_sSite;
    // PATH as found at start, put back in cleanupTestCase.
    QByteArray m_SavedPath;
    // Exists only if one of the decompressor scripts ran; cleanupTestCase and the compressed-file
    // test fail when it does.
    QString m_sDecompressorLog;

    // Scratch folders under the shared temp dir; the helpers that use them clear them first, so
    // one name serves every row.
    QString Work(const QString& name) const { return m_Dir.filePath(QStringLiteral("work/") + name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        // xdelta3 hands inputs that look compressed to the decompressor of
        // that name found on PATH. Stand-ins that record their run and fail
        // go first on PATH for every publish and install here.
        m_sDecompressorLog = m_Dir.filePath(QStringLiteral("decompressors.log"));
        // The scripts run as children of xdelta3, not of this test, so they find the log through
        // the environment.
        qputenv("TESSARY_TEST_DECOMPRESSOR_LOG", QFile::encodeName(m_sDecompressorLog));
        const QString bin = m_Dir.filePath(QStringLiteral("bin"));
        // Each script appends its own path and arguments to the log and exits with status 1.
        for (const QString& name : {QStringLiteral("gzip"), QStringLiteral("bzip2"), QStringLiteral("xz"),
                                    QStringLiteral("lzma"), QStringLiteral("uncompress")}) {
            const QString path = Utils::AppendPath(bin, name);
            QVERIFY(TestUtils::WriteFile(
                path, "#!/bin/sh\n"
                      "printf '%s %s\\n' \"$0\" \"$*\" >> \"$TESSARY_TEST_DECOMPRESSOR_LOG\"\n"
                      "exit 1\n"));
            // Without owner execute permission the shell could not run them when found on PATH.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        m_SavedPath = qgetenv("PATH");
        // Placed first with the Unix ':' separator so these scripts are found before any system
        // tools of the same names.
        qputenv("PATH", QFile::encodeName(bin) + ':' + m_SavedPath);

        m_sGames = m_Dir.filePath(QStringLiteral("games"));
        m_sSite = m_Dir.filePath(QStringLiteral("site"));
        // The games must exist before Publish reads each games/<version> folder.
        QVERIFY(SiteFixture::WriteSampleGames(m_sGames, Versions));
        QVERIFY(Publish(m_sSite, m_sGames));
    }

    void cleanupTestCase()
    {
        // PATH is restored before the check, so a failing QVERIFY2, which returns at once, still
        // leaves PATH as it was found.
        qputenv("PATH", m_SavedPath);
        // No publish, delta check or install above may have run one.
        QVERIFY2(!QFileInfo::exists(m_sDecompressorLog), TestUtils::ReadFile(m_sDecompressorLog).constData());
    }

    void sampleGameIsReproducibleAndChangesLikeARelease()
    {
        QTemporaryDir dir;
        SampleGame::Options other;
        // Only the seed differs from the defaults, so any change in the digests below comes from
        // the seed.
        other.iSeed = 2;
        QString error;
        // Same version, step and default options as initTestCase used for Versions[2].
        QVERIFY(SampleGame::Write(dir.filePath(QStringLiteral("again")), Versions[2], 2,
                                  SampleGame::Options(), error));
        QVERIFY(SampleGame::Write(dir.filePath(QStringLiteral("other")), Versions[2], 2, other, error));
        // A second write into the now existing folder must return false rather than write over it.
        QVERIFY(!SampleGame::Write(dir.filePath(QStringLiteral("again")), Versions[2], 2,
                                   SampleGame::Options(), error));

        const QMap<QString, QString> first = SiteFixture::Digests(Utils::AppendPath(m_sGames, Versions[2]));
        // Identical digests show that the content depends only on version, step and options.
        QCOMPARE(SiteFixture::Digests(dir.filePath(QStringLiteral("again"))), first);
        QVERIFY(SiteFixture::Digests(dir.filePath(QStringLiteral("other"))) != first);

        // From one step to the next: files changed, added, removed and one renamed.
        const QMap<QString, QString> before = SiteFixture::Digests(Utils::AppendPath(m_sGames, Versions[0]));
        const QMap<QString, QString> after = SiteFixture::Digests(Utils::AppendPath(m_sGames, Versions[1]));
        // Step 0 yields exactly the sorted file list that Files reports for it.
        QCOMPARE(before.keys(), SampleGame::Files(0, SampleGame::Options()));
        int changed = 0, added = 0, removed = 0, renamed = 0;
        const QList<QString> oldDigests = before.values();
        // A path new in the later version whose digest existed anywhere before counts as renamed;
        // for example, a file moved unchanged to a new name adds 1 to renamed, not to added.
        for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
            if (!before.contains(it.key()))
                (oldDigests.contains(it.value()) ? renamed : added) += 1;
            else if (before.value(it.key()) != it.value())
                ++changed;
        }
        // Each added or renamed path must be matched by exactly one dropped path, hence removed ==
        // added + renamed below.
        for (const QString& path : before.keys())
            removed += after.contains(path) ? 0 : 1;
        QVERIFY2(changed >= 5 && added >= 1 && renamed == 1 && removed == added + renamed,
                 qPrintable(QStringLiteral("%1 changed, %2 added, %3 renamed, %4 removed")
                                .arg(changed)
                                .arg(added)
                                .arg(renamed)
                                .arg(removed)));
        // The executable must exist with content, since sampleGameExecutableRecordsItsArguments
        // runs it.
        QVERIFY(
            QFileInfo(Utils::AppendPath(
                          m_sGames,
                          Versions[1] + QStringLiteral("/Tessary-Online.app/Contents/MacOS/Tessary-Online")))
                .size() > 0);
        // The launcher's Version parser reads the version file back to the folder's short version
        // string.
        QCOMPARE(Version::FromFile(Utils::AppendPath(m_sGames, Versions[1] + QLatin1Char('/') + VersionFile))
                     .toShortString(false),
                 Versions[1]);
    }

    void sampleGameExecutableRecordsItsArguments()
    {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("args.txt"));
        QProcess game;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The executable writes its record to the file this variable names.
        environment.insert(QLatin1String(SampleGame::ArgumentsFileVariable), record);
        game.setProcessEnvironment(environment);
        game.start(Utils::AppendPath(m_sGames,
                                     Versions[0] +
                                         QStringLiteral("/Tessary-Online.app/Contents/MacOS/Tessary-Online")),
                   {QStringLiteral("-screen-fullscreen"), QStringLiteral("two words")});
        // The run must end within 10 seconds.
        QVERIFY(game.waitForFinished(10000));
        QCOMPARE(game.exitCode(), 0);
        const QStringList lines = TestUtils::ReadLines(record);
        QCOMPARE(lines.value(0), QStringLiteral("version 1.0.0.1"));
        QCOMPARE(lines.mid(2),
                 QStringList({QStringLiteral("arg -screen-fullscreen"), QStringLiteral("arg two words")}));
    }

    void manifestAnnouncesTheLatestVersionAndEveryPatch()
    {
        const QString manifest = Utils::AppendPath(m_sSite, QStringLiteral("manifest.xml"));
        // Elements needs both names among the open ancestors, so only entries for this game on
        // macosx count.
        const QStringList game = {QStringLiteral("macosx"), QStringLiteral("tessaryonline")};
        const QList<QXmlStreamAttributes> full =
            SiteFixture::Elements(manifest, QStringLiteral("fullinstall"), game);
        // Exactly one full install, and it is the newest version.
        QCOMPARE(full.size(), 1);
        QCOMPARE(GameVersion(full[0].value(QLatin1String("version")).toString()), GameVersion(Versions[2]));
        const QString fullFile = Utils::AppendPath(m_sSite, full[0].value(QLatin1String("file")).toString());
        QVERIFY(fullFile.contains(QLatin1String("-full-")));
        // The announced filesize must equal the archive's size on disk.
        QCOMPARE(QFileInfo(fullFile).size(), full[0].value(QLatin1String("filesize")).toLongLong());

        // The launcher's check fails on a manifest without an installer element.
        QCOMPARE(
            SiteFixture::Elements(manifest, QStringLiteral("installer"), {QStringLiteral("macosx")}).size(),
            1);

        QList<QPair<QString, QString>> steps;
        // Steps are collected as short strings in manifest order, so the comparison below also
        // checks that order.
        for (const QXmlStreamAttributes& update :
             SiteFixture::Elements(manifest, QStringLiteral("update"), game)) {
            const Version from = GameVersion(update.value(QLatin1String("fromversion")).toString());
            const Version to = GameVersion(update.value(QLatin1String("toversion")).toString());
            steps.append({from.toShortString(false), to.toShortString(false)});
            const QString archive =
                Utils::AppendPath(m_sSite, update.value(QLatin1String("file")).toString());
            QVERIFY(archive.contains(QLatin1String("-patch-")));
            QCOMPARE(QFileInfo(archive).size(), update.value(QLatin1String("filesize")).toLongLong());
            // The launcher looks for the patch folder by these names.
            QVERIFY(QFileInfo(Utils::AppendPath(m_sSite, from.GetPatchUrl(to))).isFile());
        }
        // With three versions and the default deltasFrom, there is a patch for each older-to-newer
        // pair: 1 to 2, 1 to 3, 2 to 3, in that order.
        const QList<QPair<QString, QString>> expected = {
            {Versions[0], Versions[1]}, {Versions[0], Versions[2]}, {Versions[1], Versions[2]}};
        QCOMPARE(steps, expected);
    }

    void tableOfContentsMatchesTheFiles_data()
    {
        QTest::addColumn<QString>("version");
        // One row per published version, named by its version string.
        for (const QString& version : Versions)
            QTest::newRow(qPrintable(version)) << version;
    }
    void tableOfContentsMatchesTheFiles()
    {
        QFETCH(QString, version);
        const Version v = GameVersion(version);
        // The TOC's own URL is relative to the site root, while its entry paths are relative to
        // GetTocUrlPath.
        const QString toc = Utils::AppendPath(m_sSite, v.GetTocUrl());
        const QMap<QString, QString> files = SiteFixture::Digests(Utils::AppendPath(m_sGames, version));
        QStringList listed;
        for (const QXmlStreamAttributes& entry : SiteFixture::Elements(toc, QStringLiteral("file"))) {
            QString path = entry.value(QLatin1String("path")).toString();
            QVERIFY(path.endsWith(QLatin1String(".zip")));
            // cleanPath folds any doubled slash or .. that joining the two parts produces.
            const QString zip = QDir::cleanPath(Utils::AppendPath(m_sSite, v.GetTocUrlPath() + path));
            // Drops ".zip": Tessary-Online.app/Contents/data.bin.zip becomes the game path
            // Tessary-Online.app/Contents/data.bin.
            path.chop(4);
            listed.append(path);
            const QString source = Utils::AppendPath(Utils::AppendPath(m_sGames, version), path);
            // md5 and filesize describe the raw file, and compressedfilesize describes its zip on
            // the site.
            QCOMPARE(entry.value(QLatin1String("md5")).toString(), files.value(path));
            QCOMPARE(entry.value(QLatin1String("filesize")).toLongLong(), QFileInfo(source).size());
            QCOMPARE(entry.value(QLatin1String("compressedfilesize")).toLongLong(), QFileInfo(zip).size());
            // Unzipping each archive must give back exactly the source bytes.
            QCOMPARE(Md5OfEntry(zip, Work(QStringLiteral("toc"))), files.value(path));
        }
        // listed keeps TOC order while keys() is sorted, so the TOC must list every file once,
        // sorted by path, and nothing else.
        QCOMPARE(listed, files.keys());
    }

    void deltasDecodeToTheNewFiles_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("1 to 2") << Versions[0] << Versions[1];
        QTest::newRow("1 to 3") << Versions[0] << Versions[2];
        QTest::newRow("2 to 3") << Versions[1] << Versions[2];
    }
    void deltasDecodeToTheNewFiles()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const Version v1 = GameVersion(from);
        const Version v2 = GameVersion(to);
        const QMap<QString, QString> oldFiles = SiteFixture::Digests(Utils::AppendPath(m_sGames, from));
        const QMap<QString, QString> newFiles = SiteFixture::Digests(Utils::AppendPath(m_sGames, to));
        // The whole-file zip size of each file in the new version, keyed by its path with .zip, to
        // compare each delta against.
        QMap<QString, qint64> zipped;
        for (const QXmlStreamAttributes& entry :
             SiteFixture::Elements(Utils::AppendPath(m_sSite, v2.GetTocUrl()), QStringLiteral("file")))
            zipped.insert(entry.value(QLatin1String("path")).toString(),
                          entry.value(QLatin1String("compressedfilesize")).toLongLong());

        const QList<QXmlStreamAttributes> entries = SiteFixture::Elements(
            Utils::AppendPath(m_sSite, v1.GetPatchUrl(v2)), QStringLiteral("patchfile"));
        QVERIFY(entries.size() >= 3); // the large files get small edits
        QSet<QString> withDelta;
        for (const QXmlStreamAttributes& entry : entries) {
            const QString file = entry.value(QLatin1String("file")).toString();
            withDelta.insert(file);
            // md5 and newmd5 tie the delta to the exact contents before and after.
            QCOMPARE(entry.value(QLatin1String("md5")).toString(), oldFiles.value(file));
            QCOMPARE(entry.value(QLatin1String("newmd5")).toString(), newFiles.value(file));
            // Where the launcher fetches the delta from.
            const QString zip = Utils::AppendPath(
                m_sSite, Utils::AppendPath(v1.GetPatchUrlPath(v2),
                                           entry.value(QLatin1String("patchfile")).toString()) +
                             QStringLiteral(".zip"));
            // The delta's zip is at GetPatchUrlPath, then the entry's patchfile name, then .zip;
            // its size must match the announced patchfilesize.
            const qint64 size = QFileInfo(zip).size();
            QCOMPARE(entry.value(QLatin1String("patchfilesize")).toLongLong(), size);
            // A delta must be smaller than the same file sent whole and zipped.
            QVERIFY(size < zipped.value(file + QStringLiteral(".zip")));

            // Each delta is applied to a copy of the old version's file, through FileUpdater and
            // the real xdelta3.
            const QString error = InstallDelta(Utils::AppendPath(Utils::AppendPath(m_sGames, from), file),
                                               zip, newFiles.value(file), Work(QStringLiteral("delta")));
            QVERIFY2(error.isEmpty(), qPrintable(file + QStringLiteral(": ") + error));
        }
        // A rewritten audio bank does not compress into a delta; it goes whole.
        int rewritten = 0;
        // A .bank file in both versions with a different digest must have no delta; at least one
        // must exist, so the check is never empty.
        for (auto it = newFiles.constBegin(); it != newFiles.constEnd(); ++it) {
            if (it.key().endsWith(QLatin1String(".bank")) && oldFiles.contains(it.key()) &&
                oldFiles.value(it.key()) != it.value()) {
                QVERIFY2(!withDelta.contains(it.key()), qPrintable(it.key()));
                ++rewritten;
            }
        }
        QVERIFY(rewritten >= 1);
    }

    // Files that begin like gzip, bzip2 or xz data change between the sample
    // versions; their deltas are made, checked and installed with the bytes
    // as they are (the stand-in decompressors would fail every one of them).
    void compressedFilesGetDeltasWithoutADecompressor()
    {
        const Version v1 = GameVersion(Versions[0]);
        const Version v2 = GameVersion(Versions[1]);
        const QMap<QString, QString> oldFiles =
            SiteFixture::Digests(Utils::AppendPath(m_sGames, Versions[0]));
        const QMap<QString, QString> newFiles =
            SiteFixture::Digests(Utils::AppendPath(m_sGames, Versions[1]));
        // Game path mapped to its delta's name from the patch manifest.
        QMap<QString, QString> deltas;
        for (const QXmlStreamAttributes& entry : SiteFixture::Elements(
                 Utils::AppendPath(m_sSite, v1.GetPatchUrl(v2)), QStringLiteral("patchfile")))
            deltas.insert(entry.value(QLatin1String("file")).toString(),
                          entry.value(QLatin1String("patchfile")).toString());

        const QList<QByteArray> signatures = {QByteArrayLiteral("\x1f\x8b"), QByteArrayLiteral("BZh"),
                                              QByteArrayLiteral("\xfd"
                                                                "7zXZ")};
        for (const QByteArray& signature : signatures) {
            QString file;
            // Takes the first path, in sorted order, whose new content starts with the signature;
            // the loop stops once file is set.
            for (auto it = newFiles.constBegin(); it != newFiles.constEnd() && file.isEmpty(); ++it) {
                const QString path = Utils::AppendPath(Utils::AppendPath(m_sGames, Versions[1]), it.key());
                QFile content(path);
                if (content.open(QIODevice::ReadOnly) && content.read(signature.size()) == signature)
                    file = it.key();
            }
            QVERIFY2(!file.isEmpty(), signature.toHex().constData());
            // The file must exist in the old version with other content, or there would be nothing
            // to make a delta from.
            QVERIFY2(oldFiles.contains(file) && oldFiles.value(file) != newFiles.value(file),
                     qPrintable(file));
            QVERIFY2(deltas.contains(file), qPrintable(file));
            const QString zip =
                Utils::AppendPath(m_sSite, Utils::AppendPath(v1.GetPatchUrlPath(v2), deltas.value(file)) +
                                               QStringLiteral(".zip"));
            // The delta is installed into its own scratch folder, with the scripts still first on
            // PATH.
            const QString error =
                InstallDelta(Utils::AppendPath(Utils::AppendPath(m_sGames, Versions[0]), file), zip,
                             newFiles.value(file), Work(QStringLiteral("compressed")));
            QVERIFY2(error.isEmpty(), qPrintable(file + QStringLiteral(": ") + error));
        }
        // Checked here as well as in cleanupTestCase, so a run shows up in this test by name.
        QVERIFY2(!QFileInfo::exists(m_sDecompressorLog), TestUtils::ReadFile(m_sDecompressorLog).constData());
    }

    // A delta that does not decode the way the launcher runs xdelta3 is left
    // out and its file is served whole; the publish itself succeeds.
    void deltaFailingItsCheckIsServedWhole_data()
    {
        // decoder picks the script's behaviour; reason is text that every refusal message must
        // contain.
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<QString>("reason");
        // The empty reason also matches any text, but this row expects no refusals at all.
        QTest::newRow("decodes") << "real"
                                 << "";
        QTest::newRow("decoder fails") << "fail"
                                       << "broken decoder";
        QTest::newRow("decoder writes other bytes") << "wrong"
                                                    << "other bytes than the new file";
    }
    // Exercises a deliberately broken decoder to show a bad delta is dropped, not published.
    void deltaFailingItsCheckIsServedWhole()
    {
        QFETCH(QString, decoder);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Encodes with the real tool; decodes as the row says.
        const QString tool = dir.filePath(QStringLiteral("xdelta3"));
        // Calls without -d pass straight to the real xdelta3. With -d, the loop leaves the last
        // argument in output, and the row decides: exit 3 with a message, or write one byte and
        // report success.
        QVERIFY(TestUtils::WriteFile(tool, "#!/bin/sh\n"
                                           "for arg in \"$@\"; do\n"
                                           "    [ \"$arg\" = -d ] || continue\n"
                                           "    for output in \"$@\"; do :; done\n"
                                           "    case \"$TESSARY_TEST_DECODER\" in\n"
                                           "    fail) echo 'broken decoder' >&2; exit 3 ;;\n"
                                           "    wrong) printf 'x' > \"$output\"; exit 0 ;;\n"
                                           "    esac\n"
                                           "done\n"
                                           "exec \"$TESSARY_TEST_XDELTA3\" \"$@\"\n"));
        QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // XDELTA3 is the real tool's path from the build, needed by the script's final exec.
        qputenv("TESSARY_TEST_XDELTA3", XDELTA3);
        qputenv("TESSARY_TEST_DECODER", decoder.toUtf8());
        // Unset on every exit from the test, including a failing QVERIFY, so later rows and tests
        // don't inherit them.
        auto restore = qScopeGuard([] {
            qunsetenv("TESSARY_TEST_XDELTA3");
            qunsetenv("TESSARY_TEST_DECODER");
        });

        // 256 KiB that do not compress, then a few bytes changed: a delta pays off.
        const QString data = QStringLiteral("Tessary-Online.app/Contents/data.bin");
        // A fixed seed makes the bytes the same on every run; each byte is the draw shifted right
        // by 56.
        QByteArray bytes(256 * 1024, Qt::Uninitialized);
        SeededRandom random(7);
        for (char& byte : bytes)
            byte = char(random.Next() >> 56);
        const QString site = dir.filePath(QStringLiteral("site"));
        // One publisher, with the script as its delta tool, publishes both versions; its summary
        // is read after the second publish.
        SitePublisher publisher;
        publisher.SetDeltaTool(tool);
        QString error;
        // Each version gets its own folder holding only the version file and data.bin.
        for (const QString& version : {QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.2")}) {
            const QString game = dir.filePath(version);
            QVERIFY(TestUtils::WriteFile(Utils::AppendPath(game, VersionFile),
                                         GameVersion(version).toString(true).toUtf8()));
            QVERIFY(TestUtils::WriteFile(Utils::AppendPath(game, data), bytes));
            QVERIFY2(publisher.PublishGame(site, version, game, -1, error), qPrintable(error));
            bytes.replace(1000, 8, "modified");
        }

        const QList<QXmlStreamAttributes> entries = SiteFixture::Elements(
            Utils::AppendPath(
                site,
                GameVersion(QStringLiteral("1.0.0.1")).GetPatchUrl(GameVersion(QStringLiteral("1.0.0.2")))),
            QStringLiteral("patchfile"));
        QStringList withDelta;
        for (const QXmlStreamAttributes& entry : entries)
            withDelta.append(entry.value(QLatin1String("file")).toString());
        QCOMPARE(publisher.GetSummary().patches.size(), 1);
        QStringList refused;
        for (const QPair<QString, QString>& entry : publisher.GetSummary().patches[0].refusedDeltas) {
            refused.append(entry.first);
            QVERIFY2(entry.second.contains(reason), qPrintable(entry.second));
        }
        // The "decodes" row keeps data.bin's delta and refuses nothing.
        if (reason.isEmpty()) {
            QCOMPARE(withDelta, QStringList{data});
            QCOMPARE(refused, QStringList());
        } else {
            // A failed or wrong decode leaves the patch manifest without any delta, and the
            // summary text names the file.
            QCOMPARE(withDelta, QStringList());
            QVERIFY(refused.contains(data));
            QVERIFY2(publisher.SummaryText().contains(QStringLiteral("no delta for ") + data),
                     qPrintable(publisher.SummaryText()));
            // The folder patcher's instructions take the file from the archive.
            const QString archive =
                Utils::AppendPath(site, GameVersion(QStringLiteral("1.0.0.1"))
                                                .toPatchString(GameVersion(QStringLiteral("1.0.0.2")), true) +
                                            QStringLiteral(".zip"));
            // The patch archive is found at the site root by toPatchString(..., true) plus .zip.
            QVERIFY(Zip(archive).ExtractAll(QDir(dir.filePath(QStringLiteral("patch"))), error, QString()));
            // No patchfile entries in the archive's manifest means data.bin is taken from the
            // archive whole.
            QCOMPARE(SiteFixture::Elements(dir.filePath(QStringLiteral("patch/manifest.xml")),
                                           QStringLiteral("patchfile"))
                         .size(),
                     0);
        }
    }

    void archivesRebuildTheNewVersion_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QStringList>("archives");
        QTest::addColumn<QString>("result");
        // An empty installed value means starting from an empty folder.
        QTest::newRow("full") << QString()
                              << QStringList{QStringLiteral("tessaryonline-macosx-full-1.0.000.3.zip")}
                              << Versions[2];
        QTest::newRow("patch 1 to 3")
            << Versions[0]
            << QStringList{QStringLiteral("tessaryonline-macosx-patch-1.0.000.1-to-1.0.000.3.zip")}
            << Versions[2];
        // Archives go to the patcher in list order, chaining 1 to 2, then 2 to 3.
        QTest::newRow("patches 1 to 2 to 3")
            << Versions[0]
            << QStringList{QStringLiteral("tessaryonline-macosx-patch-1.0.000.1-to-1.0.000.2.zip"),
                           QStringLiteral("tessaryonline-macosx-patch-1.0.000.2-to-1.0.000.3.zip")}
            << Versions[2];
        QTest::newRow("full 1, patch 1 to 2")
            << QString()
            << QStringList{QStringLiteral("tessaryonline-macosx-full-1.0.000.1.zip"),
                           QStringLiteral("tessaryonline-macosx-patch-1.0.000.1-to-1.0.000.2.zip")}
            << Versions[1];
    }
    void archivesRebuildTheNewVersion()
    {
        QFETCH(QString, installed);
        QFETCH(QStringList, archives);
        QFETCH(QString, result);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("game"));
        QDir().mkpath(target);
        QString error;
        // Copies the installed version's files into target as the starting state.
        if (!installed.isEmpty()) {
            QStringList files;
            Utils::GetFilesList(QDir(Utils::AppendPath(m_sGames, installed)), files);
            QVERIFY(Utils::CopyFileList(files, QDir(Utils::AppendPath(m_sGames, installed)), QDir(target),
                                        error));
        }
        // The patcher deletes the archives it has applied.
        QStringList copies;
        // Copies are used because the patcher deletes the archives it applies, and m_sSite must
        // keep them for the other rows.
        for (const QString& archive : archives) {
            copies.append(dir.filePath(archive));
            QVERIFY(QFile::copy(Utils::AppendPath(m_sSite, archive), copies.constLast()));
        }
        QDir().mkpath(dir.filePath(QStringLiteral("temp")));
        Patcher patcher;
        patcher.SetToolPath(QStringLiteral(XDELTA3));
        // target is both the folder patched and the output folder, so the result lands where the
        // old files are.
        QVERIFY2(patcher.PatchFolder(QDir(target), copies, QDir(dir.filePath(QStringLiteral("temp"))),
                                     QDir(target), error),
                 qPrintable(error));

        // Every file of the new version is there with its content. A patch
        // leaves files the new version dropped in place: the folder patcher
        // only ever copies over the target.
        const QMap<QString, QString> expected = SiteFixture::Digests(Utils::AppendPath(m_sGames, result));
        // Compared against the source game folder the expected version was published from.
        const QMap<QString, QString> got = SiteFixture::Digests(target);
        // Only expected's keys are checked, so files left from an older version don't fail the
        // test.
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(got.value(it.key()), it.value());
    }

    void publishingAgainGivesTheSameBytes()
    {
        QTemporaryDir dir;
        const QString again = dir.filePath(QStringLiteral("site"));
        QVERIFY(Publish(again, m_sGames));
        // Same digests for every file show that nothing written varies between runs.
        QCOMPARE(SiteFixture::Digests(again), SiteFixture::Digests(m_sSite));
    }

    void deltasFromTheNewestVersionsOnly()
    {
        QTemporaryDir dir;
        const QString site = dir.filePath(QStringLiteral("site"));
        QVERIFY(Publish(site, m_sGames, 1));
        const QList<QXmlStreamAttributes> updates = SiteFixture::Elements(
            Utils::AppendPath(site, QStringLiteral("manifest.xml")), QStringLiteral("update"));
        QCOMPARE(updates.size(), 2);
        QCOMPARE(updates[1].value(QLatin1String("fromversion")).toString(), Versions[1]);
        QVERIFY(!QFileInfo::exists(
            Utils::AppendPath(site, GameVersion(Versions[0]).GetPatchUrlPath(GameVersion(Versions[2])))));
    }

    void refusedPublishLeavesTheSiteAsItWas_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        // Each row gives the version passed to PublishGame, a change made to the game folder, and
        // text the error must contain.
        QTest::newRow("same version") << Versions[2] << ""
                                      << "not newer than the published version 1.0.0.3";
        QTest::newRow("older version") << "1.0.0.2"
                                       << ""
                                       << "not newer";
        QTest::newRow("third number only") << "1.0.5.3"
                                           << ""
                                           << "only in the third number";
        QTest::newRow("not four numbers") << "1.0.4"
                                          << ""
                                          << "four numbers";
        QTest::newRow("no version file") << "1.0.0.4"
                                         << "no version file"
                                         << "has no version file";
        QTest::newRow("version file disagrees") << "1.0.0.4"
                                                << "version 1.0.0.5"
                                                << "holds \"tessaryonline-macosx-full-1.0.000.5\"";
        QTest::newRow("version file of another platform") << "1.0.0.4"
                                                          << "other platform"
                                                          << "holds \"tessaryonline-win-full-1.0.000.4\"";
        QTest::newRow("hash in a name") << "1.0.0.4"
                                        << "file a#b.txt"
                                        << "would change the meaning of its URL";
        QTest::newRow("backslash in a name") << "1.0.0.4"
                                             << "file a\\b.txt"
                                             << "backslash";
        QTest::newRow("names differ in case") << "1.0.0.4"
                                              << "case"
                                              << "differ only in case";
        QTest::newRow("symbolic link") << "1.0.0.4"
                                       << "link"
                                       << "symbolic links";
    }
    void refusedPublishLeavesTheSiteAsItWas()
    {
        QFETCH(QString, version);
        QFETCH(QString, change);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString game =
            TinyGame(dir.path(), version.count(QLatin1Char('.')) == 3 ? version : QStringLiteral("1.0.0.4"));
        const QString versionFile = Utils::AppendPath(game, VersionFile);
        // Prefix for added files; for example, the row "file a#b.txt" writes Contents/a#b.txt.
        const QString data = Utils::AppendPath(game, QStringLiteral("Tessary-Online.app/Contents/"));
        // Applies the row's change; the text after "file " becomes the added file's name, and
        // "link" adds a symbolic link to the version file.
        if (change == QLatin1String("no version file"))
            QFile::remove(versionFile);
        else if (change == QLatin1String("version 1.0.0.5"))
            TestUtils::WriteFile(versionFile, "tessaryonline-macosx-full-1.0.000.5");
        else if (change == QLatin1String("other platform"))
            TestUtils::WriteFile(versionFile, "tessaryonline-win-full-1.0.000.4");
        else if (change.startsWith(QLatin1String("file ")))
            TestUtils::WriteFile(data + change.mid(5), "x");
        else if (change == QLatin1String("case"))
            QVERIFY(TestUtils::WriteFile(data + QStringLiteral("Readme.txt"), "a") &&
                    TestUtils::WriteFile(data + QStringLiteral("README.txt"), "b"));
        else if (change == QLatin1String("link"))
            QVERIFY(QFile::link(versionFile, data + QStringLiteral("link.txt")));

        // The snapshot holds each entry's time to the millisecond and its MD5, so any write shows,
        // even one that rewrites identical bytes.
        const QMap<QString, QString> before = SiteFixture::Snapshot(m_sSite);
        SitePublisher publisher;
        QString error;
        QVERIFY(!publisher.PublishGame(m_sSite, version, game, -1, error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(SiteFixture::Snapshot(m_sSite), before);
    }

    // Editors end files with a line end; the launcher reads such a file alike.
    void versionFileWithLineEndIsAccepted()
    {
        QTemporaryDir dir;
        const QString game = TinyGame(dir.path(), QStringLiteral("1.0.0.4"));
        // Replaces the version file TinyGame wrote with the same kind of text followed by a
        // newline.
        QVERIFY(TestUtils::WriteFile(Utils::AppendPath(game, VersionFile),
                                     "tessaryonline-macosx-full-1.0.0.4\n"));
        SitePublisher publisher;
        QString error;
        QVERIFY2(publisher.PublishGame(dir.filePath(QStringLiteral("site")), QStringLiteral("1.0.0.4"), game,
                                       -1, error),
                 qPrintable(error));
    }

    void launcherEntriesAndGameEntriesKeepEachOther()
    {
        QTemporaryDir dir;
        const QString site = dir.filePath(QStringLiteral("site"));
        const QString manifest = Utils::AppendPath(site, QStringLiteral("manifest.xml"));
        const QString installer = dir.filePath(QStringLiteral("Tessary Online Installer.dmg"));
        // 12345 bytes, so the manifest's filesize must read exactly 12345.
        QVERIFY(TestUtils::WriteFile(installer, QByteArray(12345, 'i')));
        SitePublisher publisher;
        QString error;
        QVERIFY2(publisher.PublishGame(site, QStringLiteral("1.0.0.1"),
                                       TinyGame(dir.path(), QStringLiteral("1.0.0.1")), -1, error),
                 qPrintable(error));
        // The launcher is published between two game versions, so each kind of entry must survive
        // a publish of the other.
        QVERIFY2(publisher.PublishLauncher(site, QStringLiteral("1.0.0.2"), installer, error),
                 qPrintable(error));
        QVERIFY2(publisher.PublishGame(site, QStringLiteral("1.0.0.2"),
                                       TinyGame(dir.path(), QStringLiteral("1.0.0.2")), -1, error),
                 qPrintable(error));

        // The launcher's fullinstall sits under both macosx and installer; the game's sits under
        // macosx and tessaryonline.
        const QList<QXmlStreamAttributes> launcher = SiteFixture::Elements(
            manifest, QStringLiteral("fullinstall"), {QStringLiteral("macosx"), QStringLiteral("installer")});
        QCOMPARE(launcher.size(), 1);
        QCOMPARE(launcher[0].value(QLatin1String("version")).toString(), QStringLiteral("1.0.0.2"));
        // The site copy is named installer-macosx-full-<version> with the installer's .dmg suffix,
        // not by its own file name.
        QCOMPARE(launcher[0].value(QLatin1String("file")).toString(),
                 QStringLiteral("installer-macosx-full-1.0.000.2.dmg"));
        // The published file must hold the installer's exact bytes.
        QCOMPARE(
            TestUtils::ReadFile(Utils::AppendPath(site, launcher[0].value(QLatin1String("file")).toString())),
            TestUtils::ReadFile(installer));
        QCOMPARE(launcher[0].value(QLatin1String("filesize")).toString(), QStringLiteral("12345"));
        const QList<QXmlStreamAttributes> game =
            SiteFixture::Elements(manifest, QStringLiteral("fullinstall"),
                                  {QStringLiteral("macosx"), QStringLiteral("tessaryonline")});
        QCOMPARE(game.size(), 1);
        QCOMPARE(game[0].value(QLatin1String("version")).toString(), QStringLiteral("1.0.0.2"));

        // Installed launchers at 1.0.0.2 would never take 1.0.1.1: the
        // fourth number went down and the third is not compared.
        const QMap<QString, QString> before = SiteFixture::Snapshot(site);
        // Refused without touching the site, as the snapshot comparison shows.
        QVERIFY(!publisher.PublishLauncher(site, QStringLiteral("1.0.1.1"), installer, error));
        QVERIFY2(error.contains(QLatin1String("would not take")), qPrintable(error));
        QCOMPARE(SiteFixture::Snapshot(site), before);
    }

    void commandLineReportsProgressAndRefusals()
    {
        QTemporaryDir dir;
        const QString site = dir.filePath(QStringLiteral("site"));
        QProcess tool;
        // PUBLISH_TOOL is the built command-line tool; "game" with --site, --version and --from
        // publishes a game folder.
        tool.start(QStringLiteral(PUBLISH_TOOL),
                   {QStringLiteral("game"), QStringLiteral("--site"), site, QStringLiteral("--version"),
                    QStringLiteral("1.0.0.1"), QStringLiteral("--from"),
                    TinyGame(dir.path(), QStringLiteral("1.0.0.1"))});
        // Each run has 60 seconds to finish.
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        // Progress goes to standard error and the result line to standard output; "2 of 2" counts
        // TinyGame's two files.
        QVERIFY(
            QString::fromUtf8(tool.readAllStandardError()).contains(QLatin1String("zipping files: 2 of 2")));
        QVERIFY(QString::fromUtf8(tool.readAllStandardOutput())
                    .startsWith(QLatin1String("published game 1.0.0.1: 2 files")));

        // Publishing the same version again must exit with code 1, with the refusal on standard
        // error.
        tool.start(QStringLiteral(PUBLISH_TOOL),
                   {QStringLiteral("game"), QStringLiteral("--site"), site, QStringLiteral("--version"),
                    QStringLiteral("1.0.0.1"), QStringLiteral("--from"),
                    TinyGame(dir.path(), QStringLiteral("1.0.0.1"))});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(QString::fromUtf8(tool.readAllStandardError()).contains(QLatin1String("is not newer")));

        // Leaving out --version and --from must exit with code 2 and print usage text.
        tool.start(QStringLiteral(PUBLISH_TOOL), {QStringLiteral("game"), QStringLiteral("--site"), site});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 2);
        QVERIFY(QString::fromUtf8(tool.readAllStandardError()).contains(QLatin1String("Usage:")));
    }
};

// Needs no GUI application object; Qt Test runs the slots in declaration order, between
// initTestCase and cleanupTestCase.
QTEST_GUILESS_MAIN(TestPublish)
#include "tst_publish.moc"

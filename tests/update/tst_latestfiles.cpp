// The latest-files table: the patch manifest and the table of contents merged
// under one key per file, unsafe paths and digests from the network refused,
// and the file-updater record built from an entry.

#include "TestUtils.h"
#include "update/LatestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

Version GameVersion(int build)
{
    return Version(QStringLiteral("tessaryonline"), QStringLiteral("macosx"), 1, 0, 0, build);
}

const QString PatchFolder =
    QStringLiteral("perfileupdate/tessaryonline-macosx-patch-1.0.000.1-to-1.0.000.2/");

QByteArray PatchManifest(const QByteArray& entries)
{
    return "<?xml version=\"1.0\"?>\n<patch from=\"1.0.000.1\" to=\"1.0.000.2\">\n" + entries + "</patch>\n";
}

QByteArray Toc(const QByteArray& entries)
{
    return "<?xml version=\"1.0\"?>\n<toc version=\"1.0.000.2\">\n" + entries + "</toc>\n";
}

// Digests of the fixtures: 32 hex digits, one per letter.
QByteArray Digest(char c)
{
    return QByteArray(32, c);
}

QByteArray TocFile(const QByteArray& path, const QByteArray& md5 = Digest('a'), const QByteArray& size = "10")
{
    return "<file path=\"" + path + "\" md5=\"" + md5 + "\" filesize=\"" + size + "\"/>\n";
}

QByteArray PatchEntry(const QByteArray& file, const QByteArray& delta = "d.xdelta3",
                      const QByteArray& oldMd5 = Digest('0'))
{
    return "<patchfile file=\"" + file + "\" md5=\"" + oldMd5 + "\" patchfile=\"" + delta +
           "\" newmd5=\"new\" patchfilesize=\"5\"/>\n";
}

} // namespace

class TestLatestFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_iCounter = 0;

    QString Write(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("%1.xml").arg(++m_iCounter));
        return TestUtils::WriteFile(path, content) ? path : QString();
    }

private slots:
    // The driver reads the patch manifest first and the table of contents
    // second; both fill one entry per file, visited in ascending key order.
    void mergesPatchManifestAndToc()
    {
        // The patch manifest spells a folder with a doubled slash and a
        // digest in capitals; both meet the table of contents' entry.
        const QString manifest = Write(PatchManifest("<files>\n"
                                                     "<patchfile file=\"Data//b.bin\" md5=\"" +
                                                     Digest('D') +
                                                     "\" patchfile=\"Data/b.bin.xdelta3\""
                                                     " newmd5=\"n\" patchfilesize=\"77\"/>\n"
                                                     "</files>\n"
                                                     "<patchfile file=\"gone.bin\" md5=\"" +
                                                     Digest('e') +
                                                     "\" patchfile=\"gone.bin.xdelta3\""
                                                     " newmd5=\"n2\" patchfilesize=\"many\"/>\n"));
        const QString toc = Write(
            Toc(TocFile("z.txt.zip", Digest('f'), "3") + "<folder><file path=\"Data/./b.bin.zip\" md5=\"" +
                Digest('b') + "\" filesize=\"5000000000\" compressedfilesize=\"4000000000\"/></folder>\n" +
                TocFile("a.txt.zip", Digest('a'), "7")));

        LatestFiles files;
        QString error;
        QVERIFY2(files.ParsePatchManifest(manifest, GameVersion(1), GameVersion(2), error),
                 qPrintable(error));
        QVERIFY2(files.ParseToc(toc, error), qPrintable(error));

        const QMap<QString, TTocFile>& table = files.Files();
        QCOMPARE(table.keys(), (QStringList{QStringLiteral("Data/b.bin.zip"), QStringLiteral("a.txt.zip"),
                                            QStringLiteral("gone.bin.zip"), QStringLiteral("z.txt.zip")}));

        const TTocFile both = table.value(QStringLiteral("Data/b.bin.zip"));
        QCOMPARE(both.m_sLatestMd5Hash, QString::fromLatin1(Digest('b')));
        QCOMPARE(both.m_iFileSize, Q_INT64_C(5000000000));
        QCOMPARE(both.m_iCompressedFileSize, Q_INT64_C(4000000000));
        QCOMPARE(both.m_sOldMd5Hash, QString::fromLatin1(Digest('d')));
        QCOMPARE(both.m_sPatchPath, PatchFolder + QStringLiteral("Data/b.bin.xdelta3.zip"));
        QCOMPARE(both.m_iPatchFileSize, Q_INT64_C(77));

        // Only in the patch manifest: no latest digest, sizes 0.
        const TTocFile manifestOnly = table.value(QStringLiteral("gone.bin.zip"));
        QVERIFY(manifestOnly.m_sLatestMd5Hash.isEmpty());
        QCOMPARE(manifestOnly.m_iFileSize, Q_INT64_C(0));
        QCOMPARE(manifestOnly.m_iCompressedFileSize, Q_INT64_C(0));
        QCOMPARE(manifestOnly.m_sOldMd5Hash, QString::fromLatin1(Digest('e')));
        QCOMPARE(manifestOnly.m_sPatchPath, PatchFolder + QStringLiteral("gone.bin.xdelta3.zip"));
        QCOMPARE(manifestOnly.m_iPatchFileSize, Q_INT64_C(0));

        // Only in the table of contents, without a compressed size.
        const TTocFile tocOnly = table.value(QStringLiteral("a.txt.zip"));
        QCOMPARE(tocOnly.m_sLatestMd5Hash, QString::fromLatin1(Digest('a')));
        QCOMPARE(tocOnly.m_iFileSize, Q_INT64_C(7));
        QCOMPARE(tocOnly.m_iCompressedFileSize, Q_INT64_C(0));
        QVERIFY(tocOnly.m_sOldMd5Hash.isEmpty());
        QVERIFY(tocOnly.m_sPatchPath.isEmpty());
        QCOMPARE(tocOnly.m_iPatchFileSize, Q_INT64_C(0));
        QVERIFY(files.IsReadable());
    }

    // A list with a missing attribute, a bad XML document, a path that would
    // leave its folder or not name a zipped file, or a digest that is no MD5
    // is refused; what was read before the fault stays, and the table is
    // marked unreadable so that the caller does not act on it.
    void refusesBadLists_data()
    {
        QTest::addColumn<bool>("isToc");
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QString>("error");

        const QByteArray good = PatchEntry("first.bin");
        QTest::newRow("patch entry without newmd5")
            << false << good + "<patchfile file=\"x\" md5=\"m\" patchfile=\"x.xdelta3\"/>\n"
            << "malformed xml (patchfile)";
        QTest::newRow("patch entry without md5")
            << false << good + "<patchfile file=\"x\" patchfile=\"x.xdelta3\" newmd5=\"n\"/>\n"
            << "malformed xml (patchfile)";
        QTest::newRow("absolute patched file") << false << good + PatchEntry("/etc/x") << "";
        QTest::newRow("patched file climbing out") << false << good + PatchEntry("a/../../x") << "";
        QTest::newRow("delta climbing out of its folder")
            << false << good + PatchEntry("x", "../../x.xdelta3") << "";
        QTest::newRow("backslash in delta") << false << good + PatchEntry("x", "..\\x") << "";
        QTest::newRow("toc entry without filesize")
            << true << TocFile("first.bin.zip") + "<file path=\"x.zip\" md5=\"m\"/>\n"
            << "malformed xml (file)";
        QTest::newRow("absolute key") << true << TocFile("first.bin.zip") + TocFile("/tmp/x.zip") << "";
        QTest::newRow("dot-dot key") << true << TocFile("first.bin.zip") + TocFile("../x.zip") << "";
        QTest::newRow("dot-dot inside key")
            << true << TocFile("first.bin.zip") + TocFile("a/../../x.zip") << "";
        QTest::newRow("backslash key")
            << true << TocFile("first.bin.zip") + TocFile("a\\..\\..\\x.zip") << "";
        QTest::newRow("drive letter key") << true << TocFile("first.bin.zip") + TocFile("C:/x.zip") << "";
        QTest::newRow("empty key") << true << TocFile("first.bin.zip") + TocFile("") << "";
        // The installed file is the key without its final ".zip": this one
        // names the game folder's parent.
        QTest::newRow("key that is dot-dot once unzipped")
            << true << TocFile("first.bin.zip") + TocFile("...zip") << "";
        QTest::newRow("patched file that is dot-dot once unzipped") << false << good + PatchEntry("..") << "";
        QTest::newRow("unclosed element") << true << TocFile("first.bin.zip") + "<file path=\"x.zip\""
                                          << "";
        // A key must name a zipped file that keeps its ".zip" in a URL, and a
        // name of its own once that is removed.
        QTest::newRow("key without .zip")
            << true << TocFile("first.bin.zip") + TocFile("no-suffix.bin") << "";
        QTest::newRow("query in key") << true << TocFile("first.bin.zip") + TocFile("x.bin?.zip") << "";
        QTest::newRow("fragment in key") << true << TocFile("first.bin.zip") + TocFile("x#.zip") << "";
        QTest::newRow("escape in key") << true << TocFile("first.bin.zip") + TocFile("x%2ezip.zip") << "";
        QTest::newRow("no name once unzipped")
            << true << TocFile("first.bin.zip") + TocFile("Data/.zip") << "";
        QTest::newRow("query in patched file") << false << good + PatchEntry("x?") << "";
        QTest::newRow("query in delta") << false << good + PatchEntry("x", "x.xdelta3?") << "";
        // Without a real digest the file could not be verified.
        QTest::newRow("empty md5") << true << TocFile("first.bin.zip") + TocFile("x.zip", "") << "";
        QTest::newRow("md5 too short") << true << TocFile("first.bin.zip") + TocFile("x.zip", "abc") << "";
        QTest::newRow("md5 not hex") << true
                                     << TocFile("first.bin.zip") + TocFile("x.zip", QByteArray(31, 'a') + 'g')
                                     << "";
        QTest::newRow("empty old md5") << false << good + PatchEntry("x", "x.xdelta3", "") << "";
    }
    void refusesBadLists()
    {
        QFETCH(bool, isToc);
        QFETCH(QByteArray, entries);
        QFETCH(QString, error);

        LatestFiles files;
        QString text;
        const bool ok = isToc ? files.ParseToc(Write(Toc(entries)), text)
                              : files.ParsePatchManifest(Write(PatchManifest(entries)), GameVersion(1),
                                                         GameVersion(2), text);
        QVERIFY(!ok);
        QVERIFY(!text.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(text, error);
        QCOMPARE(files.Files().keys(), QStringList{QStringLiteral("first.bin.zip")});
        QVERIFY(!files.IsReadable());

        // A good list read afterwards does not make the table whole again;
        // only a new start does.
        QVERIFY(files.ParseToc(Write(Toc(TocFile("second.bin.zip"))), text));
        QVERIFY(!files.IsReadable());
        files.Clear();
        QVERIFY(files.IsReadable());
    }

    void refusesMissingFile()
    {
        LatestFiles files;
        QString error;
        const QString missing = m_dir.filePath(QStringLiteral("missing.xml"));
        QVERIFY(!files.ParseToc(missing, error));
        QCOMPARE(error, QStringLiteral("Could not open ") + missing);
        QVERIFY(!files.IsReadable());
        files.Clear();
        QVERIFY(!files.ParsePatchManifest(missing, GameVersion(1), GameVersion(2), error));
        QVERIFY(!files.IsReadable());
    }

    // Paths that look odd but stay below their folder are kept, in their
    // cleaned form: two spellings of one file are one entry. Only the final
    // ".zip" belongs to the archive; one before it is part of a name.
    void acceptsUnusualSafeKeys()
    {
        LatestFiles files;
        QString error;
        QVERIFY2(files.ParseToc(
                     Write(Toc(TocFile("Data/Voice Lines (US).bank.zip") + TocFile("....zip") +
                               TocFile("a/./b.zip") + TocFile("a//b.zip", Digest('c')) +
                               TocFile("a/b.zip.zip") + TocFile(".zip.zip") + TocFile("...zip/x.bin.zip"))),
                     error),
                 qPrintable(error));
        QCOMPARE(files.Files().keys(),
                 (QStringList{QStringLiteral("....zip"), QStringLiteral("...zip/x.bin.zip"),
                              QStringLiteral(".zip.zip"), QStringLiteral("Data/Voice Lines (US).bank.zip"),
                              QStringLiteral("a/b.zip"), QStringLiteral("a/b.zip.zip")}));
        QCOMPARE(files.Files().value(QStringLiteral("a/b.zip")).m_sLatestMd5Hash,
                 QString::fromLatin1(Digest('c')));
        QVERIFY(files.IsReadable());
    }

    void makeFileInfo_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("patchPath");
        QTest::addColumn<QString>("relPath");
        QTest::addColumn<QString>("remotePatchUrl");

        QTest::newRow("nested with delta")
            << "Tessary-Online.app/Contents/Resources/Data/level1.bin.zip"
            << PatchFolder +
                   QStringLiteral("Tessary-Online.app/Contents/Resources/Data/level1.bin.xdelta3.zip")
            << "Tessary-Online.app/Contents/Resources/Data"
            << QStringLiteral("https://cdn.example/autoupdate/") + PatchFolder +
                   QStringLiteral("Tessary-Online.app/Contents/Resources/Data/level1.bin.xdelta3.zip");
        QTest::newRow("top level without delta") << "readme.txt.zip" << QString() << QString() << QString();
    }
    void makeFileInfo()
    {
        QFETCH(QString, key);
        QFETCH(QString, patchPath);
        QFETCH(QString, relPath);
        QFETCH(QString, remotePatchUrl);

        TTocFile entry;
        entry.m_sLatestMd5Hash = QStringLiteral("0123456789abcdef0123456789abcdef");
        entry.m_iFileSize = 5000000000;
        entry.m_iCompressedFileSize = 4000000000;
        entry.m_sOldMd5Hash =
            patchPath.isEmpty() ? QString() : QStringLiteral("fedcba9876543210fedcba9876543210");
        entry.m_sPatchPath = patchPath;
        entry.m_iPatchFileSize = patchPath.isEmpty() ? 0 : 1234;

        const FileUpdater::FileInfo info =
            LatestFiles::MakeFileInfo(key, entry, QDir(m_dir.filePath(QStringLiteral("game"))),
                                      QStringLiteral("https://cdn.example/autoupdate/"), GameVersion(2));

        QCOMPARE(info.m_sLocalFileUrl, m_dir.filePath(QStringLiteral("game/")) + key);
        QCOMPARE(info.m_sRelPath, relPath);
        QCOMPARE(info.m_sRemoteFileUrl,
                 QStringLiteral("https://cdn.example/autoupdate/perfileupdate/macosx_1.0.000.2/") + key);
        QCOMPARE(info.m_iLatestFileSize, entry.m_iFileSize);
        QCOMPARE(info.m_iLatestCompressedFileSize, entry.m_iCompressedFileSize);
        QCOMPARE(info.m_sLatestMd5Hash, entry.m_sLatestMd5Hash);
        QCOMPARE(info.m_sRemotePatchFileUrl, remotePatchUrl);
        QCOMPARE(info.m_iPatchFileSize, entry.m_iPatchFileSize);
        QCOMPARE(info.m_sOldMd5Hash, entry.m_sOldMd5Hash);
        QCOMPARE(info.eFileUpdateState, FileUpdateStateNone);
    }
};

QTEST_GUILESS_MAIN(TestLatestFiles)
#include "tst_latestfiles.moc"

// The latest-files table: the patch manifest and the table of contents merged
// under one key per file, unsafe paths from the network refused, and the
// file-updater record built from an entry.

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

QByteArray TocFile(const QByteArray& path, const QByteArray& md5 = "aa", const QByteArray& size = "10")
{
    return "<file path=\"" + path + "\" md5=\"" + md5 + "\" filesize=\"" + size + "\"/>\n";
}

QByteArray PatchEntry(const QByteArray& file, const QByteArray& delta = "d.xdelta3")
{
    return "<patchfile file=\"" + file + "\" md5=\"old\" patchfile=\"" + delta +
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
        const QString manifest = Write(PatchManifest(
            "<files>\n"
            "<patchfile file=\"Data/b.bin\" md5=\"0ld\" patchfile=\"Data/b.bin.xdelta3\" newmd5=\"n\""
            " patchfilesize=\"77\"/>\n"
            "</files>\n"
            "<patchfile file=\"gone.bin\" md5=\"0ld2\" patchfile=\"gone.bin.xdelta3\" newmd5=\"n2\""
            " patchfilesize=\"many\"/>\n"));
        const QString toc =
            Write(Toc("<file path=\"z.txt.zip\" md5=\"zz\" filesize=\"3\" compressedfilesize=\"120\"/>\n"
                      "<folder><file path=\"Data/b.bin.zip\" md5=\"bb\" filesize=\"5000000000\""
                      " compressedfilesize=\"4000000000\"/></folder>\n"
                      "<file path=\"a.txt.zip\" md5=\"aa\" filesize=\"7\"/>\n"));

        LatestFiles files;
        QString error;
        QVERIFY2(files.ParsePatchManifest(manifest, GameVersion(1), GameVersion(2), error),
                 qPrintable(error));
        QVERIFY2(files.ParseToc(toc, error), qPrintable(error));

        const QMap<QString, TTocFile>& table = files.Files();
        QCOMPARE(table.keys(), (QStringList{QStringLiteral("Data/b.bin.zip"), QStringLiteral("a.txt.zip"),
                                            QStringLiteral("gone.bin.zip"), QStringLiteral("z.txt.zip")}));

        const TTocFile both = table.value(QStringLiteral("Data/b.bin.zip"));
        QCOMPARE(both.m_sLatestMd5Hash, QStringLiteral("bb"));
        QCOMPARE(both.m_iFileSize, Q_INT64_C(5000000000));
        QCOMPARE(both.m_iCompressedFileSize, Q_INT64_C(4000000000));
        QCOMPARE(both.m_sOldMd5Hash, QStringLiteral("0ld"));
        QCOMPARE(both.m_sPatchPath, PatchFolder + QStringLiteral("Data/b.bin.xdelta3.zip"));
        QCOMPARE(both.m_iPatchFileSize, Q_INT64_C(77));

        // Only in the patch manifest: no latest digest, sizes 0.
        const TTocFile manifestOnly = table.value(QStringLiteral("gone.bin.zip"));
        QVERIFY(manifestOnly.m_sLatestMd5Hash.isEmpty());
        QCOMPARE(manifestOnly.m_iFileSize, Q_INT64_C(0));
        QCOMPARE(manifestOnly.m_iCompressedFileSize, Q_INT64_C(0));
        QCOMPARE(manifestOnly.m_sOldMd5Hash, QStringLiteral("0ld2"));
        QCOMPARE(manifestOnly.m_sPatchPath, PatchFolder + QStringLiteral("gone.bin.xdelta3.zip"));
        QCOMPARE(manifestOnly.m_iPatchFileSize, Q_INT64_C(0));

        // Only in the table of contents, without a compressed size.
        const TTocFile tocOnly = table.value(QStringLiteral("a.txt.zip"));
        QCOMPARE(tocOnly.m_sLatestMd5Hash, QStringLiteral("aa"));
        QCOMPARE(tocOnly.m_iFileSize, Q_INT64_C(7));
        QCOMPARE(tocOnly.m_iCompressedFileSize, Q_INT64_C(0));
        QVERIFY(tocOnly.m_sOldMd5Hash.isEmpty());
        QVERIFY(tocOnly.m_sPatchPath.isEmpty());
        QCOMPARE(tocOnly.m_iPatchFileSize, Q_INT64_C(0));
    }

    // A list with a missing attribute, a bad XML document or a path that would
    // leave its folder is refused; what was read before the fault stays, so
    // the caller must not treat the table as complete.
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
        // The installed file is the key without ".zip": these name the game
        // folder's parent, a file beside the game folder, and the folder itself.
        QTest::newRow("key that is dot-dot once unzipped")
            << true << TocFile("first.bin.zip") + TocFile("...zip") << "";
        QTest::newRow("folder that is dot-dot once unzipped")
            << true << TocFile("first.bin.zip") + TocFile("...zip/x.bin.zip") << "";
        QTest::newRow("key that is empty once unzipped")
            << true << TocFile("first.bin.zip") + TocFile(".zip.zip") << "";
        QTest::newRow("patched file that is dot-dot once unzipped") << false << good + PatchEntry("..") << "";
        QTest::newRow("unclosed element") << true << TocFile("first.bin.zip") + "<file path=\"x.zip\""
                                          << "";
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
    }

    void refusesMissingFile()
    {
        LatestFiles files;
        QString error;
        const QString missing = m_dir.filePath(QStringLiteral("missing.xml"));
        QVERIFY(!files.ParseToc(missing, error));
        QCOMPARE(error, QStringLiteral("Could not open ") + missing);
        QVERIFY(!files.ParsePatchManifest(missing, GameVersion(1), GameVersion(2), error));
    }

    // Paths that look odd but stay below their folder are kept.
    void acceptsUnusualSafeKeys()
    {
        LatestFiles files;
        QString error;
        QVERIFY2(files.ParseToc(Write(Toc(TocFile("Data/Voice Lines (US).bank.zip") + TocFile("....zip") +
                                          TocFile("a/./b.zip") + TocFile("no-suffix.bin"))),
                                error),
                 qPrintable(error));
        QCOMPARE(files.Files().size(), 4);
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

/*
 * Tests the Zip extractor against archives built once by initTestCase in a temporary fixture
 * folder, some with Info-ZIP and the rest with the Python script named by MAKE_ZIPS_SCRIPT. Each
 * test slot opens a Zip on one archive, may set a cancel flag or a size limit, and calls
 * ExtractAll. It then checks the return value, the error text, the tree read back with ReadTree,
 * and what AllEntries finds beside the destination. QSignalSpy records the progress and
 * deltaprogress signals so their byte counts can be checked against the declared totals and
 * against each other.
 */
#include "ArchiveFixtures.h"
#include "TestUtils.h"
#include "archive/Zip.h"
#include "util/Utils.h"

#include <QDirIterator>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>

using ArchiveFixtures::ReadTree;

namespace {

// Turns ReadTree's name-to-bytes map into a QVariantMap, so it compares directly with the
// QVariantMap columns of the data tables; keys stay relative names and values stay QByteArray.
QVariantMap Tree(const QMap<QString, QByteArray>& files)
{
    QVariantMap tree;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        tree.insert(it.key(), it.value());
    return tree;
}

// Every file and folder below `root`, relative to it.
QStringList AllEntries(const QString& root)
{
    QStringList entries;
    // Hidden and system entries are listed too, so leftovers such as stray temporary files are not
    // missed; "." and ".." are left out so the list holds only real entries.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    // Sorted so a comparison with an expected list does not depend on the order in which the file
    // system returns entries.
    entries.sort();
    return entries;
}

} // namespace

// The members set in initTestCase are read by every later slot, and Qt Test runs initTestCase
// before them, so each slot can rely on the fixture archives existing.
class TestZip : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;
    QString m_src;           // the tree the Info-ZIP archives are made from
    QString m_zips;          // every archive of the tests
    // Passed to the Python script and checked after every extractAll row, which asserts that
    // nothing ever appears at this path.
    QString m_absoluteEntry; // where the absolute entry would land

    // Joins the archives folder and a bare file name without checking it, so a misspelt archive
    // only shows up when Zip fails to open it.
    QString Zips(const QString& name) const { return m_zips + QLatin1Char('/') + name; }

    // Runs zip quietly in workingDir, so entry names are stored relative to that folder; a failure
    // reports the fixture name followed by zip's own output.
    void MakeInfoZip(const QString& name, const QStringList& arguments, const QString& workingDir)
    {
        QString output;
        QVERIFY2(ArchiveFixtures::Run(QStringLiteral("zip"), QStringList{QStringLiteral("-q")} << arguments,
                                      workingDir, &output),
                 qPrintable(name + QLatin1Char(' ') + output));
    }

private slots:
    void initTestCase()
    {
        // Every fixture lives below m_fixtures and is removed together with the test object.
        QVERIFY(m_fixtures.isValid());
        m_src = m_fixtures.filePath(QStringLiteral("src"));
        m_zips = m_fixtures.filePath(QStringLiteral("zips"));
        m_absoluteEntry = m_fixtures.filePath(QStringLiteral("outside/abs.txt"));
        QVERIFY(QDir().mkpath(m_zips));
        // The folder exists, so only the name check keeps the entry out.
        QVERIFY(QDir().mkpath(QFileInfo(m_absoluteEntry).absolutePath()));

        // Text compresses (deflate), random bytes do not (Info-ZIP stores them).
        QByteArray noise(300 * 1024, Qt::Uninitialized);
        // A fixed seed makes the noise identical on every run, so the stored and compressed sizes
        // of the archives never change between runs.
        quint32 seed = 12345;
        for (char& c : noise) {
            // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour; only the top 8
            // bits of each new state become a byte.
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(seed >> 24);
        }
        // 44 bytes times 2000 gives 88,000 bytes of highly repetitive text, which deflate shrinks
        // a great deal.
        const QByteArray text = QByteArray("the quick brown fox jumps over the lazy dog\n").repeated(2000);
        QVERIFY(TestUtils::WriteFile(m_src + QStringLiteral("/a.txt"), text));
        // 300 * 1024 = 307,200 bytes of noise, large enough to span several read chunks.
        QVERIFY(TestUtils::WriteFile(m_src + QStringLiteral("/bin/noise.bin"), noise));
        // An empty file gives the archives a zero-length entry alongside the others.
        QVERIFY(TestUtils::WriteFile(m_src + QStringLiteral("/bin/empty.dat"), QByteArray()));
        QVERIFY(TestUtils::WriteFile(m_src + QStringLiteral("/deep/er/z.txt"), "deep\n"));
        // The link sits beside src rather than inside it, so the recursive archives never contain
        // it; only symlink.zip, made from m_fixtures, holds it.
        QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), m_fixtures.filePath(QStringLiteral("link"))));

        // Recursing over "." from inside m_src stores names relative to src together with folder
        // entries, which is why extractAll expects exactly the src tree.
        MakeInfoZip(QStringLiteral("infozip"),
                    {QStringLiteral("-r"), Zips(QStringLiteral("infozip.zip")), QStringLiteral(".")}, m_src);
        // -r0 stores every entry without compression, so the same tree goes through the stored
        // path instead of deflate.
        MakeInfoZip(QStringLiteral("stored"),
                    {QStringLiteral("-r0"), Zips(QStringLiteral("stored.zip")), QStringLiteral(".")}, m_src);
        // -D leaves out folder entries, so deep/er must already exist before z.txt can be written;
        // a.txt is listed first and is written before that.
        MakeInfoZip(QStringLiteral("nodirs"),
                    {QStringLiteral("-D"), Zips(QStringLiteral("nodirs.zip")), QStringLiteral("a.txt"),
                     QStringLiteral("deep/er/z.txt")},
                    m_src);
        // A single-entry archive, used by the renaming and single-file-name rows.
        MakeInfoZip(QStringLiteral("one"), {Zips(QStringLiteral("one.zip")), QStringLiteral("a.txt")}, m_src);
        // -P encrypts the entry; the extractor is expected to reject it with a write error.
        MakeInfoZip(QStringLiteral("encrypted"),
                    {QStringLiteral("-P"), QStringLiteral("secret"), Zips(QStringLiteral("encrypted.zip")),
                     QStringLiteral("a.txt")},
                    m_src);
        // Uses a compression method other than stored or deflate, which the extractor is expected
        // to reject.
        MakeInfoZip(QStringLiteral("bzip2"),
                    {QStringLiteral("-Z"), QStringLiteral("bzip2"), Zips(QStringLiteral("bzip2.zip")),
                     QStringLiteral("a.txt")},
                    m_src);
        // -y stores the link itself instead of the file it points to.
        MakeInfoZip(QStringLiteral("symlink"),
                    {QStringLiteral("-y"), Zips(QStringLiteral("symlink.zip")), QStringLiteral("link")},
                    m_fixtures.path());

        QString output;
        // The script builds the archives that zip cannot make here, and gets m_absoluteEntry so
        // that one entry names that exact absolute path.
        QVERIFY2(ArchiveFixtures::Run(QStringLiteral("python3"),
                                      {QStringLiteral(MAKE_ZIPS_SCRIPT), m_zips, m_absoluteEntry},
                                      m_fixtures.path(), &output),
                 qPrintable(output));
    }

    // Every row extracts into base/x/y/dest, with base as working directory;
    // afterwards the destination holds exactly `expected`, and nothing at all
    // exists beside it below base. A refused archive leaves no destination at
    // all. An error ending in "*" is matched by its start; %ARCHIVE% stands
    // for the archive's path.
    void extractAll_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("singleFileName");
        // A folder made below dest before extracting, relative to dest.
        QTest::addColumn<QString>("existingFolder");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QVariantMap>("expected");
        // When true, dest itself must not exist afterwards: nothing of the archive was written.
        QTest::addColumn<bool>("refused");

        // The expected tree is read back from the source files, so it stays in step with what
        // initTestCase writes.
        const QVariantMap src = Tree(ReadTree(m_src));
        const QByteArray aText = src.value(QStringLiteral("a.txt")).toByteArray();

        QTest::newRow("Info-ZIP deflate with folder entries") << "infozip.zip"
                                                              << ""
                                                              << "" << true << "" << src << false;
        QTest::newRow("Info-ZIP stored") << "stored.zip"
                                         << ""
                                         << "" << true << "" << src << false;
        // a.txt precedes deep/er/z.txt in the archive, so it is already complete when z.txt fails
        // and stays on disc.
        QTest::newRow("no folder entries, folder missing")
            << "nodirs.zip"
            << ""
            << "" << false << "failed to write file deep/er/z.txt" << QVariantMap{{"a.txt", aText}} << false;
        QTest::newRow("no folder entries, folder present")
            << "nodirs.zip"
            << ""
            << "deep/er" << true << ""
            << QVariantMap{{"a.txt", aText}, {"deep/er/z.txt", QByteArray("deep\n")}} << false;
        // With exactly one file entry, singleFileName replaces the stored name.
        QTest::newRow("one entry, renamed")
            << "one.zip"
            << "renamed.bin"
            << "" << true << "" << QVariantMap{{"renamed.bin", aText}} << false;
        QTest::newRow("one entry, stored name") << "one.zip"
                                                << ""
                                                << "" << true << "" << QVariantMap{{"a.txt", aText}} << false;
        // A folder plus a file is not a single-file archive, so the given name is ignored and
        // stored names are used.
        QTest::newRow("folder and file keep stored names")
            << "two.zip"
            << "renamed.bin"
            << "" << true << "" << QVariantMap{{"d/f.txt", QByteArray("in a folder\n")}} << false;
        // A folder marked only by its DOS attribute is still created as a folder.
        QTest::newRow("DOS folder attribute")
            << "dosdir.zip"
            << ""
            << "" << true << "" << QVariantMap{{"dosdir/f.txt", QByteArray("below a DOS folder\n")}} << false;
        QTest::newRow("empty archive") << "empty.zip"
                                       << ""
                                       << "" << true << "" << QVariantMap() << false;
        // Both stored and deflated empty entries must come out as empty files.
        QTest::newRow("zero-length entries")
            << "zero.zip"
            << ""
            << "" << true << ""
            << QVariantMap{{"zero-stored.txt", QByteArray()}, {"zero-deflated.txt", QByteArray()}} << false;
        // The mismatch shows only once all data is through: nothing stays.
        QTest::newRow("damaged CRC, stored")
            << "badcrc-stored.zip"
            << ""
            << "" << false << "failed to write file checked.bin" << QVariantMap() << false;
        // The same CRC mismatch as the stored row, reached through the deflate path.
        QTest::newRow("damaged CRC, deflate")
            << "badcrc-deflate.zip"
            << ""
            << "" << false << "failed to write file checked.bin" << QVariantMap() << false;
        QTest::newRow("encrypted (zip -P)")
            << "encrypted.zip"
            << ""
            << "" << false << "failed to write file a.txt" << QVariantMap() << false;
        QTest::newRow("bzip2 (zip -Z bzip2)")
            << "bzip2.zip"
            << ""
            << "" << false << "failed to write file a.txt" << QVariantMap() << false;

        // Hostile names: refused before anything of the archive is written.
        QTest::newRow("traversal") << "traversal.zip"
                                   << ""
                                   << "" << false << "failed to write file ../evil.txt" << QVariantMap()
                                   << true;
        // a/../../evil.txt cleans to ../evil.txt, so it is caught after cleaning, not only by a
        // leading "..".
        QTest::newRow("nested traversal")
            << "nested-traversal.zip"
            << ""
            << "" << false << "failed to write file a/../../evil.txt" << QVariantMap() << true;
        QTest::newRow("backslash traversal")
            << "backslash-traversal.zip"
            << ""
            << "" << false << "failed to write file ..\\evil.txt" << QVariantMap() << true;
        QTest::newRow("folder traversal")
            << "dir-traversal.zip"
            << ""
            << "" << false << "failed to write file ../evildir/" << QVariantMap() << true;
        // The error quotes the full absolute name held in the archive.
        QTest::newRow("absolute name")
            << "absolute.zip"
            << ""
            << "" << false << QStringLiteral("failed to write file ") + m_absoluteEntry << QVariantMap()
            << true;
        // Renaming the only entry replaces the absolute name, so the same archive succeeds and
        // writes safe.txt.
        QTest::newRow("absolute name, one entry renamed")
            << "absolute.zip"
            << "safe.txt"
            << "" << true << "" << QVariantMap{{"safe.txt", QByteArray("escaped\n")}} << false;
        // The single-file name is checked as well; the error still names the stored entry, a.txt.
        QTest::newRow("traversal as single-file name")
            << "one.zip"
            << "../evil.txt"
            << "" << false << "failed to write file a.txt" << QVariantMap() << true;
        QTest::newRow("symlink (zip -y)")
            << "symlink.zip"
            << ""
            << "" << false << "failed to write file link" << QVariantMap() << true;
        QTest::newRow("symlink, then a file through it")
            << "symlink-escape.zip"
            << ""
            << "" << false << "failed to write file ln" << QVariantMap() << true;
        // Names starting with ':' are read by Qt as resource paths, so they are refused.
        QTest::newRow("resource-path folder")
            << "resource-dir.zip"
            << ""
            << "" << false << "failed to write file :evil/" << QVariantMap() << true;
        QTest::newRow("resource-path file after a good folder")
            << "resource-file.zip"
            << ""
            << "" << false << "failed to write file :evil.txt" << QVariantMap() << true;
        QTest::newRow("backslash in a name")
            << "one.zip"
            << "sub\\a.txt"
            << "" << false << "failed to write file a.txt" << QVariantMap() << true;

        // Names that would silently replace an earlier entry.
        QTest::newRow("duplicate name")
            << "dup-same.zip"
            << ""
            << "" << false << "zip file %ARCHIVE% holds a/b.txt more than once" << QVariantMap() << true;
        // a//b.txt cleans to a/b.txt; the error quotes the later spelling as it stands in the
        // archive.
        QTest::newRow("duplicate after cleaning, doubled slash")
            << "dup-cleaned.zip"
            << ""
            << "" << false << "zip file %ARCHIVE% holds a//b.txt more than once" << QVariantMap() << true;
        // ./b.txt cleans to b.txt, which duplicates an earlier entry.
        QTest::newRow("duplicate after cleaning, dot step")
            << "dup-dot.zip"
            << ""
            << "" << false << "zip file %ARCHIVE% holds ./b.txt more than once" << QVariantMap() << true;
        // Names equal when case is ignored count as the same name.
        QTest::newRow("duplicate differing in case")
            << "dup-case.zip"
            << ""
            << "" << false << "zip file %ARCHIVE% holds data.bin more than once" << QVariantMap() << true;
        // x was already a file, so x/y.txt would need x as a folder and counts as a clash.
        QTest::newRow("file, then a file below it")
            << "file-then-folder.zip"
            << ""
            << "" << false << "zip file %ARCHIVE% holds x/y.txt more than once" << QVariantMap() << true;
        QTest::newRow("folder, then a file of its name")
            << "folder-then-file.zip"
            << ""
            << "" << false << "zip file %ARCHIVE% holds x more than once" << QVariantMap() << true;
        // A folder alone gives no file to rename, so singleFileName fails.
        QTest::newRow("lone folder where a file belongs")
            << "lone-folder.zip"
            << "renamed.bin"
            << "" << false << "zip file %ARCHIVE% does not hold exactly one file" << QVariantMap() << true;

        // Sizes: an entry never writes more than it declares, and declared
        // sizes must be real sizes that fit the volume.
        QTest::newRow("data longer than declared")
            << "understated.zip"
            << ""
            << "" << false << "file bomb.bin in zip unpacks to more than its declared 1000 bytes"
            << QVariantMap() << false;
        // A declared size this large is rejected before anything is written.
        QTest::newRow("zip64 size near 2^64")
            << "zip64-negative.zip"
            << ""
            << "" << false << "zip file %ARCHIVE% declares an impossible size for huge.bin" << QVariantMap()
            << true;
        // Each size fits on its own, but adding them up would wrap; the total is rejected.
        QTest::newRow("zip64 sizes whose sum wraps")
            << "zip64-sum-wraps.zip"
            << ""
            << "" << false << "zip file %ARCHIVE% declares an impossible size for two.bin" << QVariantMap()
            << true;
        // The free-space figure differs from machine to machine, so the trailing "*" matches the
        // message by its start.
        QTest::newRow("zip64 size beyond the free space")
            << "zip64-exabyte.zip"
            << ""
            << "" << false
            << "not enough free disc space in %DEST% to unzip %ARCHIVE%: 1152921504606846976 bytes needed, *"
            << QVariantMap() << true;
    }
    // Runs one table row with base as the working directory and checks result, error, tree,
    // progress and what exists beside dest.
    void extractAll()
    {
        QFETCH(QString, archive);
        QFETCH(QString, singleFileName);
        QFETCH(QString, existingFolder);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(QVariantMap, expected);
        QFETCH(bool, refused);

        QTemporaryDir base;
        // dest lies two levels below base, so its parent folders must be created, and anything
        // written beside it shows up in the AllEntries check.
        const QString dest = base.filePath(QStringLiteral("x/y/dest"));
        if (!existingFolder.isEmpty())
            QVERIFY(QDir(dest).mkpath(existingFolder));
        // Names Qt would read as relative to the working directory land in base.
        const QString workingDir = QDir::currentPath();
        // Relative names that escape checking would resolve against base, where the final checks
        // can see them.
        QVERIFY(QDir::setCurrent(base.path()));
        // The guard restores the working directory even when a QVERIFY or QCOMPARE returns early.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(workingDir); });

        Zip zip(Zips(archive));
        QSignalSpy progress(&zip, &Zip::progress);
        // A successful extraction must leave this text unchanged; the check below compares against
        // "untouched".
        QString text = QStringLiteral("untouched");
        QCOMPARE(zip.ExtractAll(QDir(dest), text, singleFileName), ok);
        // QString::replace works in place and returns the same string, so both placeholders are
        // filled in error itself.
        error.replace(QStringLiteral("%ARCHIVE%"), Zips(archive)).replace(QStringLiteral("%DEST%"), dest);
        if (error.endsWith(QLatin1Char('*')))
            QVERIFY2(text.startsWith(error.chopped(1)), qPrintable(text));
        else
            QCOMPARE(text, ok ? QStringLiteral("untouched") : error);

        // Also covers partial results, such as a.txt remaining when a later entry fails.
        QCOMPARE(Tree(ReadTree(dest)), expected);
        if (refused)
            QVERIFY(!QFile::exists(dest));
        // Never more written than the entries declare.
        for (const QList<QVariant>& p : qAsConst(progress))
            QVERIFY(p.at(0).toLongLong() <= p.at(1).toLongLong());
        // Each entry below base must lead to dest or lie inside it; "x" and "x/y" pass as prefixes
        // of "x/y/dest", while "x/evil.txt" fails both tests.
        for (const QString& entry : AllEntries(base.path()))
            QVERIFY2(QStringLiteral("x/y/dest").startsWith(entry) ||
                         entry.startsWith(QStringLiteral("x/y/dest/")),
                     qPrintable(entry));
        // Checked on every row, not only the absolute-name one.
        QVERIFY(!QFile::exists(m_absoluteEntry));
    }

    void openAndFolderFailures()
    {
        QTemporaryDir base;
        const QString missing = base.filePath(QStringLiteral("missing.zip"));
        const QString dest = base.filePath(QStringLiteral("dest"));
        QString error;
        // A missing archive fails at open, before any folder is made.
        QVERIFY(!Zip(missing).ExtractAll(QDir(dest), error, QString()));
        QCOMPARE(error, QStringLiteral("could not open zip file ") + missing);
        QVERIFY(!QFile::exists(dest));

        // A zero-byte download is no archive.
        const QString emptyFile = base.filePath(QStringLiteral("zero.zip"));
        // Opening for writing creates a zero-byte file; the temporary QFile closes it at the end
        // of the statement.
        QVERIFY(QFile(emptyFile).open(QIODevice::WriteOnly));
        QVERIFY(!Zip(emptyFile).ExtractAll(QDir(dest), error, QString()));
        QCOMPARE(error, QStringLiteral("could not open zip file ") + emptyFile);

        // A folder cannot be created below a regular file, so ExtractAll reports the destination
        // folder itself.
        const QString belowFile = emptyFile + QStringLiteral("/dest");
        QVERIFY(!Zip(Zips(QStringLiteral("one.zip"))).ExtractAll(QDir(belowFile), error, QString()));
        QCOMPARE(error, QStringLiteral("could not create dir ") + belowFile);
    }

    void progressSignals()
    {
        QTemporaryDir base;
        Zip zip(Zips(QStringLiteral("big.zip")));
        QSignalSpy progress(&zip, &Zip::progress);
        QSignalSpy delta(&zip, &Zip::deltaprogress);
        QString error;
        // big.zip is extracted straight into base, so ReadTree(base) holds only its files.
        QVERIFY(zip.ExtractAll(QDir(base.path()), error, QString()));

        // The total comes from the bytes actually written, so the declared totals in progress must
        // match the real sizes.
        qint64 total = 0;
        for (const QByteArray& content : ReadTree(base.path()))
            total += content.size();
        // More than three reports means progress is reported during an entry, not only once per
        // file.
        QVERIFY(progress.count() > 3);
        QCOMPARE(progress.count(), delta.count());
        qint64 previous = 0;
        qint64 sumOfDeltas = 0;
        for (int i = 0; i < progress.count(); ++i) {
            const qint64 current = progress.at(i).at(0).toLongLong();
            QCOMPARE(progress.at(i).at(1).toLongLong(), total);
            // Each delta is the step in current: currents 100 then 250 must give deltas 100 then
            // 150.
            QCOMPARE(delta.at(i).at(0).toLongLong(), current - previous);
            QVERIFY(delta.at(i).at(1).toLongLong() >= 0);
            sumOfDeltas += delta.at(i).at(0).toLongLong();
            previous = current;
        }
        // The final report reaches the total, and the deltas add up to the same value.
        QCOMPARE(previous, total);
        QCOMPARE(sumOfDeltas, total);
    }

    // Terminate() from another thread ends the extraction at the next chunk.
    void terminateFromAnotherThread()
    {
        QTemporaryDir base;
        Zip zip(Zips(QStringLiteral("big.zip")));
        // 28 bytes; a reported current above this means big.bin's first chunk has been written.
        const qint64 firstSize = QByteArray("complete before the big one\n").size();
        QSemaphore inBigEntry;
        QSemaphore resume;
        QSignalSpy progress(&zip, &Zip::progress);
        bool paused = false;
        // A direct connection runs the lambda on the extracting thread, blocking it inside the
        // progress signal until resume is released.
        connect(
            &zip, &Zip::progress, &zip,
            [&](qint64 current, qint64) {
                // paused makes sure only the first report past first.txt blocks; later reports go
                // on without waiting.
                if (!paused && current > firstSize) {
                    paused = true;
                    inBigEntry.release();
                    resume.acquire();
                }
            },
            Qt::DirectConnection);

        QString error;
        QFuture<bool> result =
            QtConcurrent::run([&] { return zip.ExtractAll(QDir(base.path()), error, QString()); });
        QVERIFY(inBigEntry.tryAcquire(1, 60000));
        // Terminate is called while the worker is held inside the signal, so the request is in
        // place before its next chunk.
        zip.Terminate();
        resume.release();
        QVERIFY(!result.result());
        QCOMPARE(error, QStringLiteral("failed to write file big.bin"));

        // first.txt complete after one chunk of big.bin; the unfinished
        // big.bin is not left behind, nothing of last.txt was started.
        const QMap<QString, QByteArray> tree = ReadTree(base.path());
        QCOMPARE(tree.keys(), QStringList{QStringLiteral("first.txt")});
        QCOMPARE(tree.value(QStringLiteral("first.txt")).size(), firstSize);
        // One report for first.txt and one for big.bin's first chunk; no further report follows
        // the request.
        QCOMPARE(progress.count(), 2);
    }

    // A cancel flag that is already set when ExtractAll starts is kept: not
    // even an entry that needs no chunk (an empty one) is written.
    void cancelFlagSetBeforeStart()
    {
        QTemporaryDir base;
        // Already set before ExtractAll starts.
        std::atomic<bool> cancel{true};
        Zip zip(Zips(QStringLiteral("zero.zip")));
        // Zip keeps the pointer; cancel is a local that lives until the end of this slot, past the
        // extraction.
        zip.SetCancelFlag(&cancel);
        QString error;
        QVERIFY(!zip.ExtractAll(QDir(base.path()), error, QString()));
        // The error names zero-stored.txt, the entry at which extraction stopped.
        QCOMPARE(error, QStringLiteral("failed to write file zero-stored.txt"));
        QCOMPARE(AllEntries(base.path()), QStringList());
    }

    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("slack");
        QTest::addColumn<bool>("ok");
        QTest::newRow("declared sizes fill the limit") << qint64(0) << true;
        // A limit one byte below the total fails, so a total equal to the limit is allowed.
        QTest::newRow("declared sizes one byte over") << qint64(-1) << false;
    }
    void sizeLimit()
    {
        QFETCH(qint64, slack);
        QFETCH(bool, ok);
        // 88,000 + 307,200 + 0 + 5 = 395,205 bytes; with slack -1 the limit is 395,204.
        qint64 total = 0;
        for (const QByteArray& content : ReadTree(m_src))
            total += content.size();

        QTemporaryDir base;
        const QString dest = base.filePath(QStringLiteral("dest"));
        const QString archive = Zips(QStringLiteral("infozip.zip"));
        Zip zip(archive);
        // The limit is set before ExtractAll is called.
        zip.SetSizeLimit(total + slack);
        QString error;
        QCOMPARE(zip.ExtractAll(QDir(dest), error, QString()), ok);
        if (ok) {
            QCOMPARE(ReadTree(dest), ReadTree(m_src));
        } else {
            QCOMPARE(error, QStringLiteral("zip file %1 unpacks to %2 bytes, more than the allowed %3")
                                .arg(archive)
                                .arg(total)
                                .arg(total + slack));
            // An archive over the limit is refused before dest is created.
            QVERIFY(!QFile::exists(dest));
        }
    }

    // Each entry is written beside its name and renamed into place once it is
    // complete and verified: a link at the name is replaced, never written
    // through, and a failed entry leaves the old file as it was.
    void replacesFilesWithoutWritingThroughLinks_data()
    {
        QTest::addColumn<QString>("archive");
        // "link NAME TARGET" or "file NAME", with TARGET relative to the outside folder.
        QTest::addColumn<QString>("plant"); // what stands in the destination first
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<QVariantMap>("outsideAfter");

        const QByteArray aText = ReadTree(m_src).value(QStringLiteral("a.txt"));
        // Content outside dest that no row may alter; every row expects it unchanged.
        const QVariantMap victim{{"victim.txt", QByteArray("precious\n")}};
        // planted.txt does not exist, so the link at a.txt dangles.
        QTest::newRow("dangling link at the name")
            << "one.zip"
            << "link a.txt planted.txt" << true << QVariantMap{{"a.txt", aText}} << victim;
        QTest::newRow("link to a file outside")
            << "one.zip"
            << "link a.txt victim.txt" << true << QVariantMap{{"a.txt", aText}} << victim;
        // A leftover file at the temporary name must not stop the entry or survive it.
        QTest::newRow("stale new file")
            << "one.zip"
            << "file a.txt.new" << true << QVariantMap{{"a.txt", aText}} << victim;
        QTest::newRow("link at the new file's name")
            << "one.zip"
            << "link a.txt.new victim.txt" << true << QVariantMap{{"a.txt", aText}} << victim;
        // The CRC mismatch fails the entry; the old checked.bin keeps "old\n".
        QTest::newRow("failed entry keeps the old file")
            << "badcrc-stored.zip"
            << "file checked.bin" << false << QVariantMap{{"checked.bin", QByteArray("old\n")}} << victim;
        // d links to the outside folder itself, so f.txt lands there and dest itself ends up with
        // no files.
        QTest::newRow("linked folder is followed")
            << "two.zip"
            << "link d ." << true << QVariantMap()
            << QVariantMap{{"victim.txt", QByteArray("precious\n")}, {"f.txt", QByteArray("in a folder\n")}};
    }
    // Plants a link or file in dest, extracts, then compares both dest and the outside folder.
    void replacesFilesWithoutWritingThroughLinks()
    {
        QFETCH(QString, archive);
        QFETCH(QString, plant);
        QFETCH(bool, ok);
        QFETCH(QVariantMap, expected);
        QFETCH(QVariantMap, outsideAfter);

        QTemporaryDir base;
        const QString dest = base.filePath(QStringLiteral("dest"));
        const QString outside = base.filePath(QStringLiteral("outside"));
        QVERIFY(TestUtils::WriteFile(outside + QStringLiteral("/victim.txt"), "precious\n"));
        QVERIFY(QDir().mkpath(dest));
        // "link NAME TARGET" or "file NAME"; a NAME ending in ".new" means the
        // name the entry is first written under.
        const QStringList words = plant.split(QLatin1Char(' '));
        QString name = dest + QLatin1Char('/') + words.at(1);
        if (name.endsWith(QLatin1String(".new")))
            name = Utils::NewFileBeside(name.chopped(4));
        if (words.at(0) == QLatin1String("link"))
            QVERIFY(QFile::link(QDir::cleanPath(outside + QLatin1Char('/') + words.at(2)), name));
        else
            QVERIFY(TestUtils::WriteFile(name, "old\n"));

        QString error;
        QCOMPARE(Zip(Zips(archive)).ExtractAll(QDir(dest), error, QString()), ok);
        QCOMPARE(Tree(ReadTree(dest)), expected);
        // The outside tree shows whether anything was written through a link.
        QCOMPARE(Tree(ReadTree(outside)), outsideAfter);
    }
};

// Runs the slots under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestZip)
#include "tst_zip.moc"

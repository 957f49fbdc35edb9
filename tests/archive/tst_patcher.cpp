/*
 * Tests a Patcher that applies an ordered list of full and patch zip archives to an installed
 * folder on a worker thread, building the result in a temp work folder and reporting progress and
 * completion through signals. initTestCase builds the shared fixtures: a full v1 archive and two
 * chain patches with real xdelta3 deltas. Each test copies the archives it needs into its own
 * folder because a successful run deletes them. Outcome gathers the queued signals on the test
 * thread while QTRY macros spin the event loop. Cancel tests hold the worker at one exact point,
 * call StopAsyncJobs, then check that the installed folder is unchanged and no work folder is left
 * behind.
 */
#include "ArchiveFixtures.h"
#include "LogCollector.h"
#include "TestUtils.h"
#include "archive/Patcher.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>

using ArchiveFixtures::ReadTree;
using ArchiveFixtures::Run;
using Tree = QMap<QString, QByteArray>;

namespace {

// Lower-case hex digest, the same form the manifests carry in their md5 and newmd5 attributes.
QString Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Deterministic pseudo-random bytes: the same size and seed always give the same data, so the
// fixtures and their deltas can be reproduced.
QByteArray Noise(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data) {
        // One linear congruential step; unsigned overflow wraps by definition, and each byte comes
        // from the top 8 bits of the state.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return data;
}

// Writes each entry of `tree` at `root` plus its relative key, for example "data/big.bin", and
// stops with false at the first write that fails.
bool WriteTree(const QString& root, const Tree& tree)
{
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        if (!TestUtils::WriteFile(root + QLatin1Char('/') + it.key(), it.value()))
            return false;
    }
    return true;
}

// Top-level names only (no Subdirectories flag), hidden and system entries included, sorted. An
// empty result is how the tests show that a folder has been emptied.
QStringList Entries(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext())
        entries.append(QFileInfo(it.next()).fileName());
    entries.sort();
    return entries;
}

// What one run reported, collected on the test's thread.
struct Outcome
{
    // One entry per progress signal as {patch, patches, current, total}, in arrival order.
    QList<QList<qint64>> progress;
    // Set only by the complete signal; tests poll it with QTRY_VERIFY_WITH_TIMEOUT.
    bool done = false;
    bool ok = false;
    QString error;
    QString outDir;

    // Both connections are queued to `context`, so the lambdas run on the test thread while QTRY
    // spins its event loop and never write these fields from the worker. The lambdas capture
    // `this`, so the Outcome must still exist whenever a signal is delivered.
    void Attach(Patcher& patcher, QObject* context)
    {
        QObject::connect(
            &patcher, &Patcher::progress, context,
            [this](int patch, int patches, qint64 current, qint64 total) {
                progress.append({patch, patches, current, total});
            },
            Qt::QueuedConnection);
        QObject::connect(
            &patcher, &Patcher::complete, context,
            [this](bool success, QString error, QString outDir) {
                done = true;
                ok = success;
                this->error = error;
                this->outDir = outDir;
            },
            Qt::QueuedConnection);
    }
};

// Holds the worker while it cleans the named work folder until the test has
// asked it to cancel, so the cancel lands at exactly that moment.
class PausingPatcher : public Patcher
{
public:
    // Stops the worker here, while pauseAt and paused are still alive. The worker reads both
    // inside MakeWorkFolder, and the base destructor runs only after these members are gone.
    ~PausingPatcher() override { StopAsyncJobs(); }

    // Work folder name to pause on, such as "out0" or an archive file name. Set before the run
    // starts.
    QString pauseAt;
    // Released once by the worker when it reaches pauseAt; the test acquires it before cancelling.
    QSemaphore paused;

protected:
    // Runs on the worker thread. It yields until a cancel has been requested, or 60 s pass, and
    // only then lets the base class clean the folder, so the clean and the extraction after it see
    // the cancel.
    bool MakeWorkFolder(QDir temp, QString name, QDir& result) override
    {
        if (name == pauseAt) {
            paused.release();
            QDeadlineTimer deadline(60000);
            while (!IsCancelRequested() && !deadline.hasExpired())
                QThread::yieldCurrentThread();
        }
        return Patcher::MakeWorkFolder(temp, name, result);
    }
};

} // namespace

// Each test works in its own QTemporaryDir with an "install" folder, a "temp" work folder and
// copies of the archives, so nothing outside that directory is changed.
class TestPatcher : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;
    // Folder inside m_fixtures holding the zips built once in initTestCase. Tests only copy from
    // it.
    QString m_archives;
    // The three game versions: v1 is zipped whole, and v2 and v3 are reached through the chain
    // patches.
    Tree m_v1, m_v2, m_v3;
    // Patch archives of the chain: files in each, and instructions that report progress.
    int m_patchFiles[2] = {0, 0};
    // Files counts manifest.xml plus each changed or added file; steps counts only changed or
    // added files. Example: 1→2 changes big.bin and adds fresh.txt, so files = 3 and steps = 2;
    // 2→3 changes a.txt and big.bin and adds more.txt, so files = 4 and steps = 3.
    int m_patchSteps[2] = {0, 0};

    // The real xdelta3 binary must sit beside the test executable; initTestCase checks that it is
    // executable.
    static QString Xdelta3() { return QCoreApplication::applicationDirPath() + QStringLiteral("/xdelta3"); }

    QString Fixture(const QString& name) const { return m_archives + QLatin1Char('/') + name; }

    // Runs zip inside `folder` and adds ".", so archive entries are relative to the folder root.
    // The tool's output is printed only when zip fails.
    static bool Zip(const QString& archive, const QString& folder)
    {
        QString output;
        const bool ok =
            Run(QStringLiteral("zip"),
                {QStringLiteral("-q"), QStringLiteral("-r"), archive, QStringLiteral(".")}, folder, &output);
        if (!ok)
            qWarning() << output;
        return ok;
    }

    // Writes a patch archive that takes the tree `from` to the tree `to`:
    // unchanged files are kept, changed ones rebuilt from an xdelta3 delta, and
    // added ones shipped whole. An unknown element sits between instructions.
    bool MakeChainPatch(const QString& name, const Tree& from, const Tree& to, int& files, int& steps)
    {
        // Everything in `staging` becomes the archive root. `versions` holds the old and new
        // scratch copies outside it, so they never get zipped.
        QTemporaryDir staging;
        QTemporaryDir versions;
        QString manifest = QStringLiteral("<?xml version=\"1.0\"?>\n<patch format=\"2\">\n");
        // Starts at 1 for manifest.xml itself.
        files = 1;
        steps = 0;
        for (auto it = to.cbegin(); it != to.cend(); ++it) {
            const QString file = it.key();
            // For an added file this digests an empty array, but oldMd5 is only written for
            // keepfile and patchfile, which both need the file in `from`.
            const QString oldMd5 = Md5(from.value(file));
            const QString newMd5 = Md5(it.value());
            // Unchanged content becomes a keepfile with no archive entry, so neither counter grows
            // and no note follows.
            if (from.contains(file) && from.value(file) == it.value()) {
                manifest += QStringLiteral("  <keepfile file=\"%1\" md5=\"%2\"/>\n").arg(file, oldMd5);
                continue;
            }
            ++files;
            ++steps;
            if (from.contains(file)) {
                const QString oldPath = versions.filePath(QStringLiteral("old"));
                const QString newPath = versions.filePath(QStringLiteral("new"));
                // The delta mirrors the file path, for example data/big.bin →
                // deltas/data/big.bin.xd, and its parent folder is created before xdelta3 writes
                // into it.
                const QString delta = QStringLiteral("deltas/") + file + QStringLiteral(".xd");
                QDir().mkpath(QFileInfo(staging.filePath(delta)).absolutePath());
                // The "old" and "new" scratch files are overwritten for each changed file. With -e
                // -s, xdelta3 encodes the delta from old to new.
                if (!TestUtils::WriteFile(oldPath, from.value(file)) ||
                    !TestUtils::WriteFile(newPath, it.value()) ||
                    !Run(Xdelta3(),
                         {QStringLiteral("-e"), QStringLiteral("-f"), QStringLiteral("-s"), oldPath, newPath,
                          staging.filePath(delta)},
                         staging.path()))
                    return false;
                // The old digest lets the patcher check the installed file before decoding; newmd5
                // lets it check the result.
                manifest +=
                    QStringLiteral("  <patchfile file=\"%1\" patchfile=\"%2\" md5=\"%3\" newmd5=\"%4\"/>\n")
                        .arg(file, delta, oldMd5, newMd5);
            } else {
                // Added files are shipped whole under files/ and named by sourcefile.
                const QString source = QStringLiteral("files/") + file;
                if (!TestUtils::WriteFile(staging.filePath(source), it.value()))
                    return false;
                manifest += QStringLiteral("  <newfile file=\"%1\" sourcefile=\"%2\" md5=\"%3\"/>\n")
                                .arg(file, source, newMd5);
            }
            // An unknown element after every non-keep instruction checks that the reader skips
            // elements it does not know.
            manifest += QStringLiteral("  <note text=\"not an instruction\"/>\n");
        }
        manifest += QStringLiteral("</patch>\n");
        // The manifest is written last and the whole staging folder is zipped. Both temporary
        // folders are removed when the method returns.
        return TestUtils::WriteFile(staging.filePath(QStringLiteral("manifest.xml")), manifest.toUtf8()) &&
               Zip(Fixture(name), staging.path());
    }

    // The small patch archive of the failure table: a.txt "alpha" -> "alpha 2"
    // by delta d.xd, and a new file n.txt; the manifest comes from the row.
    bool MakeTablePatch(const QString& archive, const QString& manifest)
    {
        QTemporaryDir staging;
        QTemporaryDir versions;
        const QString oldPath = versions.filePath(QStringLiteral("old"));
        const QString newPath = versions.filePath(QStringLiteral("new"));
        // The delta always turns "alpha\n" into "alpha 2\n", which matches the a.txt that the
        // table tests install, and n.txt holds "new\n". Both lie at the archive root.
        if (!TestUtils::WriteFile(oldPath, "alpha\n") || !TestUtils::WriteFile(newPath, "alpha 2\n") ||
            !Run(Xdelta3(),
                 {QStringLiteral("-e"), QStringLiteral("-s"), oldPath, newPath,
                  staging.filePath(QStringLiteral("d.xd"))},
                 staging.path()) ||
            !TestUtils::WriteFile(staging.filePath(QStringLiteral("n.txt")), "new\n"))
            return false;
        // An empty manifest leaves manifest.xml out, so the archive holds only d.xd and n.txt; the
        // "manifest missing" row relies on this.
        if (!manifest.isEmpty() &&
            !TestUtils::WriteFile(staging.filePath(QStringLiteral("manifest.xml")), manifest.toUtf8()))
            return false;
        return Zip(archive, staging.path());
    }

    // Copies the named fixture archives into `folder`, where a run may delete them.
    QStringList CopyArchives(const QStringList& names, const QString& folder)
    {
        // Paths come back in the order of `names`, which is the order the patcher applies them.
        QStringList paths;
        for (const QString& name : names) {
            paths.append(folder + QLatin1Char('/') + name);
            QFile::copy(Fixture(name), paths.last());
        }
        return paths;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fixtures.isValid());
        QVERIFY2(QFileInfo(Xdelta3()).isExecutable(), "xdelta3 must stand beside the test");
        // Captures log output at debug level so tests can later match Patcher lines through
        // LogCollector.
        LogCollector::Install(QsLogging::DebugLevel);
        m_archives = m_fixtures.filePath(QStringLiteral("archives"));
        QVERIFY(QDir().mkpath(m_archives));

        // A 200 KiB base with small scattered edits, so xdelta3 produces real, small deltas. big2
        // swaps 64 bytes at 1000 and 10 at 150000 and appends 10 KiB (215040 bytes). big3 then
        // cuts 4000 bytes at 5000 and overwrites 8 at 100000 (211040 bytes).
        const QByteArray big1 = Noise(200 * 1024, 1);
        QByteArray big2 = big1;
        big2.replace(1000, 64, Noise(64, 7)).replace(150000, 10, "0123456789").append(Noise(10 * 1024, 3));
        QByteArray big3 = big2;
        big3.remove(5000, 4000).replace(100000, 8, "changed!");
        const QByteArray keep = Noise(50 * 1024, 2);

        // old.txt exists only in v1; no instruction of patch 1-2 names it, and the final expected
        // tree lacks it.
        m_v1 = {{"a.txt", QByteArray("alpha 1\n").repeated(100)},
                {"data/big.bin", big1},
                {"data/keep.bin", keep},
                {"old.txt", "old\n"}};
        m_v2 = {{"a.txt", m_v1.value("a.txt")},
                {"data/big.bin", big2},
                {"data/keep.bin", keep},
                {"new/fresh.txt", "fresh\n"}};
        m_v3 = {{"a.txt", QByteArray("alpha 3\n").repeated(100)},
                {"data/big.bin", big3},
                {"data/keep.bin", keep},
                {"new/fresh.txt", "fresh\n"},
                {"extra/more.txt", "more\n"}};

        // v1 is written to a scratch folder only to be zipped as the full archive.
        QTemporaryDir v1;
        QVERIFY(WriteTree(v1.path(), m_v1));
        QVERIFY(Zip(Fixture(QStringLiteral("game-full-1.zip")), v1.path()));
        QVERIFY(MakeChainPatch(QStringLiteral("game-patch-1-2.zip"), m_v1, m_v2, m_patchFiles[0],
                               m_patchSteps[0]));
        QVERIFY(MakeChainPatch(QStringLiteral("game-patch-2-3.zip"), m_v2, m_v3, m_patchFiles[1],
                               m_patchSteps[1]));
    }

    // Runs after every test function and data row, so a tool mode set by one row does not reach
    // the tool of a later test through the inherited environment.
    void cleanup()
    {
        qunsetenv("STANDIN_MODE");
        qunsetenv("STANDIN_ARGS");
    }

    // full -> patch -> patch over an installed folder, with the real xdelta3.
    void chainFullPatchPatch()
    {
        QTemporaryDir work;
        const QString install = work.filePath(QStringLiteral("install"));
        const QString temp = work.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp));
        // player.cfg is in no archive; the expected tree below shows that it survives the whole
        // chain.
        QVERIFY(TestUtils::WriteFile(install + QStringLiteral("/player.cfg"), "mine\n"));
        const QStringList archives =
            CopyArchives({"game-full-1.zip", "game-patch-1-2.zip", "game-patch-2-3.zip"}, work.path());
        // Clears earlier captures so the log checks below only see this run.
        LogCollector::Clear();

        Patcher patcher;
        Outcome outcome;
        outcome.Attach(patcher, this);
        // The installed folder is passed as both the source and the target: the work happens in
        // temp and the result is copied back over install.
        patcher.PatchFolderAsync(QDir(install), archives, QDir(temp), QDir(install));
        // QTRY spins the event loop, which is what delivers the queued progress and complete
        // signals.
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 120000);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(outcome.error, QStringLiteral("No Error"));
        QCOMPARE(outcome.outDir, QDir(install).absolutePath());
        QVERIFY(!patcher.IsRunning());

        Tree expected = m_v3;
        expected.insert(QStringLiteral("player.cfg"), "mine\n");
        QCOMPARE(ReadTree(install), expected);
        // On success the work folder is emptied and every applied archive is deleted.
        QCOMPARE(Entries(temp), QStringList());
        for (const QString& archive : archives)
            QVERIFY2(!QFile::exists(archive), qPrintable(archive));

        // Extraction of the full archive is forwarded as patch 1 of 1; each
        // patch reports its start and then every rebuilt or new file.
        qint64 v1Size = 0;
        for (const QByteArray& content : qAsConst(m_v1))
            v1Size += content.size();
        QList<qint64> lastOfFull;
        for (const QList<qint64>& p : qAsConst(outcome.progress))
            if (p.at(0) == 1)
                lastOfFull = p;
        QCOMPARE(lastOfFull, (QList<qint64>{1, 1, v1Size, v1Size}));
        // Each patch reports steps 0..steps with total = files in its archive, not the instruction
        // count. Example for patch 2 of 3: {2,3,0,3}, {2,3,1,3}, {2,3,2,3}; patch 3 runs {3,3,0,4}
        // through {3,3,3,4}.
        for (int patch = 2; patch <= 3; ++patch) {
            QList<QList<qint64>> expectedSteps;
            for (int step = 0; step <= m_patchSteps[patch - 2]; ++step)
                expectedSteps.append({patch, 3, step, m_patchFiles[patch - 2]});
            QList<QList<qint64>> steps;
            for (const QList<qint64>& p : qAsConst(outcome.progress))
                if (p.at(0) == patch)
                    steps.append(p);
            QCOMPARE(steps, expectedSteps);
        }

        // Every step is logged, each message streamed as one quoted text.
        const QStringList logged = LogCollector::Matching(QStringLiteral("Patcher::"));
        // One substring per kind of step: temp folder, extraction, and each of the three
        // instruction kinds. Each must appear at least once.
        for (const QString& step : {QStringLiteral("PatchFolder: temp folder created"),
                                    QStringLiteral("PatchFolder: Extract completed of"),
                                    QStringLiteral("ProcessKeepFile: Succesful copied file"),
                                    QStringLiteral("ProcessNewFile: Succesful copied file"),
                                    QStringLiteral("ProcessPatchFile: Succesful patched file")})
            QVERIFY2(!LogCollector::Matching(step).isEmpty(), qPrintable(step));
        // Each message must open with a quoted "Patcher:: and end with a quote, which means it was
        // streamed as a single string.
        for (const QString& line : logged)
            QVERIFY2(line.contains(QLatin1String("\"Patcher::")) && line.trimmed().endsWith(QLatin1Char('"')),
                     qPrintable(line));
    }

    // Columns: an archive name (empty means no archive at all), a manifest (empty leaves it out,
    // "GARBAGE" writes a file that is not a zip), a tool mode (empty keeps the patcher's own tool
    // path), and the expected error text with %ARCHIVE%, %EXTRACT%, %TEMP% and %SOURCE% filled in
    // by failures().
    void failures_data()
    {
        QTest::addColumn<QString>("archiveName");
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("error");

        // No format attribute here; the rows only vary the instructions.
        const QString head = QStringLiteral("<?xml version=\"1.0\"?><patch>");
        const QString tail = QStringLiteral("</patch>");
        const QString patchA =
            QStringLiteral("<patchfile file=\"a.txt\" patchfile=\"d.xd\" md5=\"%1\" newmd5=\"%2\"/>")
                .arg(Md5("alpha\n"), Md5("alpha 2\n"));
        const QString valid = head + patchA + tail;
        const QString patchName = QStringLiteral("game-patch-1.zip");

        // Has neither the -full- nor the -patch- marker, so it is rejected by name alone.
        QTest::newRow("neither marker") << "game-1.zip" << valid << ""
                                        << "file name should identify file as -full- version or -patch-";
        QTest::newRow("empty archive list") << ""
                                            << ""
                                            << ""
                                            << "no archive to apply";
        // The "GARBAGE" manifest value makes failures() write plain text at the archive path.
        QTest::newRow("not a zip")
            << "game-full-1.zip"
            << "GARBAGE"
            << ""
            << "failed to extract zip %ARCHIVE%, Error could not open zip file %ARCHIVE%";
        QTest::newRow("manifest missing") << patchName << ""
                                          << ""
                                          << "Could not open %EXTRACT%/manifest.xml";
        // The keepfile start tag is never closed, so the XML parser's own mismatch message becomes
        // the error.
        QTest::newRow("manifest not well-formed")
            << patchName
            << head + QStringLiteral("<keepfile file=\"a.txt\" md5=\"%1\">").arg(Md5("alpha\n")) + tail << ""
            << "Opening and ending tag mismatch.";
        QTest::newRow("keepfile without md5")
            << patchName << head + QStringLiteral("<keepfile file=\"a.txt\"/>") + tail << ""
            << "malformed xml (keepfile)";
        QTest::newRow("newfile without sourcefile")
            << patchName
            << head + QStringLiteral("<newfile file=\"n.txt\" md5=\"%1\"/>").arg(Md5("new\n")) + tail << ""
            << "malformed xml (newfile)";
        QTest::newRow("patchfile without newmd5")
            << patchName
            << head +
                   QStringLiteral("<patchfile file=\"a.txt\" patchfile=\"d.xd\" md5=\"%1\"/>")
                       .arg(Md5("alpha\n")) +
                   tail
            << ""
            << "malformed xml (patchfile)";
        // ../../escaped.txt from the output folder would land at work/escaped.txt; failures()
        // checks that nothing appears there.
        QTest::newRow("newfile climbing out")
            << patchName
            << head +
                   QStringLiteral("<newfile file=\"../../escaped.txt\" sourcefile=\"n.txt\" md5=\"%1\"/>")
                       .arg(Md5("new\n")) +
                   tail
            << ""
            << "malformed xml (newfile)";
        // A leading ':' is a Qt resource path and is rejected like an escaping path.
        QTest::newRow("newfile with a resource path")
            << patchName
            << head +
                   QStringLiteral("<newfile file=\":res/n.txt\" sourcefile=\"n.txt\" md5=\"%1\"/>")
                       .arg(Md5("new\n")) +
                   tail
            << ""
            << "malformed xml (newfile)";
        QTest::newRow("patchfile delta outside the archive")
            << patchName
            << head +
                   QStringLiteral(
                       "<patchfile file=\"a.txt\" patchfile=\"../../d.xd\" md5=\"%1\" newmd5=\"%2\"/>")
                       .arg(Md5("alpha\n"), Md5("alpha 2\n")) +
                   tail
            << ""
            << "malformed xml (patchfile)";
        // Judged before any instruction runs: the first one never copies.
        QTest::newRow("one file named twice after cleaning")
            << patchName
            << head +
                   QStringLiteral("<newfile file=\"n.txt\" sourcefile=\"n.txt\" md5=\"%1\"/>"
                                  "<newfile file=\"./n.txt\" sourcefile=\"n.txt\" md5=\"%1\"/>")
                       .arg(Md5("new\n")) +
                   tail
            << ""
            << "manifest names file n.txt more than once";
        // gone.txt is not installed, so its digest check fails even though the md5 is that of
        // "alpha\n".
        QTest::newRow("keepfile source absent")
            << patchName
            << head + QStringLiteral("<keepfile file=\"gone.txt\" md5=\"%1\"/>").arg(Md5("alpha\n")) + tail
            << ""
            << "keepfile: checksum mismatch for file gone.txt";
        // The md5 is that of "old\n", but n.txt in the archive holds "new\n".
        QTest::newRow("newfile digest differs")
            << patchName
            << head +
                   QStringLiteral("<newfile file=\"n.txt\" sourcefile=\"n.txt\" md5=\"%1\"/>")
                       .arg(Md5("old\n")) +
                   tail
            << ""
            << "newfile: checksum mismatch for file n.txt";
        // The installed a.txt holds "alpha\n", not "other\n", so the check fails before the tool
        // runs.
        QTest::newRow("patchfile original differs")
            << patchName
            << head +
                   QStringLiteral("<patchfile file=\"a.txt\" patchfile=\"d.xd\" md5=\"%1\" newmd5=\"%2\"/>")
                       .arg(Md5("other\n"), Md5("alpha 2\n")) +
                   tail
            << ""
            << "patchfile: checksum mismatch for original file %SOURCE%/a.txt";
        // This and the following rows give the tool a mode through STANDIN_MODE; `valid` reaches
        // the decoding step.
        QTest::newRow("tool exits non-zero") << patchName << valid << "fail"
                                             << "error during decoding of patch file %EXTRACT%/d.xd";
        QTest::newRow("tool writes nothing") << patchName << valid << "nooutput"
                                             << "target file %TEMP%/out0/a.txt was not created.";
        QTest::newRow("tool writes a wrong file")
            << patchName << valid << "garbage"
            << "patchfile: checksum mismatch for new file %TEMP%/out0/a.txt";
        // Relies on the short budget that failures() sets for every tool row.
        QTest::newRow("tool hangs past the budget")
            << patchName << valid << "hang"
            << "error waiting for xdelta tool Process operation timed out";
        // The tool path points into a folder that does not exist, so the launch error text is part
        // of the message.
        QTest::newRow("tool missing") << patchName << valid << "missing"
                                      << "error waiting for xdelta tool execvp: No such file or directory";
    }
    void failures()
    {
        QFETCH(QString, archiveName);
        QFETCH(QString, manifest);
        QFETCH(QString, tool);
        QFETCH(QString, error);

        QTemporaryDir work;
        const QString source = work.filePath(QStringLiteral("install"));
        const QString temp = work.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp));
        // Every row installs a.txt as "alpha\n", the content whose digest the valid rows expect.
        QVERIFY(TestUtils::WriteFile(source + QStringLiteral("/a.txt"), "alpha\n"));
        QStringList archives;
        const QString archive = work.filePath(archiveName);
        if (manifest == QLatin1String("GARBAGE"))
            QVERIFY(TestUtils::WriteFile(archive, "this is no zip archive"));
        else if (!archiveName.isEmpty())
            QVERIFY(MakeTablePatch(archive, manifest));
        // An empty name leaves the archive list empty, which the "empty archive list" row needs.
        if (!archiveName.isEmpty())
            archives.append(archive);

        Patcher patcher;
        const QString argsFile = work.filePath(QStringLiteral("args"));
        if (tool == QLatin1String("missing")) {
            patcher.SetToolPath(work.filePath(QStringLiteral("nowhere/xdelta3")));
        } else if (!tool.isEmpty()) {
            patcher.SetToolPath(QStringLiteral(XDELTA3_STANDIN));
            qputenv("STANDIN_MODE", tool.toUtf8());
            qputenv("STANDIN_ARGS", QFile::encodeName(argsFile));
            // A short budget so that the "hang" row fails quickly with a timeout.
            patcher.SetToolTimeBudget(300);
        }
        Outcome outcome;
        outcome.Attach(patcher, this);
        patcher.PatchFolderAsync(QDir(source), archives, QDir(temp), QDir(source));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 60000);

        // %EXTRACT% is temp/<archive name>, the folder into which that archive is extracted.
        error.replace(QStringLiteral("%ARCHIVE%"), archive)
            .replace(QStringLiteral("%EXTRACT%"), temp + QLatin1Char('/') + archiveName)
            .replace(QStringLiteral("%TEMP%"), temp)
            .replace(QStringLiteral("%SOURCE%"), source);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.error, error);
        // The complete signal reports the target folder even when the run fails.
        QCOMPARE(outcome.outDir, source);

        // The installed folder is untouched, and no work folder stays behind.
        QCOMPARE(ReadTree(source), (Tree{{"a.txt", "alpha\n"}}));
        QCOMPARE(Entries(temp), QStringList());
        // The "newfile climbing out" row must not have written outside the work area.
        QVERIFY(!QFile::exists(work.filePath(QStringLiteral("escaped.txt"))));
        // A name rejected by its markers is never consumed, so the archive must still exist.
        if (error.startsWith(QLatin1String("file name should")))
            QVERIFY(QFile::exists(archive));

        // The args file exists only when the tool was actually launched.
        if (QFile::exists(argsFile)) {
            QStringList args = TestUtils::ReadLines(argsFile);
            // The last recorded line is "pid N"; the rest must be the exact decode command: source
            // file, delta in the extract folder, output in out0.
            QVERIFY(args.takeLast().startsWith(QLatin1String("pid ")));
            QCOMPARE(args, (QStringList{"-d", "-D", "-f", "-B", "268435456", "-s",
                                        source + QStringLiteral("/a.txt"),
                                        temp + QLatin1Char('/') + archiveName + QStringLiteral("/d.xd"),
                                        temp + QStringLiteral("/out0/a.txt")}));
        }
    }

    // A manifest with only a keepfile: the patch still reports its start, but a keep never reports
    // a step.
    void keepOnlyReportsStartOnly()
    {
        QTemporaryDir work;
        const QString install = work.filePath(QStringLiteral("install"));
        const QString temp = work.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(TestUtils::WriteFile(install + QStringLiteral("/a.txt"), "alpha\n"));
        const QString archive = work.filePath(QStringLiteral("game-patch-1.zip"));
        QVERIFY(MakeTablePatch(
            archive,
            QStringLiteral("<patch><keepfile file=\"a.txt\" md5=\"%1\"/></patch>").arg(Md5("alpha\n"))));

        Patcher patcher;
        Outcome outcome;
        outcome.Attach(patcher, this);
        patcher.PatchFolderAsync(QDir(install), {archive}, QDir(temp), QDir(install));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 60000);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        // Three files in the archive: manifest.xml, d.xd and n.txt.
        QCOMPARE(outcome.progress, (QList<QList<qint64>>{{1, 1, 0, 3}}));
        QCOMPARE(ReadTree(install), (Tree{{"a.txt", "alpha\n"}}));
    }

    void finalCopyFails()
    {
        QTemporaryDir work;
        const QString temp = work.filePath(QStringLiteral("temp"));
        const QString target = work.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(temp));
        // A plain file sits where the target folder should be created, so the final copy cannot
        // make it.
        QVERIFY(TestUtils::WriteFile(target, "a file where the folder should be\n"));
        const QStringList archives = CopyArchives({"game-full-1.zip"}, work.path());

        Patcher patcher;
        Outcome outcome;
        outcome.Attach(patcher, this);
        // The source is the work folder itself, which holds only the copied archive and temp.
        patcher.PatchFolderAsync(QDir(work.path()), archives, QDir(temp), QDir(target));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 60000);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.error, QStringLiteral("failed to replace existing files in ") + target +
                                    QStringLiteral(" Error: could not create dir ") + target);
        // The finished set stays for a later attempt.
        QCOMPARE(ReadTree(temp + QStringLiteral("/out0")), m_v1);
    }

    // The public reading of an instruction file: instructions at any depth,
    // in document order, with cleaned paths; other elements are ignored.
    void readManifest()
    {
        QBuffer manifest;
        // The keepfile is nested in a group and carries an extra attribute, the root element and
        // note are unknown, and the paths "data//k.bin" and "./n.txt" must come back cleaned.
        manifest.setData(QByteArray(
            "<?xml version=\"1.0\"?><anything><group><keepfile file=\"data//k.bin\" md5=\"1\" extra=\"x\"/>"
            "</group><note/><newfile file=\"./n.txt\" sourcefile=\"files/n.txt\" md5=\"2\"/>"
            "<patchfile file=\"p.bin\" patchfile=\"deltas/p.xd\" md5=\"3\" newmd5=\"4\"/></anything>"));
        QList<Patcher::Instruction> instructions;
        QString error;
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QVERIFY2(Patcher::ReadManifest(manifest, instructions, error), qPrintable(error));
        QCOMPARE(instructions.size(), 3);
        auto describe = [](const Patcher::Instruction& i) {
            // kind is compared as a number: 0 for keepfile, 1 for newfile, 2 for patchfile, as the
            // rows below show.
            return QStringList{QString::number(i.kind), i.file, i.source, i.md5, i.newMd5};
        };
        QCOMPARE(describe(instructions.at(0)), (QStringList{"0", "data/k.bin", "", "1", ""}));
        QCOMPARE(describe(instructions.at(1)), (QStringList{"1", "n.txt", "files/n.txt", "2", ""}));
        QCOMPARE(describe(instructions.at(2)), (QStringList{"2", "p.bin", "deltas/p.xd", "3", "4"}));
    }

    // A cancel that lands while a work folder is being cleaned, before the
    // archive's extraction starts, still ends the run, and the installed
    // folder is never touched after it.
    void cancelWhileCleaningWorkFolder_data()
    {
        QTest::addColumn<QStringList>("archives");
        QTest::addColumn<QString>("pauseAt");
        QTest::addColumn<QString>("cancelledArchive");

        // out0 is the output folder of archive 0; the second row pauses on the extract folder,
        // named after the archive file; out1 is the output folder of the second archive.
        QTest::newRow("output folder of the only full archive") << QStringList{"game-full-1.zip"} << "out0"
                                                                << "game-full-1.zip";
        QTest::newRow("extract folder of the last patch")
            << QStringList{"game-full-1.zip", "game-patch-1-2.zip"} << "game-patch-1-2.zip"
            << "game-patch-1-2.zip";
        QTest::newRow("output folder of the last patch")
            << QStringList{"game-full-1.zip", "game-patch-1-2.zip"} << "out1"
            << "game-patch-1-2.zip";
    }
    void cancelWhileCleaningWorkFolder()
    {
        QFETCH(QStringList, archives);
        QFETCH(QString, pauseAt);
        QFETCH(QString, cancelledArchive);

        QTemporaryDir work;
        const QString install = work.filePath(QStringLiteral("install"));
        const QString temp = work.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp));
        const Tree installed{{"a.txt", "installed\n"}, {"player.cfg", "mine\n"}};
        QVERIFY(WriteTree(install, installed));
        const QStringList paths = CopyArchives(archives, work.path());

        PausingPatcher patcher;
        patcher.pauseAt = pauseAt;
        Outcome outcome;
        outcome.Attach(patcher, this);
        patcher.PatchFolderAsync(QDir(install), paths, QDir(temp), QDir(install));
        // Waits until the worker is held in MakeWorkFolder before asking it to cancel.
        QVERIFY(patcher.paused.tryAcquire(1, 60000));
        patcher.StopAsyncJobs();
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 60000);

        QVERIFY(!outcome.ok);
        // The cancel surfaces as an extraction write failure of the archive being worked on.
        const QString prefix = QStringLiteral("failed to extract zip ") + work.filePath(cancelledArchive) +
                               QStringLiteral(", Error failed to write file ");
        QVERIFY2(outcome.error.startsWith(prefix), qPrintable(outcome.error));
        QCOMPARE(ReadTree(install), installed);
        // A cancelled archive is never deleted.
        QVERIFY(QFile::exists(work.filePath(cancelledArchive)));
    }

    void cancelDuringExtraction()
    {
        QTemporaryDir work;
        const QString install = work.filePath(QStringLiteral("install"));
        const QString temp = work.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(TestUtils::WriteFile(install + QStringLiteral("/player.cfg"), "mine\n"));
        // 256 MiB of zeros: a small archive that takes long enough to write out
        // that the cancel lands while it is being extracted.
        const QString archive = work.filePath(QStringLiteral("game-full-9.zip"));
        const QString script = work.filePath(QStringLiteral("make_big_zip.py"));
        QVERIFY(TestUtils::WriteFile(script,
                                     "import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                     "    with z.open('big.bin', 'w', force_zip64=True) as f:\n"
                                     "        for _ in range(256): f.write(bytes(1 << 20))\n"));
        // Needs python3 on the path; it writes 256 chunks of 1 MiB of zeros into one deflated
        // entry with zip64 forced.
        QVERIFY(Run(QStringLiteral("python3"), {script, archive}, work.path()));

        Patcher patcher;
        Outcome outcome;
        outcome.Attach(patcher, this);
        // Extraction progress reaches this thread through the patcher's own slot.
        bool stopped = false;
        // The first progress signal triggers a single StopAsyncJobs, and `stopped` keeps later
        // signals from calling it again.
        connect(&patcher, &Patcher::progress, this, [&] {
            if (!stopped) {
                stopped = true;
                patcher.StopAsyncJobs();
            }
        });
        patcher.PatchFolderAsync(QDir(install), {archive}, QDir(temp), QDir(install));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 60000);
        QVERIFY(stopped);
        // The error names big.bin, the entry being written when the cancel landed.
        QCOMPARE(outcome.error, QStringLiteral("failed to extract zip ") + archive +
                                    QStringLiteral(", Error failed to write file big.bin"));
        QVERIFY(QFile::exists(archive));
        QCOMPARE(Entries(temp), QStringList());
        // The extracted data never reaches the installed folder.
        QCOMPARE(ReadTree(install), (Tree{{"player.cfg", "mine\n"}}));
    }

    // The worker is held after an instruction until the cancel is in: after
    // the first of two, and after the last one, when only the copy over the
    // installed folder is left (which must not run any more).
    void cancelAfterInstruction_data()
    {
        QTest::addColumn<QString>("manifest");
        // %1 is the md5 of "new\n" and %2 that of "alpha\n". In this row the newfile comes first,
        // so a keepfile is still pending at the pause.
        QTest::newRow("between instructions")
            << QStringLiteral("<patch><newfile file=\"n.txt\" sourcefile=\"n.txt\" md5=\"%1\"/>"
                              "<keepfile file=\"a.txt\" md5=\"%2\"/></patch>")
                   .arg(Md5("new\n"), Md5("alpha\n"));
        // Here the keepfile reports no step, so the pause after the newfile is the point where
        // only the final copy remains.
        QTest::newRow("after the last instruction")
            << QStringLiteral("<patch><keepfile file=\"a.txt\" md5=\"%2\"/>"
                              "<newfile file=\"n.txt\" sourcefile=\"n.txt\" md5=\"%1\"/></patch>")
                   .arg(Md5("new\n"), Md5("alpha\n"));
    }
    void cancelAfterInstruction()
    {
        QFETCH(QString, manifest);
        QTemporaryDir work;
        const QString install = work.filePath(QStringLiteral("install"));
        const QString temp = work.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(TestUtils::WriteFile(install + QStringLiteral("/a.txt"), "alpha\n"));
        const QString archive = work.filePath(QStringLiteral("game-patch-1.zip"));
        QVERIFY(MakeTablePatch(archive, manifest));

        Patcher patcher;
        Outcome outcome;
        outcome.Attach(patcher, this);
        QSemaphore afterNewFile;
        // A direct connection runs the lambda on the worker thread that emits, so it blocks the
        // worker itself until the cancel request is visible.
        connect(
            &patcher, &Patcher::progress, &patcher,
            [&](int, int, qint64 current, qint64) {
                // current == 1 is the report after the first new or rebuilt file, which is always
                // the newfile here.
                if (current != 1)
                    return;
                afterNewFile.release();
                QDeadlineTimer deadline(60000);
                while (!patcher.IsCancelRequested() && !deadline.hasExpired())
                    QThread::yieldCurrentThread();
            },
            Qt::DirectConnection);
        patcher.PatchFolderAsync(QDir(install), {archive}, QDir(temp), QDir(install));
        QVERIFY(afterNewFile.tryAcquire(1, 60000));
        patcher.StopAsyncJobs();
        // StopAsyncJobs has already waited for the worker, so the run is over as soon as it
        // returns.
        QVERIFY(!patcher.IsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 60000);
        // A cancel between instructions reports "User cancelled"; one that kills the tool reports
        // "User abort".
        QCOMPARE(outcome.error, QStringLiteral("User cancelled"));
        QCOMPARE(Entries(temp), QStringList());
        // n.txt never reaches the installed folder, in either row.
        QCOMPARE(ReadTree(install), (Tree{{"a.txt", "alpha\n"}}));
    }

    void cancelWhileToolRuns()
    {
        QTemporaryDir work;
        const QString install = work.filePath(QStringLiteral("install"));
        const QString temp = work.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(TestUtils::WriteFile(install + QStringLiteral("/a.txt"), "alpha\n"));
        const QString archive = work.filePath(QStringLiteral("game-patch-1.zip"));
        QVERIFY(MakeTablePatch(
            archive, QStringLiteral("<patch><patchfile file=\"a.txt\" patchfile=\"d.xd\" md5=\"%1\" "
                                    "newmd5=\"%2\"/></patch>")
                         .arg(Md5("alpha\n"), Md5("alpha 2\n"))));
        const QString argsFile = work.filePath(QStringLiteral("args"));
        qputenv("STANDIN_MODE", "hang");
        qputenv("STANDIN_ARGS", QFile::encodeName(argsFile));

        Patcher patcher;
        patcher.SetToolPath(QStringLiteral(XDELTA3_STANDIN));
        Outcome outcome;
        outcome.Attach(patcher, this);
        patcher.PatchFolderAsync(QDir(install), {archive}, QDir(temp), QDir(install));
        // The args file appears once the tool has started, so the cancel lands while it is
        // hanging.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(argsFile), 60000);
        patcher.StopAsyncJobs();
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 60000);
        QCOMPARE(outcome.error, QStringLiteral("User abort"));

        // The tool is gone, not left hanging.
        const QString pidLine = TestUtils::ReadLines(argsFile).constLast();
        QVERIFY(pidLine.startsWith(QLatin1String("pid ")));
        const pid_t pid = static_cast<pid_t>(pidLine.mid(4).toLongLong());
        QVERIFY(pid > 0);
        // kill with signal 0 only tests for existence; -1 with ESRCH means no process with that id
        // remains.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
        QCOMPARE(Entries(temp), QStringList());
    }
};

// A console application without a GUI; it provides the event loop that the queued signals need and
// the applicationDirPath that Xdelta3 uses.
QTEST_GUILESS_MAIN(TestPatcher)
#include "tst_patcher.moc"

// The file updater without a network: its decisions, the check phase against
// files on disk, and the unzip and delta steps of the update phase. The whole
// update against a served site is covered by tst_fileupdater_e2e.
#include "LogCollector.h"
#include "NginxServer.h"
#include "TestCertificate.h"
#include "TestUtils.h"
#include "fileupdater/FileUpdater.h"
#include "net/NetworkManager.h"
#include "util/Utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <signal.h>

namespace {

// Lower-case hexadecimal MD5 of the data, used for the listed and old digests handed to
// FileUpdater.
QString Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Deterministic pseudo-random bytes: the same size and seed always give the same data, and
// different seeds give different data, so digests tell versions apart.
QByteArray Content(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    // The seed is read as an unsigned byte, so a char seed maps to the same state whether char is
    // signed or not.
    quint32 state = static_cast<quint8>(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Only the top byte of each state is kept, since the low bits of a multiply-and-add step
        // modulo 2^32 repeat with short periods.
        data[i] = static_cast<char>(state >> 24);
    }
    return data;
}

// Zips `files` (name → content) into `zipPath` with Info-ZIP, names as given.
bool MakeZip(const QString& zipPath, const QMap<QString, QByteArray>& files)
{
    // Files are written into a temporary folder under their own names, so a name holding slashes
    // makes subfolders and the archive stores that relative path.
    QTemporaryDir work;
    QStringList names;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (!TestUtils::WriteFile(work.filePath(it.key()), it.value()))
            return false;
        names << it.key();
    }
    // zip adds to an existing archive instead of replacing it, so an older archive at the same
    // path is removed first.
    QFile::remove(zipPath);
    QProcess zip;
    zip.setWorkingDirectory(work.path());
    // -q keeps zip quiet and -X leaves out extra file attributes; the names are relative because
    // the working directory is the temporary folder.
    zip.start(QStringLiteral("zip"),
              QStringList{QStringLiteral("-q"), QStringLiteral("-X"), zipPath} + names);
    // A timeout after 30 s, a crash or a non-zero exit code all give false.
    return zip.waitForFinished(30000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
}

bool MakeDelta(const QString& from, const QString& to, const QString& delta)
{
    QProcess tool;
    // -e encodes, -f overwrites an existing output and -s names the source, so the delta turns
    // `from` into `to` when decoded.
    tool.start(QStringLiteral(XDELTA3),
               {QStringLiteral("-e"), QStringLiteral("-f"), QStringLiteral("-s"), from, to, delta});
    return tool.waitForFinished(30000) && tool.exitCode() == 0;
}

// Whether process `pid` still runs (a zombie does not).
bool IsRunning(qint64 pid)
{
    // A process that is gone has no stat file, which counts as not running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may itself hold ')' and blanks, so the state letter is taken
    // two characters after the last ')'. Example: "123 (a) b) S ..." has its last ')' at index 9
    // and the state 'S' at index 11.
    const int end = line.lastIndexOf(')');
    // State Z (zombie) and X (dead) count as not running; the bounds checks turn a malformed line
    // into false.
    return end > 0 && end + 2 < line.size() && line.at(end + 2) != 'Z' && line.at(end + 2) != 'X';
}

// The processes whose command line holds `text`, zombies left out.
QList<qint64> ProcessesNaming(const QString& text)
{
    QList<qint64> found;
    // The text is converted with the file-name encoding, the form a path takes in a command line.
    const QByteArray needle = QFile::encodeName(text);
    // Each numeric entry of /proc is a process id; other entries fail the number check and are
    // skipped, as is this test process.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == QCoreApplication::applicationPid())
            continue;
        // A process that ends between the listing and the read gives an empty read and is not
        // counted, and IsRunning leaves out zombies.
        if (TestUtils::ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(needle) &&
            IsRunning(pid))
            found.append(pid);
    }
    return found;
}

// Adds up the given argument of every recorded signal; byte counts 100, 200 and -1 sum to 299.
qint64 Sum(const QSignalSpy& spy, int argument = 0)
{
    qint64 sum = 0;
    for (const QList<QVariant>& call : spy)
        sum += call.at(argument).toLongLong();
    return sum;
}

} // namespace

// Tests FileUpdater's pure decisions, its check phase on temporary files, its unzip and delta
// steps, and the order of its public calls. The tests that download share one certificate and one
// local server started in initTestCase; the rest need only temporary folders.
class tst_FileUpdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parallelLimitShrinksWithTimeouts_data();
    void parallelLimitShrinksWithTimeouts();
    void checkChunks_data();
    void checkChunks();
    void downloadPath();
    void patchToolCommandLine();
    void patchProgressParser_data();
    void patchProgressParser();
    void texts();

    void classifiesFiles_data();
    void classifiesFiles();
    void checkSumsUpTheBytesOfEveryFile();
    void emptyCheckAndEmptyUpdateCompleteAtOnce();
    void discardDuringCheckSendsNoResult();
    void anyOrderOfCallsIsSafe_data();
    void anyOrderOfCallsIsSafe();
    void lockKeepsASecondUpdaterOut();
    void lockOfAKilledLauncherIsTakenOver();

    void unzipVerifiesWholeFiles_data();
    void unzipVerifiesWholeFiles();
    void versionFileIsUnpackedBesideItsPlace_data();
    void versionFileIsUnpackedBesideItsPlace();
    void patchAppliesDeltaAndReportsProgress();
    void failedPatchLeavesNothingBehind_data();
    void failedPatchLeavesNothingBehind();
    void patchToolOverItsBudgetIsStopped();
    void unverifiableFilesNeverReachTheGame_data();
    void unverifiableFilesNeverReachTheGame();
    void patchReplacesLinksInsteadOfWritingThrough();
    void patchToolDiesWithTheLauncher();
    void launcherKilledWhileStartingTheToolLeavesNoCopy();

    void updatePhaseOutcomes_data();
    void updatePhaseOutcomes();

private:
    FileUpdater::FileInfo Info(const QString& installedPath, const QByteArray& latest,
                               const QString& patchUrl = QString(),
                               const QByteArray& old = QByteArray()) const;

    // Holds the certificate files and the served site for the whole run.
    QTemporaryDir m_Dir;
    TestCertificate m_Certificate;
    // Serves m_sSite over HTTP and HTTPS for the tests that download.
    NginxServer m_Nginx;
    // Root folder of the served site.
    QString m_sSite;
};

void tst_FileUpdater::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    // Trace-level messages are collected so tests can count exact log lines with
    // LogCollector::Count.
    LogCollector::Install(QsLogging::TraceLevel);

    // A small site for the update phase: one zipped file.
    QString error;
    QVERIFY2(TestCertificate::Make(m_Dir.path(), QStringLiteral("site"),
                                   QStringLiteral("/O=Quillmark GmbH/CN=127.0.0.1"), m_Certificate, error),
             qPrintable(error));
    m_sSite = m_Dir.filePath(QStringLiteral("site"));
    QVERIFY(QDir().mkpath(m_sSite + QStringLiteral("/Data")));
    // The site serves Data/file.bin.zip holding 5000 bytes of Content with seed 's'; tests that
    // download list exactly that content and read the archive's size from disk as the compressed
    // size.
    QVERIFY(MakeZip(m_sSite + QStringLiteral("/Data/file.bin.zip"),
                    {{QStringLiteral("file.bin"), Content(5000, 's')}}));
    QVERIFY2(m_Nginx.Start(m_sSite, m_Certificate, error), qPrintable(error));
}

// Builds a listing for a file installed at installedPath. Both URLs end in ".zip"; the remote one
// points at port 9 on the loopback address, and the tests that download replace it with a served
// URL. The compressed size is half the size plus 100, so 5000 bytes give 2600. A patch size of 40
// is set only with a patch URL, and the old digest only for a non-null `old`, so the default
// argument leaves it empty.
FileUpdater::FileInfo tst_FileUpdater::Info(const QString& installedPath, const QByteArray& latest,
                                            const QString& patchUrl, const QByteArray& old) const
{
    FileUpdater::FileInfo info;
    info.m_sLocalFileUrl = installedPath + QStringLiteral(".zip");
    info.m_sRemoteFileUrl =
        QStringLiteral("http://127.0.0.1:9/x/") + Utils::GetFileName(installedPath) + QStringLiteral(".zip");
    info.m_iLatestFileSize = latest.size();
    info.m_iLatestCompressedFileSize = latest.size() / 2 + 100;
    info.m_sLatestMd5Hash = Md5(latest);
    info.m_sRemotePatchFileUrl = patchUrl;
    info.m_iPatchFileSize = patchUrl.isEmpty() ? 0 : 40;
    info.m_sOldMd5Hash = old.isNull() ? QString() : Md5(old);
    return info;
}

// ---------------------------------------------------------------- decisions

void tst_FileUpdater::parallelLimitShrinksWithTimeouts_data()
{
    QTest::addColumn<int>("timeouts");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("limit");
    // The limit drops by one per timeout: 50 falls to 47 after three and to 6 after 44.
    QTest::newRow("none") << 0 << 50 << 50;
    QTest::newRow("three") << 3 << 50 << 47;
    QTest::newRow("44") << 44 << 50 << 6;
    // 45 timeouts reach the floor of 5, and more timeouts keep it there.
    QTest::newRow("45 hits the floor") << 45 << 50 << 5;
    QTest::newRow("many") << 1000 << 50 << 5;
    // A maximum already below the floor is kept as it is, so 2 stays 2.
    QTest::newRow("maximum below the floor") << 10 << 2 << 2;
}

void tst_FileUpdater::parallelLimitShrinksWithTimeouts()
{
    QFETCH(int, timeouts);
    QFETCH(int, maximum);
    QFETCH(int, limit);
    QCOMPARE(FileUpdater::ParallelFileUpdateLimit(timeouts, maximum), limit);
}

void tst_FileUpdater::checkChunks_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("chunk");
    // The chunk is the file count divided by the thread count, rounded down (10 on 4 gives 2) but
    // never below 1; with a thread count of 0 all 7 files form one chunk.
    QTest::newRow("ten on four") << 10 << 4 << 2;
    QTest::newRow("fewer files than threads") << 3 << 8 << 1;
    QTest::newRow("no files") << 0 << 4 << 1;
    QTest::newRow("no thread count") << 7 << 0 << 7;
}

void tst_FileUpdater::checkChunks()
{
    QFETCH(int, files);
    QFETCH(int, threads);
    QFETCH(int, chunk);
    QCOMPARE(FileUpdater::CheckChunkSize(files, threads), chunk);
}

void tst_FileUpdater::downloadPath()
{
    // A short path is the download folder, then the relative path, then the URL's file name.
    QCOMPARE(FileUpdater::DownloadPath(QStringLiteral("/t/downloads"), QStringLiteral("a/b"),
                                       QStringLiteral("https://h/perfileupdate/v/a/b/c.bin.zip")),
             QStringLiteral("/t/downloads/a/b/c.bin.zip"));

    // Long paths get a random name that keeps the archive suffix.
    const QString folder = QStringLiteral("/t/") + QString(200, QLatin1Char('d'));
    // A 203-character folder and a 64-character name make the path long, so the name becomes 32
    // hexadecimal digits with the ".zip" suffix kept.
    const QString url = QStringLiteral("https://h/") + QString(60, QLatin1Char('n')) + QStringLiteral(".zip");
    const QString path = FileUpdater::DownloadPath(folder, QStringLiteral("rel"), url);
    QVERIFY(path.startsWith(folder + QStringLiteral("/rel/")));
    const QString name = Utils::GetFileName(path);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.zip$")).match(name).hasMatch(),
             qPrintable(name));
    // A second call gives another name, so the random name is not derived from the URL.
    QVERIFY(FileUpdater::DownloadPath(folder, QStringLiteral("rel"), url) != path);

    // A query or fragment would take the ".zip" off the name, and with it
    // the unzip step; such a download is named like a long one.
    for (const QString& odd :
         {QStringLiteral("https://h/a/c.bin?.zip"), QStringLiteral("https://h/a/c.bin#.zip")}) {
        // Both the query and the fragment form of the URL must get a random ".zip" name.
        const QString oddName =
            Utils::GetFileName(FileUpdater::DownloadPath(QStringLiteral("/t"), QStringLiteral("a"), odd));
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.zip$")).match(oddName).hasMatch(),
                 qPrintable(oddName));
    }
}

void tst_FileUpdater::patchToolCommandLine()
{
    // 2 GiB takes the large source window, while exactly 1 GiB still takes the small one.
    QCOMPARE(FileUpdater::SourceWindow(2LL * 1024 * 1024 * 1024), FileUpdater::LargeSourceWindow);
    QCOMPARE(FileUpdater::SourceWindow(1073741824), FileUpdater::SmallSourceWindow);
    // The window is passed to -B as decimal text; -s is followed by the installed file, then the
    // delta, then the output with ".newpatched" beside the installed file.
    QCOMPARE(
        FileUpdater::PatchToolArguments(268435456, QStringLiteral("/g/f"), QStringLiteral("/d/f.x"),
                                        QStringLiteral("/g/f.newpatched")),
        (QStringList{QStringLiteral("-v"), QStringLiteral("-d"), QStringLiteral("-D"), QStringLiteral("-f"),
                     QStringLiteral("-B"), QStringLiteral("268435456"), QStringLiteral("-s"),
                     QStringLiteral("/g/f"), QStringLiteral("/d/f.x"), QStringLiteral("/g/f.newpatched")}));
}

void tst_FileUpdater::patchProgressParser_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QList<qint64>>("steps");
    // Only the "total in ...: out N UNIT" part is read, and a MiB counts as 1,000,000 bytes, so
    // "out 2.00 MiB" gives 2000000.
    QTest::newRow("example") << QStringList{QStringLiteral("total in 1.50 MiB: out 2.00 MiB")}
                             << QList<qint64>{2000000};
    // The output size appears twice here, but only the total counts, once: 2.86 MiB gives 2860000,
    // and the "output 3000000 bytes" line adds nothing.
    QTest::newRow("what xdelta3 prints")
        << QStringList{QStringLiteral(
               "xdelta3: 0: in 53.0 B: out 2.86 MiB: total in 53.0 B: out 2.86 MiB: 11 ms\n"
               "xdelta3: finished in 11 ms; input 53 output 3000000 bytes\n")}
        << QList<qint64>{2860000};
    // Each step is the growth since the last total: 1000000, then 2500000 - 1000000 = 1500000,
    // nothing for the text without a total, then 1.00 GiB as 1000000000 - 2500000 = 997500000.
    QTest::newRow("steps across chunks")
        << QStringList{QStringLiteral("total in 10 KiB: out 1.00 MiB: 1 ms"),
                       QStringLiteral("total in 20 KiB: out 2.50 MiB: 2 ms"), QStringLiteral("nothing here"),
                       QStringLiteral("total in 30 KiB: out 1.00 GiB: 3 ms")}
        << QList<qint64>{1000000, 1500000, 997500000};
    // A size in B is taken as it stands.
    QTest::newRow("plain bytes") << QStringList{QStringLiteral("total in 5 B: out 700 B")}
                                 << QList<qint64>{700};
}

void tst_FileUpdater::patchProgressParser()
{
    QFETCH(QStringList, chunks);
    QFETCH(QList<qint64>, steps);
    FileUpdater::PatchProgressParser parser;
    QList<qint64> found;
    // Feed can return several steps for one chunk or none, so the lists are joined.
    for (const QString& chunk : chunks)
        found += parser.Feed(chunk);
    QCOMPARE(found, steps);
    qint64 total = 0;
    for (qint64 step : steps)
        total += step;
    // Total is the last output size seen, which equals the sum of all steps.
    QCOMPARE(parser.Total(), total);
}

void tst_FileUpdater::texts()
{
    QCOMPARE(FileUpdater::GetString(FileUpdater::ChecksumChanged), QStringLiteral("ChecksumChanged"));
    QCOMPARE(FileUpdater::GetString(FileUpdater::Same), QStringLiteral("Same"));
    // A value outside the enum gives an empty text, not a number.
    QCOMPARE(FileUpdater::GetString(static_cast<FileUpdater::FileUpdateReason>(7)), QString());

    FileUpdater::FileInfo info;
    info.m_sLocalFileUrl = QStringLiteral("/g/a%20b.bin.zip"); // a marker-like text must stay as it is
    info.m_sRelPath = QStringLiteral("a");
    info.m_sRemoteFileUrl = QStringLiteral("https://h/%1.zip");
    info.m_iLatestFileSize = 10;
    info.m_iLatestCompressedFileSize = 5;
    info.m_sLatestMd5Hash = QStringLiteral("new");
    info.m_sRemotePatchFileUrl = QStringLiteral("https://h/p.zip");
    info.m_iPatchFileSize = 99;
    info.m_sOldMd5Hash = QStringLiteral("old");
    info.eFileUpdateState = FileUpdateStatePatch;
    // Fields are joined as "name: value, " and the text ends in a blank; the patch size is not
    // part of it, the "%1" in the URL stays literal, and the state is printed as its number, 1 for
    // FileUpdateStatePatch.
    QCOMPARE(info.ToString(),
             QStringLiteral(
                 "m_sLocalFileUrl: /g/a%20b.bin.zip, m_sRelPath: a, m_sRemoteFileUrl: https://h/%1.zip, "
                 "m_iLatestFileSize: 10, m_iLatestCompressedFileSize: 5, m_sLatestMd5Hash: new, "
                 "m_sRemotePatchFileUrl: https://h/p.zip, m_sOldMd5Hash: old, eFileUpdateState: 1 "));
}

// ---------------------------------------------------------------- check

void tst_FileUpdater::classifiesFiles_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("installed"); // "missing", "latest", "old", "other" or "longer"
    QTest::addColumn<bool>("hasPatch");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("readsContent");

    // A missing file is downloaded whole. A quick check compares sizes only: a different size
    // means a whole download, while an equal size is trusted and a listed delta is still taken. A
    // full check hashes the file: the latest digest means up to date, the old digest with a delta
    // means a patch even when the size differs from the latest, and any other content means a
    // whole download. A different size with no delta is decided without reading.
    const int none = FileUpdateStateNone, patch = FileUpdateStatePatch, whole = FileUpdateStateFull;
    QTest::newRow("missing") << true << "missing" << true << whole << int(FileUpdater::NewFile) << false;
    QTest::newRow("quick: size differs")
        << false << "longer" << true << whole << int(FileUpdater::SizeChanged) << false;
    QTest::newRow("full: size differs, no delta")
        << true << "longer" << false << whole << int(FileUpdater::SizeChanged) << false;
    QTest::newRow("full: size differs, old version with delta")
        << true << "old" << true << patch << int(FileUpdater::ChecksumChanged) << true;
    QTest::newRow("full: intact") << true << "latest" << true << none << int(FileUpdater::Same) << true;
    QTest::newRow("full: same size, other content, delta")
        << true << "other" << true << whole << int(FileUpdater::ChecksumChanged) << true;
    QTest::newRow("full: same size, other content, no delta")
        << true << "other" << false << whole << int(FileUpdater::ChecksumChanged) << true;
    QTest::newRow("quick: same size, delta")
        << false << "other" << true << patch << int(FileUpdater::Same) << false;
    QTest::newRow("quick: same size, no delta")
        << false << "other" << false << none << int(FileUpdater::Same) << false;
}

void tst_FileUpdater::classifiesFiles()
{
    QFETCH(bool, full);
    QFETCH(QString, installed);
    QFETCH(bool, hasPatch);
    QFETCH(int, state);
    QFETCH(int, reason);
    QFETCH(bool, readsContent);

    // Large enough for several reports of the bytes hashed.
    const int size = 2500000;
    const QByteArray latest = Content(size, 'L');
    // For the "old" row the old version is 10000 bytes shorter than the latest, so the size
    // differs and only its digest can show that a patch fits.
    const QByteArray old =
        installed == QLatin1String("old") ? Content(size - 10000, 'O') : Content(size, 'O');
    QTemporaryDir game;
    const QString path = game.filePath(QStringLiteral("Data/file.bin"));
    QByteArray onDisk;
    if (installed == QLatin1String("latest"))
        onDisk = latest;
    else if (installed == QLatin1String("old") || installed == QLatin1String("other"))
        onDisk = installed == QLatin1String("other") ? Content(size, 'X') : old;
    else if (installed == QLatin1String("longer"))
        onDisk = latest + "tail";
    if (installed != QLatin1String("missing"))
        QVERIFY(TestUtils::WriteFile(path, onDisk));

    FileUpdater updater;
    updater.AddFile(
        Info(path, latest, hasPatch ? QStringLiteral("http://127.0.0.1:9/p.zip") : QString(), old));
    QSignalSpy progress(&updater, &FileUpdater::checkProgress);
    QSignalSpy done(&updater, &FileUpdater::checkComplete);
    // StartCheck returns at once with the check running; checkComplete marks its end.
    updater.StartCheck(full);
    QVERIFY(updater.IsCheckOrUpdateRunning());
    QVERIFY(done.wait(10000));
    QVERIFY(!updater.IsCheckOrUpdateRunning());

    const QList<FileUpdater::FileInfo> list = updater.GetUpdateList();
    // Only files that need work are listed, so an up-to-date file leaves the list empty.
    QCOMPARE(list.size(), state == FileUpdateStateNone ? 0 : 1);
    if (!list.isEmpty()) {
        QCOMPARE(int(list.first().eFileUpdateState), state);
        QCOMPARE(int(list.first().eFileUpdateReason), reason);
    }

    // Bytes of a file read are reported as they are hashed and closed with -1;
    // a file not read is reported once with its listed size (or not at all
    // when the delta is taken on trust).
    if (readsContent) {
        QVERIFY(progress.size() > 2);
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(-1));
        // The closing -1 makes the sum one short of the file size: 2500000 bytes hashed and -1
        // give 2499999.
        QCOMPARE(Sum(progress, 1) + 1, qint64(onDisk.size()));
        // The first report of a file being read names it and announces hashing.
        QVERIFY(progress.first().at(0).toString().endsWith(QStringLiteral(": Generating md5 ...")));
    } else if (state == FileUpdateStatePatch) {
        QCOMPARE(progress.size(), 0);
    } else {
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first().at(1).toLongLong(), qint64(latest.size()));
    }
    // The last report carries the verdict for the file.
    const QString verdict = progress.isEmpty() ? QString() : progress.last().at(0).toString();
    if (state == FileUpdateStateNone)
        QCOMPARE(verdict, QStringLiteral("file.bin up to date"));
    else if (!progress.isEmpty())
        QCOMPARE(verdict, QStringLiteral("file.bin needs update"));

    // Info is rebuilt only for its sizes: a latest size of 2500000 and a compressed size of
    // 2500000 / 2 + 100 = 1250100.
    const FileUpdater::FileInfo info = Info(path, latest, QStringLiteral("p"), old);
    const qint64 update = done.first().at(0).toLongLong();
    const qint64 download = done.first().at(1).toLongLong();
    // A whole file downloads its archive, and the update total adds the unpacked size: 1250100 +
    // 2500000 = 3750100.
    if (state == FileUpdateStateFull) {
        QCOMPARE(download, info.m_iLatestCompressedFileSize);
        QCOMPARE(update, info.m_iLatestCompressedFileSize + info.m_iLatestFileSize);
    } else if (state == FileUpdateStatePatch) {
        QCOMPARE(download, qint64(40));
        QCOMPARE(update, qint64(40 + 20) + info.m_iLatestFileSize);
    } else {
        QCOMPARE(update, qint64(0));
        QCOMPARE(download, qint64(0));
    }
}

void tst_FileUpdater::checkSumsUpTheBytesOfEveryFile()
{
    // More files than threads, so that several jobs add to the totals.
    QTemporaryDir game;
    FileUpdater updater;
    qint64 expectedUpdate = 0, expectedDownload = 0, bytesOnDisk = 0;
    int expectedFiles = 0;
    // 23 files over three folders: i % 4 == 0 is missing, 1 is intact, 2 and 3 have the right size
    // but other content, so 6 are missing, 6 intact and 11 changed.
    for (int i = 0; i < 23; ++i) {
        const QByteArray latest = Content(1000 + i * 3000, char('a' + i));
        const QString path = game.filePath(QStringLiteral("d%1/f%2.bin").arg(i % 3).arg(i));
        const FileUpdater::FileInfo info = Info(path, latest);
        updater.AddFile(info);
        if (i % 4 == 0)
            continue; // missing
        // Content with seed 'z' has the listed size, so a full check must hash it to find the
        // change.
        const QByteArray onDisk = i % 4 == 1 ? latest : Content(latest.size(), 'z');
        QVERIFY(TestUtils::WriteFile(path, onDisk));
        bytesOnDisk += onDisk.size();
        if (i % 4 == 1)
            continue; // intact
        expectedUpdate += info.m_iLatestCompressedFileSize + info.m_iLatestFileSize;
        expectedDownload += info.m_iLatestCompressedFileSize;
        ++expectedFiles;
    }
    // The missing files are added to the totals here; Info derives the sizes from the length
    // alone, so seed 'q' gives the same numbers as the listed content.
    for (int i = 0; i < 23; i += 4) {
        const FileUpdater::FileInfo info = Info(QString(), Content(1000 + i * 3000, 'q'));
        expectedUpdate += info.m_iLatestCompressedFileSize + info.m_iLatestFileSize;
        expectedDownload += info.m_iLatestCompressedFileSize;
        ++expectedFiles;
    }

    QSignalSpy progress(&updater, &FileUpdater::checkProgress);
    QSignalSpy done(&updater, &FileUpdater::checkComplete);
    updater.StartCheck(true);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().at(0).toLongLong(), expectedUpdate);
    QCOMPARE(done.first().at(1).toLongLong(), expectedDownload);
    QCOMPARE(updater.GetUpdateList().size(), expectedFiles);

    // A missing file is reported once with its listed size and a read file with the bytes hashed,
    // so the positive reports sum to the bytes on disk plus the missing sizes, 6 * 1000 + 3000 *
    // (0 + 4 + 8 + 12 + 16 + 20) = 186000; the -1 closers are left out.
    qint64 missingBytes = 0;
    for (int i = 0; i < 23; i += 4)
        missingBytes += 1000 + i * 3000;
    qint64 reported = 0;
    for (const QList<QVariant>& call : progress) {
        if (call.at(1).toLongLong() > 0)
            reported += call.at(1).toLongLong();
    }
    QCOMPARE(reported, bytesOnDisk + missingBytes);
}

void tst_FileUpdater::emptyCheckAndEmptyUpdateCompleteAtOnce()
{
    FileUpdater updater;
    QSignalSpy checked(&updater, &FileUpdater::checkComplete);
    updater.StartCheck(true);
    QVERIFY(checked.wait(5000));
    QCOMPARE(checked.first(), (QList<QVariant>{qint64(0), qint64(0)}));

    QSignalSpy complete(&updater, &FileUpdater::complete);
    updater.StartUpdate();
    QCOMPARE(complete.size(), 1); // before StartUpdate returned
    // An update with an empty list is over by the time StartUpdate returns.
    QVERIFY(!updater.IsUpdateRunning());
}

void tst_FileUpdater::discardDuringCheckSendsNoResult()
{
    QTemporaryDir game;
    FileUpdater updater;
    // Sixteen 4 MiB files keep the check busy long enough to discard it after its first progress
    // report.
    const QByteArray big = Content(4 * 1024 * 1024, 'b');
    for (int i = 0; i < 16; ++i) {
        const QString path = game.filePath(QStringLiteral("f%1.bin").arg(i));
        QVERIFY(TestUtils::WriteFile(path, big));
        updater.AddFile(Info(path, big));
    }
    QSignalSpy done(&updater, &FileUpdater::checkComplete);
    QSignalSpy progress(&updater, &FileUpdater::checkProgress);
    updater.StartCheck(true);
    QVERIFY(progress.wait(5000));
    // Discard stops the check and empties the update list at once, without waiting for the jobs.
    updater.Discard();
    QVERIFY(!updater.IsCheckOrUpdateRunning());
    QVERIFY(updater.GetUpdateList().isEmpty());
    QCoreApplication::processEvents(); // deliver anything still queued
    QCOMPARE(done.size(), 0);

    // The same updater serves the next check.
    const QString path = game.filePath(QStringLiteral("f0.bin"));
    // The file is added again, as the call-order test does after each Discard.
    updater.AddFile(Info(path, big));
    updater.StartCheck(true);
    QVERIFY(done.wait(5000));
    QCOMPARE(done.size(), 1);
}

// ---------------------------------------------------------------- update steps

void tst_FileUpdater::unzipVerifiesWholeFiles_data()
{
    QTest::addColumn<QString>("archive"); // "right", "wrong", "bigger", "two files", "larger than listed"
    QTest::addColumn<QString>("error");   // start of the error text, empty on success

    // A wrong archive of the same size fails on the checksum, one that inflates to twice the
    // listed size fails while unpacking, and two entries fail with a text that names the zip.
    QTest::newRow("right content") << "right" << QString();
    QTest::newRow("other content, same size") << "wrong"
                                              << "checksum mismatch for unzipped file ";
    QTest::newRow("inflates past the listed size") << "bigger"
                                                   << "file data.bin in zip is larger than";
    QTest::newRow("more than one file") << "two files"
                                        << "zip file ";
}

void tst_FileUpdater::unzipVerifiesWholeFiles()
{
    QFETCH(QString, archive);
    QFETCH(QString, error);

    const QByteArray latest = Content(300000, 'r');
    QMap<QString, QByteArray> files;
    if (archive == QLatin1String("right"))
        files.insert(QStringLiteral("data.bin"), latest);
    else if (archive == QLatin1String("wrong"))
        files.insert(QStringLiteral("data.bin"), Content(300000, 'w'));
    else if (archive == QLatin1String("bigger"))
        files.insert(QStringLiteral("data.bin"), latest + latest);
    else
        files = {{QStringLiteral("data.bin"), latest}, {QStringLiteral("extra.bin"), latest}};

    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("data.bin.zip"));
    QVERIFY(MakeZip(zip, files));
    const QString target = dir.filePath(QStringLiteral("game/data.bin"));
    // An older file stands at the target to show that a failure leaves it in place.
    QVERIFY(TestUtils::WriteFile(target, "the old version"));

    FileUpdater updater;
    QSignalSpy extracted(&updater, &FileUpdater::extractProgress);
    QString text;
    // UnzipFile is given the digest and size the single entry must have.
    const bool ok = updater.UnzipFile(zip, target, text, Md5(latest), latest.size());
    QCOMPARE(ok, error.isEmpty());
    if (ok) {
        QCOMPARE(TestUtils::ReadFile(target), latest);
        // QTRY keeps processing events until the summed extract reports reach the 300000 bytes
        // unpacked.
        QTRY_COMPARE(Sum(extracted), qint64(latest.size()));
    } else {
        QVERIFY2(text.startsWith(error), qPrintable(text));
        // Wrong content never stays where the game would load it; the old
        // file may, as it is replaced only by a verified one.
        QVERIFY(!QFile::exists(target) || TestUtils::ReadFile(target) == QByteArray("the old version"));
        // The second entry of a two-file archive is never unpacked next to the target.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("game/extra.bin"))));
    }
}

void tst_FileUpdater::versionFileIsUnpackedBesideItsPlace_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("written");
    // A version.txt directly in a bundle's Contents or Contents/Resources folder is unpacked to a
    // ".temp" name beside its place.
    QTest::newRow("bundle resources") << "Tessary-Online.app/Contents/Resources/version.txt"
                                      << "Tessary-Online.app/Contents/Resources/version.txt.temp";
    QTest::newRow("bundle contents") << "Tessary-Online.app/Contents/version.txt"
                                     << "Tessary-Online.app/Contents/version.txt.temp";
    // Only the bundle's version file waits for the driver; a game data file
    // of the same name goes straight into place.
    QTest::newRow("data file of the same name") << "Tessary-Online.app/Contents/Resources/Data/version.txt"
                                                << "Tessary-Online.app/Contents/Resources/Data/version.txt";
    // A ".zip" in the folder above belongs to the folder's name.
    QTest::newRow("folder named like an archive") << "game.zip.d/a.zip.bin"
                                                  << "game.zip.d/a.zip.bin";
}

void tst_FileUpdater::versionFileIsUnpackedBesideItsPlace()
{
    QFETCH(QString, installed);
    QFETCH(QString, written);

    QTemporaryDir dir;
    const QByteArray content = "tessaryonline-macosx-full-1.0.0.2";
    const QString name = Utils::GetFileName(installed);
    const QString download = dir.filePath(QStringLiteral("downloads/") + name + QStringLiteral(".zip"));
    QVERIFY(QDir().mkpath(Utils::GetDirectoryName(download)));
    QVERIFY(MakeZip(download, {{name, content}}));
    const QString game = dir.filePath(QStringLiteral("game"));
    // The local path is the installed path plus ".zip", the form a listing carries.
    const QString local = game + QLatin1Char('/') + installed + QStringLiteral(".zip");

    FileUpdater updater;
    QSignalSpy complete(&updater, &FileUpdater::internalPatchFileComplete);
    // false marks the download as a whole file, not a delta; an empty returned text means success.
    QCOMPARE(updater.UpdateFile(Md5(content), download, local, false, content.size()), QString());
    QCOMPARE(TestUtils::ReadFile(game + QLatin1Char('/') + written), content);
    // The download archive is removed once its content is in place.
    QVERIFY(!QFile::exists(download));
    // A whole file also ends with internalPatchFileComplete, carrying the download's path.
    QTRY_COMPARE(complete.size(), 1);
    QCOMPARE(complete.first().at(0).toString(), download);
}

void tst_FileUpdater::patchAppliesDeltaAndReportsProgress()
{
    QTemporaryDir dir;
    QByteArray oldContent = Content(3000000, 'o');
    QByteArray newContent = oldContent;
    // The new content keeps the old 3000000 bytes with 5 changed at offset 1000 and 5000 appended,
    // so the delta stays small.
    newContent.replace(1000, 5, "EDIT!");
    newContent.append(Content(5000, 'n'));
    const QString target = dir.filePath(QStringLiteral("game/Data/file.bin"));
    QVERIFY(TestUtils::WriteFile(target, oldContent));
    QVERIFY(TestUtils::WriteFile(dir.filePath(QStringLiteral("new.bin")), newContent));
    const QString work = dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(MakeDelta(target, dir.filePath(QStringLiteral("new.bin")),
                      work + QStringLiteral("/file.bin.xdelta3")));
    // The zipped delta lies under a downloads folder that mirrors Data/, where a real download
    // would be.
    const QString download = dir.filePath(QStringLiteral("downloads/Data/file.bin.xdelta3.zip"));
    QVERIFY(QDir().mkpath(Utils::GetDirectoryName(download)));
    QVERIFY(MakeZip(download, {{QStringLiteral("file.bin.xdelta3"),
                                TestUtils::ReadFile(work + QStringLiteral("/file.bin.xdelta3"))}}));

    // The tool beside the executable, as in the launcher.
    FileUpdater updater;
    QCOMPARE(updater.PatchToolPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/xdelta3"));
    QSignalSpy patched(&updater, &FileUpdater::patchProgress);
    QSignalSpy complete(&updater, &FileUpdater::internalPatchFileComplete);
    LogCollector::Clear();
    // true marks the download as a delta; the target's ".zip" path names the installed file it
    // applies to.
    QCOMPARE(updater.UpdateFile(Md5(newContent), download, target + QStringLiteral(".zip"), true), QString());

    QCOMPARE(TestUtils::ReadFile(target), newContent);
    // The tool's output, the archive and the unpacked delta are all gone after success.
    QVERIFY(!QFile::exists(target + QStringLiteral(".newpatched")));
    QVERIFY(!QFile::exists(download));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("downloads/Data/file.bin.xdelta3"))));
    QTRY_COMPARE(complete.size(), 1);
    // xdelta3 reports its output in MiB with 3 digits, which are counted as
    // millions of bytes: about 5 % below the true size.
    QTRY_VERIFY(patched.size() > 0);
    // 3005000 bytes are about 2.866 MiB; shown as, e.g., "2.87 MiB" and read as 2870000, that
    // gives a ratio near 0.955.
    const double ratio = double(Sum(patched)) / newContent.size();
    QVERIFY2(ratio > 0.93 && ratio < 0.97, qPrintable(QString::number(ratio)));
    // The tool's command line is logged once, with the flags PatchToolArguments builds.
    QCOMPARE(LogCollector::Count(QStringLiteral(" -v -d -D -f -B ")), 1);
    // The message is matched exactly, including its spelling, its quotes and the blank after it.
    QCOMPARE(LogCollector::Count(QStringLiteral("\"FileUpdater::PatchFile: Succesful patched file ") +
                                 target + QStringLiteral(" -> ") + target + QStringLiteral(".newpatched\" ")),
             1);
}

void tst_FileUpdater::failedPatchLeavesNothingBehind_data()
{
    QTest::addColumn<QString>("mode");  // how the tool behaves
    QTest::addColumn<QString>("error"); // start of the error text
    // Through STANDIN_MODE the tool writes wrong output, fails, or writes nothing; the other rows
    // fail without a usable tool or delta.
    QTest::newRow("wrong result") << "garbage"
                                  << "patchfile: checksum mismatch for new file ";
    QTest::newRow("tool fails") << "fail"
                                << "error during decoding of patch file ";
    QTest::newRow("no output") << "nooutput"
                               << "target file ";
    QTest::newRow("tool missing") << "missing"
                                  << "error during decoding of patch file ";
    // Text starting with "PK" is still no readable archive.
    QTest::newRow("delta archive damaged") << "badzip"
                                           << "could not open zip file ";
    // A delta can never need more than the new file and its instructions: one
    // that unpacks past that bound is refused before a byte is written.
    QTest::newRow("delta archive past its bound") << "oversized"
                                                  << "zip file ";
}

void tst_FileUpdater::failedPatchLeavesNothingBehind()
{
    QFETCH(QString, mode);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("game/file.bin"));
    QVERIFY(TestUtils::WriteFile(target, "old content"));
    const QString download = dir.filePath(QStringLiteral("downloads/file.bin.xdelta3.zip"));
    QVERIFY(QDir().mkpath(Utils::GetDirectoryName(download)));
    const QByteArray newContent("new content");
    // The oversized delta is one byte more than DeltaSizeLimit allows for the 11 bytes of new
    // content; the other modes zip a five-byte delta.
    if (mode == QLatin1String("badzip"))
        QVERIFY(TestUtils::WriteFile(download, "PK not really"));
    else if (mode == QLatin1String("oversized"))
        QVERIFY(
            MakeZip(download, {{QStringLiteral("file.bin.xdelta3"),
                                QByteArray(int(FileUpdater::DeltaSizeLimit(newContent.size())) + 1, 'd')}}));
    else
        QVERIFY(MakeZip(download, {{QStringLiteral("file.bin.xdelta3"), "delta"}}));

    FileUpdater updater;
    // In the "missing" mode the tool path names a file that does not exist.
    updater.SetPatchToolPath(mode == QLatin1String("missing") ? dir.filePath(QStringLiteral("no-such-tool"))
                                                              : QStringLiteral(XDELTA3_STANDIN));
    // The tool reads STANDIN_MODE from the environment it inherits; it is unset right after, so
    // later tests see none.
    qputenv("STANDIN_MODE", mode.toLatin1());
    QSignalSpy failed(&updater, &FileUpdater::internalPatchFileFailed);
    QSignalSpy complete(&updater, &FileUpdater::internalPatchFileComplete);
    LogCollector::Clear();
    // The size of the new content is passed as the listed size, which bounds the delta.
    const QString text = updater.UpdateFile(Md5(newContent), download, target + QStringLiteral(".zip"), true,
                                            newContent.size());
    qunsetenv("STANDIN_MODE");

    QVERIFY2(text.startsWith(error), qPrintable(text));
    // Failure is signalled once, with the download path and the same text UpdateFile returned, and
    // success never is.
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), download);
    QCOMPARE(failed.first().at(1).toString(), text);
    QCOMPARE(complete.size(), 0);
    // The installed file is untouched; no output, archive or delta is left.
    QCOMPARE(TestUtils::ReadFile(target), QByteArray("old content"));
    QVERIFY(!QFile::exists(target + QStringLiteral(".newpatched")));
    QVERIFY(!QFile::exists(download));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("downloads/file.bin.xdelta3"))));
    // Each message is one quoted text followed by a blank.
    QCOMPARE(LogCollector::Count(QLatin1Char('"') + download + QStringLiteral(" : UpdateFile FAILED\" ")), 1);
}

void tst_FileUpdater::patchToolOverItsBudgetIsStopped()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("file.bin"));
    QVERIFY(TestUtils::WriteFile(target, "old"));
    QVERIFY(TestUtils::WriteFile(dir.filePath(QStringLiteral("file.x")), "delta"));

    FileUpdater updater;
    updater.SetPatchToolPath(QStringLiteral(XDELTA3_STANDIN));
    // A 300 ms budget against a tool that never ends; the call must fail in well under the 10 s
    // checked below.
    updater.SetPatchToolTimeBudget(300);
    qputenv("STANDIN_MODE", "hang");
    QString text;
    QElapsedTimer clock;
    clock.start();
    // PatchFile is called directly with an unzipped delta, skipping the archive step.
    QVERIFY(!updater.PatchFile(Md5("new"), dir.filePath(QStringLiteral("file.x")), target, text));
    qunsetenv("STANDIN_MODE");
    QVERIFY2(text.startsWith(QStringLiteral("error waiting for xdelta tool ")), qPrintable(text));
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(TestUtils::ReadFile(target), QByteArray("old"));
}

// ---------------------------------------------------------------- call orders

void tst_FileUpdater::anyOrderOfCallsIsSafe_data()
{
    // Calls, space-separated: "check", "checked" (check and wait for its
    // result), "update", "abort", "discard" (and add the files again).
    QTest::addColumn<QString>("calls");
    // The signals the calls lead to.
    QTest::addColumn<int>("checks");
    QTest::addColumn<int>("completes");
    QTest::addColumn<int>("errors");

    // Aborting while the check runs leaves no result.
    QTest::newRow("abort during check") << "check abort" << 0 << 0 << 0;
    QTest::newRow("check again after abort") << "check abort check" << 1 << 0 << 0;
    QTest::newRow("abort and discard during check") << "check abort discard" << 0 << 0 << 0;
    // A second check while one runs yields a single result.
    QTest::newRow("check during check") << "check check" << 1 << 0 << 0;
    // A check cut short leaves a partial list, which must not be installed.
    QTest::newRow("update after aborted check") << "check abort update" << 0 << 0 << 1;
    // An update while the check still runs fails like one after an abort, as its list is not
    // complete.
    QTest::newRow("update during check") << "check update" << 0 << 0 << 1;
    // After a discard the list is empty, so the update completes at once.
    QTest::newRow("update after discarded check") << "check discard update" << 0 << 1 << 0;
    QTest::newRow("abort during update") << "checked update abort" << 1 << 0 << 0;
    QTest::newRow("discard during update") << "checked update discard" << 1 << 0 << 0;
    // A second update while one runs adds no second completion.
    QTest::newRow("update during update") << "checked update update" << 1 << 1 << 0;
    QTest::newRow("update again after abort") << "checked update abort update" << 1 << 1 << 0;
    // A check during an update stops the update without completing it and reports its own result.
    QTest::newRow("check during update") << "checked update check" << 2 << 0 << 0;
    // Calls with nothing running do no harm; the update of an empty list completes at once.
    QTest::newRow("nothing started") << "abort discard update" << 0 << 1 << 0;
}

void tst_FileUpdater::anyOrderOfCallsIsSafe()
{
    QFETCH(QString, calls);
    QFETCH(int, checks);
    QFETCH(int, completes);
    QFETCH(int, errors);

    // One pool thread: check jobs wait in the queue, where an abort cancels
    // them before they ever ran.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // A single pool thread lets an abort catch check jobs still queued.
    pool->setMaxThreadCount(1);
    // The guard restores the thread count even when a check fails and the test returns early.
    auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });

    QTemporaryDir dir;
    const QString game = dir.filePath(QStringLiteral("game"));
    // Twelve intact 2 MiB files keep the one pool thread busy; a thirteenth file is missing and is
    // the only one an update downloads from the local site.
    const QByteArray big = Content(2 * 1024 * 1024, 'b');
    QList<FileUpdater::FileInfo> files;
    for (int i = 0; i < 12; ++i) {
        const QString path = game + QStringLiteral("/f%1.bin").arg(i);
        QVERIFY(TestUtils::WriteFile(path, big));
        files.append(Info(path, big));
    }
    const QByteArray content = Content(5000, 's');
    const QString target = game + QStringLiteral("/Data/file.bin");
    FileUpdater::FileInfo missing = Info(target, content);
    // With the served URL and the archive's size on disk, this listing matches what the site
    // serves.
    missing.m_sRelPath = QStringLiteral("Data");
    missing.m_sRemoteFileUrl = m_Nginx.HttpUrl(QStringLiteral("Data/file.bin.zip")).toString();
    missing.m_iLatestCompressedFileSize = QFileInfo(m_sSite + QStringLiteral("/Data/file.bin.zip")).size();
    files.append(missing);

    NetworkManager network;
    network.Setup(2, 1);
    QByteArray ticket;
    FileUpdater updater;
    updater.Setup(&network, ticket, dir.filePath(QStringLiteral("downloads")), QStringList(),
                  m_Nginx.HttpUrl(QStringLiteral("/")).toString());
    // Used after each Discard, which drops the added files.
    auto addFiles = [&updater, &files] {
        for (const FileUpdater::FileInfo& file : qAsConst(files))
            updater.AddFile(file);
    };
    addFiles();
    QSignalSpy checked(&updater, &FileUpdater::checkComplete);
    QSignalSpy complete(&updater, &FileUpdater::complete);
    QSignalSpy failed(&updater, &FileUpdater::error);

    // Calls run one after another on this thread; only "checked" waits for a result.
    for (const QString& call : calls.split(QLatin1Char(' '))) {
        if (call == QLatin1String("check")) {
            updater.StartCheck(true);
        } else if (call == QLatin1String("checked")) {
            const int before = checked.size();
            updater.StartCheck(true);
            // Waits for one more result than before, up to 30 s.
            QTRY_COMPARE_WITH_TIMEOUT(checked.size(), before + 1, 30000);
        } else if (call == QLatin1String("update")) {
            updater.StartUpdate();
        } else if (call == QLatin1String("abort")) {
            updater.AbortUpdate();
        } else if (call == QLatin1String("discard")) {
            updater.Discard();
            addFiles();
        }
    }
    // After the calls every expected signal must have come, and no more.
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), checks, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), completes, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), errors, 30000);
    // The error of a cut-short check names the incomplete check.
    if (errors > 0)
        QCOMPARE(failed.last().at(0).toString(), QStringLiteral("The file check did not complete."));

    // The updater still serves a whole run afterwards, and nothing of the
    // earlier calls turns up in it.
    QFile::remove(target);
    // With the file removed, this check has exactly one file to fetch.
    updater.StartCheck(true);
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), checks + 1, 30000);
    const qint64 zipSize = missing.m_iLatestCompressedFileSize;
    // The update total is the archive plus its 5000 unpacked bytes; the download total is the
    // archive alone.
    QCOMPARE(checked.last(), (QList<QVariant>{zipSize + content.size(), zipSize}));
    updater.StartUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), completes + 1, 30000);
    QCOMPARE(TestUtils::ReadFile(target), content);
    // A Discard after completion must not bring late signals; the counts are checked after
    // processing events.
    updater.Discard();
    QCoreApplication::processEvents();
    QCOMPARE(checked.size(), checks + 1);
    QCOMPARE(complete.size(), completes + 1);
    QCOMPARE(failed.size(), errors);
}

// ---------------------------------------------------------------- lock

void tst_FileUpdater::lockKeepsASecondUpdaterOut()
{
    QTemporaryDir dir;
    const QString game = dir.filePath(QStringLiteral("game"));
    const QByteArray content = Content(5000, 's');
    const QString target = game + QStringLiteral("/Data/file.bin");
    FileUpdater::FileInfo info = Info(target, content);
    info.m_sRelPath = QStringLiteral("Data");
    info.m_sRemoteFileUrl = m_Nginx.HttpUrl(QStringLiteral("Data/file.bin.zip")).toString();
    info.m_iLatestCompressedFileSize = QFileInfo(m_sSite + QStringLiteral("/Data/file.bin.zip")).size();

    NetworkManager network;
    network.Setup(2, 1);
    QByteArray ticket;
    FileUpdater first;
    FileUpdater second;
    // Separate download folders keep the two updaters' downloads apart, while the shared game
    // folder gives them one lock.
    for (FileUpdater* updater : {&first, &second}) {
        updater->Setup(&network, ticket, dir.filePath(QStringLiteral("downloads%1").arg(updater == &first)),
                       QStringList(), m_Nginx.HttpUrl(QStringLiteral("/")).toString());
        updater->SetGameFolder(game);
        updater->AddFile(info);
    }
    QSignalSpy firstChecked(&first, &FileUpdater::checkComplete);
    QSignalSpy firstComplete(&first, &FileUpdater::complete);
    QSignalSpy firstFailed(&first, &FileUpdater::error);
    QSignalSpy secondChecked(&second, &FileUpdater::checkComplete);
    QSignalSpy secondFailed(&second, &FileUpdater::error);
    const QString lock = FileUpdater::LockFilePath(game);
    // The lock is a hidden file beside the game folder, named after it, not inside it.
    QCOMPARE(lock, dir.filePath(QStringLiteral(".game.tessary-update.lock")));

    // Held from the check on, while there is something to update.
    first.StartCheck(true);
    // The file is missing, so the first check finds work and keeps the lock.
    QVERIFY(firstChecked.wait(10000));
    QVERIFY(QFile::exists(lock));
    // The second updater fails with the busy text instead of checking.
    second.StartCheck(true);
    QVERIFY(secondFailed.wait(5000));
    QCOMPARE(secondFailed.last().at(0).toString(), FileUpdater::GameFolderBusyText());
    QVERIFY(!second.IsCheckOrUpdateRunning());
    // Released when the update completes; a check that finds nothing to do
    // lets go at once.
    first.StartUpdate();
    QVERIFY(firstComplete.wait(10000));
    QVERIFY(!QFile::exists(lock));
    // The second check finds the file the first one installed, so it reports nothing to do and
    // holds no lock afterwards.
    second.StartCheck(true);
    QVERIFY(secondChecked.wait(10000));
    QCOMPARE(secondChecked.last(), (QList<QVariant>{qint64(0), qint64(0)}));
    QVERIFY(!QFile::exists(lock));

    // Released on abort and on discard.
    QVERIFY(QFile::remove(target));
    // The installed file is removed again, so each later check finds work and keeps the lock.
    first.StartCheck(true);
    QVERIFY(firstChecked.wait(10000));
    first.AbortUpdate();
    // After the first updater's abort the lock is free; the second check takes it and keeps it.
    second.StartCheck(true);
    QVERIFY(secondChecked.wait(10000));
    QVERIFY(QFile::exists(lock));
    // Now the first updater is the one kept out.
    first.StartCheck(true);
    QVERIFY(firstFailed.wait(5000));
    QCOMPARE(firstFailed.last().at(0).toString(), FileUpdater::GameFolderBusyText());
    // Discard lets go of the lock the second updater held.
    second.Discard();
    QVERIFY(!QFile::exists(lock));
    first.StartCheck(true);
    QVERIFY(firstChecked.wait(10000));
    // Each updater failed exactly once, at its busy check.
    QCOMPARE(secondFailed.size(), 1);
    QCOMPARE(firstFailed.size(), 1);
}

void tst_FileUpdater::lockOfAKilledLauncherIsTakenOver()
{
    QTemporaryDir dir;
    const QString game = dir.filePath(QStringLiteral("game"));
    const QByteArray content = Content(1000, 'k');
    QVERIFY(TestUtils::WriteFile(game + QStringLiteral("/file.bin"), content));
    FileUpdater updater;
    updater.SetGameFolder(game);
    updater.AddFile(Info(game + QStringLiteral("/file.bin"), content));
    QSignalSpy checked(&updater, &FileUpdater::checkComplete);
    QSignalSpy failed(&updater, &FileUpdater::error);

    QProcess other;
    // The child holds a QLockFile at the game's lock path until it is killed.
    other.start(QStringLiteral(FILEUPDATER_CHILD), {QStringLiteral("lock"), FileUpdater::LockFilePath(game)});
    QVERIFY(other.waitForStarted());
    auto stop = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished(5000);
    });
    QByteArray said;
    // Output is gathered until "locked" arrives or the child stops; a child that stopped fails the
    // next check.
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += other.readAll()).contains("locked") || other.state() != QProcess::Running, 10000);
    // The child must still be running to hold the lock.
    QCOMPARE(other.state(), QProcess::Running);

    updater.StartCheck(true);
    // A lock held by a running process keeps this updater out.
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.first().at(0).toString(), FileUpdater::GameFolderBusyText());
    QCOMPARE(checked.size(), 0);

    // Killed, the other launcher leaves its lock file behind.
    ::kill(static_cast<pid_t>(other.processId()), SIGKILL);
    // The child dies without a chance to remove its lock file.
    QVERIFY(other.waitForFinished(5000));
    // The lock file is still there, yet the check below succeeds, as its owner no longer runs.
    QVERIFY(QFile::exists(FileUpdater::LockFilePath(game)));
    updater.StartCheck(true);
    QVERIFY(checked.wait(10000));
    QCOMPARE(failed.size(), 1);
}

// ---------------------------------------------------------------- verification and links

void tst_FileUpdater::unverifiableFilesNeverReachTheGame_data()
{
    QTest::addColumn<QString>("download"); // "plain": not an archive; "zip": an archive
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<int>("listedSizeOff"); // added to the listed size
    QTest::addColumn<bool>("listedMd5");    // false: the table gives no digest
    QTest::addColumn<QString>("error");     // start of the error text, empty on success

    const QByteArray latest = Content(70000, 'v');
    QTest::newRow("plain file, right content") << "plain" << latest << 0 << true << QString();
    // Other content of the listed size fails on the digest.
    QTest::newRow("plain file, other content")
        << "plain" << Content(70000, 'w') << 0 << true << "checksum mismatch for copied file ";
    // An offset of -1 lists 69999 bytes, so the 70000 served bytes fail on the digest.
    QTest::newRow("plain file, larger than listed")
        << "plain" << latest << -1 << true << "checksum mismatch for copied file ";
    // An offset of 10 lists 70010 bytes, more than the 70000 the archive unpacks to.
    QTest::newRow("archive shorter than listed")
        << "zip" << latest << 10 << true << "size mismatch for unzipped file ";
    // Without a listed digest nothing can be verified, so both downloads are refused.
    QTest::newRow("no digest, archive of two files")
        << "zip2" << latest << 0 << false << "FileUpdater::UnzipFile: no valid MD5 for ";
    QTest::newRow("no digest, plain file")
        << "plain" << latest << 0 << false << "FileUpdater::UnzipFile: no valid MD5 for ";
}

void tst_FileUpdater::unverifiableFilesNeverReachTheGame()
{
    QFETCH(QString, download);
    QFETCH(QByteArray, served);
    QFETCH(int, listedSizeOff);
    QFETCH(bool, listedMd5);
    QFETCH(QString, error);

    const QByteArray latest = Content(70000, 'v');
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("game/data.bin"));
    QVERIFY(TestUtils::WriteFile(target, "the old version"));
    // "plain" writes the served bytes as they are; otherwise the same bytes are zipped under a
    // ".zip" name.
    QString path = dir.filePath(QStringLiteral("downloads/data.bin"));
    if (download == QLatin1String("plain")) {
        QVERIFY(TestUtils::WriteFile(path, served));
    } else {
        path += QStringLiteral(".zip");
        QMap<QString, QByteArray> entries{{QStringLiteral("data.bin"), served}};
        if (download == QLatin1String("zip2"))
            entries.insert(QStringLiteral("other.bin"), served);
        QVERIFY(QDir().mkpath(Utils::GetDirectoryName(path)));
        QVERIFY(MakeZip(path, entries));
    }

    FileUpdater updater;
    QSignalSpy failed(&updater, &FileUpdater::internalUnzipFileFailed);
    // An empty digest stands for a table that lists none.
    const QString text =
        updater.UpdateFile(listedMd5 ? Md5(latest) : QString(), path, target + QStringLiteral(".zip"), false,
                           latest.size() + listedSizeOff);
    if (error.isEmpty()) {
        QCOMPARE(text, QString());
        QCOMPARE(TestUtils::ReadFile(target), latest);
        return;
    }
    QVERIFY2(text.startsWith(error), qPrintable(text));
    // Each refusal is signalled once.
    QCOMPARE(failed.size(), 1);
    // The game holds the old file or none; never the download's content,
    // nor anything else the archive held.
    QVERIFY(!QFile::exists(target) || TestUtils::ReadFile(target) == QByteArray("the old version"));
    QStringList inGame;
    // Listing the whole game folder shows that no second entry and no partial file were left
    // there.
    Utils::GetFilesList(QDir(dir.filePath(QStringLiteral("game"))), inGame);
    QVERIFY2(inGame.isEmpty() || inGame == QStringList{QStringLiteral("data.bin")},
             qPrintable(inGame.join(QLatin1Char(' '))));
}

void tst_FileUpdater::patchReplacesLinksInsteadOfWritingThrough()
{
    QTemporaryDir dir;
    const QByteArray oldContent = Content(200000, 'o');
    QByteArray newContent = oldContent;
    newContent.replace(500, 4, "EDIT");
    // The installed file is a link to a file outside the game; a stale link
    // stands where the tool writes its output.
    const QString outside = dir.filePath(QStringLiteral("outside.bin"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.bin"));
    QVERIFY(TestUtils::WriteFile(outside, oldContent));
    QVERIFY(TestUtils::WriteFile(elsewhere, "not the game's"));
    const QString target = dir.filePath(QStringLiteral("game/file.bin"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("game"))));
    // The installed file is a link to a file outside the game.
    QVERIFY(QFile::link(outside, target));
    // A stale link stands where the tool writes its output.
    QVERIFY(QFile::link(elsewhere, target + QStringLiteral(".newpatched")));

    QVERIFY(TestUtils::WriteFile(dir.filePath(QStringLiteral("new.bin")), newContent));
    const QString delta = dir.filePath(QStringLiteral("file.bin.xdelta3"));
    // The delta is made against the link's target, the content the installed file shows.
    QVERIFY(MakeDelta(outside, dir.filePath(QStringLiteral("new.bin")), delta));

    FileUpdater updater;
    QString error;
    // The listed size of the new content is passed as the last argument.
    QVERIFY2(updater.PatchFile(Md5(newContent), delta, target, error, newContent.size()), qPrintable(error));
    // The link is replaced by a real file, and neither file the links pointed to is written.
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(TestUtils::ReadFile(target), newContent);
    QCOMPARE(TestUtils::ReadFile(outside), oldContent);
    QCOMPARE(TestUtils::ReadFile(elsewhere), QByteArray("not the game's"));
    // The output link is gone, not followed.
    QVERIFY(!QFileInfo(target + QStringLiteral(".newpatched")).isSymLink());
    QVERIFY(!QFile::exists(target + QStringLiteral(".newpatched")));

    // The same for a file that is not an archive: written beside, renamed over.
    QVERIFY(QFile::remove(target));
    QVERIFY(QFile::link(outside, target));
    // A link to another file stands at the name the plain copy is written to before its rename.
    QVERIFY(QFile::link(elsewhere, Utils::NewFileBeside(target)));
    const QString plain = dir.filePath(QStringLiteral("downloads/file.bin"));
    QVERIFY(TestUtils::WriteFile(plain, newContent));
    // A path without ".zip" is taken as a plain file and copied, not unzipped.
    QVERIFY2(updater.UnzipFile(plain, target, error, Md5(newContent), newContent.size()), qPrintable(error));
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(TestUtils::ReadFile(target), newContent);
    QCOMPARE(TestUtils::ReadFile(outside), oldContent);
    QCOMPARE(TestUtils::ReadFile(elsewhere), QByteArray("not the game's"));
}

void tst_FileUpdater::patchToolDiesWithTheLauncher()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("file.bin"));
    const QString delta = dir.filePath(QStringLiteral("file.bin.xdelta3"));
    QVERIFY(TestUtils::WriteFile(target, "old"));
    QVERIFY(TestUtils::WriteFile(delta, "delta"));
    const QString arguments = dir.filePath(QStringLiteral("tool-arguments"));

    // A launcher running the tool, which never ends by itself.
    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("STANDIN_MODE"), QStringLiteral("hang"));
    // STANDIN_ARGS names a file where the tool writes its arguments and a line starting "pid ",
    // which gives the test the tool's process id.
    environment.insert(QStringLiteral("STANDIN_ARGS"), arguments);
    launcher.setProcessEnvironment(environment);
    launcher.start(QStringLiteral(FILEUPDATER_CHILD),
                   {QStringLiteral("patch"), QStringLiteral(XDELTA3_STANDIN), delta, target});
    QVERIFY(launcher.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arguments), 10000);
    qint64 tool = 0;
    // The last "pid " line wins; a missing line leaves tool at 0 and fails the check below.
    for (const QByteArray& line : TestUtils::ReadFile(arguments).split('\n'))
        if (line.startsWith("pid "))
            tool = line.mid(4).toLongLong();
    QVERIFY(tool > 0);
    // Kills a tool that outlived the test so that it does not linger.
    auto reap = qScopeGuard([tool] {
        if (IsRunning(tool))
            ::kill(static_cast<pid_t>(tool), SIGKILL);
    });
    QVERIFY(IsRunning(tool));

    ::kill(static_cast<pid_t>(launcher.processId()), SIGKILL);
    // SIGKILL gave the launcher no chance to stop the tool; the tool must end by itself within 5
    // s.
    QVERIFY(launcher.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!IsRunning(tool), 5000);
}

void tst_FileUpdater::launcherKilledWhileStartingTheToolLeavesNoCopy()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("file.bin"));
    const QString delta = dir.filePath(QStringLiteral("file.bin.xdelta3"));
    QVERIFY(TestUtils::WriteFile(target, "old"));
    QVERIFY(TestUtils::WriteFile(delta, "delta"));

    // The launcher dies between the fork and the tool's start. What the fork
    // made must end by itself: a copy of the launcher left waiting for its
    // parent would count as a running launcher, and hold its locks, for ever.
    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FILEUPDATER_CHILD_DIE_AFTER_FORK"), QStringLiteral("1"));
    environment.insert(QStringLiteral("STANDIN_MODE"), QStringLiteral("hang"));
    launcher.setProcessEnvironment(environment);
    launcher.start(QStringLiteral(FILEUPDATER_CHILD),
                   {QStringLiteral("patch"), QStringLiteral(XDELTA3_STANDIN), delta, target});
    // With FILEUPDATER_CHILD_DIE_AFTER_FORK set, the launcher kills itself in its parent fork
    // handler, right after forking.
    QVERIFY(launcher.waitForFinished(10000));
    // The self-kill shows as a crash.
    QCOMPARE(launcher.exitStatus(), QProcess::CrashExit);
    // Any process whose command line holds the delta path is the forked copy or the tool; the
    // guard kills whatever is left.
    auto reap = qScopeGuard([delta] {
        for (qint64 pid : ProcessesNaming(delta))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    });
    // The forked process must end within 5 s, whether or not it started the tool.
    QTRY_VERIFY_WITH_TIMEOUT(ProcessesNaming(delta).isEmpty(), 5000);
    // The installed file is unchanged.
    QCOMPARE(TestUtils::ReadFile(target), QByteArray("old"));
}

void tst_FileUpdater::updatePhaseOutcomes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error"); // start of the text of `error`; empty: the phase completes

    // A compressed size of 0 counts as not listed, so the download's size is not checked.
    QTest::newRow("archive size not listed") << "unlisted" << QString();
    QTest::newRow("missing on the site") << "missing"
                                         << "Error on download";
    QTest::newRow("size differs from the table") << "size"
                                                 << "Wrong size of downloaded file ";
    // "../../escaped" climbs out of temp/downloads.
    QTest::newRow("folder climbs out of the download folder")
        << "escape"
        << "Download path outside the download folder: ";
}

void tst_FileUpdater::updatePhaseOutcomes()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);

    QTemporaryDir dir;
    // The downloads are two folders deep, so an escaping path such as "../../escaped" would land
    // inside the temporary folder, where the file listing below sees it.
    const QString downloads = dir.filePath(QStringLiteral("temp/downloads"));
    const QString game = dir.filePath(QStringLiteral("game"));
    const QByteArray content = Content(5000, 's');

    FileUpdater::FileInfo info = Info(game + QStringLiteral("/Data/file.bin"), content);
    info.m_sRelPath = QStringLiteral("Data");
    info.m_sRemoteFileUrl = m_Nginx.HttpUrl(QStringLiteral("Data/file.bin.zip")).toString();
    info.m_iLatestCompressedFileSize = QFileInfo(m_sSite + QStringLiteral("/Data/file.bin.zip")).size();
    // Each fault changes one field of an otherwise right listing.
    if (fault == QLatin1String("missing"))
        info.m_sRemoteFileUrl = m_Nginx.HttpUrl(QStringLiteral("Data/none.bin.zip")).toString();
    else if (fault == QLatin1String("size"))
        info.m_iLatestCompressedFileSize += 1;
    else if (fault == QLatin1String("escape"))
        info.m_sRelPath = QStringLiteral("../../escaped");
    else if (fault == QLatin1String("unlisted"))
        info.m_iLatestCompressedFileSize = 0;

    NetworkManager network;
    network.Setup(2, 1);
    QByteArray ticket;
    FileUpdater updater;
    updater.Setup(&network, ticket, downloads, QStringList(),
                  m_Nginx.HttpUrl(QStringLiteral("/")).toString());
    updater.AddFile(info);
    QSignalSpy checked(&updater, &FileUpdater::checkComplete);
    QSignalSpy failed(&updater, &FileUpdater::error);
    QSignalSpy complete(&updater, &FileUpdater::complete);
    updater.StartCheck(true);
    QVERIFY(checked.wait(5000));
    updater.StartUpdate();
    if (error.isEmpty()) {
        QVERIFY(complete.wait(10000));
        QCOMPARE(TestUtils::ReadFile(game + QStringLiteral("/Data/file.bin")), content);
        QCOMPARE(failed.size(), 0);
        return;
    }
    // The error may have come during StartUpdate already, so one recorded error is accepted
    // without waiting.
    QVERIFY(failed.size() == 1 || failed.wait(10000));
    QVERIFY2(failed.first().at(0).toString().startsWith(error), qPrintable(failed.first().at(0).toString()));
    QVERIFY(!updater.IsCheckOrUpdateRunning());

    // A Discard after the failure must bring no further signals.
    updater.Discard();
    QCoreApplication::processEvents();
    QCOMPARE(complete.size(), 0);
    QCOMPARE(failed.size(), 1);
    // Nothing reaches the game folder after a failed download.
    QVERIFY(!QFile::exists(game + QStringLiteral("/Data/file.bin")));
    // Nothing lands beside the download folder, and a download of the wrong
    // size is not kept to be resumed.
    QStringList left;
    // The listing is relative to the temporary folder, so anything outside temp/downloads/Data/
    // shows up with another prefix.
    Utils::GetFilesList(QDir(dir.path()), left);
    for (const QString& file : left)
        QVERIFY2(file.startsWith(QStringLiteral("temp/downloads/Data/")), qPrintable(file));
    // A download of the wrong size is deleted, not kept for a resume.
    if (fault == QLatin1String("size"))
        QCOMPARE(left, QStringList());
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_FileUpdater)
#include "tst_fileupdater.moc"

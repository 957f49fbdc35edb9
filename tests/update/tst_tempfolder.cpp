// The temporary folder: a private base per user, old folders swept without
// ever following a link or taking one another launcher holds, the local
// variant, removal on close, and the disk-space rule.

#include "TestUtils.h"
#include "update/TempFolder.h"
#include "util/Utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Run as "tst_tempfolder --hold-lock FILE": locks FILE, says "locked" and
// keeps the lock until its standard input closes or it is killed.
int HoldLock(const QString& file)
{
    // tryLock(0) returns at once instead of waiting, so a lock that is already held ends the
    // helper with code 2, and StartHolder never sees a "locked" line.
    QLockFile lock(file);
    if (!lock.tryLock(0))
        return 2;
    // The flush matters because standard output is a pipe to the parent; otherwise the line would
    // stay in the buffer and waitForReadyRead in StartHolder would not see it.
    std::printf("locked\n");
    std::fflush(stdout);
    char buffer[64];
    // fgets returns null only at end of input or on error, so the loop ends when the parent calls
    // closeWriteChannel, and the QLockFile destructor then releases the lock. A kill skips that
    // destructor and leaves the lock file behind.
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
    return 0;
}

mode_t ModeOf(const QString& path)
{
    struct stat info;
    // lstat reports a link itself rather than its target. Masking with 07777 drops the file-type
    // bits so the result compares directly with 0700, and a failed lstat gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

class TestTempFolder : public QObject
{
    Q_OBJECT

private:
    // One temporary directory serves every test; init empties and rebuilds it before each one.
    QTemporaryDir m_dir;

    QString Parent() const { return m_dir.filePath(QStringLiteral("tmp")); }
    QString Local() const { return m_dir.filePath(QStringLiteral("app/temp")); }
    // The base is per user through the effective uid, e.g. "<tmp>/tessary-1000" for uid 1000.
    QString Base() const { return Parent() + QStringLiteral("/tessary-%1").arg(::geteuid()); }

    // Both folders are set before Setup, which chooses between them; every test calls this on a
    // fresh TempFolder.
    void Configure(TempFolder& temp) const
    {
        temp.SetSystemParent(Parent());
        temp.SetLocalFolder(Local());
    }

    // A folder an earlier run left in the base, with a file in it.
    QString LeftOver(const QString& name) const
    {
        // Only prefix-named folders in the base are candidates for the sweep. The tests rely on
        // WriteFile creating the base and the folder on the way, and an empty return means the
        // write failed.
        const QString folder = Base() + QLatin1Char('/') + TempFolder::FolderPrefix() + name;
        if (!TestUtils::WriteFile(folder + QStringLiteral("/downloads/manifest.xml"), "x"))
            return QString();
        return folder;
    }

    // Another process holding the lock of `folder` (kept running).
    bool StartHolder(QProcess& holder, const QString& folder)
    {
        // The helper is this same test binary, whose main handles "--hold-lock" before QTest runs.
        holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--hold-lock"), folder + QLatin1Char('/') + TempFolder::LockFileName()});
        // Waiting for "locked" makes sure the other process owns the lock before Setup sweeps; a
        // holder that failed to lock exits without printing it, and the check fails.
        return holder.waitForStarted() && holder.waitForReadyRead() && holder.readAll().startsWith("locked");
    }

private slots:
    void init()
    {
        // rmDir removes the whole temporary directory, and the mkpath calls recreate it with only
        // tmp and app, so each test starts without the base and without Local's "temp" folder.
        QVERIFY(m_dir.isValid());
        QVERIFY(Utils::rmDir(m_dir.path()) && QDir().mkpath(Parent()) &&
                QDir().mkpath(m_dir.filePath("app")));
    }

    void systemFolderIsPrivateLockedAndSweepsEarlierRuns()
    {
        QVERIFY(QDir().mkpath(Base()));
        // Setup is expected to tighten this to 0700 rather than refuse the base, as the check on
        // ModeOf below shows.
        QVERIFY(QFile::setPermissions(Base(), QFile::Permissions(0x7777))); // world-open, as if tampered with
        const QString old = LeftOver(QStringLiteral("abc123"));
        QVERIFY(!old.isEmpty());
        const QString sibling = m_dir.filePath("tmp/tst_tempfolder-sibling"); // beside the base: never swept
        QVERIFY(QDir().mkpath(sibling));

        TempFolder first;
        Configure(first);
        QString error;
        QVERIFY2(first.Setup(false, error), qPrintable(error));
        QVERIFY(!first.UsesLocal());
        QCOMPARE(first.BasePath(), Base());
        QCOMPARE(ModeOf(Base()), mode_t(0700));
        QCOMPARE(QFileInfo(first.Path()).path(), Base());
        QVERIFY(QFileInfo(first.Path()).fileName().startsWith(TempFolder::FolderPrefix()));
        QVERIFY(QFileInfo(first.DownloadsPath()).isDir());
        QVERIFY(QFile::exists(first.Path() + QLatin1Char('/') + TempFolder::LockFileName()));
        // The leftover holds no lock, so the sweep removes it, while folders beside the base, like
        // the sibling, stay.
        QVERIFY(!QFile::exists(old));
        QVERIFY(QFileInfo(sibling).isDir());

        // A second launcher beside the first keeps its hands off the first's folder.
        TempFolder second;
        Configure(second);
        // Both objects live in this process, so the first's lock is held while the second sweeps,
        // and the first's folder must survive.
        QVERIFY2(second.Setup(false, error), qPrintable(error));
        QVERIFY(second.Path() != first.Path());
        QVERIFY(QFileInfo(first.DownloadsPath()).isDir());
    }

    void sweepRemovesPlantedLinkButNotItsTarget()
    {
        QVERIFY(TestUtils::WriteFile(m_dir.filePath("home/precious.txt"), "keep"));
        QVERIFY(QDir().mkpath(Base()));
        const QString link =
            Base() + QLatin1Char('/') + TempFolder::FolderPrefix() + QStringLiteral("link00");
        // The planted entry is a link, named like a leftover folder, that points at a folder
        // outside the base.
        QVERIFY(QFile::link(m_dir.filePath("home"), link));

        TempFolder temp;
        Configure(temp);
        QString error;
        QVERIFY2(temp.Setup(false, error), qPrintable(error));
        QCOMPARE(TestUtils::ReadFile(m_dir.filePath("home/precious.txt")), QByteArray("keep"));
        // The sweep deletes the link itself and does not recurse through it into home, which would
        // have taken precious.txt with it.
        QVERIFY(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link));
    }

    void unusableBaseFallsBackToLocal_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to the player's home") << "link";
        QTest::newRow("a file") << "file";
    }

    void unusableBaseFallsBackToLocal()
    {
        QFETCH(QString, kind);
        // Home holds a prefix-named folder, so a sweep that followed a linked base into home would
        // have removed it.
        QVERIFY(TestUtils::WriteFile(m_dir.filePath("home/") + TempFolder::FolderPrefix() + "x/precious.txt",
                                     "keep"));
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(m_dir.filePath("home"), Base()));
        else
            QVERIFY(TestUtils::WriteFile(Base(), "file"));

        TempFolder temp;
        Configure(temp);
        QString error;
        QVERIFY2(temp.Setup(false, error), qPrintable(error));
        // Neither a link nor a plain file is taken as the base, so Setup succeeds with the local
        // folder instead.
        QVERIFY(temp.UsesLocal());
        QCOMPARE(temp.Path(), Local());
        QVERIFY(QFileInfo(temp.DownloadsPath()).isDir());
        QVERIFY(QFile::exists(m_dir.filePath("home/") + TempFolder::FolderPrefix() + "x/precious.txt"));
    }

    void foreignOwnedBaseIsRefused()
    {
        // Only root can give a folder to another user; without it the test is skipped rather than
        // failed.
        if (::geteuid() != 0)
            QSKIP("changing a folder's owner needs root");
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no user nobody");
        const QString old = LeftOver(QStringLiteral("abc123"));
        // LeftOver created the base, so after this the base belongs to nobody, and Setup must
        // neither use it nor sweep in it.
        QVERIFY(::chown(QFile::encodeName(Base()).constData(), nobody->pw_uid, nobody->pw_gid) == 0);

        TempFolder temp;
        Configure(temp);
        QString error;
        QVERIFY2(temp.Setup(false, error), qPrintable(error));
        QVERIFY(temp.UsesLocal());
        QVERIFY(QFile::exists(old + QStringLiteral("/downloads/manifest.xml")));
    }

    void lockOfAnotherProcess_data()
    {
        QTest::addColumn<bool>("holderAlive");
        QTest::addColumn<bool>("kept");
        QTest::newRow("running launcher: left alone") << true << true;
        QTest::newRow("dead launcher's stale lock: swept") << false << false;
    }

    void lockOfAnotherProcess()
    {
        QFETCH(bool, holderAlive);
        QFETCH(bool, kept);
        const QString held = LeftOver(QStringLiteral("held00"));
        QVERIFY(!held.isEmpty());
        QProcess holder;
        QVERIFY(StartHolder(holder, held));
        if (!holderAlive) {
            // kill sends SIGKILL, so HoldLock never reaches the QLockFile destructor and the lock
            // file survives with a dead owner.
            holder.kill(); // no chance to remove its lock file
            QVERIFY(holder.waitForFinished());
            QVERIFY(QFile::exists(held + QLatin1Char('/') + TempFolder::LockFileName()));
        }

        TempFolder temp;
        Configure(temp);
        QString error;
        QVERIFY2(temp.Setup(false, error), qPrintable(error));
        // A live holder keeps its folder, but a dead holder's stale lock does not protect it, so
        // `kept` matches `holderAlive` in both rows.
        QCOMPARE(QFile::exists(held + QStringLiteral("/downloads/manifest.xml")), kept);

        if (holderAlive) {
            // Closing the holder's standard input ends the fgets loop in HoldLock; exit code 0
            // confirms it held the lock the whole time.
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished());
            QCOMPARE(holder.exitCode(), 0);
        }
    }

    void localFolderIsReusedAndNeverEmptied()
    {
        QVERIFY(TestUtils::WriteFile(Local() + QStringLiteral("/downloads/manifest.xml"), "kept"));
        for (int run = 0; run < 2; ++run) {
            TempFolder temp;
            Configure(temp);
            QString error;
            // Passing true asks for the local folder directly. Setup reuses it as it is and,
            // unlike folders in the system base, never empties it, so the file survives two runs.
            QVERIFY2(temp.Setup(true, error), qPrintable(error));
            QVERIFY(temp.UsesLocal());
            QCOMPARE(temp.Path(), Local());
        }
        QCOMPARE(TestUtils::ReadFile(Local() + QStringLiteral("/downloads/manifest.xml")),
                 QByteArray("kept"));
    }

    void noFolderIsAFailureNeverTheWorkingFolder()
    {
        // A file at app/temp and another at the base leave Setup nowhere to make a folder, so it
        // must fail rather than fall back to the current directory.
        QVERIFY(TestUtils::WriteFile(m_dir.filePath("app/temp"), "a file where the folder belongs"));
        QVERIFY(TestUtils::WriteFile(Base(), "and one where the base belongs"));

        TempFolder temp;
        Configure(temp);
        QString error;
        QVERIFY(!temp.Setup(false, error));
        QVERIFY(error.contains(Local()));
        QVERIFY(!temp.IsSet());
        QVERIFY(temp.Path().isEmpty());
        QVERIFY(temp.DownloadsPath().isEmpty());
        // With no folder set, Cleanup reports nothing removed even when closing with the setting
        // on.
        QVERIFY(!temp.Cleanup(true, true));
    }

    void cleanupOnClose_data()
    {
        QTest::addColumn<bool>("onClose");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("removed");
        QTest::newRow("setting off") << true << false << false << false;
        QTest::newRow("not closing") << false << true << false << false;
        // Only this row and the local one remove the folder. Cleanup returns true exactly when it
        // deleted it, and the file written in the test shows that a non-empty tree goes too.
        QTest::newRow("closing, setting on") << true << true << false << true;
        QTest::newRow("closing, setting on, local") << true << true << true << true;
    }

    void cleanupOnClose()
    {
        QFETCH(bool, onClose);
        QFETCH(bool, setting);
        QFETCH(bool, local);
        QFETCH(bool, removed);
        TempFolder temp;
        Configure(temp);
        QString error;
        QVERIFY2(temp.Setup(local, error), qPrintable(error));
        const QString folder = temp.Path();
        QVERIFY(TestUtils::WriteFile(folder + QStringLiteral("/installer/setup.pkg"), "x"));

        // In every row, the return value and whether the folder still exists must agree.
        QCOMPARE(temp.Cleanup(onClose, setting), removed);
        QCOMPARE(QFileInfo::exists(folder), !removed);
    }

    void diskSpaceThreshold_data()
    {
        QTest::addColumn<qint64>("available");
        QTest::addColumn<bool>("enough");
        // The threshold is inclusive and in decimal megabytes: 1300 × 1,000,000 = 1,300,000,000
        // bytes is enough, and one byte less is not.
        QTest::newRow("exactly 1300 MB") << qint64(1300000000) << true;
        QTest::newRow("one byte short") << qint64(1299999999) << false;
        // 5,000,000,000 lies beyond the range of a 32-bit int, so this row covers a byte count
        // that fits only in a 64-bit value.
        QTest::newRow("beyond 2 GiB") << qint64(5000000000) << true;
    }

    void diskSpaceThreshold()
    {
        QFETCH(qint64, available);
        QFETCH(bool, enough);
        QCOMPARE(TempFolder::HasEnoughSpace(available, TempFolder::RequiredMegabytes), enough);
    }

    void unqueryableStorageFailsTheCheck()
    {
        // A path that cannot be queried fails even when only 1 MB is asked for, while an existing
        // folder passes when nothing is needed.
        QVERIFY(!TempFolder::CheckDiskSpaceOnStorage(m_dir.filePath("no/such/folder"), 1));
        QVERIFY(TempFolder::CheckDiskSpaceOnStorage(m_dir.path(), 0));
    }
};

int main(int argc, char** argv)
{
    // The application object comes first so that applicationFilePath in StartHolder resolves to
    // this binary.
    QCoreApplication app(argc, argv);
    // A holder run takes exactly "--hold-lock FILE" and never enters QTest.
    if (argc == 3 && qstrcmp(argv[1], "--hold-lock") == 0)
        return HoldLock(QString::fromLocal8Bit(argv[2]));
    TestTempFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tempfolder.moc"

/*
 * Checks the path, file, folder, time, hash, system and message-box helpers, mostly as data-driven
 * QtTest slots: each _data method lists rows and the matching slot fetches and checks them.
 * Several tests build small trees in a QTemporaryDir. The ones that need a removal to fail make an
 * entry immutable through the chattr helper, clear the flag again with a scope guard before the
 * temporary directory is deleted, and skip where the flag cannot be set. The message-box test
 * swaps in a recorder, so no dialog appears.
 */
#include "MessageBoxRecorder.h"
#include "TestUtils.h"
#include "util/SafePath.h"
#include "util/Utils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Sets or clears the immutable attribute: as root it is the one way to make a
// removal fail. False where the file system or the process cannot.
bool chattr(const QString& flag, const QString& path)
{
    // The program is looked up on PATH. If it cannot start, waitForFinished returns false, and so
    // does this helper.
    QProcess process;
    process.start(QStringLiteral("chattr"), {flag, path});
    // Success needs a normal exit with code 0 within 30 seconds; a crash or a timeout counts as
    // failure.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

class TestUtilsClass : public QObject
{
    Q_OBJECT

private slots:
    // The one containment rule for paths from the network: table keys, patch
    // manifests and zip entries all go through it.
    void safePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normalized");
        // A normalized value of "" means the path is refused, and safePath checks that all three
        // SafePath functions agree on that.
        QTest::newRow("plain") << "Data/x.bin"
                               << "Data/x.bin";
        QTest::newRow("doubled slash") << "Data//x.bin"
                                       << "Data/x.bin";
        QTest::newRow("dot step") << "./Data/./x.bin"
                                  << "Data/x.bin";
        QTest::newRow("trailing slash") << "Data/"
                                        << "Data";
        QTest::newRow("dots inside a name") << "a..b/...x"
                                            << "a..b/...x";
        QTest::newRow("colon inside") << "a/b:c"
                                      << "a/b:c";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("dot slash") << "./"
                                   << "";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "";
        QTest::newRow("climbs") << "../x"
                                << "";
        QTest::newRow("climbs inside") << "a/../../x"
                                       << "";
        // Any ".." step is refused, even when the path would end back inside, as here.
        QTest::newRow("climbs back in") << "a/../a/x"
                                        << "";
        QTest::newRow("backslash climb") << "..\\x"
                                         << "";
        // A backslash is refused anywhere, not treated as a separator.
        QTest::newRow("backslash separator") << "a\\b"
                                             << "";
        QTest::newRow("leading backslash") << "\\x"
                                           << "";
        QTest::newRow("drive letter") << "C:/x"
                                      << "";
        QTest::newRow("drive letter bare") << "c:x"
                                           << "";
        // A leading colon is Qt's resource-path form and is refused like a drive letter, while a
        // colon inside a name is accepted.
        QTest::newRow("resource path") << ":/x"
                                       << "";
        QTest::newRow("resource bare") << ":x"
                                       << "";
        // The NUL is built with QChar(0) because a string literal would end there.
        QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << "";
        QTest::newRow("newline") << "a\nb"
                                 << "";
    }
    void safePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, normalized);
        QCOMPARE(SafePath::Normalized(path), normalized);
        // A path counts as contained exactly when it normalizes to something non-empty, so "" and
        // "." count as outside.
        QCOMPARE(SafePath::IsContained(path), !normalized.isEmpty());
        const QString joined = SafePath::Join(QStringLiteral("/game/dir"), path);
        // Join returns no path at all for a refused path, rather than the base itself. For
        // example, "../x" gives an empty result, while "Data//x.bin" gives "/game/dir/Data/x.bin".
        QCOMPARE(joined, normalized.isEmpty() ? QString() : QStringLiteral("/game/dir/") + normalized);
    }

    void pathHelpers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("file");
        // Unlike SafePath, these helpers accept both separators and split at whichever comes last.
        QTest::newRow("mixed separators") << "a\\b/c.txt"
                                          << "a\\b"
                                          << "c.txt";
        QTest::newRow("backslash last") << "a/b\\c.txt"
                                        << "a/b"
                                        << "c.txt";
        QTest::newRow("bare name") << "c.txt"
                                   << ""
                                   << "c.txt";
        // A trailing separator leaves an empty file name and is stripped from the folder.
        QTest::newRow("trailing separator") << "a/b/"
                                            << "a/b"
                                            << "";
        // The root "/" is not kept as the folder of "/x.txt"; the folder comes back empty.
        QTest::newRow("absolute") << "/x.txt"
                                  << ""
                                  << "x.txt";
    }
    void pathHelpers()
    {
        QFETCH(QString, path);
        QFETCH(QString, directory);
        QFETCH(QString, file);
        QCOMPARE(Utils::GetDirectoryName(path), directory);
        QCOMPARE(Utils::GetFileName(path), file);
    }

    void appendPath_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("joined");
        // The result is cleaned: the doubled separator merges and "b/.." cancels out, leaving
        // "a/c".
        QTest::newRow("cleans dots") << "a/"
                                     << "/b/../c"
                                     << "a/c";
        QTest::newRow("absolute root") << "/tmp/x"
                                       << "y.txt"
                                       << "/tmp/x/y.txt";
        // An empty second part returns the first unchanged, with no trailing separator.
        QTest::newRow("empty second") << "/tmp/x"
                                      << ""
                                      << "/tmp/x";
    }
    void appendPath()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, joined);
        QCOMPARE(Utils::AppendPath(a, b), joined);
    }

    void timeString_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // Units above the first non-zero one are left out. 59999 ms gives 59 sec: the remaining
        // 999 ms are dropped, not rounded.
        QTest::newRow("zero") << qint64(0) << "0 sec";
        QTest::newRow("just under a minute") << qint64(59999) << "59 sec";
        QTest::newRow("one minute") << qint64(60000) << "1 min 0 sec";
        QTest::newRow("one hour") << qint64(3600000) << "1 h 0 min 0 sec";
        // 90061000 ms = 86400000 (one day) + 3600000 + 60000 + 1000, so every unit is 1, and the
        // expected day field reads "1d d".
        QTest::newRow("day hour minute second") << qint64(90061000) << "1d d 1 h 1 min 1 sec";
        QTest::newRow("two days") << qint64(172800000) << "2d d 0 h 0 min 0 sec";
        // 86399000 ms is one second short of a day, so hours stop at 23 and no day field appears.
        QTest::newRow("hours wrap at a day") << qint64(86399000) << "23 h 59 min 59 sec";
    }
    void timeString()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(Utils::GetTimeString(ms), text);
    }

    void md5()
    {
        QTemporaryDir dir;
        const QString empty = dir.filePath(QStringLiteral("empty"));
        QVERIFY(TestUtils::WriteFile(empty, QByteArray()));
        // An empty file must still give the digest of zero bytes, not an error.
        QCOMPARE(Utils::CalculateMd5(empty), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));

        // Larger than several read blocks and not a multiple of the block size.
        QByteArray data;
        // 100003 is odd, so the data is not a multiple of any power-of-two block size and the last
        // read is a partial block.
        for (int i = 0; i < 100003; ++i)
            data.append(char(i * 7 + i / 13));
        const QString big = dir.filePath(QStringLiteral("big.bin"));
        QVERIFY(TestUtils::WriteFile(big, data));
        // The reference digest comes from QCryptographicHash over the same bytes, written as hex.
        QCOMPARE(Utils::CalculateMd5(big),
                 QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));

        const QString missing = dir.filePath(QStringLiteral("missing"));
        // A file that cannot be opened yields this message, path included, in place of a digest.
        QCOMPARE(Utils::CalculateMd5(missing), QStringLiteral("error opening file ") + missing);
    }

    void listings()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        // "a/.hidden" and "empty/..x" have hidden names (leading dot), and "empty" holds nothing
        // else.
        for (const char* file : {"top.txt", "a/one.txt", "a/b/two.txt", "a/.hidden", "empty/..x"})
            QVERIFY(TestUtils::WriteFile(root + QLatin1Char('/') + QLatin1String(file), "x"));
        QVERIFY(QDir(root).mkpath(QStringLiteral("emptydir")));
        // A linked folder is listed by neither helper as a tree to walk into.
        QVERIFY(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/linkdir")));

        // The "stale" entry checks that GetFilesList replaces the list rather than appending to
        // it.
        QStringList files{QStringLiteral("stale")};
        Utils::GetFilesList(QDir(root), files);
        files.sort();
        // Only regular, non-hidden files appear, relative to root and joined with "/". The link to
        // "a" is not walked, or "linkdir/one.txt" would show up too, and emptydir has no entry.
        QCOMPARE(files, (QStringList{QStringLiteral("a/b/two.txt"), QStringLiteral("a/one.txt"),
                                     QStringLiteral("top.txt")}));

        QSet<QString> entries{QStringLiteral("kept")};
        // Unlike GetFilesList, this adds to the set, so "kept" stays, and it lists folders as well
        // as files.
        Utils::GetFilesAndFoldersList(QDir(root), entries);
        QVERIFY(entries.contains(QStringLiteral("kept")));
        QVERIFY(entries.contains(QStringLiteral("a")));
        QVERIFY(entries.contains(QStringLiteral("a/b/two.txt")));
        QVERIFY(entries.contains(QStringLiteral("emptydir")));
        QVERIFY(!entries.contains(QStringLiteral("a/.hidden")));
        // Every entry must be relative to root, never an absolute path.
        for (const QString& e : qAsConst(entries))
            QVERIFY2(!e.startsWith(QLatin1Char('/')), qPrintable(e));

        QVERIFY(Utils::IsDirEmpty(root + QStringLiteral("/emptydir")));
        // IsDirEmpty counts hidden entries, so "empty", which holds only "..x", is not empty.
        QVERIFY(!Utils::IsDirEmpty(root + QStringLiteral("/empty"))); // holds only a hidden file
    }

    void copyFileList()
    {
        QTemporaryDir dir;
        const QDir source(dir.filePath(QStringLiteral("src")));
        const QDir target(dir.filePath(QStringLiteral("deep/dst")));
        QVERIFY(TestUtils::WriteFile(source.filePath(QStringLiteral("a.txt")), "A"));
        QVERIFY(TestUtils::WriteFile(source.filePath(QStringLiteral("sub/b.txt")), "B"));
        QVERIFY(TestUtils::WriteFile(target.filePath(QStringLiteral("a.txt")), "old"));

        QString error;
        // "gone.txt" does not exist in source, so its copy fails in the middle of the list.
        const QStringList list{QStringLiteral("a.txt"), QStringLiteral("gone.txt"),
                               QStringLiteral("sub/b.txt")};
        // The call reports failure but carries on: "a.txt" overwrites the old copy, and
        // "sub/b.txt", listed after the failure, is still copied, with "deep/dst/sub" created on
        // the way.
        QVERIFY(!Utils::CopyFileList(list, source, target, error));
        // The error names the failed copy with both full paths.
        QCOMPARE(error, QStringLiteral("could not copy ") + source.filePath(QStringLiteral("gone.txt")) +
                            QStringLiteral(" to ") + target.filePath(QStringLiteral("gone.txt")));
        QCOMPARE(TestUtils::ReadFile(target.filePath(QStringLiteral("a.txt"))), QByteArray("A"));
        QCOMPARE(TestUtils::ReadFile(target.filePath(QStringLiteral("sub/b.txt"))), QByteArray("B"));

        error.clear();
        // This overload takes two full paths and creates the missing "x/y" folders for the target.
        QVERIFY(Utils::CopyFileExt(source.filePath(QStringLiteral("a.txt")),
                                   dir.filePath(QStringLiteral("x/y/z.txt")), error));
        QCOMPARE(TestUtils::ReadFile(dir.filePath(QStringLiteral("x/y/z.txt"))), QByteArray("A"));
        // On success the error text is left empty.
        QVERIFY(error.isEmpty());
    }

    void copyIntoBlockedFolder()
    {
        QTemporaryDir dir;
        const QDir source(dir.filePath(QStringLiteral("src")));
        const QDir target(dir.filePath(QStringLiteral("dst")));
        QVERIFY(TestUtils::WriteFile(source.filePath(QStringLiteral("sub/b.txt")), "B"));
        // A file where the destination folder should be: nothing can be created in it.
        QVERIFY(TestUtils::WriteFile(target.absolutePath(), "blocker"));
        QString error;
        // This overload takes a path relative to both folders. Creating "sub" under a target that
        // is a file fails, and the error names the relative folder.
        QVERIFY(!Utils::CopyFileExt(QStringLiteral("sub/b.txt"), source, target, error));
        QCOMPARE(error, QStringLiteral("could not create dir sub"));
    }

    void removeAndCleanFolders()
    {
        QTemporaryDir dir;
        // Removing a folder that does not exist counts as success.
        QVERIFY(Utils::rmDir(dir.filePath(QStringLiteral("missing"))));

        const QString tree = dir.filePath(QStringLiteral("tree"));
        QVERIFY(TestUtils::WriteFile(tree + QStringLiteral("/ro/file.txt"), "x"));
        // A read-only file inside a folder without write permission must not stop rmDir from
        // removing the tree. The return values of these two calls are not checked.
        QFile::setPermissions(tree + QStringLiteral("/ro/file.txt"), QFileDevice::ReadOwner);
        QFile::setPermissions(tree + QStringLiteral("/ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(Utils::rmDir(tree));
        QVERIFY(!QFileInfo::exists(tree));

        QDir base(dir.path());
        QDir result;
        QVERIFY(TestUtils::WriteFile(dir.filePath(QStringLiteral("temp/keep.txt")), "k"));
        // With clean false, an existing folder is reused with its contents, and result points at
        // it.
        QVERIFY(Utils::MakeCleanTempFolder(base, QStringLiteral("temp"), result, false));
        QCOMPARE(result.absolutePath(), dir.filePath(QStringLiteral("temp")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("temp/keep.txt"))));

        // With clean true, the same folder is emptied but kept.
        QVERIFY(Utils::MakeCleanTempFolder(base, QStringLiteral("temp"), result, true));
        QVERIFY(result.exists());
        QVERIFY(Utils::IsDirEmpty(result.absolutePath()));

        // A missing folder is created.
        QVERIFY(Utils::MakeCleanTempFolder(base, QStringLiteral("fresh"), result, true));
        QVERIFY(result.exists());
    }

    // When part of a folder cannot be removed, what is left must still be a
    // folder the launcher can use, or the call fails. Immutable entries stop
    // root as well; the test is skipped where the flag cannot be set.
    void cleanTempFolderThatCannotBeRemoved_data()
    {
        QTest::addColumn<QString>("locked");
        QTest::addColumn<bool>("clean");
        QTest::addColumn<bool>("usable");
        // The folder takes no new file: with or without cleaning it is no use.
        QTest::newRow("immutable folder, clean") << "temp" << true << false;
        QTest::newRow("immutable folder, kept") << "temp" << false << false;
        // A hidden file that stays: the folder is not clean.
        QTest::newRow("immutable hidden file") << "temp/.locked" << true << false;
        // Emptied, but the folder itself cannot go: it is clean and must be
        // left listable and writable.
        QTest::newRow("immutable base") << "." << true << true;
    }
    void cleanTempFolderThatCannotBeRemoved()
    {
        QFETCH(QString, locked);
        QFETCH(bool, clean);
        QFETCH(bool, usable);
        QTemporaryDir dir;
        const QString temp = dir.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp));
        if (locked == QLatin1String("temp/.locked"))
            QVERIFY(TestUtils::WriteFile(dir.filePath(locked), "x"));
        else if (locked == QLatin1String("."))
            QVERIFY(TestUtils::WriteFile(temp + QStringLiteral("/old.txt"), "x"));
        // cleanPath resolves the row's path. "temp" and "temp/.locked" name entries under the
        // temporary directory, while "." gives the temporary directory itself. In that row, temp's
        // contents can go, but temp cannot be removed from its immutable parent.
        const QString lockedPath = QDir::cleanPath(dir.filePath(locked));

        // The guard clears the flag and restores temp's owner rights before the earlier-declared
        // QTemporaryDir is destroyed; otherwise its removal would fail on the immutable entry.
        auto unlock = qScopeGuard([&] {
            chattr(QStringLiteral("-i"), lockedPath);
            QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        if (!chattr(QStringLiteral("+i"), lockedPath))
            QSKIP("This file system or process cannot make an entry immutable");

        QDir result;
        // The return value must say whether the folder is usable, and result must name temp in
        // every row, usable or not.
        QCOMPARE(Utils::MakeCleanTempFolder(QDir(dir.path()), QStringLiteral("temp"), result, clean), usable);
        QCOMPARE(result.absolutePath(), temp);
        if (usable) {
            QVERIFY(Utils::IsDirEmpty(temp));
            QVERIFY(TestUtils::WriteFile(temp + QStringLiteral("/new.txt"), "n"));
            // By its mode bits, as the owner sees it when not root.
            const auto ownerAccess = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
            // Root can write regardless of the mode, so the owner bits are checked to show the
            // folder would also serve an owner who is not root.
            QCOMPARE(QFile::permissions(temp) & ownerAccess, ownerAccess);
            QCOMPARE(result.entryList(QDir::Files), QStringList(QStringLiteral("new.txt")));
        }
    }

    // When a removal fails, the second attempt gives the owner access to what
    // is in the folder, never to what a link in it points at.
    void rmDirNeverChangesWhatLinksPointAt()
    {
        QTemporaryDir dir;
        const QString outside = dir.filePath(QStringLiteral("player.txt"));
        QVERIFY(TestUtils::WriteFile(outside, "keep"));
        // This is 0644, a mode the test can recognise after rmDir has run.
        const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(outside, mode));
        const QString temp = dir.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp + QStringLiteral("/sub")));
        QVERIFY(QFile::link(outside, temp + QStringLiteral("/sub/link.txt")));
        // Nothing can be removed from an immutable folder, so the link is
        // still there when the second attempt runs.
        const QString locked = temp + QStringLiteral("/sub");

        auto unlock = qScopeGuard([&] { chattr(QStringLiteral("-i"), locked); });
        if (!chattr(QStringLiteral("+i"), locked))
            QSKIP("This file system or process cannot make an entry immutable");

        // The immutable "sub" makes rmDir fail, so its second attempt runs while the link is still
        // in place.
        QVERIFY(!Utils::rmDir(temp));
        struct stat info;
        // The outside file must keep mode 0644 and its content after that second attempt.
        QCOMPARE(::stat(QFile::encodeName(outside).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0644);
        QCOMPARE(TestUtils::ReadFile(outside), QByteArray("keep"));
    }

    void addPermissions()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Game.app/Contents/MacOS/Game"));
        QVERIFY(TestUtils::WriteFile(file, "#!/bin/sh\n"));
        // Starting at 0600 makes the added bits visible: 0600 | S_IXUSR | S_IXGRP = 0710.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // A link in the folder to a file outside it: the outside file keeps its mode.
        QTemporaryDir outside;
        const QString foreign = outside.filePath(QStringLiteral("player.txt"));
        QVERIFY(TestUtils::WriteFile(foreign, "mine"));
        QVERIFY(QFile::setPermissions(foreign, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QFile::link(foreign, dir.filePath(QStringLiteral("Game.app/Contents/link.txt"))));
        // The bits are added to each existing mode, not set in its place, and the walk reaches the
        // file inside Game.app/Contents/MacOS.
        Utils::AddPermissionsRecursively(QDir(dir.path()), S_IXUSR | S_IXGRP);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), int(S_IRUSR | S_IWUSR | S_IXUSR | S_IXGRP));
        QCOMPARE(::stat(QFile::encodeName(foreign).constData(), &info), 0);
        // The link target keeps 0600, so the walk does not change modes through links.
        QCOMPARE(int(info.st_mode & 0777), int(S_IRUSR | S_IWUSR));
    }

    void systemQueries()
    {
        QTemporaryDir dir;
        bool ready = false;
        // ready reports whether the query succeeded; a real folder gives a positive size below the
        // UnknownFreeSpace marker.
        const qint64 free = Utils::GetFreeDiscSpace(dir.path(), ready);
        QVERIFY(ready);
        QVERIFY(free > 0 && free < Utils::UnknownFreeSpace);

        // ready is preset to true so that the checks below show the call sets it to false on
        // failure and returns UnknownFreeSpace.
        ready = true;
        QCOMPARE(Utils::GetFreeDiscSpace(dir.filePath(QStringLiteral("no/such/place")), ready),
                 Utils::UnknownFreeSpace);
        QVERIFY(!ready);

        // Physical memory: at least 64 MiB on anything that runs the launcher.
        QVERIFY(Utils::GetAvailableMemory() > 64LL * 1024 * 1024);

        // Without a desktop session this does nothing; it must never block or crash.
        Utils::DisablePowerSaving();
        // Calling it twice before a single reenable checks that repeated calls are tolerated.
        Utils::DisablePowerSaving();
        Utils::ReenabledPowerSaving();
    }

    void messageBoxSeam()
    {
        const MessageBoxes::Message message{QStringLiteral("Error"), QStringLiteral("SSL errors: x"),
                                            QStringLiteral("OK"), QString(), MessageBoxes::Critical};
        {
            // The recorder intercepts Show for its lifetime and replies with its current answer:
            // first true, then false after SetAnswer.
            MessageBoxRecorder recorder(true);
            QVERIFY(MessageBoxes::Show(message));
            recorder.SetAnswer(false);
            QVERIFY(!MessageBoxes::Show(message));
            // Both boxes are recorded in order, with their text and icon.
            QCOMPARE(recorder.Shown().size(), 2);
            QCOMPARE(recorder.Shown().first().text, QStringLiteral("SSL errors: x"));
            QCOMPARE(int(recorder.Shown().first().icon), int(MessageBoxes::Critical));
        }
        // Leaving the recorder's scope must remove the interceptor.
        QVERIFY(!MessageBoxes::Interceptor());
        // With nobody to show it, a box counts as declined.
        QVERIFY(!MessageBoxes::Show(message));
    }
};

QTEST_GUILESS_MAIN(TestUtilsClass)
#include "tst_utils.moc"

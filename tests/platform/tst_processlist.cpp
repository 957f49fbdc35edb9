#include "platform/ProcessList.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// A program that waits to be killed, copied to `path` so that its executable
// lies where the test wants it.
bool PlaceSleeper(const QString& path)
{
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    return !sleep.isEmpty() && QDir().mkpath(QFileInfo(path).absolutePath()) && QFile::copy(sleep, path);
}

bool Start(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.start(program, arguments);
    return process.waitForStarted();
}

void Stop(QProcess& process)
{
    process.kill();
    process.waitForFinished();
}

} // namespace

class TestProcessList : public QObject
{
    Q_OBJECT

private slots:
    void anyProcessInside()
    {
        QTemporaryDir root;
        const QString game = root.filePath(QStringLiteral("game"));
        QVERIFY(PlaceSleeper(game + QStringLiteral("/Game.app/Contents/MacOS/game")));
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("gam")));
        QVERIFY(QFile::link(game, root.filePath(QStringLiteral("linked"))));
        QVERIFY(!ProcessList::IsAnyProcessInside(game));

        QProcess running;
        QVERIFY(
            Start(running, game + QStringLiteral("/Game.app/Contents/MacOS/game"), {QStringLiteral("60")}));
        QVERIFY(ProcessList::IsAnyProcessInside(game));
        QVERIFY(ProcessList::IsAnyProcessInside(game + QLatin1Char('/')));
        QVERIFY(ProcessList::IsAnyProcessInside(root.path()));
        QVERIFY(ProcessList::IsAnyProcessInside(root.filePath(QStringLiteral("linked"))));
        // A folder whose name is a prefix of the game folder's holds nothing.
        QVERIFY(!ProcessList::IsAnyProcessInside(root.filePath(QStringLiteral("gam"))));
        QVERIFY(!ProcessList::IsAnyProcessInside(root.filePath(QStringLiteral("missing"))));

        Stop(running);
        QVERIFY(!ProcessList::IsAnyProcessInside(game));
    }

    void namingTheFolderDoesNotCount()
    {
        QTemporaryDir root;
        const QString game = root.filePath(QStringLiteral("game"));
        QVERIFY(QDir().mkpath(game));
        QFile log(game + QStringLiteral("/x.log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.close();

        // Names the folder in its arguments, has a file open there and works
        // in it, but its executable lies elsewhere.
        QProcess tail;
        tail.setWorkingDirectory(game);
        QVERIFY(Start(tail, QStandardPaths::findExecutable(QStringLiteral("tail")),
                      {QStringLiteral("-f"), game + QStringLiteral("/x.log")}));
        QVERIFY(!ProcessList::IsAnyProcessInside(game));
        Stop(tail);
    }

    void otherInstance()
    {
        // This process does not count as another instance of itself.
        QVERIFY(!ProcessList::IsOtherInstanceOf(QCoreApplication::applicationFilePath()));

        QTemporaryDir root;
        const QString launcher = root.filePath(QStringLiteral("Tessary-Online"));
        const QString copy = root.filePath(QStringLiteral("copy"));
        const QString hardLink = root.filePath(QStringLiteral("hardlink"));
        QVERIFY(PlaceSleeper(launcher));
        QVERIFY(PlaceSleeper(copy));
        QVERIFY(!ProcessList::IsOtherInstanceOf(launcher));

        QProcess running;
        QVERIFY(Start(running, launcher, {QStringLiteral("60")}));
        QVERIFY(ProcessList::IsOtherInstanceOf(launcher));
        // The same file under another name; the same bytes in another file do not count.
        QCOMPARE(::link(QFile::encodeName(launcher).constData(), QFile::encodeName(hardLink).constData()), 0);
        QVERIFY(ProcessList::IsOtherInstanceOf(hardLink));
        QVERIFY(!ProcessList::IsOtherInstanceOf(copy));

        // An update replaced the file the running launcher was started from.
        QVERIFY(QFile::remove(launcher));
        QVERIFY(ProcessList::IsOtherInstanceOf(launcher));
        QVERIFY(PlaceSleeper(launcher));
        QVERIFY(ProcessList::IsOtherInstanceOf(launcher));

        Stop(running);
        QVERIFY(!ProcessList::IsOtherInstanceOf(launcher));
        QVERIFY(!ProcessList::IsOtherInstanceOf(hardLink));
    }
};

QTEST_GUILESS_MAIN(TestProcessList)
#include "tst_processlist.moc"

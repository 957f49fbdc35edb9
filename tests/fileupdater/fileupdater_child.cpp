// Plays a launcher that gets killed while it holds the game folder's update
// lock or while the delta tool runs, for the tests that kill it:
//   fileupdater_child lock PATH                holds a QLockFile at PATH
//   fileupdater_child patch TOOL DELTA TARGET  runs FileUpdater::PatchFile
// "lock" prints "locked" once it holds the lock; both then wait to be killed.
// With FILEUPDATER_CHILD_DIE_AFTER_FORK set, "patch" kills itself the moment
// it has forked the tool's process, before that process runs the tool.
#include "fileupdater/FileUpdater.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QStringList>

#include <cstdio>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

void DieInParent()
{
    ::raise(SIGKILL);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("lock")) {
        QLockFile lock(args.at(2));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            return 1;
        std::printf("locked\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    if (args.size() == 5 && args.at(1) == QLatin1String("patch")) {
        FileUpdater updater;
        updater.SetPatchToolPath(args.at(2));
        if (qEnvironmentVariableIsSet("FILEUPDATER_CHILD_DIE_AFTER_FORK"))
            ::pthread_atfork(nullptr, DieInParent, nullptr);
        QString error;
        updater.PatchFile(QString(32, QLatin1Char('0')), args.at(3), args.at(4), error);
        std::printf("%s\n", qPrintable(error));
        return 0;
    }
    return 2;
}

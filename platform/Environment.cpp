/*
 * Adjusts the process environment before start-up: a private runtime folder when XDG_RUNTIME_DIR
 * is unset, and a cap on glibc's malloc arenas unless the environment sets one.
 */
#include "Environment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

void PrepareProcessEnvironment()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;

    const uid_t uid = ::geteuid();
    const passwd* user = ::getpwuid(uid);
    // Without a passwd entry the numeric uid names the folder, as in runtime-1000.
    const QByteArray name = user && user->pw_name ? QByteArray(user->pw_name) : QByteArray::number(uint(uid));
    const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/runtime-" + name;

    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat info;
    // lstat, not stat: a symlink, a plain file or a folder of another user at the path is refused
    // rather than followed.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid)
        return; // not ours: leave the decision to the toolkit
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", path);
}

void LimitAllocatorArenas()
{
#if defined(__GLIBC__)
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX"))
        ::mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace Platform

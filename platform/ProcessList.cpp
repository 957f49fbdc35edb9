#include "ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProc = QStringLiteral("/proc");
const QLatin1String kDeleted(" (deleted)");

struct ProcessImage
{
    QString path; // where the executable stood when it was started
    bool deleted; // the file was removed or replaced since
    dev_t device; // the file that runs, even when deleted
    ino_t inode;
};

// Calls `visit` for every readable process but this one until it returns true.
bool AnyProcess(const std::function<bool(const ProcessImage&)>& visit)
{
    const QString own = QString::number(::getpid());
    const QStringList entries = QDir(kProc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric, 10);
        if (!numeric || entry == own)
            continue;
        const QByteArray link = QFile::encodeName(kProc + QLatin1Char('/') + entry + QStringLiteral("/exe"));
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
        // Kernel threads have no executable, other users' processes give
        // EACCES, and a process may end at any moment: all are passed over.
        if (length <= 0)
            continue;
        struct stat status;
        if (::stat(link.constData(), &status) != 0)
            continue;
        ProcessImage image;
        image.path = QFile::decodeName(QByteArray(target, int(length)));
        // A name that really ends in " (deleted)" is taken for a deleted file;
        // the inode comparison still decides for the file itself.
        image.deleted = image.path.endsWith(kDeleted);
        if (image.deleted)
            image.path.chop(kDeleted.size());
        image.device = status.st_dev;
        image.inode = status.st_ino;
        if (visit(image))
            return true;
    }
    return false;
}

} // namespace

bool ProcessList::IsOtherInstanceOf(const QString& executablePath)
{
    const QFileInfo info(executablePath);
    const QString absolute = info.absoluteFilePath();
    // The kernel names a deleted file by its resolved path; when the file is
    // gone, resolve its folder.
    QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty())
        resolved = QFileInfo(info.absolutePath()).canonicalFilePath() + QLatin1Char('/') + info.fileName();
    struct stat status;
    const bool exists = ::stat(QFile::encodeName(absolute).constData(), &status) == 0;
    return AnyProcess([&](const ProcessImage& image) {
        if (exists && image.device == status.st_dev && image.inode == status.st_ino)
            return true;
        return image.deleted && image.path == resolved;
    });
}

bool ProcessList::IsAnyProcessInside(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    const QString prefix = canonical == QLatin1String("/") ? canonical : canonical + QLatin1Char('/');
    return AnyProcess([&](const ProcessImage& image) { return image.path.startsWith(prefix); });
}

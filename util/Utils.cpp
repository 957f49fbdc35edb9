#include "Utils.h"

#include "Md5Hash.h"

#include "log/QsLog.h"
#include "platform/PowerManagement.h"
#include "platform/SystemInfo.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QVector>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

quint32 Utils::m_iIOPMAssertionId = 0;

QString Utils::AppendPath(QString const& path1, QString const& path2)
{
    return QDir::cleanPath(path1 + QDir::separator() + path2);
}

static int LastSeparator(QString const& path)
{
    return qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

QString Utils::GetDirectoryName(QString const& path)
{
    const int index = LastSeparator(path);
    return index < 0 ? QString() : path.left(index);
}

QString Utils::GetFileName(QString const& path)
{
    const int index = LastSeparator(path);
    return index < 0 ? path : path.mid(index + 1);
}

void Utils::GetFilesList(QDir root, QStringList& files)
{
    files.clear();
    const QString rootPath = root.absolutePath();
    QDir rootDir(rootPath);

    // Explicit stack instead of recursion; linked folders are not followed.
    QVector<QString> folders{rootPath};
    while (!folders.isEmpty()) {
        const QString folderPath = folders.takeLast();
        QDir folder(folderPath);

        folder.setFilter(QDir::Files);
        folder.setSorting(QDir::Unsorted);
        for (const QFileInfo& info : folder.entryInfoList())
            files.append(rootDir.relativeFilePath(info.absoluteFilePath()));

        folder.setFilter(QDir::AllDirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
        for (const QFileInfo& info : folder.entryInfoList())
            folders.append(info.absoluteFilePath());
    }
}

void Utils::GetFilesAndFoldersList(QDir root, QSet<QString>& entries)
{
    const QString rootPath = root.absolutePath();
    QDirIterator it(rootPath, QStringList{QStringLiteral("*")},
                    QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString path = it.next();
        path.remove(0, rootPath.size());
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        entries.insert(path);
    }
}

bool Utils::IsDirEmpty(QString const& path)
{
    return QDir(path)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .isEmpty();
}

bool Utils::RenameOver(QString const& from, QString const& to, QString& error)
{
    // rename(2) swaps the name in one step: the old file (or a link standing
    // at the name) stays whole until the new one takes its place.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        error = QStringLiteral("could not rename ") + from + QStringLiteral(" to ") + to +
                QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

QString Utils::NewFileBeside(QString const& targetPath)
{
    return targetPath + QStringLiteral(".tessary-new");
}

// Copies through a new file beside the target, so a link at the target's name
// is replaced rather than written through, and a stop half-way leaves the old
// file in place.
static bool ReplaceFile(QString const& sourcePath, QString const& targetPath, QString& error)
{
    const QString beside = Utils::NewFileBeside(targetPath);
    QFile::remove(beside);
    if (!QFile::copy(sourcePath, beside)) {
        error = QStringLiteral("could not copy ") + sourcePath + QStringLiteral(" to ") + targetPath;
        return false;
    }
    if (!Utils::RenameOver(beside, targetPath, error)) {
        QFile::remove(beside);
        return false;
    }
    return true;
}

bool Utils::CopyFileExt(QString const& relativePath, QDir source, QDir destination, QString& error)
{
    const QString folder = GetDirectoryName(relativePath);
    if (!folder.isEmpty() && !destination.exists(folder) && !destination.mkpath(folder)) {
        error = QStringLiteral("could not create dir ") + folder;
        return false;
    }
    return ReplaceFile(AppendPath(source.absolutePath(), relativePath),
                       AppendPath(destination.absolutePath(), relativePath), error);
}

bool Utils::CopyFileExt(QString const& sourcePath, QString const& targetPath, QString& error)
{
    const QString folder = GetDirectoryName(targetPath);
    if (!folder.isEmpty() && !QDir(folder).exists())
        QDir().mkpath(folder);
    return ReplaceFile(sourcePath, targetPath, error);
}

bool Utils::CopyFileList(QStringList const& files, QDir source, QDir destination, QString& error)
{
    if (!destination.exists() && !destination.mkpath(QStringLiteral("."))) {
        error = QStringLiteral("could not create dir ") + destination.absolutePath();
        return false;
    }
    bool allCopied = true;
    for (const QString& file : files) {
        if (!CopyFileExt(file, source, destination, error))
            allCopied = false;
    }
    return allCopied;
}

// Adds the owner's read and write access (and search, for a folder) to what
// `path` already allows, without following a link at `path`.
static void AddOwnerAccess(QString const& path, bool isFolder)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return;
    ::chmod(native.constData(), (info.st_mode & 07777) | S_IRUSR | S_IWUSR | (isFolder ? S_IXUSR : 0));
}

bool Utils::rmDir(QString const& path)
{
    QDir dir(path);
    if (!dir.exists())
        return true;
    if (dir.removeRecursively())
        return true;

    // Read-only entries (as unpacked from some archives) block the removal:
    // give the owner access to everything and try once more. Links are never
    // followed: their targets may lie anywhere, outside the folder too.
    QStringList folders{path};
    while (!folders.isEmpty()) {
        const QString folder = folders.takeLast();
        AddOwnerAccess(folder, true);
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            if (entry.isSymLink())
                continue;
            if (entry.isDir())
                folders.append(entry.filePath());
            else
                AddOwnerAccess(entry.filePath(), false);
        }
    }
    return dir.removeRecursively();
}

// A temporary folder is usable when it is a folder that can be listed and
// that takes a new file; a probe file is made and removed to know the
// latter, since permission bits do not tell (immutable folders, read-only
// mounts, root).
static bool IsUsableTempFolder(QString const& path)
{
    if (!QFileInfo(path).isDir())
        return false;
    DIR* listing = ::opendir(QFile::encodeName(path).constData());
    if (!listing)
        return false;
    ::closedir(listing);
    QTemporaryFile probe(path + QStringLiteral("/.probe-XXXXXX"));
    return probe.open();
}

bool Utils::MakeCleanTempFolder(QDir base, QString name, QDir& result, bool clean)
{
    result = QDir(AppendPath(base.absolutePath(), name));
    const QString path = result.absolutePath();
    if (base.exists(name)) {
        if (!clean)
            return IsUsableTempFolder(path);
        if (!rmDir(path)) {
            // Part of the folder could not be removed: make sure the owner
            // can still use it, then accept it only when nothing at all is
            // left in it and it still takes files.
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner |
                                            QFile::ExeOwner);
            if (!IsUsableTempFolder(path))
                return false;
            const bool empty =
                QDir(path)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty();
            if (!empty) {
                QLOG_WARN() << QStringLiteral("Could not clean the temporary folder %1").arg(path);
            }
            return empty;
        }
    }
    return base.mkdir(name) && IsUsableTempFolder(path);
}

void Utils::AddPermissionsRecursively(QDir root, unsigned short permissions)
{
    QStringList files;
    GetFilesList(root, files);
    for (const QString& file : qAsConst(files)) {
        const QByteArray path = QFile::encodeName(AppendPath(root.absolutePath(), file));
        // A link is left as it is: its target may lie outside the folder.
        struct stat info;
        if (::lstat(path.constData(), &info) == 0 && !S_ISLNK(info.st_mode))
            ::chmod(path.constData(), (info.st_mode & 07777) | permissions);
    }
}

QString Utils::CalculateMd5(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("error opening file ") + path;

    Md5Hash hash;
    QByteArray block(32768, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read <= 0)
            break;
        hash.AddData(block.constData(), read);
    }
    return hash.HexResult();
}

namespace {

Utils::FreeSpaceSource& freeSpaceSource()
{
    static Utils::FreeSpaceSource source;
    return source;
}

} // namespace

void Utils::SetFreeSpaceSource(FreeSpaceSource source)
{
    freeSpaceSource() = std::move(source);
}

qint64 Utils::BytesAvailable(const QStorageInfo& storage)
{
    if (freeSpaceSource())
        return freeSpaceSource()(storage.rootPath());
    return storage.bytesAvailable();
}

qint64 Utils::GetFreeDiscSpace(QString path, bool& ready)
{
    QStorageInfo storage(path);
    ready = storage.isReady();
    if (ready && storage.isValid())
        return BytesAvailable(storage);
    return UnknownFreeSpace;
}

qint64 Utils::GetAvailableMemory()
{
    return Platform::PhysicalMemoryBytes();
}

QString Utils::GetTimeString(qint64 milliseconds)
{
    const int totalSeconds = static_cast<int>(milliseconds / 1000);
    const int seconds = totalSeconds % 60;
    const int minutes = (totalSeconds / 60) % 60;
    const int hours = (totalSeconds / 3600) % 24;
    const int days = totalSeconds / 86400;

    if (days == 0 && hours == 0 && minutes == 0)
        return QString::asprintf("%d sec", seconds);
    if (days == 0 && hours == 0)
        return QString::asprintf("%d min %d sec", minutes, seconds);
    if (days == 0)
        return QString::asprintf("%d h %d min %d sec", hours, minutes, seconds);
    return QString::asprintf("%dd d %d h %d min %d sec", days, hours, minutes, seconds);
}

void Utils::DebugPrint(QString text)
{
    QLOG_DEBUG() << text;
}

void Utils::DisablePowerSaving()
{
    // Update checks repeat every few seconds; holding one inhibition at a time
    // keeps a single release enough to let the display sleep again.
    if (m_iIOPMAssertionId == 0)
        m_iIOPMAssertionId =
            Platform::InhibitDisplaySleep(QStringLiteral("Tessary Online - Update downloading..."));
    QLOG_DEBUG() << "Utils::DisablePowerSaving()";
}

void Utils::ReenabledPowerSaving()
{
    if (m_iIOPMAssertionId != 0) {
        Platform::ReleaseDisplaySleepInhibition(m_iIOPMAssertionId);
        m_iIOPMAssertionId = 0;
    }
    QLOG_DEBUG() << "Utils::ReenabledPowerSaving()";
}

#pragma once

#include <functional>

#include <QDir>
#include <QSet>
#include <QString>
#include <QStringList>

// Static helpers for paths, listings, copying, deleting, checksums, disk
// space, memory, time texts and keeping the display awake. Error texts are
// plain English and come back through the QString& out-parameter.
class QStorageInfo;

class Utils
{
public:
    Utils() = default;

    static QString AppendPath(QString const& path1, QString const& path2);
    static QString GetDirectoryName(QString const& path);
    static QString GetFileName(QString const& path);

    static void GetFilesList(QDir root, QStringList& files);
    static void GetFilesAndFoldersList(QDir root, QSet<QString>& entries);
    static bool IsDirEmpty(QString const& path);

    static bool CopyFileExt(QString const& relativePath, QDir source, QDir destination, QString& error);
    static bool CopyFileExt(QString const& sourcePath, QString const& targetPath, QString& error);
    static bool CopyFileList(QStringList const& files, QDir source, QDir destination, QString& error);
    // Moves `from` onto the name `to` in one step, replacing a file or link
    // standing there (never writing through it). Both must be on one volume.
    static bool RenameOver(QString const& from, QString const& to, QString& error);
    // The name a new version of `targetPath` is written under before
    // RenameOver puts it in place.
    static QString NewFileBeside(QString const& targetPath);
    static bool rmDir(QString const& path);
    // Makes `name` in `base` (emptied first when `clean`) and sets `result` to
    // it. True only when the folder is there, can be listed and takes files,
    // and, when cleaning, is empty.
    static bool MakeCleanTempFolder(QDir base, QString name, QDir& result, bool clean);
    static void AddPermissionsRecursively(QDir root, unsigned short permissions);

    static QString CalculateMd5(QString path);
    static qint64 GetFreeDiscSpace(QString path, bool& ready);
    // The free bytes of a volume for the caller; everything that weighs free
    // space asks here, so tests can make a volume look full. `rootPath` is
    // the volume's root (QStorageInfo::rootPath()).
    static qint64 BytesAvailable(const QStorageInfo& storage);
    using FreeSpaceSource = std::function<qint64(const QString& rootPath)>;
    // An empty function restores the volume's real figure.
    static void SetFreeSpaceSource(FreeSpaceSource source);
    static qint64 GetAvailableMemory();
    static QString GetTimeString(qint64 milliseconds);
    static void DebugPrint(QString text);

    // Keep the display awake while an update runs, and allow it to sleep again.
    static void DisablePowerSaving();
    static void ReenabledPowerSaving();

    // What GetFreeDiscSpace answers for a volume it cannot query.
    static constexpr qint64 UnknownFreeSpace = 9000000000000LL;

private:
    static quint32 m_iIOPMAssertionId;
};

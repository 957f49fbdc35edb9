#pragma once

#include "fileupdater/FileUpdater.h"
#include "update/Version.h"

#include <QDir>
#include <QMap>
#include <QString>

// One entry of the latest-files table: what the table of contents says of a
// file of the latest version, and what the patch manifest says of its delta.
struct TTocFile
{
    QString m_sLatestMd5Hash;
    qint64 m_iFileSize = 0;
    qint64 m_iCompressedFileSize = 0;
    QString m_sOldMd5Hash;
    QString m_sPatchPath; // delta archive, relative to the update base URL
    qint64 m_iPatchFileSize = 0;
};

// The latest-files table: every file of the latest version keyed by its
// archive path ("folder/file.bin.zip"), in ascending key order, merged from
// the patch manifest (when there is one) and the table of contents.
//
// Keys come from the network. A key that is absolute, empty, or climbs out of
// its folder with ".." makes the list that holds it unreadable, because the
// key becomes a path in the game folder and in the download folder.
class LatestFiles
{
public:
    // Reads a patch manifest from `current` to `latest`. On failure the
    // entries read before the fault stay in the table.
    bool ParsePatchManifest(QString const& path, Version const& current, Version const& latest,
                            QString& error);
    // Reads a table of contents. On failure the entries read before the fault
    // stay in the table, so a caller must not take the table as complete.
    bool ParseToc(QString const& path, QString& error);

    void Clear() { m_Files.clear(); }
    QMap<QString, TTocFile> const& Files() const { return m_Files; }

    // The file-updater record of one entry: where the file is installed below
    // `gameFolder` and where its archive and delta are found below
    // `updateBaseUrl`.
    static FileUpdater::FileInfo MakeFileInfo(QString const& key, TTocFile const& entry,
                                              QDir const& gameFolder, QString const& updateBaseUrl,
                                              Version const& latest);

    // Whether an archive path from the network may name a file below a folder.
    static bool IsSafeRelativePath(QString const& path);

private:
    QMap<QString, TTocFile> m_Files;
};

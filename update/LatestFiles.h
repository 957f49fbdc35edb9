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
// Keys come from the network and become paths in the game folder, in the
// download folder and in URLs. A key is taken in its cleaned form ("Data//x.zip"
// and "Data/x.zip" are one file); a key that does not stay inside its folder,
// does not end in ".zip", names no file once ".zip" is removed, or holds "?",
// "#" or "%" makes the list that holds it unreadable, and so does a digest
// that is not 32 hexadecimal digits.
//
// A list that fails to read marks the table unreadable until Clear(): the
// entries read before the fault stay, but a caller must not act on them (the
// game-folder clean-up would delete every installed file they miss).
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

    void Clear()
    {
        m_Files.clear();
        m_bUnreadable = false;
    }
    // Whether every list read since the last Clear() was read whole.
    bool IsReadable() const { return !m_bUnreadable; }
    QMap<QString, TTocFile> const& Files() const { return m_Files; }

    // The file-updater record of one entry: where the file is installed below
    // `gameFolder` and where its archive and delta are found below
    // `updateBaseUrl`.
    static FileUpdater::FileInfo MakeFileInfo(QString const& key, TTocFile const& entry,
                                              QDir const& gameFolder, QString const& updateBaseUrl,
                                              Version const& latest);

    // The cleaned form of an archive path from the network, or an empty text
    // when it may not be used as a key.
    static QString NormalizedKey(QString const& key);
    static bool IsMd5(QString const& text);
    // Whether a relative path from the network stays below its folder.
    static bool IsSafeRelativePath(QString const& path);

private:
    bool Fail(QString& error, QString const& text);

    QMap<QString, TTocFile> m_Files;
    bool m_bUnreadable = false;
};

#pragma once

#include "update/Version.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One downloadable step from one version of an application to another: a
// patch archive, or the full download when `from` is the installed version
// and `to` the latest one.
struct TPatch
{
    Version from;
    Version to;
    QString m_sFile; // archive path relative to the update base URL
    qint64 m_iFileSize = 0;
};

// What "manifest.xml" says of one application on one platform.
struct ManifestApplication
{
    QString m_sKey;
    Version m_Latest;            // from "fullinstall"; empty when there is none
    QString m_sFullDownloadFile; // relative to the update base URL
    qint64 m_iFullDownloadSize = 0;
    // Whether "fullinstall" carried "forceexplicitversion", and its value
    // (true only for the exact text "True"). When absent, the application's
    // own default stands.
    bool m_bHasForceExplicitVersion = false;
    bool m_bForceExplicitVersion = false;
    QList<TPatch> m_Patches; // the "update" entries, in document order

    // Whether the manifest offers a patch folder from `from` to `to`.
    bool HasPatch(Version const& from, Version const& to) const;
};

// Reads the update manifest "manifest.xml".
//
// An application's entries are the "fullinstall" and "update" elements read
// while both the element named after the platform and the one named after the
// application are open, nested in either order and at any depth; everything
// else is ignored. An application's part is unreadable when the file cannot be
// opened, the XML is broken, an entry lacks a required attribute or holds a
// version that is not four numbers, no element named after the application
// exists, or a path in an entry is absolute or leaves the update site: such a
// manifest must not be acted on.
namespace UpdateManifest {

const QString FileName = QStringLiteral("manifest.xml");
// Keys of the two applications the manifest describes.
const QString GameKey = QStringLiteral("tessaryonline");
const QString LauncherKey = QStringLiteral("installer");
// What the window shows when an application's part cannot be read; it then
// offers Retry.
const QString ReadFailedStatus = QStringLiteral("Error processing updates.");
// The file in the game folder that holds the last-modified time of the last
// accepted manifest.
const QString TimeFileName = QStringLiteral("manifest_time");

bool ReadApplication(QString const& path, QString const& key, QString const& platform,
                     ManifestApplication& application, QString& error);
// The game's part, which must also name its latest version: every later step
// fetches files of that version.
bool ReadGame(QString const& path, QString const& platform, ManifestApplication& game, QString& error);

// The time stored in `path` (written by WriteStoredTime); invalid when the
// file is missing or does not hold a time, which never counts as newer than
// a downloaded manifest.
QDateTime ReadStoredTime(QString const& path);
bool WriteStoredTime(QString const& path, QDateTime const& time, QString& error);

} // namespace UpdateManifest

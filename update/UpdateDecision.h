#pragma once

#include "update/UpdateManifest.h"
#include "update/Version.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class LatestFiles;

// The decisions of an update check, as functions of their inputs: the window
// gathers the inputs, calls these and carries out what they answer.
namespace UpdateDecision {

// --- Launcher update -------------------------------------------------------

struct LauncherPlan
{
    QList<TPatch> patches; // in the order to apply; empty when nothing is due
    qint64 iTotalBytes = 0;
    bool bFullDownload = false; // the list is the one full download
};

// The downloads that take the launcher from `installed` to the manifest's
// latest version. The patch chain follows, from each version reached, the
// "update" with the greatest target (the first in the file on a tie). A chain
// that returns to a version already visited, or ends before the latest
// version, is replaced by the full download; so is one whose patches weigh
// more than the full download when the version must be matched exactly.
// `forceExplicitVersion` is the launcher's own setting, which the manifest's
// flag overrides when present. Without it the launcher only moves forward: an
// installed version that is not older than the latest one needs nothing. A
// manifest that names no latest launcher asks for nothing.
LauncherPlan PlanLauncherUpdate(Version const& installed, ManifestApplication const& launcher,
                                bool forceExplicitVersion);

// --- Stale manifests -------------------------------------------------------

// How many stale manifests are fetched again before the user is told.
constexpr int MaxStaleManifestRetries = 5;

enum class ManifestFreshness
{
    Accept, // store the remote time and go on
    Retry,  // fetch the manifest again shortly
    GiveUp, // tell the user the network delivered an outdated manifest
};

struct FreshnessResult
{
    ManifestFreshness verdict = ManifestFreshness::Accept;
    int iRetries = 0; // the retry count to keep for the next manifest
};

// A manifest older than the last accepted one (`stored`) is a stale copy from
// the content delivery network. An invalid stored time (no "manifest_time"
// yet) accepts anything. `retries` counts the stale copies fetched again in
// the current episode; it goes back to 0 when a copy is accepted or when the
// user is told.
FreshnessResult JudgeManifestTime(QDateTime const& remote, QDateTime const& stored, int retries);

// --- Game check mode -------------------------------------------------------

struct CheckInputs
{
    Version installed;         // the game's "version.txt"; empty when not installed
    Version latest;            // the manifest's latest game version
    bool bPatchExists = false; // the manifest offers a patch folder installed -> latest
    bool bRepairRequested = false;
    bool bReinstall = false;
    bool bJustInstalled = false;        // already known from an earlier check
    bool bJustInstalledSetting = false; // "JustInstalled_<server>" holds 1
};

struct CheckPlan
{
    bool bNeedsUpdate = false;
    // Fetch the patch manifest at `sPatchManifestUrl` first (it only adds
    // deltas); the table of contents at `sTocUrl` is always fetched.
    bool bFetchPatchManifest = false;
    QString sPatchManifestUrl;
    QString sTocUrl;
    // A visible check shows its progress and runs the full check (sizes and
    // digests); a background check stays quiet and compares sizes only.
    bool bVisibleCheck = false;
    bool bFullCheck = false;
    bool bRepairing = false;     // the update that follows is shown as a repair
    bool bJustInstalled = false; // the game folder is fresh from an install
};

CheckPlan PlanGameCheck(CheckInputs const& inputs);

// --- Game-folder clean-up --------------------------------------------------

// Entries of the game folder the clean-up always keeps (exact paths; what is
// below them is not protected).
QStringList KeptEntries();

// The entries of `listing` (paths relative to the game folder, files and
// folders) that the latest-files table does not account for: not a listed
// file's installed path ("a/b.bin" for "a/b.bin.zip") nor one of its parent
// folders, nor a kept entry. Entries that would not name something inside the
// game folder are never answered.
//
// Nothing at all is answered when the table is unreadable or lists no file:
// a cut or empty table would otherwise take every installed file with it.
QStringList CleanupSet(QSet<QString> const& listing, LatestFiles const& table);

// Deletes `entries` (from CleanupSet) below `gameFolder`: files, and folders
// with everything below them. A symbolic link is removed itself; what it
// points at is never touched. Failures leave the entry in place. Answers the
// entries deleted.
QStringList DeleteOutdated(QString const& gameFolder, QStringList const& entries);

// --- Disk space ------------------------------------------------------------

// Disk-space thresholds count megabytes of 1,000,000 bytes.
constexpr qint64 BytesPerMegabyte = 1000000;
// What must be free at start where temporary files go and the game lives.
constexpr qint64 StartupRequiredMegabytes = 1300;

// Whether `availableBytes` holds at least `requiredMegabytes` whole megabytes.
bool HasFreeMegabytes(qint64 availableBytes, qint64 requiredMegabytes);

struct Volume
{
    bool bValid = false; // the volume could be queried
    QString sRoot;       // its mount point: equal roots are one volume
    qint64 iAvailable = 0;
};

// The volume that holds `path`, or would hold it once created (the nearest
// existing folder above it is asked).
Volume VolumeOf(QString const& path);

enum class SpaceShortage
{
    None,
    GameVolume, // the installed files will not fit
    TempVolume, // the downloads will not fit
};

// Whether an update that writes `installBytes` into the game folder and
// downloads `downloadBytes` into the temporary folder fits. When both folders
// are on one volume it must hold both. A volume that cannot be queried is not
// held against the update.
SpaceShortage CheckUpdateSpace(qint64 installBytes, qint64 downloadBytes, Volume const& gameVolume,
                               Volume const& tempVolume);

} // namespace UpdateDecision

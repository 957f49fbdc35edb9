/*
 * Holds the update pipeline's decisions and the file operations they feed: the launcher's patch
 * chain or full download, whether a fetched manifest is stale enough to retry, what the game check
 * fetches and shows, which installed entries to delete, and whether the volumes have room. Most
 * functions compute only from their inputs; DeleteOutdated and VolumeOf touch the disk. CleanupSet
 * builds its keep-set from a LatestFiles table and refuses an unreadable or empty one.
 * DeleteOutdated then removes the returned entries below the game folder, skipping any entry
 * reached through a link.
 */
#include "UpdateDecision.h"

#include "fileupdater/FileUpdater.h"
#include "log/QsLog.h"
#include "update/LatestFiles.h"
#include "util/SafePath.h"
#include "util/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace {

// Whether a folder between `gameFolder` and `entry` is a symbolic link: what
// lies below it is outside the game folder.
bool PassesThroughLink(QString const& gameFolder, QString const& entry)
{
    // The last step is the entry itself and is not tested, so an entry that is a link is later
    // removed as a link. Example: for "a/b/c", gameFolder/a and gameFolder/a/b are tested.
    const QStringList steps = entry.split(QLatin1Char('/'));
    QString path = gameFolder;
    for (int i = 0; i + 1 < steps.size(); ++i) {
        path += QLatin1Char('/') + steps.at(i);
        if (QFileInfo(path).isSymLink())
            return true;
    }
    return false;
}

bool Contains(QList<Version> const& versions, Version const& version)
{
    return std::any_of(versions.begin(), versions.end(), [&](Version const& v) { return v == version; });
}

} // namespace

UpdateDecision::LauncherPlan UpdateDecision::PlanLauncherUpdate(Version const& installed,
                                                                ManifestApplication const& launcher,
                                                                bool forceExplicitVersion)
{
    // A value in the manifest overrides the caller's setting; the caller's setting applies only
    // when the manifest has none.
    const bool force =
        launcher.m_bHasForceExplicitVersion ? launcher.m_bForceExplicitVersion : forceExplicitVersion;
    const Version& latest = launcher.m_Latest;

    LauncherPlan plan;
    // A latest version with no platform means no launcher update, and the plan stays empty.
    if (latest.m_sPlatform.isEmpty())
        return plan;
    QList<Version> visited{installed};
    Version reached = installed;
    while (reached != latest) {
        const TPatch* best = nullptr;
        // From the version reached so far, the patch with the highest target is taken; among equal
        // targets the first one listed wins, because the comparison is strict.
        for (TPatch const& patch : launcher.m_Patches) {
            if (patch.from == reached && (!best || best->to < patch.to))
                best = &patch;
        }
        // The walk stops at a gap in the chain, or at a step that has no file to download.
        if (!best || best->m_sFile.isEmpty())
            break;
        // A manifest whose steps lead back to a version already passed would
        // never end the walk.
        if (Contains(visited, best->to))
            break;
        plan.patches.append(*best);
        plan.iTotalBytes += best->m_iFileSize;
        reached = best->to;
        visited.append(reached);
    }

    bool full = false;
    // Forced: anything short of latest goes full, and so does a chain costing more bytes than the
    // full download, such as 900 bytes against a full size of 800. Unforced: a chain ending below
    // latest goes full, and so does one that moved but did not end at latest. An installed version
    // above latest with no patch keeps the empty plan.
    if (force)
        full = reached != latest || plan.iTotalBytes > launcher.m_iFullDownloadSize;
    else
        full = reached < latest || (!plan.patches.isEmpty() && reached != latest);
    if (!full)
        return plan;

    // The chain is discarded; with no full-download file the plan is marked full but holds no
    // patch and totals 0.
    plan = LauncherPlan();
    plan.bFullDownload = true;
    if (!launcher.m_sFullDownloadFile.isEmpty()) {
        TPatch whole;
        whole.from = installed;
        whole.to = latest;
        whole.m_sFile = launcher.m_sFullDownloadFile;
        whole.m_iFileSize = launcher.m_iFullDownloadSize;
        plan.patches.append(whole);
        plan.iTotalBytes = whole.m_iFileSize;
    }
    return plan;
}

UpdateDecision::FreshnessResult UpdateDecision::JudgeManifestTime(QDateTime const& remote,
                                                                  QDateTime const& stored, int retries)
{
    FreshnessResult result;
    // An invalid time is older than any valid one: without a stored time
    // nothing is stale. An accepted copy ends a stale episode: the next one
    // gets its five retries again instead of inheriting an old count.
    if (!stored.isValid() || !(remote < stored)) {
        result.iRetries = 0;
        return result;
    }
    // Example: a remote time older than the stored one with retries 2 gives Retry and 3; at
    // MaxStaleManifestRetries the verdict is GiveUp and the count starts again at 0.
    if (retries >= MaxStaleManifestRetries) {
        result.verdict = ManifestFreshness::GiveUp;
        result.iRetries = 0;
    } else {
        result.verdict = ManifestFreshness::Retry;
        result.iRetries = retries + 1;
    }
    return result;
}

UpdateDecision::CheckPlan UpdateDecision::PlanGameCheck(CheckInputs const& in)
{
    CheckPlan plan;
    // Any difference counts, including an installed version that is newer than latest.
    plan.bNeedsUpdate = in.latest != in.installed;
    if (plan.bNeedsUpdate) {
        plan.bVisibleCheck = true;
        // A reinstall overrides a repair in both branches: the check is shown but is not a repair.
        plan.bRepairing = in.bRepairRequested && !in.bReinstall;
    } else if (in.bRepairRequested) {
        plan.bVisibleCheck = true;
        plan.bRepairing = !in.bReinstall;
    } else {
        // With nothing to update and no repair asked for, only a reinstall or a fresh install
        // makes the check visible.
        plan.bVisibleCheck = in.bReinstall;
    }
    plan.bJustInstalled = in.bJustInstalled || in.bJustInstalledSetting;
    plan.bVisibleCheck = plan.bVisibleCheck || plan.bJustInstalled;
    plan.bFullCheck = plan.bVisibleCheck;

    // The patch manifest is fetched only when an update is needed and a patch exists; the
    // table-of-contents URL is always set for latest.
    if (plan.bNeedsUpdate && in.bPatchExists) {
        plan.bFetchPatchManifest = true;
        plan.sPatchManifestUrl = in.installed.GetPatchUrl(in.latest);
    }
    plan.sTocUrl = in.latest.GetTocUrl();
    return plan;
}

QStringList UpdateDecision::KeptEntries()
{
    // Paths the clean-up keeps although no table lists them; they are matched exactly against
    // listing entries in cleaned form.
    return {
        UpdateManifest::TimeFileName,
        QStringLiteral("Tessary-Online.exe.eac"),
        QStringLiteral("Tessary-Online.app/Contents/Resources/Data/StreamingAssets/Audio/Mac/DecodedBanks"),
        QStringLiteral(
            "Tessary-Online.app/Contents/Resources/Data/StreamingAssets/Audio/Mac/DecodedBanks/English(US)"),
    };
}

QStringList UpdateDecision::CleanupSet(QSet<QString> const& listing, LatestFiles const& table)
{
    // An unreadable or empty table gives nothing to delete, so no installed file is removed on the
    // word of an incomplete list.
    if (!table.IsReadable() || table.Files().isEmpty())
        return QStringList();

    QSet<QString> keep;
    for (QString const& entry : KeptEntries())
        keep.insert(entry);
    for (auto it = table.Files().cbegin(); it != table.Files().cend(); ++it) {
        // Each installed path and the folders above it are kept, so "Data/Sub/x.bin" keeps the
        // file, "Data/Sub" and "Data". The walk stops at the first path already in the set.
        QString path = FileUpdater::InstalledPath(it.key());
        while (!path.isEmpty() && !keep.contains(path)) {
            keep.insert(path);
            const int slash = path.lastIndexOf(QLatin1Char('/'));
            path = slash < 0 ? QString() : path.left(slash);
        }
    }

    QStringList remove;
    for (QString const& entry : listing) {
        // Listing entries are compared in cleaned form, and an entry that cleans to empty is never
        // removed.
        const QString clean = SafePath::Normalized(entry);
        if (clean.isEmpty() || keep.contains(clean))
            continue;
        remove.append(clean);
    }
    // Sorting puts a folder before its contents, such as "a" before "a/b", and two spellings of
    // one path appear only once.
    remove.sort();
    remove.removeDuplicates();
    return remove;
}

QStringList UpdateDecision::DeleteOutdated(QString const& gameFolder, QStringList const& entries)
{
    QStringList deleted;
    for (QString const& entry : entries) {
        const QString clean = SafePath::Normalized(entry);
        // Entries reached through a linked folder are skipped, so nothing outside the game folder
        // is removed.
        if (clean.isEmpty() || PassesThroughLink(gameFolder, clean))
            continue;
        const QString path = SafePath::Join(gameFolder, clean);
        const QFileInfo info(path);
        // A folder deleted before took what was below it.
        if (!info.exists() && !info.isSymLink())
            continue;
        // A link to a folder goes to QFile::remove, which removes only the link and never what it
        // points at.
        if (info.isDir() && !info.isSymLink()) {
            if (QDir(path).removeRecursively()) {
                QLOG_INFO() << QStringLiteral("Delete out-dated folder and subfolders %1").arg(entry);
                // Only entries that were actually removed are reported, in the spelling the caller
                // gave.
                deleted.append(entry);
            }
        } else if (QFile::remove(path)) {
            QLOG_INFO() << QStringLiteral("Delete out-dated file %1").arg(entry);
            deleted.append(entry);
        }
    }
    return deleted;
}

bool UpdateDecision::HasFreeMegabytes(qint64 availableBytes, qint64 requiredMegabytes)
{
    // Integer division: a remainder smaller than a whole megabyte does not count.
    return availableBytes / BytesPerMegabyte >= requiredMegabytes;
}

UpdateDecision::Volume UpdateDecision::VolumeOf(QString const& path)
{
    // A path that does not exist yet is measured on its nearest existing ancestor, for example a
    // game folder still to be made on its drive. The walk ends at the root, whose parent is
    // itself.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            break;
        existing = parent;
    }
    Volume volume;
    const QStorageInfo storage(existing);
    // A volume that cannot be queried keeps bValid false, and CheckUpdateSpace then ignores it.
    if (!storage.isValid() || !storage.isReady())
        return volume;
    volume.bValid = true;
    volume.sRoot = storage.rootPath();
    volume.iAvailable = Utils::BytesAvailable(storage);
    return volume;
}

UpdateDecision::SpaceShortage UpdateDecision::CheckUpdateSpace(qint64 installBytes, qint64 downloadBytes,
                                                               Volume const& gameVolume,
                                                               Volume const& tempVolume)
{
    // Negative sizes count as zero.
    const qint64 install = qMax<qint64>(installBytes, 0);
    const qint64 download = qMax<qint64>(downloadBytes, 0);
    // When both paths share one volume it must hold the install and the download together: 5 GB
    // free against 3 GB plus 3 GB is a GameVolume shortage, although each would fit alone.
    const bool shared = gameVolume.bValid && tempVolume.bValid && gameVolume.sRoot == tempVolume.sRoot;
    if (shared)
        return gameVolume.iAvailable < install + download ? SpaceShortage::GameVolume : SpaceShortage::None;
    // Separate volumes are checked one at a time, the game volume first, and a volume that could
    // not be queried never reports a shortage.
    if (gameVolume.bValid && gameVolume.iAvailable < install)
        return SpaceShortage::GameVolume;
    if (tempVolume.bValid && tempVolume.iAvailable < download)
        return SpaceShortage::TempVolume;
    return SpaceShortage::None;
}

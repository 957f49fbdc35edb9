// The table of contents and the patch manifest, both downloaded from the
// update site: parsed alone and merged the way the update driver does it, and
// every entry turned into the paths the file updater writes to. Whatever the
// lists say, those paths must stay inside the game and download folders.

#include "FuzzSupport.h"
#include "fileupdater/FileUpdater.h"
#include "update/LatestFiles.h"
#include "update/Version.h"

#include <QDir>
#include <QString>

namespace {

const QString GameFolder = QStringLiteral("/fuzz/game");
const QString DownloadFolder = QStringLiteral("/fuzz/downloads");
const QString BaseUrl = QStringLiteral("https://updates.invalid/autoupdate/");

void CheckPaths(const LatestFiles& table, const Version& latest)
{
    for (auto it = table.Files().constBegin(); it != table.Files().constEnd(); ++it) {
        const FileUpdater::FileInfo info =
            LatestFiles::MakeFileInfo(it.key(), it.value(), QDir(GameFolder), BaseUrl, latest);
        FuzzSupport::ExpectInside(GameFolder, FileUpdater::InstalledPath(info.m_sLocalFileUrl),
                                  "an installed file lies outside the game folder");
        FuzzSupport::ExpectInside(GameFolder, info.m_sLocalFileUrl,
                                  "an archive path lies outside the game folder");
        FuzzSupport::ExpectInside(
            DownloadFolder, FileUpdater::DownloadPath(DownloadFolder, info.m_sRelPath, info.m_sRemoteFileUrl),
            "a download lies outside the download folder");
        if (!info.m_sRemotePatchFileUrl.isEmpty())
            FuzzSupport::ExpectInside(
                DownloadFolder,
                FileUpdater::DownloadPath(DownloadFolder, info.m_sRelPath, info.m_sRemotePatchFileUrl),
                "a delta download lies outside the download folder");
        if (!info.m_sRemoteFileUrl.startsWith(BaseUrl))
            FuzzSupport::Fail("a file is fetched from outside the update site", info.m_sRemoteFileUrl);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString file = FuzzSupport::Path(QStringLiteral("list.xml"));
    FuzzSupport::WriteInput(file, data, size);
    const QString application = QStringLiteral("tessaryonline");
    const QString platform = QStringLiteral("macosx");
    const Version current(application, platform, 1, 0, 0, 1);
    const Version latest(application, platform, 1, 0, 0, 2);
    QString error;

    LatestFiles toc;
    toc.ParseToc(file, error);
    CheckPaths(toc, latest);

    LatestFiles patch;
    patch.ParsePatchManifest(file, current, latest, error);
    CheckPaths(patch, latest);

    // The driver reads the patch manifest first and the table over it.
    LatestFiles merged;
    if (merged.ParsePatchManifest(file, current, latest, error))
        merged.ParseToc(file, error);
    CheckPaths(merged, latest);
    return 0;
}

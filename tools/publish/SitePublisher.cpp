/*
 * Publishes either a game build or a launcher installer into a site folder laid out the way the
 * launcher downloads from it. PublishGame first checks the version, the game folder and the site,
 * and takes a lock on the site. It then builds everything in a staging folder inside the site: one
 * zip per file, deltas from recent published versions that pass a check decode, a table of
 * contents, patch manifests, and full and patch archives. It moves these into the site and
 * rewrites the manifest last. Work runs on the global thread pool, where each job writes only its
 * own record, and WaitAll polls shared atomic counters to report progress. PublishLauncher copies
 * an installer in and updates only the launcher entry, and SummaryText formats whatever the last
 * successful call recorded.
 */
#include "SitePublisher.h"

#include "ZipWriter.h"
#include "archive/Zip.h"
#include "fileupdater/FileUpdater.h"
#include "util/Utils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtConcurrent>

#include <atomic>
#include <cstdio>
#include <limits>
#include <memory>

#ifndef TESSARY_XDELTA3
// Default program for making and check-decoding deltas. PublishGame accepts it either as a path to
// an executable or as a name it can find on the PATH.
#define TESSARY_XDELTA3 "xdelta3"
#endif

// Element name of the game's entry in the manifest, and the application name given to every game
// Version made here.
const QString SitePublisher::GameKey = QStringLiteral("tessaryonline");
// Element name of the launcher's entry in the manifest, and the application name given to launcher
// Versions.
const QString SitePublisher::LauncherKey = QStringLiteral("installer");
// Platform element that wraps both applications in the manifest, and the platform passed to every
// Version built in this file.
const QString SitePublisher::Platform = QStringLiteral("macosx");

namespace {

// Name of the site's manifest. The same name is used for each patch folder's manifest and for the
// instruction entry inside each patch archive.
const QString ManifestName = QStringLiteral("manifest.xml");
// Staging folder inside the site. It is emptied before each publish and removed again on every
// return, so a failed run leaves nothing behind.
const QString StagingName = QStringLiteral(".publish-staging");
// Suffix of delta files. Zipped deltas carry it in front of ZipSuffix, e.g. "a/b.dat.xdelta3.zip".
const QString DeltaSuffix = QStringLiteral(".xdelta3");
// Suffix of every zipped file. Table-of-contents paths carry it, and the Toc keys have it
// stripped.
const QString ZipSuffix = QStringLiteral(".zip");

// The places where the launcher looks for the game's version file, in order.
const QStringList VersionFiles = {QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt"),
                                  QStringLiteral("Tessary-Online.app/Contents/version.txt")};

// One mebibyte, used for the lower cap of the delta window and by Megabytes.
constexpr qint64 MiB = 1024 * 1024;

// ---------------------------------------------------------------- site state

struct TocEntry
{
    // Hex digest of the unzipped file, as listed in the table of contents.
    QString sMd5;
    // Unzipped size in bytes. It is 0 when the attribute is missing or not a number, since
    // toLongLong returns 0 then.
    qint64 iSize = 0;
    // Zipped size in bytes, with the same 0 fallback as iSize.
    qint64 iZipSize = 0;
};
// Keyed by the file's path in the game folder (without ".zip").
using Toc = QMap<QString, TocEntry>;

// Adds every "file" element of the table of contents at path into toc and ignores all other
// elements. It fails on an entry whose path lacks ".zip" or that has no md5, on XML errors, or if
// the file cannot be opened. Entries read before a failure stay in toc.
bool ReadToc(const QString& path, Toc& toc, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("could not open %1").arg(path);
        return false;
    }
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("file"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        QString key = attributes.value(QLatin1String("path")).toString();
        // The key drops the suffix, so "data/a.pak.zip" is stored under "data/a.pak"; the size
        // attributes are optional.
        if (!key.endsWith(ZipSuffix) || !attributes.hasAttribute(QLatin1String("md5"))) {
            error = QStringLiteral("%1: malformed entry \"%2\"").arg(path, key);
            return false;
        }
        key.chop(ZipSuffix.size());
        // operator[] creates the entry or reuses it, so a path listed twice keeps the values of
        // its last listing.
        TocEntry& entry = toc[key];
        entry.sMd5 = attributes.value(QLatin1String("md5")).toString();
        entry.iSize = attributes.value(QLatin1String("filesize")).toLongLong();
        entry.iZipSize = attributes.value(QLatin1String("compressedfilesize")).toLongLong();
    }
    if (reader.hasError()) {
        error = QStringLiteral("%1: %2").arg(path, reader.errorString());
        return false;
    }
    return true;
}

// One application's entries in "manifest.xml", attributes as they were read.
struct ManifestApplication
{
    // Set once any element was met inside both the platform element and this application's
    // element.
    bool bPresent = false;
    // Attributes of the last "fullinstall" element read, kept unchanged so that attributes this
    // code does not know survive a rewrite.
    QXmlStreamAttributes full;
    // Attributes of each "update" element, in document order.
    QList<QXmlStreamAttributes> updates;
};

// The two applications the publisher writes back. Any other content of the manifest is not kept.
struct Manifest
{
    ManifestApplication game;
    ManifestApplication launcher;
};

// Reads the entries the launcher would read: those inside both the platform
// element and the application element, in either nesting order.
bool ReadManifest(const QString& path, Manifest& manifest, QString& error)
{
    // A site with no manifest yet is not an error: the manifest is left empty, as if nothing were
    // published.
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("could not open %1").arg(path);
        return false;
    }
    QXmlStreamReader reader(&file);
    // Stack of the names of the open elements, so each element is judged by everything around it.
    QStringList open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            // Each end element pops the name its start element pushed.
            open.removeLast();
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QString name = reader.name().toString();
        open.append(name);
        ManifestApplication* application = nullptr;
        // contains looks through the whole stack, so the order of nesting does not matter. An
        // element inside both application elements counts for the game, because the game is tested
        // first.
        if (open.contains(SitePublisher::Platform) && open.contains(SitePublisher::GameKey))
            application = &manifest.game;
        else if (open.contains(SitePublisher::Platform) && open.contains(SitePublisher::LauncherKey))
            application = &manifest.launcher;
        if (!application)
            continue;
        // The application element itself also sets bPresent, even when it holds no fullinstall or
        // update.
        application->bPresent = true;
        // A second "fullinstall" replaces the first; every "update" is appended.
        if (name == QLatin1String("fullinstall"))
            application->full = reader.attributes();
        else if (name == QLatin1String("update"))
            application->updates.append(reader.attributes());
    }
    if (reader.hasError()) {
        error = QStringLiteral("%1: %2").arg(path, reader.errorString());
        return false;
    }
    return true;
}

// Reads the named attribute as a short version string of the given application on this platform.
Version AttributeVersion(const QXmlStreamAttributes& attributes, const QString& name,
                         const QString& application)
{
    return Version::FromShortString(attributes.value(name).toString(), application, SitePublisher::Platform);
}

// Writes one application element: its fullinstall first, if it has any attributes, then its
// updates in stored order, each with the attributes exactly as held.
void WriteApplication(QXmlStreamWriter& writer, const QString& key, const ManifestApplication& application)
{
    writer.writeStartElement(key);
    if (!application.full.isEmpty()) {
        writer.writeStartElement(QStringLiteral("fullinstall"));
        writer.writeAttributes(application.full);
        writer.writeEndElement();
    }
    for (const QXmlStreamAttributes& update : application.updates) {
        writer.writeStartElement(QStringLiteral("update"));
        writer.writeAttributes(update);
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

// The launcher refuses a manifest without an "installer" element, so one is
// always written, empty until a launcher is published.
QByteArray ManifestText(const Manifest& manifest)
{
    // Output is indented by two spaces. The platform element wraps both applications, with the
    // launcher written before the game.
    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("manifest"));
    writer.writeStartElement(SitePublisher::Platform);
    WriteApplication(writer, SitePublisher::LauncherKey, manifest.launcher);
    // The game element is written only when a game was found in the old manifest or has just been
    // published.
    if (manifest.game.bPresent)
        WriteApplication(writer, SitePublisher::GameKey, manifest.game);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return text;
}

// QSaveFile writes to a temporary file and renames it on commit. A reader sees either the old file
// or the whole new one, and any failure, including a short write, leaves the old file in place.
bool SaveAtomically(const QString& path, const QByteArray& content, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        error = QStringLiteral("could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Game versions whose table of contents is on the site, oldest first.
QList<Version> PublishedGameVersions(const QString& site)
{
    // Only folders named "macosx_A.B.C.D" under "perfileupdate" are candidates. A missing site or
    // folder gives an empty list.
    QList<Version> versions;
    static const QRegularExpression pattern(QStringLiteral("^macosx_(\\d+\\.\\d+\\.\\d+\\.\\d+)$"));
    const QDir folder(Utils::AppendPath(site, QStringLiteral("perfileupdate")));
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        Version version;
        // The folder pattern accepts any number of digits, but ParseVersion takes at most nine per
        // number, so a folder with longer numbers is skipped.
        if (!SitePublisher::ParseVersion(match.captured(1), SitePublisher::GameKey, version))
            continue;
        // A version folder counts only once its table of contents exists, so a folder without one
        // is ignored.
        if (QFileInfo::exists(Utils::AppendPath(site, version.GetTocUrl())))
            versions.append(version);
    }
    // Sorted by all four numbers with Compare.
    std::sort(versions.begin(), versions.end(),
              [](const Version& a, const Version& b) { return SitePublisher::Compare(a, b) < 0; });
    return versions;
}

// Checks that a version may follow every one already published.
bool CheckNewer(const Version& version, const QList<Version>& published, bool launcher, QString& error)
{
    // Every known version must pass all three tests; the first one that fails is reported.
    for (const Version& old : published) {
        // By Compare, which looks at all four numbers, the new version must be strictly greater.
        if (SitePublisher::Compare(version, old) <= 0) {
            error = QStringLiteral("version %1 is not newer than the published version %2")
                        .arg(version.toShortString(false), old.toShortString(false));
            return false;
        }
        // Launchers compare versions without the third number.
        if (version == old) {
            error =
                QStringLiteral("version %1 differs from the published version %2 only in the third number, "
                               "which launchers do not compare: installed copies would never update")
                    .arg(version.toShortString(false), old.toShortString(false));
            return false;
        }
        // The launcher replaces itself only when its version is "less" than
        // the published one, number by number.
        if (launcher && !(old < version)) {
            error =
                QStringLiteral("launchers at %1 would not take %2: they update only when the first, second "
                               "or fourth number grows")
                    .arg(old.toShortString(false), version.toShortString(false));
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- game files

// What a path must not hold so that it reaches the player unchanged: through
// XML attributes, URLs built by plain concatenation, zip entry names and the
// launcher's path helpers (which also take '\' for a separator).
bool CheckPath(const QString& path, QString& error)
{
    // Only the first problem found is reported; the loop stops once reason is set.
    QString reason;
    // A name holding an unpaired UTF-16 surrogate does not come back the same after the UTF-8
    // round trip, so it is refused here.
    if (path.contains(QChar::ReplacementCharacter) || QString::fromUtf8(path.toUtf8()) != path)
        reason = QStringLiteral("its name is not valid UTF-8");
    for (const QChar c : path) {
        if (!reason.isEmpty())
            break;
        // Covers C0 controls and DEL. Spaces and '/' are allowed, and '/' is the folder separator
        // in every path here.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            reason = QStringLiteral("it holds a control character");
        else if (c == QLatin1Char('\\'))
            reason = QStringLiteral("it holds a backslash, which the launcher reads as a folder separator");
        else if (c == QLatin1Char('#') || c == QLatin1Char('?') || c == QLatin1Char('%'))
            reason = QStringLiteral("it holds '%1', which would change the meaning of its URL").arg(c);
    }
    if (reason.isEmpty())
        return true;
    error = QStringLiteral("cannot publish \"%1\": %2").arg(path, reason);
    return false;
}

struct GameFile
{
    QString sPath; // relative to the game folder
    // Absolute path on disk, read by the zip, delta and archive jobs.
    QString sSource;
    // Size at listing time, used for progress and the summary.
    qint64 iSize = 0;
    // Only the owner's execute bit is looked at; it is carried into the zip entries.
    bool bExecutable = false;
    // Filled by the zip job: a 32-character hex digest, or else an error text that is moved into
    // sError.
    QString sMd5;
    // Path of this file's own zip under the staging copy of the version folder.
    QString sZip; // in the staging folder
    // Size of that zip. It is also the size an accepted delta's zip must stay below.
    qint64 iZipSize = 0;
    // Set by a pool job. Any non-empty value stops the publish after that stage.
    QString sError;
};

// Walks root recursively, including hidden and system entries, and lists regular files only.
// Folders are not listed; they follow from the file paths. It fails on the first symbolic link,
// non-regular entry, unpublishable path or case collision, and also fails when no file is found.
// The result is sorted by path with QString's case-sensitive ordering.
bool ListGameFiles(const QString& root, QList<GameFile>& files, QString& error)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    QMap<QString, QString> lowerCase;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString path = base.relativeFilePath(info.filePath());
        // Tested before isDir, which follows links, so a link to a folder is refused too; the
        // iterator itself does not descend into links.
        if (info.isSymLink()) {
            error =
                QStringLiteral("cannot publish \"%1\": symbolic links do not survive the update").arg(path);
            return false;
        }
        if (info.isDir())
            continue;
        if (!info.isFile()) {
            error = QStringLiteral("cannot publish \"%1\": it is not a regular file").arg(path);
            return false;
        }
        if (!CheckPath(path, error))
            return false;
        // The player's file system usually ignores case.
        const QString folded = path.toLower();
        if (lowerCase.contains(folded)) {
            error = QStringLiteral("cannot publish \"%1\" and \"%2\": their names differ only in case")
                        .arg(lowerCase.value(folded), path);
            return false;
        }
        lowerCase.insert(folded, path);
        GameFile file;
        file.sPath = path;
        file.sSource = info.absoluteFilePath();
        file.iSize = info.size();
        // Only the owner's execute bit decides.
        file.bExecutable = info.permissions() & QFileDevice::ExeOwner;
        files.append(file);
    }
    if (files.isEmpty()) {
        error = QStringLiteral("the game folder %1 holds no files").arg(root);
        return false;
    }
    std::sort(files.begin(), files.end(),
              [](const GameFile& a, const GameFile& b) { return a.sPath < b.sPath; });
    return true;
}

// Every folder above the given paths, each once, sorted, with a trailing '/'.
QStringList ParentFolders(const QStringList& paths)
{
    // A set, so a folder shared by many paths is listed once.
    QSet<QString> folders;
    for (const QString& path : paths) {
        // "a/b/c.txt" gives "a/b/" and then "a/"; a path with no slash gives nothing. A slash at
        // index 0 ends the loop without adding "/".
        int slash = path.lastIndexOf(QLatin1Char('/'));
        while (slash > 0) {
            folders.insert(path.left(slash + 1));
            // Searching again from just before the last slash found moves up one folder each turn.
            slash = path.lastIndexOf(QLatin1Char('/'), slash - 1);
        }
    }
    QStringList sorted = folders.values();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// ---------------------------------------------------------------- deltas

// The smaller of the source windows the launcher may decode with: a delta
// that decodes with it decodes on every player's machine.
qint64 LauncherSourceWindow()
{
    // Takes the lower of the values FileUpdater::SourceWindow gives for 0 and for the largest
    // qint64.
    return qMin(FileUpdater::SourceWindow(0), FileUpdater::SourceWindow(std::numeric_limits<qint64>::max()));
}

// Runs program and waits for it with no time limit. It succeeds only on a normal exit with code 0.
// On failure, error holds the command line and the program's merged output.
bool RunTool(const QString& program, const QStringList& arguments, QString& error)
{
    QProcess process;
    // Merging the two channels puts both output and error text into the failure message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        error = QStringLiteral("could not start %1: %2").arg(program, process.errorString());
        return false;
    }
    // With no timeout this returns only once the program has ended; a crash is caught by
    // exitStatus below.
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("%1 %2 failed: %3")
                    .arg(program, arguments.join(QLatin1Char(' ')),
                         QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

struct DeltaJob
{
    // Index into files, which no longer changes size once jobs exist.
    int iFile = 0;  // index into the game files
    // Index into patches.
    int iPatch = 0; // index into the patches
    // The earlier version's table-of-contents entry; the extracted old file must match its digest.
    TocEntry old;
    // The earlier version's zip of this file, already on the site.
    QString sOldZip;
    // Work folder of this job alone, named by the job's index.
    QString sWork;
    // Path of the delta in the work folder. The file is removed when the delta is refused or too
    // large.
    QString sDelta;    // the raw delta, kept for the patch archive
    QString sDeltaZip; // in the staging patch folder
    // Size of the zipped delta, written into the patch manifest.
    qint64 iDeltaZipSize = 0;
    // True only when the delta decoded back to the new file and its zip is smaller than the file's
    // own zip.
    bool bAccepted = false;
    // A refusal only drops the delta, and the file is then served whole.
    QString sRefused; // why the delta failed its check decode
    // Any error here stops the publish, unlike sRefused.
    QString sError;
};

struct Patch
{
    // The earlier published version this patch starts from.
    Version from;
    // That version's table of contents, read before staging begins.
    Toc toc;
    QString sFolder;  // staging copy of the patch folder
    QString sArchive; // staging copy of the "-patch-" archive
    // Set by the archive job when its archive cannot be written.
    QString sError;
};

// ---------------------------------------------------------------- running jobs

struct Counters
{
    // Stage name shown in progress reports. The stage name and both totals are set before the jobs
    // start.
    QString sStage;
    // Atomic, because pool threads raise these counters while WaitAll reads them.
    std::atomic<int> iFilesDone{0};
    std::atomic<qint64> iBytesDone{0};
    int iFilesTotal = 0;
    qint64 iBytesTotal = 0;
};

// Polls every 50 ms until every future has finished, then clears jobs so the list can be reused
// for the next stage. A report is made only when the counts changed, and only once 500 ms have
// passed since the last report or all jobs are done. Nothing is reported when report is empty or
// the stage has no files.
void WaitAll(QList<QFuture<void>>& jobs, const Counters& counters,
             const SitePublisher::ProgressFunction& report)
{
    // The -1 counts make the first poll differ from last.
    SitePublisher::Progress last{QString(), -1, 0, -1, 0};
    int elapsed = 0;
    for (;;) {
        bool running = false;
        for (const QFuture<void>& job : jobs)
            running = running || !job.isFinished();
        SitePublisher::Progress now{counters.sStage, counters.iFilesDone.load(), counters.iFilesTotal,
                                    counters.iBytesDone.load(), counters.iBytesTotal};
        const bool changed = now.iFilesDone != last.iFilesDone || now.iBytesDone != last.iBytesDone;
        if (report && counters.iFilesTotal > 0 && changed && (!running || elapsed >= 500)) {
            report(now);
            last = now;
            elapsed = 0;
        }
        if (!running)
            break;
        QThread::msleep(50);
        elapsed += 50;
    }
    jobs.clear();
}

QString LockPath(const QString& site)
{
    // The lock sits in the temporary folder, named by the MD5 hex of the site path, so every
    // publish given the same cleaned absolute path competes for the same lock.
    const QByteArray key = QCryptographicHash::hash(site.toUtf8(), QCryptographicHash::Md5).toHex();
    return Utils::AppendPath(QDir::tempPath(),
                             QStringLiteral("tessary-publish-%1.lock").arg(QLatin1String(key)));
}

QString Megabytes(qint64 bytes)
{
    // Sizes below 1 MiB are rounded up to whole KB: 1 byte gives "1 KB" and 1536 bytes give "2
    // KB". Larger sizes get one decimal: 1572864 gives "1.5 MB".
    if (bytes < MiB)
        return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
    return QString::number(double(bytes) / MiB, 'f', 1) + QStringLiteral(" MB");
}

// Moves `from` to `to`, replacing what is there.
bool MoveIntoPlace(const QString& from, const QString& to, QString& error)
{
    // The target is removed first, a folder recursively and a file or link as a file, so the
    // rename can replace it.
    const QFileInfo target(to);
    if (target.isDir() && !target.isSymLink())
        Utils::rmDir(to);
    else if (target.exists() || target.isSymLink())
        QFile::remove(to);
    QDir().mkpath(target.absolutePath());
    // std::rename moves within one file system. The staging folder is inside the site, so sources
    // and targets share it.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        error = QStringLiteral("could not move %1 to %2").arg(from, to);
        return false;
    }
    return true;
}

// The site folder of one publish, locked against a second publish into it,
// with the manifest it holds now.
struct OpenedSite
{
    // Cleaned absolute path of the site folder.
    QString path;
    QString manifestPath;
    // Held for as long as this struct lives; QLockFile releases the lock when it is destroyed.
    std::unique_ptr<QLockFile> lock;
    // The manifest as read once the lock was taken.
    Manifest manifest;
};

// The site need not exist yet, but a path to something that is not a folder is refused. The lock
// is taken without waiting, and the manifest is read only after the lock is held, so no other
// publish can change it before this one rewrites it.
bool OpenSite(const QString& siteArgument, OpenedSite& opened, QString& error)
{
    opened.path = QDir::cleanPath(QFileInfo(siteArgument).absoluteFilePath());
    if (QFileInfo::exists(opened.path) && !QFileInfo(opened.path).isDir()) {
        error = QStringLiteral("the site %1 is not a folder").arg(opened.path);
        return false;
    }
    opened.lock.reset(new QLockFile(LockPath(opened.path)));
    if (!opened.lock->tryLock(0)) {
        error = QStringLiteral("another publish into %1 is running").arg(opened.path);
        return false;
    }
    opened.manifestPath = Utils::AppendPath(opened.path, ManifestName);
    if (!ReadManifest(opened.manifestPath, opened.manifest, error)) {
        error = QStringLiteral("the site's manifest cannot be read: ") + error;
        return false;
    }
    return true;
}

} // namespace

// The delta tool defaults to TESSARY_XDELTA3.
SitePublisher::SitePublisher()
    : m_sDeltaTool(QStringLiteral(TESSARY_XDELTA3))
{}

bool SitePublisher::ParseVersion(const QString& text, const QString& application, Version& version)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,9})\\.(\\d{1,9})\\.(\\d{1,9})\\.(\\d{1,9})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    version = Version(application, Platform, match.captured(1).toInt(), match.captured(2).toInt(),
                      match.captured(3).toInt(), match.captured(4).toInt());
    return true;
}

int SitePublisher::Compare(const Version& a, const Version& b)
{
    const int left[4] = {a.m_iMajor, a.m_iMinor, a.m_iRevision, a.m_iBuild};
    const int right[4] = {b.m_iMajor, b.m_iMinor, b.m_iRevision, b.m_iBuild};
    for (int i = 0; i < 4; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

bool SitePublisher::PublishGame(const QString& siteArgument, const QString& versionText,
                                const QString& gameFolder, int deltasFrom, QString& error)
{
    // Each call starts from an empty summary.
    m_Summary = Summary();

    // Everything is checked before the site is touched.
    Version version;
    if (!ParseVersion(versionText, GameKey, version)) {
        error = QStringLiteral("--version must be four numbers A.B.C.D, not \"%1\"").arg(versionText);
        return false;
    }
    const QFileInfo gameInfo(gameFolder);
    if (!gameInfo.isDir()) {
        error = QStringLiteral("the game folder %1 does not exist").arg(gameFolder);
        return false;
    }
    const QString game = gameInfo.absoluteFilePath();
    QString versionFile;
    // The first candidate that exists, in VersionFiles order, is the one checked.
    for (const QString& candidate : VersionFiles) {
        if (QFileInfo(Utils::AppendPath(game, candidate)).isFile()) {
            versionFile = Utils::AppendPath(game, candidate);
            break;
        }
    }
    if (versionFile.isEmpty()) {
        error = QStringLiteral("the game folder %1 has no version file (%2)")
                    .arg(game, VersionFiles.join(QStringLiteral(" or ")));
        return false;
    }
    {
        // Checked the way the launcher will read it.
        const Version installed = Version::FromFile(versionFile);
        // Both sides are compared through toString(true).
        if (installed.toString(true) != version.toString(true)) {
            QFile file(versionFile);
            QString shown =
                file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.read(80)) : QString();
            shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
            error = QStringLiteral("the version file %1 holds \"%2\", not \"%3\" as --version %4 requires")
                        .arg(versionFile, shown, version.toString(true), versionText);
            return false;
        }
    }

    OpenedSite opened;
    if (!OpenSite(siteArgument, opened, error))
        return false;
    const QString& site = opened.path;
    const QString& manifestPath = opened.manifestPath;
    Manifest& manifest = opened.manifest;
    // known also takes the manifest's full-install version, which may have no table of contents,
    // so the new version must be newer than it too.
    const QList<Version> published = PublishedGameVersions(site);
    QList<Version> known = published;
    if (manifest.game.full.hasAttribute(QLatin1String("version")))
        known.append(AttributeVersion(manifest.game.full, QStringLiteral("version"), GameKey));
    // Game versions use the tests without the launcher-only rule.
    if (!CheckNewer(version, known, false, error))
        return false;

    QList<GameFile> files;
    if (!ListGameFiles(game, files, error))
        return false;

    QList<Patch> patches;
    // A negative deltasFrom takes every published version; otherwise only the newest deltasFrom
    // are taken. With 5 published and deltasFrom 2, first is 3, so patches start from the two
    // newest. With 0 there are no patches, and a value above the count takes all of them.
    const int first = deltasFrom < 0 ? 0 : qMax(0, published.size() - deltasFrom);
    for (int i = first; i < published.size(); ++i) {
        Patch patch;
        patch.from = published.at(i);
        if (!ReadToc(Utils::AppendPath(site, patch.from.GetTocUrl()), patch.toc, error)) {
            error = QStringLiteral("the table of contents of the published version %1 cannot be read: %2")
                        .arg(patch.from.toShortString(false), error);
            return false;
        }
        patches.append(patch);
    }
    // The tool is needed only when there are patches. It may be an executable path or a name found
    // on the PATH.
    if (!patches.isEmpty() && !QFileInfo(m_sDeltaTool).isExecutable() &&
        QStandardPaths::findExecutable(m_sDeltaTool).isEmpty()) {
        error = QStringLiteral("the delta tool %1 cannot be run").arg(m_sDeltaTool);
        return false;
    }

    // From here on the site changes, but only below the staging folder until
    // everything is made.
    if (!QDir().mkpath(site)) {
        error = QStringLiteral("could not create the site folder %1").arg(site);
        return false;
    }
    const QString staging = Utils::AppendPath(site, StagingName);
    // Leftovers of an earlier run are removed before staging starts.
    Utils::rmDir(staging);
    const QString work = Utils::AppendPath(staging, QStringLiteral("work"));
    const QString out = Utils::AppendPath(staging, QStringLiteral("site"));
    if (!QDir().mkpath(work) || !QDir().mkpath(out)) {
        error = QStringLiteral("could not create the staging folder %1").arg(staging);
        return false;
    }
    // Removes the staging folder on every return, after success too. It is declared after opened,
    // so it is destroyed first and the lock is still held while it cleans up.
    struct StagingGuard
    {
        QString sPath;
        ~StagingGuard() { Utils::rmDir(sPath); }
    } guard{staging};

    // out mirrors the site's layout, so step 5 moves each item by the same relative path.
    const QString versionFolder = Utils::AppendPath(out, version.GetTocUrlPath());
    for (Patch& patch : patches) {
        patch.sFolder = Utils::AppendPath(out, patch.from.GetPatchUrlPath(version));
        patch.sArchive = Utils::AppendPath(out, patch.from.toPatchString(version, true) + ZipSuffix);
    }
    // The full archive is named after version.toString(true).
    const QString fullArchiveName = version.toString(true) + ZipSuffix;
    QThreadPool* pool = QThreadPool::globalInstance();
    QList<QFuture<void>> jobs;

    // 1. Every file zipped on its own, with its digest.
    Counters zipping;
    zipping.sStage = QStringLiteral("zipping files");
    zipping.iFilesTotal = files.size();
    for (const GameFile& file : files)
        zipping.iBytesTotal += file.iSize;
    for (GameFile& file : files) {
        file.sZip = Utils::AppendPath(versionFolder, file.sPath + ZipSuffix);
        GameFile* target = &file;
        Counters* counters = &zipping;
        jobs.append(QtConcurrent::run(pool, [target, counters] {
            QDir().mkpath(QFileInfo(target->sZip).absolutePath());
            target->sMd5 = Utils::CalculateMd5(target->sSource);
            // A result that is not 32 characters long is taken as the error text.
            if (target->sMd5.size() != 32)
                target->sError = target->sMd5;
            else if (ZipWriter::WriteSingle(target->sZip, target->sSource,
                                            QFileInfo(target->sPath).fileName(), target->bExecutable,
                                            target->sError))
                target->iZipSize = QFileInfo(target->sZip).size();
            // Counted even on failure, so progress still reaches the total.
            counters->iBytesDone += target->iSize;
            ++counters->iFilesDone;
        }));
    }
    WaitAll(jobs, zipping, m_Progress);
    // The first failed file in path order is the one reported.
    for (const GameFile& file : files) {
        if (!file.sError.isEmpty()) {
            error = QStringLiteral("could not zip %1: %2").arg(file.sPath, file.sError);
            return false;
        }
    }

    // 2. Deltas from each earlier version for the files that changed.
    QList<DeltaJob> deltas;
    // Jobs are made only for files the earlier version had with another digest. New files and
    // unchanged ones get none. Jobs are ordered by patch, then by file.
    for (int p = 0; p < patches.size(); ++p) {
        for (int f = 0; f < files.size(); ++f) {
            const auto old = patches.at(p).toc.constFind(files.at(f).sPath);
            if (old == patches.at(p).toc.constEnd() || old->sMd5 == files.at(f).sMd5)
                continue;
            DeltaJob job;
            job.iFile = f;
            job.iPatch = p;
            job.old = *old;
            job.sOldZip =
                Utils::AppendPath(site, patches.at(p).from.GetTocUrlPath() + files.at(f).sPath + ZipSuffix);
            // The job's index as its folder name keeps every job's work apart.
            job.sWork = Utils::AppendPath(work, QString::number(deltas.size()));
            job.sDeltaZip =
                Utils::AppendPath(patches.at(p).sFolder, files.at(f).sPath + DeltaSuffix + ZipSuffix);
            deltas.append(job);
        }
    }
    Counters encoding;
    encoding.sStage = QStringLiteral("making deltas");
    encoding.iFilesTotal = deltas.size();
    for (const DeltaJob& job : deltas)
        encoding.iBytesTotal += files.at(job.iFile).iSize;
    // Copied so that each lambda holds its own value.
    const QString tool = m_sDeltaTool;
    for (DeltaJob& job : deltas) {
        DeltaJob* target = &job;
        const GameFile* file = &files.at(job.iFile);
        Counters* counters = &encoding;
        jobs.append(QtConcurrent::run(pool, [target, file, counters, tool] {
            // Counts the job as done on every return path, including errors.
            auto done = qScopeGuard([&] {
                counters->iBytesDone += file->iSize;
                ++counters->iFilesDone;
            });
            QString& error = target->sError;
            Zip zip(target->sOldZip);
            if (!zip.ExtractAll(QDir(target->sWork), error, QStringLiteral("old")))
                return;
            // The old file's zip entry is extracted to this path in the work folder.
            const QString old = Utils::AppendPath(target->sWork, QStringLiteral("old"));
            // A published file that does not match its table of contents stops the publish instead
            // of yielding a wrong delta.
            if (Utils::CalculateMd5(old) != target->old.sMd5) {
                error = QStringLiteral("the published %1 does not match its table of contents")
                            .arg(target->sOldZip);
                return;
            }
            // No file names in the delta (-A), no external decompression of
            // the inputs (-D), so the same files always give the same delta.
            // The window never exceeds the one the launcher decodes with.
            const qint64 decodeWindow = LauncherSourceWindow();
            // The old file's size is clamped between min(64 MiB, decodeWindow) and decodeWindow.
            // With a 256 MiB decode window, a 10 MiB file gets 64 MiB, a 100 MiB file gets 100 MiB
            // and a 1 GiB file gets 256 MiB.
            const QString window =
                QString::number(qBound(qMin(64 * MiB, decodeWindow), target->old.iSize, decodeWindow));
            target->sDelta = Utils::AppendPath(target->sWork, QStringLiteral("delta"));
            // -e encodes, -f overwrites an existing output, -B sets the source window and -s names
            // the old file as the source.
            if (!RunTool(tool,
                         {QStringLiteral("-e"), QStringLiteral("-f"), QStringLiteral("-D"),
                          QStringLiteral("-A"), QStringLiteral("-B"), window, QStringLiteral("-s"), old,
                          file->sSource, target->sDelta},
                         error))
                return;
            // A delta is published only once it decodes to the new file the
            // way the launcher will run it; one that does not is dropped and
            // the file is served whole.
            const QString check = Utils::AppendPath(target->sWork, QStringLiteral("check"));
            QString checkError;
            // The check decode uses the same arguments and window as the launcher. A failure here
            // only refuses the delta.
            if (!RunTool(tool, FileUpdater::PatchToolArguments(decodeWindow, old, target->sDelta, check),
                         checkError))
                target->sRefused = checkError;
            else if (Utils::CalculateMd5(check) != file->sMd5)
                target->sRefused = QStringLiteral("it decodes to other bytes than the new file");
            // The check output is removed whatever the check decided.
            QFile::remove(check);
            if (!target->sRefused.isEmpty()) {
                // A refused delta leaves no file behind; bAccepted stays false, so sDelta is never
                // used afterwards.
                QFile::remove(old);
                QFile::remove(target->sDelta);
                return;
            }
            QFile::remove(old);
            QDir().mkpath(QFileInfo(target->sDeltaZip).absolutePath());
            // The delta is zipped under the file's name plus DeltaSuffix, never marked executable.
            if (!ZipWriter::WriteSingle(target->sDeltaZip, target->sDelta,
                                        QFileInfo(file->sPath).fileName() + DeltaSuffix, false, error))
                return;
            target->iDeltaZipSize = QFileInfo(target->sDeltaZip).size();
            // With a 900 KB zipped file and a 1 MB zipped delta, the delta is dropped and the file
            // goes whole. Such a drop is not listed among the refused deltas.
            target->bAccepted = target->iDeltaZipSize < file->iZipSize;
            if (!target->bAccepted) {
                QFile::remove(target->sDeltaZip);
                QFile::remove(target->sDelta);
            }
        }));
    }
    WaitAll(jobs, encoding, m_Progress);
    // Only hard errors stop the publish; refused deltas go into the summary.
    for (const DeltaJob& job : deltas) {
        if (!job.sError.isEmpty()) {
            error = QStringLiteral("could not make the delta of %1 from %2: %3")
                        .arg(files.at(job.iFile).sPath, patches.at(job.iPatch).from.toShortString(false),
                             job.sError);
            return false;
        }
    }

    // 3. The table of contents, the patch manifests and the archives.
    {
        // One "file" element per game file in path order, with the ".zip" path, digest and both
        // sizes; later publishes read it back with ReadToc.
        QByteArray text;
        QXmlStreamWriter writer(&text);
        writer.setAutoFormatting(true);
        writer.setAutoFormattingIndent(2);
        writer.writeStartDocument();
        writer.writeStartElement(QStringLiteral("toc"));
        writer.writeAttribute(QStringLiteral("version"), version.toShortString(true));
        for (const GameFile& file : files) {
            writer.writeStartElement(QStringLiteral("file"));
            writer.writeAttribute(QStringLiteral("path"), file.sPath + ZipSuffix);
            writer.writeAttribute(QStringLiteral("md5"), file.sMd5);
            writer.writeAttribute(QStringLiteral("filesize"), QString::number(file.iSize));
            writer.writeAttribute(QStringLiteral("compressedfilesize"), QString::number(file.iZipSize));
            writer.writeEndElement();
        }
        writer.writeEndElement();
        writer.writeEndDocument();
        if (!SaveAtomically(Utils::AppendPath(out, version.GetTocUrl()), text, error))
            return false;
    }

    QStringList allPaths;
    for (const GameFile& file : files)
        allPaths.append(file.sPath);
    Counters archiving;
    archiving.sStage = QStringLiteral("writing archives");
    // One archive job for the full archive, plus one per patch.
    archiving.iFilesTotal = 1 + patches.size();
    QString fullArchiveError;
    {
        // Folder entries come first, then every file, each given both its source and its zip from
        // stage 1.
        QList<ZipWriter::Entry> entries;
        for (const QString& folder : ParentFolders(allPaths))
            entries.append({folder, QString(), QString(), false});
        for (const GameFile& file : files)
            entries.append({file.sPath, file.sSource, file.sZip, file.bExecutable});
        const QString path = Utils::AppendPath(out, fullArchiveName);
        Counters* counters = &archiving;
        // fullArchiveError is captured by reference and read only after WaitAll has returned.
        jobs.append(QtConcurrent::run(pool, [entries, path, counters, &fullArchiveError] {
            ZipWriter::Write(path, entries, fullArchiveError);
            ++counters->iFilesDone;
        }));
    }

    // Pointers into deltas stay valid, since deltas no longer changes.
    QMap<int, QList<const DeltaJob*>> deltasOfPatch;
    for (const DeltaJob& job : deltas)
        deltasOfPatch[job.iPatch].append(&job);
    for (int p = 0; p < patches.size(); ++p) {
        Patch& patch = patches[p];
        // Keyed by path, so the patch manifest lists deltas in path order.
        QMap<QString, const DeltaJob*> accepted;
        for (const DeltaJob* job : deltasOfPatch.value(p)) {
            if (job->bAccepted)
                accepted.insert(files.at(job->iFile).sPath, job);
        }
        PatchSummary summary;
        summary.from = patch.from;
        // Counts every file that changed since that version, whether its delta was accepted,
        // refused or too large.
        summary.iChangedFiles = deltasOfPatch.value(p).size();
        for (const DeltaJob* job : deltasOfPatch.value(p)) {
            if (!job->sRefused.isEmpty())
                summary.refusedDeltas.append({files.at(job->iFile).sPath, job->sRefused});
        }

        // The patch manifest the launcher reads: one entry per delta.
        QByteArray patchManifest;
        QXmlStreamWriter writer(&patchManifest);
        writer.setAutoFormatting(true);
        writer.setAutoFormattingIndent(2);
        writer.writeStartDocument();
        writer.writeStartElement(QStringLiteral("patch"));
        writer.writeAttribute(QStringLiteral("from"), patch.from.toShortString(true));
        writer.writeAttribute(QStringLiteral("to"), version.toShortString(true));
        // Each entry gives the old digest the player's file must have, and the digest it must have
        // after patching.
        for (auto it = accepted.constBegin(); it != accepted.constEnd(); ++it) {
            const GameFile& file = files.at(it.value()->iFile);
            writer.writeStartElement(QStringLiteral("patchfile"));
            writer.writeAttribute(QStringLiteral("file"), file.sPath);
            writer.writeAttribute(QStringLiteral("md5"), it.value()->old.sMd5);
            writer.writeAttribute(QStringLiteral("patchfile"), file.sPath + DeltaSuffix);
            writer.writeAttribute(QStringLiteral("newmd5"), file.sMd5);
            writer.writeAttribute(QStringLiteral("patchfilesize"),
                                  QString::number(it.value()->iDeltaZipSize));
            writer.writeEndElement();
            ++summary.iDeltas;
            summary.iZippedFileBytes += file.iZipSize;
            summary.iZippedDeltaBytes += it.value()->iDeltaZipSize;
        }
        writer.writeEndElement();
        writer.writeEndDocument();
        // The folder may not exist when no delta was accepted; a patch manifest with no entries is
        // written anyway.
        QDir().mkpath(patch.sFolder);
        if (!SaveAtomically(Utils::AppendPath(patch.sFolder, ManifestName), patchManifest, error))
            return false;
        m_Summary.patches.append(summary);

        // The instructions of the folder patcher: keep what is unchanged,
        // rebuild what has a delta, take the rest from the archive.
        QByteArray instructions;
        QXmlStreamWriter steps(&instructions);
        steps.setAutoFormatting(true);
        steps.setAutoFormattingIndent(2);
        steps.writeStartDocument();
        steps.writeStartElement(QStringLiteral("patch"));
        steps.writeAttribute(QStringLiteral("from"), patch.from.toShortString(true));
        steps.writeAttribute(QStringLiteral("to"), version.toShortString(true));
        QList<ZipWriter::Entry> contents;
        for (const GameFile& file : files) {
            const auto old = patch.toc.constFind(file.sPath);
            if (old != patch.toc.constEnd() && old->sMd5 == file.sMd5) {
                steps.writeStartElement(QStringLiteral("keepfile"));
                steps.writeAttribute(QStringLiteral("file"), file.sPath);
                steps.writeAttribute(QStringLiteral("md5"), file.sMd5);
            } else if (const DeltaJob* job = accepted.value(file.sPath)) {
                // Deltas go under "deltas/" and whole files under "files/" inside the archive.
                const QString name = QStringLiteral("deltas/") + file.sPath + DeltaSuffix;
                steps.writeStartElement(QStringLiteral("patchfile"));
                steps.writeAttribute(QStringLiteral("file"), file.sPath);
                steps.writeAttribute(QStringLiteral("patchfile"), name);
                steps.writeAttribute(QStringLiteral("md5"), job->old.sMd5);
                steps.writeAttribute(QStringLiteral("newmd5"), file.sMd5);
                contents.append({name, job->sDelta, job->sDeltaZip, false});
            } else {
                const QString name = QStringLiteral("files/") + file.sPath;
                steps.writeStartElement(QStringLiteral("newfile"));
                steps.writeAttribute(QStringLiteral("file"), file.sPath);
                steps.writeAttribute(QStringLiteral("sourcefile"), name);
                steps.writeAttribute(QStringLiteral("md5"), file.sMd5);
                contents.append({name, file.sSource, file.sZip, file.bExecutable});
            }
            steps.writeEndElement();
        }
        steps.writeEndElement();
        steps.writeEndDocument();
        // The instructions live in the work folder, which is never moved to the site; they enter
        // the archive as its manifest.
        const QString instructionFile = Utils::AppendPath(work, QStringLiteral("patch-%1.xml").arg(p));
        if (!SaveAtomically(instructionFile, instructions, error))
            return false;
        QStringList names;
        for (const ZipWriter::Entry& entry : contents)
            names.append(entry.sName);
        // The instructions come first, then the folder entries, then the contents.
        QList<ZipWriter::Entry> entries{{ManifestName, instructionFile, QString(), false}};
        for (const QString& folder : ParentFolders(names))
            entries.append({folder, QString(), QString(), false});
        entries.append(contents);
        // patches is not resized while jobs run, so target stays valid.
        Patch* target = &patch;
        Counters* counters = &archiving;
        jobs.append(QtConcurrent::run(pool, [entries, target, counters] {
            ZipWriter::Write(target->sArchive, entries, target->sError);
            ++counters->iFilesDone;
        }));
    }
    WaitAll(jobs, archiving, m_Progress);
    // Errors are checked only after every archive job has finished.
    if (!fullArchiveError.isEmpty()) {
        error = QStringLiteral("could not write the full archive: ") + fullArchiveError;
        return false;
    }
    for (const Patch& patch : patches) {
        if (!patch.sError.isEmpty()) {
            error = QStringLiteral("could not write the patch archive: ") + patch.sError;
            return false;
        }
    }

    // 4. The new manifest: this version's full archive and every patch
    //    archive, next to the updates published before.
    Manifest next = manifest;
    next.game.bPresent = true;
    next.game.full = QXmlStreamAttributes();
    next.game.full.append(QStringLiteral("file"), fullArchiveName);
    next.game.full.append(QStringLiteral("version"), version.toShortString(false));
    // The size of the full archive as it lies in staging.
    next.game.full.append(QStringLiteral("filesize"),
                          QString::number(QFileInfo(Utils::AppendPath(out, fullArchiveName)).size()));
    QList<QXmlStreamAttributes> updates;
    // Updates already listed as leading to this version are dropped, so they are not listed twice.
    for (const QXmlStreamAttributes& update : manifest.game.updates) {
        if (AttributeVersion(update, QStringLiteral("toversion"), GameKey) != version)
            updates.append(update);
    }
    for (int p = 0; p < patches.size(); ++p) {
        const QString name = patches.at(p).from.toPatchString(version, true) + ZipSuffix;
        const qint64 size = QFileInfo(patches.at(p).sArchive).size();
        QXmlStreamAttributes update;
        update.append(QStringLiteral("fromversion"), patches.at(p).from.toShortString(false));
        update.append(QStringLiteral("toversion"), version.toShortString(false));
        update.append(QStringLiteral("file"), name);
        update.append(QStringLiteral("filesize"), QString::number(size));
        updates.append(update);
        m_Summary.patches[p].iArchiveBytes = size;
    }
    // Ordered by toversion, then by fromversion, ascending; a stable sort keeps ties in order.
    std::stable_sort(updates.begin(), updates.end(),
                     [](const QXmlStreamAttributes& a, const QXmlStreamAttributes& b) {
                         const int to = Compare(AttributeVersion(a, QStringLiteral("toversion"), GameKey),
                                                AttributeVersion(b, QStringLiteral("toversion"), GameKey));
                         if (to != 0)
                             return to < 0;
                         return Compare(AttributeVersion(a, QStringLiteral("fromversion"), GameKey),
                                        AttributeVersion(b, QStringLiteral("fromversion"), GameKey)) < 0;
                     });
    next.game.updates = updates;

    // 5. Into place: the new folders and archives first, the manifest last.
    QStringList moves{version.GetTocUrlPath(), fullArchiveName};
    for (const Patch& patch : patches) {
        moves.append(patch.from.GetPatchUrlPath(version));
        moves.append(patch.from.toPatchString(version, true) + ZipSuffix);
    }
    for (const QString& move : moves) {
        QString relative = move;
        // The trailing '/' is dropped so the path names the folder itself.
        if (relative.endsWith(QLatin1Char('/')))
            relative.chop(1);
        if (!MoveIntoPlace(Utils::AppendPath(out, relative), Utils::AppendPath(site, relative), error))
            return false;
    }
    // Written last, so the manifest never names files that are not yet in place.
    if (!SaveAtomically(manifestPath, ManifestText(next), error))
        return false;

    // The totals are filled only once the publish has succeeded.
    m_Summary.iFiles = files.size();
    for (const GameFile& file : files) {
        m_Summary.iBytes += file.iSize;
        m_Summary.iZippedBytes += file.iZipSize;
    }
    // Taken from the filesize just recorded in the manifest.
    m_Summary.iFullArchiveBytes = next.game.full.value(QLatin1String("filesize")).toLongLong();
    return true;
}

// Publishes an installer file as the launcher's full install. Only the manifest's current launcher
// version is compared, with the launcher-only rule added. The installer is renamed after the
// version, copied into staging and moved into the site, and then the manifest's launcher entry is
// replaced while its updates and the game entry are kept.
bool SitePublisher::PublishLauncher(const QString& siteArgument, const QString& versionText,
                                    const QString& installer, QString& error)
{
    m_Summary = Summary();
    Version version;
    if (!ParseVersion(versionText, LauncherKey, version)) {
        error = QStringLiteral("--version must be four numbers A.B.C.D, not \"%1\"").arg(versionText);
        return false;
    }
    const QFileInfo installerInfo(installer);
    // An empty installer is refused along with a missing one.
    if (!installerInfo.isFile() || installerInfo.size() == 0) {
        error = QStringLiteral("the installer %1 is missing or empty").arg(installer);
        return false;
    }
    OpenedSite opened;
    if (!OpenSite(siteArgument, opened, error))
        return false;
    const QString& site = opened.path;
    const QString& manifestPath = opened.manifestPath;
    Manifest& manifest = opened.manifest;
    // Holds at most one version, the launcher's current full install.
    QList<Version> known;
    if (manifest.launcher.full.hasAttribute(QLatin1String("version")))
        known.append(AttributeVersion(manifest.launcher.full, QStringLiteral("version"), LauncherKey));
    if (!CheckNewer(version, known, true, error))
        return false;

    // The installer keeps its kind (the suffix the system opens it by).
    QString name = version.toString(true);
    // QFileInfo::suffix is the text after the last dot, so "setup.tar.gz" keeps only "gz".
    if (!installerInfo.suffix().isEmpty())
        name += QLatin1Char('.') + installerInfo.suffix();
    // The name ends up in the manifest and in a URL, so it passes the same checks as game paths.
    if (!CheckPath(name, error))
        return false;
    if (!QDir().mkpath(site)) {
        error = QStringLiteral("could not create the site folder %1").arg(site);
        return false;
    }
    const QString staging = Utils::AppendPath(site, StagingName);
    Utils::rmDir(staging);
    QDir().mkpath(staging);
    struct StagingGuard
    {
        QString sPath;
        ~StagingGuard() { Utils::rmDir(sPath); }
    } guard{staging};
    // Copying into staging first lets the final step be a rename within the site folder.
    const QString copy = Utils::AppendPath(staging, name);
    if (!QFile::copy(installerInfo.absoluteFilePath(), copy)) {
        error = QStringLiteral("could not copy %1 into the site").arg(installer);
        return false;
    }
    if (!MoveIntoPlace(copy, Utils::AppendPath(site, name), error))
        return false;

    Manifest next = manifest;
    next.launcher.bPresent = true;
    next.launcher.full = QXmlStreamAttributes();
    next.launcher.full.append(QStringLiteral("file"), name);
    next.launcher.full.append(QStringLiteral("version"), version.toShortString(false));
    // The size recorded is that of the source installer.
    next.launcher.full.append(QStringLiteral("filesize"), QString::number(installerInfo.size()));
    if (!SaveAtomically(manifestPath, ManifestText(next), error))
        return false;
    m_Summary.iFiles = 1;
    m_Summary.iBytes = installerInfo.size();
    m_Summary.sInstaller = name;
    return true;
}

// Describes the last successful publish. A launcher publish gives its file name and byte count. A
// game publish gives the file totals, the full archive size and one line per patch.
QString SitePublisher::SummaryText() const
{
    if (!m_Summary.sInstaller.isEmpty())
        return QStringLiteral("%1, %2 bytes").arg(m_Summary.sInstaller).arg(m_Summary.iBytes);
    QString text = QStringLiteral("%1 files, %2 (zipped %3)")
                       .arg(m_Summary.iFiles)
                       .arg(Megabytes(m_Summary.iBytes), Megabytes(m_Summary.iZippedBytes));
    if (m_Summary.iFullArchiveBytes > 0)
        text += QStringLiteral("; full archive %1").arg(Megabytes(m_Summary.iFullArchiveBytes));
    for (const PatchSummary& patch : m_Summary.patches) {
        // The saving is counted over accepted deltas only: the zipped files they replace minus the
        // deltas' zips.
        text += QStringLiteral("\n  from %1: %2 of %3 changed files by delta, %4 instead of %5 (saves %6); "
                               "patch archive %7")
                    .arg(patch.from.toShortString(false))
                    .arg(patch.iDeltas)
                    .arg(patch.iChangedFiles)
                    .arg(Megabytes(patch.iZippedDeltaBytes), Megabytes(patch.iZippedFileBytes),
                         Megabytes(patch.iZippedFileBytes - patch.iZippedDeltaBytes),
                         Megabytes(patch.iArchiveBytes));
        // Only deltas refused by their check decode are listed; deltas dropped for size are not.
        for (const QPair<QString, QString>& refused : patch.refusedDeltas)
            text += QStringLiteral("\n    no delta for %1, it goes whole: its check decode failed: %2")
                        .arg(refused.first, refused.second);
    }
    return text;
}

/*
 * Reads two XML manifests into m_Files, with one entry per normalized archive path that ends in
 * .zip. ParseToc sets the latest md5 and sizes; ParsePatchManifest sets the md5 a patch applies to
 * and the patch's path and size. Both create an entry on a key's first mention and write separate
 * fields, so either may run first. Every failure goes through Fail, which stores the message and
 * marks the files unreadable. MakeFileInfo then turns one entry into the local path and download
 * URLs that FileUpdater uses.
 */
#include "LatestFiles.h"

#include "util/SafePath.h"
#include "util/Utils.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// A decimal attribute; missing or not a number gives 0.
qint64 SizeAttribute(QXmlStreamAttributes const& attributes, QString const& name)
{
    bool ok = false;
    // A value above the signed range turns negative in the cast and is mapped to 0, like a missing
    // one.
    const qint64 value = static_cast<qint64>(attributes.value(name).toULongLong(&ok));
    return ok && value >= 0 ? value : 0;
}

const QString ZipSuffix = QStringLiteral(".zip");

// Characters that a URL reads as query, fragment or escape: in a key they
// would change which file is downloaded and what it is called.
bool HasUrlSyntax(QString const& text)
{
    return text.contains(QLatin1Char('?')) || text.contains(QLatin1Char('#')) ||
           text.contains(QLatin1Char('%'));
}

} // namespace

QString LatestFiles::NormalizedKey(QString const& key)
{
    // The suffix and the URL characters are checked on the raw key, before normalizing could
    // change them.
    if (!key.endsWith(ZipSuffix) || HasUrlSyntax(key))
        return QString();
    const QString clean = SafePath::Normalized(key);
    // Normalizing must give a non-empty path that still ends in .zip; otherwise the key is refused
    // with an empty string.
    if (clean.isEmpty() || !clean.endsWith(ZipSuffix))
        return QString();
    // The installed file: its name must be a name of its own, not empty
    // ("Data/.zip", where the archive's entry would choose it) nor a step.
    const QString installed = FileUpdater::InstalledPath(clean);
    const QString name = installed.mid(installed.lastIndexOf(QLatin1Char('/')) + 1);
    // The installed path must already be in normalized form, so it cannot carry steps or
    // separators that were not visible in the clean key.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        SafePath::Normalized(installed) != installed)
        return QString();
    return clean;
}

bool LatestFiles::IsSafeRelativePath(QString const& path)
{
    return SafePath::IsContained(path);
}

bool LatestFiles::IsMd5(QString const& text)
{
    return FileUpdater::IsMd5Text(text);
}

bool LatestFiles::Fail(QString& error, QString const& text)
{
    error = text;
    // Stays set: a later successful parse does not clear it.
    m_bUnreadable = true;
    return false;
}

bool LatestFiles::ParsePatchManifest(QString const& path, Version const& current, Version const& latest,
                                     QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("Could not open ") + path);
    // Patch paths are relative to the folder for going from current to latest.
    const QString patchFolder = current.GetPatchUrlPath(latest);
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        // Only patchfile start elements are used; every other token is skipped.
        if (reader.readNext() != QXmlStreamReader::StartElement ||
            reader.name() != QLatin1String("patchfile"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(QStringLiteral("md5")) ||
            !attributes.hasAttribute(QStringLiteral("file")) ||
            !attributes.hasAttribute(QStringLiteral("patchfile")) ||
            !attributes.hasAttribute(QStringLiteral("newmd5")))
            return Fail(error, QStringLiteral("malformed xml (patchfile)"));
        // The manifest names files without .zip; adding the suffix lets a patch entry meet the
        // table-of-contents entry of the same archive.
        const QString key = NormalizedKey(attributes.value(QStringLiteral("file")).toString() + ZipSuffix);
        const QString delta = attributes.value(QStringLiteral("patchfile")).toString();
        const QString cleanDelta = HasUrlSyntax(delta) ? QString() : SafePath::Normalized(delta);
        const QString oldMd5 = attributes.value(QStringLiteral("md5")).toString();
        // One bad entry fails the whole manifest instead of being skipped.
        if (key.isEmpty() || cleanDelta.isEmpty() || !IsMd5(oldMd5))
            return Fail(error, QStringLiteral("malformed xml (patchfile)"));
        TTocFile& entry = m_Files[key];
        // Lowercased so that manifests in upper or lower case store the same hash text.
        entry.m_sOldMd5Hash = oldMd5.toLower();
        entry.m_sPatchPath = Utils::AppendPath(patchFolder, cleanDelta) + ZipSuffix;
        entry.m_iPatchFileSize = SizeAttribute(attributes, QStringLiteral("patchfilesize"));
    }
    // Malformed XML ends the loop through atEnd without a failure of its own, so it is caught
    // here.
    if (reader.hasError())
        return Fail(error, reader.errorString());
    return true;
}

bool LatestFiles::ParseToc(QString const& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("Could not open ") + path);
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("file"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(QStringLiteral("path")) ||
            !attributes.hasAttribute(QStringLiteral("md5")) ||
            !attributes.hasAttribute(QStringLiteral("filesize")))
            return Fail(error, QStringLiteral("malformed xml (file)"));
        const QString given = attributes.value(QStringLiteral("path")).toString();
        const QString key = NormalizedKey(given);
        if (key.isEmpty())
            return Fail(error, QStringLiteral("unsafe file path in table of contents: ") + given);
        const QString md5 = attributes.value(QStringLiteral("md5")).toString();
        if (!IsMd5(md5))
            return Fail(error, QStringLiteral("malformed md5 in table of contents: ") + given);
        // A path listed twice keeps the md5 and sizes of its later listing.
        TTocFile& entry = m_Files[key];
        entry.m_sLatestMd5Hash = md5.toLower();
        entry.m_iFileSize = SizeAttribute(attributes, QStringLiteral("filesize"));
        // Optional attribute: missing gives 0.
        entry.m_iCompressedFileSize = SizeAttribute(attributes, QStringLiteral("compressedfilesize"));
    }
    if (reader.hasError())
        return Fail(error, reader.errorString());
    return true;
}

FileUpdater::FileInfo LatestFiles::MakeFileInfo(QString const& key, TTocFile const& entry,
                                                QDir const& gameFolder, QString const& updateBaseUrl,
                                                Version const& latest)
{
    FileUpdater::FileInfo info;
    info.m_sLocalFileUrl = Utils::AppendPath(gameFolder.absolutePath(), key);
    info.m_sRelPath = Utils::GetDirectoryName(key);
    // cleanPath collapses doubled separators and dot steps in the TOC path joined with the key;
    // the base URL is put in front untouched, so the double slash after its scheme stays.
    info.m_sRemoteFileUrl = updateBaseUrl + QDir::cleanPath(latest.GetTocUrlPath() + key);
    info.m_iLatestFileSize = entry.m_iFileSize;
    info.m_iLatestCompressedFileSize = entry.m_iCompressedFileSize;
    info.m_sLatestMd5Hash = entry.m_sLatestMd5Hash;
    if (!entry.m_sPatchPath.isEmpty()) {
        // The update URL ends with '/' already; a doubled one is not merged
        // by every server.
        const QLatin1String separator(updateBaseUrl.endsWith(QLatin1Char('/')) ? "" : "/");
        info.m_sRemotePatchFileUrl = updateBaseUrl + separator + entry.m_sPatchPath;
    }
    // Copied even when there is no patch entry, in which case they stay 0 and empty.
    info.m_iPatchFileSize = entry.m_iPatchFileSize;
    info.m_sOldMd5Hash = entry.m_sOldMd5Hash;
    return info;
}

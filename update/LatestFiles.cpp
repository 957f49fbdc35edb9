#include "LatestFiles.h"

#include "util/Utils.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// A decimal attribute; missing or not a number gives 0.
qint64 SizeAttribute(QXmlStreamAttributes const& attributes, QString const& name)
{
    bool ok = false;
    const qint64 value = static_cast<qint64>(attributes.value(name).toULongLong(&ok));
    return ok && value >= 0 ? value : 0;
}

bool StaysBelowFolder(QString const& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) ||
        path.contains(QLatin1Char('\0')))
        return false;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    const QString clean = QDir::cleanPath(path);
    return !clean.isEmpty() && clean != QLatin1String(".") && !clean.startsWith(QLatin1String("../"));
}

} // namespace

bool LatestFiles::IsSafeRelativePath(QString const& path)
{
    // The installed file is the archive path with every ".zip" removed, so
    // "...zip" names ".." and ".zip.zip" names the folder itself: both forms
    // must stay below the folder.
    return StaysBelowFolder(path) && StaysBelowFolder(QString(path).remove(QStringLiteral(".zip")));
}

bool LatestFiles::ParsePatchManifest(QString const& path, Version const& current, Version const& latest,
                                     QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Could not open ") + path;
        return false;
    }
    const QString patchFolder = current.GetPatchUrlPath(latest);
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement ||
            reader.name() != QLatin1String("patchfile"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(QStringLiteral("md5")) ||
            !attributes.hasAttribute(QStringLiteral("file")) ||
            !attributes.hasAttribute(QStringLiteral("patchfile")) ||
            !attributes.hasAttribute(QStringLiteral("newmd5"))) {
            error = QStringLiteral("malformed xml (patchfile)");
            return false;
        }
        const QString key = attributes.value(QStringLiteral("file")).toString() + QStringLiteral(".zip");
        const QString delta = attributes.value(QStringLiteral("patchfile")).toString();
        if (!IsSafeRelativePath(key) || !IsSafeRelativePath(delta)) {
            error = QStringLiteral("malformed xml (patchfile)");
            return false;
        }
        TTocFile& entry = m_Files[key];
        entry.m_sOldMd5Hash = attributes.value(QStringLiteral("md5")).toString();
        entry.m_sPatchPath = Utils::AppendPath(patchFolder, delta) + QStringLiteral(".zip");
        entry.m_iPatchFileSize = SizeAttribute(attributes, QStringLiteral("patchfilesize"));
    }
    if (reader.hasError()) {
        error = reader.errorString();
        return false;
    }
    return true;
}

bool LatestFiles::ParseToc(QString const& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Could not open ") + path;
        return false;
    }
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("file"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(QStringLiteral("path")) ||
            !attributes.hasAttribute(QStringLiteral("md5")) ||
            !attributes.hasAttribute(QStringLiteral("filesize"))) {
            error = QStringLiteral("malformed xml (file)");
            return false;
        }
        const QString key = attributes.value(QStringLiteral("path")).toString();
        if (!IsSafeRelativePath(key)) {
            error = QStringLiteral("unsafe file path in table of contents: ") + key;
            return false;
        }
        TTocFile& entry = m_Files[key];
        entry.m_sLatestMd5Hash = attributes.value(QStringLiteral("md5")).toString();
        entry.m_iFileSize = SizeAttribute(attributes, QStringLiteral("filesize"));
        entry.m_iCompressedFileSize = SizeAttribute(attributes, QStringLiteral("compressedfilesize"));
    }
    if (reader.hasError()) {
        error = reader.errorString();
        return false;
    }
    return true;
}

FileUpdater::FileInfo LatestFiles::MakeFileInfo(QString const& key, TTocFile const& entry,
                                                QDir const& gameFolder, QString const& updateBaseUrl,
                                                Version const& latest)
{
    FileUpdater::FileInfo info;
    info.m_sLocalFileUrl = Utils::AppendPath(gameFolder.absolutePath(), key);
    info.m_sRelPath = Utils::GetDirectoryName(key);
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
    info.m_iPatchFileSize = entry.m_iPatchFileSize;
    info.m_sOldMd5Hash = entry.m_sOldMd5Hash;
    return info;
}

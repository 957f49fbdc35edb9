#include "Zip.h"

#include "util/SafePath.h"
#include "util/Utils.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <limits>

namespace {

// Bytes handed to the sink at a time: large enough that the per-chunk signals
// cost nothing measurable, small enough that Terminate() is felt at once.
constexpr int ChunkSize = 128 * 1024;

constexpr zip_uint32_t DosDirectoryAttribute = 0x10;
constexpr zip_uint32_t UnixFileTypeMask = 0170000;
constexpr zip_uint32_t UnixSymbolicLink = 0120000;

struct EntryInfo
{
    QString name;
    quint64 size = 0; // as declared; zip64 sizes may be anything up to 2^64 - 1
    bool isDirectory = false;
    bool isSymbolicLink = false;
    bool isEncrypted = false;
    bool isSupportedMethod = false;
};

bool ReadEntryInfo(zip_t* reader, quint64 index, EntryInfo& info)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(reader, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
        return false;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(reader, index, 0, &opsys, &attributes) != 0)
        return false;

    info.name = QString::fromUtf8(stat.name);
    info.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    info.isDirectory =
        info.name.endsWith(QLatin1Char('/')) || (attributes & 0xff & DosDirectoryAttribute) != 0;
    info.isSymbolicLink =
        opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & UnixFileTypeMask) == UnixSymbolicLink;
    info.isEncrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    info.isSupportedMethod = (stat.valid & ZIP_STAT_COMP_METHOD) &&
                             (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE);
    return true;
}

// Every folder `relative` (a cleaned path) lies in: "a/b/c" gives "a/b" and "a".
QStringList ParentFolders(const QString& relative)
{
    QStringList parents;
    for (int slash = relative.lastIndexOf(QLatin1Char('/')); slash > 0;
         slash = relative.lastIndexOf(QLatin1Char('/'), slash - 1))
        parents.append(relative.left(slash));
    return parents;
}

// The nearest folder at or above `path` that exists, to ask its volume for
// free space before the destination itself is made.
QString ExistingFolderAtOrAbove(QString path)
{
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

} // namespace

Zip::Zip(QString archivePath)
    : m_sArchivePath(archivePath)
{
    // An empty file is no archive (libzip would take it for an empty one).
    if (QFileInfo(archivePath).size() == 0)
        return;
    int errorCode = 0;
    m_pReader = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &errorCode);
}

Zip::~Zip()
{
    delete m_pCurrentFile;
    CloseReader();
}

void Zip::CloseReader()
{
    if (m_pReader) {
        zip_discard(m_pReader);
        m_pReader = nullptr;
    }
}

void Zip::Terminate()
{
    m_bTerminate = true;
}

bool Zip::IsStopped() const
{
    return m_bTerminate || (m_pCancel && m_pCancel->load());
}

void Zip::SetExpectedContent(qint64 size, QString md5)
{
    m_iExpectedSize = size;
    m_sExpectedMd5 = md5;
}

bool Zip::ExtractAll(QDir destination, QString& error, QString singleFileName)
{
    m_bTerminate = false;
    m_iBytesWritten = 0;
    m_iTotalBytes = 0;

    if (!m_pReader) {
        error = QStringLiteral("could not open zip file ") + m_sArchivePath;
        return false;
    }

    // Every failure after the archive was opened closes it and names the cause.
    auto fail = [this, &error](const QString& text) {
        error = text;
        CloseReader();
        return false;
    };
    const QString notOneFile =
        QStringLiteral("zip file %1 does not hold exactly one file").arg(m_sArchivePath);

    const QString root = destination.absolutePath();
    const zip_int64_t count = zip_get_num_entries(m_pReader, 0);
    const bool renameSingle = count == 1 && !singleFileName.isEmpty();

    // Judging pass: the whole archive is read and judged before anything is
    // created on disk, not even the destination folder. Names are compared as
    // cleaned and case-folded, since the game's volumes usually ignore case.
    struct PlannedFile
    {
        quint64 index;
        QString storedName;
        QString path; // cleaned, relative to the destination
        qint64 size;
        bool isSupported;
    };
    QVector<PlannedFile> files;
    QList<QPair<QString, QString>> folders; // cleaned path, stored name
    QSet<QString> fileKeys;
    QSet<QString> folderKeys;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        EntryInfo info;
        if (!ReadEntryInfo(m_pReader, static_cast<quint64>(i), info))
            return fail(QStringLiteral("could not parse zip file"));
        if (renameSingle && info.isDirectory)
            return fail(notOneFile);

        const QString path = SafePath::Normalized(renameSingle ? singleFileName : info.name);
        if (info.isSymbolicLink || path.isEmpty())
            return fail(QStringLiteral("failed to write file %1").arg(info.name));

        const QString key = path.toCaseFolded();
        const QStringList parents = ParentFolders(key);
        bool clash = fileKeys.contains(key);
        for (const QString& parent : parents)
            clash = clash || fileKeys.contains(parent);
        if (!info.isDirectory && folderKeys.contains(key))
            clash = true;
        if (clash)
            return fail(QStringLiteral("zip file %1 holds %2 more than once").arg(m_sArchivePath, info.name));
        for (const QString& parent : parents)
            folderKeys.insert(parent);

        if (info.isDirectory) {
            folderKeys.insert(key);
            folders.append({path, info.name});
            continue;
        }
        fileKeys.insert(key);

        // A zip64 size near 2^64 is no size; a sum that would wrap is none either.
        const quint64 room = static_cast<quint64>(std::numeric_limits<qint64>::max() - total);
        if (info.size > room)
            return fail(QStringLiteral("zip file %1 declares an impossible size for %2")
                            .arg(m_sArchivePath, info.name));
        const qint64 size = static_cast<qint64>(info.size);
        total += size;
        if (HasExpectedContent() && m_iExpectedSize >= 0 && size > m_iExpectedSize)
            return fail(QStringLiteral("file %1 in zip is larger than the expected %2 bytes")
                            .arg(info.name)
                            .arg(m_iExpectedSize));
        files.append(
            {static_cast<quint64>(i), info.name, path, size, !info.isEncrypted && info.isSupportedMethod});
    }
    if (HasExpectedContent() && (count != 1 || files.size() != 1))
        return fail(notOneFile);
    if (m_iSizeLimit >= 0 && total > m_iSizeLimit)
        return fail(QStringLiteral("zip file %1 unpacks to %2 bytes, more than the allowed %3")
                        .arg(m_sArchivePath)
                        .arg(total)
                        .arg(m_iSizeLimit));
    bool ready = false;
    const qint64 freeSpace = Utils::GetFreeDiscSpace(ExistingFolderAtOrAbove(root), ready);
    if (total > freeSpace)
        return fail(
            QStringLiteral("not enough free disc space in %1 to unzip %2: %3 bytes needed, %4 available")
                .arg(root, m_sArchivePath)
                .arg(total)
                .arg(freeSpace));
    m_iTotalBytes = total;

    if (!QDir(root).exists() && !QDir().mkpath(root))
        return fail(QStringLiteral("could not create dir ") + root);
    const QDir rootDir(root);
    for (const auto& folder : qAsConst(folders)) {
        if (!rootDir.exists(folder.first) && !rootDir.mkpath(folder.first))
            return fail(QStringLiteral("could not create dir ") + folder.second);
    }

    m_Timer.start();
    if (m_Buffer.size() != ChunkSize)
        m_Buffer.resize(ChunkSize);
    m_WrittenFiles.clear();

    // Writing pass. Each entry goes to a new file beside its name and takes the
    // name only once it is complete and verified, so a link standing at the
    // name is replaced (never written through) and a failed entry leaves the
    // old file as it was.
    for (const PlannedFile& file : qAsConst(files)) {
        const QString target = rootDir.absoluteFilePath(file.path);
        const QString beside = Utils::NewFileBeside(target);
        const QString writeFailed = QStringLiteral("failed to write file %1").arg(file.storedName);
        if (IsStopped())
            return fail(writeFailed);

        m_iEntryBytes = 0;
        m_iEntryLimit = file.size;
        m_bTooLarge = false;
        m_bBeyondDeclared = false;
        m_bBeyondLimit = false;
        m_EntryHash.Reset();

        bool extracted = false;
        if (file.isSupported) {
            // A stale file or a link at the new file's name goes first; NewOnly
            // then refuses anything that appears there in between.
            QFile::remove(beside);
            m_pCurrentFile = new QFile(beside);
            if (m_pCurrentFile->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                extracted = ExtractEntry(file.index);
                extracted = m_pCurrentFile->flush() && extracted;
                m_pCurrentFile->close();
            }
            delete m_pCurrentFile;
            m_pCurrentFile = nullptr;
        }

        QString failure;
        if (m_bBeyondLimit) {
            failure = QStringLiteral("zip file %1 unpacks to more than the allowed %2 bytes")
                          .arg(m_sArchivePath)
                          .arg(m_iSizeLimit);
        } else if (HasExpectedContent() && m_bTooLarge) {
            failure = QStringLiteral("unzipped file %1 is larger than the expected %2 bytes")
                          .arg(target)
                          .arg(m_iExpectedSize);
        } else if (m_bBeyondDeclared) {
            failure = QStringLiteral("file %1 in zip unpacks to more than its declared %2 bytes")
                          .arg(file.storedName)
                          .arg(file.size);
        } else if (!extracted) {
            failure = writeFailed;
        } else if (HasExpectedContent()) {
            const QString digest = m_EntryHash.HexResult();
            if (digest != m_sExpectedMd5)
                failure = QStringLiteral("checksum mismatch for unzipped file %1: %2 instead of %3")
                              .arg(target, digest, m_sExpectedMd5);
        }
        QString renameError;
        if (failure.isEmpty() && !Utils::RenameOver(beside, target, renameError))
            failure = writeFailed;
        if (!failure.isEmpty()) {
            QFile::remove(beside);
            if (m_bBeyondLimit) {
                for (const QString& written : qAsConst(m_WrittenFiles))
                    QFile::remove(written);
            }
            return fail(failure);
        }
        m_WrittenFiles.append(target);
    }

    CloseReader();
    return true;
}

// Streams one entry through WriteFunction. libzip checks the CRC-32 and the
// size when the end of the data is read, so a mismatch fails the last read.
bool Zip::ExtractEntry(quint64 index)
{
    zip_file_t* file = zip_fopen_index(m_pReader, index, 0);
    if (!file)
        return false;

    unsigned long long offset = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t read = zip_fread(file, m_Buffer.data(), static_cast<zip_uint64_t>(m_Buffer.size()));
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        const unsigned long length = static_cast<unsigned long>(read);
        if (WriteFunction(offset, m_Buffer.constData(), length) != length) {
            ok = false;
            break;
        }
        offset += length;
    }
    zip_fclose(file);
    return ok;
}

unsigned long Zip::WriteFunction(unsigned long long offset, const void* data, unsigned long length)
{
    Q_UNUSED(offset) // chunks arrive in order and are appended
    if (IsStopped() || !m_pCurrentFile)
        return 0;
    const qint64 size = static_cast<qint64>(length);
    if (HasExpectedContent() && m_iExpectedSize >= 0 && m_iEntryBytes + size > m_iExpectedSize) {
        m_bTooLarge = true;
        return 0;
    }
    // The inflated data may run past what the entry declares (a small archive
    // could otherwise fill the disc); nothing beyond the declared size is written.
    if (m_iEntryLimit >= 0 && m_iEntryBytes + size > m_iEntryLimit) {
        m_bBeyondDeclared = true;
        return 0;
    }
    if (m_iSizeLimit >= 0 && m_iBytesWritten + size > m_iSizeLimit) {
        m_bBeyondLimit = true;
        return 0;
    }

    const qint64 written = m_pCurrentFile->write(static_cast<const char*>(data), size);
    if (written < 0)
        return 0;
    if (HasExpectedContent())
        m_EntryHash.AddData(static_cast<const char*>(data), written);
    m_iEntryBytes += written;
    m_iBytesWritten += written;
    emit progress(m_iBytesWritten, m_iTotalBytes);

    qint64 elapsed = m_Timer.elapsed();
    if (elapsed <= 0)
        elapsed = 1;
    emit deltaprogress(
        written, static_cast<qint64>(static_cast<quint64>(written) * 1000u / static_cast<quint64>(elapsed)));
    return static_cast<unsigned long>(written);
}

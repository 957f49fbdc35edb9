#include "Zip.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace {

// Bytes handed to the sink at a time: large enough that the per-chunk signals
// cost nothing measurable, small enough that Terminate() is felt at once.
constexpr qint64 ChunkSize = 128 * 1024;

constexpr zip_uint32_t DosDirectoryAttribute = 0x10;
constexpr zip_uint32_t UnixFileTypeMask = 0170000;
constexpr zip_uint32_t UnixSymbolicLink = 0120000;

struct EntryInfo
{
    QString name;
    qint64 size = 0;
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
    info.size = (stat.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(stat.size) : 0;
    info.isDirectory =
        info.name.endsWith(QLatin1Char('/')) || (attributes & 0xff & DosDirectoryAttribute) != 0;
    info.isSymbolicLink =
        opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & UnixFileTypeMask) == UnixSymbolicLink;
    info.isEncrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    info.isSupportedMethod = (stat.valid & ZIP_STAT_COMP_METHOD) &&
                             (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE);
    return true;
}

// Whether `name`, taken relative to `root`, stays inside `root`: no absolute
// name (also in its DOS forms) and no ".." step, whichever separator is used.
bool StaysInside(const QString& root, const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;
    QString slashed = name;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = slashed.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")))
        return false;
    const QString cleanRoot = QDir::cleanPath(root);
    const QString joined = QDir::cleanPath(cleanRoot + QLatin1Char('/') + name);
    return joined.startsWith(cleanRoot + QLatin1Char('/'));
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

    const QString root = destination.absolutePath();
    if (!QDir(root).exists() && !QDir().mkpath(root))
        return fail(QStringLiteral("could not create dir ") + root);
    const QDir rootDir(root);

    const zip_int64_t count = zip_get_num_entries(m_pReader, 0);
    if (count <= 0) {
        if (HasExpectedContent())
            return fail(QStringLiteral("zip file %1 does not hold exactly one file").arg(m_sArchivePath));
        m_Timer.start();
        CloseReader();
        return true;
    }
    const bool renameSingle = count == 1 && !singleFileName.isEmpty();
    int fileEntries = 0;

    // Sizing pass: folders are made, sizes summed, and every name is checked
    // before the first byte is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        EntryInfo info;
        if (!ReadEntryInfo(m_pReader, static_cast<quint64>(i), info))
            return fail(QStringLiteral("could not parse zip file"));
        const QString outputName = (renameSingle && !info.isDirectory) ? singleFileName : info.name;
        if (info.isSymbolicLink || !StaysInside(root, outputName))
            return fail(QStringLiteral("failed to write file %1").arg(info.name));
        if (info.isDirectory) {
            if (!rootDir.exists(info.name) && !rootDir.mkpath(info.name))
                return fail(QStringLiteral("could not create dir ") + info.name);
        } else {
            m_iTotalBytes += info.size;
            ++fileEntries;
            if (HasExpectedContent() && m_iExpectedSize >= 0 && info.size > m_iExpectedSize)
                return fail(QStringLiteral("file %1 in zip is larger than the expected %2 bytes")
                                .arg(info.name)
                                .arg(m_iExpectedSize));
        }
    }
    if (HasExpectedContent() && (count != 1 || fileEntries != 1))
        return fail(QStringLiteral("zip file %1 does not hold exactly one file").arg(m_sArchivePath));

    m_Timer.start();

    // Writing pass.
    for (zip_int64_t i = 0; i < count; ++i) {
        EntryInfo info;
        if (!ReadEntryInfo(m_pReader, static_cast<quint64>(i), info))
            return fail(QStringLiteral("could not parse zip file"));
        if (info.isDirectory)
            continue;

        bool extracted = false;
        const QString outputPath = rootDir.absoluteFilePath(renameSingle ? singleFileName : info.name);
        m_iEntryBytes = 0;
        m_bTooLarge = false;
        m_EntryHash.Reset();
        if (!info.isEncrypted && info.isSupportedMethod) {
            m_pCurrentFile = new QFile(outputPath);
            // A file that cannot be opened fails here, also when it would get no
            // chunk at all (an empty entry).
            if (m_pCurrentFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
                extracted = ExtractEntry(static_cast<quint64>(i));
            m_pCurrentFile->close();
            delete m_pCurrentFile;
            m_pCurrentFile = nullptr;
        }
        if (HasExpectedContent()) {
            QString mismatch;
            if (m_bTooLarge) {
                mismatch = QStringLiteral("unzipped file %1 is larger than the expected %2 bytes")
                               .arg(outputPath)
                               .arg(m_iExpectedSize);
            } else if (extracted) {
                const QString digest = m_EntryHash.HexResult();
                if (digest != m_sExpectedMd5)
                    mismatch = QStringLiteral("checksum mismatch for unzipped file %1: %2 instead of %3")
                                   .arg(outputPath, digest, m_sExpectedMd5);
            }
            if (!extracted || !mismatch.isEmpty())
                QFile::remove(outputPath);
            if (!mismatch.isEmpty())
                return fail(mismatch);
        }
        if (!extracted)
            return fail(QStringLiteral("failed to write file %1").arg(info.name));
    }

    CloseReader();
    return true;
}

// Streams one entry through WriteFunction. libzip checks the CRC-32 (and the
// size) when the end of the data is read, so a mismatch fails the last read.
bool Zip::ExtractEntry(quint64 index)
{
    zip_file_t* file = zip_fopen_index(m_pReader, index, 0);
    if (!file)
        return false;

    QByteArray buffer(static_cast<int>(ChunkSize), Qt::Uninitialized);
    unsigned long long offset = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t read = zip_fread(file, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        const unsigned long length = static_cast<unsigned long>(read);
        if (WriteFunction(offset, buffer.constData(), length) != length) {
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
    if (m_bTerminate || (m_pCancel && m_pCancel->load()) || !m_pCurrentFile)
        return 0;
    if (HasExpectedContent() && m_iExpectedSize >= 0 &&
        m_iEntryBytes + static_cast<qint64>(length) > m_iExpectedSize) {
        m_bTooLarge = true;
        return 0;
    }

    const qint64 written = m_pCurrentFile->write(static_cast<const char*>(data), static_cast<qint64>(length));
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

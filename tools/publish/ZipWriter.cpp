/*
 * Writes ZIP archives whose bytes depend only on the entry list. It does this by fixing the
 * process time zone to UTC, stamping every entry with one modification time and fixed Unix
 * attributes, and either deflating each file afresh or copying the already compressed data from a
 * one-entry archive. Those source archives are opened lazily and kept open until the target is
 * closed, under a descriptor budget computed once per process. Any failure discards the target and
 * removes its file, so the path holds either a finished archive or nothing.
 */
#include "ZipWriter.h"

#include <QFile>

#include <mutex>
#include <sys/resource.h>
#include <time.h>
#include <zip.h>

namespace {

// 2020-01-01 00:00:00 UTC. Entry times are stored as DOS local time, so the
// writer fixes the process's zone to UTC before the first archive.
constexpr time_t FixedTime = 1577836800;

constexpr zip_uint32_t UnixRegularFile = 0100000;
constexpr zip_uint32_t UnixDirectory = 0040000;
constexpr zip_uint32_t DosDirectoryAttribute = 0x10;

// Source archives stay open until the target is closed, so copying compressed
// entries needs one descriptor per entry. Raise the soft limit once and leave
// room for everything else the process has open.
qint64 OpenArchiveBudget()
{
    // Computed once, on the first call, and shared by every later Write in the process.
    static qint64 budget = [] {
        rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return qint64(0);
        // Raising the soft limit to the hard limit is best effort; the second getrlimit reads back
        // whatever actually took effect.
        if (limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
            getrlimit(RLIMIT_NOFILE, &limit);
        }
        // Example: a soft limit of 10240 gives (10240 - 256) / 4 = 2496 copied entries per
        // archive; a failed getrlimit gives 0, so any archive with a copy compresses afresh.
        if (limit.rlim_cur == RLIM_INFINITY)
            return qint64(1) << 20;
        // Several archives may be written at once; each gets a share.
        return qMax(qint64(0), (static_cast<qint64>(limit.rlim_cur) - 256) / 4);
    }();
    return budget;
}

void UseUtc()
{
    static std::once_flag once;
    // call_once makes only the first Write, even from several threads, set TZ; tzset makes later
    // local-time conversions see it.
    std::call_once(once, [] {
        qputenv("TZ", "UTC");
        tzset();
    });
}

QString ArchiveError(zip_t* archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

} // namespace

namespace ZipWriter {

bool Write(const QString& archivePath, const QList<Entry>& entries, QString& error)
{
    UseUtc();
    // Any old archive is removed first, and fail removes the new one, so a refused write leaves no
    // file at this path.
    QFile::remove(archivePath);
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        error = QStringLiteral("could not create %1: %2")
                    .arg(archivePath, QString::fromLocal8Bit(zip_error_strerror(&zipError)));
        zip_error_fini(&zipError);
        return false;
    }

    qint64 copies = 0;
    for (const Entry& entry : entries)
        copies += entry.sCompressedCopyOf.isEmpty() ? 0 : 1;
    // The choice is all or nothing: if the copies would exceed the budget, every entry is deflated
    // from its source path instead.
    const bool copyCompressed = copies <= OpenArchiveBudget();

    QList<zip_t*> sources;
    // Discards the target and every opened source archive, then deletes the partial file; returns
    // false so callers can return it directly.
    auto fail = [&](const QString& text) {
        error = QStringLiteral("%1: %2").arg(archivePath, text);
        zip_discard(archive);
        for (zip_t* source : sources)
            zip_discard(source);
        QFile::remove(archivePath);
        return false;
    };

    for (const Entry& entry : entries) {
        const QByteArray name = entry.sName.toUtf8();
        const bool isFolder = entry.sName.endsWith(QLatin1Char('/'));
        zip_int64_t index = -1;
        if (isFolder) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = nullptr;
            bool compressed = false;
            if (copyCompressed && !entry.sCompressedCopyOf.isEmpty()) {
                zip_t* from =
                    zip_open(QFile::encodeName(entry.sCompressedCopyOf).constData(), ZIP_RDONLY, &code);
                if (!from)
                    return fail(QStringLiteral("could not open %1").arg(entry.sCompressedCopyOf));
                sources.append(from);
                // Reads the first entry of `from` in its compressed form; `from` must stay open
                // until zip_close, which is when the data is read.
                source = zip_source_zip(archive, from, 0, ZIP_FL_COMPRESSED, 0, -1);
                compressed = true;
            } else {
                source = zip_source_file(archive, QFile::encodeName(entry.sSourcePath).constData(), 0, -1);
            }
            if (!source)
                return fail(ArchiveError(archive));
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                // On failure libzip has not taken the source, so it is freed here; on success the
                // archive owns it.
                zip_source_free(source);
                return fail(ArchiveError(archive));
            }
            // A copied entry keeps its method; a fresh one is deflated.
            const zip_int32_t method = compressed ? ZIP_CM_DEFAULT : ZIP_CM_DEFLATE;
            if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) != 0)
                return fail(ArchiveError(archive));
        }
        // Only the folder branch can reach here with a negative index; the file branch has already
        // checked it.
        if (index < 0)
            return fail(ArchiveError(archive));
        // Example: an executable file gets mode 0100755 and a plain one 0100644; the mode goes in
        // the high 16 bits, and folders also get the DOS directory bit in the low bits.
        const zip_uint32_t mode =
            isFolder ? (UnixDirectory | 0755) : (UnixRegularFile | (entry.bExecutable ? 0755 : 0644));
        const zip_uint32_t attributes = (mode << 16) | (isFolder ? DosDirectoryAttribute : 0);
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_file_set_mtime(archive, at, FixedTime, 0) != 0 ||
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, attributes) != 0)
            return fail(ArchiveError(archive));
    }

    if (zip_close(archive) != 0)
        return fail(ArchiveError(archive));
    // The sources are closed only after zip_close, because the target's data was read from them
    // during the close.
    for (zip_t* source : sources)
        zip_discard(source);
    // libzip writes nothing for an archive without entries.
    if (entries.isEmpty()) {
        QFile empty(archivePath);
        // The end-of-central-directory signature followed by zeros: no entries, zero sizes and no
        // comment.
        static const char endOfCentralDirectory[22] = {'P', 'K', 5, 6};
        if (!empty.open(QIODevice::WriteOnly) || empty.write(endOfCentralDirectory, 22) != 22) {
            error = QStringLiteral("could not write %1").arg(archivePath);
            return false;
        }
    }
    return true;
}

bool WriteSingle(const QString& archivePath, const QString& sourcePath, const QString& entryName,
                 bool executable, QString& error)
{
    Entry entry;
    entry.sName = entryName;
    entry.sSourcePath = sourcePath;
    entry.bExecutable = executable;
    // No sCompressedCopyOf is set, so the file is always deflated afresh.
    return Write(archivePath, {entry}, error);
}

} // namespace ZipWriter

/*
 * Applies an ordered chain of update archives to a folder on a worker thread. PatchFolderAsync
 * runs PatchFolderThreadFunction, which calls the archive-level PatchFolder. A "-full-" archive is
 * unpacked into a fresh output folder. A "-patch-" archive is unpacked into a work folder, its
 * manifest.xml is read whole by ReadManifest, and the inner PatchFolder runs each instruction
 * through Apply to build the next output folder from the previous one. The cancel flag and the
 * current Zip are shared with the calling thread: StopAsyncJobs sets the flag, terminates the Zip
 * under the mutex and waits. Only the last output folder is copied over the target.
 */
#include "Patcher.h"

#include "Zip.h"
#include "log/QsLog.h"
#include "platform/ChildProcess.h"
#include "util/SafePath.h"
#include "util/Utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QXmlStreamReader>
#include <QtConcurrent>

#include <memory>

namespace {

// True when the folder that will hold filePath exists, creating it and its parents when missing.
bool MakeParentFolder(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    return QDir(folder).exists() || QDir().mkpath(folder);
}

// Copies a file whose digest must be `md5` to its place in the output folder;
// `mismatch` is the error text when the digest differs.
bool CopyVerifiedFile(const QString& from, const QString& to, const QString& md5, const QString& mismatch,
                      const QString& caller, QString& error)
{
    // The digest is checked on the source before copying, so a mismatch leaves nothing at `to`.
    if (Utils::CalculateMd5(from) != md5) {
        error = mismatch;
        return false;
    }
    // QFile::copy does not overwrite an existing file, so `to` must not exist yet; output folders
    // come from MakeWorkFolder, which cleans them first.
    if (!MakeParentFolder(to) || !QFile::copy(from, to)) {
        error = QStringLiteral("Failed to copy ") + from + QStringLiteral(" to ") + to;
        return false;
    }
    QLOG_DEBUG() << caller + QStringLiteral(": Succesful copied file ") + from + QStringLiteral(" -> ") + to;
    return true;
}

} // namespace

bool Patcher::ReadInstruction(QXmlStreamReader& reader, Instruction& instruction, QString& error)
{
    // The element name picks the kind and, for new and patch files, which attribute names the file
    // inside the extract folder.
    const QStringRef element = reader.name();
    QString sourceName;
    if (element == QLatin1String("keepfile")) {
        instruction.kind = Instruction::KeepFile;
    } else if (element == QLatin1String("newfile")) {
        instruction.kind = Instruction::NewFile;
        sourceName = QStringLiteral("sourcefile");
    } else if (element == QLatin1String("patchfile")) {
        instruction.kind = Instruction::PatchFile;
        sourceName = QStringLiteral("patchfile");
    } else {
        error = QStringLiteral("unknown instruction ") + element.toString();
        return false;
    }

    const QXmlStreamAttributes attributes = reader.attributes();
    // Fails only when the attribute is absent; an empty value is accepted here.
    auto required = [&attributes](const QString& name, QString& value) {
        if (!attributes.hasAttribute(name))
            return false;
        value = attributes.value(name).toString();
        return true;
    };
    // Paths come from a downloaded archive: each must stay below its folder.
    auto requiredPath = [&required](const QString& name, QString& value) {
        QString raw;
        if (!required(name, raw))
            return false;
        // Normalized gives empty text for a path it rejects, and empty counts as missing.
        value = SafePath::Normalized(raw);
        return !value.isEmpty();
    };
    // Every kind needs md5 and file; the && chain stops at the first one that is missing.
    bool ok = required(QStringLiteral("md5"), instruction.md5) &&
              requiredPath(QStringLiteral("file"), instruction.file);
    // Cleared so that a reused Instruction carries no source or new digest from an earlier element
    // into a keep-file.
    instruction.source.clear();
    instruction.newMd5.clear();
    if (ok && !sourceName.isEmpty())
        ok = requiredPath(sourceName, instruction.source);
    if (ok && instruction.kind == Instruction::PatchFile)
        ok = required(QStringLiteral("newmd5"), instruction.newMd5);
    if (!ok) {
        error = QStringLiteral("malformed xml (") + element.toString() + QLatin1Char(')');
        return false;
    }
    return true;
}

bool Patcher::ReadManifest(const QString& path, QList<Instruction>& instructions, QString& error)
{
    // Cleared before the open, so a file that cannot be opened leaves an empty list.
    instructions.clear();
    QFile manifest(path);
    if (!manifest.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Could not open ") + path;
        return false;
    }
    return ReadManifest(manifest, instructions, error);
}

bool Patcher::ReadManifest(QIODevice& manifest, QList<Instruction>& instructions, QString& error)
{
    // On a later failure the list still holds the instructions read before the bad one.
    instructions.clear();

    // Two instructions for one file would let the second silently replace
    // the first; names are compared as cleaned and case-folded, since the
    // game's volumes usually ignore case.
    QSet<QString> files;
    QXmlStreamReader reader(&manifest);
    // Stops at the end of the input or at the first XML error; the error is reported after the
    // loop.
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QStringRef name = reader.name();
        if (name != QLatin1String("keepfile") && name != QLatin1String("newfile") &&
            name != QLatin1String("patchfile"))
            continue;
        Instruction instruction;
        if (!ReadInstruction(reader, instruction, error))
            return false;
        // "Data/A.pak" and "data/a.pak" fold to the same key, so the second instruction is
        // refused.
        const QString key = instruction.file.toCaseFolded();
        if (files.contains(key)) {
            error = QStringLiteral("manifest names file %1 more than once").arg(instruction.file);
            return false;
        }
        files.insert(key);
        instructions.append(instruction);
    }
    if (reader.hasError()) {
        error = reader.errorString();
        return false;
    }
    return true;
}

Patcher::Patcher() = default;

Patcher::~Patcher()
{
    StopAsyncJobs();
}

QString Patcher::ToolPath() const
{
    // A path set by SetToolPath wins over the xdelta3 beside the executable.
    if (!m_sToolPath.isEmpty())
        return m_sToolPath;
    return Utils::AppendPath(QCoreApplication::applicationDirPath(), QStringLiteral("xdelta3"));
}

void Patcher::PatchFolderAsync(QDir source, QList<QString> archives, QDir temp, QDir target)
{
    // Reset before the job starts, so a cancel left by an earlier chain does not stop the new one.
    m_bCancel = false;
    SetCurrentZip(nullptr);
    m_Job = QtConcurrent::run(this, &Patcher::PatchFolderThreadFunction, source, archives, temp, target);
}

bool Patcher::IsRunning()
{
    return m_Job.isRunning();
}

void Patcher::StopAsyncJobs()
{
    // With no job running the flag is left as it is and nothing waits.
    if (!m_Job.isRunning())
        return;
    {
        // Pairs with SetCurrentZip: the worker clears the pointer under this lock before each Zip
        // is destroyed, so Terminate never reaches a deleted Zip.
        QMutexLocker locker(&m_Mutex);
        m_bCancel = true;
        if (m_pCurrentZip)
            m_pCurrentZip->Terminate();
    }
    // Blocks the caller until PatchFolderThreadFunction has returned and emitted `complete`.
    m_Job.waitForFinished();
}

void Patcher::SetCurrentZip(Zip* zip)
{
    QMutexLocker locker(&m_Mutex);
    m_pCurrentZip = zip;
}

void Patcher::onZipProgress(qint64 done, qint64 total)
{
    // Extraction of a full archive is reported as patch 1 of 1, with bytes written and bytes in
    // total, whatever its place in the chain.
    emit progress(1, 1, done, total);
}

bool Patcher::MakeWorkFolder(QDir temp, QString name, QDir& result)
{
    return Utils::MakeCleanTempFolder(temp, name, result, true);
}

void Patcher::PatchFolderThreadFunction(QDir source, QList<QString> archives, QDir temp, QDir target)
{
    // Kept only when PatchFolder succeeds without setting an error.
    QString error = QStringLiteral("No Error");
    const bool result = PatchFolder(source, archives, temp, target, error);
    emit complete(result, error, target.absolutePath());
}

bool Patcher::PatchFolder(QDir source, QList<QString> archives, QDir temp, QDir target, QString& error)
{
    // With nothing to apply the current folder would be the source itself, and
    // the final step would copy it over the target and then delete it.
    if (archives.isEmpty()) {
        error = QStringLiteral("no archive to apply");
        return false;
    }

    const QString cancelled = QStringLiteral("User cancelled");
    // The first archive reads the installed files in `source`; each later one reads the output
    // folder of the archive before it.
    QDir current = source;
    for (int i = 0; i < archives.size(); ++i) {
        if (m_bCancel) {
            error = cancelled;
            return false;
        }
        const QString archive = archives.at(i);
        const QDir previous = current;
        // One output folder per archive index: out0, out1 and so on.
        const QString outName = QStringLiteral("out%1").arg(i);

        std::unique_ptr<Zip> zip(new Zip(archive));
        // The Zip reads the cancel flag itself: a cancel that lands before its
        // extraction starts (while work folders are cleaned) is not lost.
        zip->SetCancelFlag(&m_bCancel);
        SetCurrentZip(zip.get());
        auto failWith = [this, &error](const QString& text) {
            SetCurrentZip(nullptr);
            error = text;
            return false;
        };
        auto cleanFolderFailed = [&temp](const QString& name) -> QString {
            return QStringLiteral("could not create clean temp folder '") + name + QStringLiteral("' in ") +
                   temp.absolutePath();
        };
        auto extractFailed = [&archive](const QString& zipError) -> QString {
            return QStringLiteral("failed to extract zip %1, Error %2").arg(archive, zipError);
        };

        // The kind is judged by the file name alone; a name with both markers is handled as a
        // patch.
        if (archive.contains(QLatin1String("-patch-"))) {
            const QString extractName = Utils::GetFileName(archive);
            QDir extract;
            if (!MakeWorkFolder(temp, extractName, extract))
                return failWith(cleanFolderFailed(extractName));
            if (!MakeWorkFolder(temp, outName, current))
                return failWith(cleanFolderFailed(outName));
            QLOG_DEBUG() << QStringLiteral("Patcher::PatchFolder: temp folder created: ") + outName +
                                QStringLiteral("' in ") + temp.absolutePath();

            QString zipError;
            // A patch archive is not connected to progress; its progress comes per instruction
            // from the inner PatchFolder.
            if (!zip->ExtractAll(extract, zipError, QString())) {
                Utils::rmDir(extract.absolutePath());
                Utils::rmDir(current.absolutePath());
                return failWith(extractFailed(zipError));
            }
            // The downloaded archive is deleted once its content is unpacked, before its
            // instructions run.
            QFile::remove(archive);

            // Patch numbers count from 1: for three archives, the second is reported as 2 of 3.
            if (!PatchFolder(i + 1, archives.size(), previous, extract, current, error)) {
                Utils::rmDir(extract.absolutePath());
                Utils::rmDir(current.absolutePath());
                SetCurrentZip(nullptr);
                return false;
            }
            Utils::rmDir(extract.absolutePath());
        } else if (archive.contains(QLatin1String("-full-"))) {
            if (!MakeWorkFolder(temp, outName, current))
                return failWith(cleanFolderFailed(outName));
            QLOG_DEBUG() << QStringLiteral("Patcher::PatchFolder: temp folder created: ") + outName +
                                QStringLiteral("' in ") + temp.absolutePath();

            // Connected only for full archives; the Zip emits progress from the worker thread
            // while it writes.
            connect(zip.get(), &Zip::progress, this, &Patcher::onZipProgress);
            QString zipError;
            if (!zip->ExtractAll(current, zipError, QString())) {
                Utils::rmDir(current.absolutePath());
                return failWith(extractFailed(zipError));
            }
            QLOG_DEBUG() << QStringLiteral("Patcher::PatchFolder: Extract completed of ") + archive;
            QFile::remove(archive);
        } else {
            return failWith(QStringLiteral("file name should identify file as -full- version or -patch-"));
        }

        // An earlier output folder is no longer needed; the source never goes.
        if (previous.absolutePath() != source.absolutePath())
            Utils::rmDir(previous.absolutePath());
        SetCurrentZip(nullptr);
    }

    // The last chance to honour a cancel: once the copy over the target has
    // begun it runs to the end, since stopping half-way would leave a mix of
    // two versions installed.
    if (m_bCancel) {
        Utils::rmDir(current.absolutePath());
        error = cancelled;
        return false;
    }
    QStringList files;
    // On a failed copy the last output folder stays in the temp folder.
    Utils::GetFilesList(current, files);
    QString copyError;
    if (!Utils::CopyFileList(files, current, target, copyError)) {
        error = QStringLiteral("failed to replace existing files in ") + target.absolutePath() +
                QStringLiteral(" Error: ") + copyError;
        return false;
    }
    // The output folder is removed only after every file has been copied.
    Utils::rmDir(current.absolutePath());
    return true;
}

bool Patcher::PatchFolder(int number, int count, QDir previous, QDir extract, QDir output, QString& error)
{
    // The output folder is made here when it is missing.
    if (!output.exists())
        QDir().mkpath(output.absolutePath());

    QStringList extracted;
    Utils::GetFilesList(extract, extracted);
    // The total counts every unpacked file, manifest.xml included, while only new and patch files
    // advance it: three new files plus the manifest give a total of 4 that ends at 3.
    const qint64 fileCount = extracted.size();
    emit progress(number, count, 0, fileCount);

    // The whole manifest is read and judged before the first instruction runs.
    QList<Instruction> instructions;
    // A bad manifest fails before any file is written to the output folder.
    if (!ReadManifest(extract.absoluteFilePath(QStringLiteral("manifest.xml")), instructions, error))
        return false;

    qint64 done = 0;
    for (const Instruction& instruction : qAsConst(instructions)) {
        if (m_bCancel) {
            error = QStringLiteral("User cancelled");
            return false;
        }
        if (!Apply(instruction, previous, extract, output, error))
            return false;
        // Keep-files come from the previous folder, not the archive, so they do not advance the
        // count.
        if (instruction.kind != Instruction::KeepFile)
            emit progress(number, count, ++done, fileCount);
    }
    return true;
}

bool Patcher::ProcessKeepFile(QDir previous, QDir extract, QDir output, QXmlStreamReader& reader,
                              QString& error)
{
    Instruction instruction;
    // Any failure, including ReadInstruction's own more specific text, is reported as "malformed
    // xml (keepfile)".
    if (reader.name() != QLatin1String("keepfile") || !ReadInstruction(reader, instruction, error)) {
        error = QStringLiteral("malformed xml (keepfile)");
        return false;
    }
    return Apply(instruction, previous, extract, output, error);
}

bool Patcher::ProcessNewFile(QDir previous, QDir extract, QDir output, QXmlStreamReader& reader,
                             QString& error)
{
    Instruction instruction;
    // Same as ProcessKeepFile, for a "newfile" element.
    if (reader.name() != QLatin1String("newfile") || !ReadInstruction(reader, instruction, error)) {
        error = QStringLiteral("malformed xml (newfile)");
        return false;
    }
    return Apply(instruction, previous, extract, output, error);
}

bool Patcher::ProcessPatchFile(QDir previous, QDir extract, QDir output, QXmlStreamReader& reader,
                               QString& error)
{
    Instruction instruction;
    // Same as ProcessKeepFile, for a "patchfile" element.
    if (reader.name() != QLatin1String("patchfile") || !ReadInstruction(reader, instruction, error)) {
        error = QStringLiteral("malformed xml (patchfile)");
        return false;
    }
    return Apply(instruction, previous, extract, output, error);
}

bool Patcher::Apply(const Instruction& instruction, QDir previous, QDir extract, QDir output, QString& error)
{
    const QString& file = instruction.file;
    // `file` was already checked by ReadInstruction to stay inside its folder.
    const QString oldPath = SafePath::Join(previous.absolutePath(), file);
    const QString newPath = SafePath::Join(output.absolutePath(), file);

    // A kept file is copied unchanged from the previous folder and must match md5.
    if (instruction.kind == Instruction::KeepFile)
        return CopyVerifiedFile(oldPath, newPath, instruction.md5,
                                QStringLiteral("keepfile: checksum mismatch for file ") + file,
                                QStringLiteral("Patcher::ProcessKeepFile"), error);
    // For a new file this is the whole file; for a patch it is the delta.
    const QString sourcePath = SafePath::Join(extract.absolutePath(), instruction.source);
    if (instruction.kind == Instruction::NewFile)
        return CopyVerifiedFile(sourcePath, newPath, instruction.md5,
                                QStringLiteral("newfile: checksum mismatch for file ") + file,
                                QStringLiteral("Patcher::ProcessNewFile"), error);

    const QString& deltaPath = sourcePath;
    // Here md5 belongs to the old file; the rebuilt file is checked against newMd5 after decoding.
    if (Utils::CalculateMd5(oldPath) != instruction.md5) {
        error = QStringLiteral("patchfile: checksum mismatch for original file ") + oldPath;
        return false;
    }
    MakeParentFolder(newPath);

    // Decode (-D: never run an outside decompressor on the delta) with a
    // 256 MiB source window, overwriting any output. The tool dies with the
    // launcher, so it never writes on after a kill.
    ChildProcess tool;
    // Argument order is -s <old file> <delta> <new file>.
    if (!tool.Start(ToolPath(),
                    {QStringLiteral("-d"), QStringLiteral("-D"), QStringLiteral("-f"), QStringLiteral("-B"),
                     QStringLiteral("268435456"), QStringLiteral("-s"), oldPath, deltaPath, newPath})) {
        error = QStringLiteral("error waiting for xdelta tool ") + tool.ErrorString();
        return false;
    }

    // Wait in 5 ms slices so that a cancel is seen within one slice.
    int waited = -5;
    while (!tool.WaitForFinished(5)) {
        waited += 5;
        if (waited >= m_iToolTimeBudget - 5) {
            error = QStringLiteral("error waiting for xdelta tool ") + tool.ErrorString();
            // Terminate asks the tool to end; after 1 s without exit it is killed. The final
            // unbounded wait ensures it has ended before this returns.
            tool.Terminate();
            if (!tool.WaitForFinished(1000))
                tool.Kill();
            tool.WaitForFinished(-1);
            return false;
        }
        // On a cancel the tool is killed at once, with no grace period.
        if (m_bCancel) {
            error = QStringLiteral("User abort");
            tool.Kill();
            tool.WaitForFinished(-1);
            return false;
        }
    }

    // A crash or a nonzero exit code both count as a failed decode.
    if (!tool.ExitedNormally() || tool.ExitCode() != 0) {
        error = QStringLiteral("error during decoding of patch file ") + deltaPath;
        return false;
    }
    // Checked apart from the digest, so a missing file gets its own message.
    if (!QFile::exists(newPath)) {
        error = QStringLiteral("target file ") + newPath + QStringLiteral(" was not created.");
        return false;
    }
    // newMd5 makes sure the rebuilt file is the intended new version, not just any output from the
    // tool.
    if (Utils::CalculateMd5(newPath) != instruction.newMd5) {
        error = QStringLiteral("patchfile: checksum mismatch for new file ") + newPath;
        return false;
    }
    QLOG_DEBUG() << QStringLiteral("Patcher::ProcessPatchFile: Succesful patched file ") + oldPath +
                        QStringLiteral(" -> ") + newPath;
    return true;
}

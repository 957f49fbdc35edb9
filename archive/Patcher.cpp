#include "Patcher.h"

#include "Zip.h"
#include "app/log/QsLog.h"
#include "util/Utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QXmlStreamReader>
#include <QtConcurrent>

#include <memory>

namespace {

// Instruction paths come from a downloaded archive: each must name a file
// below the folder it is joined to.
bool IsInsidePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return false;
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return !slashed.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// Reads the named attributes of the reader's current element; false when one
// is missing or is not a path inside its folder (those named in `paths`).
bool ReadAttributes(QXmlStreamReader& reader, const QStringList& names, const QStringList& paths,
                    QStringList& values)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    values.clear();
    for (const QString& name : names) {
        if (!attributes.hasAttribute(name))
            return false;
        const QString value = attributes.value(name).toString();
        if (paths.contains(name) && !IsInsidePath(value))
            return false;
        values.append(value);
    }
    return true;
}

bool MakeParentFolder(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    return QDir(folder).exists() || QDir().mkpath(folder);
}

// Copies a file whose digest must be `md5` to its place in the output folder;
// `mismatch` is the error text when the digest differs.
bool CopyVerifiedFile(const QString& from, const QString& to, const QString& md5, const QString& mismatch,
                      const char* caller, QString& error)
{
    if (Utils::CalculateMd5(from) != md5) {
        error = mismatch;
        return false;
    }
    if (!MakeParentFolder(to) || !QFile::copy(from, to)) {
        error = QStringLiteral("Failed to copy ") + from + QStringLiteral(" to ") + to;
        return false;
    }
    QLOG_DEBUG().noquote() << QLatin1String(caller) + QStringLiteral(": Succesful copied file ") + from +
                                  QStringLiteral(" -> ") + to;
    return true;
}

} // namespace

Patcher::Patcher() = default;

Patcher::~Patcher()
{
    StopAsyncJobs();
}

QString Patcher::ToolPath() const
{
    if (!m_sToolPath.isEmpty())
        return m_sToolPath;
    return Utils::AppendPath(QCoreApplication::applicationDirPath(), QStringLiteral("xdelta3"));
}

void Patcher::PatchFolderAsync(QDir source, QList<QString> archives, QDir temp, QDir target)
{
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
    if (!m_Job.isRunning())
        return;
    {
        QMutexLocker locker(&m_Mutex);
        m_bCancel = true;
        if (m_pCurrentZip)
            m_pCurrentZip->Terminate();
    }
    m_Job.waitForFinished();
}

void Patcher::SetCurrentZip(Zip* zip)
{
    QMutexLocker locker(&m_Mutex);
    m_pCurrentZip = zip;
}

void Patcher::onZipProgress(qint64 done, qint64 total)
{
    emit progress(1, 1, done, total);
}

void Patcher::PatchFolderThreadFunction(QDir source, QList<QString> archives, QDir temp, QDir target)
{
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

    QDir current = source;
    for (int i = 0; i < archives.size(); ++i) {
        if (m_bCancel) {
            error = QStringLiteral("User cancelled");
            return false;
        }
        const QString archive = archives.at(i);
        const QDir previous = current;
        const QString outName = QStringLiteral("out%1").arg(i);

        std::unique_ptr<Zip> zip(new Zip(archive));
        SetCurrentZip(zip.get());

        if (archive.contains(QLatin1String("-patch-"))) {
            const QString extractName = Utils::GetFileName(archive);
            QDir extract;
            if (!Utils::MakeCleanTempFolder(temp, extractName, extract, true)) {
                SetCurrentZip(nullptr);
                error = QStringLiteral("could not create clean temp folder '") + extractName +
                        QStringLiteral("' in ") + temp.absolutePath();
                return false;
            }
            if (!Utils::MakeCleanTempFolder(temp, outName, current, true)) {
                SetCurrentZip(nullptr);
                error = QStringLiteral("could not create clean temp folder '") + outName +
                        QStringLiteral("' in ") + temp.absolutePath();
                return false;
            }
            QLOG_DEBUG().noquote() << QStringLiteral("Patcher::PatchFolder: temp folder created: ") +
                                          outName + QStringLiteral("' in ") + temp.absolutePath();

            QString zipError;
            if (!zip->ExtractAll(extract, zipError, QString())) {
                Utils::rmDir(extract.absolutePath());
                Utils::rmDir(current.absolutePath());
                SetCurrentZip(nullptr);
                error = QStringLiteral("failed to extract zip %1, Error %2").arg(archive, zipError);
                return false;
            }
            QFile::remove(archive);

            if (!PatchFolder(i + 1, archives.size(), previous, extract, current, error)) {
                Utils::rmDir(extract.absolutePath());
                Utils::rmDir(current.absolutePath());
                SetCurrentZip(nullptr);
                return false;
            }
            Utils::rmDir(extract.absolutePath());
        } else if (archive.contains(QLatin1String("-full-"))) {
            if (!Utils::MakeCleanTempFolder(temp, outName, current, true)) {
                SetCurrentZip(nullptr);
                error = QStringLiteral("could not create clean temp folder '") + outName +
                        QStringLiteral("' in ") + temp.absolutePath();
                return false;
            }
            QLOG_DEBUG().noquote() << QStringLiteral("Patcher::PatchFolder: temp folder created: ") +
                                          outName + QStringLiteral("' in ") + temp.absolutePath();

            connect(zip.get(), &Zip::progress, this, &Patcher::onZipProgress);
            QString zipError;
            if (!zip->ExtractAll(current, zipError, QString())) {
                Utils::rmDir(current.absolutePath());
                SetCurrentZip(nullptr);
                error = QStringLiteral("failed to extract zip %1, Error %2").arg(archive, zipError);
                return false;
            }
            QLOG_DEBUG().noquote() << QStringLiteral("Patcher::PatchFolder: Extract completed of ") + archive;
            QFile::remove(archive);
        } else {
            SetCurrentZip(nullptr);
            error = QStringLiteral("file name should identify file as -full- version or -patch-");
            return false;
        }

        // An earlier output folder is no longer needed; the source never goes.
        if (previous.absolutePath() != source.absolutePath())
            Utils::rmDir(previous.absolutePath());
        SetCurrentZip(nullptr);
    }

    QStringList files;
    Utils::GetFilesList(current, files);
    QString copyError;
    if (!Utils::CopyFileList(files, current, target, copyError)) {
        error = QStringLiteral("failed to replace existing files in ") + target.absolutePath() +
                QStringLiteral(" Error: ") + copyError;
        return false;
    }
    Utils::rmDir(current.absolutePath());
    return true;
}

bool Patcher::PatchFolder(int number, int count, QDir previous, QDir extract, QDir output, QString& error)
{
    if (!output.exists())
        QDir().mkpath(output.absolutePath());

    QStringList extracted;
    Utils::GetFilesList(extract, extracted);
    const qint64 fileCount = extracted.size();
    emit progress(number, count, 0, fileCount);

    const QString manifestPath = extract.absoluteFilePath(QStringLiteral("manifest.xml"));
    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Could not open ") + manifestPath;
        return false;
    }

    QXmlStreamReader reader(&manifest);
    qint64 done = 0;
    while (!reader.atEnd() && !reader.hasError()) {
        if (m_bCancel) {
            error = QStringLiteral("User cancelled");
            return false;
        }
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QStringRef name = reader.name();
        if (name == QLatin1String("keepfile")) {
            if (!ProcessKeepFile(previous, extract, output, reader, error))
                return false;
        } else if (name == QLatin1String("newfile")) {
            if (!ProcessNewFile(previous, extract, output, reader, error))
                return false;
            emit progress(number, count, ++done, fileCount);
        } else if (name == QLatin1String("patchfile")) {
            if (!ProcessPatchFile(previous, extract, output, reader, error))
                return false;
            emit progress(number, count, ++done, fileCount);
        }
    }
    if (reader.hasError()) {
        error = reader.errorString();
        return false;
    }
    manifest.close();
    return true;
}

bool Patcher::ProcessKeepFile(QDir previous, QDir extract, QDir output, QXmlStreamReader& reader,
                              QString& error)
{
    Q_UNUSED(extract)
    QStringList values;
    if (!ReadAttributes(reader, {QStringLiteral("md5"), QStringLiteral("file")}, {QStringLiteral("file")},
                        values)) {
        error = QStringLiteral("malformed xml (keepfile)");
        return false;
    }
    const QString& md5 = values.at(0);
    const QString& file = values.at(1);
    const QString oldPath = Utils::AppendPath(previous.absolutePath(), file);
    const QString newPath = Utils::AppendPath(output.absolutePath(), file);

    return CopyVerifiedFile(oldPath, newPath, md5,
                            QStringLiteral("keepfile: checksum mismatch for file ") + file,
                            "Patcher::ProcessKeepFile", error);
}

bool Patcher::ProcessNewFile(QDir previous, QDir extract, QDir output, QXmlStreamReader& reader,
                             QString& error)
{
    Q_UNUSED(previous)
    QStringList values;
    if (!ReadAttributes(reader, {QStringLiteral("md5"), QStringLiteral("file"), QStringLiteral("sourcefile")},
                        {QStringLiteral("file"), QStringLiteral("sourcefile")}, values)) {
        error = QStringLiteral("malformed xml (newfile)");
        return false;
    }
    const QString& md5 = values.at(0);
    const QString& file = values.at(1);
    const QString sourcePath = Utils::AppendPath(extract.absolutePath(), values.at(2));
    const QString newPath = Utils::AppendPath(output.absolutePath(), file);

    return CopyVerifiedFile(sourcePath, newPath, md5,
                            QStringLiteral("newfile: checksum mismatch for file ") + file,
                            "Patcher::ProcessNewFile", error);
}

bool Patcher::ProcessPatchFile(QDir previous, QDir extract, QDir output, QXmlStreamReader& reader,
                               QString& error)
{
    QStringList values;
    if (!ReadAttributes(reader,
                        {QStringLiteral("md5"), QStringLiteral("file"), QStringLiteral("patchfile"),
                         QStringLiteral("newmd5")},
                        {QStringLiteral("file"), QStringLiteral("patchfile")}, values)) {
        error = QStringLiteral("malformed xml (patchfile)");
        return false;
    }
    const QString& md5 = values.at(0);
    const QString& file = values.at(1);
    const QString& newMd5 = values.at(3);
    const QString deltaPath = Utils::AppendPath(extract.absolutePath(), values.at(2));
    const QString oldPath = Utils::AppendPath(previous.absolutePath(), file);
    const QString newPath = Utils::AppendPath(output.absolutePath(), file);

    if (Utils::CalculateMd5(oldPath) != md5) {
        error = QStringLiteral("patchfile: checksum mismatch for original file ") + oldPath;
        return false;
    }
    MakeParentFolder(newPath);

    // Decode with a 256 MiB source window, overwriting any output.
    QProcess tool;
    tool.start(ToolPath(),
               {QStringLiteral("-d"), QStringLiteral("-f"), QStringLiteral("-B"), QStringLiteral("268435456"),
                QStringLiteral("-s"), oldPath, deltaPath, newPath},
               QIODevice::ReadWrite);

    // Wait in 5 ms slices so that a cancel is seen within one slice.
    int waited = -5;
    while (!tool.waitForFinished(5)) {
        waited += 5;
        // A tool that never started has nothing to wait for.
        if (tool.state() == QProcess::NotRunning || waited >= m_iToolTimeBudget - 5) {
            error = QStringLiteral("error waiting for xdelta tool ") + tool.errorString();
            tool.terminate();
            if (!tool.waitForFinished(1000))
                tool.kill();
            tool.waitForFinished(-1);
            return false;
        }
        if (m_bCancel) {
            error = QStringLiteral("User abort");
            tool.kill();
            tool.waitForFinished(-1);
            return false;
        }
    }

    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        error = QStringLiteral("error during decoding of patch file ") + deltaPath;
        return false;
    }
    if (!QFile::exists(newPath)) {
        error = QStringLiteral("target file ") + newPath + QStringLiteral(" was not created.");
        return false;
    }
    if (Utils::CalculateMd5(newPath) != newMd5) {
        error = QStringLiteral("patchfile: checksum mismatch for new file ") + newPath;
        return false;
    }
    QLOG_DEBUG().noquote() << QStringLiteral("Patcher::ProcessPatchFile: Succesful patched file ") + oldPath +
                                  QStringLiteral(" -> ") + newPath;
    return true;
}

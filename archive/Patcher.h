#pragma once

#include <QDir>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class QIODevice;
class QXmlStreamReader;
class Zip;

// Brings a folder from one version to another by applying an ordered chain of
// "-full-" and "-patch-" archives on a worker thread. Work happens in numbered
// output folders ("out%1") inside a temp folder; the target folder is written
// only at the very end, when the last output folder is copied over it, and
// never once a cancel has been seen.
class Patcher : public QObject
{
    Q_OBJECT

public:
    // How long one xdelta3 run may take before it is terminated.
    static constexpr int DefaultToolTimeBudget = 300000;

    // One instruction of a patch archive's "manifest.xml". Paths are cleaned
    // and known to stay inside the folder they are joined to.
    struct Instruction
    {
        enum Kind
        {
            KeepFile,
            NewFile,
            PatchFile
        };
        Kind kind = KeepFile;
        QString file;   // in the previous and the output folder
        QString source; // in the extract folder: "sourcefile" or "patchfile"
        QString md5;    // of the kept or old file, or of the new file in the archive
        QString newMd5; // of the rebuilt file (patch-file instructions only)
    };

    // Reads the instruction at the reader's current start element, which must
    // be a "keepfile", "newfile" or "patchfile" element. False with
    // "malformed xml (<element>)" when an attribute is missing or a path
    // leaves its folder.
    static bool ReadInstruction(QXmlStreamReader& reader, Instruction& instruction, QString& error);
    // Reads a whole instruction file. Every start element named "keepfile",
    // "newfile" or "patchfile", at any depth, is one instruction; other
    // elements are ignored. A file named by two instructions is refused.
    // "Could not open " + path when the file cannot be read, the XML reader's
    // error text when it is not well-formed.
    static bool ReadManifest(const QString& path, QList<Instruction>& instructions, QString& error);
    // The same for an instruction file already opened for reading.
    static bool ReadManifest(QIODevice& manifest, QList<Instruction>& instructions, QString& error);

    Patcher();
    ~Patcher() override;

    // Starts the chain on the global thread pool and returns at once;
    // `complete` reports the outcome.
    void PatchFolderAsync(QDir source, QList<QString> archives, QDir temp, QDir target);
    bool IsRunning();
    // Cancels a running chain and blocks until its worker has ended.
    void StopAsyncJobs();

    // The worker body: runs the chain and emits `complete`.
    void PatchFolderThreadFunction(QDir source, QList<QString> archives, QDir temp, QDir target);
    bool PatchFolder(QDir source, QList<QString> archives, QDir temp, QDir target, QString& error);
    bool PatchFolder(int number, int count, QDir previous, QDir extract, QDir output, QString& error);

    bool ProcessKeepFile(QDir previous, QDir extract, QDir output, QXmlStreamReader& reader, QString& error);
    bool ProcessNewFile(QDir previous, QDir extract, QDir output, QXmlStreamReader& reader, QString& error);
    bool ProcessPatchFile(QDir previous, QDir extract, QDir output, QXmlStreamReader& reader, QString& error);

    // The delta tool; by default the xdelta3 beside the application. Set these
    // before a chain starts.
    void SetToolPath(const QString& path) { m_sToolPath = path; }
    QString ToolPath() const;
    void SetToolTimeBudget(int milliseconds) { m_iToolTimeBudget = milliseconds; }

    // Whether StopAsyncJobs has asked the running chain to end.
    bool IsCancelRequested() const { return m_bCancel; }

protected:
    // Makes the clean work folder `name` in `temp` (an archive's extract
    // folder or an output folder), removing what an earlier run left there.
    // Runs on the worker thread; a subclass that overrides it must stop the
    // job (StopAsyncJobs) in its own destructor.
    virtual bool MakeWorkFolder(QDir temp, QString name, QDir& result);

signals:
    void progress(int currentPatch, int totalPatches, qint64 current, qint64 total);
    void complete(bool bSuccess, QString sErrorMessage, QString outDir);

private slots:
    void onZipProgress(qint64 done, qint64 total);

private:
    void SetCurrentZip(Zip* zip);
    bool Apply(const Instruction& instruction, QDir previous, QDir extract, QDir output, QString& error);

    QFuture<void> m_Job;
    Zip* m_pCurrentZip = nullptr;
    QMutex m_Mutex;
    std::atomic<bool> m_bCancel{false};

    QString m_sToolPath;
    int m_iToolTimeBudget = DefaultToolTimeBudget;
};

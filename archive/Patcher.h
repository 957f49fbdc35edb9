#pragma once

#include <QDir>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class QXmlStreamReader;
class Zip;

// Brings a folder from one version to another by applying an ordered chain of
// "-full-" and "-patch-" archives on a worker thread. Work happens in numbered
// output folders ("out%1") inside a temp folder; the target folder is written
// only at the very end, when the last output folder is copied over it.
class Patcher : public QObject
{
    Q_OBJECT

public:
    // How long one xdelta3 run may take before it is terminated.
    static constexpr int DefaultToolTimeBudget = 300000;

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

signals:
    void progress(int currentPatch, int totalPatches, qint64 current, qint64 total);
    void complete(bool bSuccess, QString sErrorMessage, QString outDir);

private slots:
    void onZipProgress(qint64 done, qint64 total);

private:
    void SetCurrentZip(Zip* zip);

    QFuture<void> m_Job;
    Zip* m_pCurrentZip = nullptr;
    QMutex m_Mutex;
    std::atomic<bool> m_bCancel{false};

    QString m_sToolPath;
    int m_iToolTimeBudget = DefaultToolTimeBudget;
};

#pragma once

#include "util/Md5Hash.h"

#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>

class QFile;
typedef struct zip zip_t;

// Extracts one ZIP archive, whole, into a folder, streaming every entry to disk
// in chunks. One object serves one extraction: the archive is opened by the
// constructor and closed when ExtractAll returns.
//
// Entry names come from the network: an entry whose name is absolute or climbs
// out of the destination with "..", and a symbolic-link entry, fail the
// extraction before anything is written for them.
class Zip : public QObject
{
    Q_OBJECT

public:
    explicit Zip(QString archivePath);
    ~Zip() override;

    // Extracts every entry below `destination`. A non-empty `singleFileName`
    // replaces the name of the only entry of a one-entry archive. On failure
    // returns false and sets `error`; on success `error` is left untouched.
    bool ExtractAll(QDir destination, QString& error, QString singleFileName);

    // Ends a running extraction at its next chunk. Safe from any thread.
    void Terminate();

    // Makes ExtractAll verify what it writes: the archive must hold exactly
    // one file, which may not grow past `size` bytes and must hash to `md5`
    // (lower-case hex MD5). The digest is taken while the file is written. A
    // file that fails is removed, so wrong content never stays in place.
    void SetExpectedContent(qint64 size, QString md5);
    // Makes ExtractAll refuse an archive whose entries add up to more than
    // `bytes`, by their declared sizes before anything is written and by the
    // bytes actually inflated while writing. Negative: no limit.
    void SetSizeLimit(qint64 bytes) { m_iSizeLimit = bytes; }
    // A flag owned by the caller that, once true, ends the extraction at its
    // next chunk like Terminate() does.
    void SetCancelFlag(const std::atomic<bool>* flag) { m_pCancel = flag; }

    // The per-chunk sink: appends the chunk to the current output file and
    // reports progress. Returns the number of bytes taken.
    unsigned long WriteFunction(unsigned long long offset, const void* data, unsigned long length);

signals:
    void progress(qint64 current, qint64 total);
    void deltaprogress(qint64 current, qint64 bytesPerSecond);

private:
    bool ExtractEntry(quint64 index);
    bool HasExpectedContent() const { return !m_sExpectedMd5.isEmpty(); }
    void CloseReader();

    // Written by Terminate() on any thread, read by the writing thread before
    // every chunk; a late read only delays the stop to the following chunk.
    std::atomic<bool> m_bTerminate{false};
    qint64 m_iBytesWritten = 0;
    qint64 m_iTotalBytes = 0;
    QString m_sArchivePath;
    QFile* m_pCurrentFile = nullptr;
    zip_t* m_pReader = nullptr;
    QElapsedTimer m_Timer;

    qint64 m_iExpectedSize = -1;
    QString m_sExpectedMd5;
    qint64 m_iEntryBytes = 0; // bytes of the current entry written so far
    Md5Hash m_EntryHash;
    bool m_bTooLarge = false;
    const std::atomic<bool>* m_pCancel = nullptr;
    qint64 m_iSizeLimit = -1;
};

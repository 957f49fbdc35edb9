#pragma once

#include "util/Md5Hash.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QFile;
typedef struct zip zip_t;

// Extracts one ZIP archive, whole, into a folder, streaming every entry to disk
// in chunks. One object serves one extraction: the archive is opened by the
// constructor and closed when ExtractAll returns.
//
// Archives come from the network, so the whole archive is judged before
// anything is created: every name must stay inside the destination
// (SafePath), no name may occur twice (also after cleaning, or differing only
// in case, or as a file and a folder), link entries and impossible zip64 sizes
// are refused, and the declared sizes must fit the size limit and the free
// space of the destination's volume. While writing, no entry gets more bytes
// than it declares. Each entry is written beside its name and renamed into
// place once complete and verified.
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
    // file that fails never takes its name, so wrong content never stays in
    // place.
    void SetExpectedContent(qint64 size, QString md5);
    // Makes ExtractAll refuse an archive whose entries add up to more than
    // `bytes`, by their declared sizes before anything is written and by the
    // bytes actually inflated while writing (what it wrote is then removed).
    // Negative: no limit.
    void SetSizeLimit(qint64 bytes) { m_iSizeLimit = bytes; }
    // A flag owned by the caller that, once true, ends the extraction at its
    // next chunk or entry like Terminate() does. Unlike Terminate(), it is not
    // cleared when ExtractAll starts, so a cancel that came before is kept.
    void SetCancelFlag(const std::atomic<bool>* flag) { m_pCancel = flag; }

    // The per-chunk sink: appends the chunk to the current output file and
    // reports progress. Returns the number of bytes taken.
    unsigned long WriteFunction(unsigned long long offset, const void* data, unsigned long length);

signals:
    void progress(qint64 current, qint64 total);
    void deltaprogress(qint64 current, qint64 bytesPerSecond);

private:
    bool ExtractEntry(quint64 index);
    bool IsStopped() const;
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
    bool m_bTooLarge = false;       // past the expected size
    qint64 m_iEntryLimit = -1;      // the current entry's declared size
    bool m_bBeyondDeclared = false; // past the current entry's declared size
    bool m_bBeyondLimit = false;    // past the size limit
    QStringList m_WrittenFiles;     // put in place by this extraction
    QByteArray m_Buffer;            // one read buffer for every entry
    const std::atomic<bool>* m_pCancel = nullptr;
    qint64 m_iSizeLimit = -1;
};

#pragma once

#include <QList>
#include <QString>

// Writes ZIP archives that are the same bytes for the same input: every entry
// gets one fixed modification time and fixed attributes, entries are written
// in the order given, and names are stored as UTF-8.
namespace ZipWriter {

struct Entry
{
    // Name inside the archive; a folder entry ends with '/'.
    QString sName;
    // The file to store (empty for a folder).
    QString sSourcePath;
    // A one-entry archive made by this writer whose entry holds the same
    // bytes as sSourcePath: its compressed data is copied as it is instead of
    // compressing the file again. Optional.
    QString sCompressedCopyOf;
    bool bExecutable = false;
};

// Writes `archivePath` afresh (through a temporary file beside it). Large
// files are streamed from disk.
bool Write(const QString& archivePath, const QList<Entry>& entries, QString& error);

// An archive holding the one file `sourcePath` under `entryName`.
bool WriteSingle(const QString& archivePath, const QString& sourcePath, const QString& entryName,
                 bool executable, QString& error);

} // namespace ZipWriter

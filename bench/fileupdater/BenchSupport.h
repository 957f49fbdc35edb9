#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

// Helpers of the file-updater benchmarks: deterministic game data, tables of
// contents, page-cache warming, running tools and checking results.
namespace Bench {

QTextStream& Out();
// Prints a step of the bench as it starts, so a long run shows what it does.
void Step(const QString& text);

struct GameFile
{
    QString sPath; // relative to the game folder
    qint64 iSize = 0;
    QString sMd5;
};

// Writes a game of `files` files and about `totalBytes` bytes below `root`:
// many small files, fewer medium and a few large ones, each a mix of
// incompressible blocks (like textures and sound) and compressible ones (text
// tables, repetitive binary), so that zipped sizes are realistic. The same
// seed gives the same bytes. With a non-empty `versionText` the bundle's
// version file holding it is one of the files. The list comes back sorted by
// path, with each file's size and MD5.
bool WriteGame(const QString& root, int files, qint64 totalBytes, quint64 seed, const QString& versionText,
               QList<GameFile>& written, QString& error);

// Writes a game of `files` small files of 2 to 6 KiB below `root`, 100 to a
// folder: the even ones text (words and line ends), the odd ones random bytes.
// The bytes depend on `files` alone. With a non-empty `versionText` the
// bundle's version file is written as well, in addition to the `files`. The
// list comes back sorted by path, with each file's size and MD5.
bool WriteSmallFileGame(const QString& root, int files, const QString& versionText, QList<GameFile>& written,
                        QString& error);

// A table of contents in the update site's format ("path" with ".zip").
bool WriteToc(const QString& path, const QList<GameFile>& files, QString& error);

qint64 TotalBytes(const QList<GameFile>& files);

// Reads every file once so that the next reader finds it in the page cache.
void WarmCache(const QString& root, const QStringList& relativePaths);

// Flushes dirty pages so that a timed run does not pay for an earlier one.
void Settle();

// Runs a tool with an argument list and waits; on failure `error` says why.
bool Run(const QString& program, const QStringList& arguments, const QString& workingFolder,
         QByteArray* output, QString& error);

// Compares the MD5 of every listed file below `root` with the expected one;
// `error` names the first few that differ or are missing.
bool Verify(const QString& root, const QMap<QString, QString>& md5ByPath, QString& error);

// Removes a folder with everything in it and creates it empty again.
bool FreshFolder(const QString& path);

QString Mb(qint64 bytes);

// The best (smallest) positive value, -1 when there is none.
double Best(const QList<double>& values);

} // namespace Bench

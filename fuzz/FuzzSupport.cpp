/*
 * Gives the fuzz targets one temporary root per process, paths below it, writers for inputs and
 * fixtures, removal, and checks that a run stayed where it belongs. Every failed write or check
 * goes through Fail, which prints what went wrong and the offending path on stderr and aborts.
 * Targets call Root (directly or through Path) before anything else touches the folder, and the
 * checks compare against that same root.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

// The static is made on the first call only, so every later call returns the same folder; if it
// could not be made, the first call aborts.
QString Root()
{
    // Destroyed at exit, which libFuzzer reaches through exit() after a
    // timed session; a crashed run leaves it in TMPDIR, which scripts/fuzz
    // points into the fuzz build folder.
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tessary-fuzz-XXXXXX"));
    if (!root.isValid())
        Fail("could not make the temporary folder", root.errorString());
    return root.path();
}

QString Path(const QString& relative)
{
    // A plain join: `relative` is not cleaned, so ".." in it would step out of the root.
    return Root() + QLatin1Char('/') + relative;
}

void WriteInput(const QString& path, const uint8_t* data, size_t size)
{
    QFile file(path);
    // A short write counts as a failure, like a failed open; an empty input still truncates the
    // file to zero bytes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        Fail("could not write the input", path);
}

void WriteFixture(const QString& path, const QByteArray& content)
{
    // The result of mkpath is not checked; a folder that could not be made shows up as the open
    // below failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        Fail("could not write a fixture", path);
}

void Remove(const QString& path)
{
    const QFileInfo info(path);
    // The link test comes first because isDir follows links: a link to a folder must be removed
    // itself, not have its target emptied.
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
}

void ExpectOnlyInRoot(const QStringList& allowed, const char* what)
{
    // Hidden and system entries are listed too, so a dot-file written beside the allowed names is
    // caught.
    const QStringList present =
        QDir(Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : present) {
        if (!allowed.contains(name))
            Fail(what, name);
    }
}

void ExpectInside(const QString& folder, const QString& path, const char* what)
{
    const QString clean = QDir::cleanPath(path);
    // The trailing slash makes "/fuzz/gamex" and "/fuzz/game" itself fail for "/fuzz/game";
    // cleanPath folds "..", so "/fuzz/game/../x" becomes "/fuzz/x" and fails. Links are not
    // resolved.
    if (!clean.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')))
        Fail(what, path);
}

void ExpectNoLinks(const QString& folder, const char* what)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            Fail(what, it.filePath());
    }
}

void Fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz target: %s: %s\n", what, detail.toLocal8Bit().constData());
    // abort rather than exit, so libFuzzer counts the run as a crash and keeps its input.
    std::abort();
}

} // namespace FuzzSupport

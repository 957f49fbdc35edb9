/*
 * Helpers for archive tests. They run an external program to completion with its output captured,
 * and snapshot a folder tree into a map from relative path to content so that whole trees can be
 * compared with one equality check.
 */
#include "ArchiveFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace ArchiveFixtures {

bool Run(const QString& program, const QStringList& arguments, const QString& workingDir, QString* output)
{
    QProcess process;
    process.setWorkingDirectory(workingDir);
    // Stderr is merged into stdout, so `output` holds both streams in the order the program wrote
    // them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits at most 120000 ms (two minutes). After a timeout the result is false, but whatever
    // output was already buffered is still handed back.
    const bool finished = process.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QMap<QString, QByteArray> ReadTree(const QString& root)
{
    QMap<QString, QByteArray> tree;
    const QDir rootDir(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray content;
        // A symlink is recorded as "-> " plus its target instead of being read through, so a link
        // never compares equal to a plain file. A file that fails to open is stored with empty
        // content.
        if (QFileInfo(path).isSymLink())
            content = "-> " + QFile::encodeName(QFileInfo(path).symLinkTarget());
        else if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
        tree.insert(rootDir.relativeFilePath(path), content);
    }
    return tree;
}

} // namespace ArchiveFixtures

/*
 * Builds maps keyed by each entry's path relative to a root, so two folder trees, or one tree at
 * two moments, compare with plain map equality. Snapshot records kind, size, modification time and
 * MD5; Digests records only the MD5 of each file. Elements reads an XML file once and collects
 * attributes while tracking which elements are open. WriteSampleGames calls SampleGame::Write once
 * per version, passing the list index as the step.
 */
#include "SiteFixture.h"

#include "SampleGame.h"
#include "util/Utils.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace SiteFixture {

QMap<QString, QString> Snapshot(const QString& root)
{
    QMap<QString, QString> snapshot;
    // Hidden and system entries and folders are included so that any change shows, even an added
    // empty folder; a folder records only its modification time.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString stamp = QString::number(info.lastModified().toMSecsSinceEpoch());
        // Relative keys let snapshots of trees at different roots compare, and QMap keeps them
        // sorted by path.
        snapshot.insert(base.relativeFilePath(info.filePath()),
                        info.isDir() ? QStringLiteral("folder ") + stamp
                                     : QStringLiteral("%1 %2 %3")
                                           .arg(info.size())
                                           .arg(stamp, Utils::CalculateMd5(info.filePath())));
    }
    return snapshot;
}

QMap<QString, QString> Digests(const QString& root)
{
    QMap<QString, QString> digests;
    // Only files are listed, so empty folders never appear and equal maps mean equal paths with
    // equal content.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        it.next();
        digests.insert(base.relativeFilePath(it.filePath()), Utils::CalculateMd5(it.filePath()));
    }
    return digests;
}

QList<QXmlStreamAttributes> Elements(const QString& path, const QString& element, const QStringList& inside)
{
    QList<QXmlStreamAttributes> found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    QXmlStreamReader reader(&file);
    QStringList open;
    while (!reader.atEnd()) {
        reader.readNext();
        // The closing element is popped before the start check, so it no longer counts as open for
        // its later siblings.
        if (reader.isEndElement())
            open.removeLast();
        if (!reader.isStartElement())
            continue;
        // Every name in inside must be among the open ancestors, in any order and at any depth; an
        // empty list matches every element.
        bool within = true;
        for (const QString& name : inside)
            within = within && open.contains(name);
        if (within && reader.name() == element)
            found.append(reader.attributes());
        // The name is pushed after the check, so an element never counts as inside itself.
        open.append(reader.name().toString());
    }
    // A malformed file gives an empty list, as a file that cannot be opened does, rather than a
    // partial one.
    if (reader.hasError())
        found.clear();
    return found;
}

bool WriteSampleGames(const QString& folder, const QStringList& versions)
{
    // The first version is step 0, the second step 1, and so on; the first failure stops the loop
    // and leaves the folders already written in place.
    for (int step = 0; step < versions.size(); ++step) {
        QString error;
        if (!SampleGame::Write(Utils::AppendPath(folder, versions.at(step)), versions.at(step), step,
                               SampleGame::Options(), error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
    }
    return true;
}

} // namespace SiteFixture

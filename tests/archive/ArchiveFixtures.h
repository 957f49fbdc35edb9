#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace ArchiveFixtures {

// Runs `program` with `arguments` in `workingDir` and waits for it; true when
// it exits normally with code 0. Its output lands in `output` when given.
bool Run(const QString& program, const QStringList& arguments, const QString& workingDir,
         QString* output = nullptr);

// Every file below `root` (links and hidden files included) by its path
// relative to `root`, with its content.
QMap<QString, QByteArray> ReadTree(const QString& root);

} // namespace ArchiveFixtures

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TestUtils {

// Writes `content` to `path`, creating missing folders; false on failure.
bool WriteFile(const QString& path, const QByteArray& content);
QByteArray ReadFile(const QString& path);
// The file's lines without their line ends.
QStringList ReadLines(const QString& path);

} // namespace TestUtils

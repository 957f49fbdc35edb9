/*
 * Small file helpers for tests. Writing creates missing parent folders and counts a short write as
 * failure. Reading returns an empty array when the file cannot be opened, so a missing file reads
 * like an empty one.
 */
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestUtils {

bool WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList ReadLines(const QString& path)
{
    QStringList lines = QString::fromUtf8(ReadFile(path)).split(QLatin1Char('\n'));
    // Drops the empty entry that a final line end leaves, so a text ending in a line end gives no
    // empty last line.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace TestUtils

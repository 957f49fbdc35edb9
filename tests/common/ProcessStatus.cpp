/*
 * Reads one field of /proc/self/status as a number: key "VmRSS:" with the line "VmRSS:  1234 kB"
 * gives 1234. Returns -1 when the file cannot be read or no line starts with the key.
 */
#include "ProcessStatus.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace ProcessStatus {

qint64 Kb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(key))
            return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace ProcessStatus

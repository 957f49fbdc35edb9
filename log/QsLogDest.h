/*
 * Declares what the logger writes to: the Destination interface, the rotation switch, typed size
 * and count arguments, and the factory that builds destinations.
 */
#pragma once

#include "QsLogLevel.h"

#include <QSharedPointer>
#include <QString>

class QObject;

namespace QsLogging {

class Destination
{
public:
    virtual ~Destination() = default;
    // Receives the complete formatted line without a trailing newline; called while the logger's
    // mutex is held.
    virtual void write(const QString& message, Level level) = 0;
    // The file destination answers whether its file is open.
    virtual bool isValid() = 0;
};
using DestinationPtr = QSharedPointer<Destination>;

enum LogRotationOption
{
    DisableLogRotation = 0,
    EnableLogRotation = 1
};

struct MaxSizeBytes
{
    MaxSizeBytes() = default;
    // Explicit, so a bare number cannot slip into the size argument, nor a size into the count.
    explicit MaxSizeBytes(qint64 size_)
        : size(size_)
    {}
    qint64 size = 0;
};

struct MaxOldLogCount
{
    MaxOldLogCount() = default;
    explicit MaxOldLogCount(int count_)
        : count(count_)
    {}
    int count = 0;
};

class DestinationFactory
{
public:
    // The defaults give a file without rotation, emptied when opened.
    static DestinationPtr MakeFileDestination(const QString& filePath,
                                              LogRotationOption rotation = DisableLogRotation,
                                              const MaxSizeBytes& sizeInBytesToRotateAfter = MaxSizeBytes(),
                                              const MaxOldLogCount& oldLogsToKeep = MaxOldLogCount());
    static DestinationPtr MakeDebugOutputDestination();
    static DestinationPtr MakeFunctorDestination(void (*f)(const QString&, Level));
    // `member` is a slot signature from SLOT(...) taking (QString,int).
    static DestinationPtr MakeFunctorDestination(QObject* receiver, const char* member);
};

} // namespace QsLogging

/*
 * Builds destinations behind shared pointers. A file destination gets a size rotation strategy
 * only when rotation is enabled; otherwise its strategy never rotates and truncates the file on
 * open.
 */
#include "QsLogDest.h"

#include "QsLogDestConsole.h"
#include "QsLogDestFile.h"
#include "QsLogDestFunctor.h"

namespace QsLogging {

DestinationPtr DestinationFactory::MakeFileDestination(const QString& filePath, LogRotationOption rotation,
                                                       const MaxSizeBytes& sizeInBytesToRotateAfter,
                                                       const MaxOldLogCount& oldLogsToKeep)
{
    if (rotation == EnableLogRotation) {
        QSharedPointer<SizeRotationStrategy> logRotation(new SizeRotationStrategy);
        // With the default MaxSizeBytes of 0, any non-empty message passes the limit, so every
        // such write rotates.
        logRotation->setMaximumSizeInBytes(sizeInBytesToRotateAfter.size);
        // Counts above SizeRotationStrategy::MaxBackupCount are cut to it there; 0 keeps no old
        // file.
        logRotation->setBackupCount(oldLogsToKeep.count);
        return DestinationPtr(new FileDestination(filePath, logRotation));
    }
    return DestinationPtr(new FileDestination(filePath, RotationStrategyPtr(new NullRotationStrategy)));
}

DestinationPtr DestinationFactory::MakeDebugOutputDestination()
{
    return DestinationPtr(new DebugOutputDestination);
}

DestinationPtr DestinationFactory::MakeFunctorDestination(void (*f)(const QString&, Level))
{
    return DestinationPtr(new FunctorDestination(f));
}

DestinationPtr DestinationFactory::MakeFunctorDestination(QObject* receiver, const char* member)
{
    // This form has no plain function, so only the queued signal carries lines.
    return DestinationPtr(new FunctorDestination(receiver, member));
}

} // namespace QsLogging
